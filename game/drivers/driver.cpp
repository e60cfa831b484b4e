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

namespace {

// The definition of the player's car as the list holds it (the car keeps it read-only; the test
// commands tune and write its camera set-ups); null without a car.
vzVehicleDef* LocalCarDefinition(const vzPlayer* player) {
    const vzCar* car = player != nullptr ? player->GetCar() : nullptr;
    if (car == nullptr) return nullptr;
    for (const std::unique_ptr<vzVehicleDef>& def : VehicleDefs())
        if (def.get() == car->definition) return def.get();
    return nullptr;
}

}  // namespace

vzCharacterHooks& CharacterHooks() {
    static vzCharacterHooks hooks;
    return hooks;
}

vzDriver::vzDriver() { VZ_ON(msg::vzGameReset, OnGameReset); }

vzDriver::~vzDriver() {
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
    return game->container->Find(cameraHandle_) == static_cast<vzObject*>(camera) ? camera : nullptr;
}

void vzDriver::SetCar(vzCar* car) {
    if (player == nullptr) return;
    if (vzCar* old = player->GetCar()) old->ResetControls();
    player->SetCar(car != nullptr ? car->id : 0);
}

void vzDriver::SetCharacter(vzObject* character) {
    if (player == nullptr) return;
    player->SetCharacter(character != nullptr ? character->id : 0);
}

void vzDriver::LinkPlayer(vzPlayer* newPlayer) {
    if (player != nullptr && player != newPlayer && player->driverLink_ == this) player->driverLink_ = nullptr;
    player = newPlayer;
    if (player != nullptr) player->driverLink_ = this;
}

void vzDriver::SetPlayer(vzPlayer* newPlayer) {
    LinkPlayer(newPlayer);
    if (player == nullptr) return;
    player->driver = id;
    vzCar* car = player->GetCar();
    player->inCar = car != nullptr ? 1 : 0;
    if (car != nullptr) car->player = player;
    if (vzObject* character = player->GetCharacter())
        if (CharacterHooks().attach) CharacterHooks().attach(character, nullptr, player, nullptr);
}

void vzDriver::Attach(vzPlayer* newPlayer, vzEntityCamera* newCamera) {
    LinkPlayer(newPlayer);
    camera = newCamera;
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
    vzGameMLP* game = GameModule();
    if (game == nullptr || game->container == nullptr) return;
    if (handle != 0)
        game->container->AddWithId(this, handle);
    else
        game->container->Add(this);
    if (player == nullptr) return;
    player->driver = id;
    if (vzCar* car = player->GetCar()) car->player = player;
}

vzDriver* DriverOfCar(const vzCar* car) {
    if (car == nullptr) return nullptr;
    vzPlayer* player = AsLivePlayer(car->player);
    return player != nullptr ? player->GetDriver() : nullptr;
}

void InstallDriverHooks() {
    // The character on foot: its links, stopping, leaving the street and its health.
    vzCharacterHooks& feet = CharacterHooks();
    feet.attach = [](vzObject* character, vzObject* driver, vzPlayer* player, vzEntityCamera*) {
        auto* c = dynamic_cast<vzCharacter*>(character);
        if (c == nullptr) return;
        // It asks the game's camera itself: no camera link to keep. Without a driver (a driver's
        // SetPlayer) only the player link changes.
        if (driver != nullptr) c->driver = driver;
        c->player = player;
    };
    feet.stopMoving = [](vzObject* character) {
        auto* c = dynamic_cast<vzCharacter*>(character);
        if (c == nullptr) return;
        c->SetMove(0.0f, 0.0f, 0.0f, false);
        c->aimYaw = c->aimPitch = 0.0f;
        c->aiming = 0;
    };
    feet.leaveStreet = [](vzObject* character) {
        if (auto* c = dynamic_cast<vzCharacter*>(character)) c->present = 0;
    };
    feet.restoreHealth = [](vzObject* character) {
        if (auto* c = dynamic_cast<vzCharacter*>(character)) c->health = c->maxHealth;
    };
    // The world's questions about the local player: in a car or on foot, the people playing, and
    // the body in use.
    PlayerModeHook() = [] {
        const vzPlayer* local = LocalPlayer();
        return local == nullptr ? 0 : local->inCar ? 1 : 2;
    };
    PlayerPositionsHook() = [](std::vector<vzVec3>& positions) {
        const std::vector<vzVec3> playing = CarHooks().playerPositions();
        positions.insert(positions.end(), playing.begin(), playing.end());
    };
    PlayerBodyHook() = [] {
        const vzPlayer* local = LocalPlayer();
        return local != nullptr ? local->BodyHandle() : 0;
    };
    // The test commands' player: the camera set-up being tuned, the teleport and the writing of
    // the set-ups, for the local player's car or its character on foot.
    vzPlayerCommandService& commands = PlayerCommandService();
    commands.currentSetup = [](int32_t mode) -> vzCamSetup* {
        vzPlayer* player = LocalPlayer();
        if (player == nullptr) return nullptr;
        if (player->inCar) {
            vzVehicleDef* def = LocalCarDefinition(player);
            return def != nullptr && mode >= 0 && mode < kCarCameraSetups ? &def->cameras[mode] : nullptr;
        }
        auto* character = dynamic_cast<vzCharacter*>(player->GetCharacter());
        return character != nullptr ? &character->camSetup : nullptr;
    };
    commands.teleport = [](const vzVec3& position, const vzQuat& rotation) {
        vzPlayer* player = LocalPlayer();
        if (player == nullptr) return;
        if (player->inCar) {
            if (vzCar* car = player->GetCar()) car->Place(position, rotation, vzVec3{});
        } else if (auto* character = dynamic_cast<vzCharacter*>(player->GetCharacter())) {
            character->Place(position, rotation, 0);
        }
    };
    commands.placeAtFirstCheckpoint = [] {
        vzPlayer* player = LocalPlayer();
        vzCar* car = player != nullptr && player->inCar ? player->GetCar() : nullptr;
        if (car == nullptr || car->checkpoints.empty()) return false;
        // A checkpoint that does not answer leaves the car where it is.
        vzOrientation pose;
        pose.Init();
        if (QueryOrientation(car->scene, car->checkpoints.front(), pose) == 0) return false;
        car->Place(pose.position, pose.rotation, vzVec3{});
        return true;
    };
    commands.saveCameraSetups = [] {
        vzPlayer* player = LocalPlayer();
        if (player == nullptr) return false;
        if (player->inCar) {
            vzVehicleDef* def = LocalCarDefinition(player);
            if (def == nullptr) return false;
            bool written = true;
            for (int32_t k = 0; k < kCarCameraSetups; ++k) {
                def->cameras[k].mode = k;
                written = WriteCamSetup(VehicleCamFileName(def->name, k), def->cameras[k]) && written;
            }
            return written;
        }
        auto* character = dynamic_cast<vzCharacter*>(player->GetCharacter());
        return character != nullptr && WriteCamSetup(Format("%s\\1.CAM", character->folder), character->camSetup);
    };
    // A character's driver flashes the screen when the person on foot is hurt.
    PeopleHooks().addDamageFlash = [](vzObject* driver, float amount) {
        if (auto* d = dynamic_cast<vzDriver*>(driver)) d->AddDamageFlash(amount);
    };
    vzCarHooks& hooks = CarHooks();
    // The players are the bodies of the people playing: the players whose driver is driven by a
    // person, in the game's container.
    hooks.playerPositions = [] {
        std::vector<vzVec3> positions;
        vzGameMLP* game = GameModule();
        if (game == nullptr || game->container == nullptr) return positions;
        for (vzPlayer* player : LivePlayers()) {
            if (player->scene != game->container.get()) continue;
            const vzDriver* driver = player->GetDriver();
            if (driver == nullptr || !driver->personDriven) continue;
            vzOrientation pose;
            pose.Init();
            if (vzObject* body = player->GetBody()) {
                body->HandleMessage(msg::vzOrientation.id, &pose, static_cast<int32_t>(sizeof(pose)), 0);
                positions.push_back(pose.position);
            }
        }
        return positions;
    };
    hooks.isLocalPlayerCar = [](const vzCar* car) {
        vzPlayer* local = LocalPlayer();
        return car != nullptr && local != nullptr && local->car != 0 && local->car == car->id && local->GetCar() == car;
    };
    hooks.personDriven = [](const vzCar* car) {
        const vzDriver* driver = DriverOfCar(car);
        return driver != nullptr && driver->personDriven != 0;
    };
    hooks.carHit = [](vzCar* car, vzObject*) {
        if (vzDriver* driver = DriverOfCar(car)) driver->OnCarHit();
    };
    hooks.driverOf = [](const vzCar* car) -> vzObject* { return DriverOfCar(car); };
    hooks.driverActive = [](const vzCar* car) {
        const vzDriver* driver = DriverOfCar(car);
        return driver != nullptr && driver->active != 0;
    };
    // The game entity's player proxy joins the game's container.
    PlayerService().makePlayer = [] {
        vzGameMLP* game = GameModule();
        if (game == nullptr || game->container == nullptr) return 0;
        auto* player = new vzPlayer;
        if (!game->container->Add(player)) {
            delete player;
            return 0;
        }
        return player->id;
    };
    // Respawns: the nearest linked node of the car graph; the car's driver puts the car there.
    vzRespawnService& respawn = RespawnService();
    respawn.nearestPathNode = [](vzObject* car, vzVec3& nodePosition) {
        vzOrientation pose;
        pose.Init();
        if (car == nullptr) return -1;
        car->HandleMessage(msg::vzOrientation.id, &pose, static_cast<int32_t>(sizeof(pose)), 0);
        const std::vector<PathNode>& nodes = FirstPathGraph();
        const int32_t index = FindNearestPathNode(nodes, pose.position, false);
        if (index >= 0 && index < static_cast<int32_t>(nodes.size()))
            nodePosition = nodes[static_cast<size_t>(index)].position;
        return index;
    };
    respawn.respawnDriver = [](vzObject* car, const vzVec3& position, const vzQuat& rotation) {
        vzCar* asCar = car != nullptr && car->scene != nullptr ? FindCar(car->scene, car->id) : nullptr;
        vzDriver* driver = DriverOfCar(asCar);
        if (driver == nullptr) return false;
        driver->Respawn(position, rotation);
        return true;
    };
    respawn.ownerPeer = [](vzObject* car) {
        const vzCar* asCar = car != nullptr && car->scene != nullptr ? FindCar(car->scene, car->id) : nullptr;
        return asCar != nullptr ? asCar->ownerPeer : 0;
    };
}
