// Bullets: the pool and spawners, the sweep, hits (dust, holes, damage) and the tracer streak.
#include "game/effects/bullet.h"

#include <algorithm>
#include <memory>

#include "engine/core/rand.h"
#include "engine/main/engine.h"
#include "engine/physics/physics_world.h"
#include "engine/render/model_instance.h"
#include "engine/render/video.h"
#include "game/effects/emitters.h"
#include "game/effects/entity_messages.h"
#include "game/effects/projectile_common.h"
#include "game/effects/projectile_math.h"
#include "game/world/game_names.h"
#include "game/world/world_geometry.h"

namespace {

// Fires pooled bullets, finds what they hit and draws tracer streaks. A spawner fills a bullet and
// adds it to the scene; each update then places the ray over one stretch and collides it, during
// which OnContact records the nearest hit. Hit turns that record into dust, a hole or damage, and
// the bullet leaves the scene for the pool. The trail model and the hole decal type are shared by
// all bullets and live until FreeBullets.
struct BulletShared {
    std::unique_ptr<vzModelInstance> trail;
    vzDecalType hole;
    // The renderer the hole type is registered with.
    vzDecalRenderer* holeRenderer = nullptr;
};

BulletShared& Shared() {
    static BulletShared shared;
    return shared;
}

}  // namespace

std::vector<vzBullet*>& BulletPool() {
    static std::vector<vzBullet*> pool;
    return pool;
}

vzDecalType& BulletHoleDecal() { return Shared().hole; }

void InitBulletHitEffects() {
    BulletShared& s = Shared();
    vzDecalRenderer* renderer = DecalRenderer();
    // Hits on static geometry call this each time, so an unchanged renderer returns early; a
    // different one has the type built again.
    if (renderer == nullptr || s.holeRenderer == renderer) return;
    delete s.hole.texture;
    s.hole = vzDecalType{};
    s.hole.shader = renderer->LoadShader(u"vzDecal_Mod.VZS");
    vzVideo* video = Engine().video;
    s.hole.texture = video != nullptr ? video->GetTexture(u"BulletHole.VZT") : nullptr;
    // The renderer is given the address of the shared object, which is why FreeBullets takes the
    // type out before clearing it.
    renderer->AddDecalType(&s.hole);
    s.holeRenderer = renderer;
}

void FreeBullets() {
    std::vector<vzBullet*> pool;
    // The destructor erases from the shared pool, so the bullets are deleted from a swapped-out
    // list that it does not touch.
    pool.swap(BulletPool());
    for (vzBullet* bullet : pool) delete bullet;
    BulletShared& s = Shared();
    // The renderer may still live when the game ends early; it must not keep the type.
    if (s.holeRenderer != nullptr && DecalRenderer() == s.holeRenderer) s.holeRenderer->RemoveDecalType(&s.hole);
    s.trail.reset();
    delete s.hole.texture;  // a user of the texture manager's entry
    s.hole = vzDecalType{};
    s.holeRenderer = nullptr;
}

vzBullet::vzBullet() {
    RegisterProjectileHandlers<vzBullet>();
    // The closest hit rather than ODE's first found: the city is one mesh, and its first triangle
    // found along the ray need not be the nearest.
    ray.SetParams(false, false);
    dGeomRaySetClosestHit(ray.GetOdeGeom(), 1);
    ray.Disable();
    ray.SetCategoryBits(kCategory);
    ray.SetCollideBits(kCollide);
    ray.flags = vzGeom::Yielding | vzGeom::Active;
    ray.SetOwner(this);
    BulletShared& s = Shared();
    // The first bullet built loads the model; after FreeBullets has dropped it, the next bullet
    // built loads it again.
    if (s.trail == nullptr) {
        s.trail = std::make_unique<vzModelInstance>(u"Models\\Bullet_Trail.VZM", vzString());
        s.trail->SetParent(GameWorld());
    }
}

vzBullet::~vzBullet() { std::erase(BulletPool(), this); }

vzBullet* FireBulletWithTrail(vzGeom* shooter, const vzVec3& start, const vzVec3& direction, const vzVec3& trailStart,
                              const vzVec3& trailDirection, bool tracer, float damageScale) {
    vzScene* scene = ProjectileScene();
    // Checked before a bullet is taken, so a refused shot leaves the pool as it was.
    if (scene == nullptr || !projmath::IsFinite(start) || !projmath::IsFinite(direction) ||
        !projmath::IsFinite(trailStart) || !projmath::IsFinite(trailDirection) || !projmath::IsFinite(damageScale))
        return nullptr;
    vzBullet* bullet = TakeFromPool<vzBullet>(BulletPool());
    bullet->shooter.Set(shooter);
    bullet->start = start;
    bullet->direction = projmath::Normalised(direction);
    bullet->trailStart = trailStart;
    bullet->trailDirection = projmath::Normalised(trailDirection);
    bullet->tracer = tracer;
    bullet->damageScale = damageScale;
    bullet->elapsed = 0.0f;
    // A reused bullet still holds its last hit. Without this reset Update would act on the old
    // geom, and OnContact would turn down contacts farther than the old distance.
    bullet->hitGeom = nullptr;
    bullet->hitDistance = vzBullet::kNoHit;
    bullet->firstUpdate = true;
    bullet->trailDelay = RandomRange(0.0f, 0.1f);
    scene->Add(bullet);
    return bullet;
}

vzBullet* FireBullet(vzGeom* shooter, const vzVec3& start, const vzVec3& direction, bool tracer, float damageScale) {
    return FireBulletWithTrail(shooter, start, direction, start, direction, tracer, damageScale);
}

void vzBullet::OnGameReset() {
    if (scene != nullptr) scene->Remove(this);
}

void vzBullet::OnSceneAdd() {
    if (vzPhysicsWorld* physics = ProjectilePhysics()) ray.AddToSpace(physics);
}

void vzBullet::OnSceneDel() {
    ray.RemoveFromSpace();
    std::vector<vzBullet*>& pool = BulletPool();
    // The search keeps a bullet from entering the pool twice, which would hand one object to two
    // shots and delete it twice in FreeBullets.
    if (std::find(pool.begin(), pool.end(), this) == pool.end()) pool.push_back(this);
}

void vzBullet::Update(float* dt) {
    if (dt == nullptr || scene == nullptr) return;
    const float h = *dt;
    const float speed = Speed();
    // At 50000 units a second and a step of 0.02 s the stretch is 1000 units. The first two
    // updates start at 0, the third at 1000 and the fourth at 2000.
    sweepStart = start + direction * (elapsed * speed);
    sweepLength = speed * h;
    ray.Set(sweepStart, direction);
    dGeomRaySetLength(ray.GetOdeGeom(), sweepLength);
    // Collided on demand only: enabled just for this test.
    ray.Enable();
    ray.CollideWithWorld();
    ray.Disable();
    if (hitGeom == nullptr) {
        if (firstUpdate)
            firstUpdate = false;
        else
            elapsed += h;
        if (elapsed > kLifetime) scene->Remove(this);
        return;
    }
    Hit();
    // Hit can run another object's damage handling, so the scene is tested again before the
    // removal.
    if (scene != nullptr) scene->Remove(this);
}

// Needs a non-null hitGeom and the contact data from the same sweep. The category bits decide the
// outcome: 0x1000 suppresses the dust, and bit 1 leaves a hole and returns before any damage is
// sent.
void vzBullet::Hit() {
    const uint32_t category = hitGeom->GetCategoryBits();
    if ((category & 0x1000) == 0) {
        if (vzSmokeMaker* smoke = SmokeMaker()) {
            for (int32_t i = 0; i < 4; ++i) {
                vzParticle* p = smoke->NewParticle(vzParticleGroup::ModeAlways);
                p->blend = kBlendModulate;
                const float x = RandomRange(-1.0f, 1.0f), y = RandomRange(-1.0f, 1.0f), z = RandomRange(-1.0f, 1.0f);
                p->position = hitPoint + vzVec3{x, y, z};
                // Sideways speed lies within 12.5 units a second either way, while the upward
                // speed runs from 0 to 25, so the dust does not start downwards.
                const float vx = RandomRange(-0.5f, 0.5f) * 25.0f;
                const float vy = RandomRange(0.0f, 1.0f) * 25.0f;
                const float vz = RandomRange(-0.5f, 0.5f) * 25.0f;
                p->velocity = {vx, vy, vz};
                p->colour.a = 0.5f;
            }
        }
    }
    if ((category & 1) != 0) {
        InitBulletHitEffects();
        if (auto* city = dynamic_cast<vzWorldGeometry*>(hitGeom))
            city->decalMarks.push_back(static_cast<int32_t>(vzDecalRing::Counter()));
        vzDecal* decal = vzDecalRing::Add(&BulletHoleDecal());
        if (decal != nullptr) {
            decal->colour = ColourWhite;
            // A 4 x 4 square lying on the surface.
            const vzMatrix r = projmath::UpRotation(hitNormal, std::fabs(hitNormal.x) < std::fabs(hitNormal.z)
                                                                   ? vzVec3{1.0f, 0.0f, 0.0f}
                                                                   : vzVec3{0.0f, 0.0f, 1.0f});
            const vzVec3 corners[4] = {{-2, 0, -2}, {-2, 0, 2}, {2, 0, -2}, {2, 0, 2}};
            const vzVec2 uv[4] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
            for (int32_t i = 0; i < 4; ++i) {
                decal->corners[i] = hitPoint + corners[i].RotateByMatrix(r);
                decal->uv[i] = uv[i];
            }
        }
        return;
    }
    vzObject* owner = hitGeom->GetOwner();
    if (owner == nullptr) return;
    vzExtDamageMessage damage;
    // A damage scale of 2 gives 10 points.
    damage.Init(kBaseDamage * damageScale, kDamageBullet);
    damage.damage.source = shooter.Entity();
    damage.hitPoint = hitPoint;
    damage.hitDirection = shotDirection;
    DeliverExtDamage(owner, damage);
}

void vzBullet::Render(vzRenderInfo* info) {
    vzModelInstance* model = Shared().trail.get();
    if (!tracer || info == nullptr || model == nullptr) return;
    // Reaches 1 after 0.05 s; at 0.025 s the streak is halfway between its own line and the line
    // of fire.
    const float k = projmath::Clamp01(elapsed * 20.0f);
    const vzVec3 origin = trailStart + (start - trailStart) * k;
    const vzVec3 heading = projmath::Normalised(trailDirection + (direction - trailDirection) * k);
    vzMatrix world = projmath::ForwardRotation(heading, {0.0f, 1.0f, 0.0f});
    // The streak's travel is separate from the sweep's speed. With a delay of 0.05 s and 0.02 s
    // elapsed it is drawn 70 units along; the random delay spreads out streaks fired together.
    const vzVec3 at = origin + heading * (kStreakSpeed * (elapsed + trailDelay));
    world.m[3][0] = at.x, world.m[3][1] = at.y, world.m[3][2] = at.z, world.m[3][3] = 1.0f;
    model->Draw(world, info->pass, 0);
}

void vzBullet::OnCollisionCull(vzCollisionData* data) {
    if (data == nullptr) return;
    vzGeom* own = shooter.Geom();
    // Once the shooter link yields no geom, nothing is excluded and each pair is accepted.
    data->accept = own != nullptr && data->other == own ? 0 : 1;
}

void vzBullet::OnContact(vzContactData* contact) {
    if (contact == nullptr) return;
    // Bullets never push; the pair's other points may still be nearer.
    contact->accept = 0;
    contact->proceed = 1;
    // For a ray, ODE reports the distance along it as the depth, so a smaller value is a nearer
    // hit. On a tie the contact recorded first stays.
    if (contact->depth >= hitDistance) return;
    hitGeom = contact->other;
    hitDistance = contact->depth;
    vzVec3 normal = contact->normal;
    if (vzVec3::Dot(normal, direction) > 0.0f) normal = -normal;  // out of the surface, back to the gun
    hitNormal = normal;
    // Moved off the surface by the normal, so the dust and the hole start just in front of it.
    hitPoint = contact->position + normal;
    shotDirection = projmath::Normalised(contact->position - start);
}
