// The chopper boss: spawning, the host's target choice, approach, attack and fall, damage and
// death, its smoke, drawing, and the records it sends its clients.
#include "game/boss/chopper_boss.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio/audio.h"
#include "engine/core/rand.h"
#include "engine/net/net_frame.h"
#include "engine/net/net_router.h"
#include "engine/render/camera.h"
#include "engine/render/model_instance.h"
#include "game/effects/emitters.h"
#include "game/effects/entity_messages.h"
#include "game/effects/projectile_common.h"
#include "game/effects/projectile_math.h"
#include "game/effects/rocket.h"
#include "game/script/script_names.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "game/world/visibility_grid.h"
#include "game/world/world.h"

namespace {

// The rotor nodes of "Models\Chopper.VZM".
constexpr char16_t kMainRotor[] = u"Heli blades [main]";
constexpr char16_t kTailRotor[] = u"Heli blades [back]";
// The rotor loop's and the launch sound's distances.
constexpr float kRotorNear = 250.0f;
constexpr float kRotorFar = 2500.0f;
constexpr float kLaunchNear = 500.0f;
constexpr float kLaunchFar = 2500.0f;
// The damaged boss smokes below these health fractions: black, light, light of the second image.
constexpr float kBlackSmoke = 0.05f;
constexpr float kLightSmoke = 0.25f;
constexpr float kThinSmoke = 0.4f;
constexpr float kSmokePerSecond = 64.0f;

// The bits are copied through memcpy because reading a float through an integer pointer would
// break the aliasing rules; WriteInt32LE then fixes the byte order.
void WriteFloatLE(uint8_t* out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    WriteInt32LE(out, static_cast<int32_t>(bits));
}

// Whatever bit pattern arrives becomes the float, NaN and infinity included, which is why the
// decoders test their values before handing them on.
float ReadFloatLE(const uint8_t* in) {
    const auto bits = static_cast<uint32_t>(ReadInt32LE(in));
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

void WriteVec3LE(uint8_t* out, const vzVec3& v) {
    WriteFloatLE(out, v.x);
    WriteFloatLE(out + 4, v.y);
    WriteFloatLE(out + 8, v.z);
}

vzVec3 ReadVec3LE(const uint8_t* in) { return {ReadFloatLE(in), ReadFloatLE(in + 4), ReadFloatLE(in + 8)}; }

bool Finite(const vzQuat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// The rotation whose z axis runs along the direction with y up (the model's nose is its -z).
vzQuat Facing(const vzVec3& direction) {
    // Because the nose is -z, a caller that wants the boss to look at its target passes the vector
    // from the target to the boss, p - t.
    return QuaternionFromMatrix(projmath::ForwardRotation(direction, {0.0f, 1.0f, 0.0f}));
}

vzQuat Slerp(const vzQuat& from, const vzQuat& to, float t) {
    vzQuat out;
    QuaternionSlerpClamped(from, to, t, out);
    return out;
}

}  // namespace

// Position goes to bytes 0 to 11, the rotation as x, y, z, w to 12 to 27 and the target to 28 to
// 31. That fills kChopperDataSize exactly, and out must have that much room since no length is
// passed.
void EncodeChopperData(const vzChopperDataRecord& record, uint8_t* out) {
    WriteVec3LE(out, record.position);
    WriteFloatLE(out + 12, record.rotation.x);
    WriteFloatLE(out + 16, record.rotation.y);
    WriteFloatLE(out + 20, record.rotation.z);
    WriteFloatLE(out + 24, record.rotation.w);
    WriteInt32LE(out + 28, record.target);
}

// The values are gathered in a local record and copied out at the end, so a refused payload leaves
// the caller's record as it was. Bytes beyond the 32 are ignored.
bool DecodeChopperData(const void* payload, int32_t size, vzChopperDataRecord& out) {
    if (payload == nullptr || size < kChopperDataSize) return false;
    const auto* in = static_cast<const uint8_t*>(payload);
    vzChopperDataRecord r;
    r.position = ReadVec3LE(in);
    r.rotation = {ReadFloatLE(in + 12), ReadFloatLE(in + 16), ReadFloatLE(in + 20), ReadFloatLE(in + 24)};
    r.target = ReadInt32LE(in + 28);
    if (!projmath::IsFinite(r.position) || !Finite(r.rotation)) return false;
    // A rotation must be a unit quaternion to place a geometry; a zero one is refused.
    const float length = std::sqrt(r.rotation.x * r.rotation.x + r.rotation.y * r.rotation.y +
                                   r.rotation.z * r.rotation.z + r.rotation.w * r.rotation.w);
    // The test must come before Normalize, which would otherwise divide by almost nothing. A
    // rotation of (0, 0, 0, 2) has length 2, passes and becomes (0, 0, 0, 1).
    if (length < 1e-3f) return false;
    r.rotation.Normalize();
    out = r;
    return true;
}

void EncodeChopperRocket(const vzChopperRocketRecord& record, uint8_t* out) {
    WriteVec3LE(out, record.position);
    WriteVec3LE(out + 12, record.direction);
    // The decoder does not read this word, but it counts towards kChopperRocketSize; writing it
    // keeps uninitialised bytes of the caller's buffer off the wire.
    WriteInt32LE(out + 24, 0);  // reserved
}

bool DecodeChopperRocket(const void* payload, int32_t size, vzChopperRocketRecord& out) {
    if (payload == nullptr || size < kChopperRocketSize) return false;
    const auto* in = static_cast<const uint8_t*>(payload);
    vzChopperRocketRecord r;
    r.position = ReadVec3LE(in);
    r.direction = ReadVec3LE(in + 12);
    if (!projmath::IsFinite(r.position) || !projmath::IsFinite(r.direction)) return false;
    out = r;
    return true;
}

// Without a game module the answer is true as well, and a machine that is both client and host
// counts as host. Only a pure client gets false.
bool BossDecidesHere() {
    vzGameMLP* game = GameModule();
    return game == nullptr || !game->IsNetworkClient() || game->IsNetworkHost();
}

// Construction builds the model, the body and the sound but puts nothing into the game; the body
// joins the physics space and the boss the container in Spawn.
vzChopperBoss::vzChopperBoss() {
    VZ_ON(msg::vzGameReset, OnGameReset);
    VZ_ON(msg::vzOrientation, OnOrientation);
    VZ_ON(msg::vzGetGeometry, OnGetGeometry);
    VZ_ON(msg::vzTargetMessage, OnTargetMessage);
    VZ_ON(msg::vzUpdate, Update);
    VZ_ON(msg::vzVisTest, OnVisTest);
    VZ_ON(msg::vzRender, Render);
    VZ_ON(msg::vzDamageMessage, OnDamage);
    VZ_ON(msg::vzAddEntityListener, OnAddEntityListener);
    VZ_ON(msg::vzDelEntityListener, OnDelEntityListener);
    VZ_ON(msg::vzChopperData, OnChopperData);
    VZ_ON(msg::vzChopperRocket, OnChopperRocket);
    model = std::make_unique<vzModelInstance>(u"Models\\Chopper.VZM", vzString());
    model->SetParent(GameWorld());
    // A model that did not load still leaves a box that can be hit.
    vzVec3 half = model->box.halfExtents;
    // Each axis is raised on its own: half extents of 0.4, 3 and 5 become 1, 3 and 5.
    half = {std::max(half.x, 1.0f), std::max(half.y, 1.0f), std::max(half.z, 1.0f)};
    body = std::make_unique<vzGeomBox>(half);
    body->flags |= vzGeom::Active;
    body->SetCategoryBits(kBodyCategory);
    body->SetCollideBits(kBodyCollide);
    body->SetOwner(this);
    // Spawn and Update test this pointer for null, so a boss whose sound did not load flies
    // silently.
    rotorSound = LoadProjectileSound(u"Heli.WAV", kRotorNear, kRotorFar);
}

// The body leaves the physics space before its unique_ptr frees it, as the space would otherwise
// be left holding a dead geometry. The scene is null for a boss that was not added, hence the
// test.
vzChopperBoss::~vzChopperBoss() {
    FreeProjectileSound(rotorSound);
    if (body) body->RemoveFromSpace();
    if (scene != nullptr) scene->Remove(this);
}

bool vzChopperBoss::Spawn(const vzVec3& position, const vzQuat& rotation, const std::vector<int32_t>& targetList,
                          int32_t handle) {
    // The checks come before the first change, so a refused spawn leaves the boss and the game
    // untouched. Handle 0 is refused because ChooseTarget uses 0 for "nobody".
    vzGameMLP* game = GameModule();
    if (game == nullptr || game->container == nullptr || handle == 0 || game->container->Find(handle) != nullptr)
        return false;
    body->AddToSpace(&game->world.physics);
    body->SetPosition(position);
    body->SetOrientation(rotation);
    targets = targetList;
    state = kApproach;
    // The boss joins the container after its body, target list and state are set, so whoever finds
    // it by its handle meets a complete boss.
    game->container->AddWithId(this, handle);
    if (rotorSound != nullptr) {
        rotorSound->Set3DPosition(position);
        rotorSound->Play(true);
    }
    return true;
}

// The boss keeps no starting pose to go back to, so a reset destroys it instead of rewinding it.
void vzChopperBoss::OnGameReset() { vzObject::Destroy(this); }

void vzChopperBoss::OnOrientation(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzOrientation))) return;
    auto* pose = static_cast<vzOrientation*>(payload);
    pose->position = body->GetPosition();
    pose->rotation = body->GetOrientation();
}

// The geometry is lent: the boss still owns it, and the pointer is good only while the boss lives.
void vzChopperBoss::OnGetGeometry(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzGetGeometry))) return;
    static_cast<vzGetGeometry*>(payload)->geometry = body.get();
}

// The payload is the asker's record, filled in place. The velocity is not written and stays as the
// asker initialised it, and the weight is 1 whatever the health.
void vzChopperBoss::OnTargetMessage(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzTargetMessage))) return;
    auto* target = static_cast<vzTargetMessage*>(payload);
    target->geometry = body.get();
    target->position = body->GetPosition();
    target->rotation = body->GetOrientation();
    target->health = hitPoints;
    target->maxHealth = maxHitPoints;
    target->weight = 1.0f;
}

// The heaviest candidate wins. As best starts at 0 and must be exceeded, weights of zero or less
// are passed over and a tie keeps the earlier one: weights 0.5, 1 and 1 choose the second.
bool vzChopperBoss::ChooseTarget() {
    float best = 0.0f;
    int32_t chosen = 0;
    for (int32_t handle : targets) {
        std::vector<int32_t> candidates;
        // A listed handle may stand for an object that answers with other handles, and those are
        // then weighed in its place. One that is absent or does not handle the message is tried as
        // a target itself; an empty answer adds no candidates.
        vzObject* object = scene->Find(handle);
        std::vector<int32_t>* answer = &candidates;
        if (object == nullptr ||
            object->HandleMessage(msg::vzGetTriggerTarget.id, answer, static_cast<int32_t>(sizeof(answer)), 0) == 0)
            candidates = {handle};
        for (int32_t candidate : candidates) {
            vzTargetMessage record;
            record.Init();
            if (SendTargetMessage(scene, candidate, record) == 0) continue;
            if (record.weight > best) {
                best = record.weight;
                chosen = candidate;
            }
        }
    }
    // On failure currentTarget keeps its old value, so the return value has to be checked.
    if (chosen == 0) return false;
    currentTarget = chosen;
    return true;
}

// The turn is a fixed step for each call, not scaled by time. The main rotor turns about y and the
// tail rotor about x; a model without these node names is left unchanged.
void vzChopperBoss::TurnRotors() {
    for (vzMeshNode& node : model->nodes) {
        if (node.name == kMainRotor)
            node.rotation.RotateY(kRotorTurn);
        else if (node.name == kTailRotor)
            node.rotation.RotateAxisAngle({1.0f, 0.0f, 0.0f}, kRotorTurn);
        else
            continue;
        // Turned on every update for as long as the boss lives: kept a unit rotation.
        node.rotation.Normalize();
    }
}

// The host calls this from its attack step and a client from OnChopperRocket. The rocket starts at
// the point passed in, not at the body's pose, so a client whose boss has drifted still fires from
// the host's point.
void vzChopperBoss::Launch(const vzVec3& position, const vzVec3& direction) {
    if (vzAudio* audio = Audio())
        audio->PlaySound3D(u"Rocket_Start.WAV", position, kLaunchNear, kLaunchFar, EffectsVolume(), nullptr);
    FireRocket(body.get(), position, direction, 0.0f, 0);
    ++rocketsFired;
}

void vzChopperBoss::Update(float* dtPayload, int32_t size, uint32_t) {
    if (dtPayload == nullptr || size < static_cast<int32_t>(sizeof(float)) || scene == nullptr) return;
    const float dt = *dtPayload;
    // On a deciding machine a live boss with no weighted target returns right after the rotors
    // turn: it then neither moves, smokes nor sends its pose.
    const bool decides = BossDecidesHere();
    vzGameMLP* game = GameModule();
    // Deciding and hosting differ: a single player game decides too, but has no clients to send
    // to.
    const bool hosting = game != nullptr && game->IsNetworkHost();
    // 1. The rotors turn whatever happens.
    TurnRotors();
    // 2. The host's target choice; without a weighted target the boss waits.
    if (decides && state != kDestroyed && !ChooseTarget()) return;
    // 3.
    vzVec3 p = body->GetPosition();
    vzQuat q = body->GetOrientation();
    vzTargetMessage target;
    target.Init();
    // The record is initialised again after a failed request, so a half-filled answer cannot steer
    // the boss.
    if (SendTargetMessage(scene, currentTarget, target) == 0) target.Init();
    const vzVec3 t = target.position;
    const vzVec3 v = target.velocity;
    // 4. The clients hear of its pose once a second.
    if (hosting) {
        // The timer starts at 0, so the first update with time in it sends at once; a client need
        // not wait a second for its first pose.
        dataTimer -= dt;
        if (dataTimer < 0.0f) {
            uint8_t wire[kChopperDataSize];
            // The pose sent is the one from before this update's movement.
            EncodeChopperData({p, q, currentTarget}, wire);
            game->netServerRouter->Send(id, msg::vzChopperData.id, wire, kChopperDataSize, 0);
            dataTimer = kDataInterval;
        }
    }
    // 5.
    switch (state) {
    case kApproach: {
        // d runs from the target to the boss, and side is its horizontal perpendicular: d = (0.6,
        // 0, 0.8) gives (0.8, 0, -0.6). When the boss is higher or lower than the target, side is
        // shorter than 1 and the sidestep is slower.
        const vzVec3 d = projmath::Normalised(p - t);
        const vzVec3 side{d.z, 0.0f, -d.x};
        p += side * (dt * kSidestepSpeed);
        // The z axis is turned against the movement, so the nose points along it. With dt as the
        // fraction, an update of 0.02 seconds makes 2% of the turn.
        q = Slerp(q, Facing(side * -1.0f), dt);
        // The wobble: a little turn about each axis.
        q.RotateY(RandomRange(-1.0f, 1.0f) * dt * 0.1f);
        q.RotateZ(RandomRange(-1.0f, 1.0f) * dt * 0.1f);
        q.RotateNegX(RandomRange(-1.0f, 1.0f) * dt * 0.1f);
        // The approach lasts a single update: this sets the next state, and the timers below make
        // the first burst wait 3.5 seconds.
        state = kAttack;
        burstPause = kFirstBurstPause;
        shotTimer = 0.0f;
        burstLeft = 0;
        break;
    }
    case kAttack: {
        const vzVec3 d = p - t;
        // Height is left out of the distance and of the movement, so the boss closes in without
        // climbing or sinking.
        const vzVec3 h{d.x, 0.0f, d.z};
        // At 1200 units and dt 0.02 the boss moves 10 units closer. Within 1000 units it stays
        // where it is and does not back away from a target that comes nearer.
        if (h.Length() > kHoldDistance) p -= projmath::Normalised(h) * (dt * kCloseSpeed);
        q = Slerp(q, Facing(d), 2.0f * dt);
        // A pure client stops here. It moves and turns the boss itself between the host's records,
        // but its rockets come through OnChopperRocket.
        if (!decides) break;
        if (burstLeft != 0) {
            // A target at x = 100 moving at 20 units a second along x is aimed at as if it stood
            // at x = 160.
            const vzVec3 aim = projmath::Normalised((t + v * kLeadTime) - p);
            shotTimer -= dt;
            // At most one rocket leaves in an update, however long that update was.
            if (shotTimer < 0.0f) {
                const vzVec3 jitter{RandomRange(-1.0f, 1.0f), RandomRange(-1.0f, 1.0f), RandomRange(-1.0f, 1.0f)};
                // The aim has length 1, so a jitter of up to 0.02 on an axis is a miss of about 20
                // units on that axis at 1000 units.
                const vzVec3 direction = projmath::Normalised(aim + jitter * kAimJitter);
                Launch(p, direction);
                --burstLeft;
                shotTimer = RandomRange(0.25f, 1.0f);
                if (hosting) {
                    uint8_t wire[kChopperRocketSize];
                    // The direction goes out with its jitter already in it, since a client's own
                    // random numbers would send its rocket elsewhere.
                    EncodeChopperRocket({p, direction}, wire);
                    game->netServerRouter->Send(id, msg::vzChopperRocket.id, wire, kChopperRocketSize, 0);
                }
            }
        } else {
            burstPause -= dt;
            if (burstPause < 0.0f) {
                // The cast drops the fraction, so 2.3 gives 2 rockets and 6.9 gives 6. The pause
                // drawn below does not run until this burst is used up, because its countdown sits
                // in the other branch.
                burstLeft = static_cast<int32_t>(RandomRange(2.0f, 7.0f));
                burstPause = RandomRange(5.0f, 10.0f);
            }
        }
        break;
    }
    case kDestroyed:
        // The fall needs no target, and Update does not leave this state again. The turn about y
        // is steady while the other two are random, which makes the boss tumble.
        p.y -= dt * kFallSpeed;
        q.RotateY(dt * 10.0f);
        q.RotateZ(RandomRange(-1.0f, 1.0f) * dt * 5.0f);
        q.RotateNegX(RandomRange(-1.0f, 1.0f) * dt * 5.1f);
        break;
    default: break;
    }
    // 6.
    q.Normalize();
    // The body is the one store of the pose: Update works on copies and writes them back here, and
    // drawing and the message answers read it from the body.
    body->SetPosition(p);
    body->SetOrientation(q);
    if (rotorSound != nullptr) rotorSound->Set3DPosition(p);
    // 7.
    Smoke(dt, p);
}

void vzChopperBoss::Smoke(float dt, const vzVec3& position) {
    // Of 4000 hit points, 1600 and more give no smoke, 1000 up to 1600 the second image in white,
    // 200 up to 1000 the first image in white, and less than 200 the first in black.
    const float fraction = maxHitPoints > 0.0f ? hitPoints / maxHitPoints : 0.0f;
    if (fraction >= kThinSmoke) return;
    vzSmokeMaker* smoke = SmokeMaker();
    if (smoke == nullptr) return;
    // Black smoke and light smoke show the smoke texture's first image, the thin light smoke of
    // a boss not yet badly hurt its second.
    const vzColour colour =
        fraction < kBlackSmoke ? vzColour{0.0f, 0.0f, 0.0f, 1.0f} : vzColour{1.0f, 1.0f, 1.0f, 1.0f};
    const int32_t image = fraction < kLightSmoke ? 0 : 1;
    // The puffs keep the size the smoke group gives them.
    for (int32_t n = 0; static_cast<float>(n) < kSmokePerSecond * dt; ++n) {
        // The count rounds up: at 60 updates a second 64 / 60 is about 1.07, which makes two
        // puffs. When the maker returns null, the rest of this update's puffs are dropped.
        vzParticle* puff = smoke->NewParticle(vzParticleGroup::ModeNormal);
        if (puff == nullptr) return;
        puff->colour = colour;
        puff->image = image;
        puff->position = position + vzVec3{RandomRange(-0.5f, 0.5f), RandomRange(0.0f, 1.0f), RandomRange(-0.5f, 0.5f)};
        // The sideways speed runs from 0 to 50 along x but just 5 either way along z, so the trail
        // drifts towards +x while it rises.
        puff->velocity = {50.0f * RandomRange(0.0f, 1.0f), 20.0f + 30.0f * RandomRange(0.0f, 1.0f),
                          RandomRange(-5.0f, 5.0f)};
    }
}

void vzChopperBoss::OnVisTest(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzVisTestInfo))) return;
    auto* test = static_cast<vzVisTestInfo*>(payload);
    test->visible = 1;
    test->renderCall = 1;
}

void vzChopperBoss::Render(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzRenderInfo))) return;
    const auto* info = static_cast<const vzRenderInfo*>(payload);
    if ((model->Update(info->style) & info->mask) == 0) return;
    vzMatrix m;
    m.FromQuatAndPosition(body->GetOrientation(), body->GetPosition());
    model->Draw(m, info->pass, info->style);
}

// Comparing with exactly 0 works because the death below stores exactly 0. Later damage stops
// here, which is what keeps the listeners from hearing of the death twice.
void vzChopperBoss::OnDamage(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzDamageMessage)) || hitPoints == 0.0f) return;
    const auto& damage = *static_cast<const vzDamageMessage*>(payload);
    float amount = ScaleDamage(damage.amount, damage.kind, kDamageClassVehicles);
    // This comes after the class scaling: a bullet scaled to 50 takes 5 hit points, so 800 of them
    // bring down a full boss.
    if (damage.kind == kDamageBullet) amount *= kBulletShare;
    hitPoints -= amount;
    if (hitPoints > 0.0f) return;
    hitPoints = 0.0f;
    // The next Update sees this state, skips the target choice and starts the fall; the boss
    // itself stays in the scene.
    state = kDestroyed;
    vzEntityKilled killed;
    killed.killer = KillerHandle(damage, id);
    killed.victim = id;
    // A listener may leave while it hears of the death.
    const std::vector<int32_t> told = listeners;
    for (int32_t listener : told) {
        // Each listener gets a fresh record, so one that writes into it does not change what the
        // next one reads.
        vzEntityKilled copy = killed;
        SendEntityKilled(scene, listener, copy);
    }
}

void vzChopperBoss::OnAddEntityListener(int32_t* handle, int32_t size, uint32_t) {
    if (handle == nullptr || size < static_cast<int32_t>(sizeof(int32_t))) return;
    // A handle is kept once however often it is added, so a listener hears of the death once and a
    // single removal is enough.
    if (std::find(listeners.begin(), listeners.end(), *handle) == listeners.end()) listeners.push_back(*handle);
}

void vzChopperBoss::OnDelEntityListener(int32_t* handle, int32_t size, uint32_t) {
    if (handle == nullptr || size < static_cast<int32_t>(sizeof(int32_t))) return;
    std::erase(listeners, *handle);
}

void vzChopperBoss::OnChopperData(void* payload, int32_t size, uint32_t flags) {
    // Only the host's frame on a client: a peer's frame reaches a host with its id as flags.
    if (flags != 0 || BossDecidesHere()) return;
    vzChopperDataRecord record;
    if (!DecodeChopperData(payload, size, record)) return;
    // The pose is set outright, without blending. The record carries no state, so the client's own
    // state goes on driving the boss until the next record.
    body->SetPosition(record.position);
    body->SetOrientation(record.rotation);
    currentTarget = record.target;
}

void vzChopperBoss::OnChopperRocket(void* payload, int32_t size, uint32_t flags) {
    if (flags != 0 || BossDecidesHere()) return;
    vzChopperRocketRecord record;
    if (!DecodeChopperRocket(payload, size, record)) return;
    // No jitter is added here because the host's direction already has it.
    Launch(record.position, record.direction);
}
