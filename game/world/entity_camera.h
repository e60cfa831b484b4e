// vzEntityCamera: the game's view, an engine camera that is also an entity of the game's
// container and follows a target (the player's car or the character on foot). Once per fixed
// step it asks the target for its pose (vzCamOrientation), its mode override (vzCamModeOverride)
// and the camera set-up of the mode (vzCamMode), then mounts rigidly or chases with easing, keeps
// out of walls with a ray (rising over a target that a wall leaves too little room behind) and
// eases its field of view. Camera set-ups live in ".CAM" files.
#pragma once

#include <cstdint>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/geom.h"
#include "engine/physics/physics_messages.h"
#include "engine/render/camera.h"
#include "game/world/game_names.h"

class vzScene;

// The camera set-up (the vzCamMode payload; ".CAM" files hold its fields from the position
// offset on).
struct vzCamSetup {
    // Offsets 0, identity orientation, empty speed range; everything else is the caller's.
    void Init();

    vzObject* requester = nullptr;  // the asking camera
    int32_t mode = 0;
    vzVec3 positionOffset;  // in the target's frame
    vzQuat orientation;
    vzVec3 lookOffset;  // in the target's frame
    float fov1 = 0.0f;  // radians
    float fov2 = 0.0f;
    float lowerSpeed = 0.0f;
    float upperSpeed = 0.0f;
    uint8_t snap = 0;
    uint8_t rigidMount = 0;
};

// The vzCamOrientation payload: the camera fills the mode and the defaults, the target the rest.
struct vzCamOrientation {
    int32_t mode = 0;
    vzVec3 targetPosition;
    vzQuat mountRotation;  // rigid-mount set-ups
    vzQuat chaseRotation;  // the other set-ups
    vzVec3 targetVelocity;
    vzQuat lookRotation;  // applied on top of the view direction
};

// Camera modes.
enum : int32_t {
    kCamModeLookAt = 9,
    kCamModeOwnSetup = 10,
    kCamModeOwnSetup2 = 11,
    kCamModeMap = 15,
    kCamModeFree = 16,
};

// ".CAM" layout: "VZ2", version, then the set-up fields; 65 bytes at version 3 (the current one),
// 53 bytes before (no second field of view and no speed range).
constexpr int32_t kCamFileVersion = 3;
constexpr int32_t kCamFileSize = 65;
constexpr int32_t kCamFileSizeV2 = 53;
// The default field of view of a missing set-up: 75 degrees.
constexpr float kDefaultCamFov = 1.3089969f;

// Reads a ".CAM" file into out (requester and mode kept). A file of 9 bytes or fewer, or one that
// does not start with "VZ2", gives the default set-up (snap 1, rigid 0, both fields of view 75
// degrees) and, with logMissing, the level-0 line "%s is missing!". Returns out.
vzCamSetup& ReadCamSetup(vzCamSetup& out, const vzString& fileName, bool logMissing);
// Writes the set-up as a version-3 file. A set-up of mode 0..3 has the x of both offsets set to 0
// first, in the caller's record. False when the file cannot be created.
bool WriteCamSetup(const vzString& fileName, vzCamSetup& setup);
// The file of a vehicle's set-up for camera mode 0..7: "Vehicles\<name>\1.CAM" .. "8.CAM". Readers
// and the writer both number the files from 1.
vzString VehicleCamFileName(const vzString& vehicleName, int32_t mode);

// The target's answers; 0 when the handle is 0, the container null or the handle dead.
int32_t QueryCamModeOverride(vzScene* scene, int32_t handle, int32_t& mode, uint32_t flags);
int32_t QueryCamMode(vzScene* scene, int32_t handle, vzCamSetup& setup, uint32_t flags);

// While set ("CAMEDIT"), the field of view is not eased and mouse look edits every mode's set-up.
bool& CamEditFlag();

class vzEntityCamera : public vzCamera, public vzObject {
    VZ_CLASS(vzEntityCamera, vzObject, names::vzEntityCamera)
public:
    // The distance the camera keeps from whatever its wall ray hits.
    static constexpr float kWallDistance = 5.0f;
    // A chase camera that its wall ray would bring nearer to the look point than this many of the
    // target's reaches (or than its own distance, when that is less) rises over the target
    // instead, at that distance: nearer, the target's body fills most of the view.
    static constexpr float kReachesKept = 2.0f;
    // The steepest the risen camera looks down on the look point (radians from the level; 80
    // degrees): straight down leaves the view without a horizon to turn by.
    static constexpr float kSteepestRise = 1.3962634f;

    vzEntityCamera();
    ~vzEntityCamera() override;

    // View matrix, projection and frustum (the own pose in the free camera).
    void Update() override;
    void UpdateView() { Update(); }

    void OnUserInput(float* stepLength);
    void OnFinalUpdate(float* dt);
    void Step(float dt);
    void OnContact(vzContactData* contact);
    // Places the camera on its target at once.
    void Snap();
    // The look point the wall ray starts from (tests set it to place a contact).
    vzVec3& rayOriginForTest() { return rayOrigin_; }

    vzGeomRay ray{1.0f};
    int32_t mode = 0;
    int32_t target = 0;  // entity handle; 0 = none
    vzVec3 chaseOffset;
    vzVec3 smoothLookOffset;
    vzVec3 spare;
    vzCamSetup ownSetup;  // modes 10 and 11
    uint8_t mainCamera = 0;
    uint8_t snap = 0;
    uint8_t reverse = 0;
    vzVec3 ownPosition;
    vzQuat ownRotation;
    vzVec3 smoothPosition;
    // The least distance the look-at camera keeps from its target in this step. Cleared before
    // the target is asked to override the mode, so only a target that raises it while answering
    // (a wreck sunk in a deadly place pulls its death camera back) moves the camera.
    float distance = 0.0f;
    // How far the target's body reaches from its position in this step. Cleared before the
    // target is asked for the set-up: a target that fills it while answering (a car) keeps the
    // chase camera out of its body when a wall stands close behind it.
    float targetReach = 0.0f;
    // Set in a "-TEST" start: X and O+R switch to the free and the map camera.
    bool testMode = false;

private:
    // Steps 3 to 5 of a step: the target's pose and mode. False when the target is gone or
    // silent, or the mode needs no set-up (free camera, look-at).
    bool AskTarget(vzCamOrientation& pose, int32_t& stepMode);
    // Fills the set-up of the step's mode (the own set-up in modes 10 and 11).
    void AskSetup(int32_t stepMode, vzCamSetup& setup);
    // The look point and rotation of a chase set-up from the camera's position.
    void Aim(const vzCamOrientation& pose, const vzMatrix& r, float wallExtra);
    // Rather than come nearer than `keep` to the look point, the camera rises over the target on
    // its side of it, at that distance, to the lowest elevation whose path is clear of the walls
    // (and still looks at the look point). False, and the camera left where the wall put it, when
    // even the steepest rise is blocked or the camera is straight above or below the look point.
    bool RiseOver(const vzVec3& lookPoint, const vzVec3& along, float keep, const vzQuat& lookRotation, vzGeom* walls);
    // A rigid mount stands where the target's body carries it, and a mount ahead of the body (a
    // car's bumper view) reaches past a wall the body is pressed against, where the view shows
    // only what lies behind the wall's face. The camera is drawn back on the line from the
    // target's position until that line, and the reach of its near plane round it, are clear of
    // the walls (at the wider of the present field of view and the one it eases to).
    void KeepMountOffWalls(const vzVec3& from, float widestFov);

    vzVec3 rayOrigin_;  // the look point the wall ray starts from
    vzGeomRay probe_{1.0f};  // the rising camera's paths, tested without contacts
    vzGeomSphere nearProbe_{1.0f};  // the near plane's reach round a mounted camera
};
