// The racers of a race as the select menu hands them to the mission: a player parameter for each,
// in order, the first the local player's (named "Tester") and the others computer drivers
// ("AI 1", "AI 2", ...), each with the car named. Header only: for suites that play a race
// in-process.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "game/modes/rush_nodes.h"
#include "game/world/game_mlp.h"

namespace racetest {

inline void PutRacers(vzGameMLP& game, const std::vector<const char16_t*>& cars) {
    int32_t n = 0;
    for (const char16_t* car : cars) {
        ++n;
        auto* parameter = new vzRushCreatePlayerParameter;
        parameter->name = Format("Player %d", n);
        parameter->playerName = n == 1 ? vzString(u"Tester") : Format("AI %d", n - 1);
        parameter->driverName = n == 1 ? vzString() : vzString(u"AI");
        parameter->vehicleName = car;
        parameter->computer = n == 1 ? 0 : 1;
        parameter->AddToScene(game.container.get());
        ASSERT_NE(parameter->scene, nullptr);
        PlayerEntities().push_back(parameter->id);
    }
}

}  // namespace racetest
