// How long the story's two fights last, played through the game as a player plays them: the
// rocket duel ("Scripts\Mission02.vzScript") and the chopper hunt ("Scripts\Mission03.vzScript").
// A player who never touches a key loses, by a wreck or by the clock; a keen player who turns to
// the enemy and taps F twice a second (the key held a tenth of a second, as a person presses it)
// wins, but only after a fight of some tens of seconds, and before the clock runs out. Either
// way the game says how the fight ended, and says it a few seconds before the scores cover it, the
// fight's clock standing where it stood as it ended.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/language.h"
#include "game/boss/chopper_boss.h"
#include "game/drivers/driver.h"
#include "game/effects/explosion.h"
#include "game/modes/rush_nodes.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_hooks.h"
#include "game/vehicles/car_math.h"
#include "game/weapons/weapon_kinds.h"
#include "game/world/game_entity.h"
#include "tests/support/mission_end.h"
#include "tests/support/mission_game.h"
#include "tests/support/turn_toward.h"
#include "tools/demodata/demo_set.h"

namespace {

using testsupport::MissionGame;
using testsupport::TurnToward;

struct Fight {
    const char16_t* script;
    float clock;  // seconds from the mission's start to the end of its clock
    const char16_t* wonSays;
};

struct FightEnd {
    bool won = false;
    bool lost = false;
    float seconds = -1.0f;  // from the mission's start to the scores
    float playerHealth = -1.0f;
    vzString lastMessage;  // what the game said last before the scores
    float saidBefore = -1.0f;  // seconds from that message to the scores
    vzString clockWhenSaid;  // the seconds left on the clock's display as it said so, and at the scores
    vzString clockAtScores;
    // What the enemies did once the outcome was said, until the scores: rockets the helicopters
    // launched, steps in which a rival's gun fired, steps in which an enemy car drove into the
    // player's, and the health the player's car lost once it rested again from a second and a
    // half after it (a rocket launched just before may still land, and a car it threw lands later;
    // -1: the car never came to rest before the scores).
    int32_t rocketsAfter = 0;
    int32_t gunStepsAfter = 0;
    int32_t rammingStepsAfter = 0;
    float healthLostAfter = -1.0f;
};

std::ostream& operator<<(std::ostream& out, const FightEnd& e) {
    return out << (e.won    ? "won"
                   : e.lost ? "lost"
                            : "no end")
               << " after " << e.seconds << " s, the player's car at " << e.playerHealth << ", last said \""
               << NarrowFromWide(e.lastMessage) << "\" " << e.saidBefore << " s before the scores, the clock at "
               << NarrowFromWide(e.clockWhenSaid) << " then " << NarrowFromWide(e.clockAtScores) << "; after it "
               << e.rocketsAfter << " rockets, " << e.gunStepsAfter << " steps of gunfire, " << e.rammingStepsAfter
               << " steps of ramming, " << e.healthLostAfter << " health lost";
}

enum class Hands { Idle, FireAhead, AimAndFire };

// Faster than this (units a second, some 7 km/h) a car that touches another drives into it.
constexpr float kRamSpeed = 20.0f;

// The enemy a player aims at: the helicopter while it flies, else the nearest rival car still
// running (none: the player's own position).
vzVec3 Enemy(MissionGame& play, vzCar& player) {
    for (vzChopperBoss* boss : play.All<vzChopperBoss>())
        if (boss->hitPoints > 0.0f && boss->body != nullptr) return boss->GetPosition();
    const vzVec3 at = player.GetPosition();
    vzVec3 nearest = at;
    float best = -1.0f;
    for (vzCar* car : play.All<vzCar>()) {
        if (car == &player || car->health == 0.0f) continue;
        const float d = (car->GetPosition() - at).Length();
        if (best < 0.0f || d < best) best = d, nearest = car->GetPosition();
    }
    return nearest;
}

// Plays the fight until an end node shows its scores: idle, or tapping F twice a second (the car
// left as it stands, or turned toward the enemy between the taps).
FightEnd Play(const Fight& fight, Hands hands) {
    FightEnd end;
    MissionGame play;
    if (!play.loaded) return end;
    vzLanguages::Instance().FindLanguageFiles();
    vzLanguages::Instance().SelectLanguageByName(u"English");
    vzScriptGame* script = play.Start(fight.script);
    const std::vector<vzRushEndGame*> ends = play.All<vzRushEndGame>();
    vzCar* player = play.FirstCar();
    if (ends.empty() || player == nullptr) {
        ADD_FAILURE() << "no end node or no car";
        return end;
    }
    const auto showing = [&] { return testsupport::ShowingScores(ends); };
    const auto ended = [&] { return showing() != nullptr; };
    // What the game last said new, and when.
    testsupport::LastWords said;
    // The enemies once the outcome is said (the message that ends the fight).
    const auto outcome = [&](const vzString& text) {
        return text == vzString(fight.wonSays) || text == vzString(u"Your car is wrecked.") ||
               text.StartsWith(u"Time is up");
    };
    int32_t decidedAt = -1;
    int32_t rocketsAtDecision = 0;
    float healthLater = -1.0f;
    const auto rockets = [&] {
        int32_t fired = 0;
        for (vzChopperBoss* boss : play.All<vzChopperBoss>()) fired += boss->rocketsFired;
        return fired;
    };
    int32_t lastRam = -1;
    const auto previousHit = CarHooks().carHit;
    CarHooks().carHit = [&](vzCar* car, vzObject* other) {
        if (previousHit) previousHit(car, other);
        // An enemy car that drives into the player's (one resting against it does not ram).
        auto* enemy = dynamic_cast<vzCar*>(other);
        if (decidedAt >= 0 && lastRam != play.steps && car == player && enemy != nullptr &&
            enemy->GetVelocity().Length() > kRamSpeed) {
            lastRam = play.steps;
            ++end.rammingStepsAfter;
        }
    };
    const auto listen = [&] {
        said.Listen(*script, play.steps, play.All<vzHUDLink>());
        if (said.step == play.steps && decidedAt < 0 && outcome(said.text)) {
            decidedAt = play.steps;
            rocketsAtDecision = rockets();
            // A helicopter still in the air is caught in the middle of a burst, its next rocket
            // due at once.
            for (vzChopperBoss* boss : play.All<vzChopperBoss>())
                if (boss->hitPoints > 0.0f) boss->burstLeft = 5, boss->shotTimer = 0.0f;
        }
        if (decidedAt < 0) return;
        for (vzCar* car : play.All<vzCar>())
            if (auto* gun = dynamic_cast<vzCarMiniGun*>(car->weapon); gun != nullptr && car != player && gun->firing)
                ++end.gunStepsAfter;
        if (healthLater < 0.0f && play.steps >= decidedAt + 3 * MissionGame::kStepsPerSecond / 2 &&
            player->GetVelocity().Length() < kRamSpeed && LiveExplosions().empty())
            healthLater = player->health;
    };
    const auto aim = [&] {
        listen();
        if (hands == Hands::AimAndFire) TurnToward(play, *player, Enemy(play, *player));
    };
    const int32_t limit = static_cast<int32_t>(fight.clock + 20.0f) * MissionGame::kStepsPerSecond;
    while (!ended() && play.steps < limit) {
        if (hands != Hands::Idle) {
            play.Press(SDL_SCANCODE_F);
            play.Run(0.1f, aim);
            play.Release(SDL_SCANCODE_F);
            play.Run(0.4f, aim, ended);
        } else {
            play.Run(1.0f, listen, ended);
        }
    }
    CarHooks().carHit = previousHit;
    end.rocketsAfter = decidedAt >= 0 ? rockets() - rocketsAtDecision : 0;
    if (healthLater >= 0.0f) end.healthLostAfter = healthLater - player->health;
    if (decidedAt < 0) end.healthLostAfter = 0.0f;
    if (vzRushEndGame* e = showing()) {
        end.won = e->respect > 0;
        end.lost = e->respect < 0;
        end.seconds = static_cast<float>(play.steps) / MissionGame::kStepsPerSecond;
        end.saidBefore = static_cast<float>(play.steps - said.step) / MissionGame::kStepsPerSecond;
        end.clockWhenSaid = said.clock;
    }
    end.playerHealth = player->health;
    end.clockAtScores = testsupport::ClockShown(play.All<vzHUDLink>());
    // The message panel shows the newest message until the scores.
    end.lastMessage = script->messages.empty() ? vzString() : script->messages.back().text;
    return end;
}

const Fight kFights[] = {
    {u"Scripts\\Mission02.vzScript", 103.0f, u"Both rivals wrecked!"},
    {u"Scripts\\Mission03.vzScript", demodata::kBossClock + 3.0f, u"All four helicopters are down!"},
};

// The message says why the fight ended and is there to read for a few seconds before the scores,
// the clock stands where it stood as the fight was decided, and from then on the enemies stand
// down: no helicopter launches a rocket, no rival's gun fires, no enemy car touches the player's,
// and nothing hurts the player's car any more.
void ExpectSaidInTime(const FightEnd& end) {
    EXPECT_GE(end.saidBefore, demodata::kFightEndDelay - 0.5f) << end;
    EXPECT_LE(end.saidBefore, demodata::kFightEndDelay + 0.5f) << end;
    EXPECT_FALSE(end.clockAtScores.empty()) << end;
    EXPECT_EQ(end.clockAtScores, end.clockWhenSaid) << "the clock ran on after the end: " << end;
    EXPECT_EQ(end.rocketsAfter, 0) << end;
    EXPECT_EQ(end.gunStepsAfter, 0) << end;
    EXPECT_EQ(end.rammingStepsAfter, 0) << end;
    EXPECT_EQ(end.healthLostAfter, 0.0f) << end;
}

}  // namespace

TEST(FightLength, AnIdlePlayerLosesAndOneWhoAimsAndFiresWinsAfterTensOfSeconds) {
    for (const Fight& fight : kFights) {
        const std::string name = NarrowFromWide(fight.script);
        SCOPED_TRACE(name);
        const FightEnd idle = Play(fight, Hands::Idle);
        EXPECT_TRUE(idle.lost) << idle;
        EXPECT_GE(idle.seconds, 20.0f) << idle;
        // The loss is said: a wreck, or the clock.
        const bool said = idle.playerHealth == 0.0f ? idle.lastMessage == vzString(u"Your car is wrecked.")
                                                    : idle.lastMessage.StartsWith(u"Time is up");
        EXPECT_TRUE(said) << idle;
        ExpectSaidInTime(idle);

        const FightEnd firing = Play(fight, Hands::AimAndFire);
        RecordProperty(name + "_win_seconds", static_cast<int>(firing.seconds));
        EXPECT_TRUE(firing.won) << firing;
        EXPECT_GE(firing.seconds, 25.0f) << firing;
        EXPECT_LT(firing.seconds, fight.clock - 10.0f) << firing;
        EXPECT_GT(firing.playerHealth, 0.0f) << firing;
        EXPECT_EQ(firing.lastMessage, vzString(fight.wonSays)) << firing;
        ExpectSaidInTime(firing);
        EXPECT_GT(std::atoi(NarrowFromWide(firing.clockAtScores).c_str()), 0)
            << "a win reads as time run out: " << firing;
    }
}

// The first helicopter comes from behind the player's car: rockets fired without turning to face
// it fly off up the street, and the clock runs out.
TEST(FightLength, FireThatIsNotAimedDoesNotBringTheHelicopterDown) {
    const FightEnd blind = Play(kFights[1], Hands::FireAhead);
    EXPECT_TRUE(blind.lost) << blind;
    EXPECT_TRUE(blind.lastMessage.StartsWith(u"Time is up")) << blind;
}

// The duel's car firing at a rival right beside it (both rivals' drivers and guns taken away, so
// that only the rockets hurt): every blast hurts each car it touches, the firing car's own
// included, but its rockets burst on the rival and push the cars apart, so eight presses of F
// cost the firing car under one percent of its health while the rival is hit.
TEST(FightLength, RocketsFiredAtPointBlankHardlyHurtTheFiringCar) {
    MissionGame play;
    if (!play.loaded) GTEST_SKIP() << "no demo data";
    play.Start(u"Scripts\\Mission02.vzScript");
    vzCar* player = play.FirstCar();
    ASSERT_NE(player, nullptr);
    // The fly-in, then the fight: the fire key is armed.
    play.Run(8.0f);
    std::vector<vzCar*> rivals;
    for (vzCar* car : play.All<vzCar>())
        if (car != player) rivals.push_back(car);
    ASSERT_EQ(rivals.size(), 2u);
    for (vzCar* rival : rivals) {
        if (vzDriver* driver = DriverOfCar(rival)) {
            driver->SetCar(nullptr);
            vzObject::Destroy(driver);
        }
        if (auto* gun = dynamic_cast<vzCarMiniGun*>(rival->weapon)) {
            int32_t stop = 0;
            gun->HandleMessage(msg::vzCarWeaponFire.id, &stop, 4, 0);
        }
    }
    vzCar* rival = rivals[0];
    // Beside the rival on the road, side by side (a car's frame stands its ground offset above
    // the road).
    const vzVec3 road = rival->GetPosition() - vzVec3{0.0f, rival->definition->groundOffset, 0.0f};
    player->Place(road + carmath::Rotate({30.0f, 0.0f, 0.0f}, rival->GetOrientation()), rival->GetOrientation(), {});
    ASSERT_GT(rival->health, 0.0f);
    play.Run(2.0f);  // the guns spin down
    const float before = player->health, rivalBefore = rival->health;
    for (int32_t press = 0; press < 8; ++press) {
        play.Press(SDL_SCANCODE_F);
        play.Run(0.1f);
        play.Release(SDL_SCANCODE_F);
        play.Run(0.4f);
    }
    play.Run(2.0f);
    EXPECT_LT(rival->health, rivalBefore) << "no rocket hit the rival";
    EXPECT_GT(player->health, before - 0.01f * player->maxHealth) << "from " << before;
}
