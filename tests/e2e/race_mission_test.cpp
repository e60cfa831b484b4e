// The first story mission, the race ("Scripts\Mission01.vzScript"), played twice from the same
// start: the racers the select menu puts in (the player and three computer drivers), the player
// holding the accelerator and steering with the arrow keys to keep the west street's lane, to the
// end node's scores and Enter. Both plays must end alike: the places, the times, the track record
// and what the profile booked. The race's own details (countdown, sounds, grid) are checked by
// tests/game/modes/race_mission_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "frontend/select_menu.h"
#include "game/drivers/human_driver.h"
#include "game/drivers/race_driver.h"
#include "game/modes/race_finish.h"
#include "game/modes/rush_nodes.h"
#include "game/vehicles/car_math.h"
#include "tests/support/mission_game.h"

namespace {

using testsupport::MissionGame;

struct RaceOutcome {
    std::vector<int32_t> places;  // by racer, in the finish node's order
    std::vector<float> times;
    int32_t playerPlace = -1;
    float record = 0.0f;
    float cash = 0.0f;
    int32_t progress = 0;

    bool operator==(const RaceOutcome& o) const {
        return std::tie(places, times, playerPlace, record, cash, progress) ==
               std::tie(o.places, o.times, o.playerPlace, o.record, o.cash, o.progress);
    }
};

std::ostream& operator<<(std::ostream& out, const RaceOutcome& o) {
    out << "player place " << o.playerPlace << " times";
    for (float t : o.times) out << ' ' << t;
    return out << " record " << o.record << " cash " << o.cash;
}

// The player and three computer racers, as the select menu puts them for the first mission.
void PutRacers() {
    const char16_t* cars[4] = {u"Coupe", u"Coupe", u"Buggy", u"Truck"};
    std::vector<vzPlayerChoice> players;
    for (int32_t n = 1; n <= 4; ++n) {
        vzPlayerChoice choice;
        choice.parameterName = Format("Player %d", n);
        choice.playerName = n == 1 ? vzString(u"Tester") : Format("AI %d", n - 1);
        choice.driverName = n == 1 ? vzString() : vzString(u"AI");
        choice.carName = cars[n - 1];
        choice.ai = n == 1 ? 0 : 1;
        players.push_back(choice);
    }
    PutPlayerParameters(players);
}

// Keeps the car on the lane at x = lane with the arrow keys: the key toward the lane while the
// point 30 units ahead of the car is more than 4 units off it (facing +z, Right turns toward +x).
void Steer(MissionGame& play, vzCar& car, float lane) {
    const vzVec3 forward = carmath::Rotate({0.0f, 0.0f, -1.0f}, car.GetOrientation());
    const float ahead = car.GetPosition().x + forward.x * 30.0f - lane;
    const SDL_Scancode want = ahead > 4.0f    ? SDL_SCANCODE_LEFT
                              : ahead < -4.0f ? SDL_SCANCODE_RIGHT
                                              : SDL_SCANCODE_UNKNOWN;
    for (SDL_Scancode key : {SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT})
        if (key != want) play.Release(key);
    if (want != SDL_SCANCODE_UNKNOWN) play.Press(want);
}

RaceOutcome PlayRace() {
    RaceOutcome outcome;
    MissionGame play;
    if (!play.loaded) return outcome;
    PutRacers();
    play.Start(u"Scripts\\Mission01.vzScript");
    EXPECT_EQ(FinishNodes().size(), 1u);
    std::vector<vzRushEndGame*> ends = play.All<vzRushEndGame>();
    EXPECT_EQ(ends.size(), 1u);
    if (FinishNodes().size() != 1 || ends.size() != 1) return outcome;
    vzFinish* finish = FinishNodes()[0];
    vzRushEndGame* end = ends[0];
    EXPECT_EQ(finish->Records.size(), 4u);
    vzCar* player = LocalPlayer() != nullptr ? LocalPlayer()->GetCar() : nullptr;
    EXPECT_NE(player, nullptr);
    if (player == nullptr) return outcome;
    EXPECT_NE(dynamic_cast<vzHumanDriver*>(DriverOfCar(player)), nullptr);

    play.Press(SDL_SCANCODE_UP);
    play.Run(
        120.0f, [&] { Steer(play, *player, -170.0f); }, [&] { return end->waiting != 0; });
    play.Release(SDL_SCANCODE_UP);
    play.Release(SDL_SCANCODE_LEFT);
    play.Release(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(end->waiting, 1) << "the race did not end";
    for (const vzRaceRecord& record : finish->Records) {
        EXPECT_EQ(record.Finished, 1);
        outcome.places.push_back(record.Place);
        outcome.times.push_back(record.TotalTime());
        if (record.Human != 0) outcome.playerPlace = record.Place;
    }
    const int32_t index = RaceRecords().Find(u"Mission01");
    EXPECT_GE(index, 0);
    if (index >= 0 && RaceRecords()[index].Scores.Size() > 0) outcome.record = RaceRecords()[index].Scores[0].ValueC;

    play.Press(SDL_SCANCODE_RETURN);
    play.Run(0.1f, {}, [&] { return end->waiting == 0; });
    play.Release(SDL_SCANCODE_RETURN);
    EXPECT_EQ(end->waiting, 0);
    outcome.cash = Profile().cash;
    outcome.progress = Profile().progress;
    return outcome;
}

}  // namespace

TEST(RaceMission, TwoRacesFromTheSameStartEndWithTheSamePlacesTimesAndBooking) {
    const RaceOutcome first = PlayRace();
    std::vector<int32_t> places = first.places;
    std::sort(places.begin(), places.end());
    EXPECT_EQ(places, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_GE(first.playerPlace, 0);
    EXPECT_GT(first.record, 3.0f);
    EXPECT_FLOAT_EQ(first.cash, 140.0f);
    EXPECT_EQ(first.progress, 1);
    EXPECT_EQ(PlayRace(), first);
}
