// What the player sees from the car in the night drive: the fifth story mission played as the
// program plays it (the demo city and data, the script, the real human driver reading the view
// keys, the game camera in the Coupe's own camera set-ups), with the game module's frames drawn by
// the real Direct3D 9 driver and read back.
#include <gtest/gtest.h>

#include <cmath>

#include "game/vehicles/vehicle_def.h"
#include "tests/game/modes/mission_view.h"

namespace {

using missionview::kViewHeight;
using missionview::kViewWidth;

class NightDriveViews : public missionview::MissionViewTest {
protected:
    void SetUp() override {
        MissionViewTest::SetUp();
        if (HasFatalFailure()) return;
        StartMission(u"Scripts\\Mission05.vzScript");
    }

    // The view key held for a moment, as the player chooses a view; then a second of driving
    // time in it.
    void ChooseView(SDL_Scancode key) {
        play->Tap(key);
        play->Run(1.0f);
    }

    // The share of the picture's pixels that are black.
    double BlackShare() const {
        size_t black = 0;
        for (uint32_t p : pixels) black += p == 0 ? 1 : 0;
        return static_cast<double>(black) / static_cast<double>(pixels.size());
    }

    // The share of the bottom quarter's middle third (the road just ahead of a view from the
    // car) lit as bright as the beam makes it (the night road without it stays dark).
    double LitShare() const {
        int lit = 0, all = 0;
        for (int y = kViewHeight * 3 / 4; y < kViewHeight; ++y)
            for (int x = kViewWidth / 3; x < kViewWidth * 2 / 3; ++x, ++all) lit += (At(x, y) & 0xFF) > 120 ? 1 : 0;
        return static_cast<double>(lit) / all;
    }
};

// The high chase view (F8) shows the street and the car from above and behind: the camera is
// not pulled under the road by its wall ray (the road under the car's middle once put it there,
// and the picture was black).
TEST_F(NightDriveViews, TheHighChaseViewShowsTheStreetFromAbove) {
    ChooseView(SDL_SCANCODE_F8);
    ASSERT_EQ(camera->mode, 7);
    EXPECT_GT(camera->Position().y, car->GetPosition().y + 20.0f);
    Draw();
    EXPECT_LT(BlackShare(), 0.01) << "a black picture: the camera is under the road";
}

// The bumper (F3) and bonnet (F4) views look ahead from the car's front: the camera sits in
// front of the car's middle (the bumper one beyond the headlights) and looks the way the car
// faces, so the beam lights the road at the bottom of the picture. (Set at the car's back,
// they showed the empty road where the hidden car stands, and the people beside it.)
TEST_F(NightDriveViews, TheBumperAndBonnetViewsLookAheadFromTheFront) {
    struct View {
        SDL_Scancode key;
        int32_t mode;
        bool pastTheLamps;
    } const views[] = {{SDL_SCANCODE_F3, 2, true}, {SDL_SCANCODE_F4, 3, false}};
    ASSERT_FALSE(car->definition->headlights.empty());
    const float lamps = -car->definition->headlights.front().position.z;  // ahead of the middle
    for (const View& view : views) {
        SCOPED_TRACE(view.mode);
        ChooseView(view.key);
        ASSERT_EQ(camera->mode, view.mode);
        const vzVec3 front = car->LocalToWorld({0, 0, -1}) - car->LocalToWorld({0, 0, 0});
        const float ahead = vzVec3::Dot(camera->Position() - car->GetPosition(), front);
        EXPECT_GT(ahead, view.pastTheLamps ? lamps : 1.0f) << "the camera is not at the car's front";
        const vzVec3 looking{camera->view.m[0][2], camera->view.m[1][2], camera->view.m[2][2]};
        EXPECT_GT(vzVec3::Dot(looking, front), 0.95f) << "the camera does not look the way the car faces";
        Draw();
        EXPECT_GT(LitShare(), 0.5) << "the beam does not light the road below the view";
    }
}

// The chase view (F1) follows the car whichever way it faces: at the start, facing north, and
// respawned (R, the car standing) onto a crossing facing south, the car is seen from behind,
// its beam lighting the road ahead of it and not the road below the camera.
TEST_F(NightDriveViews, TheChaseViewStaysBehindTheCarWhicheverWayItFaces) {
    ChooseView(SDL_SCANCODE_F1);
    ASSERT_EQ(camera->mode, 0);
    for (const char* facing : {"north", "south"}) {
        SCOPED_TRACE(facing);
        if (facing[0] == 's') {
            const vzVec3 before = car->GetPosition();
            play->Tap(SDL_SCANCODE_R);
            play->Run(1.0f);
            ASSERT_GT((car->GetPosition() - before).Length(), 50.0f) << "no respawn";
        }
        const vzVec3 front = car->LocalToWorld({0, 0, -1}) - car->LocalToWorld({0, 0, 0});
        ASSERT_GT(front.z * (facing[0] == 'n' ? 1.0f : -1.0f), 0.9f);
        const vzVec3 toCamera = camera->Position() - car->GetPosition();
        EXPECT_LT(vzVec3::Dot(toCamera, front), -0.9f * std::sqrt(toCamera.x * toCamera.x + toCamera.z * toCamera.z))
            << "the camera is not behind the car";
        Draw();
        EXPECT_LT(LitShare(), 0.05) << "the beam comes at the camera";
    }
}

// From behind, the lit car shows its brake lights: two red glows at its back, with no pedal
// pressed.
TEST_F(NightDriveViews, TheChaseViewShowsTheRedLampsAtTheCarsBack) {
    ChooseView(SDL_SCANCODE_F1);
    ASSERT_EQ(camera->mode, 0);
    ASSERT_NE(car->lightsOn, 0);
    ASSERT_LT(car->brake, 0.1f);
    Draw();
    int red = 0;
    for (uint32_t p : pixels) {
        const uint32_t r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
        red += r > 150 && g < 90 && b < 90 ? 1 : 0;
    }
    EXPECT_GT(red, 20) << "no brake light glows";
}

}  // namespace
