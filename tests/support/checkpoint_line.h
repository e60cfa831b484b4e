// How a person driving a race sees the way to the car's next checkpoint: for suites that play the
// race mission (MissionGame, mission_game.h, or their own game).
#pragma once

#include <cmath>

#include "engine/core/scene.h"
#include "game/modes/checkpoint.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_math.h"

namespace testsupport {

class CheckpointLine {
public:
    struct View {
        vzCheckpoint* checkpoint = nullptr;  // the car's next checkpoint (null: none)
        vzVec3 target;  // the point aimed at (the car's own position without one)
        float turn = 0.0f;  // 1 - the cosine of the turn there: 0 straight on, 1 a right angle
        float distance = 0.0f;  // from the car to the target, seen from above
        float side = 0.0f;  // the sine of the target's angle off the car's nose (> 0: left)
        float ahead = 1.0f;  // its cosine
    };

    // The way to the car's next checkpoint: the turn there, from the way in (from the checkpoint
    // before, or from where the car was when it first looked) to the way out to the next; the aim
    // moves inside the turn by `cut` times the checkpoint's pass radius.
    View Look(vzScene& scene, vzCar& car, float cut) {
        View view;
        if (!car.checkpoints.empty()) view.checkpoint = dynamic_cast<vzCheckpoint*>(scene.Find(car.checkpoints[0]));
        const vzVec3 at = car.GetPosition();
        view.target = at;
        if (view.checkpoint != nullptr) {
            if (view.checkpoint->id != aimedAt_) {
                from_ = aimedAt_ != 0 ? aimFrom_ : at;
                aimedAt_ = view.checkpoint->id;
                aimFrom_ = view.checkpoint->position;
            }
            view.target = view.checkpoint->position;
            for (int32_t link : view.checkpoint->links)
                if (auto* next = dynamic_cast<vzCheckpoint*>(scene.Find(link))) {
                    float ix = view.target.x - from_.x, iz = view.target.z - from_.z;
                    float ox = next->position.x - view.target.x, oz = next->position.z - view.target.z;
                    const float il = std::hypot(ix, iz), ol = std::hypot(ox, oz);
                    if (il <= 1.0f || ol <= 1.0f) continue;
                    ix /= il, iz /= il, ox /= ol, oz /= ol;
                    view.turn = 1.0f - (ix * ox + iz * oz);
                    const float cx = ox - ix, cz = oz - iz, cl = std::hypot(cx, cz);
                    if (cl > 0.01f) {
                        view.target.x += cx / cl * cut * view.checkpoint->PassRadius();
                        view.target.z += cz / cl * cut * view.checkpoint->PassRadius();
                    }
                }
        }
        const vzVec3 forward = carmath::Rotate({0.0f, 0.0f, -1.0f}, car.GetOrientation());
        const float dx = view.target.x - at.x, dz = view.target.z - at.z;
        view.distance = std::hypot(dx, dz);
        if (view.distance > 1.0f) {
            view.side = (forward.x * dz - forward.z * dx) / view.distance;
            view.ahead = (forward.x * dx + forward.z * dz) / view.distance;
        }
        return view;
    }
    // Looks afresh: the next look's checkpoint counts as the first.
    void Forget() { aimedAt_ = 0; }

private:
    int32_t aimedAt_ = 0;
    vzVec3 from_, aimFrom_;
};

}  // namespace testsupport
