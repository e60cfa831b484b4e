// vzScriptPed: commands, engagement of the target, weapons, melee, death reports and drawing.
#include "game/characters/script_ped.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio.h"
#include "engine/core/rand.h"
#include "engine/core/scene.h"
#include "engine/main/engine.h"
#include "engine/render/animation.h"
#include "engine/render/camera.h"
#include "engine/render/model_instance.h"
#include "engine/render/shader_vars.h"
#include "engine/render/skeleton.h"
#include "game/characters/ped_type.h"
#include "game/characters/people_hooks.h"
#include "game/effects/game_effects.h"
#include "game/effects/shells.h"
#include "game/effects/view_ray.h"
#include "game/vehicles/car_math.h"
#include "game/world/game_mlp.h"
#include "game/world/visibility_grid.h"
#include "game/world/world.h"
#include "game/characters/ped_vectors.h"

namespace {

// The muzzle height and reach in front of the body the aim is taken from.
const vzVec3 kAimOrigin{0.0f, 13.0f, 4.5f};

// Without a skeleton or a current clip the length is 0, so the cues StartFiring derives from it
// fall due at the next step of their timers.
float SecondLength(vzSkeleton* skeleton) {
    vzAnimation* current = skeleton != nullptr ? skeleton->GetCurrentAnimation() : nullptr;
    return current != nullptr ? current->GetLength(false) : 0.0f;
}

}  // namespace

vzDecalType* PedFireGlowType() { return SharedDecalType(PedShared().fireGlowType, u"PedFire.VZT", u"vzDecal_Add.VZS"); }

// Registers the message handlers, then builds the ped from its type. InitFromType comes before the
// code below that reads the skeleton and the type. Health is not filled here but in OnSceneAdd,
// from the maximum set below.
vzScriptPed::vzScriptPed(vzPedType* pedType, int32_t clothing) {
    VZ_ON(msg::vzSceneAdd, OnSceneAdd);
    VZ_ON(msg::vzSceneDel, OnSceneDel);
    VZ_ON(msg::vzPedScript, OnPedScript);
    VZ_ON(msg::vzUpdate, Update);
    VZ_ON(msg::vzVisTest, OnVisTest);
    VZ_ON(msg::vzRender, Render);
    VZ_ON(msg::vzOrientation, OnOrientation);
    VZ_ON(msg::vzGetGeometry, OnGetGeometry);
    VZ_ON(msg::vzTargetMessage, OnTargetMessage);
    VZ_ON(msg::vzDamageMessage, OnDamage);
    VZ_ON(msg::vzCamModeOverride, OnCamModeOverride);
    VZ_ON(msg::vzCamMode, OnCamMode);
    VZ_ON(msg::vzAddEntityListener, OnAddEntityListener);
    VZ_ON(msg::vzDelEntityListener, OnDelEntityListener);
    VZ_ON(msg::vzCollision, OnCollision);
    gunfireVolume.sphere.SetRadius(kGunfireRadius);
    gunfireVolume.sphere.SetCategoryBits(kGunfireCategory);
    gunfireVolume.sphere.SetCollideBits(kGunfireCollide);
    // Off until a burst in Update turns it on.
    gunfireVolume.sphere.Disable();
    InitFromType(pedType, clothing);
    if (PeopleHooks().initBulletHitEffects) PeopleHooks().initBulletHitEffects();
    LoadShellResources();
    if (skeleton) {
        for (vzAnimation* a : {type->standShoot, type->walkFShoot, type->runFShoot, type->walkLShoot, type->walkRShoot,
                               type->launch, type->pray})
            skeleton->AddAnimation(a);
    }
    maxHealth = 50.0f;
    priority = 0.1f;
    scripted = 1;
    arrivalFactor = 5.0f;
    firstEngage = 1;
    if (state != kIdle) SetState(kIdle);
    flameModel = std::make_unique<vzModelInstance>(u"Models\\PlayerFlame.VZM", vzString());
    if (GameModule() != nullptr) flameModel->SetParent(&GameModule()->world);
    flameAlpha = flameModel->Declare(u"AlphaFader", kShaderVarFloat, false);
    // A coin toss per ped. With 1 it strikes any target it has in reach outside the walk and run
    // modes, and in walk-fire and run-fire it first closes in to 1 unit instead of 5; with 0 it
    // strikes only in the firing modes and at very short range.
    closeCombat = vzRand() % 2 == 0 ? 1 : 0;
    fireGlow.type = PedFireGlowType();
    fireGlow.colour = vzColour{1.0f, 1.0f, 1.0f, 1.0f};
    mode = kModeIdle;
    targetHandle = 0;
}

// The ped owns its gun sound. OnSceneDel may have destroyed it already and left null, so it is not
// destroyed twice.
vzScriptPed::~vzScriptPed() {
    if (gunSound != nullptr && Audio() != nullptr) Audio()->DestroySound(gunSound);
    gunSound = nullptr;
}

// Each entry into the scene restores full health and loads a gun sound if none is held, picked at
// random from the type's group. A type without such sounds keeps gunSound null, which the later
// uses check for.
void vzScriptPed::OnSceneAdd() {
    if (GamePhysics() != nullptr) body->AddToSpace(GamePhysics());
    body->Enable();
    health = maxHealth;
    settling = 0;
    if (gunSound == nullptr && type != nullptr && !type->gunFireSounds.empty() && Audio() != nullptr) {
        const vzString& name = type->gunFireSounds[static_cast<size_t>(vzRand()) % type->gunFireSounds.size()];
        gunSound = Audio()->LoadSound(name, true, false, false);
        if (gunSound != nullptr) {
            gunSound->Set3DDistances(100.0f, 2000.0f);
            GameEffectsGroup().Add(gunSound);
        }
    }
}

// Clearing the pointer after the destroy matters twice: the destructor then skips it, and a later
// OnSceneAdd sees null and loads a new sound.
void vzScriptPed::OnSceneDel() {
    body->RemoveFromSpace();
    if (gunSound != nullptr && Audio() != nullptr) Audio()->DestroySound(gunSound);
    gunSound = nullptr;
}

// Prayer has its own entry routine and does not reach the base here. Callers such as Engage and
// OnPedScript can thus ask for kPray like any other state.
void vzScriptPed::SetState(int32_t newState) {
    if (newState == kPray)
        EnterPrayer();
    else
        vzSmartPed::SetState(newState);
}

// Reacts to walls only: with a unit normal, a height part below 0.1 means a plane within about six
// degrees of vertical. A floor, with y near 1, leaves the destination alone.
void vzScriptPed::OnWorldContact(const ContactPlane& plane) {
    if (std::fabs(plane.normal.y) < 0.1f) ChooseDestination();
}

void vzScriptPed::OnCollision(vzCollisionData*) {
    // Never frightened; the pair stays accepted so that its contacts arrive (smart_ped.h).
}

// Engage calls this on each update in which it picks a chase state while a command clip is set, so
// boundClips_ remembers which clips the skeleton already has and each is added just once.
void vzScriptPed::PlayCommandClip() {
    if (!skeleton || animation == nullptr) return;
    if (std::find(boundClips_.begin(), boundClips_.end(), animation) == boundClips_.end()) {
        skeleton->AddAnimation(animation);
        boundClips_.push_back(animation);
    }
    Play(animation, 0.0f, -1, 1.0f, 1.0f);
}

// Applies a command in a fixed order: mode, clip, health, target, path. The mode goes first
// because the clip test reads the new mode, and the target goes before the path, which is linked
// only when there is one.
void vzScriptPed::OnPedScript(vzPedScript* c) {
    if (c == nullptr) return;
    // 1.
    if (c->setMode) {
        mode = c->mode;
        if (mode == kModeDead) {
            Die(IsDead());
            StopSettling();
        } else {
            SetState(kIdle);
        }
    }
    // 2.
    animationFlag = c->setAnimation;
    // Flag and clip are replaced by every command, also by one that sets no animation, which ends
    // the clip override of an earlier command.
    animation = c->animation;
    if (mode == kModeIdle && animationFlag && animation != nullptr) PlayCommandClip();
    // 3. The health pair, then the maximum: it bounds the health it follows.
    if (c->setHealth) health = c->health;
    // A command with health 80 and maximum 60 ends at 60, and one that only lowers the maximum
    // from 50 to 30 pulls a full health of 50 down to 30.
    if (c->setMaxHealth) {
        maxHealth = c->maxHealth;
        health = std::min(health, maxHealth);
    }
    // 4.
    if (c->target != 0) targetHandle = c->target;
    // 5. The private path from here to the target.
    ownNode.position = GetPosition();
    // The path is at most two nodes: where the ped stands now, and the target's node, which Engage
    // moves along with the target.
    currentNode = &ownNode;
    if (targetHandle != 0) {
        // One link to the target's node is all the path needs; commands never pile more up.
        if (std::find(ownNode.links.begin(), ownNode.links.end(), &targetNode) == ownNode.links.end())
            ownNode.links.push_back(&targetNode);
        nextNode = &targetNode;
    }
}

void vzScriptPed::OnOrientation(vzOrientation* orientation) {
    if (orientation == nullptr) return;
    orientation->position = GetPosition();
    orientation->rotation = GetRotation();
}

void vzScriptPed::OnGetGeometry(vzGetGeometry* geometry) {
    if (geometry != nullptr) geometry->geometry = body.get();
}

// The same kind of answer Engage asks of its own target. There a health of 0 makes the target
// count as unseen, and the size widens the reach: 5 units plus this 0.5 gives 5.5. The position is
// lifted 10 units from the ped's own.
void vzScriptPed::OnTargetMessage(vzTargetMessage* target) {
    if (target == nullptr) return;
    target->geometry = body.get();
    target->position = GetPosition() + vzVec3{0.0f, 10.0f, 0.0f};
    target->rotation = GetRotation();
    target->health = health;
    target->maxHealth = maxHealth;
    target->size = 0.5f;
    target->weight = priority;
}

// A handle already in the list is ignored, so a listener that registers twice still gets one
// report per death.
void vzScriptPed::OnAddEntityListener(int32_t* handle) {
    if (handle == nullptr) return;
    if (std::find(listeners.begin(), listeners.end(), *handle) == listeners.end()) listeners.push_back(*handle);
}

void vzScriptPed::OnDelEntityListener(int32_t* handle) {
    if (handle == nullptr) return;
    const auto at = std::find(listeners.begin(), listeners.end(), *handle);
    if (at != listeners.end()) listeners.erase(at);
}

// Called from Engage on each update that keeps firing. The cues are set only on the first of them,
// when firingSeen is still 0; set again each time, they would never run down. With a clip length
// of 2, a bazooka first fires after 1.
void vzScriptPed::StartFiring(const vzVec3&) {
    firing = 1;
    if (firingSeen) return;
    const float length = SecondLength(skeleton.get());
    for (BonePoint& point : bonePoints) {
        if (point.kind == BonePoint::Pistol) {
            point.visible = 0;
            point.timer = kPistolCue * length;
        } else if (point.kind == BonePoint::Bazooka) {
            point.visible = 0;
            point.timer = 0.5f * length;
        }
    }
}

// Takes the point from bone space through the skeleton to model space, then through the draw
// matrix to the world. The direction is only rotated, and Unit removes any scale the matrices
// carry. Shoot and Render both use it, so shots leave from where the flame is drawn.
void vzScriptPed::MuzzleOf(const BonePoint& point, vzVec3& position, vzVec3& direction) {
    position = point.offset;
    direction = point.direction;
    if (skeleton) skeleton->TransformByBone(point.bone, position, direction);
    const vzMatrix m = DrawMatrix();
    position = position.Transform(m);
    direction = pedvec::Unit(direction.RotateByMatrix(m));
}

// Pistols and bazookas fire once per clip length, when Update has raised their visible flag. Gun
// points ignore that flag here and fire from an accumulator while a burst is on.
void vzScriptPed::Shoot(float dt) {
    const vzQuat rotation = GetRotation();
    auto shell = [&](const vzVec3& at) {
        // Before scaling, the sideways part lies between -0.75 and -0.25 and the upward part
        // between 0.75 and 1.25, so the case flies up and to one side of the body at speed 100
        // whichever way the ped faces.
        const vzVec3 v = carmath::Rotate(pedvec::Unit({RandomRange(-0.25f, 0.25f) - 0.5f,
                                                       RandomRange(-0.25f, 0.25f) + 1.0f, RandomRange(-0.25f, 0.25f)}) *
                                             100.0f,
                                         rotation);
        const vzVec3 spin{RandomRange(-10.0f, 10.0f), RandomRange(-10.0f, 10.0f), RandomRange(-10.0f, 10.0f)};
        SpawnShell(at, vzQuat{}, v, spin, nullptr);
    };
    // Shifting each part of a unit direction by up to 0.04 turns it by about two degrees per axis.
    // Rockets skip this and get the target handle instead.
    auto spread = [](vzVec3 d) {
        d.x += RandomRange(-0.04f, 0.04f);
        d.y += RandomRange(-0.04f, 0.04f);
        d.z += RandomRange(-0.04f, 0.04f);
        return pedvec::Unit(d);
    };
    const float length = SecondLength(skeleton.get());
    for (BonePoint& point : bonePoints) {
        vzVec3 muzzle, direction;
        MuzzleOf(point, muzzle, direction);
        if (point.kind == BonePoint::Pistol) {
            if (!point.visible) continue;
            PeopleFireBullet(body.get(), muzzle, spread(direction), true, 1.0f);
            shell(muzzle);
            point.visible = 0;
            // Adding the length, rather than setting the timer to it, keeps the overshoot: a timer
            // at -0.01 with length 1.2 becomes 1.19, so shots stay in step with the clip.
            point.timer += length;
        } else if (point.kind == BonePoint::Bazooka) {
            if (!point.visible) continue;
            if (PeopleHooks().fireRocket) PeopleHooks().fireRocket(body.get(), muzzle, direction, 0.0f, targetHandle);
            point.visible = 0;
            point.timer += length;
        } else if (burstOn) {
            gunAccumulator += dt;
            // Each bullet costs 0.05 and one is fired only above 0.1. From 0.08, a step of 0.1
            // gives 0.18: one bullet leaves 0.13, a second leaves 0.08 and the loop ends. Every
            // Gun point adds dt to the same accumulator, so more points mean more bullets.
            while (gunAccumulator > 0.1f) {
                PeopleFireBullet(body.get(), muzzle, spread(direction), true, kGunDamageScale);
                shell(muzzle);
                gunAccumulator -= 0.05f;
            }
        }
    }
}

// Decides what the ped does about its target: checks sight, then chases, stands or strikes by
// distance and mode, and last aims and fires. It sets firing for the rest of this update and for
// the shots of the next one.
void vzScriptPed::Engage(float dt) {
    vzTargetMessage answer;
    if (scene == nullptr || targetHandle == 0 || SendTargetMessage(scene, targetHandle, answer) == 0) return;
    const vzVec3 position = GetPosition();
    // 1. Sight.
    if (answer.maxHealth == 0.0f || answer.geometry == nullptr) {
        // A target without health or geometry, such as a mere marker, needs no ray and counts as
        // seen.
        targetVisible = 1;
    } else if (answer.health == 0.0f) {
        targetVisible = 0;
    } else {
        sightTimer -= dt;
        // The ray is cast only once per kSightInterval; between casts targetVisible keeps the last
        // answer.
        if (sightTimer < 0.0f) {
            vzViewRay* ray = ViewRay();
            if (ray != nullptr) {
                const vzVec3 eye = position + vzVec3{0.0f, 10.0f, 0.0f};
                ray->ray.Set(eye, pedvec::Unit(answer.position - eye));
                ray->target = answer.geometry;
                targetVisible = ray->Cast(false, kSightLength) ? 1 : 0;
                // The ray outlives this call, so it must not keep a pointer to geometry that may
                // be gone by its next use.
                ray->target = nullptr;
            } else {
                targetVisible = 1;
            }
            sightTimer = kSightInterval;
        }
    }
    // 2.
    if (!targetVisible) {
        SetState(kIdle);
        return;
    }
    // 3.
    firingSeen = firing;
    // The old value has to be saved before this reset, because StartFiring compares against it to
    // tell a new round of firing from a continued one.
    firing = 0;
    targetNode.position = answer.position;
    const vzVec3 toTarget = answer.position - position;
    // Distance over the ground only, kept squared: a target straight overhead counts as in reach.
    const float d2 = toTarget.x * toTarget.x + toTarget.z * toTarget.z;
    const float r = answer.size;
    // With a target size of 0.5 the ped stops at 5.5 units, a squared distance of 30.25; a close
    // fighter in walk-fire or run-fire goes on to 1.5, squared 2.25.
    float reach = (closeCombat && (mode == kModeWalkFire || mode == kModeRunFire)) ? 1.0f : 5.0f;
    bool close = closeCombat != 0;
    // At this range a firing ped strikes even if its coin toss said otherwise.
    if ((mode == kModeStandFire || mode == kModeWalkFire || mode == kModeRunFire) && d2 < (r + 1.0f) * (r + 1.0f)) {
        close = true;
        reach = 1.0f;
    }
    // 4. Out of reach.
    if (!attacking && d2 > (reach + r) * (reach + r)) {
        // Modes not listed keep -1 and the state they have; kModeHunt is one, and picks its state
        // in step 6. A ped in the middle of a strike does not get here, so the chase cannot cut
        // its attack short.
        int32_t wanted = -1;
        switch (mode) {
        case kModeWalk: wanted = kWalk; break;
        case kModeRun: wanted = kRun; break;
        case kModeStandFire: wanted = kStandShoot; break;
        case kModeWalkFire: wanted = kWalkShoot; break;
        case kModeRunFire: wanted = kRunShoot; break;
        case kModePray: wanted = kPray; break;
        default: break;
        }
        if (wanted >= 0) {
            SetState(wanted);
            // Has to follow SetState, so that the command's clip is started last and replaces the
            // one the state may have chosen.
            if (animationFlag && animation != nullptr) PlayCommandClip();
        }
    } else if (mode == kModeWalk || mode == kModeRun) {
        // 5. In reach (or striking).
        SetState(kIdle);
    } else {
        SetState(kStandShoot);
        if (close && !attacking && type != nullptr && !type->attackAnimations.empty()) {
            attacking = 1;
            hitList.clear();
            const int32_t count = static_cast<int32_t>(type->attackAnimations.size());
            const int32_t pick = vzRand() % count;
            // The type lists its high attacks first, then the low ones, and the sounds in the same
            // order. With 3 high and 2 low, pick 2 is high and pick 3 is low.
            attackKind = pick < static_cast<int32_t>(type->attackHigh.size()) ? 1 : 2;
            Play(type->attackAnimations[static_cast<size_t>(pick)], 0.0f, 1);
            if (Audio() != nullptr)
                Audio()->PlaySound3D(type->attackSounds[static_cast<size_t>(pick)], position, 100.0f, 500.0f,
                                     PedEffectsVolume(), nullptr);
            vzAnimation* current = skeleton ? skeleton->GetCurrentAnimation() : nullptr;
            // Read after Play, so it is the length of the attack clip itself. Without a skeleton
            // it is 0 and the attack ends at the next update.
            attackTimer = current != nullptr ? current->GetLength(true) : 0.0f;
        }
    }
    // 6. Aiming.
    const vzVec3 origin = position + carmath::Rotate(kAimOrigin, GetRotation());
    if (mode == kModeStandFire || mode == kModeWalkFire || mode == kModeRunFire) {
        // Also reached during a strike: firing is then set, but Update holds the shots back until
        // attacking is over.
        StartFiring(pedvec::Unit(pedvec::Flat(answer.position - origin)));
    } else if (mode == kModeHunt) {
        const float distance2 = (answer.position - position).LengthSquared();
        // Squared, so the hunt stops at 1000 units.
        if (distance2 >= 1000000.0f) {
            SetState(kIdle);
            return;
        }
        const vzVec3 aim = pedvec::Unit(pedvec::Flat(answer.position - origin));
        if (state == kRunShoot || state == kStandShoot) {
            close = true;
            // Within 100 units a hunter that is already shooting stands its ground and fires
            // without another ray test.
            if (distance2 < 10000.0f) {
                SetState(kStandShoot);
                StartFiring(aim);
                return;
            }
        }
        vzViewRay* ray = ViewRay();
        bool clear = true;
        if (ray != nullptr) {
            ray->ray.Set(origin, aim);
            ray->target = answer.geometry;
            clear = ray->Cast(close, 50000.0f);
            ray->target = nullptr;
        }
        if (!clear) {
            SetState(kIdle);
            return;
        }
        if (firstEngage) {
            const vzVec3 ahead = nextNode != nullptr ? pedvec::Unit(nextNode->position - position) : vzVec3{};
            // Above 0.95 the aim lies within about 18 degrees of the path, forward or backward,
            // and the ped can run while shooting. Otherwise it strafes and tests again next time.
            // With no next node the dot product is 0, which means strafing.
            if (std::fabs(vzVec3::Dot(aim, ahead)) > 0.95f) {
                firstEngage = 0;
                SetState(kRunShoot);
            } else {
                SetState(kStrafeShoot);
            }
        } else {
            // Once the aim and the path have lined up, firstEngage stays 0 and the strafe choice
            // is not made again.
            SetState(kRunShoot);
        }
        StartFiring(aim);
    }
}

// Runs one step. Flash timers go before Shoot because they raise the flags it consumes, and Engage
// follows both, so a decision to fire gives its first shots in the next update. Sounds and bursts
// come after Engage and use its fresh firing value.
void vzScriptPed::Update(float* dtPayload) {
    if (dtPayload == nullptr) return;
    const float dt = *dtPayload;
    // 1. Dead and far from the camera: gone.
    vzGameMLP* game = GameModule();
    if (IsDead() && game != nullptr && game->camera != nullptr &&
        (game->camera->Position() - GetPosition()).LengthSquared() > kRemoveDistanceSq) {
        // Nothing of the object is touched after this call.
        Destroy(this);
        return;
    }
    // 2. Muzzle flashes.
    for (BonePoint& point : bonePoints) {
        if (!firing || attacking) {
            point.visible = 0;
        } else if (point.kind == BonePoint::Gun) {
            if (!burstOn) {
                point.visible = 0;
            } else {
                point.timer -= dt;
                if (point.timer <= 0.0f) {
                    // For a Gun point the flag is only the flicker of the flame, toggled at random
                    // intervals of 0.025 to 0.075.
                    point.visible = point.visible ? 0 : 1;
                    point.timer = RandomRange(0.025f, 0.075f);
                }
            }
        } else {
            point.timer -= dt;
            // For the other points the flag means that a shot is due; Shoot fires it, clears the
            // flag and sets the timer ahead.
            if (point.timer <= 0.0f) point.visible = 1;
        }
    }
    // 3. Dying.
    if (state == kDying) {
        // A dying ped goes silent and leaves before Engage, which could otherwise put it into
        // another state.
        if (gunSound != nullptr) gunSound->Stop();
        gunfireVolume.sphere.Disable();
        firing = 0;
        vzSmartPed::Update(dtPayload);
        return;
    }
    // 4. Shooting.
    if (firing && !attacking) Shoot(dt);
    // 5. Melee: the limbs strike what they meet.
    if (attacking) {
        attackTimer -= dt;
        // The strike still counts in the update in which its time runs out, since the limbs are
        // tested below all the same. Engage may then start the next attack at once.
        if (attackTimer <= 0.0f) attacking = 0;
        const vzMatrix m = DrawMatrix();
        for (Limb& limb : limbs) {
            vzVec3 centre = limb.centre;
            if (skeleton) skeleton->TransformPointByBone(limb.bone, centre);
            limb.sphere->SetPosition(centre.Transform(m));
            // Each sphere is enabled just for its own test, at the place its bone has now, so it
            // takes no part in other collision passes.
            limb.sphere->Enable();
            limb.sphere->CollideWithWorld();
            limb.sphere->Disable();
        }
        // Waits until all limbs are tested, so the effects of a blow cannot disturb the loop
        // above.
        DealPendingBlows();
    }
    // 6. The target.
    Engage(dt);
    // 7. Prayer.
    if (state == kPray) TurnToward(pedvec::Flat(prayPoint - GetPosition()), 3.0f * dt);
    // 8. Weapon sounds and bursts.
    if (firing) {
        if (!shoutPlayed) {
            // Set before the sound checks, so a type without shouts is not tried again on every
            // update.
            shoutPlayed = 1;
            if (type != nullptr && !type->shoutSounds.empty() && Audio() != nullptr)
                Audio()->PlaySound3D(type->shoutSounds[static_cast<size_t>(vzRand()) % type->shoutSounds.size()],
                                     GetPosition(), 250.0f, 1000.0f, PedEffectsVolume(), nullptr);
        }
        burstTimer -= dt;
        if (burstTimer <= 0.0f) {
            // Bursts and pauses alternate, each lasting a random 0.5 to 1.5. The one flag steers
            // the bullets and flicker of Gun points, the gunfire volume and the looping sound
            // together.
            burstTimer = RandomRange(0.5f, 1.5f);
            burstOn = burstOn ? 0 : 1;
            if (burstOn)
                gunfireVolume.sphere.Enable();
            else
                gunfireVolume.sphere.Disable();
        }
        gunfireVolume.sphere.SetPosition(GetPosition());
        if (gunSound != nullptr) {
            if (burstOn) {
                gunSound->Set3DPosition(GetPosition());
                // Started only when silent; a plain Play on each update would keep restarting the
                // sound.
                if (!gunSound->IsPlaying()) gunSound->Play(true);
            } else {
                gunSound->Stop();
            }
        }
    } else if (gunSound != nullptr) {
        gunSound->Stop();
    }
    // 9.
    vzSmartPed::Update(dtPayload);
}

// Answers whether the camera sees the ped and, on the way, advances its skeleton and draws one
// flat quad beneath it. An occluded or dead ped gets no quad but still counts as visible once its
// box is in view.
void vzScriptPed::OnVisTest(vzVisTestInfo* info) {
    if (info == nullptr) return;
    const bool dead = IsDead();
    const vzBox box = VisibilityBox();
    vzCamera* gameCamera = GameModule() != nullptr ? GameModule()->camera : nullptr;
    // Only the game's camera advances the clips; a test from a second camera in the same frame
    // would otherwise speed them up. It stands before the frustum test, so clips also run on out
    // of view.
    if (info->camera != nullptr && info->camera == gameCamera && skeleton) skeleton->Update(Engine().frameTime);
    if (info->camera == nullptr || !info->camera->frustum.IsBoxVisible(box)) {
        info->visible = 0;
        return;
    }
    if (!occluded && !dead) {
        bool flash = false;
        for (const BonePoint& point : bonePoints) flash = flash || point.visible;
        // The glow takes the shadow's place while any point flashes, and is twice as wide: 40
        // units across instead of 20.
        vzDecal& quad = flash ? fireGlow : shadow;
        const float half = flash ? 20.0f : 10.0f;
        // At the scale of 1.61 this is 14.49 below the target point.
        const vzVec3 base = GetTargetPoint() - vzVec3{0.0f, 9.0f * kScale, 0.0f};
        const float signs[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        const vzVec2 uv[4] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
        for (int32_t i = 0; i < 4; ++i) {
            quad.corners[i] = base + vzVec3{signs[i][0] * half, 0.0f, signs[i][1] * half};
            quad.uv[i] = uv[i];
        }
        quad.Draw();
    }
    info->visible = 1;
}

// The body is left to the base; the flames are added only in passes other than 0.
void vzScriptPed::Render(vzRenderInfo* info) {
    if (info == nullptr) return;
    vzSmartPed::Render(info);
    if (info->pass == 0 || !flameModel) return;
    for (const BonePoint& point : bonePoints) {
        vzVec3 muzzle, direction;
        MuzzleOf(point, muzzle, direction);
        // The flame is drawn for every point, and an alpha of 0 hides those that are not flashing.
        // It has to be set before each Draw because all points share one model.
        flameModel->SetFloat(flameAlpha, point.visible ? 1.0f : 0.0f);
        vzMatrix m;
        m.Scale({kScale, kScale, kScale});
        vzMatrix frame = OrientationFromDirectionUp(direction, pedvec::kUp);
        frame.m[3][0] = muzzle.x;
        frame.m[3][1] = muzzle.y;
        frame.m[3][2] = muzzle.z;
        // The scale is applied first and the frame after it, so the flame grows about its own
        // origin and the muzzle position is not scaled.
        m.MultiplyBy(frame);
        flameModel->Draw(m, info->pass, 0);
    }
}

// A ped already dead returns at once. The base then applies the damage, so the second IsDead test
// is true only for the hit that killed, which gives a single round of reports.
void vzScriptPed::OnDamage(vzDamageMessage* damage) {
    // 1.
    if (damage == nullptr || IsDead()) return;
    vzSmartPed::OnDamage(damage);
    // 2.
    if (type != nullptr && (state == kIdle || state == kWalk || state == kRun || state == kPray || state == kShow))
        PlayVoice(type->hitSounds, 0.1f, 0.2f);
    // 3. One report per death, to each listener.
    if (!IsDead()) return;
    // Walks a copy, because a listener may unregister while it handles the report and
    // OnDelEntityListener would then erase from the list being walked.
    for (const int32_t listener : std::vector<int32_t>(listeners)) {
        vzEntityKilled killed{KillerHandle(*damage, id), id};
        SendEntityKilled(scene, listener, killed);
    }
}
