// The computer drivers' decision rules: the AI's target choice, the chase speed rule with its
// stuck timing, and the weapon rules by class.
#include <gtest/gtest.h>

#include <vector>

#include "game/drivers/ai_rules.h"
#include "game/world/game_names.h"

namespace {

// Feeds each list of offers to a chooser in order, the way a driver would go through its
// candidates, and checks which handle is left as the best.
TEST(AIRules, TargetChoiceWeighsFirstThenDistance) {
    struct Offer {
        int32_t handle;
        float weight;
        // Squared distances sort in the same order as plain ones, so no root is needed: 10000 is
        // 100 units away, 400 is 20.
        float distanceSq;
    };
    struct Case {
        const char* what;
        std::vector<Offer> offers;
        // 0 means that no offer was taken, so the offers use handles from 1 up.
        int32_t chosen;
    } cases[] = {
        {"heavier beats nearer", {{1, 1.0f, 100.0f}, {2, 2.0f, 10000.0f}}, 2},
        {"heavier first stays", {{2, 2.0f, 10000.0f}, {1, 1.0f, 100.0f}}, 2},
        {"equal weight: nearer", {{1, 1.0f, 900.0f}, {2, 1.0f, 400.0f}, {3, 1.0f, 600.0f}}, 2},
        {"equal weight and distance: first", {{1, 1.0f, 400.0f}, {2, 1.0f, 400.0f}}, 1},
        {"weight 0 is no target", {{1, 0.0f, 1.0f}}, 0},
        {"nothing offered", {}, 0},
    };
    for (const Case& c : cases) {
        // A fresh chooser for each case, since it carries the best offer so far from one Beats to
        // the next. On a full tie the later offer must not beat the earlier one, which keeps
        // handle 1 in the equal case.
        vzTargetChooser chooser;
        for (const Offer& o : c.offers)
            if (chooser.Beats(o.weight, o.distanceSq)) chooser.Take(o.handle, o.weight, o.distanceSq);
        EXPECT_EQ(chooser.best, c.chosen) << c.what;
    }
}

TEST(AIRules, ChaseSpeedSlowsForTightTurnsAndStopsAtTheLimit) {
    struct Case {
        // The excess is the turn demanded beyond full lock. The rows scale it by 6 to get e: 0.1
        // gives 0.6 and a throttle of (1 - 0.6) x 0.5 = 0.2; 0.25 gives 1.5 and a brake of 0.5;
        // 1.0 gives 6, with the brake capped at 1.
        float speed, excess, throttle, brake;
    } cases[] = {
        {5.0f, 1.0f, 0.5f, 0.0f},  // slow: full throttle level whatever the turn
        {50.0f, 0.0f, 0.5f, 0.0f},  // within full lock
        {50.0f, 0.1f, 0.2f, 0.0f},  // e = 0.6: throttle (1 - e) x level
        {50.0f, 0.25f, 0.0f, 0.5f},  // e = 1.5: brake e - 1
        {50.0f, 1.0f, 0.0f, 1.0f},   {120.0f, 0.0f, 0.0f, 0.0f},  // at the limit: coast
        {120.0f, 0.25f, 0.0f, 0.5f},
    };
    for (const Case& c : cases) {
        // Both timers are passed by reference and updated by the call, so they start at zero for
        // each case; otherwise time gathered in one row could send a later one into reverse.
        float stuck = 0.0f, reverse = 0.0f;
        const vzChaseSpeed out = ChaseSpeed(c.speed, c.excess, 100.0f, 0.5f, 0.1f, stuck, reverse);
        EXPECT_NEAR(out.throttle, c.throttle, 1e-5f) << c.speed << " " << c.excess;
        EXPECT_NEAR(out.brake, c.brake, 1e-5f) << c.speed << " " << c.excess;
        EXPECT_FALSE(out.reverse);
    }
}

TEST(AIRules, AStuckCarBacksOutForThreeSecondsThenTriesForwardAgain) {
    const float dt = 0.1f;
    float stuck = 0.0f, reverse = 0.0f;
    std::vector<bool> reversing;
    // Standing still throughout: 3 s forward, 3 s back, 3 s forward again, and so on.
    for (int i = 0; i < 130; ++i) reversing.push_back(ChaseSpeed(0.0f, 0.0f, 100.0f, 0.8f, dt, stuck, reverse).reverse);
    // Index of the first step after from whose direction differs, or the vector's size if there is
    // none. A missing change thus shows up as a phase of the wrong length in the checks below.
    auto firstChange = [&](size_t from) {
        for (size_t i = from + 1; i < reversing.size(); ++i)
            if (reversing[i] != reversing[from]) return i;
        return reversing.size();
    };
    const size_t backs = firstChange(0);
    EXPECT_FALSE(reversing[0]);
    // The tolerance is just over one step of 0.1 s, as the summed float time may cross the 3 s
    // mark a step early or late.
    EXPECT_NEAR(static_cast<float>(backs) * dt, 3.1f, 0.11f);  // stuck time over 3 s
    const size_t forwards = firstChange(backs);
    EXPECT_NEAR(static_cast<float>(forwards - backs) * dt, 3.0f, 0.11f);
    const size_t again = firstChange(forwards);
    EXPECT_NEAR(static_cast<float>(again - forwards) * dt, 3.1f, 0.11f);
    // Reversing takes the throttle level; moving again clears the stuck time.
    float s = 2.5f, r = 0.0f;
    ChaseSpeed(20.0f, 0.0f, 100.0f, 0.8f, dt, s, r);
    EXPECT_EQ(s, 0.0f);
    // With time left on the reverse timer the car backs out although its stuck time is 0; the call
    // takes one step off, 1.0 to 0.9.
    r = 1.0f;
    const vzChaseSpeed back = ChaseSpeed(0.0f, 0.0f, 100.0f, 0.8f, dt, s, r);
    EXPECT_TRUE(back.reverse);
    EXPECT_EQ(back.throttle, 0.8f);
    EXPECT_EQ(back.brake, 0.0f);
    EXPECT_NEAR(r, 0.9f, 1e-6f);
}

TEST(AIRules, WeaponRulesByClass) {
    using D = vzWeaponDecision;
    struct Case {
        const char* what;
        int32_t weapon;
        // The alignment runs from 1, target straight ahead, to -1, straight behind.
        float align, speed, distance, targetSpeed;
        D::Action action;
        // -1 marks a decision that sets no cooldown, which includes switching the mini gun on or
        // off.
        float cooldown;
        // The mine rows expect distance over target speed, held between 1 and 10 s: 300 / 100 = 3,
        // 60 / 300 = 0.2 raised to 1, 3000 / 100 = 30 cut to 10. A standing target gets the full
        // 10.
        float mineDelay;
    } cases[] = {
        {"rocket fires ahead", names::vzCarRocket.id, 0.9f, 150.0f, 200.0f, 0.0f, D::kFire, 5.0f, 0.0f},
        {"rocket needs alignment", names::vzCarRocket.id, 0.75f, 150.0f, 200.0f, 0.0f, D::kNone, -1.0f, 0.0f},
        {"rocket needs speed", names::vzCarRocket.id, 0.9f, 90.0f, 200.0f, 0.0f, D::kNone, -1.0f, 0.0f},
        {"rocket needs distance", names::vzCarRocket.id, 0.9f, 150.0f, 140.0f, 0.0f, D::kNone, -1.0f, 0.0f},
        {"air strike always", names::vzCarAirStrike.id, -1.0f, 0.0f, 0.0f, 0.0f, D::kFire, 10.0f, 0.0f},
        {"missile in its wider cone", names::vzCarMissile.id, 0.75f, 150.0f, 200.0f, 0.0f, D::kFire, 10.0f, 0.0f},
        {"missile too close", names::vzCarMissile.id, 0.75f, 150.0f, 100.0f, 0.0f, D::kNone, -1.0f, 0.0f},
        {"mini gun in the cone", names::vzCarMiniGun.id, 0.71f, 0.0f, 10.0f, 0.0f, D::kMiniGunOn, -1.0f, 0.0f},
        {"mini gun outside it", names::vzCarMiniGun.id, 0.69f, 500.0f, 500.0f, 0.0f, D::kMiniGunOff, -1.0f, 0.0f},
        {"mine behind", names::vzCarMine.id, -0.8f, 150.0f, 300.0f, 100.0f, D::kLayMines, 5.0f, 3.0f},
        {"mine fuse at least 1 s", names::vzCarMine.id, -0.8f, 150.0f, 60.0f, 300.0f, D::kLayMines, 5.0f, 1.0f},
        {"mine fuse at most 10 s", names::vzCarMine.id, -0.8f, 150.0f, 3000.0f, 100.0f, D::kLayMines, 5.0f, 10.0f},
        {"mine for a standing target", names::vzCarMine.id, -0.8f, 150.0f, 300.0f, 0.0f, D::kLayMines, 5.0f, 10.0f},
        {"no mine ahead", names::vzCarMine.id, 0.8f, 150.0f, 300.0f, 100.0f, D::kNone, -1.0f, 0.0f},
        {"flamer never", names::vzCarFlamer.id, 1.0f, 0.0f, 10.0f, 0.0f, D::kNone, -1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const D d = DecideWeapon(c.weapon, c.align, c.speed, c.distance, c.targetSpeed);
        EXPECT_EQ(d.action, c.action) << c.what;
        EXPECT_EQ(d.cooldown, c.cooldown) << c.what;
        // The delay is a computed quotient and gets a tolerance, while the cooldowns are fixed
        // values and are compared exactly.
        EXPECT_NEAR(d.mineDelay, c.mineDelay, 1e-5f) << c.what;
    }
}

}  // namespace
