// The population nodes. vzSpawnPedestrians keeps ambient pedestrians walking the pedestrian paths
// in a ring around each view (a camera, or any entity), placing them where a camera looks and
// taking back those out of sight and far away. vzSpawnTraffic keeps traffic cars driving the
// traffic paths around the players and shows parked cars near them; a host mirrors every change
// to its clients, which hold the same cars under the same handles without running the traffic.
//
// Both build their pedestrians and cars when the script loads and only move them in and out of
// the game afterwards. They keep the handle of every pedestrian or car they put into the game and
// look it up before each use: a game reset, or any node, may delete one of them meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/physics/geom.h"
#include "game/script/trigger.h"
#include "game/world/path_graph.h"

class vzAmbientPed;
class vzCar;
class vzPedType;
class vzCamera;
class vzVehicleDef;

namespace msg {
// Host to clients, addressed to the traffic node (sizes in vzSpawnTraffic).
VZ_REGNAME(vzTrafficCarPool);
VZ_REGNAME(vzAddCarMessage);
VZ_REGNAME(vzDelCarMessage);
VZ_REGNAME(vzAddParked);
VZ_REGNAME(vzDelParked);
}  // namespace msg

// What both population nodes keep in a script, in this order: the view sources (cameras or other
// entities; none: the game camera), the spawn-in, spawn-out and remove distances, the count, the
// kind and the two start flags. The nodes differ only in the distances' defaults.
struct vzSpawnRecord {
    vzSpawnRecord(float in, float out, float removeAt) : spawnIn(in), spawnOut(out), remove(removeAt) {}

    void SaveRecord(vzSerialWriter& w) const;
    // Reads the fields in place; the caller checks the reader for a failure.
    void LoadRecord(vzSerialReader& r);

    std::vector<int32_t> viewSources;
    float spawnIn;
    float spawnOut;
    float remove;
    int32_t count = 64;
    int32_t kind = 0;
    uint8_t fullStart = 1;
    uint8_t instantEmpty = 1;
};

class vzSpawnPedestrians : public vzTrigger, public vzSpawnRecord {
    VZ_CLASS(vzSpawnPedestrians, vzTrigger, names::vzSpawnPedestrians)
public:
    // Geometry bits of the probe that finds a spot taken by a pedestrian.
    static constexpr uint32_t kProbeFlags = vzGeom::Active | vzGeom::Yielding;
    static constexpr uint32_t kProbeCollide = 0x1000;
    // The pool a script may ask for: every pedestrian is built at load, so a damaged count must
    // not build thousands.
    static constexpr int32_t kMaxPool = 256;
    // Views of cameras widen the field of view by these factors.
    static constexpr float kSourceFovScale = 1.25f;
    static constexpr float kGameCameraFovScale = 1.5f;

    struct Active {
        vzAmbientPed* ped = nullptr;
        int32_t handle = 0;
        vzPedType* type = nullptr;
    };

    vzSpawnPedestrians();
    ~vzSpawnPedestrians() override;

    // Starts the node whether or not it is enabled.
    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    void OnUpdate();
    void OnGetTarget(void* payload);
    void OnCollisionCull(void* payload, int32_t size, uint32_t flags);
    void OnGameReset();

    // Builds the pool of count pedestrians of the ordinary types (none without such a type).
    void BuildPool();
    void BuildViews(bool firstFill);
    // One pedestrian into the game on a free path node that every view accepts; false when none
    // was placed.
    bool SpawnOne();
    // Forgets the active pedestrians that are no longer in the game.
    void DropGone();

    std::vector<vzAmbientPed*> pool;
    std::vector<Active> active;
    std::vector<vzSpawnView> views;
    uint8_t running = 0;
    // Made on first use.
    std::unique_ptr<vzGeomSphere> spotProbe;
    int32_t overlapCount = 0;
};

class vzSpawnTraffic : public vzTrigger, public vzSpawnRecord {
    VZ_CLASS(vzSpawnTraffic, vzTrigger, names::vzSpawnTraffic)
public:
    static constexpr uint32_t kProbeFlags = vzGeom::Active | vzGeom::Yielding;
    // Pedestrian bodies and car chassis take a spot.
    static constexpr uint32_t kProbeCollide = 0x10200;
    // The traffic pool a script (or a host) may ask for: every car is built in advance.
    static constexpr int32_t kMaxPool = 256;
    // The distances the traffic keeps: the saved ones are stored and written back, never used.
    static constexpr float kSpawnIn = 1500.0f;
    static constexpr float kSpawnOut = 1000.0f;
    static constexpr float kRemove = 2000.0f;
    // A spawn node whose links climb or fall more than this is on a slope.
    static constexpr float kMaxSlope = 0.1f;
    // Clients add traffic cars moving at this speed along their facing.
    static constexpr float kClientSpeed = 50.0f;
    // The smallest squared distance of a parked car when there is no view.
    static constexpr float kNoViewDistanceSq = 10000000000.0f;
    // The parked cars' generator (seeded with 0 at each load, the same on every machine).
    static constexpr uint32_t kLcgMultiplier = 1664525u;
    static constexpr uint32_t kLcgIncrement = 1013904223u;
    // Wire sizes of the twin messages.
    static constexpr int32_t kPoolSize = 8;
    static constexpr int32_t kAddCarSize = 36;
    static constexpr int32_t kDelCarSize = 4;
    static constexpr int32_t kAddParkedSize = 8;
    static constexpr int32_t kDelParkedSize = 4;

    struct Parked {
        vzVec3 position;
        vzQuat rotation;
        vzCar* car = nullptr;  // owned by the node while it is in no scene
        int32_t handle = 0;  // while it is in the game
        const vzVehicleDef* definition = nullptr;
        int32_t skin = 0;
    };
    struct Active {
        vzCar* car = nullptr;
        int32_t handle = 0;
        int32_t driver = 0;  // the host's traffic driver
        const vzVehicleDef* definition = nullptr;
        int32_t skin = 0;
    };

    vzSpawnTraffic();
    ~vzSpawnTraffic() override;

    // Starts the node whether or not it is enabled.
    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    void OnUpdate();
    void OnGetTarget(void* payload);
    void OnEntityKilled(void* payload, int32_t size, uint32_t flags);
    void OnAddListener(void* payload, int32_t size, uint32_t flags);
    void OnDelListener(void* payload, int32_t size, uint32_t flags);
    void OnCollisionCull(void* payload, int32_t size, uint32_t flags);
    void OnGameReset();
    // The twin messages: from the host on a client (flags 0); the parked pair also from the node
    // itself on the host.
    void OnTrafficCarPool(void* payload, int32_t size, uint32_t flags);
    void OnAddCar(void* payload, int32_t size, uint32_t flags);
    void OnDelCar(void* payload, int32_t size, uint32_t flags);
    void OnAddParked(void* payload, int32_t size, uint32_t flags);
    void OnDelParked(void* payload, int32_t size, uint32_t flags);

    // The traffic pool (where the graph runs) and the parked cars, from the vehicle list and the
    // world's "PARKED" helpers.
    void BuildCars();
    void BuildViews();
    // One traffic car with its driver onto a free, level node of the traffic graph.
    bool SpawnOne();
    // Takes a traffic car out of the game (its driver destroyed) back into the pool.
    void TakeBack(size_t index);
    // Forgets active cars no longer in the game and parked cars deleted while in it.
    void DropGone();
    // Whether the parked car is in the game now.
    bool Shown(const Parked& parked) const;
    // A new car of the definition and skin that reports its death to the node.
    vzCar* MakeCar(const vzVehicleDef* definition, int32_t skin);
    // Sends the message to the clients when hosting and hands it to the node itself.
    void SendParked(int32_t messageId, const uint8_t* wire, int32_t size);

    uint8_t running = 0;
    std::vector<vzSpawnView> views;
    // Made on first use.
    std::unique_ptr<vzGeomSphere> spotProbe;
    int32_t overlapCount = 0;
    std::vector<Parked> parked;
    std::vector<vzCar*> pool;
    std::vector<Active> active;
    std::vector<int32_t> listeners;
};

// The index into the vehicle list drawn by a weight in 0 .. total-1 over the definitions entered
// multiplier times each, in list order (-1 for a weight outside). Multipliers below 0 count as 0.
int32_t WeightedVehicle(int64_t weight, bool parked);
// The total weight of the vehicle list for traffic or for parked cars.
int64_t VehicleWeightTotal(bool parked);

// A sphere that never joins the space, for testing spots against it (category 0).
std::unique_ptr<vzGeomSphere> MakeSpotProbe(vzObject* owner, uint32_t flags, uint32_t collide);

// The view of a camera: its eye, the ring, and the frustum of a copy whose field of view is
// widened by fovScale.
vzSpawnView CameraSpawnView(const vzCamera& camera, float fovScale, float outer, float inner);
