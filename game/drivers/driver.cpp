// vzDriver: the links between driver, player proxy, car, character and camera, the respawn, and
// the car hooks the drivers serve.
#include "game/drivers/driver.h"

#include "engine/core/scene.h"
#include "engine/core/string.h"
#include "game/characters/character.h"
#include "game/characters/people_hooks.h"
#include "game/drivers/player.h"
#include "game/effects/entity_messages.h"
#include "game/vehicles/car.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/entity_camera.h"
#include "game/world/game_entity.h"
#include "game/world/path_graph.h"
#include "game/world/world_object.h"
#include "game/world/game_commands.h"
#include "game/world/game_mlp.h"

vzDriver::vzDriver() { VZ_ON(msg::vzGameReset, OnGameReset); }

vzDriver::~vzDriver() {
    // The proxy may have been linked to another driver since, and that driver's link must stay.
    if (player != nullptr && player->driverLink_ == this) player->driverLink_ = nullptr;
}

void vzDriver::OnGameReset() { vzObject::Destroy(this); }

void vzDriver::Respawn(const vzVec3& position, const vzQuat& rotation) {
    if (vzCar* car = GetCar()) car->Place(position, rotation, {});
}

vzCar* vzDriver::GetCar() const { return player != nullptr ? player->GetCar() : nullptr; }

vzObject* vzDriver::GetCharacter() const { return player != nullptr ? player->GetCharacter() : nullptr; }

vzEntityCamera* vzDriver::GetCamera() const {
    if (camera == nullptr) return nullptr;
    if (cameraHandle_ == 0) return camera;
    // A camera that was in a container counts only while the game's container still holds it.
    vzGameMLP* game = GameModule();
    if (game == nullptr || game->container == nullptr) return nullptr;
    // The stored pointer is only compared, not read, since the camera may be gone. Another object
    // found under the handle does not count as the camera.
    return game->container->Find(cameraHandle_) == static_cast<vzObject*>(camera) ? camera : nullptr;
}

void vzDriver::SetCar(vzCar* car) {
    if (player == nullptr) return;
    // This has to precede the change of handle: afterwards the player no longer leads to the old
    // car, and it would keep its last pedals and steering.
    if (vzCar* old = player->GetCar()) old->ResetControls();
    player->SetCar(car != nullptr ? car->id : 0);
}

void vzDriver::SetCharacter(vzObject* character) {
    if (player == nullptr) return;
    player->SetCharacter(character != nullptr ? character->id : 0);
}

void vzDriver::LinkPlayer(vzPlayer* newPlayer) {
    // Linking the same player again leaves the back link alone, and a player that already answers
    // to another driver keeps that one. With null the driver just lets go of its player.
    if (player != nullptr && player != newPlayer && player->driverLink_ == this) player->driverLink_ = nullptr;
    player = newPlayer;
    if (player != nullptr) player->driverLink_ = this;
}

void vzDriver::SetPlayer(vzPlayer* newPlayer) {
    LinkPlayer(newPlayer);
    if (player == nullptr) return;
    player->driver = id;
    vzCar* car = player->GetCar();
    // The player counts as seated exactly when its car handle leads to a car.
    player->inCar = car != nullptr ? 1 : 0;
    if (car != nullptr) car->player = player;
    if (vzObject* character = player->GetCharacter())
        if (CharacterHooks().attach) CharacterHooks().attach(character, nullptr, player, nullptr);
}

// The camera is taken even when the player is null; only the links that need a player are then
// left out.
void vzDriver::Attach(vzPlayer* newPlayer, vzEntityCamera* newCamera) {
    LinkPlayer(newPlayer);
    camera = newCamera;
    // The handle is noted now because GetCamera later asks the container for it instead of reading
    // a camera that may have been destroyed.
    cameraHandle_ = camera != nullptr ? camera->id : 0;
    if (player == nullptr) return;
    vzCar* car = player->GetCar();
    player->inCar = car != nullptr ? 1 : 0;
    if (camera != nullptr) {
        camera->target = player->id;
        if (camera->mode != kCamModeFree) camera->mode = 0;
    }
    player->driver = id;
    if (car != nullptr) car->player = player;
    if (vzObject* character = player->GetCharacter())
        if (CharacterHooks().attach) CharacterHooks().attach(character, this, player, camera);
}

void vzDriver::AddToGame(int32_t handle) {
    // A driver that did not get into the container has no handle to hand out, so the links stay as
    // they were.
    if (AddToGameContainer(this, handle) == nullptr) return;
    if (player == nullptr) return;
    // Joining can give the driver a new handle, so the one the player got from an earlier Attach
    // or SetPlayer is written again.
    player->driver = id;
    if (vzCar* car = player->GetCar()) car->player = player;
}

vzDriver* DriverOfCar(const vzCar* car) {
    if (car == nullptr) return nullptr;
    // The car's player link is checked for being live before it is followed, so a car whose player
    // has gone simply has no driver.
    vzPlayer* player = AsLivePlayer(car->player);
    return player != nullptr ? player->GetDriver() : nullptr;
}
