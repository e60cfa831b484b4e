// The pedals of a computer driver that follows a route (the race driver, the rival taxi): below
// its top speed the car drives, easing off by the steering error when it takes care, and boosts
// while the boost timer runs; above it, it coasts and brakes by the error. A car that crawls for
// three seconds is stuck: seen by someone (or with no route segment to go to, or another car
// standing at its end) it backs out for a while, else it is put on the end of its route segment
// facing along it, rolling on with a moment's grace. While backing out it reverses at the throttle level.
#pragma once

#include <functional>

#include "engine/core/math.h"
#include "game/world/path_graph.h"

class vzCar;

struct vzRoutePedals {
    // How long a car crawls before it counts as stuck.
    static constexpr float kStuckTime = 3.0f;
    // Below these speeds a car crawls: seen by someone, or unseen.
    static constexpr float kSeenCrawl = 10.0f;
    static constexpr float kUnseenCrawl = 100.0f;
    // A car put on its route rolls on at this speed and gets this much grace (a negative stuck
    // time).
    static constexpr float kPlaceSpeed = 100.0f;
    static constexpr float kPlaceGrace = -2.0f;

    float dt = 0.0f;
    // The car's speed (capped as the driver counts it) and the error SteerToward returned.
    float speed = 0.0f;
    float steerError = 0.0f;
    float topSpeed = 0.0f;
    float throttleLevel = 1.0f;
    // Ease the throttle and brake by the steering error while driving.
    bool careful = false;
    // The boost is on while this is not negative.
    float boostTime = 0.0f;
    // How long a stuck car backs out.
    float reverseFor = 0.0f;
    // The route segment a stuck car is put on (to is null: it backs out).
    const PathNode* from = nullptr;
    const PathNode* to = nullptr;
    // Whether anyone sees the car (asked only while it drives below its top speed).
    std::function<bool()> seen;
    // Whether another car stands at the point a stuck car would be put on (it backs out instead:
    // a car put into another is thrown out of it). Not set: the point counts as free.
    std::function<bool(const vzVec3&)> spotTaken;
};

// One step of the pedals, the gear and the stuck rule; the driver's stuck and reverse times
// advance. True when the car was found stuck in this step (and backs out or was put back).
bool DriveRoutePedals(vzCar& car, const vzRoutePedals& step, float& stuckTime, float& reverseTime);
