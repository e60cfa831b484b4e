// Air strikes: the pool, the call and the bombing.
#include "game/effects/airstrike.h"

#include <algorithm>

#include "engine/core/rand.h"
#include "game/effects/explosion.h"
#include "game/effects/projectile_common.h"
#include "game/effects/projectile_math.h"
#include "game/effects/view_ray.h"
#include "game/world/game_names.h"

// Runs air strikes as pooled scene objects. Spawning takes a strike from the pool, resets its
// timers and pose, adds it to the scene and asks for the target's pose. Each update counts down
// the lifetime and the drop timer, and a due drop asks again before placing a blast. Release takes
// the strike out of the scene and makes it available for reuse.
std::vector<vzAirstrike*>& AirstrikePool() {
    static std::vector<vzAirstrike*> pool;
    return pool;
}

void FreeAirstrikes() {
    // The destructor erases the strike from the shared pool, so the list is swapped out first and
    // the loop's own vector stays unchanged.
    std::vector<vzAirstrike*> pool;
    pool.swap(AirstrikePool());
    for (vzAirstrike* strike : pool) delete strike;
}

vzAirstrike::vzAirstrike() {
    VZ_ON(msg::vzGameReset, OnGameReset);
    VZ_ON(msg::vzUpdate, Update);
}

vzAirstrike::~vzAirstrike() { std::erase(AirstrikePool(), this); }

vzAirstrike* SpawnAirstrike(vzGeom* shooter, int32_t target) {
    vzScene* scene = ProjectileScene();
    if (scene == nullptr) return nullptr;
    vzAirstrike* strike = TakeFromPool<vzAirstrike>(AirstrikePool());
    strike->shooter.Set(shooter);
    strike->target = target;
    strike->timeLeft = vzAirstrike::kDuration;
    strike->dropTimer = RandomRange(1.0f, 2.0f);
    strike->bombs = 0;
    // A reused strike must not bomb the previous strike's target.
    strike->targetPose.Init();
    strike->targetAnswered = false;
    scene->Add(strike);
    // Must follow the Add, since AskTarget fails while the strike has no scene.
    strike->AskTarget();
    return strike;
}

void vzAirstrike::Release() {
    if (scene == nullptr) return;
    scene->Remove(this);
    std::vector<vzAirstrike*>& pool = AirstrikePool();
    if (std::find(pool.begin(), pool.end(), this) == pool.end()) pool.push_back(this);
}

bool vzAirstrike::AskTarget() {
    vzOrientation answer;
    answer.Init();
    if (scene == nullptr || QueryOrientation(scene, target, answer) == 0) return false;
    if (!projmath::IsFinite(answer.position)) return false;
    targetPose = answer;
    targetAnswered = true;
    return true;
}

void vzAirstrike::Update(float* dt) {
    if (dt == nullptr) return;
    timeLeft -= *dt;
    if (timeLeft < 0.0f) {
        Release();
        return;
    }
    dropTimer -= *dt;
    if (!(dropTimer < 0.0f)) return;
    // The result is ignored on purpose: a failed query leaves the last answered pose in place.
    AskTarget();
    if (!targetAnswered) {
        // Nobody to bomb: no blasts around a pose this strike never had.
        Release();
        return;
    }
    const vzVec3 at = targetPose.position;
    const float dz = RandomRange(-1.0f, 1.0f);
    const float dx = RandomRange(-1.0f, 1.0f);
    const vzVec3 d = projmath::Normalised({dx, 0.0f, dz});
    const float r = RandomRange(0.0f, 1.0f) * kScatter;
    const vzVec3 p = at + d * r;
    vzVec3 blast = p;
    if (vzViewRay* ray = ViewRay()) {
        ray->ray.Set(p, {0.0f, -1.0f, 0.0f});
        vzVec3 ground;
        if (ray->CastAt(kGroundSearch, ground)) blast = ground;
    }
    // The distance includes height: a blast 60 units to the side and 90 below is about 108 away
    // and stays unattached.
    const int32_t attached = (blast - at).Length() < kAttachRange ? target : 0;
    CreateExplosion(shooter.Geom(), blast, {0.0f, 1.0f, 0.0f}, kExplosionAirstrike, 0, attached);
    ++bombs;
    dropTimer = RandomRange(0.0f, 1.0f);
}
