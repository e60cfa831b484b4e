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
#include "game/modes/rush_nodes.h"
#include "game/vehicles/car.h"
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
};

std::ostream& operator<<(std::ostream& out, const FightEnd& e) {
    return out << (e.won    ? "won"
                   : e.lost ? "lost"
                            : "no end")
               << " after " << e.seconds << " s, the player's car at " << e.playerHealth << ", last said \""
               << NarrowFromWide(e.lastMessage) << "\" " << e.saidBefore << " s before the scores, the clock at "
               << NarrowFromWide(e.clockWhenSaid) << " then " << NarrowFromWide(e.clockAtScores);
}

enum class Hands { Idle, FireAhead, AimAndFire };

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
    vzCar* player = nullptr;  // the script's first car
    for (vzCar* car : play.All<vzCar>())
        if (player == nullptr || car->id < player->id) player = car;
    if (ends.empty() || player == nullptr) {
        ADD_FAILURE() << "no end node or no car";
        return end;
    }
    const auto showing = [&] { return testsupport::ShowingScores(ends); };
    const auto ended = [&] { return showing() != nullptr; };
    // What the game last said new, and when.
    testsupport::LastWords said;
    const auto listen = [&] { said.Listen(*script, play.steps, play.All<vzHUDLink>()); };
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

// The message says why the fight ended and is there to read for a few seconds before the scores;
// the clock stands where it stood as the fight was decided.
void ExpectSaidInTime(const FightEnd& end) {
    EXPECT_GE(end.saidBefore, demodata::kFightEndDelay - 0.5f) << end;
    EXPECT_LE(end.saidBefore, demodata::kFightEndDelay + 0.5f) << end;
    EXPECT_FALSE(end.clockAtScores.empty()) << end;
    EXPECT_EQ(end.clockAtScores, end.clockWhenSaid) << "the clock ran on after the end: " << end;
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
