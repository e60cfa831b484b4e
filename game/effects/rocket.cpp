// Rockets and homing missiles (the flight law, impacts, pools and spawners) and the target seeker.
#include "game/effects/rocket.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/audio/audio.h"
#include "engine/core/rand.h"
#include "engine/physics/physics_world.h"
#include "engine/render/model_instance.h"
#include "game/effects/entity_messages.h"
#include "game/effects/explosion.h"
#include "game/effects/projectile_common.h"
#include "game/effects/projectile_math.h"
#include "game/effects/view_ray.h"
#include "game/world/game_names.h"

namespace {

// One model serves every rocket. It is filled by the first rocket's constructor and emptied by
// FreeRockets.
vzProjectileModel& RocketModel() {
    static vzProjectileModel shared;
    return shared;
}

vzProjectileModel& MissileModel() {
    static vzProjectileModel shared;
    return shared;
}

// The spawners call this before they touch a pool. Each step computes the next place from the last
// one, so a single NaN at the start would stay for the whole flight.
bool FiniteArguments(std::initializer_list<vzVec3> vectors, float speed) {
    for (const vzVec3& v : vectors)
        if (!projmath::IsFinite(v)) return false;
    return projmath::IsFinite(speed);
}

}  // namespace

// -- Pools and resources --------------------------------------------------------------------------

std::vector<vzGuidedProjectile*>& RocketPool() {
    // The pool holds base pointers so that Release can serve both kinds, while the spawners cast
    // back to the real type. Rockets and missiles must therefore never share a pool.
    static std::vector<vzGuidedProjectile*> pool;
    return pool;
}

std::vector<vzGuidedProjectile*>& MissilePool() {
    static std::vector<vzGuidedProjectile*> pool;
    return pool;
}

void LoadRocketResources() { RocketModel().Load(u"Models\\Rocket.VZM", true); }
void LoadMissileResources() { MissileModel().Load(u"Models\\HMissile.VZM", true); }

void FreeRockets() {
    // DeletePooled empties each pool before deleting its objects, which matters because the
    // destructor erases from these same vectors.
    DeletePooled({&RocketPool(), &MissilePool()});
    RocketModel().Reset();
    MissileModel().Reset();
}

// -- Flight -----------------------------------------------------------------------------------------

vzGuidedProjectile::vzGuidedProjectile(const Traits& kindTraits, const char16_t* loopSound) : traits(kindTraits) {
    sphere.SetOwner(this);
    sphere.SetCategoryBits(kCategory);
    sphere.SetCollideBits(kCollide);
    sphere.flags = vzGeom::Yielding | vzGeom::Active;
    // The loop sound belongs to the object and is kept through its stays in the pool, so a reused
    // projectile does not load it again.
    loop = LoadProjectileSound(loopSound, 250.0f, 1000.0f);
}

vzGuidedProjectile::~vzGuidedProjectile() {
    // Both pools are searched because a base destructor can no longer reach the derived class's
    // Pool().
    std::erase(RocketPool(), this);
    std::erase(MissilePool(), this);
    FreeProjectileSound(loop);
}

// Resets what a pooled object still carries from its last flight, apart from the target and guide,
// which the spawners set beforehand. Joining the scene comes last, because OnSceneAdd then puts an
// already placed sphere into the physics world.
void vzGuidedProjectile::Launch(vzGeom* shooterGeom, const vzVec3& position, const vzVec3& dir, float startSpeed) {
    shooter.Set(shooterGeom);
    sphere.SetPosition(position);
    direction = projmath::Normalised(dir);
    speed = startSpeed;
    exploded = false;
    // Fuel is time, since Update takes the step off it. The random spread keeps projectiles fired
    // together from all running out at the same moment.
    fuel = kFuel + RandomRange(-kFuelSpread, kFuelSpread);
    if (loop != nullptr) {
        loop->Set3DPosition(position);
        loop->Set3DVelocity(direction * speed);
        loop->Play(true);
    }
    if (vzScene* scene = ProjectileScene()) scene->Add(this);
}

void vzGuidedProjectile::OnSceneAdd() {
    if (vzPhysicsWorld* physics = ProjectilePhysics()) sphere.AddToSpace(physics);
}

// The sphere is in the physics space only while the projectile is in a scene, so pooled ones touch
// nothing.
void vzGuidedProjectile::OnSceneDel() { sphere.RemoveFromSpace(); }

void vzGuidedProjectile::Release() {
    if (scene == nullptr) return;
    if (loop != nullptr) loop->Stop();
    scene->Remove(this);
    std::vector<vzGuidedProjectile*>& pool = Pool();
    // A double entry would let TakeFromPool hand the same object to two shots, so the pool is
    // searched before adding.
    if (std::find(pool.begin(), pool.end(), this) == pool.end()) pool.push_back(this);
}

bool vzGuidedProjectile::MeetsSolid(const vzVec3& from, float length, vzVec3& point, vzVec3& normal) {
    vzViewRay* view = ViewRay();
    // Written as a negated test so that a NaN length is refused too, along with zero and negative
    // ones.
    if (view == nullptr || !(length > 0.0f)) return false;
    view->ray.Set(from, direction);
    if (!view->CastAt(length, point)) return false;
    normal = view->hitNormal;
    // The normal is turned to face against the flight: travelling along (0, 0, 1), a hit normal of
    // (0, 0, 1) becomes (0, 0, -1).
    if (vzVec3::Dot(normal, direction) > 0.0f) normal = -normal;
    return true;
}

// Only marks the projectile as exploded and leaves it in the scene, because OnContact calls this
// in the middle of the collision pass. Update does the removal.
void vzGuidedProjectile::Detonate(const vzVec3& position, const vzVec3& blastDirection, int32_t blastTarget) {
    CreateExplosion(shooter.Geom(), position, blastDirection, traits.explosionKind, 0, blastTarget);
    exploded = true;
}

void vzGuidedProjectile::Update(float* dt) {
    if (dt == nullptr) return;
    // A contact during the collision pass detonated it: it only leaves, and it moves and burns no
    // more (its fuel cannot make a second blast).
    if (exploded) {
        Release();
        return;
    }
    const float h = *dt;
    const vzVec3 p = sphere.GetPosition();
    // Closes a share of the gap to the top speed in each step. With a share of 0.1 and a top speed
    // of 200, a speed of 100 becomes 110. The clamp keeps a long step from overshooting.
    speed += projmath::Clamp01(kAcceleration * h) * (kTopSpeed - speed);
    // The way to the next place, the sphere's front included: a building or wall there stops it
    // where the sphere would have touched it.
    vzVec3 wall, wallNormal;
    if (traits.looksAhead && MeetsSolid(p, speed * h + kRadius, wall, wallNormal)) {
        sphere.SetPosition(wall - direction * kRadius);
        // The view ray is shared, so its hit geometry is read here, directly after the cast in
        // MeetsSolid. A true result from that call also means ViewRay() was not null.
        Detonate(wall, wallNormal, OwnerHandle(ViewRay()->hitGeom));
        Release();
        return;
    }
    // The move uses the heading from the previous step, the one the look-ahead has just tested.
    // Steering below changes the heading for the next step only.
    sphere.SetPosition(p + direction * speed * h);
    sphere.SetRotationMatrix(projmath::ForwardRotation(direction, {0.0f, 1.0f, 0.0f}));

    bool steer = true;
    vzVec3 aim;
    if (target != 0) {
        vzTargetMessage answer;
        answer.Init();
        if (scene != nullptr && SendTargetMessage(scene, target, answer) != 0) {
            // Above the middle of the target's geometry where it has one: a car's body origin
            // lies at its wheels' feet, and a sphere aimed there meets the road before the car.
            const vzVec3 base = answer.geometry != nullptr ? answer.geometry->GetBounds().centre : answer.position;
            // Leads the target by a quarter of a second and aims 5 units higher: a car moving at
            // 20 is aimed at 5 units ahead of its centre.
            aim = base + answer.velocity * 0.25f + vzVec3{0.0f, 5.0f, 0.0f};
        } else
            steer = false;  // the target has gone: straight on
    } else {
        const float length2 = guideVector.LengthSquared();
        // The nearest point of the guide, as a fraction from 0 at its origin to 1 at its end. The
        // length test avoids dividing by zero; a zero guide leaves the origin itself as the aim.
        const float t = length2 > 0.0f ? projmath::Clamp01(vzVec3::Dot(p - guideOrigin, guideVector) / length2) : 0.0f;
        // Aims far beyond that point, so the projectile eases onto the line instead of cutting
        // straight across to it. For a guide (0, 0, 1) from the origin, a place at z = 0.5 and
        // speed 100, the aim is z = 500.5.
        aim = guideOrigin + guideVector * (t + 5.0f * speed);
    }
    if (steer) {
        const vzVec3 desired = projmath::Normalised(aim - p);
        // An aim outside the turn cone is ignored and the projectile keeps its heading, unless its
        // kind always turns. Inside it, the heading is blended toward the aim and made unit length
        // again: a share of 0.5 between two headings at right angles turns it by 45 degrees.
        if (traits.alwaysTurns || vzVec3::Dot(desired, direction) > kTurnCone)
            direction = projmath::Normalised(direction + (desired - direction) * projmath::Clamp01(kTurnRate * h));
    }

    fuel -= h;
    if (loop != nullptr) {
        loop->Set3DPosition(sphere.GetPosition());
        loop->Set3DVelocity(direction * speed);
    }
    // Out of fuel in mid-air, there is no surface to face and nothing was hit, so the blast points
    // up and names no target.
    if (fuel < 0.0f) Detonate(sphere.GetPosition(), {0.0f, 1.0f, 0.0f}, 0);
    // Nothing may use the object after this, as it is back in its pool.
    if (exploded) Release();
}

void vzGuidedProjectile::Render(vzRenderInfo* info) {
    vzModelInstance* model = Model();
    if (info == nullptr || model == nullptr) return;
    // The model is shared by the whole kind, so its fader is set before each draw and not once at
    // launch.
    model->SetFloat(AlphaId(), 1.0f);
    vzMatrix world;
    sphere.GetRotationMatrix(world);
    const vzVec3 p = sphere.GetPosition();
    // The translation goes in the fourth row, matching the row layout of ForwardRotation.
    world.m[3][0] = p.x, world.m[3][1] = p.y, world.m[3][2] = p.z, world.m[3][3] = 1.0f;
    model->Draw(world, info->pass, 0);
}

void vzGuidedProjectile::OnCollisionCull(vzCollisionData* data) {
    if (data == nullptr) return;
    const bool pedestrian = data->other != nullptr && (data->other->GetCategoryBits() & 0x1000) != 0;
    vzGeom* own = shooter.Geom();
    // Refusing the shooter's own geometry lets the shot leave from inside or beside it without
    // bursting. The null test keeps a missing other geometry from matching a shooter that has
    // gone.
    data->accept = (own != nullptr && data->other == own) || (traits.passesPedestrians && pedestrian) ? 0 : 1;
}

void vzGuidedProjectile::OnContact(vzContactData* contact) {
    if (contact == nullptr) return;
    // It never bounces or pushes; the pair's other points are skipped.
    contact->accept = 0;
    contact->proceed = 0;
    // One collision pass can report several contacts. After the first, the rest deal no damage and
    // make no second blast.
    if (exploded) return;
    if (contact->otherOwner != nullptr) {
        vzDamageMessage damage;
        damage.Init(traits.hitDamage, kDamageBlast);
        // The source is null when the shooter has left the game; the hit is still delivered.
        damage.source = shooter.Entity();
        DeliverDamage(contact->otherOwner, damage);
    }
    // The blast faces out of what was hit, toward where the projectile came from.
    vzVec3 normal = contact->normal;
    // With the sphere at height 5, a contact at height 4 and a normal of (0, -1, 0), the dot
    // product is -1, so the normal is flipped to point up.
    if (vzVec3::Dot(normal, sphere.GetPosition() - contact->position) < 0.0f) normal = -normal;
    Detonate(contact->position, normal, OwnerHandle(contact->other));
}

// -- Rockets and missiles ---------------------------------------------------------------------------

vzRocket::vzRocket() : vzGuidedProjectile(kTraits, u"Audio\\Rocket_Loop.WAV") {
    RegisterProjectileHandlers<vzRocket>();
    // Each constructor asks for the model, but Load returns at once when it is there, so only the
    // first rocket after a FreeRockets really loads it.
    LoadRocketResources();
}

// These three give the shared flight code in the base class this kind's own pool, model and fader
// id.
std::vector<vzGuidedProjectile*>& vzRocket::Pool() { return RocketPool(); }
vzModelInstance* vzRocket::Model() { return RocketModel().model.get(); }
int32_t vzRocket::AlphaId() { return RocketModel().alphaId; }

vzMissile::vzMissile() : vzGuidedProjectile(kTraits, u"Audio\\Missile_Loop.WAV") {
    RegisterProjectileHandlers<vzMissile>();
    LoadMissileResources();
}

std::vector<vzGuidedProjectile*>& vzMissile::Pool() { return MissilePool(); }
vzModelInstance* vzMissile::Model() { return MissileModel().model.get(); }
int32_t vzMissile::AlphaId() { return MissileModel().alphaId; }

// A nonzero target is chased by its scene handle. With zero, the guide is the launch line itself,
// so the rocket flies straight on. Returns null without a scene or with a non-finite argument; a
// returned rocket goes back to the pool after its blast, so the pointer is good only for the
// flight.
vzRocket* FireRocket(vzGeom* shooter, const vzVec3& position, const vzVec3& direction, float speed, int32_t target) {
    if (ProjectileScene() == nullptr || !FiniteArguments({position, direction}, speed)) return nullptr;
    auto* rocket = TakeFromPool<vzRocket, vzGuidedProjectile>(RocketPool());
    rocket->target = target;
    rocket->guideOrigin = position;
    rocket->guideVector = direction;
    rocket->Launch(shooter, position, direction, speed);
    return rocket;
}

vzRocket* FireRocketAtPoint(vzGeom* shooter, const vzVec3& guideOrigin, const vzVec3& guideVector, const vzVec3& start,
                            const vzVec3& direction, float speed) {
    if (ProjectileScene() == nullptr || !FiniteArguments({guideOrigin, guideVector, start, direction}, speed))
        return nullptr;
    auto* rocket = TakeFromPool<vzRocket, vzGuidedProjectile>(RocketPool());
    // Zero makes Update follow the guide. It has to be written each time, since a pooled rocket
    // may still hold the handle of an earlier target.
    rocket->target = 0;
    rocket->guideOrigin = guideOrigin;
    rocket->guideVector = guideVector;
    rocket->Launch(shooter, start, direction, speed);
    return rocket;
}

vzMissile* FireMissile(vzGeom* shooter, const vzVec3& position, const vzVec3& direction, float speed, int32_t target) {
    if (ProjectileScene() == nullptr || !FiniteArguments({position, direction}, speed)) return nullptr;
    auto* missile = TakeFromPool<vzMissile, vzGuidedProjectile>(MissilePool());
    missile->target = target;
    // A pooled missile must not keep the guide of its earlier flight.
    missile->guideOrigin = position;
    missile->guideVector = direction;
    missile->Launch(shooter, position, direction, speed);
    return missile;
}

// Start and guide are separate, so a missile can leave from the side of the line it follows and be
// steered onto it in flight.
vzMissile* FireMissileAtPoint(vzGeom* shooter, const vzVec3& guideOrigin, const vzVec3& guideVector,
                              const vzVec3& start, const vzVec3& direction, float speed) {
    if (ProjectileScene() == nullptr || !FiniteArguments({guideOrigin, guideVector, start, direction}, speed))
        return nullptr;
    auto* missile = TakeFromPool<vzMissile, vzGuidedProjectile>(MissilePool());
    missile->target = 0;
    missile->guideOrigin = guideOrigin;
    missile->guideVector = guideVector;
    missile->Launch(shooter, start, direction, speed);
    return missile;
}

// -- Target seeker --------------------------------------------------------------------------------

vzTargetSeeker::vzTargetSeeker() {
    VZ_ON(msg::vzContact, OnContact);
    sphere.SetOwner(this);
    sphere.SetCategoryBits(kCategory);
    sphere.flags = vzGeom::Yielding | vzGeom::Active;
    // The sphere stays in the physics world but is disabled between searches, so ordinary
    // collision passes do not add candidates.
    sphere.Disable();
    if (vzPhysicsWorld* physics = ProjectilePhysics()) sphere.AddToSpace(physics);
}

vzTargetSeeker::~vzTargetSeeker() { sphere.RemoveFromSpace(); }

// The answer is a reference to the seeker's own list, which the next Seek clears; copy what must
// last longer. Origin and forward are stored first because OnContact reads them while
// CollideWithWorld runs.
const std::vector<vzSeekerCandidate>& vzTargetSeeker::Seek(const vzVec3& centre, float radius, const vzVec3& from,
                                                           const vzVec3& ahead) {
    candidates.clear();
    origin = from;
    forward = projmath::Normalised(ahead);
    sphere.SetPosition(centre);
    sphere.SetRadius(radius);
    // A seeker made without a physics world finds nothing and returns the empty list.
    if (sphere.GetWorld() == nullptr) return candidates;
    sphere.Enable();
    sphere.CollideWithWorld();
    sphere.Disable();
    return candidates;
}

void vzTargetSeeker::OnContact(vzContactData* contact) {
    if (contact == nullptr) return;
    // The seeker never pushes; one answer per touched geometry is enough.
    contact->accept = 0;
    contact->proceed = 0;
    if (contact->other == nullptr || contact->otherOwner == nullptr) return;
    const vzVec3 p = contact->other->GetPosition();
    vzTargetMessage answer;
    answer.Init();
    // The owner is asked to describe itself, and one that does not answer the message is no
    // target. Neither is one that reports exactly zero health or weight.
    if (contact->otherOwner->HandleMessage(msg::vzTargetMessage.id, &answer, sizeof(answer), 0) == 0) return;
    if (answer.health == 0.0f || answer.weight == 0.0f) return;
    const vzVec3 d = projmath::Normalised(p - origin);
    const float a = vzVec3::Dot(d, forward);
    const float s = (p - origin).LengthSquared();
    // The cosine of the angle seen from above, with height left out. Looking along (0, 0, 1) at
    // something equally far up and ahead, the full alignment is about 0.71 while this is 1.
    const float h =
        vzVec3::Dot(projmath::Normalised({d.x, 0.0f, d.z}), projmath::Normalised({forward.x, 0.0f, forward.z}));
    if (a <= kMinAlignment || h <= kMinHorizontal) return;
    const vzSeekerCandidate record{contact->otherOwner->id, h, a, s, answer.weight};
    // The new candidate goes before the first entry that it beats on horizontal alignment without
    // being lighter, or to the end if there is none. Against an entry of 0.9 and weight 2, a
    // candidate of 0.95 goes first with weight 2 but behind it with weight 1, so the list is not
    // strictly sorted by alignment.
    auto at = std::find_if(candidates.begin(), candidates.end(),
                           [&](const vzSeekerCandidate& c) { return h > c.horizontal && answer.weight >= c.weight; });
    candidates.insert(at, record);
}
