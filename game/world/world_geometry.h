// The pieces the loading steps build around the static city:
// - vzWorldGeometry ("vzWorldGeometry"), the city's collision mesh with a safety plane at y = -360
//   that destroys whatever falls through the world, small fires where shots hit the city, the
//   impulse records of bodies pushing on it, its decal marks and the "SHOWCOLLISION" debug view;
// - vzSoundSet, eight preloaded variants of one impact sound played round-robin, at most once a
//   frame; the world keeps eight of them (ImpactSoundSets, in vzImpactSet order);
// - vzLightDecal, the light pool a street lamp casts on the ground, with its bulbs' halos.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/module.h"
#include "engine/core/object.h"
#include "engine/core/string.h"
#include "engine/physics/geom.h"
#include "engine/physics/physics_messages.h"
#include "game/effects/entity_messages.h"
#include "game/world/game_links.h"
#include "game/world/game_names.h"
#include "game/world/world_object.h"

class vzBody;
class vzCamera;
class vzParticle;
class vzSound;
class vzSoundGroup;
class vzWorld;
struct vzRenderInfo;
struct vzWorldTriangle;

struct vzDecalType;
class vzParticleGroupImpl;

// A ground pool of light as the lamps keep it: its decal type (the effects' decal renderer draws
// it; null until the pool is laid), four corners, four texture coordinates and a colour whose
// alpha is the pool's intensity.
struct vzPoolDecal {
    vzDecalType* type = nullptr;
    vzVec3 corners[4];
    vzVec2 uv[4];
    vzColour colour{1.0f, 1.0f, 1.0f, 1.0f};
};

// A glowing halo of a lamp: a particle of one of the game's halo groups (both null without one).
struct vzHaloParticle {
    vzParticleGroupImpl* group = nullptr;
    vzParticle* particle = nullptr;
};

// What the lamps need of the effects library: LampEffects() (game_links.h). While unset, lamps
// keep no halos and queue no pools.

class vzWorldGeometry : public vzGeomTriMesh, public vzObject {
    VZ_CLASS(vzWorldGeometry, vzObject, names::vzWorldGeometry)
public:
    // The kill plane y = -360: what falls below is destroyed.
    static constexpr float kSafetyPlaneY = -360.0f;
    // Damage of the kill plane: enough to destroy anything, of kind 4 (a fall).
    static constexpr float kFallDamage = 5000000.0f;
    static constexpr int32_t kFallDamageKind = 4;
    // Collision bits of the mesh and of the plane.
    static constexpr uint32_t kMeshCategory = 1;
    static constexpr uint32_t kPlaneCategory = 16;
    static constexpr uint32_t kPlaneCollide = 71172;
    // Summed contact forces are scaled by 1/15000.
    static constexpr float kImpulseScale = 0.00006666667f;

    // One body pushing on the city: its owner's id, the body and the summed impulse.
    struct Impulse {
        int32_t objectId = 0;
        vzBody* body = nullptr;
        vzVec3 sum;
    };

    // Both geoms deliver to this object. Adds "SHOWCOLLISION" to the game module when there is
    // one; the world's pointers to the geometry are cleared when it goes.
    explicit vzWorldGeometry(vzWorld* world);
    ~vzWorldGeometry() override;

    // Copies the collision section into the mesh and hands it to the physics library.
    // Triangles with indices outside the vertices are refused (the mesh then stays empty).
    bool BuildMesh(const std::vector<vzVec3>& vertices, const std::vector<vzWorldTriangle>& triangles);
    // Puts the mesh and the safety plane into the world's physics space.
    void AddToPhysics();

    void OnRender(vzRenderInfo* info);
    void OnExtDamage(vzExtDamageMessage* damage);
    void OnCollision(vzCollisionData* collision);
    void OnPhysicsForce(vzPhysicsForceData* force);

    // Queues the decal marks near the camera and in view; forgets those the decal ring dropped.
    void DrawDecalMarks(vzCamera* camera);
    // Every tenth engine frame: the summed impulses are settled and the list emptied.
    void FlushImpulses();

    vzGeomPlane safetyPlane{0.0f, 1.0f, 0.0f, kSafetyPlaneY};
    std::vector<Impulse> impulses;
    std::vector<int32_t> decalMarks;
    // Fires started by shots on the city (each also goes to FireStarter()).
    int32_t firesStarted = 0;
    vzVec3 lastFirePoint;

private:
    class ShowCollisionCommand : public vzConsoleCommand {
    public:
        explicit ShowCollisionCommand(vzWorldGeometry* geometry)
            : vzConsoleCommand(u"SHOWCOLLISION"), geometry_(geometry) {}
        void Execute(const vzString& arguments) override;

    private:
        vzWorldGeometry* geometry_;
    };

    vzWorld* world_ = nullptr;
    ShowCollisionCommand command_{this};
};

// Fires and decal marks go through FireStarter() and DecalMarkDrawer() (game_links.h): while
// unset no fire starts and every mark counts as gone.

// The "SHOWCOLLISION" debug flag (off at start).
bool& ShowCollision();

class vzSoundSet : public vzAttachment {
public:
    static constexpr int32_t kVariants = 8;
    static constexpr float kMinDistance = 25.0f;
    static constexpr float kMaxDistance = 250.0f;

    // Loads eight variants from the files "Audio\<name>*.WAV", each chosen at random (repeats
    // allowed). Without files (or without an audio device) the set is empty and silent; a set
    // without files logs "<name> not found".
    explicit vzSoundSet(const vzString& name);
    ~vzSoundSet() override;

    // At most once per engine frame: restarts the next variant at the position and moves on.
    void Play(const vzVec3& position) override;

    vzString name;
    std::vector<vzSound*> sounds;
    int32_t nextIndex = 0;
    // The engine frame of the last play (none yet: -1, so frame 0 can play too).
    int32_t lastFrame = -1;
};

// The world's eight impact sets, in vzImpactSet order (empty before the first load).
std::vector<std::unique_ptr<vzSoundSet>>& ImpactSoundSets();
// Replaces the eight sets ("Hit_Wood" ... "Hit_Cone"); done by the world's first loading step.
void MakeImpactSoundSets();
// The set of an impact set index, or null.
vzSoundSet* ImpactSoundSet(int32_t index);

class vzLightDecal : public vzAttachment {
public:
    // A downward ray of this length looks for the ground under a lamp.
    static constexpr float kGroundRayLength = 100.0f;
    // A ground pool widens its object's box this far down.
    static constexpr float kPoolDepth = 100.0f;

    struct Halo {
        vzHaloParticle particle;
        vzVec3 local;  // in the object's frame
    };

    vzLightDecal() { chainable = 1; }
    // Gives the halos' particles back.
    ~vzLightDecal() override;

    // Joins the object's chain; with halos asked for, each halo entry gets a particle of the
    // "StreetHalo.VZT" group at its place carried through the object's pose.
    void Attach(vzAttachmentHost* host, bool withHalos);
    // Lays the pool (half side (r + 50) x 3, r random in [0, 25)) at the ground point, turned by
    // the orientation, and widens the object's box 100 units downward.
    void PlaceGroundPool(const vzVec3& point, const vzMatrix& orientation);
    // Casts a ray straight down from the light point (world space) against the world's collision
    // mesh; on a hit lays the pool there. True on a hit.
    bool PlaceOnGround(vzWorld& world, const vzVec3& lightPoint);
    // Takes the pool away again (a light with too many neighbours).
    void RemoveGroundPool() { poolPresent = 0; }
    void Render() override;
    void Hide() override { hidden = 1; }
    void Show() override { hidden = 0; }

    vzAttachmentHost* object = nullptr;
    // The light's point in the world (what its neighbours are counted around).
    vzVec3 lightPoint;
    vzPoolDecal pool;
    std::vector<Halo> halos;
    uint8_t hidden = 0;
    uint8_t poolPresent = 0;
};
