// vzDetector and vzEntityDetector: the passive and the active detector volume.
#include "game/effects/detector.h"

#include "engine/physics/physics_world.h"
#include "game/world/game_mlp.h"
#include "game/world/world.h"

namespace {
// Geometry flags: tested without an awake body (0x20), and yielding (0x02) so that a touch never
// pushes what it meets.
constexpr uint32_t kDetectorFlags = vzGeom::Active;
constexpr uint32_t kEntityDetectorFlags = vzGeom::Active | vzGeom::Yielding;
constexpr uint32_t kSensorCategory = 0x10;
}  // namespace

// The pointer leads into the world object itself, so it must not be kept beyond that world's life.
vzPhysicsWorld* GamePhysics() { return GameWorld() != nullptr ? &GameWorld()->physics : nullptr; }

// -- vzDetector -----------------------------------------------------------------------------------

vzDetector::vzDetector() {
    VZ_ON(msg::vzGameReset, OnGameReset);
    VZ_ON(msg::vzUpdate, Update);
    sphere.flags |= kDetectorFlags;
    sphere.SetOwner(this);
    sphere.AddToSpace(GamePhysics());
}

// The sphere is a member and its memory goes with the detector, so it has to leave the space
// first.
vzDetector::~vzDetector() { sphere.RemoveFromSpace(); }

void vzDetector::OnGameReset() {
    // The exact comparison works because Update returns early for this value and never counts it
    // down.
    if (lifetime != kNoLifetime) Destroy(this);
}

void vzDetector::Update(float* frameTime) {
    if (lifetime == kNoLifetime || frameTime == nullptr) return;
    lifetime -= *frameTime;
    // Zero is still alive: a lifetime of 0.5 with steps of 0.25 goes to 0.25, 0 and -0.25, and the
    // third update destroys the detector.
    if (lifetime < 0.0f) Destroy(this);
}

// The game module and its container are checked before anything is allocated, so the null result
// leaves nothing behind. The constructor has already put a sphere of radius 1 into the space; the
// setters then give it its real place, size and masks.
vzDetector* CreateDetector(const vzVec3& position, float radius, uint32_t categoryBits, uint32_t collideBits,
                           float lifetime) {
    vzGameMLP* game = GameModule();
    if (game == nullptr || game->container == nullptr) return nullptr;
    auto* detector = new vzDetector();
    detector->lifetime = lifetime;
    detector->sphere.SetPosition(position);
    detector->sphere.SetRadius(radius);
    detector->sphere.SetCategoryBits(categoryBits);
    detector->sphere.SetCollideBits(collideBits);
    game->container->Add(detector);
    return detector;
}

// -- vzEntityDetector -----------------------------------------------------------------------------

vzEntityDetector::vzEntityDetector(int32_t attachedEntity, const vzVec3& position, float radius,
                                   uint8_t destroyWithAttached, const std::vector<int32_t>& watchedEntities)
    : offset(position), attached(attachedEntity), destroyWithEntity(destroyWithAttached) {
    VZ_ON(msg::vzGameReset, RemoveFromGame);
    VZ_ON(msg::vzOrientation, OnOrientation);
    VZ_ON(msg::vzTargetMessage, OnTargetMessage);
    VZ_ON(msg::vzGetGeometry, OnGetGeometry);
    VZ_ON(msg::vzUpdate, Update);
    sphere = std::make_unique<vzGeomSphere>(1.0f);
    // For an attached detector this is the offset read as a world position; it holds until the
    // first Update that finds the entity.
    sphere->SetPosition(position);
    sphere->SetRadius(radius);
    sphere->flags |= kEntityDetectorFlags;
    sphere->SetCategoryBits(kSensorCategory);
    sphere->SetCollideBits(0xFFFFFFFFu);
    sphere->SetOwner(this);
    // Not part of the world's own collision pass: only the pair tests of Update meet it.
    sphere->Disable();
    sphere->AddToSpace(GamePhysics());
    watched.reserve(watchedEntities.size());
    // The starting state equals neither 0 nor 1, so the first test reports in either case: an
    // entity that was outside all along gives one leave report.
    for (int32_t entity : watchedEntities) watched.push_back({entity, kNeverTested});
}

vzEntityDetector::~vzEntityDetector() {
    sphere->RemoveFromSpace();
    sphere.reset();
}

void vzEntityDetector::RemoveFromGame() { Destroy(this); }

void vzEntityDetector::OnOrientation(vzOrientation* orientation) {
    if (orientation != nullptr) orientation->position = sphere->GetPosition();
}

void vzEntityDetector::OnTargetMessage(vzTargetMessage* target) {
    if (target == nullptr) return;
    // The sphere is lent, not handed over: the receiver's pointer ends with this detector.
    target->geometry = sphere.get();
    target->position = sphere->GetPosition();
    target->health = 1.0f;
    target->maxHealth = 0.0f;
}

void vzEntityDetector::OnGetGeometry(vzGetGeometry* geometry) {
    if (geometry != nullptr) geometry->geometry = sphere.get();
}

// Elapsed time plays no part, so the parameter is unnamed. The sphere is moved before the tests,
// so that they see this step's position.
void vzEntityDetector::Update(float*) {
    if (attached != 0) {
        vzOrientation pose;
        pose.Init();
        if (QueryOrientation(scene, attached, pose) == 0) {
            if (destroyWithEntity == 0) {
                // The sphere stays where it last stood, and later reports carry 0 as the attached
                // entity. Testing goes on with the next update.
                attached = 0;
            } else {
                Destroy(this);
            }
            return;
        }
        vzMatrix frame;
        frame.FromQuatAndPosition(pose.rotation, pose.position);
        // The offset turns with the entity. For an unrotated entity at (10, 0, 0), an offset of
        // (0, 0, 2) puts the sphere at (10, 0, 2).
        sphere->SetPosition(offset.Transform(frame));
    }
    // The index moves on only at the end of the body: after an erase the next entity already
    // stands at i and would otherwise be passed over.
    for (size_t i = 0; i < watched.size();) {
        vzGetGeometry geometry;
        if (QueryGeometry(scene, watched[i].entity, geometry) == 0) {
            // Gone or no longer answering: dropped without a report.
            watched.erase(watched.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        const int32_t inside = vzPhysicsWorld::TestPair(sphere->GetWorld(), sphere.get(), geometry.geometry) ? 1 : 0;
        // Reports changes only. Tests giving outside, outside, inside, inside, outside send leave,
        // nothing, enter, nothing, leave.
        if (inside != watched[i].state) {
            vzVolumeReport report{attached, watched[i].entity};
            if (inside != 0)
                SendVolumeEnter(scene, listener, report);
            else
                SendVolumeLeave(scene, listener, report);
            // A listener's handler may have shortened the list.
            if (i >= watched.size()) break;
            watched[i].state = inside;
        }
        ++i;
    }
}
