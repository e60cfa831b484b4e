// How the story's two fights end, the rocket duel ("Scripts\Mission02.vzScript") and the chopper
// hunt ("Scripts\Mission03.vzScript"), played through the game with fixed steps: every way each
// can end, and for each what the game says last before the scores, what the end books into the
// profile once confirmed and the row the score page shows. The enemies are brought down and the
// player's car wrecked by damage sent between two steps, so that two wrecks can fall in the
// same step, in either order. A player whose car is wrecked before the scores has lost, even when
// the last enemy fell in the same step or its wreck's blast is what wrecked the car; the win is
// said only once the fight has settled.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/language.h"
#include "game/boss/chopper_boss.h"
#include "game/drivers/driver.h"
#include "game/effects/entity_messages.h"
#include "game/modes/rush_nodes.h"
#include "game/modes/score_records.h"
#include "game/vehicles/car.h"
#include "game/weapons/weapon_kinds.h"
#include "tests/support/mission_end.h"
#include "tests/support/mission_game.h"
#include "tools/demodata/demo_set.h"

namespace {

using testsupport::MissionGame;

constexpr float kCash = 40.0f;
const char16_t kWrecked[] = u"Your car is wrecked.";

// Damage sent to an entity as a blast that counts wherever it is.
void Hurt(vzObject& victim, float amount) {
    vzDamageMessage damage;
    damage.Init(amount, kDamageBlast);
    damage.force = 1;
    SendDamageMessage(victim.scene, victim.id, damage);
}
void Wreck(vzObject& victim) { Hurt(victim, 1.0e7f); }
// Hurts the car until it has `left` health.
void HurtDownTo(vzCar& car, float left) {
    const float before = car.health;
    Hurt(car, 1.0f);
    const float perPoint = before - car.health;
    if (perPoint > 0.0f) Hurt(car, (car.health - left) / perPoint);
}

// A mission in play: its script, its cars in the order it made them, its end nodes and the
// words it said.
struct Fight {
    explicit Fight(const char16_t* script) {
        if (!play.loaded) return;
        vzLanguages::Instance().FindLanguageFiles();
        vzLanguages::Instance().SelectLanguageByName(u"English");
        game = play.Start(script);
        cars = play.All<vzCar>();
        std::sort(cars.begin(), cars.end(), [](const vzCar* a, const vzCar* b) { return a->id < b->id; });
        ends = play.All<vzRushEndGame>();
    }
    vzCar& Player() const { return *cars.front(); }
    vzRushEndGame* Scores() const { return testsupport::ShowingScores(ends); }
    // Steps for the time, noting every message.
    void Run(float seconds) {
        play.Run(
            seconds, [&] { Listen(); }, [&] { return Scores() != nullptr; });
    }
    void Listen() {
        if (!game->messages.empty() && (said.empty() || said.back() != game->messages.back().text))
            said.push_back(game->messages.back().text);
    }
    bool Said(const vzString& text) const { return std::find(said.begin(), said.end(), text) != said.end(); }
    // The helicopter in the air (null: none).
    vzChopperBoss* Flying() {
        for (vzChopperBoss* boss : play.All<vzChopperBoss>())
            if (boss->hitPoints > 0.0f) return boss;
        return nullptr;
    }

    MissionGame play;
    vzScriptGame* game = nullptr;
    std::vector<vzCar*> cars;
    std::vector<vzRushEndGame*> ends;
    std::vector<vzString> said;
};

// The duel's fight under way: the fly-in over, the player at the wheel, the first rocket fired
// (which arms the win), the rivals charging.
void DuelUnderWay(Fight& f) {
    f.Run(4.0f);
    f.play.Tap(SDL_SCANCODE_F);
    f.Run(1.0f);
}

// The duel under way, and the first rival wrecked half a second ago.
void DuelDownToTheLastRival(Fight& f) {
    DuelUnderWay(f);
    Wreck(*f.cars[1]);
    f.Run(0.5f);
}

// Waits for the next helicopter to be in the air, and returns it (null: none came).
vzChopperBoss* NextInTheAir(Fight& f) {
    const float wait = std::max(demodata::kBossArrival, demodata::kBossWaveGap) + 2.0f;
    for (float waited = 0.0f; f.Flying() == nullptr && waited < wait; waited += 0.1f) f.Run(0.1f);
    return f.Flying();
}

// Brings the helicopters down as each comes, all but the last `spared`; the next one is then in
// the air (none when none is spared).
void HuntDownTo(Fight& f, size_t spared) {
    for (size_t down = 0; down + spared < demodata::kBossWaves.size(); ++down) {
        vzChopperBoss* boss = NextInTheAir(f);
        ASSERT_NE(boss, nullptr) << "helicopter " << down + 1 << " did not come";
        Wreck(*boss);
    }
    if (spared > 0) NextInTheAir(f);
}

enum class Ending { Won, Wrecked, TimeUp };

struct Case {
    const char* name;
    const char16_t* script;
    // Plays from the start to the ending (the test then runs on to the scores).
    std::function<void(Fight&)> play;
    Ending ending;
    // The win was said before the player's car was wrecked.
    bool winSaidFirst = false;
};

const char16_t kDuel[] = u"Scripts\\Mission02.vzScript";
const char16_t kHunt[] = u"Scripts\\Mission03.vzScript";

const Case kCases[] = {
    {"duel: both rivals wrecked", kDuel,
     [](Fight& f) {
         DuelDownToTheLastRival(f);
         Wreck(*f.cars[2]);
     },
     Ending::Won},
    {"duel: the player wrecked", kDuel,
     [](Fight& f) {
         DuelUnderWay(f);
         Wreck(f.Player());
     },
     Ending::Wrecked},
    {"duel: the last rival and the player wrecked in one step, the rival first", kDuel,
     [](Fight& f) {
         DuelDownToTheLastRival(f);
         Wreck(*f.cars[2]);
         Wreck(f.Player());
     },
     Ending::Wrecked},
    {"duel: the last rival and the player wrecked in one step, the player first", kDuel,
     [](Fight& f) {
         DuelDownToTheLastRival(f);
         Wreck(f.Player());
         Wreck(*f.cars[2]);
     },
     Ending::Wrecked},
    {"duel: the last rival's blast wrecks the player's car beside it", kDuel,
     [](Fight& f) {
         DuelDownToTheLastRival(f);
         vzCar& rival = *f.cars[2];
         f.Player().Place(rival.GetPosition() + vzVec3{0.0f, 0.0f, 18.0f}, rival.GetOrientation(), {});
         f.Run(0.1f);
         HurtDownTo(f.Player(), 20.0f);
         Wreck(rival);
         EXPECT_GT(f.Player().health, 0.0f) << "the player's car was wrecked before the blast";
         f.Run(1.0f);
         EXPECT_EQ(f.Player().health, 0.0f) << "the blast did not wreck the player's car";
     },
     Ending::Wrecked},
    {"duel: the player wrecked after the win is said", kDuel,
     [](Fight& f) {
         DuelUnderWay(f);
         Wreck(*f.cars[1]);
         Wreck(*f.cars[2]);
         f.Run(demodata::kFightSettle + 1.0f);
         EXPECT_TRUE(f.Said(u"Both rivals wrecked!"));
         Wreck(f.Player());
     },
     Ending::Wrecked, true},
    {"duel: the player wrecked under the won scores", kDuel,
     [](Fight& f) {
         DuelUnderWay(f);
         Wreck(*f.cars[1]);
         Wreck(*f.cars[2]);
         f.Run(demodata::kFightSettle + demodata::kFightEndDelay + 1.0f);
         ASSERT_NE(f.Scores(), nullptr);
         Wreck(f.Player());
         f.play.Run(1.0f, [&] { f.Listen(); });
     },
     Ending::Won},
    {"duel: time up", kDuel,
     [](Fight& f) {
         DuelUnderWay(f);
         // The rivals stand still, unarmed, until the clock runs out.
         for (size_t i = 1; i < f.cars.size(); ++i) {
             if (vzDriver* driver = DriverOfCar(f.cars[i])) {
                 driver->SetCar(nullptr);
                 vzObject::Destroy(driver);
             }
             if (auto* gun = dynamic_cast<vzCarMiniGun*>(f.cars[i]->weapon)) {
                 int32_t stop = 0;
                 gun->HandleMessage(msg::vzCarWeaponFire.id, &stop, 4, 0);
             }
         }
         f.Run(demodata::kCombatClock);
     },
     Ending::TimeUp},

    {"hunt: all helicopters down", kHunt, [](Fight& f) { HuntDownTo(f, 0); }, Ending::Won},
    {"hunt: the player wrecked", kHunt,
     [](Fight& f) {
         HuntDownTo(f, 2);
         Wreck(f.Player());
     },
     Ending::Wrecked},
    {"hunt: the last helicopter and the player down in one step, the helicopter first", kHunt,
     [](Fight& f) {
         HuntDownTo(f, 1);
         Wreck(*f.Flying());
         Wreck(f.Player());
     },
     Ending::Wrecked},
    {"hunt: the last helicopter and the player down in one step, the player first", kHunt,
     [](Fight& f) {
         HuntDownTo(f, 1);
         vzChopperBoss* last = f.Flying();
         Wreck(f.Player());
         Wreck(*last);
     },
     Ending::Wrecked},
    {"hunt: the player wrecked as the last helicopter falls", kHunt,
     [](Fight& f) {
         HuntDownTo(f, 0);
         f.Run(0.5f);
         Wreck(f.Player());
     },
     Ending::Wrecked},
    {"hunt: the player wrecked after the win is said", kHunt,
     [](Fight& f) {
         HuntDownTo(f, 0);
         f.Run(demodata::kFightSettle + 1.0f);
         EXPECT_TRUE(f.Said(u"All four helicopters are down!"));
         Wreck(f.Player());
     },
     Ending::Wrecked, true},
    {"hunt: time up", kHunt, [](Fight& f) { f.Run(demodata::kBossClock + 1.0f); }, Ending::TimeUp},
};

}  // namespace

// Each ending agrees with itself: the last words before the scores, the score row (a wrecked car
// shows its wreck: full damage, its penalty taken) and what the end books once confirmed (a win
// pays and moves the story on, a loss books nothing but the result).
TEST(FightEndings, TheWordsTheBookingAndTheScoreRowAgree) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const bool duel = c.script == kDuel;
        const vzString wonSays = duel ? u"Both rivals wrecked!" : u"All four helicopters are down!";
        const int32_t pay = duel ? 100 : 200;
        Fight f(c.script);
        ASSERT_TRUE(f.play.loaded);
        ASSERT_EQ(f.ends.size(), 2u);
        c.play(f);
        f.Run(demodata::kFightSettle + demodata::kFightEndDelay + 2.0f);
        vzRushEndGame* end = f.Scores();
        ASSERT_NE(end, nullptr) << "no scores";

        // The words.
        ASSERT_FALSE(f.said.empty());
        const vzString& last = f.said.back();
        switch (c.ending) {
        case Ending::Won: EXPECT_EQ(NarrowFromWide(last), NarrowFromWide(wonSays)); break;
        case Ending::Wrecked: EXPECT_EQ(NarrowFromWide(last), NarrowFromWide(kWrecked)); break;
        case Ending::TimeUp: EXPECT_TRUE(last.StartsWith(u"Time is up")) << NarrowFromWide(last); break;
        }
        if (c.ending != Ending::Won) {
            EXPECT_EQ(f.Said(wonSays), c.winSaidFirst) << "a lost fight was said to be won";
        }

        // The score row.
        ASSERT_EQ(end->storyScores.Size(), 1);
        const vzScoreEntry& row = end->storyScores[0];
        const bool wrecked = c.ending == Ending::Wrecked;
        EXPECT_EQ(end->finishedDead, wrecked ? 1 : 0);
        if (wrecked) {
            EXPECT_FLOAT_EQ(row.ValueB, 1.0f);
            EXPECT_LT(MultiplayerScoreKey(row), 0.0f);
        } else {
            EXPECT_LT(row.ValueB, 1.0f);
        }

        // The booking.
        const bool won = c.ending == Ending::Won;
        EXPECT_EQ(end->respect, won ? 1 : -1);
        f.play.Press(SDL_SCANCODE_RETURN);
        f.play.Run(0.5f, {}, [&] { return end->waiting == 0; });
        f.play.Release(SDL_SCANCODE_RETURN);
        EXPECT_EQ(end->waiting, 0);
        EXPECT_FLOAT_EQ(Profile().cash, kCash + (won ? static_cast<float>(pay) : 0.0f));
        EXPECT_EQ(Profile().progress, won ? 1 : 0);
        ASSERT_EQ(Profile().missionResults.size(), 1u);
        EXPECT_EQ(Profile().missionResults[0].result, won ? 1 : 0);
    }
}
