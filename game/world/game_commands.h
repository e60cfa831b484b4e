// The console commands of a "-TEST" start: moving the player, tuning the camera set-ups, editing
// the sky's lights, fog and lens flare and writing them back, and the debug switches.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/core/math.h"

class vzGameMLP;
struct vzCamSetup;

// What the commands and the debug keys need of the player: the camera set-up being tuned (the
// player car's set-up of the camera mode, or the on-foot character's), moving the player to a
// pose, writing the set-ups back and sending the car back to its first checkpoint. The drivers library fills these in for the local player (InstallDriverHooks);
// unset, the commands that need them do nothing.
struct vzPlayerCommandService {
    std::function<vzCamSetup*(int32_t cameraMode)> currentSetup;
    std::function<void(const vzVec3& position, const vzQuat& rotation)> teleport;
    std::function<bool()> saveCameraSetups;
    // The debug key I: the player's car goes to its first checkpoint's pose, at rest; false when
    // the player is not in a car or the car has no checkpoint.
    std::function<bool()> placeAtFirstCheckpoint;
};
vzPlayerCommandService& PlayerCommandService();

// The sky light the light commands and the light-edit keys work on (0..5: static 1..3, dynamic
// 1..3).
int32_t& CurrentLightIndex();

// Registers the commands with the game module (a "-TEST" start does so at construction).
void RegisterGameCommands(vzGameMLP& game);
