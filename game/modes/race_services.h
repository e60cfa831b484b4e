// What the race nodes (checkpoints and the finish) send and ask of the libraries around them:
// their own messages, the drivers' side of a car (built beside this library) and the finish
// node's high-score panel (which lives in the front end, above this library).
#pragma once

#include <cstdint>
#include <functional>

#include "engine/core/registry.h"
#include "engine/core/string.h"

class vzCar;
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

// A car's driver and the car fields the drivers keep. stand-in: the drivers library (driver
// base, race driver, player proxy) installs these; unset, a car counts as computer driven unless
// it is the local player's car (CarHooks().isLocalPlayerCar), has no driver and keeps no race
// place.
struct vzRaceDriverHooks {
    // The car's ComputerDriven flag.
    std::function<bool(vzCar* car)> computerDriven;
    // Stops the car's driver for good: takes the car away from it (SetCar(null)) when asked,
    // then destroys it.
    std::function<void(vzCar* car, bool takeCar)> stopDriver;
    // The car's engine-running byte goes to 0.
    std::function<void(vzCar* car)> stopEngine;
    // The race-position factor the race writes (0..1).
    std::function<void(vzCar* car, float factor)> setRacePosition;
    // A race driver's start delay goes to 0 (nothing for other drivers).
    std::function<void(vzCar* car)> releaseStart;
    // Stores the new race place in the car's driver and returns the one it held; false when the
    // car has no driver.
    std::function<bool(vzCar* car, int32_t place, int32_t& previous)> exchangePlace;
    // The driver boosts for the next second.
    std::function<void(vzCar* car)> boostDriver;
};
vzRaceDriverHooks& RaceDriverHooks();

// The finish node's high-score panel. The front end installs these (the program does it in
// app/services.cpp); unset, a finish node has no panel.
struct vzScorePanelService {
    // A new panel (a scene object), or null.
    std::function<vzObject*()> create;
    // Gives the panel the player name and the index of the mission's score record.
    std::function<void(vzObject* panel, const vzString& player, int32_t scoresIndex)> prepare;
    // Shows the panel.
    std::function<void(vzObject* panel)> show;
    // Whether the panel is showing now.
    std::function<bool(vzObject* panel)> showing;
    // Saves the player profile after a new race result.
    std::function<void()> saveProfile;
};
vzScorePanelService& ScorePanelService();

// Registers the checkpoint and finish nodes' factories and the race messages' wire sizes; later
// calls change nothing.
void InstallRaceNodes();
