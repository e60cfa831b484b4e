// vzEntityCamera: the per-step follow (rigid mount, chase, look-at, free camera), the wall ray,
// the view update, and the ".CAM" reader and writer.
#include "game/world/entity_camera.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio.h"
#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/core/scene.h"
#include "engine/core/stream.h"
#include "engine/input/input.h"
#include "engine/main/engine.h"
#include "engine/render/skeleton.h"
#include "engine/render/video.h"
#include "game/world/world.h"

namespace {

constexpr float kPi = 3.14159265f;
// Keys of the test start's camera switches.

vzMatrix RotationMatrix(const vzQuat& q) {
    vzMatrix m;
    m.FromQuat(q);
    return m;
}

// The rotation that looks along the direction (rows right, up, forward).
vzQuat LookRotation(const vzVec3& direction) { return QuaternionFromMatrix(OrientationFromDirection(direction)); }

}  // namespace

// Leaves the fields of view, snap, rigidMount, mode and requester as they are, so a caller with a
// fresh setup must fill those itself.
void vzCamSetup::Init() {
    positionOffset = vzVec3{};
    orientation = vzQuat{};
    lookOffset = vzVec3{};
    lowerSpeed = 0.0f;
    upperSpeed = 0.0f;
}

// Returns a reference, so callers switch the flag by assigning to the result. While it is set,
// Step and Snap leave the field of view alone.
bool& CamEditFlag() {
    static bool flag = false;
    return flag;
}

vzString VehicleCamFileName(const vzString& vehicleName, int32_t mode) {
    vzString name;
    // Modes count from 0 and files from 1: mode 0 reads 1.CAM in the vehicle's folder.
    FormatString(name, "Vehicles\\%s\\%d.CAM", vehicleName, mode + 1);
    return name;
}

vzCamSetup& ReadCamSetup(vzCamSetup& out, const vzString& fileName, bool logMissing) {
    vzStreamPtr stream = OpenFile(fileName);
    // Starts from the caller's setup because the file holds neither mode nor requester; both come
    // through unchanged.
    vzCamSetup setup = out;
    setup.Init();
    char magic[3] = {};
    if (stream->size > 9) {
        for (char& c : magic) c = static_cast<char>(stream->ReadByte());
    }
    if (stream->size > 9 && magic[0] == 'V' && magic[1] == 'Z' && magic[2] == '2') {
        // A short file reads zeros past its end (the stream's rule): no value comes from outside it.
        const int32_t version = stream->ReadInt();
        setup.positionOffset.x = stream->ReadFloat();
        setup.positionOffset.y = stream->ReadFloat();
        setup.positionOffset.z = stream->ReadFloat();
        setup.orientation.x = stream->ReadFloat();
        setup.orientation.y = stream->ReadFloat();
        setup.orientation.z = stream->ReadFloat();
        setup.orientation.w = stream->ReadFloat();
        setup.lookOffset.x = stream->ReadFloat();
        setup.lookOffset.y = stream->ReadFloat();
        setup.lookOffset.z = stream->ReadFloat();
        setup.fov1 = stream->ReadFloat();
        setup.snap = stream->ReadByte();
        setup.rigidMount = stream->ReadByte();
        // Files before version 3 end after the two bytes: one field of view serves for both, and
        // the speeds keep the zeros from Init.
        if (version < 3) {
            setup.fov2 = setup.fov1;
        } else {
            setup.fov2 = stream->ReadFloat();
            setup.lowerSpeed = stream->ReadFloat();
            setup.upperSpeed = stream->ReadFloat();
        }
    } else {
        // A file of 9 bytes or less, or one with another magic, lands here too and gets the same
        // defaults.
        if (logMissing) LogPrint("%s is missing!", fileName);
        setup.snap = 1;
        setup.rigidMount = 0;
        setup.fov1 = kDefaultCamFov;
        setup.fov2 = kDefaultCamFov;
    }
    stream.reset();
    out = setup;
    return out;
}

// The order and width of the writes must match ReadCamSetup value for value, since the format has
// no field tags.
bool WriteCamSetup(const vzString& fileName, vzCamSetup& setup) {
    vzFileWriter file(fileName);
    if (!file.IsOpen()) return false;
    file.Write("VZ2", 3);
    file.WriteInt(kCamFileVersion);
    // Modes 0 to 3 are stored without a sideways offset. The caller's setup is changed as well,
    // not only the file.
    if (setup.mode < 4) {
        setup.positionOffset.x = 0.0f;
        setup.lookOffset.x = 0.0f;
    }
    file.WriteFloat(setup.positionOffset.x);
    file.WriteFloat(setup.positionOffset.y);
    file.WriteFloat(setup.positionOffset.z);
    file.WriteFloat(setup.orientation.x);
    file.WriteFloat(setup.orientation.y);
    file.WriteFloat(setup.orientation.z);
    file.WriteFloat(setup.orientation.w);
    file.WriteFloat(setup.lookOffset.x);
    file.WriteFloat(setup.lookOffset.y);
    file.WriteFloat(setup.lookOffset.z);
    file.WriteFloat(setup.fov1);
    file.WriteByte(setup.snap);
    file.WriteByte(setup.rigidMount);
    file.WriteFloat(setup.fov2);
    file.WriteFloat(setup.lowerSpeed);
    file.WriteFloat(setup.upperSpeed);
    return true;
}

// The target gets the address of mode and may overwrite it in place. With no handle, scene or
// object the result is 0 and mode stays as it was.
int32_t QueryCamModeOverride(vzScene* scene, int32_t handle, int32_t& mode, uint32_t flags) {
    if (handle == 0 || scene == nullptr) return 0;
    vzObject* object = scene->Find(handle);
    if (object == nullptr) return 0;
    return object->HandleMessage(msg::vzCamModeOverride.id, &mode, sizeof(mode), flags);
}

int32_t QueryCamMode(vzScene* scene, int32_t handle, vzCamSetup& setup, uint32_t flags) {
    if (handle == 0 || scene == nullptr) return 0;
    vzObject* object = scene->Find(handle);
    if (object == nullptr) return 0;
    return object->HandleMessage(msg::vzCamMode.id, &setup, sizeof(setup), flags);
}

// -- Camera -------------------------------------------------------------------------------------

vzEntityCamera::vzEntityCamera() {
    VZ_ON(msg::vzUserInput, OnUserInput);
    VZ_ON(msg::vzFinalUpdate, OnFinalUpdate);
    VZ_ON(msg::vzContact, OnContact);
    // The ray has this camera as its owner, so that its hits reach OnContact. The probe has none:
    // its users look only at the result of TestPair.
    ray.SetParams(false, false);
    ray.SetOwner(this);
    probe_.SetParams(false, true);
    ownSetup.Init();
    // Init does not touch the fields of view, so they are set here from the camera's own.
    ownSetup.fov1 = ownSetup.fov2 = fov;
    SetFarClip(30000.0f);
}

vzEntityCamera::~vzEntityCamera() {
    vzWorld* world = GameWorld();
    // Clears the world's pointer only if it still names this camera; another one may have taken
    // its place.
    if (world != nullptr && world->camera == this) world->camera = nullptr;
}

void vzEntityCamera::OnUserInput(float*) {
    if (!testMode || !mainCamera) return;
    vzInput* input = Engine().input;
    if (input == nullptr) return;
    if (input->IsDown(DIK_X)) mode = kCamModeFree;
    if (input->IsDown(DIK_O) && input->IsDown(DIK_R)) mode = kCamModeMap;
}

void vzEntityCamera::OnFinalUpdate(float* dt) {
    if (dt != nullptr) Step(*dt);
}

// Returns true only when the caller must still place the camera from a setup. False means there is
// no pose to follow, the free camera is on, or look-at has already done the aiming here.
bool vzEntityCamera::AskTarget(vzCamOrientation& pose, int32_t& stepMode) {
    pose = vzCamOrientation{};
    pose.mode = mode;
    vzObject* object = (target != 0 && scene != nullptr) ? scene->Find(target) : nullptr;
    if (object == nullptr || !object->HandleMessage(msg::vzCamOrientation.id, &pose, sizeof(pose), 0)) return false;
    stepMode = mode;
    // Cleared before the override query, so that a distance from an earlier step does not last. At
    // 0 the pull-back below is off.
    distance = 0.0f;
    QueryCamModeOverride(scene, target, stepMode, 0);
    if (stepMode == kCamModeFree) {
        snap = 1;
        return false;
    }
    if (stepMode == kCamModeLookAt) {
        // Runs from the target to the camera, as in Aim. The orientation is stored as the
        // conjugate, the inverse of the camera's rotation, here and in every other mode that
        // follows a target.
        vzVec3 direction = Position() - pose.targetPosition;
        const float away = direction.Length();
        direction.Normalize();
        // Pulled back along the line from the target to keep the distance asked for this step.
        if (distance > 0.0f && away < distance && away > 0.0f) {
            // With a distance of 5 and the camera 3 units away, it moves out to 5 on the same
            // line. At exactly 0 there is no line to follow, so it stays.
            SetPosition(pose.targetPosition + direction * distance);
            // Keeps the chase's start in step, so that a later chase eases from here and not from
            // an old place.
            smoothPosition = Position();
        }
        orientation = LookRotation(direction).Conjugate();
        snap = 1;
        return false;
    }
    return true;
}

// The defaults go in before the query, because the target may answer only in part or not at all.
void vzEntityCamera::AskSetup(int32_t stepMode, vzCamSetup& setup) {
    setup.Init();
    // A target that leaves the fields of view alone keeps the present one (never garbage).
    setup.fov1 = setup.fov2 = fov;
    setup.snap = 0;
    setup.rigidMount = 0;
    setup.requester = this;
    setup.mode = stepMode;
    // If the target names no reach, it stays 0, and then Aim never lets the camera rise over the
    // target.
    targetReach = 0.0f;
    QueryCamMode(scene, target, setup, 0);
    // The camera's own setup replaces the whole answer, including snap and rigidMount.
    if (stepMode == kCamModeOwnSetup || stepMode == kCamModeOwnSetup2) setup = ownSetup;
    snap = setup.snap;
    if (reverse) {
        // Looks from the other end: an offset of (0, 2, -6) becomes (0, 2, 6). Only the local copy
        // is turned, so ownSetup keeps its signs.
        setup.positionOffset.z = -setup.positionOffset.z;
        setup.lookOffset.z = -setup.lookOffset.z;
    }
}

// The position must be set before the call, since both the aim and the wall test start from it.
void vzEntityCamera::Aim(const vzCamOrientation& pose, const vzMatrix& r, float wallExtra) {
    const vzVec3 lookPoint = pose.targetPosition + smoothLookOffset.Transform(r);
    vzVec3 direction = Position() - lookPoint;
    direction.Normalize();
    vzQuat rotation;
    vzQuat::Multiply(LookRotation(direction), pose.lookRotation, rotation);
    // Stays right when OnContact pulls the camera in, because that moves it along this same line.
    // RiseOver changes the line and so sets its own orientation.
    orientation = rotation.Conjugate();
    // Wall test: a ray from the look point to the camera (and a little beyond).
    vzVec3 v = Position() - lookPoint;
    const float length = v.Length();
    vzWorld* world = GameWorld();
    if (length > 0.0f && world != nullptr && world->collisionGeometry != nullptr) {
        v.Normalize();
        ray.Set(lookPoint, v);
        dGeomRaySetLength(ray.GetOdeGeom(), length + wallExtra);
        // Must be stored before the test: OnContact measures from it. The check after the test
        // then reads the position that OnContact left.
        rayOrigin_ = lookPoint;
        vzPhysicsWorld::TestPair(&world->physics, &ray, world->collisionGeometry);
        // A wall close behind the target would put the camera inside its body or a hand's width
        // from it: the camera rises over the target instead.
        const float keep = std::min(length, kReachesKept * targetReach);
        // If the kept distance comes to 3 and the wall leaves the camera at 2, it rises; at 5 it
        // stays. The 0.01 keeps rounding from starting a rise when nothing moved the camera.
        if ((Position() - lookPoint).Length() < keep - 0.01f)
            RiseOver(lookPoint, v, keep, pose.lookRotation, world->collisionGeometry);
    }
}

// Keeps the compass direction from the look point and raises only the elevation. On false the
// camera stays where OnContact left it.
bool vzEntityCamera::RiseOver(const vzVec3& lookPoint, const vzVec3& along, float keep, const vzQuat& lookRotation,
                              vzGeom* walls) {
    vzVec3 level{along.x, 0.0f, along.z};
    const float levelLength = level.Length();
    // A line that is almost vertical has no compass direction to keep.
    if (levelLength < 1e-3f) return false;
    level = level * (1.0f / levelLength);
    const auto directionAt = [&](float elevation) {
        return level * std::cos(elevation) + vzVec3{0.0f, std::sin(elevation), 0.0f};
    };
    // Clear: nothing within the kept distance and the wall distance beyond it.
    const auto clear = [&](float elevation) {
        probe_.Set(lookPoint, directionAt(elevation));
        dGeomRaySetLength(probe_.GetOdeGeom(), keep + kWallDistance);
        return !vzPhysicsWorld::TestPair(nullptr, &probe_, walls);
    };
    // The present elevation: for along = (0, 0.6, 0.8) it is about 0.64 radians, or 37 degrees.
    // The search needs a clear upper end, so it gives up if even the steepest rise is blocked.
    float blocked = std::atan2(along.y, levelLength), open = kSteepestRise;
    if (blocked >= open || !clear(open)) return false;
    // The lowest clear elevation, to a fraction of a degree.
    for (int32_t i = 0; i < 10; ++i) {
        // Each round halves the gap while open stays an elevation that tested clear. Ten rounds
        // leave 1/1024 of it: 80 degrees shrink to under 0.1.
        const float middle = 0.5f * (blocked + open);
        (clear(middle) ? open : blocked) = middle;
    }
    // Uses open and not the middle, because open is the end that has passed the test.
    const vzVec3 direction = directionAt(open);
    SetPosition(lookPoint + direction * keep);
    vzQuat rotation;
    vzQuat::Multiply(LookRotation(direction), lookRotation, rotation);
    orientation = rotation.Conjugate();
    return true;
}

// Draws a rigidly mounted camera back along the line to the target's position until neither the
// line nor the near plane touches a wall. It changes the position only.
void vzEntityCamera::KeepMountOffWalls(const vzVec3& from, float widestFov) {
    vzWorld* world = GameWorld();
    if (world == nullptr || world->collisionGeometry == nullptr) return;
    vzGeom* walls = world->collisionGeometry;
    const vzVec3 mount = Position();
    vzVec3 along = mount - from;
    const float length = along.Length();
    if (length < 1e-3f) return;
    along = along * (1.0f / length);
    // The farthest corner of the near plane from the eye, and a little more.
    const float t = std::tan(0.5f * std::max(fov, widestFov));
    // With a near distance of 0.1, t = 1 and a square view this is 0.1 * sqrt(3) + 0.1, about
    // 0.27.
    nearProbe_.SetRadius(nearClip * std::sqrt(1.0f + t * t * (1.0f + aspect * aspect)) + 0.1f);
    const auto clear = [&](float distance) {
        if (distance > 0.0f) {
            // The ray finds a wall between the target and the eye, which the sphere at the eye
            // alone would miss.
            probe_.Set(from, along);
            dGeomRaySetLength(probe_.GetOdeGeom(), distance);
            if (vzPhysicsWorld::TestPair(nullptr, &probe_, walls)) return false;
        }
        nearProbe_.SetPosition(from + along * distance);
        return !vzPhysicsWorld::TestPair(nullptr, &nearProbe_, walls);
    };
    if (clear(length)) return;
    // The farthest clear point of the line, to a small part of its length.
    float open = 0.0f, blocked = length;
    // Twelve halvings leave 1/4096 of the length, about 0.001 for 4 units. If no tested point is
    // clear, open stays 0 and the camera ends at the target's position.
    for (int32_t i = 0; i < 12; ++i) {
        const float middle = 0.5f * (open + blocked);
        (clear(middle) ? open : blocked) = middle;
    }
    SetPosition(from + along * open);
}

// Asks the target for its pose, then for the setup, places and aims the camera, and last records
// the result as the camera's own pose. Each part uses what the one before it left.
void vzEntityCamera::Step(float dt) {
    vzVideo* video = Engine().video;
    if (mainCamera && video != nullptr) SetViewport(vzIntRect{0, 0, video->viewportWidth, video->viewportHeight});
    flags &= ~FlagOrthographic;
    vzCamOrientation pose;
    // A copy, so an override from the target holds for this step only and the chosen mode comes
    // back by itself.
    int32_t stepMode = mode;
    if (AskTarget(pose, stepMode)) {
        vzCamSetup setup;
        AskSetup(stepMode, setup);
        const vzMatrix r = RotationMatrix(setup.rigidMount ? pose.mountRotation : pose.chaseRotation);
        vzVec3 ideal = pose.targetPosition + setup.positionOffset.Transform(r);
        if (setup.rigidMount) {
            SetPosition(ideal);
            KeepMountOffWalls(pose.targetPosition, setup.fov1);
            // A mount follows without easing. The smoothed position is kept equal, so a change to
            // the chase starts from the mount.
            smoothPosition = Position();
            vzQuat rotation;
            vzQuat::Multiply(pose.mountRotation, pose.lookRotation, rotation);
            if (reverse) rotation.RotateY(kPi);
            orientation = rotation.Conjugate();
        } else {
            const vzVec3 lookTarget = setup.lookOffset;
            // In a step of 0.02 s the look offset covers a fifth of what is left. The clamp stops
            // it at the goal in long steps.
            smoothLookOffset = smoothLookOffset + (lookTarget - smoothLookOffset) * Clamp(dt * 10.0f, 0.0f, 1.0f);
            // Leads the target to make up for the trailing of the eased position: at dt = 0.02 and
            // a speed of 50 the goal moves 7 units ahead.
            ideal += pose.targetVelocity * (dt * 7.0f);
            chaseOffset = ideal - smoothPosition;
            // A gap of 5 units closes by 1 in a step of 0.02 s. chaseOffset keeps the gap as it
            // was before the move.
            smoothPosition = smoothPosition + chaseOffset * (dt * 10.0f);
            SetPosition(smoothPosition);
            // The wall test moves only the camera's position. smoothPosition stays on the free
            // path, so the chase does not start again from the wall once the view is clear.
            Aim(pose, r, kWallDistance);
        }
        if (mode != kCamModeFree && !CamEditFlag()) SetFOV(Lerp(fov, setup.fov1, dt * 10.0f));
    }
    if (mode != kCamModeFree) {
        // Outside free mode the own pose records the result; in free mode it is the source.
        // Switching to free therefore begins at the last followed view.
        ownPosition = Position();
        ownRotation = orientation;
    } else {
        SetPosition(ownPosition);
        orientation = ownRotation;
        // When the free camera ends, the chase eases away from this place.
        smoothPosition = ownPosition;
    }
    if (mainCamera) {
        if (vzAudio* audio = Audio()) {
            audio->SetListenerPosition(ownPosition);
            vzQuat listener = ownRotation;
            listener.RotateAxisAngle(vzVec3{0.0f, 1.0f, 0.0f}, kPi);
            audio->SetListenerOrientation(listener);
        }
    }
}

// Does the work of Step without easing, for a view that has to jump. The own pose is not recorded
// here; the next Step does that.
void vzEntityCamera::Snap() {
    vzCamOrientation pose;
    int32_t stepMode = mode;
    if (!AskTarget(pose, stepMode)) return;
    vzCamSetup setup;
    AskSetup(stepMode, setup);
    const vzMatrix r = RotationMatrix(setup.rigidMount ? pose.mountRotation : pose.chaseRotation);
    const vzVec3 ideal = pose.targetPosition + setup.positionOffset.Transform(r);
    // KeepMountOffWalls and Aim both read the position, so the ideal place must be set first.
    SetPosition(ideal);
    if (setup.rigidMount) KeepMountOffWalls(pose.targetPosition, setup.fov1);
    smoothPosition = Position();
    if (setup.rigidMount) {
        vzQuat rotation;
        vzQuat::Multiply(pose.mountRotation, pose.lookRotation, rotation);
        if (reverse) rotation.RotateY(kPi);
        orientation = rotation.Conjugate();
    } else {
        // Aim takes its look point from this, so it must hold the full offset before the call.
        smoothLookOffset = setup.lookOffset;
        Aim(pose, r, 0.0f);
    }
    if (mode != kCamModeFree && !CamEditFlag()) SetFOV(setup.fov1);
}

void vzEntityCamera::OnContact(vzContactData* contact) {
    if (contact == nullptr || contact->geom != &ray) return;
    const vzVec3 o = rayOrigin_;
    const vzVec3 hit = contact->position;
    // A hit beyond the camera changes nothing, so contacts may come in any order. With a wall
    // distance of 0.5, a camera at 10 and a hit at 6, it moves to 5.5; a later hit at 8 is
    // ignored.
    if ((Position() - o).LengthSquared() > (hit - o).LengthSquared()) {
        vzVec3 towards = hit - o;
        towards.Normalize();
        SetPosition(hit - towards * kWallDistance);
    }
}

void vzEntityCamera::Update() {
    if (mode == kCamModeFree) {
        // Puts the free pose back, in case something moved the camera after the last Step.
        SetPosition(ownPosition);
        orientation = ownRotation;
    }
    BuildViewMatrix();
    UpdateProjection();
    // Must come last, as it is built from both matrices. Visibility tests such as
    // vzDecoObject::OnVisTest read this frustum.
    frustum.Build(view, projection);
}
