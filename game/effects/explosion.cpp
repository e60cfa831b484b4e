// Explosions: the spawner, the pools, the growing sphere with its damage and the shock-wave rings.
#include "game/effects/explosion.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/audio/audio.h"
#include "engine/core/rand.h"
#include "engine/physics/body.h"
#include "engine/physics/joint.h"
#include "engine/render/camera.h"
#include "engine/render/model_instance.h"
#include "game/effects/emitters.h"
#include "game/effects/entity_messages.h"
#include "game/effects/explosion_maker.h"
#include "game/effects/projectile_common.h"
#include "game/effects/projectile_math.h"
#include "game/effects/rock_debris.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "game/world/game_names.h"

namespace {

// Runs a blast from spawn to reuse. CreateExplosion takes an explosion from the pool, sets its
// fields afresh, spawns the fireball, smoke, debris and sound, and adds it to the scene, where
// OnSceneAdd decides whether its sphere joins physics. Update then grows the sphere until
// ReleaseExplosion returns it to the pool, while collisions and joint forces become damage
// messages. The explosions share one ring model, one pool and one live list, and their place in
// those lists has to match whether they are in the scene.
struct ShockwaveResources {
    std::unique_ptr<vzModelInstance> model;
    int32_t alphaId = -1;
};

ShockwaveResources& Shockwave() {
    static ShockwaveResources resources;
    return resources;
}

void LoadShockwave() {
    ShockwaveResources& r = Shockwave();
    // Each constructed explosion calls this, but the model is loaded only when there is none: the
    // first time, and again after FreeExplosions.
    if (r.model != nullptr) return;
    r.model = std::make_unique<vzModelInstance>(u"Models\\Shockwave.VZM", vzString());
    r.model->SetParent(GameWorld());
    r.alphaId = r.model->Declare(u"AlphaFader", kShaderVarFloat, true);
}

}  // namespace

std::vector<vzExplosion*>& ExplosionPool() {
    static std::vector<vzExplosion*> pool;
    return pool;
}

std::vector<vzExplosion*>& LiveExplosions() {
    static std::vector<vzExplosion*> live;
    return live;
}

vzModelInstance* ShockwaveModel() { return Shockwave().model.get(); }

void FreeExplosions() {
    std::vector<vzExplosion*> pool;
    // The destructor erases its explosion from ExplosionPool(), which would upset a loop over that
    // same vector; the swap leaves it an empty one to search.
    pool.swap(ExplosionPool());
    for (vzExplosion* explosion : pool) delete explosion;
    // Frees the model and puts alphaId back to -1. An explosion still in the scene then draws no
    // rings, as Render returns on a null model.
    Shockwave() = ShockwaveResources{};
}

vzExplosion::vzExplosion() {
    RegisterProjectileHandlers<vzExplosion>();
    VZ_ON(msg::vzCollision, OnCollision);
    VZ_ON(msg::vzPhysicsForce, OnPhysicsForce);
    sphere.SetOwner(this);
    sphere.SetCategoryBits(kCategory);
    sphere.SetCollideBits(kCollide);
    sphere.flags = vzGeom::Active;
    LoadShockwave();
}

vzExplosion::~vzExplosion() {
    // Leaves both lists, so neither keeps a pointer to a deleted explosion.
    std::erase(ExplosionPool(), this);
    std::vector<vzExplosion*>& live = LiveExplosions();
    if (auto it = std::find(live.begin(), live.end(), this); it != live.end()) live.erase(it);
}

int32_t CreateExplosion(vzGeom* shooter, const vzVec3& position, const vzVec3& direction, int32_t kind, int32_t,
                        int32_t target) {
    vzScene* scene = ProjectileScene();
    if (scene == nullptr || !projmath::IsFinite(position) || !projmath::IsFinite(direction)) return 0;
    // An unknown kind gets the first record; null comes back only while the kind table is empty,
    // and then the blast has no fireball and no sound.
    vzExplosionKind* record = FindExplosionKind(kind);

    vzExplosion* explosion = TakeFromPool<vzExplosion>(ExplosionPool());
    // A pooled explosion still holds the values of its last blast, so a field that Update, Render
    // or the damage handlers read must be set again here or in OnSceneAdd.
    explosion->kind = kind;

    const float z = RandomRange(-10.0f, 10.0f);
    const float x = RandomRange(-10.0f, 10.0f);
    vzVec3 offset{x, 0.0f, z};
    explosion->target = 0;
    explosion->targetDistance = 0.0f;
    if (target != 0 && scene->Find(target) != nullptr) {
        vzTargetMessage answer;
        answer.Init();
        if (SendTargetMessage(scene, target, answer) != 0) {
            explosion->targetDistance = (position - answer.position).Length();
            explosion->target = target;
            // The velocity is added unscaled to the scatter of up to 10 on x and z: a target
            // moving at 30 along x shifts the sphere's centre by 30 that way. A target that gives
            // no answer is not followed at all.
            offset += answer.velocity;
        }
    }
    explosion->blastPoint = position;
    explosion->offset = offset;
    vzObject* shooterOwner = shooter != nullptr ? shooter->GetOwner() : nullptr;
    // Kept as a handle and looked up again for each hit, so the blast holds no pointer to a
    // shooter that may go before it ends.
    explosion->shooter = shooterOwner != nullptr ? shooterOwner->id : 0;

    explosion->sphere.SetPosition(position + offset - vzVec3{0.0f, vzExplosion::kSink, 0.0f});
    // Picks the horizontal axis the direction leans on less, so the hint is never parallel to a
    // non-zero direction: straight up gives z, straight along z gives x.
    const vzVec3 hint =
        std::fabs(direction.x) < std::fabs(direction.z) ? vzVec3{1.0f, 0.0f, 0.0f} : vzVec3{0.0f, 0.0f, 1.0f};
    explosion->sphere.SetRotationMatrix(projmath::UpRotation(direction, hint));
    explosion->sphere.SetRadius(vzExplosion::kStartRadius);
    explosion->maxVisualRadius = vzExplosion::kMaxVisualRadius;
    explosion->growthRate = vzExplosion::kGrowthRate;

    if (vzExplosionMaker* maker = ExplosionMaker(); maker != nullptr && record != nullptr)
        maker->SpawnFireball(*record, position + direction * 15.0f);

    if (vzSmokeMaker* smoke = SmokeMaker()) {
        for (int32_t i = 0; i < 32; ++i) {
            vzParticle* p = smoke->NewParticle(vzParticleGroup::ModeRecycle);
            if (p == nullptr) break;
            const float oz = RandomRange(-25.0f, 25.0f);
            const float oy = RandomRange(-25.0f, 25.0f);
            const float ox = RandomRange(-25.0f, 25.0f);
            p->position = position + vzVec3{ox, oy, oz} + direction * 25.0f;
            p->blend = kBlendModulate;
            const float vz = RandomRange(-0.5f, 0.5f) * 20.0f;
            const float vy = RandomRange(0.0f, 1.0f) * 20.0f;
            const float vx = RandomRange(-0.5f, 0.5f) * 20.0f;
            p->velocity = {vx, vy, vz};
            if (!p->quads.empty()) {
                vzParticleQuad& q = p->quads.front();
                q.x0 *= 3.0f;
                q.y0 *= 3.0f;
                q.w *= 3.0f;
                q.h *= 3.0f;
                // The quad has just become three times as large, so the radius has to be computed
                // again from it.
                p->ComputeRadius();
            }
            p->colour.a = 0.75f;
        }
    }

    // vzSceneAdd sees the live list without the new explosion.
    scene->Add(explosion);
    LiveExplosions().push_back(explosion);

    SpawnDebris(position, 7.0f, 12, 23, 100.0f, false, vzString());

    if (record != nullptr && !record->soundNames.empty()) {
        const size_t pick = static_cast<size_t>(vzRand()) % record->soundNames.size();
        if (vzAudio* audio = Audio())
            audio->PlaySound3D(record->soundNames[pick], position, 2500.0f, 10000.0f, EffectsVolume(), nullptr);
    }
    return 0;
}

void ReleaseExplosion(vzExplosion* explosion) {
    // A pooled explosion is in no scene, so a second release stops here and cannot put it in the
    // pool twice, which would hand one object to two blasts.
    if (explosion == nullptr || explosion->scene == nullptr) return;
    explosion->scene->Remove(explosion);
    ExplosionPool().push_back(explosion);
    std::vector<vzExplosion*>& live = LiveExplosions();
    if (auto it = std::find(live.begin(), live.end(), explosion); it != live.end()) live.erase(it);
}

void vzExplosion::OnGameReset() { ReleaseExplosion(this); }

void vzExplosion::OnSceneAdd() {
    inSpace = false;
    vzWorld* world = GameWorld();
    // This explosion is not in the count yet: with 19 live it is the twentieth and joins, with 20
    // it stays out. It is not asked again later, even when others end.
    if (world == nullptr || static_cast<int32_t>(LiveExplosions().size()) >= kMaxInSpace) return;
    sphere.AddToSpace(&world->physics);
    inSpace = true;
}

void vzExplosion::OnSceneDel() {
    if (inSpace) sphere.RemoveFromSpace();
    inSpace = false;
}

void vzExplosion::Update(float* dt) {
    if (dt == nullptr) return;
    const float r = VisualRadius();
    // The square grows evenly, so growth is fast at first and slows down. From 15, a step of 0.01
    // s gives 225 + 400 = 625, a visual radius of 25 and a sphere radius of 8.33; the limit of
    // 40000 is passed after about 0.99 s.
    const float a = r * r + growthRate * *dt;
    if (a > maxVisualRadius * maxVisualRadius) {
        // The explosion is in the pool after this call, so nothing below may run on it.
        ReleaseExplosion(this);
        return;
    }
    sphere.SetRadius(std::sqrt(a) / 3.0f);

    if (target == 0 || scene == nullptr) return;
    vzOrientation pose;
    pose.Init();
    if (QueryOrientation(scene, target, pose) == 0) return;
    const vzVec3 c = blastPoint + offset;
    // The target only pulls the blast along; when it comes nearer nothing moves. With a distance
    // of 60, a target at x = 100 and a blast point at x = 0, the point moves to x = 40. The
    // scattered centre is pulled in along its own line, and offset stays as it was.
    if ((c - pose.position).Length() > targetDistance) {
        blastPoint = pose.position - projmath::Normalised(pose.position - blastPoint) * targetDistance;
        const vzVec3 moved = pose.position - projmath::Normalised(pose.position - c) * targetDistance;
        sphere.SetPosition(moved - vzVec3{0.0f, kSink, 0.0f});
    }
}

void vzExplosion::Render(vzRenderInfo* info) {
    const ShockwaveResources& r = Shockwave();
    if (info == nullptr || info->camera == nullptr || r.model == nullptr) return;
    if ((r.model->Update(0) & info->mask) == 0) return;
    vzBox box = r.model->box;
    box.centre += blastPoint;
    if (!info->camera->frustum.IsBoxVisible(box)) return;

    const float visual = VisualRadius();
    const float s2 = 2.0f * visual * visual;
    const float fade = std::sqrt(std::max(0.0f, 1.0f - visual / maxVisualRadius));
    vzMatrix rotation;
    sphere.GetRotationMatrix(rotation);
    for (int32_t i = 1; i <= kRings; ++i) {
        const float k = 4.0f * static_cast<float>(i);
        // The first ring is the widest: at a visual radius of 100, ring 1 is scaled by 14.1 and
        // ring 10 by 4.5. Height keeps scale 1, so the rings spread only in their own plane.
        const float s = 0.2f * std::sqrt(s2 / k);
        vzMatrix world;
        world.Scale({s, 1.0f, s});
        vzMatrix turned;
        world.Multiply3x3(rotation, turned);
        // Multiply3x3 supplies only the rotated scale, so the position row is filled in by hand.
        turned.m[3][0] = blastPoint.x, turned.m[3][1] = blastPoint.y, turned.m[3][2] = blastPoint.z;
        turned.m[3][3] = 1.0f;
        // Inner rings are denser: at a visual radius of 100 fade is 0.71, which gives ring 1 an
        // alpha of 0.07 and ring 10 an alpha of 0.71.
        r.model->SetFloat(r.alphaId, std::min(1.0f, 0.1f * static_cast<float>(i) * fade));
        r.model->Draw(turned, info->pass, 0);
    }
}

void vzExplosion::OnCollisionCull(vzCollisionData* data) {
    if (data != nullptr) data->accept = 1;
}

vzObject* vzExplosion::ShooterEntity() const {
    return shooter != 0 && scene != nullptr ? scene->Find(shooter) : nullptr;
}

void vzExplosion::OnCollision(vzCollisionData* data) {
    if (data == nullptr || data->other == nullptr) return;
    vzGeom* other = data->other;
    // A body is only woken here; its damage comes from the contact joint through OnPhysicsForce.
    // Going on to the direct damage below would hurt it by both routes.
    if (vzBody* body = other->GetBody()) {
        body->Enable();
        return;
    }
    vzObject* owner = other->GetOwner();
    if (owner == nullptr) return;
    vzDamageMessage damage;
    // Grows with the sphere: 1250 at the starting radius of 5, 2500 at radius 10.
    damage.Init(kDirectDamagePerRadius * sphere.GetRadius(), kDamageBlast);
    damage.source = ShooterEntity();
    DeliverDamage(owner, damage);
}

void vzExplosion::OnContact(vzContactData* contact) {
    if (contact == nullptr) return;
    contact->softErp = 0.6f;
    contact->softCfm = 0.01f;
}

void vzExplosion::OnPhysicsForce(vzPhysicsForceData* force) {
    if (force == nullptr || force->joint == nullptr) return;
    vzGeom* geom = force->joint->GetGeom();
    vzObject* owner = geom != nullptr ? geom->GetOwner() : nullptr;
    if (owner == nullptr) return;
    vzDamageMessage damage;
    // The force counts squared, so twice the push does four times the damage: a force of 1e6 over
    // a step of 0.01 s gives 5.
    damage.Init(kPushDamageFactor * force->force1.LengthSquared() * force->stepTime, kDamageBlast);
    damage.source = ShooterEntity();
    damage.direction = projmath::Normalised(force->force1);
    DeliverDamage(owner, damage);
}
