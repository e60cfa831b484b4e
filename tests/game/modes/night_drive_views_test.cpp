// What the player sees from the car in the night drive: the fifth story mission played as the
// program plays it (the demo city and data, the script, the real human driver reading the view
// keys, the game camera in the Coupe's own camera set-ups), with the game module's frames drawn by
// the real Direct3D 9 driver and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/vehicles/car_light.h"
#include "game/vehicles/car_math.h"
#include "game/vehicles/vehicle_def.h"
#include "tests/game/modes/mission_view.h"

namespace {

using missionview::Blue;
using missionview::Green;
using missionview::kViewHeight;
using missionview::kViewWidth;
using missionview::Red;

constexpr float kRadiansPerDegree = 3.14159265f / 180.0f;
// The height of the city's ground, where its streets lie.
constexpr float kGround = 0.0f;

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

    // The way the car faces, level: a unit vector on the ground (the car's front is its -z).
    vzVec3 Front() {
        vzVec3 front = car->LocalToWorld({0, 0, -1}) - car->LocalToWorld({0, 0, 0});
        front.y = 0.0f;
        front.Normalize();
        return front;
    }
    // The same seen from above: degrees clockwise from north (+z; east is +x), -180 to 180.
    float Heading() {
        const vzVec3 front = Front();
        return std::atan2(front.x, front.z) / kRadiansPerDegree;
    }
    // How far the car faces from the heading, in degrees (0 to 180).
    float OffHeading(float heading) { return std::fabs(std::remainder(Heading() - heading, 360.0f)); }

    // The car at rest where the city's westmost street (x = -600) crosses the street along
    // z = 200, with open road all round it for more than a hundred units, facing the heading; the
    // camera put in place at once.
    void PutOnTheCrossing(float heading) {
        car->Place({-600.0f, 0.0f, 200.0f}, carmath::RotationY((heading + 180.0f) * kRadiansPerDegree), {});
        car->body->SetAngularVelocity({});
        camera->Snap();
        play->Run(0.5f);
    }

    // The frame drawn, and what the headlight beam adds to it: drawn again with the projector off
    // (nothing else changes between the two), the gain in brightness of each pixel. The light must
    // be on and drawn once.
    void DrawBeam() {
        vzCarLight* light = car->headlight;
        ASSERT_NE(light, nullptr);
        ASSERT_EQ(light->on, 1) << "the headlights are off";
        const int32_t draws = light->draws;
        light->on = 0;
        Draw();
        const std::vector<uint32_t> dark = pixels;
        light->on = 1;
        Draw();
        ASSERT_EQ(light->draws, draws + 1) << "the beam was not drawn";
        gain.assign(pixels.size(), 0);
        for (size_t i = 0; i < pixels.size(); ++i) {
            const uint32_t a = pixels[i], b = dark[i];
            gain[i] = std::max(0, (Red(a) + Green(a) + Blue(a) - Red(b) - Green(b) - Blue(b)) / 3);
        }
    }

    // The beam's mean gain round the road point in the picture (5 x 5 pixels); -1 when it lies
    // out of the picture or behind the camera.
    double BeamAt(const vzVec3& road) const {
        if (road.Transform(camera->view).z <= 0.0f) return -1.0;
        const vzVec2 at = camera->Project(road);
        const int cx = static_cast<int>(at.x), cy = static_cast<int>(at.y);
        if (cx < 2 || cy < 2 || cx >= kViewWidth - 2 || cy >= kViewHeight - 2) return -1.0;
        int sum = 0;
        for (int y = cy - 2; y <= cy + 2; ++y)
            for (int x = cx - 2; x <= cx + 2; ++x) sum += gain[static_cast<size_t>(y * kViewWidth + x)];
        return sum / 25.0;
    }

    // Where the beam lies on the road round the car: the points of a grid on the ground (10
    // apart, out to 100 before and behind the car's middle and 60 to either side) that show in
    // the picture and that the beam brightens. Those past the car's nose and within 35 degrees of
    // its axis are ahead of it; the rest lie beside or behind it.
    struct Spread {
        int ahead = 0;
        int elsewhere = 0;
    };
    Spread BeamSpread() {
        const vzVehicleDef& def = *car->definition;
        const float nose = def.boxHalfExtents.z - def.boxCentre.z;  // the front is the car's -z
        const vzVec3 middle = car->GetPosition();
        const vzVec3 front = Front();
        const vzVec3 right{front.z, 0.0f, -front.x};
        Spread spread;
        for (float along = -100.0f; along <= 100.0f; along += 10.0f)
            for (float side = -60.0f; side <= 60.0f; side += 10.0f) {
                vzVec3 road = middle + front * along + right * side;
                road.y = kGround;
                if (BeamAt(road) < 8.0) continue;
                const bool ahead = along > nose && std::fabs(side) <= along * std::tan(35.0f * kRadiansPerDegree);
                ++(ahead ? spread.ahead : spread.elsewhere);
            }
        return spread;
    }

    // The beam lies on the road ahead of the car and nowhere else.
    void ExpectBeamAhead(const char* view) {
        SCOPED_TRACE(view);
        const Spread spread = BeamSpread();
        EXPECT_GE(spread.ahead, 3) << "the beam does not light the road ahead of the car";
        EXPECT_EQ(spread.elsewhere, 0) << "the beam lights the road beside or behind the car";
    }

    std::vector<int> gain;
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

// The headlight beam goes the way the car faces. On a crossing, turned every way: the bumper
// view (F3) looks down the lit road, and the chase view (F1) shows the beam before the car, not
// beside it or on the road between the car and the camera. The first heading comes again last.
TEST_F(NightDriveViews, TheBeamLightsTheRoadAheadWhicheverWayTheCarFaces) {
    for (float heading : {0.0f, 45.0f, 90.0f, 180.0f, -90.0f, 0.0f}) {
        SCOPED_TRACE(heading);
        ChooseView(SDL_SCANCODE_F3);
        ASSERT_EQ(camera->mode, 2);
        PutOnTheCrossing(heading);
        ASSERT_LT(OffHeading(heading), 1.0f);
        DrawBeam();
        ExpectBeamAhead("bumper view");
        EXPECT_GT(LitShare(), 0.5) << "the road below the bumper view is dark";
        ChooseView(SDL_SCANCODE_F1);
        ASSERT_EQ(camera->mode, 0);
        ASSERT_LT(OffHeading(heading), 1.0f) << "the car turned";
        DrawBeam();
        ExpectBeamAhead("chase view");
    }
}

// The same through a right turn the car drives itself: from the start north along the street at
// x = -200 into its crossing with the street along z = 200, then the right arrow held until the car
// has turned a right angle onto that street, east. The beam stays before the car halfway through
// the turn and after it.
TEST_F(NightDriveViews, TheBeamTurnsWithTheCarThroughARightTurn) {
    ChooseView(SDL_SCANCODE_F3);
    ASSERT_EQ(camera->mode, 2);
    ASSERT_LT(OffHeading(0.0f), 1.0f) << "the car does not start facing north";
    // The crossing begins at the blocks' faces, z = 80; the car turns from 40 units inside it.
    const float crossing = 120.0f;
    play->Press(SDL_SCANCODE_UP);
    play->Run(10.0f, {}, [&] { return car->GetPosition().z > crossing; });
    ASSERT_GT(car->GetPosition().z, crossing) << "the car did not reach the crossing";
    play->Release(SDL_SCANCODE_UP);
    play->Press(SDL_SCANCODE_RIGHT);
    for (float turned : {45.0f, 80.0f}) {
        SCOPED_TRACE(turned);
        play->Run(5.0f, {}, [&] { return Heading() >= turned; });
        ASSERT_GE(Heading(), turned) << "the car did not turn";
        ASSERT_LT(Heading(), turned + 15.0f);
        DrawBeam();
        ExpectBeamAhead("bumper view");
        EXPECT_GT(LitShare(), 0.5) << "the road below the bumper view is dark";
    }
    play->Release(SDL_SCANCODE_RIGHT);
    ChooseView(SDL_SCANCODE_F1);
    ASSERT_EQ(camera->mode, 0);
    EXPECT_LT(OffHeading(90.0f), 15.0f);
    DrawBeam();
    ExpectBeamAhead("chase view");
}

// The bumper (F3) and bonnet (F4) views with the car's nose pressed against a wall: a building's
// face and the city's edge wall, head on and at 45 degrees, the car driven into it and come to
// rest. The camera stays on the car's side of the wall's face, farther from it than the corners of
// its near plane, and the view shows the wall with the beam on it. (The bumper set-up stands a
// little ahead of the nose: pressed against a wall the camera stood inside it, and the view showed
// the sky beyond the edge wall, or the street behind the building.)
TEST_F(NightDriveViews, TheBumperAndBonnetViewsShowTheWallTheNoseIsAgainst) {
    struct Wall {
        const char* name;
        float x;  // the car's x at the start
        float face;  // the z of the wall's face, across the car's way north
        float heading;
    } const walls[] = {
        {"the edge wall, head on", -600.0f, 995.0f, 0.0f},
        {"the edge wall, at 45 degrees", -600.0f, 995.0f, 45.0f},
        {"a building, head on", -400.0f, 320.0f, 0.0f},
        {"a building, at 45 degrees", -440.0f, 320.0f, 45.0f},
    };
    const vzVehicleDef& def = *car->definition;
    for (const Wall& wall : walls) {
        SCOPED_TRACE(wall.name);
        // Set down short of the wall, driven into it, and left to stop.
        const float reach = (def.boxHalfExtents.z - def.boxCentre.z) * std::cos(wall.heading * kRadiansPerDegree) +
                            def.boxHalfExtents.x * std::sin(wall.heading * kRadiansPerDegree);
        car->Place({wall.x, 0.0f, wall.face - reach - 2.0f},
                   carmath::RotationY((wall.heading + 180.0f) * kRadiansPerDegree), {});
        car->body->SetAngularVelocity({});
        play->Press(SDL_SCANCODE_UP);
        play->Run(0.5f);
        play->Release(SDL_SCANCODE_UP);
        play->Run(1.5f);
        // The case: the nose at rest against the wall, the car turned as it was set down.
        float nose = -1e9f;
        for (float side : {-1.0f, 1.0f})
            nose = std::max(nose, car->LocalToWorld({side * def.boxHalfExtents.x, def.boxCentre.y,
                                                     def.boxCentre.z - def.boxHalfExtents.z})
                                      .z);
        ASSERT_GT(nose, wall.face - 3.0f) << "the nose is not at the wall";
        ASSERT_LT(car->GetVelocity().Length() * 0.36f, 1.0f) << "the car has not stopped";
        ASSERT_LT(OffHeading(wall.heading), 10.0f) << "the car turned along the wall";
        for (SDL_Scancode key : {SDL_SCANCODE_F3, SDL_SCANCODE_F4}) {
            SCOPED_TRACE(key == SDL_SCANCODE_F3 ? "bumper view" : "bonnet view");
            ChooseView(key);
            ASSERT_EQ(camera->mode, key == SDL_SCANCODE_F3 ? 2 : 3);
            const float t = std::tan(0.5f * camera->fov);
            const float corner = camera->nearClip * std::sqrt(1.0f + t * t * (1.0f + camera->aspect * camera->aspect));
            EXPECT_LT(camera->Position().z, wall.face - corner) << "the camera stands in the wall";
            DrawBeam();
            size_t lit = 0;
            for (int g : gain) lit += g >= 8 ? 1 : 0;
            EXPECT_GT(static_cast<double>(lit) / static_cast<double>(gain.size()), 0.1)
                << "the beam does not show on the wall";
        }
    }
}

}  // namespace
