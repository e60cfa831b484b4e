// Shell casings. vzShell is one pooled casing model that flies under gravity, tumbles and goes
// after 30 s, or at a render that finds it out of view once it is older than 5 s. The casings of
// one burst share a vzShellSensor: a pooled, reference-counted sphere of radius 10 that falls
// with the burst, is tested against the static world each step and keeps the touched surfaces as
// planes; each casing bounces off its sensor's planes and clinks once. Casings spawned without a
// sensor fall without bouncing.
//
// The sensor is tested pair-wise against the world's static geometry through the physics world
// (its sphere never joins a space), so its contacts arrive as messages. A casing found out of
// view during a render is only marked there; it leaves the scene in its next update, because the
// render walk runs over lists that leaving the scene edits.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/geom.h"
#include "engine/physics/physics_messages.h"
#include "game/world/world.h"

class vzModelInstance;
class vzPhysicsWorld;
class vzSound;

namespace names {
VZ_REGNAME(vzShell);
VZ_REGNAME(vzShellSensor);
}  // namespace names

class vzShellSensor : public vzObject {
    VZ_CLASS(vzShellSensor, vzObject, names::vzShellSensor)
public:
    static constexpr float kRadius = 10.0f;
    // Planes lie this far out along the contact normal from the contact point.
    static constexpr float kPlaneLift = 0.5f;

    struct Plane {
        vzVec3 normal;  // unit, pointing out of the surface
        float d = 0.0f;  // a point p is behind the plane when d - normal . p > 0
    };

    vzShellSensor();

    void Update(float* dt);
    void OnContact(vzContactData* contact);

    vzGeomSphere sphere{kRadius};
    int32_t references = 0;
    vzVec3 velocity;
    std::vector<Plane> planes;
    // What the sensor is tested against; the game world's when null.
    vzPhysicsWorld* physics = nullptr;
    vzGeom* staticWorld = nullptr;
};

class vzShell : public vzObject {
    VZ_CLASS(vzShell, vzObject, names::vzShell)
public:
    static constexpr float kLifetime = 30.0f;
    // Out of view and younger than this lifetime left (older than 5 s), a casing goes.
    static constexpr float kOutOfViewLifetime = 25.0f;
    static constexpr float kBounce = 0.5f;
    static constexpr float kPushOut = 1.1f;
    // Below this squared speed a casing lets go of its sensor.
    static constexpr float kRestSpeedSquared = 0.5f;
    static constexpr uint32_t kClinkPending = 1;

    vzShell();
    ~vzShell() override;

    void Update(float* dt);
    void Render(vzRenderInfo* info);
    void OnGameReset();

    vzShellSensor* sensor = nullptr;
    vzVec3 position;
    vzQuat orientation;
    vzVec3 velocity;
    vzVec3 spin;
    float lifetime = kLifetime;
    uint32_t flags = 0;
    // Set by a render that found the casing out of view; the next update releases it.
    bool leaving = false;
};

// The shared casing model, the eight clink sounds and the next one to use.
struct vzShellResources {
    std::unique_ptr<vzModelInstance> model;
    vzSound* sounds[8] = {};
    int32_t next = 0;
    // The names the sounds were loaded from (for the tests and the log).
    vzString soundNames[8];
};
vzShellResources& ShellResources();
// Loads the model and the sounds once: the files matching "Audio\Shell*.WAV" in turn, with the
// distance range 25..250, in the game's sound group; "Audio\Shell.WAV" when none matches.
void LoadShellResources();
// Frees the resources and the pooled casings and sensors (the game's end).
void FreeShellResources();

std::vector<vzShell*>& ShellPool();
std::vector<vzShellSensor*>& ShellSensorPool();

vzShell* SpawnShell(const vzVec3& position, const vzQuat& orientation, const vzVec3& velocity, const vzVec3& spin,
                    vzShellSensor* sensor);
void ReleaseShell(vzShell* shell);
vzShellSensor* SpawnShellSensor(const vzVec3& position, const vzVec3& velocity);
void ReleaseShellSensor(vzShellSensor* sensor);
