// The entity camera: ".CAM" files read and written byte for byte, chase easing, the wall
// pull-in, look-at, and a target that leaves the field of view unanswered.
#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/file_sources.h"
#include "game/world/entity_camera.h"
#include "engine/render/texture_file.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/demo_set.h"
#include "tests/game/world/game_fixture.h"

namespace {

// Little-endian field writers for hand-made files.
void PutFloat(std::string& s, float f) {
    char b[4];
    std::memcpy(b, &f, 4);
    s.append(b, 4);
}
void PutInt(std::string& s, int32_t v) {
    char b[4];
    std::memcpy(b, &v, 4);
    s.append(b, 4);
}

std::string CamFile(int32_t version, bool withV3Fields) {
    std::string s = "VZ2";
    PutInt(s, version);
    for (float f : {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f, 4.0f, 5.0f, 6.0f, 0.9f}) PutFloat(s, f);
    s.push_back(0);  // snap
    s.push_back(1);  // rigid mount
    if (withV3Fields)
        for (float f : {1.1f, 10.0f, 50.0f}) PutFloat(s, f);
    return s;
}

class CamFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileSources::Instance().Clear();
        FileSources::Instance().Append(std::make_unique<vzDirectorySource>(folder.Path()));
    }
    void TearDown() override { FileSources::Instance().Clear(); }
    TempFolder folder;
};

TEST_F(CamFileTest, ReadsVersionsThreeAndTwoAndDefaultsWhenMissing) {
    ASSERT_EQ(CamFile(3, true).size(), static_cast<size_t>(kCamFileSize));
    ASSERT_EQ(CamFile(2, false).size(), static_cast<size_t>(kCamFileSizeV2));
    folder.Put("Vehicles/Demo/1.CAM", CamFile(3, true));
    folder.Put("Vehicles/Demo/2.CAM", CamFile(2, false));
    folder.Put("Vehicles/Demo/3.CAM", "XY2junkjunkjunk");
    folder.Put("Vehicles/Demo/4.CAM", "VZ2\x03");  // too short to be one
    vzCamSetup setup;
    setup.mode = 5;
    ReadCamSetup(setup, VehicleCamFileName(u"Demo", 0), true);
    EXPECT_EQ(setup.mode, 5);  // not in the file
    EXPECT_EQ(setup.positionOffset, (vzVec3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(setup.lookOffset, (vzVec3{4.0f, 5.0f, 6.0f}));
    EXPECT_FLOAT_EQ(setup.fov1, 0.9f);
    EXPECT_FLOAT_EQ(setup.fov2, 1.1f);
    EXPECT_FLOAT_EQ(setup.lowerSpeed, 10.0f);
    EXPECT_FLOAT_EQ(setup.upperSpeed, 50.0f);
    EXPECT_EQ(setup.snap, 0);
    EXPECT_EQ(setup.rigidMount, 1);

    ReadCamSetup(setup, VehicleCamFileName(u"Demo", 1), true);
    EXPECT_FLOAT_EQ(setup.fov2, setup.fov1);
    EXPECT_EQ(setup.lowerSpeed, 0.0f);
    EXPECT_EQ(setup.upperSpeed, 0.0f);

    for (int32_t mode : {2, 3, 6}) {  // foreign, too short, missing
        ReadCamSetup(setup, VehicleCamFileName(u"Demo", mode), true);
        EXPECT_EQ(setup.snap, 1);
        EXPECT_EQ(setup.rigidMount, 0);
        EXPECT_FLOAT_EQ(setup.fov1, kDefaultCamFov);
        EXPECT_FLOAT_EQ(setup.fov2, kDefaultCamFov);
        EXPECT_EQ(setup.positionOffset, vzVec3{});
    }
}

TEST_F(CamFileTest, WritesTheExactImageAndClearsXBelowModeFour) {
    vzCamSetup setup;
    setup.Init();
    setup.positionOffset = vzVec3{1.0f, 2.0f, 3.0f};
    setup.lookOffset = vzVec3{4.0f, 5.0f, 6.0f};
    setup.fov1 = 0.9f;
    setup.fov2 = 1.1f;
    setup.lowerSpeed = 10.0f;
    setup.upperSpeed = 50.0f;
    setup.rigidMount = 1;
    setup.mode = 4;  // keeps the x offsets
    ASSERT_TRUE(WriteCamSetup(folder.Wide("out4.CAM"), setup));
    EXPECT_EQ(folder.Get("out4.CAM"), CamFile(3, true));
    setup.mode = 2;
    ASSERT_TRUE(WriteCamSetup(folder.Wide("out2.CAM"), setup));
    EXPECT_EQ(setup.positionOffset.x, 0.0f);  // in the caller's record
    EXPECT_EQ(setup.lookOffset.x, 0.0f);
    vzCamSetup back;
    ReadCamSetup(back, u"out2.CAM", false);
    EXPECT_EQ(back.positionOffset, (vzVec3{0.0f, 2.0f, 3.0f}));
    EXPECT_EQ(folder.Get("out2.CAM").size(), static_cast<size_t>(kCamFileSize));
}

TEST_F(CamFileTest, DemoDataSetupsAndMinimapReadBack) {
    char previous[1024] = {};
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    demodata::Output out;
    demodata::WriteGameWorld(out);
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_TRUE(out.errors.empty());
    for (int32_t mode = 0; mode < 8; ++mode) {
        EXPECT_EQ(folder.Get("Vehicles/DemoCar/" + std::to_string(mode + 1) + ".CAM").size(),
                  static_cast<size_t>(kCamFileSize));
        vzCamSetup setup;
        ReadCamSetup(setup, VehicleCamFileName(u"DemoCar", mode), true);
        EXPECT_GT(setup.fov1, 0.5f) << mode;
        EXPECT_NE(setup.positionOffset, vzVec3{}) << mode;
    }
    for (const char16_t* name :
         {u"Textures\\MapMask.VZT", u"Textures\\Map.VZT", u"Textures\\MapBorder.VZT", u"Textures\\MapDot.VZT"}) {
        vzStreamPtr stream = OpenFile(name);
        const vzTextureFile texture = ReadTextureFile(*stream, name);
        EXPECT_GT(texture.width, 0) << NarrowFromWide(name);
    }
}

// A target at a fixed pose that answers with one chase set-up (or leaves the set-up alone).
class Target : public vzObject {
    VZ_CLASS(Target, vzObject, kTargetName)
public:
    static constexpr vzRegName kTargetName = MakeRegName("vzTestCameraTarget");
    Target() {
        VZ_ON(msg::vzCamOrientation, OnOrientation);
        VZ_ON(msg::vzCamMode, OnMode);
        VZ_ON(msg::vzCamModeOverride, OnModeOverride);
    }
    // Raises the asking camera's distance for this step when told to (as a sunk wreck does).
    void OnModeOverride(int32_t*) {
        if (raiseDistanceOf != nullptr) raiseDistanceOf->distance = std::max(raiseDistanceOf->distance, 100.0f);
    }
    void OnOrientation(vzCamOrientation* pose) {
        pose->targetPosition = position;
        pose->targetVelocity = velocity;
    }
    void OnMode(vzCamSetup* setup) {
        if (reach > 0.0f) static_cast<vzEntityCamera*>(setup->requester)->targetReach = reach;
        if (!answerSetup) return;
        setup->positionOffset = vzVec3{0.0f, 10.0f, -40.0f};
        setup->lookOffset = vzVec3{0.0f, 2.0f, 0.0f};
        setup->fov1 = 1.0f;
    }
    vzVec3 position;
    vzVec3 velocity;
    bool answerSetup = true;
    float reach = 0.0f;  // told to the asking camera with the set-up when not 0
    vzEntityCamera* raiseDistanceOf = nullptr;
};

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene.AddWithId(&target, 7);
        scene.AddWithId(&camera, 8);
        camera.target = 7;
    }
    void TearDown() override {
        scene.Remove(&camera);
        scene.Remove(&target);
    }
    struct Scene : vzScene {
        int32_t NewId() override { return ++idCounter; }
    } scene;
    Target target;
    vzEntityCamera camera;
};

TEST_F(CameraTest, ChaseEasesTowardTheIdealPointUnclamped) {
    // dt 0.1: the factor dt x 10 is 1, so the camera lands on the ideal point in one step.
    camera.Step(0.1f);
    EXPECT_NEAR(camera.Position().y, 10.0f, 1e-4f);
    EXPECT_NEAR(camera.Position().z, -40.0f, 1e-4f);
    EXPECT_NEAR(camera.smoothLookOffset.y, 2.0f, 1e-5f);
    // It looks at the look point: straight ahead through the view matrix.
    camera.Update();
    const vzVec3 look = vzVec3{0.0f, 2.0f, 0.0f}.Transform(camera.view);
    EXPECT_NEAR(look.x, 0.0f, 1e-3f);
    EXPECT_NEAR(look.y, 0.0f, 1e-3f);
    // dt 0.05 goes half way; 0.15 overshoots by half the distance.
    target.position = vzVec3{0.0f, 0.0f, 100.0f};
    camera.Step(0.05f);
    EXPECT_NEAR(camera.Position().z, -40.0f + 50.0f, 1e-3f);
    const float before = camera.Position().z;
    camera.Step(0.15f);
    EXPECT_NEAR(camera.Position().z, before + (60.0f - before) * 1.5f, 1e-3f);
    // The field of view eased toward the set-up's.
    EXPECT_NEAR(camera.fov, 1.0f, 0.05f);
}

TEST_F(CameraTest, ContactsNearerThanTheCameraPullItInFartherOnesDoNot) {
    camera.Snap();
    const vzVec3 lookPoint{0.0f, 2.0f, 0.0f};
    camera.rayOriginForTest() = lookPoint;
    vzContactData contact;
    contact.geom = &camera.ray;
    contact.position = vzVec3{0.0f, 2.0f, -100.0f};  // behind the camera
    const vzVec3 before = camera.Position();
    camera.HandleMessage(msg::vzContact.id, &contact, sizeof(contact), 0);
    EXPECT_EQ(camera.Position(), before);
    contact.position = vzVec3{0.0f, 2.0f, -20.0f};
    camera.HandleMessage(msg::vzContact.id, &contact, sizeof(contact), 0);
    EXPECT_NEAR((camera.Position() - contact.position).Length(), vzEntityCamera::kWallDistance, 1e-4f);
    EXPECT_NEAR(camera.Position().z, -15.0f, 1e-4f);
}

TEST_F(CameraTest, WallBetweenTargetAndCameraStopsTheChaseBeforeIt) {
    // A wall across the chase path at z = -20 (the camera wants to be at z = -40) in a real
    // physics world: the ray's contact pulls the camera 5 units before the wall.
    vzWorld world(nullptr);
    vzGeomBox wall(vzVec3{100.0f, 100.0f, 1.0f});
    wall.SetPosition(vzVec3{0.0f, 0.0f, -21.0f});
    world.collisionGeometry = &wall;
    GameWorld() = &world;
    camera.Step(0.1f);
    GameWorld() = nullptr;
    const vzVec3 lookPoint{0.0f, 2.0f, 0.0f};
    vzVec3 toCamera = camera.Position() - lookPoint;
    const float distance = toCamera.Length();
    vzVec3 ideal = vzVec3{0.0f, 10.0f, -40.0f} - lookPoint;
    // On the same line, short of the wall's face (z = -20) by 5 units along it.
    toCamera.Normalize();
    ideal.Normalize();
    EXPECT_NEAR(vzVec3::Dot(toCamera, ideal), 1.0f, 1e-4f);
    const float wallDistance = 20.0f / std::fabs(ideal.z);
    EXPECT_NEAR(distance, wallDistance - vzEntityCamera::kWallDistance, 0.05f);
    // The smoothed position keeps the unobstructed path.
    EXPECT_NEAR(camera.smoothPosition.z, -40.0f, 1e-3f);
}

TEST_F(CameraTest, AWallCloseBehindATargetOfSomeReachRaisesTheCameraOverIt) {
    // The chase path (look point (0, 2, 0), camera 41 units off at (0, 10, -40)) crosses a wall
    // whose face stands at z = -face. The wall rule leaves the camera where it is when that keeps
    // it twice the target's reach from the look point; nearer, the camera rises at that distance
    // over the target, in front of the wall, and still looks at the look point.
    struct Row {
        float reach, face;
        bool rises;
    };
    const Row rows[] = {{0.0f, 10.0f, false}, {8.0f, 30.0f, false}, {15.0f, 20.0f, true}, {15.0f, 8.0f, true}};
    const vzVec3 lookPoint{0.0f, 2.0f, 0.0f};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "reach " << row.reach << ", wall at " << row.face);
        vzWorld world(nullptr);
        vzGeomBox wall(vzVec3{100.0f, 100.0f, 1.0f});
        wall.SetPosition(vzVec3{0.0f, 0.0f, -row.face - 1.0f});
        world.collisionGeometry = &wall;
        GameWorld() = &world;
        target.reach = row.reach;
        camera.smoothPosition = vzVec3{0.0f, 10.0f, -40.0f};
        camera.Step(0.1f);
        GameWorld() = nullptr;
        const vzVec3 eye = camera.Position();
        EXPECT_GE(eye.z, -row.face + 0.01f) << "behind the wall's face";
        if (row.rises) {
            EXPECT_NEAR((eye - lookPoint).Length(), 2.0f * row.reach, 0.01f);
            EXPECT_GT(eye.y, 10.0f) << "risen over the target";
        } else {
            // The wall rule's own place: on the chase path, 5 short of the wall.
            EXPECT_NEAR(eye.x, 0.0f, 1e-3f);
            EXPECT_NEAR((eye.y - lookPoint.y) * 40.0f, -eye.z * 8.0f, 0.01f);
        }
        camera.Update();
        const vzVec3 look = lookPoint.Transform(camera.view);
        EXPECT_NEAR(look.x, 0.0f, 1e-3f);
        EXPECT_NEAR(look.y, 0.0f, 1e-3f);
    }
}

TEST_F(CameraTest, LookAtTurnsWithoutMoving) {
    camera.mode = kCamModeLookAt;
    camera.SetPosition(vzVec3{0.0f, 0.0f, -50.0f});
    target.position = vzVec3{50.0f, 0.0f, -50.0f};
    camera.Step(0.02f);
    EXPECT_EQ(camera.Position(), (vzVec3{0.0f, 0.0f, -50.0f}));
    EXPECT_EQ(camera.snap, 1);
    camera.Update();
    // Through the view matrix the target lies straight ahead.
    const vzVec3 inView = target.position.Transform(camera.view);
    EXPECT_NEAR(inView.x, 0.0f, 1e-3f);
    EXPECT_NEAR(inView.y, 0.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(inView.z), 50.0f, 1e-3f);
}

TEST_F(CameraTest, LookAtKeepsTheDistanceItsTargetAsksForThatStep) {
    camera.mode = kCamModeLookAt;
    camera.SetPosition(vzVec3{0.0f, 0.0f, -50.0f});
    target.position = vzVec3{30.0f, 0.0f, -50.0f};
    target.raiseDistanceOf = &camera;
    camera.Step(0.02f);
    // Pulled back along the line from the target, and still looking at it.
    EXPECT_EQ(camera.distance, 100.0f);
    EXPECT_NEAR(camera.Position().x, -70.0f, 1e-3f);
    EXPECT_NEAR(camera.Position().z, -50.0f, 1e-3f);
    camera.Update();
    const vzVec3 inView = target.position.Transform(camera.view);
    EXPECT_NEAR(inView.x, 0.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(inView.z), 100.0f, 1e-3f);
    // Farther than asked: it stays. A target that stops asking leaves it where it is.
    target.position = vzVec3{60.0f, 0.0f, -50.0f};
    camera.Step(0.02f);
    EXPECT_NEAR(camera.Position().x, -70.0f, 1e-3f);
    target.raiseDistanceOf = nullptr;
    target.position = vzVec3{-60.0f, 0.0f, -50.0f};
    camera.Step(0.02f);
    EXPECT_EQ(camera.distance, 0.0f);
    EXPECT_NEAR(camera.Position().x, -70.0f, 1e-3f);
}

TEST_F(CameraTest, ReverseMovesAChaseSetupToTheOtherSide) {
    camera.reverse = 1;
    camera.Step(0.1f);
    EXPECT_NEAR(camera.Position().z, 40.0f, 1e-3f);
    camera.Update();
    const vzVec3 look = vzVec3{0.0f, 2.0f, 0.0f}.Transform(camera.view);
    EXPECT_NEAR(look.x, 0.0f, 1e-3f);
    EXPECT_GT(look.z, 0.0f);  // still in front
}

TEST_F(CameraTest, UnansweredFieldOfViewStaysAsItWas) {
    target.answerSetup = false;
    camera.SetFOV(1.2f);
    for (int i = 0; i < 20; ++i) camera.Step(0.1f);
    EXPECT_FLOAT_EQ(camera.fov, 1.2f);
}

TEST_F(CameraTest, CameraEditStopsFieldOfViewEasing) {
    CamEditFlag() = true;
    camera.SetFOV(1.2f);
    camera.Step(0.1f);
    EXPECT_FLOAT_EQ(camera.fov, 1.2f);
    CamEditFlag() = false;
}

}  // namespace
