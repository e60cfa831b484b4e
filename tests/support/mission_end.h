// How a played mission tells the player its end: the clock its display shows, the last thing the
// game said and when, and the end node whose scores wait. For suites that play a mission through
// the game (mission_game.h) and link the script and mode libraries.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/string.h"
#include "game/modes/rush_nodes.h"
#include "game/script/text_nodes.h"
#include "game/world/game_entity.h"

namespace testsupport {

// The text of the first shown HUD link in a status row (the seconds left on a story mission's
// clock); empty when none shows one.
inline vzString ClockShown(const std::vector<vzHUDLink*>& links) {
    for (vzHUDLink* link : links) {
        if (!link->active || (link->mode != vzHUDLink::StatusUpper && link->mode != vzHUDLink::StatusLower)) continue;
        const std::vector<vzHUDLink::StatusText> texts = link->StatusTexts(nullptr);
        if (!texts.empty()) return texts.front().text;
    }
    return {};
}

// The end node whose scores wait for the player (null while none does).
inline vzRushEndGame* ShowingScores(const std::vector<vzRushEndGame*>& ends) {
    for (vzRushEndGame* end : ends)
        if (end->waiting != 0) return end;
    return nullptr;
}

// The game's newest message, the step it came at and the clock as it stood then.
struct LastWords {
    vzString text;
    int32_t step = 0;
    vzString clock;

    // Takes note of a message the game has not said before (call after every step).
    void Listen(const vzScriptGame& game, int32_t steps, const std::vector<vzHUDLink*>& links) {
        if (game.messages.empty() || game.messages.back().text == text) return;
        text = game.messages.back().text;
        step = steps;
        clock = ClockShown(links);
    }
};

}  // namespace testsupport
