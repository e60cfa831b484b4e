// The computer route drivers' pedal step: throttle, brake, boost and gear, and the stuck rule.
#include "game/drivers/route_pedals.h"

#include <algorithm>

#include "game/drivers/route_plan.h"
#include "game/vehicles/car.h"

// Both times belong to the caller and must persist between steps: reverseTime picks the branch,
// and stuckTime adds up only while the car drives forward below its top speed.
bool DriveRoutePedals(vzCar& car, const vzRoutePedals& step, float& stuckTime, float& reverseTime) {
    const float e = step.steerError;
    bool stuck = false;
    if (reverseTime <= 0.0f) {
        if (step.speed < step.topSpeed) {
            if (step.careful) {
                // Throttle fades out before the brake comes in: an error of 0.1 gives throttle 0.4
                // and no brake, 1/6 gives neither, 0.25 gives brake 0.5, and 1/3 or more brakes
                // fully.
                car.throttle = std::clamp(1.0f - 6.0f * e, 0.0f, 1.0f) * step.throttleLevel;
                car.brake = std::clamp(6.0f * e - 1.0f, 0.0f, 1.0f);
            } else {
                car.throttle = step.throttleLevel;
                car.brake = 0.0f;
            }
            if (car.boost) car.boost->SetBoosting(step.boostTime >= 0.0f);
            const bool seen = step.seen && step.seen();
            // At speed 50 an unseen car counts as crawling, a seen one does not. An unset seen
            // callback counts as unseen.
            if (step.speed < (seen ? vzRoutePedals::kSeenCrawl : vzRoutePedals::kUnseenCrawl)) {
                stuckTime += step.dt;
            } else {
                stuckTime = 0.0f;
            }
            if (stuckTime > vzRoutePedals::kStuckTime) {
                stuck = true;
                if (!seen && step.from != nullptr && step.to != nullptr &&
                    !(step.spotTaken && step.spotTaken(step.to->position))) {
                    const vzQuat facing = FacingRotation(step.from->position, step.to->position, car.GetOrientation());
                    car.Place(step.to->position, facing, {0.0f, 0.0f, -vzRoutePedals::kPlaceSpeed});
                    // Starting at -2, the count needs five seconds of crawling, not three, to pass
                    // the limit again.
                    stuckTime = vzRoutePedals::kPlaceGrace;
                } else {
                    // The forward pedals set above still hold for this step; backing out starts
                    // with the next call.
                    reverseTime = step.reverseFor;
                    stuckTime = 0.0f;
                }
            }
        } else {
            car.throttle = 0.0f;
            car.brake = std::clamp(6.0f * e - 1.0f, 0.0f, 1.0f);
            if (car.boost) car.boost->SetBoosting(false);
        }
        car.gear = car.ChooseGear(0.45f);
    } else {
        car.throttle = step.throttleLevel;
        car.brake = 0.0f;
        car.gear = -1;
        if (car.boost) car.boost->SetBoosting(false);
        // This may end slightly below zero, which the test at the top takes as finished.
        reverseTime -= step.dt;
    }
    return stuck;
}
