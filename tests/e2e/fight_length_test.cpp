// How long the story's two fights last, played through the game as a player plays them: the
// rocket duel ("Scripts\Mission02.vzScript") and the chopper hunt ("Scripts\Mission03.vzScript").
// A player who never touches a key loses, by a wreck or by the clock, and the game says which; a
// keen player who taps F twice a second (the key held a tenth of a second, as a person presses
// it) wins, but only after a fight of some tens of seconds, and before the clock runs out.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/core/language.h"
#include "game/modes/rush_nodes.h"
#include "game/vehicles/car.h"
#include "game/world/game_entity.h"
#include "tests/support/mission_game.h"

namespace {

using testsupport::MissionGame;

struct Fight {
    const char16_t* script;
    float clock;  // seconds from the mission's start to the end of its clock
};

struct FightEnd {
    bool won = false;
    bool lost = false;
    float seconds = -1.0f;  // from the mission's start to the scores
    float playerHealth = -1.0f;
    vzString lastMessage;
};

std::ostream& operator<<(std::ostream& out, const FightEnd& e) {
    return out << (e.won    ? "won"
                   : e.lost ? "lost"
                            : "no end")
               << " after " << e.seconds << " s, the player's car at " << e.playerHealth << ", last said \""
               << NarrowFromWide(e.lastMessage) << "\"";
}

// Plays the fight until an end node shows its scores; `tapEvery` seconds the player taps F
// (never when 0).
FightEnd Play(const Fight& fight, float tapEvery) {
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
    const auto showing = [&]() -> vzRushEndGame* {
        for (vzRushEndGame* e : ends)
            if (e->waiting != 0) return e;
        return nullptr;
    };
    const auto ended = [&] { return showing() != nullptr; };
    const int32_t limit = static_cast<int32_t>(fight.clock + 20.0f) * MissionGame::kStepsPerSecond;
    while (!ended() && play.steps < limit) {
        if (tapEvery > 0.0f) {
            play.Press(SDL_SCANCODE_F);
            play.Run(0.1f);
            play.Release(SDL_SCANCODE_F);
            play.Run(tapEvery - 0.1f, {}, ended);
        } else {
            play.Run(1.0f, {}, ended);
        }
    }
    if (vzRushEndGame* e = showing()) {
        end.won = e->respect > 0;
        end.lost = e->respect < 0;
        end.seconds = static_cast<float>(play.steps) / MissionGame::kStepsPerSecond;
    }
    end.playerHealth = player->health;
    if (!script->messages.empty()) end.lastMessage = script->messages.back().text;
    return end;
}

}  // namespace

TEST(FightLength, AnIdlePlayerLosesAndOneWhoFiresWinsAfterTensOfSeconds) {
    const Fight fights[] = {{u"Scripts\\Mission02.vzScript", 103.0f}, {u"Scripts\\Mission03.vzScript", 45.0f}};
    for (const Fight& fight : fights) {
        const std::string name = NarrowFromWide(fight.script);
        SCOPED_TRACE(name);
        const FightEnd idle = Play(fight, 0.0f);
        EXPECT_TRUE(idle.lost) << idle;
        EXPECT_GE(idle.seconds, 20.0f) << idle;
        // The loss is said: a wreck, or the clock.
        const bool said = idle.playerHealth == 0.0f ? idle.lastMessage == vzString(u"Your car is wrecked.")
                                                    : idle.lastMessage.StartsWith(u"Time is up");
        EXPECT_TRUE(said) << idle;

        const FightEnd firing = Play(fight, 0.5f);
        RecordProperty(name + "_win_seconds", static_cast<int>(firing.seconds));
        EXPECT_TRUE(firing.won) << firing;
        EXPECT_GE(firing.seconds, 15.0f) << firing;
        EXPECT_LT(firing.seconds, fight.clock - 5.0f) << firing;
        EXPECT_GT(firing.playerHealth, 0.0f) << firing;
    }
}
