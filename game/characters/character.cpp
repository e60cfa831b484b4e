// vzCharacter on foot: loading, placing, movement requests, the update (idle variation, gun, jump,
// attack, throw, gravity and contacts), drawing and the camera's questions.
#include "game/characters/character.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/audio/audio.h"
#include "engine/core/file_sources.h"
#include "engine/core/rand.h"
#include "engine/core/scene.h"
#include "engine/main/engine.h"
#include "engine/physics/physics_world.h"
#include "engine/render/animation.h"
#include "engine/render/camera.h"
#include "engine/render/model_instance.h"
#include "engine/render/shader_vars.h"
#include "engine/render/skeleton.h"
#include "engine/render/skinned_mesh.h"
#include "game/characters/people_hooks.h"
#include "game/characters/smart_ped.h"
#include "game/effects/game_effects.h"
#include "game/effects/shells.h"
#include "game/effects/view_ray.h"
#include "game/vehicles/car_math.h"
#include "game/world/game_mlp.h"
#include "game/world/visibility_grid.h"
#include "game/world/world.h"
#include "game/characters/ped_vectors.h"

namespace {

// Keeps an easing factor within 0 to 1, so a long frame lands on its target instead of passing it:
// Update's dt * 10 is 0.16 for a 0.016 s frame, but 2.0 for 0.2 s, which is cut to 1.
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

// The order of loading matters: the folder is set first because Clip puts it before each file
// name, the model comes before the skeleton that is built on it, and the skeleton before the clips
// that are added to it. The physics volumes come last because they are sized from the model's box
// and a bone.
vzCharacter::vzCharacter(const vzString& characterName) : name(characterName) {
    VZ_ON(msg::vzSceneAdd, OnSceneAdd);
    VZ_ON(msg::vzSceneDel, OnSceneDel);
    VZ_ON(msg::vzUpdate, Update);
    VZ_ON(msg::vzVisTest, OnVisTest);
    VZ_ON(msg::vzRender, Render);
    VZ_ON(msg::vzContact, OnContact);
    VZ_ON(msg::vzGameReset, OnGameReset);
    VZ_ON(msg::vzCamOrientation, OnCamOrientation);
    VZ_ON(msg::vzOrientation, OnOrientation);
    VZ_ON(msg::vzGetGeometry, OnGetGeometry);
    VZ_ON(msg::vzTargetMessage, OnTargetMessage);
    VZ_ON(msg::vzDamageMessage, OnDamage);
    VZ_ON(msg::vzExtDamageMessage, OnExtDamage);
    VZ_ON(msg::vzCamModeOverride, OnCamModeOverride);
    VZ_ON(msg::vzCamMode, OnCamMode);
    VZ_ON(msg::vzAddEntityListener, OnAddEntityListener);
    VZ_ON(msg::vzDelEntityListener, OnDelEntityListener);
    folder = Format("Player\\%s\\", name);

    // The body: shader skinning with hardware vertex processing, else on the processor.
    const vzVideo* video = Engine().video;
    const vzString bodyFile = folder + u"Body.VZM";
    if (video != nullptr && (video->flags & vzVideo::FlagHardwareVertexProcessing) != 0)
        model = std::make_unique<vzModelInstance>(bodyFile, vzString());
    else
        model = std::make_unique<vzSkinnedModelInstance>(bodyFile, vzString());
    if (GameModule() != nullptr) model->SetParent(&GameModule()->world);
    skeleton = std::make_unique<vzSkeleton>(folder + u"Body.VZSK", model.get());
    idle = Clip(u"Idle.VZA");
    idleFire = Clip(u"Idle_Fire.VZA");
    idleIdle = Clip(u"Idle_Idle.VZA");
    runF = Clip(u"RunF.VZA");
    runFFire = Clip(u"RunF_Fire.VZA");
    runB = Clip(u"RunB.VZA");
    runBFire = Clip(u"RunB_Fire.VZA");
    runL = Clip(u"RunL.VZA");
    runR = Clip(u"RunR.VZA");
    jumpF = Clip(u"JumpF.VZA");
    jumpB = Clip(u"JumpB.VZA");
    jumpL = Clip(u"JumpL.VZA");
    jumpR = Clip(u"JumpR.VZA");
    hitH = Clip(u"HitH.VZA");
    hitL = Clip(u"HitL.VZA");
    dieF = Clip(u"DieF.VZA");
    dieB = Clip(u"DieB.VZA");
    // FindFiles gives bare names, so the folder is added here and in Clip. Dropping the last four
    // characters turns "Attack1.VZA" into "Attack1.WAV". Both lists grow together, because
    // StartAttack uses one index for the clip and its sound.
    for (const vzString& file : FindFiles(folder + u"Attack*.VZA")) {
        attacks.push_back(Clip(file.c_str()));
        attackSounds.push_back(folder + file.Mid(0, static_cast<int32_t>(file.size()) - 4) + u".WAV");
    }
    for (const vzString& file : FindFiles(folder + u"Hit*.WAV")) hitSounds.push_back(folder + file);
    if (vzAudio* audio = Audio()) {
        // The order is that of the step numbers SetMove passes to PlayStep: 0 forward, 1 backward,
        // 2 for either side. A loop that fails to load stays null, and the users of steps check
        // for that.
        const char16_t* loops[3] = {u"RunF.WAV", u"RunB.WAV", u"RunLR.WAV"};
        for (int32_t i = 0; i < 3; ++i) {
            steps[i] = audio->LoadSound(folder + loops[i], true, false, false);
            if (steps[i] != nullptr) steps[i]->Set3DDistances(100.0f, 500.0f);
        }
        gunLoop = audio->LoadSound(folder + u"gun_fire_loop.WAV", true, false, false);
        if (gunLoop != nullptr) gunLoop->Set3DDistances(100.0f, 1000.0f);
    }
    camSetup.Init();
    ReadCamSetup(camSetup, folder + u"1.CAM", true);

    // The gun's flame and the bullets' marks.
    flameModel = std::make_unique<vzModelInstance>(u"Models\\PlayerFlame.VZM", vzString());
    if (GameModule() != nullptr) flameModel->SetParent(&GameModule()->world);
    flameAlpha = flameModel->Declare(u"AlphaFader", kShaderVarFloat, false);
    if (PeopleHooks().initBulletHitEffects) PeopleHooks().initBulletHitEffects();
    LoadShellResources();

    // The shadow shares the pedestrians' decal type.
    shadow.type = PedShadowType();
    shadow.colour = vzColour{1.0f, 1.0f, 1.0f, 1.0f};

    // The detector: an alarm volume enabled only while the gun fires.
    detector.sphere.SetRadius(kDetectorRadius);
    detector.sphere.SetCategoryBits(kDetectorCategory);
    detector.sphere.SetCollideBits(kDetectorCollide);
    detector.sphere.Disable();

    // The body box from the model's box, and the attack volume on the lower leg. A model that is
    // missing or broken has no box (its half extents are negative or undefined): the character
    // then stands in a box of a person's size.
    const vzVec3 modelHalf = model->box.halfExtents;
    const bool modelHasBox = std::isfinite(modelHalf.x) && std::isfinite(modelHalf.y) && std::isfinite(modelHalf.z) &&
                             modelHalf.x > 0.0f && modelHalf.y > 0.0f && modelHalf.z > 0.0f;
    if (!modelHasBox) LogPrint("vzCharacter: %s has no body model; it stands in a box of a person's size", name);
    // The model's extents take the same scale as the drawing, so the box fits the drawn body: a
    // half height of 9 becomes 9 * 1.61 + 0.01 = 14.5.
    body = std::make_unique<vzGeomBox>(modelHasBox ? modelHalf * kScale + vzVec3{0.01f, 0.01f, 0.01f}
                                                   : kMissingModelHalfExtents);
    body->SetOwner(this);
    body->flags |= vzGeom::Active;
    body->SetCategoryBits(kBodyCategory);
    body->SetCollideBits(0);
    // The sphere sits at the middle of the bone with a radius of 0.55 of its length, so it reaches
    // slightly past both ends. A bone of length 4 gives 2.2 * 1.61 = 3.54, and a very short one
    // still gets 0.5 before scaling. Without this bone there is no attack volume, and an attack is
    // just its clip and sound.
    if (vzBone* leg = skeleton->FindBone(u"Leg2_Down")) {
        AttackVolume volume;
        volume.bone = leg;
        volume.centre = (leg->head + leg->tail) * 0.5f;
        volume.sphere =
            std::make_unique<vzGeomSphere>(std::max(0.55f * (leg->tail - leg->head).Length(), 0.5f) * kScale);
        volume.sphere->flags |= vzGeom::Active | vzGeom::Yielding;
        volume.sphere->SetCategoryBits(kAttackCategory);
        volume.sphere->SetCollideBits(kAttackCollide);
        volume.sphere->SetOwner(this);
        if (GamePhysics() != nullptr) volume.sphere->AddToSpace(GamePhysics());
        // The sphere stays off between attacks; RunActions turns it on just for the moment of its
        // own test.
        volume.sphere->Disable();
        attackVolumes.push_back(std::move(volume));
    }
}

// Sounds belong to the audio system and are given back if it still exists. Volumes leave the
// physics space before their memory is freed. The skeleton goes before the model it was built on,
// and before the clips it was given, which are members and so outlive this body.
vzCharacter::~vzCharacter() {
    if (vzAudio* audio = Audio()) {
        for (vzSound*& s : steps)
            if (s != nullptr) audio->DestroySound(s);
        if (gunLoop != nullptr) audio->DestroySound(gunLoop);
    }
    for (AttackVolume& volume : attackVolumes) volume.sphere->RemoveFromSpace();
    body->RemoveFromSpace();
    skeleton.reset();
    model.reset();
}

// The clips list owns the animation, while the skeleton and the named fields receive plain
// pointers. These stay valid as the list grows because it holds unique_ptrs, not the animations
// themselves.
vzAnimation* vzCharacter::Clip(const char16_t* file) {
    clips.push_back(std::make_unique<vzAnimation>(folder + file, false));
    vzAnimation* clip = clips.back().get();
    skeleton->AddAnimation(clip);
    return clip;
}

vzAnimation* vzCharacter::CurrentClip() const { return skeleton ? skeleton->GetCurrentAnimation() : nullptr; }

bool vzCharacter::Queue(vzAnimation* clip, float blend, float speed, bool once, float start) {
    // Refusing the clip that is already current lets SetMove be called on every frame without
    // restarting the run from its first key.
    if (clip == nullptr || !skeleton || CurrentClip() == clip) return false;
    skeleton->PlayAnimation(clip, start, once ? 1 : -1, blend, speed);
    return true;
}

void vzCharacter::StopSteps(int32_t except) {
    for (int32_t i = 0; i < 3; ++i)
        if (i != except && steps[i] != nullptr) steps[i]->Stop();
}

void vzCharacter::PlayStep(int32_t index) {
    // The other loops stop first so that one footstep sound is heard at a time. A loop already
    // playing is left alone, so changing from left to right does not restart it.
    StopSteps(index);
    if (steps[index] != nullptr && !steps[index]->IsPlaying()) steps[index]->Play(true);
}

void vzCharacter::PlayOneShot(const vzString& file, float nearDistance, float farDistance) {
    if (vzAudio* audio = Audio())
        audio->PlaySound3D(file, position, nearDistance, farDistance, PedEffectsVolume(), nullptr);
}

// The resting value of throwTimer is -1, outside the 0.075 window, so a finished or unused throw
// does not select the gun clips.
bool vzCharacter::GunVariant() const { return firing || throwing || std::fabs(throwTimer) <= 0.075f; }

void vzCharacter::QueueIdle(bool gunVariant) {
    if (gunVariant) {
        Queue(idleFire, 0.1f, 1.0f, false);
    } else if (idleTime < kIdleVariationTime && CurrentClip() != idleIdle) {
        Queue(idle, 0.1f, 1.0f, false);
    }
}

void vzCharacter::Place(const vzVec3& at, const vzQuat& turn, int32_t) {
    const float half = body->GetHalfExtents().y;
    // The given point is at the feet and position is the centre of the box: with a half height of
    // 14.5, a point at y = 0 puts the centre at 14.5.
    position = at + vzVec3{0.0f, half, 0.0f};
    orientation = turn;
    cameraAnchor = position;
    body->SetPosition(position);
    body->SetOrientation(orientation);
    // From here on Update, Render and the camera handlers respond; before this they leave at once.
    present = 1;
    moveForward = moveSide = moveForwardSmooth = moveSideSmooth = 0.0f;
    aimYaw = aimPitch = 0.0f;
    // The aim starts along the body's own heading.
    const vzVec3 forward = carmath::Rotate({0.0f, 0.0f, 1.0f}, orientation);
    // This is the inverse of AimDirection for a level aim: heading +z gives 0 and +x gives a
    // quarter turn. Update rebuilds the orientation from aimYaw alone, so without this the body
    // would snap to yaw 0 on its first update.
    aimYaw = std::atan2(forward.x, forward.z);
    fallSpeed = 0.0f;
    firing = 0;
    spread = kStartSpread;
}

// A request picks a clip; the distance covered comes from that clip's root motion in Update.
// Forward and back win over sideways, so forward with left runs forward, and a jump with no
// direction uses the forward jump.
void vzCharacter::SetMove(float forward, float side, float, bool jump) {
    if (IsDead() || Busy()) return;
    moveForward = forward;
    moveSide = side;
    const bool gun = GunVariant();
    if (jump) {
        vzAnimation* clip = jumpF;
        if (forward < 0.0f)
            clip = jumpB;
        else if (forward == 0.0f && side < 0.0f)
            clip = jumpL;
        else if (forward == 0.0f && side > 0.0f)
            clip = jumpR;
        if (skeleton && clip != nullptr) skeleton->PlayAnimation(clip, 0.0f, 1, 0.25f, 1.0f);
        jumping = 1;
        jumpClip = clip;
        jumpTime = 0.0f;
        // Without a clip the length is 0, so the jump ends in the next RunActions rather than
        // leaving the character busy.
        jumpLength = clip != nullptr ? clip->GetLength(false) : 0.0f;
        StopSteps();
        PlayOneShot(folder + u"Jump.WAV");
        return;
    }
    vzAnimation* wanted = nullptr;
    int32_t step = -1;
    if (forward > 0.0f) {
        wanted = gun ? runFFire : runF;
        step = 0;
    } else if (forward < 0.0f) {
        wanted = gun ? runBFire : runB;
        step = 1;
    } else if (side < 0.0f) {
        wanted = runL;
        step = 2;
    } else if (side > 0.0f) {
        wanted = runR;
        step = 2;
    }
    if (wanted == nullptr) {
        StopSteps();
        QueueIdle(gun);
        return;
    }
    vzAnimation* current = CurrentClip();
    // The other variant of the same run takes over at the current time.
    const bool otherVariant = (wanted == runF && current == runFFire) || (wanted == runFFire && current == runF) ||
                              (wanted == runB && current == runBFire) || (wanted == runBFire && current == runB);
    // Keeping the time keeps the legs in stride when the gun starts or stops. The footstep loop is
    // not touched, as both variants share it.
    if (otherVariant) {
        skeleton->PlayAnimation(wanted, skeleton->GetCurrentAnimationTime(), -1, 0.1f, 1.0f);
        return;
    }
    if (Queue(wanted, 0.1f, 1.0f, false)) PlayStep(step);
}

void vzCharacter::SetAim(float yaw, float pitch) {
    aimYaw = yaw;
    aimPitch = pitch;
}

void vzCharacter::SetFiring(bool on) {
    if (IsDead()) on = false;
    // The stop sound and the spread reset belong to the change from on to off, so repeated calls
    // with off stay silent. A dead character's request counts as off, which also ends a burst in
    // progress. The loop itself is started by RunActions.
    if (firing && !on) {
        if (gunLoop != nullptr) gunLoop->Stop();
        PlayOneShot(folder + u"gun_fire_end.WAV");
        spread = kStartSpread;
    }
    firing = on ? 1 : 0;
}

bool vzCharacter::StartAttack(int32_t index) {
    if (IsDead() || Busy() || index < 0 || index >= static_cast<int32_t>(attacks.size())) return false;
    vzAnimation* clip = attacks[static_cast<size_t>(index)];
    if (skeleton) skeleton->PlayAnimation(clip, 0.0f, 1, 0.1f, 1.0f);
    attacking = 1;
    attackTime = clip->GetLength(false);
    // Victims are remembered for one attack, so the next one can strike the same victim again.
    hitVictims.clear();
    PlayOneShot(attackSounds[static_cast<size_t>(index)]);
    return true;
}

// A throw may start during a jump, attack or hit reaction, unlike the other actions. Calling again
// before release replaces the delay, and a delay of 0 releases on the next update.
void vzCharacter::StartThrow(float delay) {
    if (IsDead()) return;
    throwing = 1;
    throwTimer = delay;
}

// Yaw 0 with pitch 0 points along +z, yaw of a quarter turn along +x, and a positive pitch raises
// the aim.
vzVec3 vzCharacter::AimDirection() const {
    const float c = std::cos(aimPitch);
    return pedvec::Unit({std::sin(aimYaw) * c, std::sin(aimPitch), std::cos(aimYaw) * c});
}

// Scales, turns half a circle about the up axis, then applies the body's orientation and position.
// Drawing, gun points and attack volumes share this matrix, so flames and blows stay with the
// drawn body.
vzMatrix vzCharacter::DrawMatrix(bool forRender) {
    vzMatrix m;
    m.Scale({kScale, kScale, kScale});
    m.RotateAxis(pedvec::kUp, std::numbers::pi_v<float>);
    vzVec3 at = position;
    // Alive, the body is lowered by the clip's root height.
    if (forRender && !IsDead() && skeleton && !skeleton->Layers().empty())
        at.y -= skeleton->Layers().back().rootPosition.y * kScale;
    vzMatrix r;
    r.FromQuatAndPosition(orientation, at);
    m.MultiplyBy(r);
    return m;
}

// Point names match in any letter case. The positions are worked out anew on each call because the
// body moves. With no such points the list is empty, and the gun fires no bullets and a throw
// releases no grenades.
std::vector<vzVec3> vzCharacter::GunPositions() {
    std::vector<vzVec3> out;
    if (!model) return out;
    const vzMatrix m = DrawMatrix(true);
    for (const vzMeshPoint& point : model->points)
        if (point.name.Upper().StartsWith(u"GUNPOS")) out.push_back(point.position.Transform(m));
    return out;
}

void vzCharacter::OnSceneAdd() {
    if (GamePhysics() != nullptr) body->AddToSpace(GamePhysics());
    if (skeleton && idle != nullptr) skeleton->PlayAnimation(idle, 0.0f, -1, 0.0f, 1.0f);
}

void vzCharacter::OnSceneDel() { body->RemoveFromSpace(); }

void vzCharacter::OnGameReset() { Destroy(this); }

void vzCharacter::FireGun(float dt) {
    shotTimer += dt;
    const vzVec3 aim = AimDirection();
    const std::vector<vzVec3> guns = GunPositions();
    // Time left over is carried to the next frame, which keeps the rate of fire independent of the
    // frame rate: a frame of 0.12 s from a zero timer fires two rounds and keeps 0.02 s. A round
    // is one bullet and one shell from each gun position.
    while (shotTimer >= kShotInterval) {
        shotTimer -= kShotInterval;
        for (const vzVec3& muzzle : guns) {
            const vzVec3 d = pedvec::Unit(
                aim + vzVec3{RandomRange(-spread, spread), RandomRange(-spread, spread), RandomRange(-spread, spread)});
            if (PeopleHooks().fireBulletWithTrail)
                PeopleHooks().fireBulletWithTrail(body.get(), muzzle, d, muzzle, d, true, 1.0f);
            const vzVec3 v =
                carmath::Rotate({RandomRange(-25.0f, -50.0f), RandomRange(50.0f, 100.0f), 0.0f}, orientation);
            SpawnShell(muzzle, vzQuat{}, v, {RandomRange(-10.0f, 10.0f), RandomRange(-10.0f, 10.0f), 0.0f}, nullptr);
        }
        // The spread grows by a tenth per round, so from 0.01 it reaches the 0.15 limit after 29
        // rounds, about 1.5 s of steady fire.
        spread = std::min(spread * 1.1f, kMaxSpread);
    }
}

void vzCharacter::RunActions(float dt) {
    // The gun.
    if (firing) {
        FireGun(dt);
        if (gunLoop != nullptr) {
            gunLoop->Set3DPosition(position);
            if (!gunLoop->IsPlaying()) gunLoop->Play(true);
        }
    } else {
        // Clearing the timer makes a new burst wait one full interval before its first round,
        // whatever was left from the last one.
        shotTimer = 0.0f;
    }
    // The jump: when it ends the fall continues from the clip's last vertical motion.
    if (jumping) {
        jumpTime += dt;
        if (jumpTime >= jumpLength) {
            jumping = 0;
            fallSpeed = 0.0f;
            if (jumpClip != nullptr) {
                const int32_t track = jumpClip->FindTrack(u"Base");
                const int32_t keys = jumpClip->KeyCount();
                if (track >= 0 && keys >= 2) {
                    const float a = jumpClip->Keys()[keys - 2].poses[track].position.y;
                    const float b = jumpClip->Keys()[keys - 1].poses[track].position.y;
                    // fallSpeed is positive downward, hence the minus: last heights of 5.0 and 4.8
                    // give 0.2 * 30 = 6. Without a "Base" track or two keys the fall starts from
                    // rest.
                    fallSpeed = -(b - a) * 30.0f;
                }
            }
            QueueIdle(GunVariant());
        }
    }
    // The attack: the volumes follow their bones and strike what they meet, once per victim.
    if (attacking) {
        attackTime -= dt;
        const vzMatrix m = DrawMatrix(true);
        for (AttackVolume& volume : attackVolumes) {
            // A copy is taken because TransformPointByBone changes the point in place, and the
            // stored centre must stay in the bone's rest position for the next frame.
            vzVec3 centre = volume.centre;
            if (skeleton) skeleton->TransformPointByBone(volume.bone, centre);
            volume.sphere->SetPosition(centre.Transform(m));
            volume.sphere->Enable();
            volume.sphere->CollideWithWorld();
            volume.sphere->Disable();
        }
        DealPendingBlows();
        // Checked after the test, so the frame in which the clip runs out can still land a blow.
        if (attackTime <= 0.0f) {
            attacking = 0;
            QueueIdle(GunVariant());
        }
    }
    // The throw.
    if (throwing) {
        throwTimer -= dt;
        if (throwTimer <= 0.0f) {
            throwing = 0;
            throwTimer = -1.0f;
            vzVec3 aim = AimDirection();
            // Lifts the throw above the aim: a level aim becomes 0.15 up for 1 forward, about 8.5
            // degrees, so at speed 300 the grenade starts with about 44 upward.
            aim.y += 0.15f;
            aim = pedvec::Unit(aim);
            for (const vzVec3& muzzle : GunPositions())
                if (PeopleHooks().throwGrenade)
                    PeopleHooks().throwGrenade(body.get(), muzzle, aim * kGrenadeSpeed, kGrenadeFuse, 0.0f);
            PlayOneShot(folder + u"Gun_launch.WAV", 100.0f, 500.0f);
        }
    }
    // The hit reaction.
    if (hitReaction) {
        hitReactionTime -= dt;
        if (hitReactionTime <= 0.0f) {
            hitReaction = 0;
            // A dead body must keep its current clip; queuing the idle would stand it up again.
            if (!IsDead()) QueueIdle(GunVariant());
        }
    }
}

void vzCharacter::ResolveContacts() {
    // Tested against the world with the world's bits; a dead body lies tilted for the test.
    contacts.clear();
    const vzQuat upright = orientation;
    if (IsDead()) {
        vzQuat tilt;
        // The quarter turn about x swaps the box's height and depth, so a box of half extents 4.5,
        // 14.5, 2.5 rests 2.5 above the ground and the corpse can sink to it.
        tilt.RotateAxisAngle({1.0f, 0.0f, 0.0f}, std::numbers::pi_v<float> * 0.5f);
        vzQuat lying;
        vzQuat::Multiply(tilt, orientation, lying);
        body->SetOrientation(lying);
    }
    // The bits are set just for this call, during which the contact handler fills the list; with 0
    // the body looks for no contacts of its own at other times.
    body->SetCollideBits(kWorldCollide);
    body->CollideWithWorld();
    body->SetCollideBits(0);
    body->SetOrientation(upright);
    // Pushes the body out of each plane along its normal: a normal of (0, 1, 0) with depth 0.4
    // lifts it by 0.4.
    for (const ContactRecord& record : contacts) position += record.normal * record.depth;
    body->SetPosition(position);
}

// Actions run before the skeleton advances, so a newly queued clip counts in the same frame.
// Contacts are resolved after root motion and gravity, so the frame ends with the body pushed out
// of what it entered.
void vzCharacter::Update(float* dtPayload) {
    if (dtPayload == nullptr || !present) return;
    const float dt = *dtPayload;
    // 1. Sounds and the detector follow; the detector is live only while firing.
    for (vzSound* s : steps)
        if (s != nullptr) s->Set3DPosition(position);
    detector.sphere.SetPosition(position);
    if (firing)
        detector.sphere.Enable();
    else
        detector.sphere.Disable();
    hitSoundTime -= dt;
    // 2. The idle variation.
    vzAnimation* current = CurrentClip();
    if (current != nullptr && (current == idle || current == idleIdle)) {
        idleTime += dt;
        // The random start keeps several characters standing together from moving in step.
        if (idleTime > kIdleVariationTime && idleIdle != nullptr && current != idleIdle)
            Queue(idleIdle, 0.25f, 1.0f, false, RandomRange(0.0f, idleIdle->GetLength(true)));
    } else {
        idleTime = 0.0f;
    }
    // 3. The game camera's field of view in its first mode.
    vzGameMLP* game = GameModule();
    if (!CamEditFlag() && game != nullptr && game->camera != nullptr && player != nullptr &&
        game->camera->target == player->id && game->camera->mode == 0 && !aiming)
        game->camera->fov = camSetup.fov1;
    // 4. Gun, jump, attack and throw.
    RunActions(dt);
    // 5. Turning and moving.
    const vzVec3 look = AimDirection();
    // look.y is the sine of the pitch, so the limit is about 1.12 radians or 64 degrees. This
    // keeps the aim away from straight up or down, where a frame built from it and the up axis has
    // no definite side.
    if (std::fabs(look.y) > 0.9f) aimPitch = std::clamp(aimPitch, -std::asin(0.9f), std::asin(0.9f));
    const float k = Clamp01(dt * 10.0f);
    moveForwardSmooth += (moveForward - moveForwardSmooth) * k;
    moveSideSmooth += (moveSide - moveSideSmooth) * k;
    orientation = carmath::RotationY(aimYaw);
    if (skeleton) {
        skeleton->Update(dt);
        const vzVec3 motion = skeleton->TakeRootMotion() * kScale;
        // Model space is turned half a circle, then by the body.
        position += carmath::Rotate({-motion.x, 0.0f, -motion.z}, orientation);
    }
    // Gravity rests during a jump, as the clip carries the motion. Otherwise speed is raised
    // before it is applied: from rest, a 0.02 s frame gives speed 5.5 and a drop of 0.11.
    if (!jumping) {
        fallSpeed += kGravity * dt;
        position.y -= fallSpeed * dt;
    }
    body->SetPosition(position);
    // 6. Contacts.
    ResolveContacts();
    // 7. The camera's anchor eases toward the body.
    cameraAnchor = vzVec3::Lerp(cameraAnchor, position, dt * 5.0f);
    // 8. The muzzle flicker.
    if (firing) {
        flickerTimer -= dt;
        if (flickerTimer <= 0.0f) {
            flicker = flicker ? 0 : 1;
            flickerTimer = RandomRange(0.025f, 0.075f);
        }
    }
}

void vzCharacter::OnVisTest(vzVisTestInfo* info) {
    if (info == nullptr) return;
    if (!present) {
        info->visible = 0;
        return;
    }
    vzViewRay* ray = ViewRay();
    vzVec3 ground;
    if (ray != nullptr && shadow.type != nullptr) {
        // Looks for ground straight below and lays a square 20 units wide there, raised by 1 so
        // the surface does not hide it. With no ground within 1000 units there is no shadow, but
        // the character still counts as visible.
        ray->ray.Set(position, {0.0f, -1.0f, 0.0f});
        if (ray->CastAt(1000.0f, ground)) {
            const float signs[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
            const vzVec2 uv[4] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
            for (int32_t i = 0; i < 4; ++i) {
                shadow.corners[i] = ground + vzVec3{signs[i][0] * 10.0f, 1.0f, signs[i][1] * 10.0f};
                shadow.uv[i] = uv[i];
            }
            shadow.Draw();
        }
    }
    info->visible = 1;
}

void vzCharacter::Render(vzRenderInfo* info) {
    if (info == nullptr || !present || info->pass < 21 || !skeleton) return;
    // Passes below 21 are skipped and the rest are renumbered from 1, so pass 21 draws as pass 1.
    const int32_t pass = info->pass - 20;
    skeleton->Render(DrawMatrix(true), pass, 0);
    if (!flameModel) return;
    // Outside a burst, or in the dark half of the flicker, the flame is still drawn but with its
    // fader at 0.
    flameModel->SetFloat(flameAlpha, firing && flicker ? 1.0f : 0.0f);
    const vzVec3 aim = AimDirection();
    for (const vzVec3& muzzle : GunPositions()) {
        vzMatrix m;
        m.Scale({kScale, kScale, kScale});
        vzMatrix frame = OrientationFromDirectionUp(aim, pedvec::kUp);
        frame.m[3][0] = muzzle.x;
        frame.m[3][1] = muzzle.y;
        frame.m[3][2] = muzzle.z;
        m.MultiplyBy(frame);
        flameModel->Draw(m, pass, 0);
    }
}

void vzCharacter::OnCamOrientation(vzCamOrientation* pose, int32_t size, uint32_t) {
    if (pose == nullptr || size < static_cast<int32_t>(sizeof(vzCamOrientation)) || !present) return;
    pose->targetPosition = cameraAnchor;
    vzQuat view = orientation;
    // While aiming, the view direction is the body's local -z raised by 0.25 in 10, about 1.4
    // degrees.
    if (aiming) view = carmath::LookRotation(carmath::Rotate({0.0f, 0.25f, -10.0f}, orientation), pedvec::kUp);
    pose->mountRotation = view;
    pose->chaseRotation = view;
}

void vzCharacter::OnOrientation(vzOrientation* o) {
    if (o == nullptr) return;
    o->position = position;
    o->rotation = orientation;
}

void vzCharacter::OnGetGeometry(vzGetGeometry* geometry) {
    // The box is lent, not handed over; the character keeps ownership, so the pointer is valid
    // only while it lives.
    if (geometry != nullptr) geometry->geometry = body.get();
}

void vzCharacter::OnTargetMessage(vzTargetMessage* target) {
    if (target == nullptr) return;
    target->geometry = body.get();
    target->position = position;
    target->rotation = orientation;
    target->velocity = {};
    target->health = health;
    target->maxHealth = maxHealth;
    target->size = 10.0f;
    target->weight = 0.5f;
}

void vzCharacter::OnCamModeOverride(int32_t* mode, int32_t size, uint32_t) {
    if (mode != nullptr && size >= 4 && present) *mode = 0;
}

void vzCharacter::OnCamMode(vzCamSetup* setup, int32_t size, uint32_t) {
    if (setup == nullptr || size < static_cast<int32_t>(sizeof(vzCamSetup)) || !present) return;
    setup->lookOffset = camSetup.lookOffset;
    // While aiming the set-up's own orientation is kept, since OnCamOrientation supplies a
    // different view then.
    if (!aiming) setup->orientation = camSetup.orientation;
}

void vzCharacter::OnAddEntityListener(int32_t* handle) {
    if (handle == nullptr) return;
    // A handle is stored once however often it is added, so a single removal is enough.
    if (std::find(listeners.begin(), listeners.end(), *handle) == listeners.end()) listeners.push_back(*handle);
}

void vzCharacter::OnDelEntityListener(int32_t* handle) {
    if (handle == nullptr) return;
    const auto at = std::find(listeners.begin(), listeners.end(), *handle);
    if (at != listeners.end()) listeners.erase(at);
}
