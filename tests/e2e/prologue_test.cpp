// The prologue ("Scripts\Prologue.vzScript"), the story's first drive, played through the game as
// the program plays it: a newcomer who drives cleanly at a steady pace (about 50 km/h on the
// straights, half that through the turns) through its marked places in turn finishes it well
// within its clock; a player who never drives runs out of time. Either way the game says how it
// ended and the clock stands where it stood, a few seconds before the scores, and the booking pays
// the story's first money.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/language.h"
#include "game/modes/checkpoint.h"
#include "game/modes/rush_nodes.h"
#include "game/script/text_nodes.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_math.h"
#include "game/world/game_entity.h"
#include "tests/support/mission_end.h"
#include "tests/support/mission_game.h"
#include "tools/demodata/demo_set.h"

namespace {

using testsupport::MissionGame;

constexpr float kUnitsPerKmh = 1.0f / 0.36f;  // world units a second in one km/h

struct PrologueEnd {
    bool ended = false;
    float seconds = -1.0f;  // from the start to the scores
    int32_t placesPassed = 0;
    vzString lastMessage;  // what the message panel said last before the scores
    float saidBefore = -1.0f;  // seconds from that message to the scores
    vzString clockWhenSaid;  // the clock's seconds left as the message came, and at the scores
    vzString clockAtScores;
    float cashBooked = 0.0f;
};

std::ostream& operator<<(std::ostream& out, const PrologueEnd& e) {
    return out << (e.ended ? "ended" : "no end") << " after " << e.seconds << " s, " << e.placesPassed
               << " places passed, last said \"" << NarrowFromWide(e.lastMessage) << "\" " << e.saidBefore
               << " s before the scores, the clock at " << NarrowFromWide(e.clockWhenSaid) << " then "
               << NarrowFromWide(e.clockAtScores);
}

// One step of a newcomer's hands: steer toward the aim point (the arrow keys held while it lies
// more than a few degrees off the nose), keep the pace (the accelerator below it, the brake well
// above it).
void NewcomersHands(MissionGame& play, vzCar& car, const vzVec3& aim, float pace) {
    const vzVec3 at = car.GetPosition();
    const vzVec3 forward = carmath::Rotate({0.0f, 0.0f, -1.0f}, car.GetOrientation());
    const float dx = aim.x - at.x, dz = aim.z - at.z;
    const float distance = std::max(std::hypot(dx, dz), 1.0f);
    const float side = (forward.x * dz - forward.z * dx) / distance;
    const vzVec3 v = car.GetVelocity();
    const float speed = v.x * forward.x + v.z * forward.z;
    const auto hold = [&](SDL_Scancode key, bool down) { down ? play.Press(key) : play.Release(key); };
    hold(SDL_SCANCODE_RIGHT, side < -0.05f);
    hold(SDL_SCANCODE_LEFT, side > 0.05f);
    hold(SDL_SCANCODE_UP, speed < pace - 3.0f * kUnitsPerKmh);
    hold(SDL_SCANCODE_DOWN, speed > pace + 8.0f * kUnitsPerKmh);
}

PrologueEnd PlayPrologue(bool drive) {
    PrologueEnd end;
    MissionGame play(0.0f);
    if (!play.loaded) return end;
    vzLanguages::Instance().FindLanguageFiles();
    vzLanguages::Instance().SelectLanguageByName(u"English");
    vzScriptGame* script = play.Start(u"Scripts\\Prologue.vzScript");
    const std::vector<vzRushEndGame*> ends = play.All<vzRushEndGame>();
    const std::vector<vzCheckpoint*> places = play.All<vzCheckpoint>();
    EXPECT_EQ(ends.size(), 2u);
    EXPECT_EQ(places.size(), demodata::kProloguePlaces.size());
    vzCar* car = LocalPlayer() != nullptr ? LocalPlayer()->GetCar() : nullptr;
    if (ends.size() != 2 || car == nullptr) {
        ADD_FAILURE() << "no end nodes or no car";
        return end;
    }
    const auto showing = [&] { return testsupport::ShowingScores(ends); };
    testsupport::LastWords said;
    const auto listen = [&] { said.Listen(*script, play.steps, play.All<vzHUDLink>()); };
    // The route: from the start to each place in turn, aiming some way ahead along the street
    // and turning at each place for the next.
    size_t leg = 0;
    vzVec3 from = car->GetPosition();
    const auto hands = [&] {
        listen();
        if (!drive) return;
        const auto& placesAt = demodata::kProloguePlaces;
        if (leg >= placesAt.size()) {
            NewcomersHands(play, *car,
                           car->GetPosition() + carmath::Rotate({0.0f, 0.0f, -100.0f}, car->GetOrientation()), 0.0f);
            return;
        }
        const vzVec3 to = placesAt[leg];
        const vzVec3 at = car->GetPosition();
        const float left = std::hypot(to.x - at.x, to.z - at.z);
        if (left < 40.0f) {
            from = to;
            ++leg;
            return;
        }
        // The point 60 ahead along the street, not past the place.
        const vzVec3 along = (to - from) * (1.0f / std::max((to - from).Length(), 1.0f));
        const float done = (at.x - from.x) * along.x + (at.z - from.z) * along.z;
        const float ahead = std::min(done + 60.0f, (to - from).Length());
        const vzVec3 aim = from + along * ahead;
        const bool turnAhead = leg + 1 < placesAt.size();
        NewcomersHands(play, *car, aim, turnAhead && left < 150.0f ? 25.0f * kUnitsPerKmh : 50.0f * kUnitsPerKmh);
    };
    const int32_t limit = static_cast<int32_t>(demodata::kPrologueClock + 20.0f) * MissionGame::kStepsPerSecond;
    while (showing() == nullptr && play.steps < limit) play.Run(0.5f, hands, [&] { return showing() != nullptr; });
    for (SDL_Scancode key : {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT})
        play.Release(key);
    vzRushEndGame* shown = showing();
    EXPECT_NE(shown, nullptr) << "the prologue did not end";
    if (shown == nullptr) return end;
    end.ended = true;
    end.seconds = static_cast<float>(play.steps) / MissionGame::kStepsPerSecond;
    end.saidBefore = static_cast<float>(play.steps - said.step) / MissionGame::kStepsPerSecond;
    end.lastMessage = said.text;
    end.clockWhenSaid = said.clock;
    end.clockAtScores = testsupport::ClockShown(play.All<vzHUDLink>());
    end.placesPassed = car->checkpointsPassed;
    // Enter on the scores books the prologue.
    const float cash = Profile().cash;
    play.Press(SDL_SCANCODE_RETURN);
    play.Run(0.2f, {}, [&] { return shown->waiting == 0; });
    play.Release(SDL_SCANCODE_RETURN);
    EXPECT_EQ(shown->waiting, 0) << "Enter did not book the prologue";
    end.cashBooked = Profile().cash - cash;
    return end;
}

}  // namespace

TEST(Prologue, ACleanDriveThroughTheMarkedPlacesWinsIt) {
    const PrologueEnd end = PlayPrologue(true);
    ASSERT_TRUE(end.ended) << end;
    EXPECT_EQ(end.placesPassed, static_cast<int32_t>(demodata::kProloguePlaces.size())) << end;
    // Well within the clock: a newcomer has time to spare for a wrong turn.
    EXPECT_LT(end.seconds, demodata::kPrologueClock * 0.6f + demodata::kFightEndDelay) << end;
    EXPECT_EQ(end.lastMessage, vzString(u"Well driven: you know your car now!")) << end;
    EXPECT_NEAR(end.saidBefore, demodata::kFightEndDelay, 0.5f) << end;
    EXPECT_FALSE(end.clockWhenSaid.empty()) << end;
    EXPECT_GT(std::atoi(NarrowFromWide(end.clockWhenSaid).c_str()), 0) << end;
    EXPECT_EQ(end.clockAtScores, end.clockWhenSaid) << "the clock ran on after the win: " << end;
    EXPECT_FLOAT_EQ(end.cashBooked, 100.0f) << end;
}

TEST(Prologue, APlayerWhoNeverDrivesRunsOutOfTimeAndIsToldSo) {
    const PrologueEnd end = PlayPrologue(false);
    ASSERT_TRUE(end.ended) << end;
    EXPECT_EQ(end.placesPassed, 0) << end;
    EXPECT_NEAR(end.seconds, demodata::kPrologueClock + demodata::kFightEndDelay, 0.5f) << end;
    EXPECT_TRUE(end.lastMessage.StartsWith(u"Time is up")) << end;
    EXPECT_NEAR(end.saidBefore, demodata::kFightEndDelay, 0.5f) << end;
    EXPECT_EQ(end.clockWhenSaid, vzString(u"0")) << end;
    EXPECT_EQ(end.clockAtScores, vzString(u"0")) << end;
    // A new game starts without cash: the first drive pays either way, so the story goes on.
    EXPECT_FLOAT_EQ(end.cashBooked, 100.0f) << end;
}
