// The spawn traffic node: its traffic pool and parked cars, spawning and taking back traffic cars
// with their drivers, showing parked cars near the players, the host's twin messages and the
// clients' handlers, and its saved fields.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/logger.h"
#include "engine/net/net_frame.h"
#include "engine/net/net_router.h"
#include "engine/physics/physics_messages.h"
#include "engine/physics/physics_world.h"
#include "game/drivers/player.h"
#include "game/drivers/traffic_driver.h"
#include "game/effects/detector.h"
#include "game/effects/entity_messages.h"
#include "game/script/spawn_nodes.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_hooks.h"
#include "game/vehicles/car_math.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/entity_camera.h"
#include "game/world/game_mlp.h"
#include "game/world/world.h"

namespace {

// A negative multiplier counts as 0, so a definition weighted zero or below adds nothing to the
// total and cannot be drawn by WeightedVehicle.
int64_t Weight(const vzVehicleDef& definition, bool parked) {
    return std::max<int64_t>(parked ? definition.parkedMult : definition.trafficMult, 0);
}

// A null definition gives 0, which lets callers draw or check a skin without testing the
// definition first; they then fall back to skin 0.
int32_t SkinCount(const vzVehicleDef* definition) {
    return definition != nullptr ? static_cast<int32_t>(definition->skins.size()) : 0;
}

float ReadFloatLE(const uint8_t* in) {
    const int32_t bits = ReadInt32LE(in);
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

void WriteFloatLE(uint8_t* out, float f) {
    int32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    WriteInt32LE(out, bits);
}

vzScene* Container() {
    vzGameMLP* game = GameModule();
    return game != nullptr ? game->container.get() : nullptr;
}

// True also means that GameModule() is not null, and the senders below rely on that when they call
// through it without a test of their own.
bool Hosting() {
    vzGameMLP* game = GameModule();
    return game != nullptr && game->IsNetworkHost();
}

// A host's frame on a client: a peer's frame reaches a host with its id as flags.
bool FromHost(uint32_t flags) {
    vzGameMLP* game = GameModule();
    return flags == 0 && game != nullptr && game->IsNetworkClient();
}

}  // namespace

// Uses the same Weight as WeightedVehicle, null slots skipped in both, so that a draw from 0 to
// total - 1 always lands on a definition. The sum is 64-bit so that many large multipliers do not
// overflow it.
int64_t VehicleWeightTotal(bool parked) {
    int64_t total = 0;
    for (const auto& definition : VehicleDefs())
        if (definition) total += Weight(*definition, parked);
    return total;
}

// Walks the definitions, taking each weight off the draw until it goes below zero. With weights 3,
// 0 and 2, a draw of 2 becomes -1 at index 0, while a draw of 3 becomes 0, 0, then -2 and gives
// index 2. A draw of 5 ends at 0 and returns -1, as does a negative one.
int32_t WeightedVehicle(int64_t weight, bool parked) {
    if (weight < 0) return -1;
    const auto& definitions = VehicleDefs();
    for (size_t i = 0; i < definitions.size(); ++i) {
        if (!definitions[i]) continue;
        weight -= Weight(*definitions[i], parked);
        if (weight < 0) return static_cast<int32_t>(i);
    }
    return -1;
}

vzSpawnTraffic::vzSpawnTraffic() : vzSpawnRecord(kSpawnIn, kSpawnOut, kRemove) {
    VZ_ON(msg::vzUpdate, OnUpdate);
    VZ_ON(msg::vzGetTriggerTarget, OnGetTarget);
    VZ_ON(msg::vzEntityKilled, OnEntityKilled);
    VZ_ON(msg::vzAddEntityListener, OnAddListener);
    VZ_ON(msg::vzDelEntityListener, OnDelListener);
    VZ_ON(msg::vzCollisionCull, OnCollisionCull);
    VZ_ON(msg::vzGameReset, OnGameReset);
    VZ_ON(msg::vzTrafficCarPool, OnTrafficCarPool);
    VZ_ON(msg::vzAddParked, OnAddParked);
    VZ_ON(msg::vzAddCarMessage, OnAddCar);
    VZ_ON(msg::vzDelParked, OnDelParked);
    VZ_ON(msg::vzDelCarMessage, OnDelCar);
}

vzSpawnTraffic::~vzSpawnTraffic() {
    // Pool cars are out of the game, so the node owns them. The cars in active are in the
    // container and are not deleted here.
    for (vzCar* car : pool) delete car;
    // Parked cars out of the game are the node's; those put into it belong to the container.
    for (Parked& p : parked)
        if (p.car != nullptr && p.handle == 0) delete p.car;
}

// Creates a car outside the game and registers this node's id with it as an entity listener. Null
// comes back for a missing definition or a failed creation, so every caller has to test the result
// before storing it.
vzCar* vzSpawnTraffic::MakeCar(const vzVehicleDef* definition, int32_t skin) {
    if (definition == nullptr) return nullptr;
    vzCar* car = vzCar::Create(definition, skin);
    if (car == nullptr) return nullptr;
    int32_t self = id;
    car->HandleMessage(msg::vzAddEntityListener.id, &self, sizeof(self), 0);
    return car;
}

// Fills the pool and the parked records from the loaded fields. The pool is drawn at random on one
// side and sent out, while the parked cars are worked out separately by each machine from the same
// sequence.
void vzSpawnTraffic::BuildCars() {
    for (vzCar* car : pool) delete car;
    pool.clear();
    // 2. The traffic pool, where the graph runs.
    const int64_t trafficTotal = VehicleWeightTotal(false);
    // The test for a positive total also guards the modulo below against a division by zero.
    if (ScriptsRunHere() && trafficTotal > 0) {
        int32_t size = std::max(count, 0);
        if (size > kMaxPool) {
            LogPrintLevel1("Spawn traffic: a pool of %d is cut to %d", size, kMaxPool);
            size = kMaxPool;
        }
        vzGameMLP* game = GameModule();
        for (int32_t i = 0; i < size; ++i) {
            const vzVehicleDef* definition = VehicleDefAt(WeightedVehicle(std::rand() % trafficTotal, false));
            const int32_t skins = SkinCount(definition);
            const int32_t skin = skins > 0 ? std::rand() % skins : 0;
            vzCar* car = MakeCar(definition, skin);
            // A car that could not be made is neither stored nor sent, so the host's pool and the
            // clients' pools keep the same order. The pool may then hold fewer than count cars.
            if (car == nullptr) continue;
            pool.push_back(car);
            if (game != nullptr && game->IsNetworkHost()) {
                uint8_t wire[kPoolSize];
                // The definition travels as its name hash, followed by the skin at byte 4;
                // OnTrafficCarPool looks the hash up in the client's own definitions.
                WriteInt32LE(wire, definition->nameHash);
                WriteInt32LE(wire + 4, skin);
                game->netServerRouter->Send(id, msg::vzTrafficCarPool.id, wire, kPoolSize, 0);
            }
        }
    }
    // 3. The parked cars, the same on every machine.
    const int64_t parkedTotal = VehicleWeightTotal(true);
    vzGameMLP* game = GameModule();
    if (parkedTotal <= 0 || game == nullptr) return;
    // The sequence starts from a fixed 0 instead of std::rand, so machines with the same helpers
    // and definitions get the same cars without any message. Changing the seed, the helper order
    // or the number of steps on one machine alone would make them differ.
    uint32_t x = 0;
    bool found = false;
    const vzArray<vzMissionHelper>& helpers = game->world.missionHelpers;
    for (int32_t i = 0; i < helpers.Count(); ++i) {
        const vzMissionHelper& helper = helpers[i];
        // The name is upper-cased first, so "parked01" and "Parked_A" match as well.
        if (!helper.name.Upper().StartsWith(u"PARKED")) continue;
        found = true;
        // Unsigned arithmetic wraps around by definition, which the sequence depends on. Each
        // matching helper takes exactly two steps, one for the vehicle and one for the skin, even
        // if the definition has no skins or the car fails.
        x = x * kLcgMultiplier + kLcgIncrement;
        // The value is read as signed and widened to 64 bits before the absolute value, because
        // -2147483648 has no positive counterpart in 32 bits.
        const vzVehicleDef* definition = VehicleDefAt(
            WeightedVehicle(std::llabs(static_cast<int64_t>(static_cast<int32_t>(x))) % parkedTotal, true));
        x = x * kLcgMultiplier + kLcgIncrement;
        const int32_t skins = SkinCount(definition);
        const int32_t skin =
            skins > 0 ? static_cast<int32_t>(std::llabs(static_cast<int64_t>(static_cast<int32_t>(x))) % skins) : 0;
        vzCar* car = MakeCar(definition, skin);
        if (car == nullptr) continue;
        car->silent = 1;
        car->lightsOn = 0;
        Parked record;
        record.position = helper.point;
        // The car faces from the helper's second point towards its first. When both points
        // coincide there is no direction to build a rotation from, so +Z is used.
        vzVec3 facing = helper.point - helper.second;
        if (facing.LengthSquared() <= 0.0f) facing = {0.0f, 0.0f, 1.0f};
        record.rotation = carmath::LookRotation(facing, {0.0f, 1.0f, 0.0f});
        record.car = car;
        record.definition = definition;
        record.skin = skin;
        // A record's place in this list is the index carried by the parked messages, so the order
        // has to be the same on the host and its clients.
        parked.push_back(record);
    }
    if (!found) LogPrintLevel1("Cannot find missionhelper %s. Crash might result.", vzString(u"PARKED"));
}

// The handle must still lead to this very car. The car pointer is only compared and never read
// through, so the question can be asked about a car that has already been deleted.
bool vzSpawnTraffic::Shown(const Parked& p) const {
    vzScene* container = Container();
    return p.car != nullptr && p.handle != 0 && container != nullptr &&
           container->Find(p.handle) == static_cast<vzObject*>(p.car);
}

// Forgets cars that left the container by other means. It has to run before the code reads cars
// through active or parked, since those pointers may be stale. A traffic car dropped here does not
// return to the pool.
void vzSpawnTraffic::DropGone() {
    vzScene* container = Container();
    std::erase_if(active, [container](const Active& a) {
        return container == nullptr || container->Find(a.handle) != static_cast<vzObject*>(a.car);
    });
    // A parked car deleted while in the game (not by the node) is made again when next shown.
    for (Parked& p : parked)
        if (p.handle != 0 && !Shown(p)) {
            // The pointer is cleared together with the handle: a record with a car and a zero
            // handle means that the node owns the car, and the destructor would delete it a second
            // time.
            p.car = nullptr;
            p.handle = 0;
        }
}

// Rebuilds the views from the player positions, or from the camera when there are none. If neither
// exists the list stays empty; SpawnOne then refuses, and OnUpdate takes back every traffic car.
void vzSpawnTraffic::BuildViews() {
    views.clear();
    std::vector<vzVec3> players;
    if (CarHooks().playerPositions) players = CarHooks().playerPositions();
    vzGameMLP* game = GameModule();
    if (players.empty() && game != nullptr && game->camera != nullptr) players.push_back(game->camera->Position());
    for (const vzVec3& centre : players) {
        vzSpawnView view;
        view.centre = centre;
        view.outerSq = kSpawnIn * kSpawnIn;
        view.innerSq = kSpawnOut * kSpawnOut;
        views.push_back(view);
    }
}

// Makes one attempt to put a random pool car on a path node. On every false return the car is
// still in the pool and active is unchanged, so a later update can simply try again.
bool vzSpawnTraffic::SpawnOne() {
    // Without a view there is no player to drive near (and nothing would keep the car).
    std::vector<PathNode>& graph = FirstPathGraph();
    vzScene* container = Container();
    if (views.empty() || container == nullptr) return false;
    const int32_t node = PickSpawnPathNode(graph, views, true);
    if (node < 0 || pool.empty()) return false;
    const size_t pick = static_cast<size_t>(std::rand()) % pool.size();
    vzCar* car = pool[pick];
    PathNode& start = graph[static_cast<size_t>(node)];
    // Compares the height of the node with that of each linked node, whatever the distance between
    // them; a single link beyond the limit rules the node out for this attempt.
    for (const PathNode* link : start.links)
        if (std::fabs(link->position.y - start.position.y) > kMaxSlope) return false;
    // Tests whether the place is free. The probe reports to this node, where OnCollisionCull
    // counts the contacts, so the counter is cleared just before the query and read just after it.
    // Without a physics world the test is left out.
    if (vzPhysicsWorld* physics = GamePhysics()) {
        if (!spotProbe) spotProbe = MakeSpotProbe(this, kProbeFlags, kProbeCollide);
        // One and a half times the half diagonal of the car's box: half extents of 1, 2 and 2 have
        // a length of 3, which gives a radius of 4.5.
        spotProbe->SetRadius(1.5f * car->definition->boxHalfExtents.Length());
        spotProbe->SetPosition(start.position);
        overlapCount = 0;
        physics->CollideGeom(spotProbe.get());
        if (overlapCount != 0) return false;
    }
    // Pool cars are used again after TakeBack, so damage from an earlier drive has to be cleared.
    car->health = car->maxHealth;
    const int32_t handle = container->NewId();
    car->AddToGame(start.position, car->GetOrientation(), {}, handle);
    // A null scene means the car did not enter the game. Returning here, before the driver is made
    // and the lists change, leaves the car in the pool.
    if (car->scene == nullptr) return false;
    auto* driver = new vzTrafficDriver();
    driver->SetCar(car);
    driver->Spawn(&graph, &SecondPathGraph(), &start, std::rand(), 0);
    pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(pick));
    // The definition and skin are stored beside the car so that OnGameReset can make a new one
    // without reading the old car.
    active.push_back({car, handle, driver->id, car->definition, car->skinIndex});
    if (Hosting()) {
        uint8_t wire[kAddCarSize];
        // The pose is read back after the driver's Spawn, so clients receive it as it stands at
        // that point.
        const vzVec3 p = car->GetPosition();
        const vzQuat q = car->GetOrientation();
        // The frame holds the pool index, the handle at byte 4 and seven floats from byte 8, 36
        // bytes in all. The index is the one from before the erase above; the client looks it up
        // before doing the same erase, which keeps both pools in step.
        WriteInt32LE(wire, static_cast<int32_t>(pick));
        WriteInt32LE(wire + 4, handle);
        const float values[7] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w};
        for (int32_t i = 0; i < 7; ++i) WriteFloatLE(wire + 8 + 4 * i, values[i]);
        GameModule()->netServerRouter->Send(id, msg::vzAddCarMessage.id, wire, kAddCarSize, 0);
    }
    return true;
}

// Returns a traffic car to the pool and destroys its driver. The car goes to the end of the pool,
// as in OnDelCar on the clients, because later vzAddCarMessage frames name cars by their pool
// index.
void vzSpawnTraffic::TakeBack(size_t index) {
    // A copy, because the erase on the next line ends the life of the record itself.
    const Active a = active[index];
    active.erase(active.begin() + static_cast<std::ptrdiff_t>(index));
    vzScene* container = Container();
    if (Hosting()) {
        uint8_t wire[kDelCarSize];
        WriteInt32LE(wire, a.handle);
        GameModule()->netServerRouter->Send(id, msg::vzDelCarMessage.id, wire, kDelCarSize, 0);
    }
    if (container == nullptr) return;
    // The car leaves first: a proxy leaving the game deletes the car it stands for.
    container->Remove(a.car);
    pool.push_back(a.car);
    // The driver is looked up by id instead of being kept as a pointer, so one that has already
    // gone is just not found.
    if (auto* driver = dynamic_cast<vzDriver*>(container->Find(a.driver))) {
        // The driver's own proxy goes with it.
        if (vzPlayer* player = driver->player; player != nullptr && player->scene != nullptr) vzObject::Destroy(player);
        vzObject::Destroy(driver);
    }
}

// Sends the message to the clients when hosting, then gives it to this node's own handler with
// flags 0, so one piece of code changes the parked cars on every machine. The bytes are copied
// because handlers take a writable payload.
void vzSpawnTraffic::SendParked(int32_t messageId, const uint8_t* wire, int32_t size) {
    if (Hosting()) GameModule()->netServerRouter->Send(id, messageId, wire, size, 0);
    std::vector<uint8_t> copy(wire, wire + size);
    HandleMessage(messageId, copy.data(), size, 0);
}

void vzSpawnTraffic::Trigger(int32_t) {
    running = 1;
    // A full start makes count attempts at once instead of one per update. Views are built first
    // because SpawnOne refuses without them. Failed attempts are not repeated here: with a count
    // of 10 and 3 failures, 7 cars start and OnUpdate tries for the rest.
    if (fullStart) {
        BuildViews();
        for (int32_t i = 0; i < count && !pool.empty(); ++i) SpawnOne();
    }
    FireLinks();
}

// Runs only after Trigger has set running. Cars are taken back before a new one is tried, so a car
// returned in this update can be picked again at once, and at most one traffic car is added per
// update.
void vzSpawnTraffic::OnUpdate() {
    if (!running) return;
    // 1.
    BuildViews();
    // Needed before the loop below, which reads each car's position through the stored pointer.
    DropGone();
    // 2.
    const float removeSq = kRemove * kRemove;
    // The index moves on only when the car is kept. TakeBack erases the entry, so after removing
    // index 1 of three, the former index 2 stands at 1 and must still be checked.
    for (size_t i = 0; i < active.size();) {
        const vzVec3 p = active[i].car->GetPosition();
        bool keep = false;
        for (const vzSpawnView& view : views)
            if ((view.centre - p).LengthSquared() < removeSq) {
                keep = true;
                break;
            }
        if (keep)
            ++i;
        else
            TakeBack(i);
    }
    // 3.
    if (static_cast<int32_t>(active.size()) < count) SpawnOne();
    // 4.
    const float addSq = kSpawnOut * kSpawnOut;
    // Shows or hides each parked car by the distance from its nearest view. Where the distance is
    // neither below the one for adding nor above the one for removing, the car stays as it is,
    // which prevents flicker at a single border.
    for (size_t d = 0; d < parked.size(); ++d) {
        float g = kNoViewDistanceSq;
        for (const vzSpawnView& view : views) g = std::min(g, (parked[d].position - view.centre).LengthSquared());
        const bool shown = Shown(parked[d]);
        uint8_t wire[kAddParkedSize];
        WriteInt32LE(wire, static_cast<int32_t>(d));
        // Only the index has been written at this point, and it is all that OnDelParked reads.
        if (shown && g > removeSq) {
            SendParked(msg::vzDelParked.id, wire, kDelParkedSize);
        } else if (!shown && g < addSq && Container() != nullptr) {
            // The handle is chosen here and sent along, so the car has the same handle on every
            // machine that handles the message.
            WriteInt32LE(wire + 4, Container()->NewId());
            SendParked(msg::vzAddParked.id, wire, kAddParkedSize);
        }
    }
}

// Reports cars in the game by their container handles and the waiting pool cars by their own ids.
// Cars that are gone are dropped first so that their handles are not given out.
void vzSpawnTraffic::OnGetTarget(void* payload) {
    if (payload == nullptr) return;
    DropGone();
    auto* out = static_cast<std::vector<int32_t>*>(payload);
    for (const Active& a : active) out->push_back(a.handle);
    for (vzCar* car : pool) out->push_back(car->id);
}

// Passes a car's death on to the node's listeners. Messages with flags set, such as a peer's
// frames on a host, are ignored.
void vzSpawnTraffic::OnEntityKilled(void* payload, int32_t size, uint32_t flags) {
    if (flags != 0 || payload == nullptr || size < static_cast<int32_t>(sizeof(vzEntityKilled))) return;
    const vzEntityKilled report = *static_cast<const vzEntityKilled*>(payload);
    // A listener may leave the list while it hears of the death.
    const std::vector<int32_t> told = listeners;
    // Each listener gets a fresh copy, so a change made by one does not reach the next.
    for (int32_t handle : told) {
        vzEntityKilled copy = report;
        SendEntityKilled(Container(), handle, copy);
    }
}

void vzSpawnTraffic::OnAddListener(void* payload, int32_t size, uint32_t flags) {
    if (flags != 0 || payload == nullptr || size < static_cast<int32_t>(sizeof(int32_t))) return;
    const int32_t handle = *static_cast<const int32_t*>(payload);
    // A handle is stored once, so a listener that registers twice still hears of each death once.
    if (std::find(listeners.begin(), listeners.end(), handle) == listeners.end()) listeners.push_back(handle);
}

void vzSpawnTraffic::OnDelListener(void* payload, int32_t size, uint32_t flags) {
    if (flags != 0 || payload == nullptr || size < static_cast<int32_t>(sizeof(int32_t))) return;
    const int32_t handle = *static_cast<const int32_t*>(payload);
    auto found = std::find(listeners.begin(), listeners.end(), handle);
    if (found != listeners.end()) listeners.erase(found);
}

// Refuses the contact and only counts it; SpawnOne reads the count to learn whether the place is
// taken.
void vzSpawnTraffic::OnCollisionCull(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzCollisionData))) return;
    static_cast<vzCollisionData*>(payload)->accept = 0;
    ++overlapCount;
}

void vzSpawnTraffic::OnGameReset() {
    // Every car in the game (and every driver) deletes itself on the same reset, whether or not
    // it heard of it before the node. The traffic cars are made again into the pool, in active
    // order on every machine, and the parked ones when next shown; no car of the game is read.
    for (const Active& a : active)
        if (vzCar* car = MakeCar(a.definition, a.skin)) pool.push_back(car);
    active.clear();
    // Only records with a handle had their car in the game. A parked car outside it is untouched
    // by the reset and stays with its record.
    for (Parked& p : parked)
        if (p.handle != 0) {
            p.car = nullptr;
            p.handle = 0;
        }
}

void vzSpawnTraffic::OnTrafficCarPool(void* payload, int32_t size, uint32_t flags) {
    if (!FromHost(flags) || payload == nullptr || size < kPoolSize) return;
    // Cars in the game came from the pool, so both lists count towards the limit.
    if (static_cast<int32_t>(pool.size() + active.size()) >= kMaxPool) return;
    const auto* in = static_cast<const uint8_t*>(payload);
    const vzVehicleDef* definition = VehicleDefAt(FindVehicleDefByHash(ReadInt32LE(in), true));
    const int32_t skins = SkinCount(definition);
    int32_t skin = ReadInt32LE(in + 4);
    // A skin outside this machine's list becomes 0: with four skins, 0 to 3 are kept and 4 is
    // replaced.
    if (skin < 0 || skin >= skins) skin = 0;
    if (vzCar* car = MakeCar(definition, skin)) pool.push_back(car);
}

// Repeats the host's spawn on a client. Everything in the frame is checked before a car is
// touched, so a refused frame leaves the pool and active unchanged.
void vzSpawnTraffic::OnAddCar(void* payload, int32_t size, uint32_t flags) {
    if (!FromHost(flags) || payload == nullptr || size < kAddCarSize) return;
    const auto* in = static_cast<const uint8_t*>(payload);
    const int32_t index = ReadInt32LE(in);
    const int32_t handle = ReadInt32LE(in + 4);
    vzScene* container = Container();
    // A handle already in use is refused as well, which covers a frame that arrives twice.
    if (index < 0 || index >= static_cast<int32_t>(pool.size()) || handle == 0 || container == nullptr ||
        container->Find(handle) != nullptr)
        return;
    float v[7];
    for (int32_t i = 0; i < 7; ++i) {
        v[i] = ReadFloatLE(in + 8 + 4 * i);
        if (!std::isfinite(v[i])) return;
    }
    vzQuat rotation{v[3], v[4], v[5], v[6]};
    const float length = std::sqrt(rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z +
                                   rotation.w * rotation.w);
    // A rotation of almost no length cannot be normalised. Otherwise each part is divided by the
    // length, so (0, 0, 0, 2) becomes (0, 0, 0, 1).
    if (!(length > 1e-6f)) return;
    rotation = {rotation.x / length, rotation.y / length, rotation.z / length, rotation.w / length};
    vzCar* car = pool[static_cast<size_t>(index)];
    car->AddToGame({v[0], v[1], v[2]}, rotation, {0.0f, 0.0f, -kClientSpeed}, handle);
    if (car->scene == nullptr) return;
    pool.erase(pool.begin() + index);
    // The driver id is 0 because no driver is made on a client.
    active.push_back({car, handle, 0, car->definition, car->skinIndex});
}

void vzSpawnTraffic::OnDelCar(void* payload, int32_t size, uint32_t flags) {
    if (!FromHost(flags) || payload == nullptr || size < kDelCarSize) return;
    const int32_t handle = ReadInt32LE(static_cast<const uint8_t*>(payload));
    // Without this, the record found below could point to a deleted car, which would then be put
    // into the pool.
    DropGone();
    for (size_t i = 0; i < active.size(); ++i)
        if (active[i].handle == handle) {
            vzCar* car = active[i].car;
            active.erase(active.begin() + static_cast<std::ptrdiff_t>(i));
            if (vzScene* container = Container()) container->Remove(car);
            pool.push_back(car);
            return;
        }
}

void vzSpawnTraffic::OnAddParked(void* payload, int32_t size, uint32_t flags) {
    // The node's own message on the host, or the host's frame on a client.
    if (flags != 0 || payload == nullptr || size < kAddParkedSize) return;
    const auto* in = static_cast<const uint8_t*>(payload);
    const int32_t index = ReadInt32LE(in);
    const int32_t handle = ReadInt32LE(in + 4);
    vzScene* container = Container();
    if (index < 0 || index >= static_cast<int32_t>(parked.size()) || handle == 0 || container == nullptr ||
        container->Find(handle) != nullptr)
        return;
    // A stale record is cleared first, so the code below makes a new car instead of using a
    // pointer to a deleted one.
    DropGone();
    Parked& p = parked[static_cast<size_t>(index)];
    if (Shown(p)) return;
    if (p.car == nullptr) {
        p.car = MakeCar(p.definition, p.skin);
        if (p.car == nullptr) return;
        // The same settings as in BuildCars, since a new car does not carry over those of the one
        // it replaces.
        p.car->silent = 1;
        p.car->lightsOn = 0;
    }
    p.car->AddToGame(p.position, p.rotation, {}, handle);
    // The handle is stored only once the car is in the game. If it did not enter, the zero handle
    // keeps it with the node, and a later update tries again.
    if (p.car->scene != nullptr) p.handle = handle;
}

void vzSpawnTraffic::OnDelParked(void* payload, int32_t size, uint32_t flags) {
    if (flags != 0 || payload == nullptr || size < kDelParkedSize) return;
    const int32_t index = ReadInt32LE(static_cast<const uint8_t*>(payload));
    if (index < 0 || index >= static_cast<int32_t>(parked.size())) return;
    DropGone();
    Parked& p = parked[static_cast<size_t>(index)];
    if (!Shown(p)) return;
    if (vzScene* container = Container()) container->Remove(p.car);
    // A zero handle hands the car back to the node: it is kept for the next showing and deleted by
    // the destructor.
    p.handle = 0;
}

void vzSpawnTraffic::SaveFields(vzSerialWriter& w) { SaveRecord(w); }

void vzSpawnTraffic::LoadFields(vzSerialReader& r) {
    // The stored distances are kept for saving, but the game drives with the fixed ones, as the
    // missions were tuned.
    LoadRecord(r);
    // Cars are built only from fields that were read in full; after a failed read, the count could
    // be anything.
    if (!r.Failed()) BuildCars();
}
