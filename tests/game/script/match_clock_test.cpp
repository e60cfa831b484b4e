// The match clock: a time trigger stepped at the physics rate for a whole five-minute match
// fires on the step its time is up, not a few steps early.
#include <gtest/gtest.h>

#include "tests/game/script/script_fixture.h"

using namespace scripttest;
using gametest::GameTest;

namespace {
class MatchClock : public GameTest {};
}  // namespace

TEST_F(MatchClock, AFiveMinuteTimerFiresOnTheStepItsTimeIsUp) {
    ProbeLog().clear();
    for (const float seconds : {300.0f, 180.0f}) {
        auto* timer = Make<vzTimeTrigger>(*game->container);
        auto* end = Make<Probe>(*game->container);
        timer->duration = seconds;
        timer->links = {end->id};
        int32_t activator = 0;
        timer->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
        const float dt = 1.0f / 75.0f;
        const int32_t steps = static_cast<int32_t>(seconds * 75.0f);
        int32_t fired = -1;
        for (int32_t i = 1; i <= steps + 10 && fired < 0; ++i) {
            float payload = dt;
            timer->HandleMessage(msg::vzUpdate.id, &payload, sizeof(payload), 0);
            if (end->triggers > 0) fired = i;
        }
        EXPECT_EQ(fired, steps) << seconds << " s";
    }
}
