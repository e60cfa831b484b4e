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

class vzSpawnPedestrians : public vzTrigger {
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
    std::vector<int32_t> viewSources;
    float spawnIn = 3000.0f;
    float spawnOut = 1000.0f;
    float remove = 3500.0f;
    int32_t count = 64;
    int32_t kind = 0;
    uint8_t fullStart = 1;
    uint8_t instantEmpty = 1;
};

// A sphere that never joins the space, for testing spots against it (category 0).
std::unique_ptr<vzGeomSphere> MakeSpotProbe(vzObject* owner, uint32_t flags, uint32_t collide);

// The view of a camera: its eye, the ring, and the frustum of a copy whose field of view is
// widened by fovScale.
vzSpawnView CameraSpawnView(const vzCamera& camera, float fovScale, float outer, float inner);
