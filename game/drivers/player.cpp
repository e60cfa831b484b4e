// vzPlayer: body look-ups, the listener registration on the bodies, the forwarding of queries to
// the body in use, death relays and the local player of the game entity.
#include "game/drivers/player.h"

#include <algorithm>
#include <cstring>

#include "engine/core/scene.h"
#include "game/drivers/driver.h"
#include "game/effects/entity_messages.h"
#include "game/vehicles/car.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"

namespace {

// The list holds plain pointers and owns nothing: the constructor adds each player and the
// destructor takes it out, so an entry lasts as long as its object. Being a static inside the
// function, it is built on first use, whatever the order in which other static objects start.
std::vector<vzPlayer*>& Players() {
    static std::vector<vzPlayer*> players;
    return players;
}

}  // namespace

const std::vector<vzPlayer*>& LivePlayers() { return Players(); }

// The argument is compared by address only and not read through, so it may point to an object that
// is already gone; the caller gets back a pointer taken from the list itself.
vzPlayer* AsLivePlayer(const vzObject* object) {
    if (object == nullptr) return nullptr;
    for (vzPlayer* p : Players())
        if (static_cast<const vzObject*>(p) == object) return p;
    return nullptr;
}

// The game entity keeps the id, not a pointer, with 0 for no player.
void SetLocalPlayer(vzPlayer* player) {
    vzGameMLP* game = GameModule();
    if (game == nullptr || game->scriptGame == nullptr) return;
    game->scriptGame->player = player != nullptr ? player->id : 0;
}

// The stored id is looked up again on each call, so a player that has left the container gives
// null, as does an id that belongs to another type of object.
vzPlayer* LocalPlayer() {
    vzGameMLP* game = GameModule();
    if (game == nullptr || game->scriptGame == nullptr || game->container == nullptr) return nullptr;
    return dynamic_cast<vzPlayer*>(game->container->Find(game->scriptGame->player));
}

vzPlayer::vzPlayer() {
    VZ_ON(msg::vzGameReset, OnGameReset);
    VZ_ON(msg::vzSceneAdd, OnSceneAdd);
    VZ_ON(msg::vzSceneDel, OnSceneDel);
    VZ_ON(msg::vzOrientation, OnOrientation);
    VZ_ON(msg::vzTargetMessage, OnTargetMessage);
    VZ_ON(msg::vzGetGeometry, OnGetGeometry);
    VZ_ON(msg::vzCamOrientation, OnCamOrientation);
    VZ_ON(msg::vzCamModeOverride, OnCamModeOverride);
    VZ_ON(msg::vzCamMode, OnCamMode);
    VZ_ON(msg::vzAddEntityListener, OnAddEntityListener);
    VZ_ON(msg::vzDelEntityListener, OnDelEntityListener);
    VZ_ON(msg::vzEntityKilled, OnEntityKilled);
    Players().push_back(this);
}

// Both back links are cleared only while they still name this player; a driver that has since been
// given another proxy keeps it.
vzPlayer::~vzPlayer() {
    if (driverLink_ != nullptr && driverLink_->player == this) driverLink_->player = nullptr;
    LeaveCarLink();
    std::vector<vzPlayer*>& players = Players();
    players.erase(std::remove(players.begin(), players.end(), this), players.end());
}

vzObject* vzPlayer::Resolve(int32_t handle) const { return scene != nullptr ? scene->Find(handle) : nullptr; }

vzCar* vzPlayer::GetCar() const { return FindCar(scene, car); }

vzObject* vzPlayer::GetCharacter() const { return Resolve(character); }

// There is no fallback: with inCar set and the car gone the result is null, even if a character
// exists.
vzObject* vzPlayer::GetBody() const { return inCar ? static_cast<vzObject*>(GetCar()) : GetCharacter(); }

vzDriver* vzPlayer::GetDriver() const { return dynamic_cast<vzDriver*>(Resolve(driver)); }

void vzPlayer::LeaveCarLink() {
    if (vzCar* old = GetCar(); old != nullptr && old->player == this) old->player = nullptr;
}

// LeaveCarLink finds the old car through the car field, so it must run before the new handle is
// stored. Going from car 7 to car 9, car 7 loses its player link and this listener, then 9 gains
// the listener; the player link of 9 is not set here. Setting 7 again keeps the link and only
// renews the registration.
void vzPlayer::SetCar(int32_t handle) {
    int32_t self = id;
    if (handle != car) LeaveCarLink();
    if (vzObject* old = Resolve(car)) old->HandleMessage(msg::vzDelEntityListener.id, &self, 4, 0);
    car = handle;
    if (vzObject* body = Resolve(car)) body->HandleMessage(msg::vzAddEntityListener.id, &self, 4, 0);
}

void vzPlayer::SetCharacter(int32_t handle) {
    int32_t self = id;
    if (vzObject* old = Resolve(character)) old->HandleMessage(msg::vzDelEntityListener.id, &self, 4, 0);
    character = handle;
    if (vzObject* body = Resolve(character)) body->HandleMessage(msg::vzAddEntityListener.id, &self, 4, 0);
}

// A missing body counts as not dead in both branches. The car's health is read directly, while the
// character is asked by message and writes its health into the answer.
bool vzPlayer::IsDead() const {
    if (inCar) {
        const vzCar* body = GetCar();
        return body != nullptr && body->health == 0.0f;
    }
    vzObject* body = GetCharacter();
    if (body == nullptr) return false;
    vzTargetMessage answer;
    answer.Init();
    answer.health = 1.0f;  // a body that does not answer is taken as alive
    body->HandleMessage(msg::vzTargetMessage.id, &answer, static_cast<int32_t>(sizeof(answer)), 0);
    return answer.health <= 0.0f;
}

void vzPlayer::OnGameReset() { vzObject::Destroy(this); }

void vzPlayer::OnSceneDel() {
    vzScene* container = scene;
    if (container == nullptr) return;
    // The body handles are kept: a proxy that joins a container again finds nothing under them.
    container->DeleteById(car);
    container->DeleteById(character);
}

// The body gets the caller's own payload, so whatever it writes there reaches the asker. Without a
// body the payload stays as the asker filled it.
void vzPlayer::ForwardToBody(int32_t messageId, void* payload, int32_t size) {
    if (vzObject* body = GetBody()) body->HandleMessage(messageId, payload, size, 0);
}

void vzPlayer::OnCamOrientation(void* payload, int32_t size, uint32_t) {
    ForwardToBody(msg::vzCamOrientation.id, payload, size);
}

void vzPlayer::OnOrientation(void* payload, int32_t size, uint32_t) {
    ForwardToBody(msg::vzOrientation.id, payload, size);
}

void vzPlayer::OnTargetMessage(void* payload, int32_t size, uint32_t) {
    ForwardToBody(msg::vzTargetMessage.id, payload, size);
}

void vzPlayer::OnGetGeometry(void* payload, int32_t size, uint32_t) {
    ForwardToBody(msg::vzGetGeometry.id, payload, size);
}

void vzPlayer::OnCamModeOverride(void* payload, int32_t size, uint32_t) {
    ForwardToBody(msg::vzCamModeOverride.id, payload, size);
}

void vzPlayer::OnCamMode(void* payload, int32_t size, uint32_t) { ForwardToBody(msg::vzCamMode.id, payload, size); }

// Duplicates are kept: a handle added twice hears each death twice and needs two removals, since
// OnDelEntityListener erases one entry per call.
void vzPlayer::OnAddEntityListener(int32_t* handle, int32_t size, uint32_t) {
    if (handle == nullptr || size < 4) return;
    listeners.push_back(*handle);
}

void vzPlayer::OnDelEntityListener(int32_t* handle, int32_t size, uint32_t) {
    if (handle == nullptr || size < 4) return;
    auto it = std::find(listeners.begin(), listeners.end(), *handle);
    if (it != listeners.end()) listeners.erase(it);
}

// The victim's handle is the second 32-bit word of the payload, hence the minimum of 8 bytes. Zero
// is dropped first, so it cannot match a body handle that is itself 0.
void vzPlayer::OnEntityKilled(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < 8) return;
    int32_t victim;
    std::memcpy(&victim, static_cast<const uint8_t*>(payload) + 4, 4);
    if (victim == 0) return;
    // Only the body in use counts: with car 7 and character 9 while inCar is set, the death of 7
    // is relayed and that of 9 is not.
    const bool inUse = (inCar && victim == car) || (!inCar && victim == character);
    if (!inUse || scene == nullptr) return;
    // A copy: a listener may add or remove listeners while it hears of the death.
    const std::vector<int32_t> targets = listeners;
    // Each handle is resolved just before its call, so a listener that an earlier one removed from
    // the scene is skipped.
    for (int32_t handle : targets)
        if (vzObject* listener = scene->Find(handle)) listener->HandleMessage(msg::vzEntityKilled.id, payload, size, 0);
}
