// What the player sees of the first race by day from the chase view: the four racers on the grid
// with their lights on and every car's headlight projector shown do not glare over the street, and
// the player's car that slides on the straight (the change from first to second gear at full
// throttle, and hard braking from speed) stays in sight inside its own tyre smoke, which leaves
// most of the picture's middle clear.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/rand.h"
#include "game/effects/emitters.h"
#include "game/vehicles/car_light.h"
#include "game/vehicles/vehicle_def.h"
#include "tests/game/modes/mission_view.h"
#include "tests/game/modes/race_racers.h"

namespace {

using missionview::Blue;
using missionview::Green;
using missionview::kViewHeight;
using missionview::kViewWidth;
using missionview::Red;

// Glare: washed out to white or to a pale tint of any hue: its two brightest channels near the
// top (a warm white lamp's glare keeps its blue lower, a cold one its red). The city by day has no
// such pixel: its brightest, the sky over the streets, is a deeper warm yellow (about 228/219/169).
bool Glare(uint32_t p) {
    const int high = std::max({Red(p), Green(p), Blue(p)});
    const int mid = Red(p) + Green(p) + Blue(p) - high - std::min({Red(p), Green(p), Blue(p)});
    return high >= 235 && mid >= 205;
}
// Smoke grey: a light, colourless grey. The street is a dark grey, the buildings and the sky are
// warm colours.
bool SmokeGrey(uint32_t p) {
    const int low = std::min({Red(p), Green(p), Blue(p)}), high = std::max({Red(p), Green(p), Blue(p)});
    return high - low <= 24 && low >= 100;
}
bool WashedOut(uint32_t p) { return Glare(p) || SmokeGrey(p); }
// The player's red Coupe's paint (and its red lamps), lit or in shade.
bool CarRed(uint32_t p) { return Red(p) >= 100 && Red(p) * 2 >= Green(p) * 3 && Red(p) * 2 >= Blue(p) * 3; }

class RaceViews : public missionview::MissionViewTest {
protected:
    void SetUp() override {
        MissionViewTest::SetUp();
        if (HasFatalFailure()) return;
        // The detail setting that lets every car throw its beam.
        savedDetail_ = CarLightDetail();
        CarLightDetail() = 3;
        // The first race's racers as the select menu puts them: the player in a Coupe.
        racetest::PutRacers(*play->game, {u"Coupe", u"Truck", u"Buggy", u"Truck"});
        StartMission(u"Scripts\\Mission01.vzScript");
        ASSERT_EQ(play->All<vzCar>().size(), 4u);
        ASSERT_EQ(camera->mode, 0) << "the race starts in the chase view";
    }
    void TearDown() override {
        CarLightDetail() = savedDetail_;
        MissionViewTest::TearDown();
    }

    // The share of a rectangle's pixels that pass the test, in the last frame.
    template <class Test>
    double ShareOf(int left, int top, int right, int bottom, Test&& is) const {
        int hits = 0, all = 0;
        for (int y = std::max(top, 0); y < std::min(bottom, kViewHeight); ++y)
            for (int x = std::max(left, 0); x < std::min(right, kViewWidth); ++x, ++all) hits += is(At(x, y)) ? 1 : 0;
        return all > 0 ? static_cast<double>(hits) / all : 0.0;
    }
    // The middle of the view: the middle half of the picture across and down, where the road
    // ahead and the player's car are.
    double MiddleWashedOut() const {
        return ShareOf(kViewWidth / 4, kViewHeight / 4, kViewWidth * 3 / 4, kViewHeight * 3 / 4, WashedOut);
    }

    // The rectangle of the picture that the player's car body covers: its chassis box's corners
    // projected by the game camera.
    struct Rect {
        int left = kViewWidth, top = kViewHeight, right = 0, bottom = 0;
    };
    Rect CarRect() const {
        const vzVehicleDef& def = *car->definition;
        Rect r;
        for (int i = 0; i < 8; ++i) {
            const vzVec3 corner{def.boxCentre.x + ((i & 1) ? 1.0f : -1.0f) * def.boxHalfExtents.x,
                                def.boxCentre.y + ((i & 2) ? 1.0f : -1.0f) * def.boxHalfExtents.y,
                                def.boxCentre.z + ((i & 4) ? 1.0f : -1.0f) * def.boxHalfExtents.z};
            const vzIntPoint at = camera->Project(car->LocalToWorld(corner)).ToPoint();
            r.left = std::min(r.left, at.x), r.right = std::max(r.right, at.x + 1);
            r.top = std::min(r.top, at.y), r.bottom = std::max(r.bottom, at.y + 1);
        }
        return r;
    }

    // The share of the car's red body that stays red through its tyre smoke: the frame drawn
    // without the smoke group's puffs and with them, the red pixels of the car's rectangle in the
    // first that are still red in the second. Leaves the frame with the smoke in `pixels`.
    double CarSeenThroughSmoke() {
        vzSmokeMaker* smoke = SmokeMaker();
        std::vector<uint16_t> flags;
        for (vzParticle* p : smoke->Live()) {
            flags.push_back(p->flags);
            p->flags &= static_cast<uint16_t>(~vzParticle::FlagVisible);
        }
        Draw();
        const std::vector<uint32_t> clear = pixels;
        for (size_t i = 0; i < flags.size(); ++i) smoke->Live()[i]->flags = flags[i];
        Draw();
        const Rect r = CarRect();
        EXPECT_TRUE(r.left >= 0 && r.right <= kViewWidth && r.top >= 0 && r.bottom <= kViewHeight)
            << "the car is not in the picture: " << r.left << " " << r.top << " " << r.right << " " << r.bottom;
        int all = 0, red = 0, kept = 0;
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, kViewHeight); ++y)
            for (int x = std::max(r.left, 0); x < std::min(r.right, kViewWidth); ++x, ++all) {
                const bool before = CarRed(clear[static_cast<size_t>(y * kViewWidth + x)]);
                red += before ? 1 : 0;
                kept += before && CarRed(At(x, y)) ? 1 : 0;
            }
        EXPECT_GT(red, all / 3) << "the car's body is not seen even without the smoke";
        return red > 0 ? static_cast<double>(kept) / red : 0.0;
    }

    // For a second of driving from now on, the engine's random numbers started from `seed`, a
    // look every tenth of a second: the least share of the car seen through its smoke, the largest
    // share of the middle washed out; and, after every step, whether the car slid by its own
    // rules (a wheel lays a tyre mark) and whether puffs of smoke lay at its wheels.
    struct Looks {
        double carSeen = 1.0, washedOut = 0.0;
        bool slid = false, smoked = false;
    };
    Looks LookForASecond(unsigned seed) {
        Looks looks;
        vzSrand(seed);
        const auto afterStep = [&] {
            for (const vzCarWheel& wheel : car->wheels) {
                looks.slid = looks.slid || wheel.skidMarks != nullptr;
                const vzVec3 at = wheel.sphere->GetPosition();
                for (const vzParticle* p : SmokeMaker()->Live())
                    looks.smoked = looks.smoked || (p->position - at).Length() < kPuffReach;
            }
        };
        for (int look = 0; look < 10; ++look) {
            play->Run(0.1f, afterStep);
            looks.carSeen = std::min(looks.carSeen, CarSeenThroughSmoke());
            looks.washedOut = std::max(looks.washedOut, MiddleWashedOut());
        }
        return looks;
    }
    // A puff starts within a unit of its wheel and drifts at most some 30 units a second; the car
    // moves on by a few units a step. Another car's smoke lies farther off.
    static constexpr float kPuffReach = 5.0f;

    // Full throttle from the start line along the street (north, +z) until the car is in the
    // gear. Below the speed at which the Coupe's full lock makes it slide, an arrow key held
    // while the car points off north keeps it on its way; above it, the keys are left alone.
    bool AccelerateToGear(int32_t gear, float seconds) {
        play->Press(SDL_SCANCODE_UP);
        play->Run(
            seconds,
            [&] {
                const vzVec3 c = car->GetPosition(), f = car->LocalToWorld({0, 0, -1}) - c;
                const bool slow = car->GetVelocity().Length() < kSteerFreeSpeed;
                Hold(SDL_SCANCODE_LEFT, slow && f.x > 0.01f);
                Hold(SDL_SCANCODE_RIGHT, slow && f.x < -0.01f);
            },
            [&] { return car->gear >= gear; });
        Hold(SDL_SCANCODE_LEFT, false);
        Hold(SDL_SCANCODE_RIGHT, false);
        return car->gear >= gear;
    }
    void Hold(SDL_Scancode key, bool down) {
        if (down)
            play->Press(key);
        else
            play->Release(key);
    }
    // Full lock does not make the Coupe slide below some 157 units a second (0.6 x (1 - grip)
    // stays under 0.25 there).
    static constexpr float kSteerFreeSpeed = 140.0f;

    int32_t savedDetail_ = 1;
};

// The grid at the start, every car's beam on: the beams brighten little of the picture (a pool
// before each car, not wedges across the street) and turn nothing into glare, white or warm.
TEST_F(RaceViews, TheGridsBeamsDoNotGlareByDay) {
    for (vzCar* c : play->All<vzCar>()) {
        ASSERT_NE(c->headlight, nullptr);
        EXPECT_NE(c->headlight->on, 0);
    }
    Draw();  // the first frame of the race, before the sky is drawn
    CarLightDetail() = 0;
    Draw();
    const std::vector<uint32_t> unlit = pixels;
    CarLightDetail() = 3;
    const int32_t draws = car->headlight->draws;
    Draw();
    EXPECT_GT(car->headlight->draws, draws) << "the beams are drawn";
    int brightened = 0, glaring = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t a = pixels[i], b = unlit[i];
        brightened += Red(a) + Green(a) + Blue(a) - Red(b) - Green(b) - Blue(b) > 120 ? 1 : 0;
        glaring += Glare(a) && !Glare(b) ? 1 : 0;
    }
    const double lit = static_cast<double>(brightened) / static_cast<double>(pixels.size());
    const double glare = static_cast<double>(glaring) / static_cast<double>(pixels.size());
    std::printf("grid: brightened %.3f, glare %.3f, middle washed out %.3f\n", lit, glare, MiddleWashedOut());
    EXPECT_LT(lit, 0.05) << "the beams brighten much of the picture";
    EXPECT_LT(glare, 0.005) << "the beams glare";
    EXPECT_LT(MiddleWashedOut(), 0.05);
}

// Sliding on the straight by the car's own rules (the engine-speed jump at the change into second
// gear, hard braking for a second until the car stands): the tyre smoke shows, the car's red body
// stays red through it (a haze may pale it a little) and at most a fifth of the picture's middle
// turns smoke grey (a haze about the car lightens the street round it; a dense puff greys most of
// the middle at the gear change and nearly all of it under the brakes).
//
// Each puff's place and drift come from the engine's random numbers, whose state when the car
// starts to slide depends on every draw the race made before (the rivals' driving, their sparks
// and smoke). The look is taken with several sequences: the one a fresh program starts with
// (seed 1) and those that gave the densest smoke of the first 120 seeds.
class RaceViewsInSmoke : public RaceViews, public ::testing::WithParamInterface<unsigned> {};

TEST_P(RaceViewsInSmoke, TheCarStaysInSightInItsOwnTyreSmoke) {
    ASSERT_TRUE(AccelerateToGear(2, 20.0f)) << "no change into second gear";
    const Looks gearChange = LookForASecond(GetParam());
    std::printf("gear change: car seen %.3f, middle washed out %.3f\n", gearChange.carSeen, gearChange.washedOut);
    EXPECT_TRUE(gearChange.slid) << "no slide at the gear change";
    EXPECT_TRUE(gearChange.smoked) << "no smoke at the gear change";
    EXPECT_GT(gearChange.carSeen, 0.8);
    EXPECT_LT(gearChange.washedOut, 0.2);

    play->Run(0.5f);
    play->Release(SDL_SCANCODE_UP);
    play->Press(SDL_SCANCODE_DOWN);
    const Looks braking = LookForASecond(GetParam());
    play->Release(SDL_SCANCODE_DOWN);
    std::printf("braking: car seen %.3f, middle washed out %.3f\n", braking.carSeen, braking.washedOut);
    EXPECT_TRUE(braking.slid) << "no slide under the brakes";
    EXPECT_TRUE(braking.smoked) << "no smoke under the brakes";
    EXPECT_GT(braking.carSeen, 0.8);
    EXPECT_LT(braking.washedOut, 0.2);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RaceViewsInSmoke, ::testing::Values(1u, 26u, 49u, 81u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return "seed" + std::to_string(info.param);
                         });

}  // namespace
