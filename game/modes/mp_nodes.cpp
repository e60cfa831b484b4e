// The network match nodes: the side objects, building and respawning the sides' cars on the host
// and the clients, the score actions and the score table.
#include "game/modes/mp_nodes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/logger.h"
#include "engine/core/rand.h"
#include "engine/input/input.h"
#include "engine/main/engine.h"
#include "engine/net/net_frame.h"
#include "engine/net/net_router.h"
#include "engine/net/net_server.h"
#include "engine/ui/font.h"
#include "engine/ui/sprite_renderer.h"
#include "game/drivers/driver.h"
#include "game/drivers/human_driver.h"
#include "game/drivers/player.h"
#include "game/effects/entity_messages.h"
#include "game/script/car_nodes.h"
#include "game/script/script_loader.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_special.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"

namespace {

// Null means there is nobody to mirror to. The Trigger methods that ask for it then skip only the
// sending and still do their local work.
vzNetServerRouter* HostRouter() {
    vzGameMLP* game = GameModule();
    return game != nullptr ? game->netServerRouter : nullptr;
}

// A machine that hosts and also counts as a client answers false, so a handler that tests this
// cannot apply on the host what the host has already done locally.
bool IsClientOnly() {
    vzGameMLP* game = GameModule();
    return game != nullptr && game->IsNetworkClient() && !game->IsNetworkHost();
}

// Players and drivers take the container's next free handle (on a machine that only joined,
// from the range the host never hands out: the script game's start moved the counter there).
bool AddLocal(vzScene* scene, vzObject* object) {
    // A handle that is already in use costs one try, and after 1024 the search gives up. On
    // failure the object was not added and still belongs to the caller, which has to delete it.
    for (int32_t tries = 0; tries < 1024; ++tries) {
        const int32_t id = scene->NewId();
        if (scene->Find(id) == nullptr && scene->AddWithId(object, id)) return true;
    }
    return false;
}

// A player's leaving, as the host tells the clients: the player's network id.
constexpr int32_t kPlayerLeftBytes = 4;

// Fills kMPActionBytes: the action at offset 0, the amount at 4 and the entity at 8, each
// little-endian. OnMPAction reads the first two back from the same offsets.
void WriteAction(uint8_t* wire, int32_t action, int32_t amount, int32_t entity) {
    WriteInt32LE(wire, action);
    WriteInt32LE(wire + 4, amount);
    WriteInt32LE(wire + 8, entity);
}

// Room kept between a car that comes back and any other car's body.
constexpr float kSpawnClearance = 5.0f;

// How far a car's body reaches from its position across the ground.
float GroundReach(const vzCar& car) {
    if (car.definition == nullptr) return 0.0f;
    const vzVec3& half = car.definition->boxHalfExtents;
    // The half diagonal plus the offset of the box's centre is an upper bound that holds at every
    // heading, so no rotation is needed. A box of half extents 1.0 by 2.4 whose centre lies 0.5
    // off reaches 2.6 + 0.5 = 3.1.
    return std::hypot(half.x, half.z) + std::hypot(car.definition->boxCentre.x, car.definition->boxCentre.z);
}

// Whether the car would stand at the point clear of every other car (a wreck among them): a car
// put down into another is thrown out of it, high over the roofs.
bool SpotClear(vzScene* scene, const vzCar& car, const vzVec3& at) {
    for (const auto& [key, object] : scene->Objects()) {
        auto* other = dynamic_cast<vzCar*>(object);
        if (other == nullptr || other == &car) continue;
        const vzVec3 apart = other->GetPosition() - at;
        // Two cars that each reach 2.5 must stand 2.5 + 2.5 + 5 = 10 apart, and exactly 10 counts
        // as clear. Height is left out, so a car on a bridge above the point blocks it too.
        if (std::hypot(apart.x, apart.z) < GroundReach(car) + GroundReach(*other) + kSpawnClearance) return false;
    }
    return true;
}

}  // namespace

int32_t& MPLocalPlayerId() {
    static int32_t id = 0;
    return id;
}

// -- Sides ----------------------------------------------------------------------------------------

vzMPSide::vzMPSide() {
    VZ_ON(msg::vzUpdate, OnUpdate);
    VZ_ON(msg::vzDisconnectMessage, OnPlayerLeft);
}

void vzMPSide::Apply(const std::vector<int32_t>& links) { SendToLinks(scene, links, msg::vzTriggerMessage.id, id); }

bool vzMPSide::HasPlayer(int32_t playerId) const {
    return std::any_of(players.begin(), players.end(), [&](const vzMPSidePlayer& p) { return p.playerId == playerId; });
}

void vzMPSide::DropPlayer(int32_t playerId) {
    // Tested before anything is touched, so it covers both callers: the host's own check in
    // OnUpdate and the host's word in OnPlayerLeft.
    if (playerId == MPLocalPlayerId()) return;
    const auto gone =
        std::find_if(players.begin(), players.end(), [&](const vzMPSidePlayer& p) { return p.playerId == playerId; });
    // A player who is not in this side, or was already dropped, ends here, so a repeated notice
    // changes nothing.
    if (gone == players.end()) return;
    LogPrintLevel3("Match: %s left", gone->playerName);
    // The erase ends the iterator's life, which is why the name is logged first.
    players.erase(gone);
    if (scene == nullptr) return;
    // Every create-car node, whichever side fired it: a car of the player's is the player's.
    std::vector<vzObject*> nodes;
    scene->Collect(nodes, msg::vzMPCreateCarMessage.id);
    for (vzObject* node : nodes)
        if (auto* cars = dynamic_cast<vzMPCreateCar*>(node)) cars->DropCarsOf(playerId);
}

void vzMPSide::OnUpdate(void*, int32_t, uint32_t) {
    vzGameMLP* game = GameModule();
    // Only a machine with a server and its router goes on, and only for a side in the game's own
    // container. Clients leave here and learn of departures through OnPlayerLeft.
    if (game == nullptr || game->netServer == nullptr || game->netServerRouter == nullptr ||
        scene != game->container.get())
        return;
    // The ids are collected first because DropPlayer erases from players, which would break a loop
    // still walking that list.
    std::vector<int32_t> gone;
    for (const vzMPSidePlayer& p : players)
        if (game->netServer->FindPeer(p.playerId) == nullptr) gone.push_back(p.playerId);
    for (int32_t playerId : gone) {
        DropPlayer(playerId);
        uint8_t wire[kPlayerLeftBytes];
        WriteInt32LE(wire, playerId);
        // Addressed by this side's own id. The handle is fixed by the side's index, so it names
        // the same side on each client.
        game->netServerRouter->Send(id, msg::vzDisconnectMessage.id, wire, kPlayerLeftBytes, 0);
    }
}

void vzMPSide::OnPlayerLeft(void* payload, int32_t size, uint32_t flags) {
    // Only the host's frame on a client: the host hears of leaving players from its own server.
    if (flags != 0 || payload == nullptr || size < kPlayerLeftBytes || !IsClientOnly()) return;
    DropPlayer(ReadInt32LE(static_cast<const uint8_t*>(payload)));
}

vzMPSide* FindMPSide(vzScene* scene, int32_t handle) {
    return scene != nullptr && handle != 0 ? dynamic_cast<vzMPSide*>(scene->Find(handle)) : nullptr;
}

vzMPSide* AddMPSide(int32_t index, const vzString& sideName, std::vector<vzMPSidePlayer> players) {
    vzGameMLP* game = GameModule();
    if (game == nullptr || game->container == nullptr || index < 0 || index >= kMPMaxSides) return nullptr;
    vzScene* scene = game->container.get();
    // Indices 0 to 31 give handles 900 to 931, clear of the game's ids, which start at 1000.
    const int32_t handle = kMPSideFirstId + index;
    // The side of an earlier game goes; the registry keeps one entry for the handle.
    if (auto* old = FindMPSide(scene, handle)) scene->Delete(old);
    auto* side = new vzMPSide();
    side->name = Format("Side %d", index + 1);
    side->sideName = sideName;
    side->players = std::move(players);
    // Once added, the side is the scene's. When the add fails it is still owned here and must be
    // deleted. An object of another class under the handle leads here too, because FindMPSide does
    // not report it and so it is not removed above.
    if (!scene->AddWithId(side, handle)) {
        LogPrint("vzMPSide: handle %d is taken", handle);
        delete side;
        return nullptr;
    }
    std::vector<int32_t>& registry = ScriptParameters();
    // Replacing an old side leaves its registry entry in place, so the handle may already be
    // listed. A second entry would outlast nothing but would name the same side twice.
    if (std::find(registry.begin(), registry.end(), handle) == registry.end()) registry.push_back(handle);
    return side;
}

void DropMPSides() {
    vzGameMLP* game = GameModule();
    if (game == nullptr || game->container == nullptr) return;
    vzScene* scene = game->container.get();
    std::vector<int32_t>& registry = ScriptParameters();
    // Goes through the fixed handles instead of the registry, so entries can be erased from the
    // registry inside the loop. An object that is not a side is left alone.
    for (int32_t index = 0; index < kMPMaxSides; ++index) {
        const int32_t handle = kMPSideFirstId + index;
        vzMPSide* side = FindMPSide(scene, handle);
        if (side == nullptr) continue;
        scene->Delete(side);
        std::erase(registry, handle);
    }
}

// -- Create car -----------------------------------------------------------------------------------

vzMPCreateCar::vzMPCreateCar() {
    VZ_ON(msg::vzUpdate, OnUpdate);
    VZ_ON(msg::vzMPCreateCarMessage, OnCreateCarMessage);
    VZ_ON(msg::vzGetTriggerTarget, OnGetTarget);
    VZ_ON(msg::vzMPActionMessage, OnMPAction);
}

vzCar* vzMPCreateCar::BuildPlayerCar(const vzMPSidePlayer& player, int32_t handle, const vzVec3& position,
                                     const vzQuat& rotation) {
    vzGameMLP* game = GameModule();
    if (game == nullptr || scene == nullptr) return nullptr;
    const vzVehicleDef* definition = VehicleDefAt(FindVehicleDef(player.vehicleName, true));
    if (definition == nullptr) return nullptr;
    vzCar* car = vzCar::Create(definition, 0);
    if (car == nullptr) return nullptr;
    // The handle may be taken: a host's handle may collide with one of this machine's.
    if (!PlaceCar(car, position, rotation, handle)) return nullptr;
    car->nameTag = player.playerName;
    // The host takes this car's input records only from its player's machine.
    car->ownerPeer = player.playerId;
    ApplyTo(car);
    // Recorded before the player and driver are made, so that a car which ends up without them is
    // still respawned, reported as a target and dropped with its owner.
    createdCars.push_back(car->id);

    // From here on a failure still returns the car: it stands in the world, and the host must pass
    // its handle on to the clients.
    auto* proxy = new vzPlayer();
    if (!AddLocal(scene, proxy)) {
        delete proxy;
        return car;
    }
    proxy->name = player.playerName;
    proxy->SetCar(car->id);
    // The same player gets a human driver on their own machine and a plain one elsewhere. Player
    // and driver handles are therefore local matters, and only the car's handle travels in the
    // create message.
    if (player.playerId == MPLocalPlayerId()) {
        auto* driver = new vzHumanDriver();
        if (!AddLocal(scene, driver)) {
            delete driver;
            return car;
        }
        driver->Attach(proxy, game->camera);
        SetLocalPlayer(proxy);
        if (game->camera != nullptr) game->camera->Snap();
    } else {
        auto* driver = new vzDriver();
        if (!AddLocal(scene, driver)) {
            delete driver;
            return car;
        }
        driver->SetPlayer(proxy);
    }
    return car;
}

// Builds first and sends afterwards, since the message needs the handles of the cars that were
// really made. Slot i of both arrays stands for the side's player i, so host and clients have to
// hold the players in the same order.
void vzMPCreateCar::Trigger(int32_t activator) {
    if (!enabled || scene == nullptr) return;
    vzMPSide* side = FindMPSide(scene, activator);
    // Only a side names players; any other activator builds nothing.
    if (side == nullptr) return;
    sideName = side->sideName;
    firingSide = activator;
    // A working copy that is used up point by point, so no two players share a point while there
    // are enough of them.
    std::vector<int32_t> spawns = spawnNodes;
    int32_t spawnOf[kMPMaxSidePlayers] = {};
    int32_t carOf[kMPMaxSidePlayers] = {};
    const int32_t count = std::min(static_cast<int32_t>(side->players.size()), kMPMaxSidePlayers);
    if (static_cast<int32_t>(side->players.size()) > count)
        LogPrint("vzMPCreateCar: a side of %d players; only %d get cars", static_cast<int32_t>(side->players.size()),
                 count);
    for (int32_t i = 0; i < count; ++i) {
        vzOrientation pose;
        // Stays 0 when the node has no spawn points. The car is then built at the default pose,
        // and a client that reads 0 does the same.
        int32_t spawn = 0;
        if (!spawns.empty()) {
            const size_t pick =
                randomLocations != 0 ? static_cast<size_t>(vzRand()) % spawns.size() : static_cast<size_t>(0);
            spawn = spawns[pick];
            QueryOrientation(scene, spawn, pose);
            spawns.erase(spawns.begin() + static_cast<std::ptrdiff_t>(pick));
            // More players than points start the list over. With points A, B, C and no random
            // choice, four players get A, B, C and A.
            if (spawns.empty()) spawns = spawnNodes;
        }
        spawnOf[i] = spawn;
        // Drawn on this machine and used by the clients as well. carOf keeps its 0 when the build
        // fails, which tells them to make no car for that player.
        const int32_t handle = scene->NewId();
        if (vzCar* car = BuildPlayerCar(side->players[static_cast<size_t>(i)], handle, pose.position, pose.rotation))
            carOf[i] = car->id;
    }
    if (vzNetServerRouter* router = HostRouter()) {
        // The side is at offset 0, the spawn nodes at 4 to 131 and the cars at 132 to 259. Player
        // 2 has its spawn node at 12 and its car at 140. All 32 slots are written, the unused ones
        // as 0.
        uint8_t wire[kMPCreateCarBytes];
        WriteInt32LE(wire, activator);
        for (int32_t i = 0; i < kMPMaxSidePlayers; ++i) {
            WriteInt32LE(wire + 4 + 4 * i, spawnOf[i]);
            WriteInt32LE(wire + 4 + 4 * kMPMaxSidePlayers + 4 * i, carOf[i]);
        }
        router->Send(id, msg::vzMPCreateCarMessage.id, wire, kMPCreateCarBytes, 0);
    }
    // Comes last, so that a linked node which asks this one for its targets is given the new cars.
    // The client's handler builds the same cars but fires no links.
    FireLinks();
}

void vzMPCreateCar::OnCreateCarMessage(void* payload, int32_t size, uint32_t flags) {
    // Only the host's frame on a client.
    if (flags != 0 || payload == nullptr || size < kMPCreateCarBytes || !IsClientOnly() || scene == nullptr) return;
    const auto* wire = static_cast<const uint8_t*>(payload);
    vzMPSide* side = FindMPSide(scene, ReadInt32LE(wire));
    if (side == nullptr) return;
    sideName = side->sideName;
    firingSide = side->id;
    const int32_t count = std::min(static_cast<int32_t>(side->players.size()), kMPMaxSidePlayers);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t handle = ReadInt32LE(wire + 4 + 4 * kMPMaxSidePlayers + 4 * i);
        // The host made no car for this player, or the handle is in use here.
        if (handle == 0 || scene->Find(handle) != nullptr) continue;
        vzOrientation pose;
        const int32_t spawn = ReadInt32LE(wire + 4 + 4 * i);
        // The message carries no coordinates: the client asks its own copy of the spawn node for
        // the pose.
        if (spawn != 0) QueryOrientation(scene, spawn, pose);
        BuildPlayerCar(side->players[static_cast<size_t>(i)], handle, pose.position, pose.rotation);
    }
}

void vzMPCreateCar::Respawn() {
    if (scene == nullptr) return;
    for (size_t i = 0; i < createdCars.size(); ++i) {
        vzCar* car = FindCar(scene, createdCars[i]);
        // Only a car at exactly zero health is a wreck here, and its disabled time must have
        // passed the delay, not just reached it. A handle whose car is gone is skipped and stays
        // in the list until OnGetTarget prunes it.
        if (car == nullptr || car->health != 0.0f || car->disabledTime <= kRespawnDelay) continue;
        vzOrientation pose;
        if (!spawnNodes.empty()) {
            // Without random choice the car's place in the list sets the first point to try. Car 5
            // with 4 points starts at point 1 and, if that is blocked, goes on to 2, 3 and 0.
            const size_t pick =
                randomLocations != 0 ? static_cast<size_t>(vzRand()) % spawnNodes.size() : i % spawnNodes.size();
            // Its spawn point, or the next one clear of the other cars; while every one has a
            // car on it, the wreck waits.
            bool clear = false;
            for (size_t n = 0; n < spawnNodes.size() && !clear; ++n) {
                QueryOrientation(scene, spawnNodes[(pick + n) % spawnNodes.size()], pose);
                clear = SpotClear(scene, *car, pose.position);
            }
            if (!clear) continue;
        }
        // Restoring health also ends the wreck condition tested above, so the next update does not
        // place the car again.
        car->health = car->maxHealth;
        // The wreck spent the tank: without fuel the car would come back unable to drive.
        car->fuel = car->fuelCapacity;
        car->Place(pose.position, pose.rotation, {});
    }
}

void vzMPCreateCar::DropCarsOf(int32_t playerId) {
    if (scene == nullptr) return;
    // The car, its driver and its player go together (held back until all three are out).
    scene->BeginNesting();
    std::erase_if(createdCars, [&](int32_t handle) {
        vzCar* car = FindCar(scene, handle);
        // A handle whose car no longer exists is kept, since its owner cannot be told any more.
        if (car == nullptr || car->ownerPeer != playerId) return false;
        // The player is reached through the car and the driver through the player, so both are
        // looked up before the first of the three is destroyed.
        vzPlayer* proxy = AsLivePlayer(car->player);
        vzDriver* driver = proxy != nullptr ? proxy->GetDriver() : nullptr;
        if (driver != nullptr) vzObject::Destroy(driver);
        if (proxy != nullptr) vzObject::Destroy(proxy);
        vzObject::Destroy(car);
        return true;
    });
    scene->EndNesting();
}

// Looks the side up afresh each time. firingSide keeps its value after the side is deleted or
// empties, so the number alone would not show that the match goes on without it.
bool vzMPCreateCar::InMatch() const {
    const vzMPSide* firing = FindMPSide(scene, firingSide);
    return firing != nullptr && !firing->players.empty();
}

void vzMPCreateCar::OnUpdate(void* payload, int32_t size, uint32_t) {
    // The step's length is only checked for presence: the waiting time comes from each car's own
    // disabledTime, so this node keeps no timer.
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(float))) return;
    Respawn();
}

void vzMPCreateCar::OnGetTarget(void* payload) {
    if (payload == nullptr) return;
    // Cars that have vanished are pruned before answering, so the caller gets handles of living
    // cars only. They are appended to whatever the list already holds.
    std::erase_if(createdCars, [this](int32_t handle) { return FindCar(scene, handle) == nullptr; });
    auto* out = static_cast<std::vector<int32_t>*>(payload);
    out->insert(out->end(), createdCars.begin(), createdCars.end());
}

void vzMPCreateCar::OnMPAction(void* payload, int32_t size, uint32_t flags) {
    // Delivered locally, or the host's frame on a client; a peer's frame on the host is refused.
    if (flags != 0 || payload == nullptr || size < kMPActionBytes) return;
    const auto* wire = static_cast<const uint8_t*>(payload);
    const int32_t action = ReadInt32LE(wire);
    // The entity at offset 8 plays no part in the score. The unsigned arithmetic below is defined
    // at the limits, where a signed sum is not: 2147483647 plus 1 gives -2147483648.
    const int32_t amount = ReadInt32LE(wire + 4);
    // The score wraps rather than overflows on hostile amounts.
    if (action == kMPAddScore)
        score = static_cast<int32_t>(static_cast<uint32_t>(score) + static_cast<uint32_t>(amount));
    else if (action == kMPDelScore)
        score = static_cast<int32_t>(static_cast<uint32_t>(score) - static_cast<uint32_t>(amount));
    else
        return;
    LogPrintLevel3("Match score: %s %d", sideName, score);
}

void vzMPCreateCar::SaveFields(vzSerialWriter& w) {
    // Fields are read back by position, so this order and the one in LoadFields have to change
    // together.
    WriteCarSettings(w);
    w.WriteByte(randomLocations);
    w.WriteRefList(spawnNodes);
}

void vzMPCreateCar::LoadFields(vzSerialReader& r) {
    ReadCarSettings(r);
    randomLocations = r.ReadByte();
    r.ReadRefList(spawnNodes);
}

// -- Action ---------------------------------------------------------------------------------------

vzMPAction::vzMPAction() = default;

// Each target gets the action in one of two ways: it handles the message itself, as a create-car
// node or score menu does, or the message goes to the entities it reports as its trigger targets.
void vzMPAction::Trigger(int32_t activator) {
    if (!enabled || scene == nullptr) return;
    std::vector<int32_t> entities;
    SendGetTriggerTarget(scene, source, entities);
    uint8_t wire[kMPActionBytes];
    // When the source reports several entities, the last one is named; with none the field is 0.
    WriteAction(wire, action, amount, entities.empty() ? 0 : entities.back());
    vzNetServerRouter* router = HostRouter();
    // Without targets the action goes to whatever fired the node.
    const std::vector<int32_t> list = targets.empty() ? std::vector<int32_t>{activator} : targets;
    for (int32_t handle : list) {
        vzObject* object = scene->Find(handle);
        if (object == nullptr) continue;
        // Each receiver gets its own copy: a handler may answer in place.
        uint8_t copy[kMPActionBytes];
        std::copy(wire, wire + kMPActionBytes, copy);
        if (object->HandleMessage(msg::vzMPActionMessage.id, copy, kMPActionBytes, 0)) {
            // Sends the untouched wire bytes and not the copy, which the local handler may have
            // changed.
            if (router != nullptr) router->Send(handle, msg::vzMPActionMessage.id, wire, kMPActionBytes, 0);
            continue;
        }
        std::vector<int32_t> owned;
        SendGetTriggerTarget(scene, handle, owned);
        for (int32_t entity : owned) {
            // Sent before the local lookup, so the clients are told even when this machine does
            // not find the entity.
            if (router != nullptr) router->Send(entity, msg::vzMPActionMessage.id, wire, kMPActionBytes, 0);
            if (vzObject* target = scene->Find(entity)) {
                std::copy(wire, wire + kMPActionBytes, copy);
                target->HandleMessage(msg::vzMPActionMessage.id, copy, kMPActionBytes, 0);
            }
        }
    }
    FireLinks();
}

void vzMPAction::SaveFields(vzSerialWriter& w) {
    w.WriteRefList(targets);
    w.WriteObjectRef(source);
    w.WriteInt(action);
    w.WriteInt(amount);
}

void vzMPAction::LoadFields(vzSerialReader& r) {
    // Older dumps (data version below 19) hold a single target reference.
    if (r.dataVersion < 19) {
        targets.clear();
        const int32_t target = r.ReadObjectRef();
        // A null reference leaves the list empty, which makes Trigger fall back on the activator.
        if (target != 0) targets.push_back(target);
    } else {
        r.ReadRefList(targets);
    }
    source = r.ReadObjectRef();
    action = r.ReadInt();
    amount = r.ReadInt();
}

// -- Score menu -----------------------------------------------------------------------------------

vzMPScoreMenu::vzMPScoreMenu() {
    VZ_ON(msg::vzMPActionMessage, OnMPAction);
    VZ_ON(msg::vzUpdate, OnUpdate);
    VZ_ON(msg::vzRender, OnRender);
}

void vzMPScoreMenu::OnMPAction(void* payload, int32_t size, uint32_t flags) {
    if (flags != 0 || payload == nullptr || size < kMPActionBytes) return;
    // Only the first action writes the log line. The kind of action is not looked at: whichever
    // arrives opens the table, and a later one sets the timer back to the full time.
    if (showing == 0) {
        // The table as every machine shows it, for the log.
        vzString table;
        for (const vzMPCreateCar* side : Listed())
            if (side != nullptr) table += Format("%s%s %d", table.empty() ? "" : ", ", side->sideName, side->score);
        LogPrintLevel3("Match over: %s", table);
    }
    showing = 1;
    timer = kShowTime;
}

void vzMPScoreMenu::OnUpdate(void* payload, int32_t size, uint32_t) {
    // The countdown needs an action first. Holding the table key shows the table without starting
    // it.
    if (showing == 0 || menuPushed != 0 || payload == nullptr || size < static_cast<int32_t>(sizeof(float))) return;
    float dt = 0.0f;
    std::memcpy(&dt, payload, sizeof(dt));
    timer -= dt;
    // The menu comes on the first update that takes the timer below zero. With steps of 0.25, 40
    // updates bring 10 down to exactly 0 and the 41st pushes it.
    if (timer >= 0.0f) return;
    // Once: the table stays up behind the menu, and a push at every later frame would stack it.
    menuPushed = 1;
    // The hook may be unset or give no menu. menuPushed is already set by then, so the push is not
    // tried again.
    vzMLP* menu = GameFrontEnd().mainMenu ? GameFrontEnd().mainMenu() : nullptr;
    if (menu != nullptr) Engine().PushModule(menu, true);
}

void vzMPScoreMenu::OnRender(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzRenderInfo))) return;
    if (static_cast<const vzRenderInfo*>(payload)->pass != kPass) return;
    vzEngine& engine = Engine();
    const bool held = engine.input != nullptr && engine.input->IsDown(kTableKey);
    if (!held && showing == 0) return;
    // Counts the saved entries, not the sides taking part: a table of two entries is drawn even if
    // one of them sits out.
    if (sides.size() < 2 || scene == nullptr || engine.spriteRenderer == nullptr) return;
    vzSpriteRenderer* sprites = engine.spriteRenderer;
    const vzColour white{1.0f, 1.0f, 1.0f, 1.0f};
    constexpr uint32_t kAlign = AlignTop | AlignLeft;  // 9
    const std::vector<const vzMPCreateCar*> listed = Listed();
    for (size_t i = 0; i < listed.size(); ++i) {
        const vzMPCreateCar* side = listed[i];
        // The index still advances, so the other sides keep their places when one is absent.
        if (side == nullptr) continue;
        // Two columns 400 apart and rows 300 apart. Entry 3 has its name at x 480, y 400 and its
        // score 200 further right, at x 680.
        const float x = 80.0f + 400.0f * static_cast<float>(i % 2);
        const float y = 100.0f + 300.0f * static_cast<float>(i / 2);
        sprites->DrawText(side->sideName, engine.defaultFont, kAlign, vzVec2{x, y}, kAlign, white, nullptr, false);
        sprites->DrawText(Format("%d", side->score), engine.defaultFont, kAlign, vzVec2{x + 200.0f, y}, kAlign, white,
                          nullptr, false);
    }
}

std::vector<const vzMPCreateCar*> vzMPScoreMenu::Listed() const {
    std::vector<const vzMPCreateCar*> listed;
    for (int32_t handle : sides) {
        auto* side = scene != nullptr ? dynamic_cast<const vzMPCreateCar*>(scene->Find(handle)) : nullptr;
        listed.push_back(side != nullptr && side->InMatch() ? side : nullptr);
    }
    return listed;
}

void vzMPScoreMenu::SaveFields(vzSerialWriter& w) { w.WriteRefList(sides); }

void vzMPScoreMenu::LoadFields(vzSerialReader& r) { r.ReadRefList(sides); }

// -- Registration ---------------------------------------------------------------------------------

void InstallMPNodes() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // Static because registration takes their addresses, which must stay valid after this function
    // returns.
    static const vzNodeFactoryOf<vzMPCreateCar> createCar;
    static const vzNodeFactoryOf<vzMPAction> action;
    static const vzNodeFactoryOf<vzMPScoreMenu> scoreMenu;
    RegisterNodeFactory(&createCar);
    RegisterNodeFactory(&action);
    RegisterNodeFactory(&scoreMenu);
    // The sizes registered here are the same constants the handlers check a payload against, so a
    // changed layout has to change the constant for both.
    RegisterNetMessage(msg::vzMPCreateCarMessage.id, kMPCreateCarBytes);
    RegisterNetMessage(msg::vzMPActionMessage.id, kMPActionBytes);
    RegisterNetMessage(msg::vzDisconnectMessage.id, kPlayerLeftBytes);
}
