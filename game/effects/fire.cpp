// vzFire, its pool and the fire-start and release operations.
#include "game/effects/fire.h"

#include <memory>
#include <vector>

#include "engine/core/rand.h"
#include "game/effects/emitters.h"
#include "game/world/game_mlp.h"
#include "game/world/game_names.h"

namespace {

// Runs burning spots whose objects are reused. StartFire takes a fire from the pool or makes one,
// fills in its fields and adds it to the game's container; update messages then drive its flames
// and damage. Expiry, a game reset and ReleaseFire all end in Release, which moves the fire from
// its scene back into the pool. The pool owns a fire only while it is outside a scene, so
// ownership changes hands at those two points.
std::vector<std::unique_ptr<vzFire>>& Pool() {
    static std::vector<std::unique_ptr<vzFire>> pool;
    return pool;
}

// The vzVisTest payload as this build lays it out: camera, first and last pass, then the
// visible and render-call bytes.
struct VisTest {
    void* camera;
    int32_t firstPass;
    int32_t lastPass;
    uint8_t visible;
    uint8_t renderCall;
};

}  // namespace

vzFire::vzFire() {
    VZ_ON(msg::vzGameReset, OnGameReset);
    VZ_ON(msg::vzUpdate, Update);
    VZ_ON(msg::vzVisTest, OnVisTest);
}

void vzFire::Release(vzFire* fire) {
    if (fire == nullptr || fire->scene == nullptr) return;
    if (fire->scene->Remove(fire)) Pool().emplace_back(fire);
}

void vzFire::OnGameReset() { Release(this); }

void vzFire::OnVisTest(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(VisTest))) return;
    auto* test = static_cast<VisTest*>(payload);
    test->visible = 1;
    test->renderCall = 0;
}

void vzFire::Update(float* dt) {
    if (dt == nullptr) return;
    const float t = *dt;
    lifetime -= t;
    // The step that uses up the lifetime makes no flame and does no damage. The return is needed
    // because the fire now belongs to the pool.
    if (lifetime <= 0.0f) {
        Release(this);
        return;
    }
    emitTimer += t;
    vzVec3 where = point;
    vzOrientation pose;
    pose.Init();
    if (entity != 0 && QueryOrientation(scene, entity, pose) != 0) {
        vzMatrix frame;
        frame.FromQuatAndPosition(pose.rotation, pose.position);
        where = point.Transform(frame);
    }
    vzFireMaker* flames = FireMaker();
    // The remainder carries over between steps: from 0, a step of 0.25 emits at 0.25, 0.15 and
    // 0.05 and leaves -0.05. The timer is also paid down without a flame maker, so no backlog
    // builds up.
    while (emitTimer > 0.0f) {
        if (flames != nullptr) {
            if (vzParticle* p = flames->NewParticle(vzParticleGroup::ModeRecycle)) {
                p->position = where;
                // Drawn in the order x, y, z.
                const float vx = RandomRange(-2.5f, 2.5f);
                const float vy = 20.0f + RandomRange(-15.0f, 15.0f);
                const float vz = RandomRange(-2.5f, 2.5f);
                p->velocity = {vx, vy, vz};
                p->colour = {1.0f, 1.0f, 1.0f, 0.5f};
            }
        }
        emitTimer -= kEmitInterval;
    }
    vzDamageMessage damage;
    // Scaling by the step keeps the rate independent of its length: 5 per second at a step of 0.02
    // gives 5 x 0.02 x 10 = 1 for this step.
    damage.Init(damagePerSecond * t * kDamageFactor, kDamageFire);
    damage.source = source != 0 && scene != nullptr ? scene->Find(source) : nullptr;
    SendDamageMessage(scene, entity, damage);
}

vzFire* StartFire(int32_t source, int32_t entity, const vzVec3& point, float lifetime, float damagePerSecond) {
    vzGameMLP* game = GameModule();
    if (game == nullptr || game->container == nullptr) return nullptr;
    vzFire* fire = nullptr;
    if (!Pool().empty()) {
        // release() gives up the pool's ownership first; otherwise pop_back would delete the fire.
        fire = Pool().back().release();
        Pool().pop_back();
    } else {
        fire = new vzFire();
    }
    vzVec3 stored = point;
    vzOrientation pose;
    pose.Init();
    if (entity != 0 && QueryOrientation(game->container.get(), entity, pose) != 0) {
        vzMatrix frame, inverse;
        frame.FromQuatAndPosition(pose.rotation, pose.position);
        frame.InvertRigid(inverse);
        // The inverse pose is the counterpart of the transform in Update. With an unrotated entity
        // at (10, 0, 0), the world point (12, 1, 0) is kept as (2, 1, 0).
        stored = point.Transform(inverse);
    }
    fire->source = source;
    fire->entity = entity;
    fire->point = stored;
    fire->lifetime = lifetime;
    fire->damagePerSecond = damagePerSecond;
    // A reused fire still holds the remainder of its previous burn.
    fire->emitTimer = 0.0f;
    game->container->Add(fire);
    return fire;
}

bool ReleaseFire(vzScene* scene, int32_t fireHandle) {
    if (scene == nullptr || fireHandle == 0) return false;
    vzObject* object = scene->Find(fireHandle);
    // The class check must come before the cast, since the handle may name an object of another
    // class.
    if (object == nullptr || object->GetClassId() != vzFire::ClassId()) return false;
    vzFire::Release(static_cast<vzFire*>(object));
    return true;
}

int32_t FirePoolSize() { return static_cast<int32_t>(Pool().size()); }

void ClearFirePool() { Pool().clear(); }
