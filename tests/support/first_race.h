// The racers of the story's first mission as the select menu puts them: the player (driving the
// car named) and three computer racers, for suites that play the race in-process; and the least
// time the first rival takes, for them and for the plays of the real program.
#pragma once

#include <vector>

#include "engine/core/string.h"
#include "frontend/select_menu.h"

namespace testsupport {

// The race is forgiving: whatever car the player chose and however it drives, the first rival
// across the line has raced this long at least.
constexpr float kRivalsWinAfter = 55.0f;

inline void PutFirstRaceRacers(const char16_t* playerCar) {
    const char16_t* cars[4] = {playerCar, u"Truck", u"Buggy", u"Truck"};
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

}  // namespace testsupport
