// Mines and grenades: bodies, clicks, triggers, bounces, smoke trails, the single blast and pools.
#include "game/effects/mine.h"

#include <algorithm>
#include <memory>

#include "engine/audio/audio.h"
#include "engine/core/rand.h"
#include "engine/physics/physics_world.h"
#include "engine/render/model_instance.h"
#include "game/effects/emitters.h"
#include "game/effects/explosion.h"
#include "game/effects/projectile_common.h"
#include "game/effects/projectile_math.h"
#include "game/world/game_names.h"

namespace {

// Runs mines and grenades from launch to blast. DropMine and ThrowGrenade take a charge from its
// kind's pool, and Start adds it to the projectile scene, where it gets its body, and sets it
// moving. Each update collides the sphere with the world; the cull and contact callbacks may
// click, record a touch or set the charge off, and the update then handles the fuse. BlowUp makes
// the blast once, guarded by the blown flag, and Release returns the charge to its pool.
vzProjectileModel& MineModel() {
    static vzProjectileModel shared;
    return shared;
}

vzProjectileModel& GrenadeModel() {
    static vzProjectileModel shared;
    return shared;
}

// The hit sounds to choose from, listed once for all charges of a kind.
const std::vector<vzString>& MineSounds() {
    static const std::vector<vzString> names = SoundChoices(u"Audio\\MineHit*.WAV", u"MineHit.WAV");
    return names;
}

const std::vector<vzString>& GrenadeSounds() {
    static const std::vector<vzString> names = SoundChoices(u"Audio\\GrenadeHit*.WAV", u"GrenadeHit.WAV");
    return names;
}

// Checked before a charge is taken, so a NaN or an infinity never reaches the body or the fuse.
bool Finite(const vzVec3& a, const vzVec3& b, float c, float d) {
    return projmath::IsFinite(a) && projmath::IsFinite(b) && projmath::IsFinite(c) && projmath::IsFinite(d);
}

}  // namespace

std::vector<vzCharge*>& MinePool() {
    static std::vector<vzCharge*> pool;
    return pool;
}

std::vector<vzCharge*>& GrenadePool() {
    static std::vector<vzCharge*> pool;
    return pool;
}

// Each vzMine constructor calls this too, so a mine made without a preload still asks for its
// model.
void LoadMineResources() { MineModel().Load(u"Models\\Mine.VZM", false); }
void LoadGrenadeResources() { GrenadeModel().Load(u"Models\\Grenade.VZM", false); }

void FreeCharges() {
    // The pooled charges go before the shared models they draw with.
    DeletePooled({&MinePool(), &GrenadePool()});
    MineModel().Reset();
    GrenadeModel().Reset();
}

// -- Shared -----------------------------------------------------------------------------------------

vzCharge::vzCharge(float radius, uint32_t category, uint32_t collide, const std::vector<vzString>& soundChoices)
    : sphere(radius) {
    sphere.SetOwner(this);
    sphere.SetCategoryBits(category);
    sphere.SetCollideBits(collide);
    if (!soundChoices.empty()) {
        // The remainder keeps the index in range: with 3 sounds, a draw of 7 picks index 1. The
        // choice belongs to the object, so a reused charge keeps its sound.
        const vzString& pick = soundChoices[static_cast<size_t>(vzRand()) % soundChoices.size()];
        hitSound = LoadProjectileSound(u"Audio\\" + pick, 100.0f, 250.0f);
    }
}

vzCharge::~vzCharge() {
    // Both pools are searched because the derived part is already destroyed here, so the virtual
    // Pool() can no longer tell which kind this was.
    std::erase(MinePool(), this);
    std::erase(GrenadePool(), this);
    // The sphere must let go of the body before the body is destroyed, or it would keep a dangling
    // pointer.
    sphere.SetBody(nullptr);
    body.reset();
    FreeProjectileSound(hitSound);
}

void vzCharge::Start(vzGeom* ownerGeom, const vzVec3& position, const vzVec3& velocity, float fuseTime,
                     float reservedValue) {
    owner.Set(ownerGeom);
    fuse = fuseTime;
    reserved = reservedValue;
    blown = false;
    // The body is built by OnSceneAdd, so the position and velocity can only be applied after the
    // charge has been added.
    if (vzScene* scene = ProjectileScene()) scene->Add(this);
    if (body != nullptr) {
        body->SetPosition(position);
        body->SetLinearVelocity(velocity);
    } else {
        // Without physics there is no body, and the sphere alone keeps the place that Position()
        // reports.
        sphere.SetPosition(position);
    }
}

// The body lives for one stay in the scene, not for the life of the object: it is made here and
// destroyed in OnSceneDel, so a reused charge starts without old motion. Without a physics world
// there is none, and the other methods have to allow for a null body.
void vzCharge::OnSceneAdd() {
    vzPhysicsWorld* physics = ProjectilePhysics();
    if (physics == nullptr) return;
    sphere.AddToSpace(physics);
    body = std::make_unique<vzBody>(physics);
    body->Enable();
    sphere.SetBody(body.get());
    body->SetMass(kMass);
    body->SetSphereInertia(kInertiaRadius);
    // Starts as if the last contact were a full second ago, so that the first touch is not taken
    // for a continuing one.
    sinceContact = 1.0f;
}

void vzCharge::OnSceneDel() {
    sphere.RemoveFromSpace();
    sphere.SetBody(nullptr);
    body.reset();
}

vzVec3 vzCharge::Position() { return body != nullptr ? body->GetPosition() : sphere.GetPosition(); }

void vzCharge::Release() {
    if (scene == nullptr) return;
    scene->Remove(this);
    std::vector<vzCharge*>& pool = Pool();
    // A charge listed twice would be handed out to two launches at once.
    if (std::find(pool.begin(), pool.end(), this) == pool.end()) pool.push_back(this);
}

void vzCharge::BlowUp(int32_t target) {
    if (blown) return;
    // Set before the explosion is made, so a call that comes back here while it is being made does
    // nothing.
    blown = true;
    CreateExplosion(owner.Geom(), Position(), {0.0f, 1.0f, 0.0f}, kExplosionMine, 0, target);
    // Inside a collision pass the body must outlive the pass: the charge leaves afterwards.
    vzPhysicsWorld* physics = ProjectilePhysics();
    // A charge blown up during a collision pass stays in the scene, flagged as blown and not
    // drawn, until an update releases it.
    if (physics == nullptr || !physics->IsColliding()) Release();
}

// Every contact restarts the quiet time, so a charge that lies or rolls on a surface clicks once
// and clicks again only after a long enough gap. The click is counted even when there is no sound.
void vzCharge::Click(const vzVec3& point) {
    if (sinceContact > kQuietForClick) {
        ++clicks;
        if (hitSound != nullptr) {
            hitSound->Stop();
            hitSound->Set3DPosition(point);
            hitSound->Play(false);
        }
    }
    sinceContact = 0.0f;
}

vzMatrix vzCharge::ModelRotation() {
    vzMatrix m;
    if (body != nullptr) body->GetRotationMatrix(m);
    return m;
}

// Shared start of both updates. False means that the caller must stop: there is no step time, or
// the charge had already blown up and is now back in its pool. h is written only when the result
// is true.
bool vzCharge::BeginUpdate(const float* dt, float& h) {
    if (dt == nullptr) return false;
    if (blown) {
        Release();
        return false;
    }
    h = *dt;
    sinceContact += h;
    return true;
}

void vzCharge::Render(vzRenderInfo* info) {
    vzModelInstance* model = Model();
    if (info == nullptr || model == nullptr || body == nullptr || blown) return;
    vzMatrix world = ModelRotation();
    const vzVec3 p = body->GetPosition();
    // The translation sits in the fourth row; ModelRotation supplies only the turning part.
    world.m[3][0] = p.x, world.m[3][1] = p.y, world.m[3][2] = p.z, world.m[3][3] = 1.0f;
    model->Draw(world, info->pass, 0);
}

// -- Mines ------------------------------------------------------------------------------------------

vzMine::vzMine() : vzCharge(kRadius, kCategory, kCollide, MineSounds()) {
    RegisterProjectileHandlers<vzMine>();
    LoadMineResources();
}

std::vector<vzCharge*>& vzMine::Pool() { return MinePool(); }
vzModelInstance* vzMine::Model() { return MineModel().model.get(); }

vzMine* DropMine(vzGeom* owner, const vzVec3& position, const vzVec3& velocity, float fuse, float reserved) {
    // Refusing before TakeFromPool leaves the pool untouched.
    if (ProjectileScene() == nullptr || !Finite(position, velocity, fuse, reserved)) return nullptr;
    auto* mine = TakeFromPool<vzMine, vzCharge>(MinePool());
    mine->Start(owner, position, velocity, fuse, reserved);
    return mine;
}

void vzMine::Update(float* dt) {
    float h = 0.0f;
    if (!BeginUpdate(dt, h)) return;
    sphere.CollideWithWorld();
    // Set off by its own collide: gone, and its fuse must not make a second blast.
    if (blown) {
        Release();
        return;
    }
    // Slows the mine by the fraction h of its velocity: at a step of 0.02, a speed of 10 becomes
    // 9.8. The clamp makes a step of a second or more stop the mine instead of reversing it.
    if (body != nullptr) body->SetLinearVelocity(body->GetLinearVelocity() * (1.0f - projmath::Clamp01(h)));
    fuse -= h;
    // Target 0 means that nothing was hit directly. The fuse must fall below zero, so a fuse that
    // lands exactly on 0 waits for the next step.
    if (fuse < 0.0f) BlowUp(0);
}

void vzMine::OnCollisionCull(vzCollisionData* data) {
    if (data == nullptr) return;
    vzGeom* other = data->other;
    // The owner's geom is refused, so a mine passes through whoever dropped it.
    if (other == nullptr || other == owner.Geom() || body == nullptr || blown) {
        data->accept = 0;
        return;
    }
    const uint32_t category = other->GetCategoryBits();
    // A geom with this bit and an owner sets the mine off and is passed on as the target. The pair
    // is refused as well, so no contact comes of it. Without an owner, the geom falls through to
    // the ordinary category test.
    if ((category & 0x200) != 0 && other->GetOwner() != nullptr) {
        data->accept = 0;
        BlowUp(OwnerHandle(other));
        return;
    }
    // Only the static world holds it up; whatever else selects mines passes through.
    data->accept = (category & kCollide) != 0 ? 1 : 0;
}

void vzMine::OnContact(vzContactData* contact) {
    if (contact == nullptr) return;
    // The cull may have set the mine off earlier in the same pass; a spent mine neither clicks nor
    // rests on anything.
    if (blown) {
        contact->accept = 0;
        contact->proceed = 0;
        return;
    }
    Click(contact->position);
    contact->accept = 1;
}

// -- Grenades -------------------------------------------------------------------------------------

vzGrenade::vzGrenade() : vzCharge(kRadius, kCategory, kCollide, GrenadeSounds()) {
    RegisterProjectileHandlers<vzGrenade>();
    LoadGrenadeResources();
}

std::vector<vzCharge*>& vzGrenade::Pool() { return GrenadePool(); }
vzModelInstance* vzGrenade::Model() { return GrenadeModel().model.get(); }

// The model is turned along the flight direction instead of following the body's own spin.
vzMatrix vzGrenade::ModelRotation() {
    const vzVec3 v = body != nullptr ? body->GetLinearVelocity() : vzVec3{};
    return projmath::ForwardRotation(v, {0.0f, 1.0f, 0.0f});
}

vzGrenade* ThrowGrenade(vzGeom* thrower, const vzVec3& position, const vzVec3& velocity, float fuse, float reserved) {
    if (ProjectileScene() == nullptr || !Finite(position, velocity, fuse, reserved)) return nullptr;
    auto* grenade = TakeFromPool<vzGrenade, vzCharge>(GrenadePool());
    // A pooled grenade still holds the bounce and touch state of its last throw.
    grenade->bounces = 0;
    grenade->touched = false;
    grenade->touchSpeed = 0.0f;
    grenade->Start(thrower, position, velocity, fuse, reserved);
    return grenade;
}

void vzGrenade::OnSceneAdd() {
    vzCharge::OnSceneAdd();
    // The world's gravity is switched off because Update applies a weaker pull of its own.
    if (body != nullptr) body->DisableGravity();
    sinceContact = 1.0f;
}

void vzGrenade::Update(float* dt) {
    float h = 0.0f;
    if (!BeginUpdate(dt, h)) return;
    // The previous update's touch is kept for the bounce test, and the flag is cleared so that
    // only contacts from the collide below can set it.
    const bool wasTouched = touched;
    touched = false;
    sphere.CollideWithWorld();
    // Blown up by its own collide: gone; no smoke, bounce or fuse may blow it up again.
    if (blown) {
        Release();
        return;
    }
    smokeTimer += h;
    // The timer is paid down before the smoke maker is tested, so the loop also ends when there is
    // none. What is left over carries into the next update, which keeps the puffs evenly spaced on
    // uneven steps.
    while (smokeTimer >= 0.0f) {
        smokeTimer -= kSmokeInterval;
        vzSmokeMaker* smoke = SmokeMaker();
        if (smoke == nullptr) continue;
        vzParticle* p = smoke->NewParticle(vzParticleGroup::ModeAlways);
        p->blend = kBlendModulate;
        const float x = RandomRange(-0.5f, 0.5f), y = RandomRange(0.0f, 1.0f), z = RandomRange(-0.5f, 0.5f);
        p->position = Position() + vzVec3{x, y, z};
        const float vx = RandomRange(-12.5f, 12.5f), vy = RandomRange(0.0f, 1.0f) * 25.0f,
                    vz = RandomRange(-12.5f, 12.5f);
        p->velocity = {vx, vy, vz};
        p->colour.a = 1.0f;
    }
    if (body != nullptr) {
        vzPhysicsWorld* physics = ProjectilePhysics();
        const vzVec3 g = physics != nullptr ? physics->GetGravity() : vzVec3{0.0f, vzWorld::kGravity, 0.0f};
        // Force is mass times acceleration, so this gives half the world's gravity whatever the
        // mass is.
        body->AddForce(g * (kMass * 0.5f));
    }
    // A touch after an update without one is a bounce: the first always, a later one when the
    // grenade comes down onto the surface. A rolling grenade whose contact lapsed (at rest, over a
    // bump or a seam of the street) meets the ground again slowly: it is still the same touch.
    if (touched && !wasTouched && (bounces == 0 || touchSpeed >= kBounceSpeed)) ++bounces;
    // The second bounce sets the grenade off whatever is left of the fuse. Until then the fuse
    // runs down and the blast waits for it to drop below zero.
    if (bounces < 2) {
        fuse -= h;
        if (fuse >= 0.0f) return;
    }
    BlowUp(0);
}

void vzGrenade::OnCollisionCull(vzCollisionData* data) {
    if (data == nullptr) return;
    vzGeom* thrower = owner.Geom();
    // The conditional applies to the whole condition before it: the thrower, or anything once the
    // grenade has blown up, gives 0. A grenade without a thrower accepts every geom.
    data->accept = (thrower != nullptr && data->other == thrower) || blown ? 0 : 1;
}

void vzGrenade::OnContact(vzContactData* contact) {
    if (contact == nullptr) return;
    if (body == nullptr || blown) {
        contact->accept = 0;
        contact->proceed = 0;
        return;
    }
    Click(contact->position);
    // How fast the grenade comes at what it touches: its speed towards the contact point, which
    // lies on the line from its centre along the surface's normal (it is a sphere).
    vzVec3 velocity = body->GetLinearVelocity();
    // Against a moving body, the speed that counts is the one relative to it.
    if (contact->otherBody != nullptr) velocity = velocity - contact->otherBody->GetLinearVelocity();
    const vzVec3 towards = contact->position - body->GetPosition();
    const float reach = towards.Length();
    // Projects the velocity onto the line to the contact. Moving at (3, -4, 0) with the contact
    // 0.5 straight below gives 2 / 0.5 = 4, while pure rolling gives 0. The test avoids a division
    // by zero when the contact lies at the centre.
    const float into = reach > 0.0f ? vzVec3::Dot(velocity, towards) / reach : 0.0f;
    // The first contact of an update replaces the old value and later ones can only lower it:
    // contacts at 6 and 0.5 leave 0.5, so the slowest decides whether the touch counts as a
    // bounce.
    touchSpeed = touched ? std::min(touchSpeed, into) : into;
    touched = true;
    vzGeom* other = contact->other;
    // A direct hit needs both a matching category bit and an owner, whose handle becomes the
    // blast's target. The contact is refused, so the grenade does not bounce off what it hit.
    if (other != nullptr && (other->GetCategoryBits() & kDirectHit) != 0 && other->GetOwner() != nullptr) {
        contact->accept = 0;
        contact->proceed = 0;
        BlowUp(OwnerHandle(other));
        return;
    }
    contact->accept = 1;
}
