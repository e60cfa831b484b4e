// Blasts under the rocket duel's two rivals ("Scripts\Mission02.vzScript") while their computer
// drivers chase the player's car through the demo city: mines under them and rockets on their
// sides, one every few seconds for a minute. Nobody turns a computer driver's car back onto its
// wheels; the demo cars' shapes must do it. A rival that a blast leaves on its roof or its side is
// rare, and it rolls back onto its wheels within a few seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/rand.h"
#include "game/drivers/ai_driver.h"
#include "game/drivers/driver.h"
#include "game/effects/explosion.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_math.h"
#include "tests/support/mission_game.h"

namespace {

using testsupport::MissionGame;

float UpOf(vzCar& car) { return carmath::Rotate({0.0f, 1.0f, 0.0f}, car.GetOrientation()).y; }

TEST(RivalBlasts, ARivalRarelyLandsOnItsRoofAndRollsBackOntoItsWheels) {
    // A blast every this many seconds, this many in all (the rivals take turns).
    constexpr float kEvery = 3.0f;
    constexpr int32_t kBlasts = 40;
    // At most this share of the blasts leaves a rival on its roof or its side, and none for longer
    // than this.
    constexpr double kMostLanded = 0.2;
    constexpr float kLongest = 3.0f;
    MissionGame play;
    if (!play.loaded) GTEST_SKIP() << "no demo data";
    play.Start(u"Scripts\\Mission02.vzScript");
    vzCar* player = play.FirstCar();
    ASSERT_NE(player, nullptr);
    // The fly-in, then the fight: the rivals' computer drivers take their cars.
    play.Run(30.0f, {}, [&] { return play.All<vzAIDriver>().size() >= 2; });
    std::vector<vzCar*> rivals;
    for (vzCar* car : play.All<vzCar>())
        if (car != player) rivals.push_back(car);
    ASSERT_EQ(rivals.size(), 2u);
    // Only the blasts' pushes count here: nobody is wrecked (a rival is whole again before each
    // blast).
    player->invulnerable = 1;
    for (vzCar* rival : rivals) {
        // The case: computer drivers drive the rivals, and nobody rights their cars.
        vzDriver* driver = nullptr;
        for (vzDriver* d : play.All<vzDriver>())
            if (d->GetCar() == rival) driver = d;
        ASSERT_NE(driver, nullptr);
        ASSERT_EQ(driver->personDriven, 0);
    }
    vzSrand(7);
    int32_t landed = 0, reached = 0;
    float longest = 0.0f;
    std::string story;
    for (int32_t n = 0; n < kBlasts; ++n) {
        vzCar& rival = *rivals[static_cast<size_t>(n % 2)];
        const vzVehicleDef& def = *rival.definition;
        const vzVec3& c = def.boxCentre;
        const vzVec3& h = def.boxHalfExtents;
        // A mine somewhere under the car, or a rocket somewhere on one of its sides.
        const bool mine = n % 4 < 2;
        vzVec3 local;
        if (mine) {
            local = {RandomRange(-h.x, h.x), -def.groundOffset, RandomRange(-h.z, h.z)};
        } else {
            const float side = vzRand() % 2 == 0 ? -1.0f : 1.0f;
            local = {c.x + side * h.x, c.y + RandomRange(-h.y, h.y), c.z + RandomRange(-h.z, h.z)};
        }
        CreateExplosion(nullptr, rival.LocalToWorld(local), {0.0f, 1.0f, 0.0f},
                        mine ? kExplosionMine : kExplosionRocket, 0, rival.id);
        rival.health = rival.maxHealth;
        float over = 0.0f, longestOver = 0.0f;
        play.Run(kEvery, [&] {
            over = UpOf(rival) < 0.1f ? over + MissionGame::kStep : 0.0f;
            longestOver = std::max(longestOver, over);
        });
        // The case: the blast went off by the rival and pushed it (its push hurts the car).
        if (rival.health < rival.maxHealth) ++reached;
        if (longestOver > 0.0f) {
            ++landed;
            story += " " + std::to_string(n) + ":" + std::to_string(longestOver);
        }
        longest = std::max(longest, longestOver);
        // A rival still over when the next blast is due lies there longer than the test allows.
        EXPECT_GT(UpOf(rival), 0.1f) << "blast " << n << " left the rival on its roof or side";
    }
    std::printf("%d of %d blasts turned a rival over (blast:seconds%s)\n", landed, kBlasts, story.c_str());
    EXPECT_GE(reached, kBlasts * 3 / 4) << "the blasts did not reach the rivals";
    EXPECT_LE(landed, static_cast<int32_t>(kMostLanded * kBlasts)) << story;
    EXPECT_LE(longest, kLongest) << story;
}

}  // namespace
