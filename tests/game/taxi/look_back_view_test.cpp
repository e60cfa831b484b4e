// The look back (B held) as the player sees it in the taxi run: the fourth story mission played as
// the program plays it (the demo city and data, the script with its taxi nodes, the real human
// driver reading the keys, the game camera in the Coupe's own camera set-ups), with the game
// module's frames drawn by the real Direct3D 9 driver and read back. The frame drawn after the
// first step with the key down shows the view behind the car, as the frames after it do, and so
// does the first frame after it is let go show the view ahead: never the inside of the own car
// on the camera's way round it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/modes/rush_nodes.h"
#include "game/taxi/taxi_manager.h"
#include "game/taxi/taxi_nodes.h"
#include "tests/game/modes/mission_view.h"

namespace {

class LookBackView : public missionview::MissionViewTest {
protected:
    void SetUp() override {
        MissionViewTest::SetUp();
        if (HasFatalFailure()) return;
        InstallPassengerNodes();
        InstallRushNodes();
        InstallTaxiManagerNodes();
        TaxiManagerHooks() = vzTaxiManagerHooks{};
        StartMission(u"Scripts\\Mission04.vzScript");
    }

    // The share of the picture that the own car covers: the pixels that change when it is left
    // out of the frame. The sun's flare, whose occlusion query answers a frame late, may change
    // the sky between two frames of one moment: only pixels that two frames with the car agree on
    // count.
    double CarShare() {
        Draw();
        const std::vector<uint32_t> first = pixels;
        Draw();
        const std::vector<uint32_t> with = pixels;
        car->hidden = 1;
        Draw();
        car->hidden = 0;
        int changed = 0;
        for (size_t i = 0; i < pixels.size(); ++i) changed += pixels[i] != with[i] && first[i] == with[i] ? 1 : 0;
        return static_cast<double>(changed) / static_cast<double>(pixels.size());
    }

    // The camera's place in the car's own frame.
    vzVec3 CameraInCar() {
        const vzVec3 x = car->LocalToWorld({1, 0, 0}) - car->GetPosition();
        const vzVec3 y = car->LocalToWorld({0, 1, 0}) - car->GetPosition();
        const vzVec3 z = car->LocalToWorld({0, 0, 1}) - car->GetPosition();
        const vzVec3 d = camera->Position() - car->GetPosition();
        return {vzVec3::Dot(d, x), vzVec3::Dot(d, y), vzVec3::Dot(d, z)};
    }
};

// The taxi at rest at its start, seen in the chase view; B held for a frame, the frame drawn, then
// held for a second more; let go for a frame, the frame drawn, then a second more. The frame is
// one fixed step long, or a few steps as on a slow machine (there the chase camera of old, easing
// from its place behind the car to the one before it, had come half way and stood over the car's
// roof, the body filling the view). Each first frame shows the view the settled one shows: the
// camera at the same place round the car, and the car no larger in the picture.
TEST_F(LookBackView, TheFirstFrameOfAViewShowsWhatTheViewShows) {
    play->Tap(SDL_SCANCODE_F1);
    play->Run(1.0f);
    ASSERT_EQ(camera->mode, 0);
    ASSERT_EQ(camera->reverse, 0);
    ASSERT_LT(car->GetVelocity().Length(), 1.0f) << "the taxi is not at rest";
    // The car's back is its +z: the chase view stands behind it.
    ASSERT_GT(CameraInCar().z, 0.0f) << "the chase view is not behind the car";
    for (const float frame : {1.0f / 75.0f, 0.06f})
        for (const bool back : {true, false}) {
            SCOPED_TRACE(std::string(back ? "looking back" : "looking ahead again") + " in a frame of " +
                         std::to_string(frame) + " s");
            if (back)
                play->Press(SDL_SCANCODE_B);
            else
                play->Release(SDL_SCANCODE_B);
            play->Frame(frame);
            ASSERT_EQ(camera->reverse, back ? 1 : 0);
            const vzVec3 first = CameraInCar();
            const double firstShare = CarShare();
            play->Run(1.0f);
            const vzVec3 settled = CameraInCar();
            const double settledShare = CarShare();
            // The case: the settled view stands on its own side of the car.
            ASSERT_GT(settled.z * (back ? -1.0f : 1.0f), 0.0f);
            EXPECT_LT((first - settled).Length(), 0.05f * settled.Length())
                << "the first frame's camera stands at " << first.x << ", " << first.y << ", " << first.z
                << " in the car's frame, the view's at " << settled.x << ", " << settled.y << ", " << settled.z;
            EXPECT_LT(firstShare, settledShare + 0.05)
                << "the car covers " << firstShare * 100.0 << "% of the first frame, " << settledShare * 100.0
                << "% of the view";
        }
}

// The same for a change of view with a key: from the bumper view (F3, mounted ahead of the car's
// middle) to the chase view (F1), whose camera of old eased back through the car.
TEST_F(LookBackView, TheFirstFrameAfterAViewKeyShowsTheNewView) {
    play->Tap(SDL_SCANCODE_F3);
    play->Run(1.0f);
    ASSERT_EQ(camera->mode, 2);
    ASSERT_LT(CameraInCar().z, 0.0f) << "the bumper view is not at the car's front";
    play->Press(SDL_SCANCODE_F1);
    play->Frame(0.06f);
    play->Release(SDL_SCANCODE_F1);
    ASSERT_EQ(camera->mode, 0);
    const vzVec3 first = CameraInCar();
    const double firstShare = CarShare();
    play->Run(1.0f);
    const vzVec3 settled = CameraInCar();
    ASSERT_GT(settled.z, 0.0f) << "the chase view is not behind the car";
    EXPECT_LT((first - settled).Length(), 0.05f * settled.Length())
        << "the first frame's camera stands at " << first.x << ", " << first.y << ", " << first.z
        << " in the car's frame, the view's at " << settled.x << ", " << settled.y << ", " << settled.z;
    EXPECT_LT(firstShare, CarShare() + 0.05) << "the car covers " << firstShare * 100.0 << "% of the first frame";
}

}  // namespace
