// What the race nodes (checkpoints and the finish) send and ask of the libraries around them:
// their own messages and the finish node's high-score panel (which lives in the front end, above
// this library).
#pragma once

#include <cstdint>
#include <functional>

#include "engine/core/registry.h"
#include "engine/core/string.h"
#include "game/world/program_links.h"

class vzObject;

namespace msg {
// To a finish node: {int32 car, int32 activator}, a car crossed the line at the activator.
VZ_REGNAME(vzTriggerFinish);
// Host to clients, addressed to a checkpoint node: {int32 car}, the car was assigned the
// checkpoint or passed it.
VZ_REGNAME(vzTriggerAddCheckpoint);
VZ_REGNAME(vzTriggerDelCheckpoint);
// To a finish node: show its high-score panel (no payload).
VZ_REGNAME(vzEnterHighScores);
}  // namespace msg

// The wire sizes of the race messages.
constexpr int32_t kTriggerFinishBytes = 8;
constexpr int32_t kTriggerCheckpointBytes = 4;

// The finish node's high-score panel: ScorePanelService() (game/world/program_links.h); unset, a
// finish node has no panel.

// Registers the checkpoint, finish and rush nodes' factories and the race messages' wire sizes;
// later calls change nothing.
void InstallRaceNodes();
