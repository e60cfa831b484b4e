// vzSmartPed: construction from a type, walking, settling, contacts, damage, blood and death.
#include "game/characters/smart_ped.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio.h"
#include "engine/core/logger.h"
#include "engine/core/rand.h"
#include "engine/core/scene.h"
#include "engine/main/engine.h"
#include "engine/physics/body.h"
#include "engine/physics/physics_world.h"
#include "engine/render/animation.h"
#include "engine/render/camera.h"
#include "engine/render/model_instance.h"
#include "engine/render/skeleton.h"
#include "engine/render/skinned_mesh.h"
#include "game/characters/ped_combat.h"
#include "game/characters/ped_type.h"
#include "game/effects/detector.h"
#include "game/effects/emitters.h"
#include "game/effects/fire.h"
#include "game/effects/game_effects.h"
#include "game/vehicles/car_math.h"
#include "game/world/game_mlp.h"
#include "game/world/visibility_grid.h"
#include "game/world/world.h"
#include "game/world/world_geometry.h"
#include "game/characters/ped_vectors.h"

namespace {

// Takes the remainder by the group's size, so the group must not be empty; PlayVoice checks that
// before it calls.
const vzString& RandomOf(const std::vector<vzString>& group) {
    return group[static_cast<size_t>(vzRand()) % group.size()];
}

}  // namespace

// Returns a reference, so a caller can change the setting in place. OnVisTest hides every
// pedestrian while it is 0.
int32_t& PedDetailSetting() {
    static int32_t detail = 2;
    return detail;
}

vzPedShared& PedShared() {
    static vzPedShared shared;
    return shared;
}

// Gives back the slot's type while the current renderer still has it registered, or while there is
// no renderer to check against. Otherwise the type is built and registered again, so callers
// should ask here instead of keeping the pointer across games.
vzDecalType* SharedDecalType(std::unique_ptr<vzDecalType>& slot, const char16_t* texture, const char16_t* shader) {
    vzDecalRenderer* renderer = DecalRenderer();
    if (slot && (renderer == nullptr ||
                 std::find(renderer->types.begin(), renderer->types.end(), slot.get()) != renderer->types.end()))
        return slot.get();
    // A new game's renderer: the old one (and its registration) is gone.
    if (slot) delete slot->texture;
    slot = std::make_unique<vzDecalType>();
    // With no renderer the type stays without shader and texture and is not registered. The first
    // call that does find a renderer misses it in the renderer's list and builds it properly.
    if (renderer != nullptr) {
        slot->shader = renderer->LoadShader(shader);
        if (renderer->video != nullptr) slot->texture = renderer->video->GetTexture(texture);
        renderer->AddDecalType(slot.get());
    }
    return slot.get();
}

vzDecalType* PedShadowType() { return SharedDecalType(PedShared().shadowType, u"PedShadow.VZT", u"vzDecal_Mod.VZS"); }

// Undoes what SharedDecalType and InitFromType set up for all pedestrians together. Both can build
// their parts again on demand, since they test for an empty slot.
void ReleasePedShared() {
    vzPedShared& shared = PedShared();
    for (std::unique_ptr<vzDecalType>* slot : {&shared.shadowType, &shared.fireGlowType}) {
        if (!*slot) continue;
        // The renderer's list holds plain pointers, so the type leaves it before reset frees the
        // type.
        if (DecalRenderer() != nullptr) DecalRenderer()->RemoveDecalType(slot->get());
        delete (*slot)->texture;
        slot->reset();
    }
    shared.bloodRay.reset();
    shared.bloodOwner = nullptr;
    // The voice clock goes with the game too: a frame mark left from the last game can match the
    // next game's frame numbers and stop its clock.
    shared.voiceCooldown = 0.0f;
    // A frame mark of -1 matches no ordinary frame number, so the first Update of the next game
    // runs the voice clock.
    shared.voiceFrame = -1;
}

float PedEffectsVolume() { return GameEffectsGroup().GetVolume(); }

vzSmartPed::vzSmartPed() {
    VZ_ON(msg::vzGameReset, OnGameReset);
    VZ_ON(msg::vzSceneAdd, OnSceneAdd);
    VZ_ON(msg::vzSceneDel, OnSceneDel);
    VZ_ON(msg::vzUpdate, Update);
    VZ_ON(msg::vzVisTest, OnVisTest);
    VZ_ON(msg::vzRender, Render);
    VZ_ON(msg::vzContact, OnContact);
    VZ_ON(msg::vzDamageMessage, OnDamage);
    VZ_ON(msg::vzExtDamageMessage, OnExtDamage);
    // A unit box stands in until InitFromType gives the body the size of its type.
    body = std::make_unique<vzPedBodyBox>(vzVec3{1.0f, 1.0f, 1.0f});
    body->SetOwner(this);
}

vzSmartPed::~vzSmartPed() {
    if (video != nullptr) video->ReleaseQuery(this);
    // The blood ray is shared and outlives this pedestrian, so it must not keep a pointer to it.
    if (PedShared().bloodOwner == this) PedShared().bloodOwner = nullptr;
    // The fire is held by id and found through the scene, so without a scene there is nothing to
    // release it from.
    if (fire != 0 && scene != nullptr) ReleaseFire(scene, fire);
    for (Limb& limb : limbs) limb.sphere->RemoveFromSpace();
    body->RemoveFromSpace();
    // The skeleton holds the model's variables: it goes first.
    skeleton.reset();
    model.reset();
}

// Must run before the pedestrian is added to a scene, since it gives the type, skeleton, limbs and
// body size that the other methods use. The order inside matters too: the skeleton is built on the
// model, and the weapon points and limbs are looked up in the skeleton.
void vzSmartPed::InitFromType(vzPedType* pedType, int32_t clothing) {
    // 1. Clothing.
    const std::vector<vzString> suffixes = pedType->SkinSuffixes();
    // An index out of range takes the nearest suffix: with three suffixes, 7 becomes 2 and -1
    // becomes 0. The type has to offer at least one.
    clothing = std::clamp(clothing, 0, static_cast<int32_t>(suffixes.size()) - 1);
    suffix_ = suffixes[static_cast<size_t>(clothing)];
    // 2. Type, owner, the shared blood ray.
    type = pedType;
    body->SetOwner(this);
    vzPedShared& shared = PedShared();
    // The first pedestrian of a game makes the ray; the later ones find it and merely set the same
    // parameters again.
    if (!shared.bloodRay) shared.bloodRay = std::make_unique<vzGeomRay>(kBloodRayLength);
    shared.bloodRay->SetParams(true, false);
    shared.bloodRay->SetCategoryBits(kSensorCategory);
    shared.bloodRay->SetCollideBits(1);
    // 3.
    maxHealth = 25.0f;
    sideOffset = 0.0f;
    arrivalFactor = 1.0f;
    settling = 0;
    vzVideo* driver = Engine().video;
    // Paired with ReleaseQuery in the destructor, under the same key, this pedestrian.
    if (driver != nullptr) driver->CreateQuery(this);
    // 4. The body: shader skinning with hardware vertex processing, else on the processor.
    const vzString modelName = Format("Pedestrians\\%s\\Body.VZM", type->name);
    const bool shaderSkinning = driver != nullptr && (driver->flags & vzVideo::FlagHardwareVertexProcessing) != 0;
    if (shaderSkinning)
        model = std::make_unique<vzModelInstance>(modelName, suffix_);
    else
        model = std::make_unique<vzSkinnedModelInstance>(modelName, suffix_);
    if (GameModule() != nullptr) model->SetParent(&GameModule()->world);
    skeleton = std::make_unique<vzSkeleton>(type->skeletonFile, model.get());
    for (vzAnimation* a : {type->walk, type->jump, type->run, type->idle, type->hit, type->dieFront, type->dieBack})
        skeleton->AddAnimation(a);
    for (vzAnimation* a : type->attackAnimations) skeleton->AddAnimation(a);
    // 5. Weapon points and limbs. Every bone, depth first, may be a weapon point
    // ("GUNPOS_<bone>", "PISTOLPOS_<bone>", "BAZOOKAPOS_<bone>": prefix, one separator, the bone).
    struct Prefix {
        const char16_t* text;
        // The length of the prefix plus one for the separator: GUNPOS has 6 letters, so the bone's
        // name begins at 7.
        int32_t skip;
        int32_t kind;
    };
    static const Prefix kPrefixes[] = {
        {u"GUNPOS", 7, BonePoint::Gun}, {u"PISTOLPOS", 10, BonePoint::Pistol}, {u"BAZOOKAPOS", 11, BonePoint::Bazooka}};
    std::vector<const vzBone*> stack;
    for (const vzBone& node : skeleton->Nodes()) stack.push_back(&node);
    std::vector<const vzBone*> ordered;
    // Takes the front bone and puts its children in front of the rest, so a whole branch is walked
    // before the next sibling. With roots A and B, and C and D under A, the order is A, C, D, B.
    while (!stack.empty()) {
        const vzBone* bone = stack.front();
        stack.erase(stack.begin());
        ordered.push_back(bone);
        std::vector<const vzBone*> children;
        for (const vzBone& child : bone->children) children.push_back(&child);
        stack.insert(stack.begin(), children.begin(), children.end());
    }
    for (const vzBone* entry : ordered) {
        // Upper case is used just for matching the prefix; the bone's name is cut from the
        // original spelling below.
        const vzString upper = entry->name.Upper();
        for (const Prefix& prefix : kPrefixes) {
            if (!upper.StartsWith(prefix.text)) continue;
            BonePoint point;
            point.kind = prefix.kind;
            const int32_t length = static_cast<int32_t>(entry->name.size());
            // The start is held to the name's length, so a name that is nothing but the prefix
            // gives an empty bone name instead of a start past the end. "GUNPOS_Hand" gives
            // "Hand".
            point.bone = skeleton->FindBone(entry->name.Mid(std::min(prefix.skip, length), length));
            point.offset = entry->head;
            const vzVec3 d = entry->tail - entry->head;
            // A marker bone without length has no direction of its own, so it points along +z and
            // no zero vector is normalised.
            point.direction = d.LengthSquared() > 0.0f ? pedvec::Unit(d) : vzVec3{0.0f, 0.0f, 1.0f};
            bonePoints.push_back(point);
            break;
        }
    }
    for (const char16_t* limbName : {u"Leg2_Down", u"Arm2_Hand"}) {
        vzBone* bone = skeleton->FindBone(limbName);
        if (bone == nullptr) continue;
        Limb limb;
        limb.bone = bone;
        // The sum serves both the centre and the radius. For a head at the origin and a tail 10
        // away the centre lies at 5 and the radius is 5.5, a little past both ends. The floor of
        // 0.01 keeps the sphere from having no size.
        const vzVec3 sum = bone->head + bone->tail;
        limb.centre = sum * 0.5f;
        limb.sphere = std::make_unique<vzGeomSphere>(1.0f);
        limb.sphere->SetRadius(std::max(0.55f * sum.Length(), 0.01f));
        limb.sphere->flags |= kLimbFlags;
        limb.sphere->SetCategoryBits(kLimbCategory);
        limb.sphere->SetCollideBits(kLimbCollide);
        limb.sphere->SetOwner(this);
        if (GamePhysics() != nullptr) limb.sphere->AddToSpace(GamePhysics());
        // The sphere begins switched off, so a limb strikes nothing until it is enabled for a
        // blow.
        limb.sphere->Disable();
        limbs.push_back(std::move(limb));
    }
    // 6. The body box.
    body->SetHalfExtents(type->size * (0.5f * kScale));
    body->height = (type->boxCentre.y + 10.0f) * kScale;
    body->flags |= kBodyFlags;
    body->SetCategoryBits(kBodyCategory);
    body->SetCollideBits(kBodyCollide);
    body->SetOwner(this);
    // 7.
    state = kDying + 1;  // no state yet: the first SetState always plays
    // 8.
    shadow.type = PedShadowType();
    shadow.colour = vzColour{1.0f, 1.0f, 1.0f, 1.0f};
    currentNode = nextNode = nullptr;
    targetVisible = 0;
    bloodCarry = 0.0f;
    fire = 0;
    // PlayVoice wants a cooldown below zero, so after this line no pedestrian speaks until an
    // Update has taken some time off it.
    shared.voiceCooldown = 0.0f;
}

void vzSmartPed::OnGameReset() { Destroy(this); }

// Puts the pedestrian in its starting condition: full health, not settling, idle. With both path
// nodes set it is also placed on the path, which replaces any position given earlier.
void vzSmartPed::OnSceneAdd() {
    if (GamePhysics() != nullptr) body->AddToSpace(GamePhysics());
    body->Enable();
    if (currentNode != nullptr && nextNode != nullptr) {
        const vzQuat facing =
            carmath::LookRotation(pedvec::Flat(nextNode->position - currentNode->position), pedvec::kUp);
        const vzVec3 right = carmath::Rotate({1.0f, 0.0f, 0.0f}, facing);
        // The offset goes to the walker's right as seen along the path, so pedestrians with
        // different offsets do not start in one line.
        body->SetPosition(currentNode->position + right * sideOffset);
        body->SetOrientation(facing);
    }
    health = maxHealth;
    settling = 0;
    // After InitFromType the state is past kDying, so this call does play the idle clip; it would
    // return at once if the state were already kIdle.
    SetState(kIdle);
}

void vzSmartPed::OnSceneDel() { body->RemoveFromSpace(); }

// The position is set before the pedestrian joins the container, but OnSceneAdd moves it again if
// both path nodes are set.
void vzSmartPed::Spawn(const vzVec3& position, const vzQuat& rotation) {
    body->SetPosition(position);
    body->SetOrientation(rotation);
    if (GameModule() != nullptr && GameModule()->container != nullptr) GameModule()->container->Add(this);
}

// Goes down from the box's centre by the scaled height of that centre in the model, which gives
// the world position of the model's origin. DrawMatrix draws the model there.
vzVec3 vzSmartPed::GetTargetPoint() {
    return body->GetCentre() - vzVec3{0.0f, kScale * (type != nullptr ? type->boxCentre.y : 0.0f), 0.0f};
}

vzMatrix vzSmartPed::DrawMatrix() {
    // Scale comes first, then rotation and position, so the position is not scaled along with the
    // model.
    vzMatrix m;
    m.Scale({kScale, kScale, kScale});
    vzMatrix r;
    r.FromQuatAndPosition(GetRotation(), GetTargetPoint());
    m.MultiplyBy(r);
    return m;
}

void vzSmartPed::StartSettling() {
    // OnContact calls this for every solid contact. Returning early keeps the fall speed and the
    // planes already gathered; a reset each time would stop the fall from building up.
    if (settling) return;
    fallSpeed = 0.0f;
    contactPlanes.clear();
    settling = 1;
}

void vzSmartPed::StopSettling() {
    if (!settling) return;
    contactPlanes.clear();
    settling = 0;
}

void vzSmartPed::Play(vzAnimation* animation, float start, int32_t loops, float fadeIn, float speed) {
    if (skeleton && animation != nullptr) skeleton->PlayAnimation(animation, start, loops, fadeIn, speed);
}

// Returns true when a voice was due, and uses up the cooldown even if there is no audio device.
// The cooldown is shared, so one pedestrian's cry keeps the others quiet for a random time between
// low and high.
bool vzSmartPed::PlayVoice(const std::vector<vzString>& group, float low, float high) {
    vzPedShared& shared = PedShared();
    if (!(shared.voiceCooldown < 0.0f) || group.empty()) return false;
    shared.voiceCooldown = RandomRange(low, high);
    const vzString& name = RandomOf(group);
    if (vzAudio* audio = Audio()) audio->PlaySound3D(name, GetPosition(), 100.0f, 500.0f, PedEffectsVolume(), nullptr);
    return true;
}

void vzSmartPed::SetState(int32_t newState) {
    // Asking for the current state again does nothing, so callers may repeat the call each frame
    // without restarting the clip.
    if (newState == state) return;
    state = newState;
    if (type == nullptr) return;
    switch (state) {
    case kIdle:
        StopSettling();
        Play(type->idle);
        break;
    case kWalk: Play(type->walk); break;
    case kRun:
        PlayVoice(type->screamSounds, 0.1f, 0.5f);
        Play(type->run);
        break;
    case kStandShoot: Play(type->standShoot); break;
    case kWalkShoot: Play(type->walkFShoot); break;
    case kRunShoot:
        StartSettling();
        Play(type->runFShoot);
        break;
    // Starts at the time the current clip has reached, so the step does not jump back to its
    // beginning. Update then picks the left or right clip by the direction of movement.
    case kStrafeShoot: Play(type->walkLShoot, skeleton ? skeleton->GetCurrentAnimationTime() : 0.0f); break;
    case kDying: Play(type->dieBack, 0.0f, 0); break;
    default: break;
    }
}

// Move is the point to walk to and look the point to face. The target is the targeted object if it
// answers, else the next path node, else a point one unit ahead, which leaves the facing as it is.
void vzSmartPed::GetMoveTarget(vzVec3& move, vzVec3& look, float) {
    const vzVec3 position = GetPosition();
    vzVec3 target;
    vzOrientation answer;
    if (targetHandle != 0 && QueryOrientation(scene, targetHandle, answer) != 0)
        target = answer.position;
    else if (nextNode != nullptr)
        target = nextNode->position;
    else
        target = position + carmath::Rotate({0.0f, 0.0f, 1.0f}, GetRotation());
    // Heights are levelled with the pedestrian, so a target above or below it neither tilts it nor
    // adds to the distance.
    target.y = position.y;
    if (state == kStandShoot || state == kWalkShoot || state == kRunShoot) {
        move = look = target;
    } else if (state == kStrafeShoot) {
        // Strafing is the case where the two points differ: it walks to the path node while facing
        // the target.
        move = nextNode != nullptr ? nextNode->position : target;
        move.y = position.y;
        look = target;
    } else {
        // Off duty the pedestrian keeps its offset to the right of the path, as OnSceneAdd placed
        // it. Shooting aims at the target itself, without the offset.
        move = look = target + carmath::Rotate({1.0f, 0.0f, 0.0f}, GetRotation()) * sideOffset;
    }
}

float vzSmartPed::GetSpeed() {
    if (type == nullptr) return 0.0f;
    if (state == kRun || state == kRunShoot) return type->runSpeed;
    if (state == kStrafeShoot) return type->strafeSpeed;
    return type->walkSpeed;
}

void vzSmartPed::TurnToward(const vzVec3& direction, float factor) {
    const vzVec3 flat = pedvec::Flat(direction);
    // A direction that is straight up, straight down or zero has no heading, so the facing stays.
    if (flat.LengthSquared() < 1e-8f) return;
    const vzQuat wanted = carmath::LookRotation(flat, pedvec::kUp);
    vzQuat turned;
    QuaternionSlerpClamped(GetRotation(), wanted, factor, turned);
    body->SetOrientation(turned);
}

void vzSmartPed::Update(float* dtPayload) {
    if (dtPayload == nullptr) return;
    const float dt = *dtPayload;
    // A car's blow of the last collision pass.
    if (impactPending) {
        // The flag is cleared and the blow copied before it is applied, so a new blow noted
        // meanwhile is kept for the next Update.
        impactPending = 0;
        vzExtDamageMessage blow = pendingImpact;
        OnExtDamage(&blow);
    }
    // 1. Settling under gravity: the box tested against the world, then moved out of the planes.
    if (settling) {
        // Fall speed counts downward as positive, so it is subtracted from the height below.
        fallSpeed += kGravity * dt;
        vzVec3 position = GetPosition() - vzVec3{0.0f, fallSpeed * dt, 0.0f};
        body->SetPosition(position);
        // The world's bit is added for this one test and taken out again afterwards. Planes
        // gathered earlier are dropped, so the body is pushed out by what it touches at its new
        // position.
        body->SetCollideBits(kBodyCollide | 1);
        contactPlanes.clear();
        // A dead body's box is out of the world's own pass but still finds the ground here.
        const bool enabled = body->IsEnabled();
        if (!enabled) body->Enable();
        body->CollideWithWorld();
        if (!enabled) body->Disable();
        body->SetCollideBits(kBodyCollide);
        // Each plane pushes by its full depth. This relies on OnContact merging contacts on the
        // same plane: two points 0.3 and 0.5 deep in one floor lift the body by 0.5, not 0.8.
        for (const ContactPlane& plane : contactPlanes) position = position + plane.normal * plane.depth;
        body->SetPosition(position);
    }
    // 2. Turning and walking.
    if (targetVisible || state == kWalk || state == kRun) {
        // Idle gets here only with a visible target, since the outer test otherwise asks for
        // walking or running.
        if (state == kIdle || state == kStandShoot) {
            vzVec3 move, look;
            GetMoveTarget(move, look, dt);
            TurnToward(look - GetPosition(), 5.0f * dt);
        }
        // Standing to shoot (state 3) turns to the target without walking.
        if (state >= kWalk && state <= kStrafeShoot && state != kStandShoot && nextNode != nullptr) {
            const float speed = GetSpeed();
            vzVec3 move, look;
            GetMoveTarget(move, look, dt);
            const vzVec3 position = GetPosition();
            const vzVec3 d = pedvec::Flat(move - position);
            // The factor scales the squared radius, so a factor of 4 doubles the arrival distance.
            // Height plays no part.
            if (kArrivalRadiusSq * arrivalFactor > d.x * d.x + d.z * d.z) {
                // A node without links is a dead end, where the pedestrian stops. Otherwise the
                // node just left is passed on to the choice of the next one.
                if (nextNode->links.empty()) {
                    SetState(kIdle);
                } else {
                    vzPlacement* previous = currentNode;
                    currentNode = nextNode;
                    nextNode = currentNode->PickNextRandom(previous);
                }
            }
            // The velocity closes part of the gap to the wanted one each frame, 4 percent at a dt
            // of 0.02, so starts and corners are smooth.
            velocity = vzVec3::Lerp(velocity, pedvec::Unit(d) * speed, 2.0f * dt);
            body->SetPosition(position + velocity * dt);
            TurnToward(look - position, 3.0f * dt);
            if (state == kStrafeShoot && skeleton) {
                const vzVec3 right = carmath::Rotate({1.0f, 0.0f, 0.0f}, GetRotation());
                // A negative product with the body's right means the way leads to its left. The
                // clip is changed only when the side does, or it would restart every frame.
                vzAnimation* strafe = vzVec3::Dot(right, d) < 0.0f ? type->walkLShoot : type->walkRShoot;
                if (skeleton->GetCurrentAnimation() != strafe) Play(strafe);
            }
        }
    }
    // 3. The shared voice cooldown runs once per rendered frame.
    vzPedShared& shared = PedShared();
    // The first pedestrian to update in a frame takes off dt and the others find the frame already
    // marked. Without the mark, thirty pedestrians would run the clock thirty times too fast.
    if (shared.voiceFrame != Engine().frameNumber) {
        shared.voiceFrame = Engine().frameNumber;
        shared.voiceCooldown -= dt;
    }
}

// A dead body lies down while its box stays upright, so a cube reaching 50 units each way from the
// model's origin is tested instead.
vzBox vzSmartPed::VisibilityBox() {
    if (!IsDead()) return body->GetBounds();
    vzBox box;
    box.centre = GetTargetPoint();
    box.halfExtents = {50.0f, 50.0f, 50.0f};
    return box;
}

void vzSmartPed::OnVisTest(vzVisTestInfo* info) {
    if (info == nullptr) return;
    vzVideo* driver = Engine().video;
    if (driver == nullptr || (driver->flags & vzVideo::FlagHardwareVertexProcessing) == 0 || PedDetailSetting() == 0) {
        info->visible = 0;
        return;
    }
    const bool dead = IsDead();
    const vzBox box = VisibilityBox();
    vzCamera* gameCamera = GameModule() != nullptr ? GameModule()->camera : nullptr;
    // The skeleton advances for the game camera alone; a test by another camera in the same frame
    // would otherwise move the clip on twice.
    const bool gameCam = info->camera != nullptr && info->camera == gameCamera;
    // Scripted and dead pedestrians keep animating out of view, so their clips go on to the end.
    // The others advance further down, once they are found in view; the two conditions exclude
    // each other.
    if ((scripted || dead) && gameCam && skeleton) skeleton->Update(Engine().frameTime);
    if (info->camera == nullptr || !info->camera->frustum.IsBoxVisible(box)) {
        info->visible = 0;
        return;
    }
    // An occluded pedestrian still reports itself visible, but its shadow is left out and, unless
    // it is scripted, its clip stands still.
    if (!occluded) {
        if (!scripted && !dead && gameCam && skeleton) skeleton->Update(Engine().frameTime);
        if (!dead) {
            // The shadow is a square of 20 by 20 units below the model's origin. It lies along the
            // world's axes and does not turn with the body.
            const vzVec3 base = GetTargetPoint() - vzVec3{0.0f, 9.0f * kScale, 0.0f};
            const vzVec3 offsets[4] = {{-10, 0, -10}, {-10, 0, 10}, {10, 0, -10}, {10, 0, 10}};
            const vzVec2 uv[4] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
            for (int32_t i = 0; i < 4; ++i) {
                shadow.corners[i] = base + offsets[i];
                shadow.uv[i] = uv[i];
            }
            shadow.Draw();
        }
    }
    info->visible = 1;
}

void vzSmartPed::Render(vzRenderInfo* info) {
    if (info == nullptr || !skeleton) return;
    skeleton->Render(DrawMatrix(), info->pass, 0);
}

// Sorts a contact by who is involved, and the order counts: own limb, foreign geom on a limb,
// blood ray, sensor, solid. Accept stays 0 on every path, and what must move or hurt somebody is
// noted here and carried out later, in Update or DealPendingBlows.
void vzSmartPed::OnContact(vzContactData* contact) {
    if (contact == nullptr) return;
    contact->accept = 0;
    vzGeom* a = contact->geom;
    vzGeom* b = contact->other;
    if (a == nullptr || b == nullptr) return;
    // 1. A limb strikes.
    for (Limb& limb : limbs) {
        if (a != limb.sphere.get()) continue;
        if (b == body.get()) return;
        vzObject* victim = b->owner;
        // A geom without an owner has to be refused here as well, because the victim's id is read
        // just below.
        if (!pedcombat::NewVictim(hitList, this, victim)) return;
        vzExtDamageMessage blow = pedcombat::Blow(this, kMeleeDamage, GetPosition(), contact->position);
        blow.damage.victim = b;
        // The victim is kept by id, since it may be gone from the scene by the time
        // DealPendingBlows runs.
        pendingBlows.push_back({victim->id, blow});
        return;
    }
    // 2. Something meets a limb.
    for (Limb& limb : limbs)
        if (b == limb.sphere.get()) return;
    // 5 (first: the ray is a sensor too). The blood ray lays its marks.
    vzPedShared& shared = PedShared();
    if (shared.bloodRay && a == shared.bloodRay.get()) {
        contact->proceed = 0;
        if (!BloodEnabled() || BloodMaker() == nullptr) return;
        auto* surface = dynamic_cast<vzWorldGeometry*>(b);
        const vzVec3 n = pedvec::Unit(contact->normal);
        vzVec3 u, v;
        PlaneSpace(n, u, v);
        for (int32_t i = 0; i < kBloodDecals; ++i) {
            // The surface notes the ring's counter as it stands before Add lays the mark.
            if (surface != nullptr) surface->decalMarks.push_back(static_cast<int32_t>(vzDecalRing::Counter()));
            vzDecal* mark = vzDecalRing::Add(&BloodMaker()->decalType);
            if (mark == nullptr) continue;
            const float angle = RandomRange(0.0f, 1.0f) * 2.5f * 2.0f;
            vzMatrix turn;
            turn.RotateAxis(n, angle);
            const vzVec3 tu = u.RotateByMatrix(turn);
            const vzVec3 tv = v.RotateByMatrix(turn);
            // Half the side of the mark, between 2.5 and 5. Each corner is then shifted by up to 2
            // either way, so with 3 a corner lies 1 to 5 from the centre on each axis and no two
            // marks look alike.
            const float s = (1.0f + RandomRange(0.0f, 1.0f)) * 2.5f;
            // One unit along the normal lifts the mark off the surface, and up to 10 along u
            // spreads the marks apart.
            const vzVec3 centre = contact->position + n + u * (RandomRange(0.0f, 1.0f) * 10.0f);
            const float signs[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
            const vzVec2 uv[4] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
            for (int32_t k = 0; k < 4; ++k) {
                const float x = signs[k][0] * s + RandomRange(-2.0f, 2.0f);
                const float z = signs[k][1] * s + RandomRange(-2.0f, 2.0f);
                mark->corners[k] = centre + tu * x + tv * z;
                mark->uv[k] = uv[k];
            }
            mark->colour = vzColour{0.25f + RandomRange(-0.1f, 0.1f), 0.0f, 0.0f, RandomRange(0.5f, 1.0f)};
        }
        return;
    }
    const uint32_t category = b->GetCategoryBits();
    // 3. Sensors.
    if (category & kSensorCategory) {
        contact->proceed = 0;
        return;
    }
    // 4. What the pedestrian stands on or is pushed by.
    if ((category & kSolidCategories) != 0 && contact->depth > 0.0f) {
        // Has to come before the plane is stored, because it clears the list when settling begins.
        StartSettling();
        // The plane's normal points out of the other side toward the body: the body moves away.
        vzVec3 n = pedvec::Unit(contact->normal);
        if (vzVec3::Dot(n, body->GetCentre() - contact->position) < 0.0f) n = -n;
        ContactPlane plane{n, vzVec3::Dot(n, contact->position), contact->depth};
        bool merged = false;
        for (ContactPlane& known : contactPlanes) {
            // Nearly equal normals and distances less than 1 apart count as one plane, and the
            // deepest contact stands for it.
            if (std::fabs(known.normal.x - n.x) < 0.0001f && std::fabs(known.normal.y - n.y) < 0.0001f &&
                std::fabs(known.normal.z - n.z) < 0.0001f && std::fabs(known.distance - plane.distance) < 1.0f) {
                known.depth = std::max(known.depth, plane.depth);
                merged = true;
                break;
            }
        }
        if (!merged) {
            contactPlanes.push_back(plane);
            if (category & 1) OnWorldContact(plane);
            // A normal with y above 0.707 belongs to ground sloping less than 45 degrees. The fall
            // speed goes back to 10 and not to 0, so the body keeps pressing down and finds the
            // ground again next frame. Walls leave the fall speed alone.
            if (n.y > 0.707f) fallSpeed = 10.0f;
        }
        // A car at speed knocks the pedestrian down: once per car and step, applied in Update.
        if ((category & kChassisCategory) != 0 && contact->otherOwner != nullptr && !IsDead()) {
            const int64_t step = GameWorld() != nullptr ? GameWorld()->stepCount : 0;
            // A car usually touches the box at several points in a step; the remembered step and
            // car let only the first count.
            if (runOverStep != step || runOverCar != contact->otherOwner) {
                vzBody* carBody = b->GetBody();
                const vzVec3 carVelocity = carBody != nullptr ? carBody->GetLinearVelocity() : vzVec3{};
                // The speed is relative, so walking away from the car softens the blow and walking
                // into it makes it harder. The damage grows in proportion.
                const float speed = (carVelocity - velocity).Length();
                if (speed > kRunOverSpeed) {
                    runOverStep = step;
                    runOverCar = contact->otherOwner;
                    pendingImpact.Init(speed * kRunOverDamage, kDamageBlast);
                    pendingImpact.damage.source = contact->otherOwner;
                    pendingImpact.hitPoint = contact->position;
                    pendingImpact.hitDirection = pedvec::Unit(carVelocity);
                    pendingImpact.damage.direction = pendingImpact.hitDirection;
                    // There is room for one blow: a second car before the next Update replaces the
                    // first.
                    impactPending = 1;
                }
            }
        }
    }
}

// Takes the scaled damage, may call Die, and leaves blood on the ground either way. The dead are
// turned away at the start, so nobody dies twice.
void vzSmartPed::OnDamage(vzDamageMessage* damage) {
    if (damage == nullptr || IsDead()) return;
    // 1.
    if (skeleton && type != nullptr && type->hit != nullptr) skeleton->BlendToAnimation(type->hit, 0.1f, 0.1f, 1.0f);
    // 2.
    health -= ScaleDamage(damage->amount, damage->kind, kDamageClassPeople);
    if (health <= 0.0f) Die(false);
    // 3. The blood ray from above the body straight down onto the static world.
    vzPedShared& shared = PedShared();
    vzWorld* world = GameWorld();
    if (shared.bloodRay && world != nullptr && world->collisionGeometry != nullptr) {
        // The ray needs this pedestrian as its owner during the test, so that its contacts reach
        // OnContact, which lays the marks. Both owners are cleared afterwards because the next
        // pedestrian uses the same ray.
        shared.bloodRay->SetOwner(this);
        shared.bloodOwner = this;
        // The ray starts 10 above the body's position and 25 in front of it, so the blood falls
        // ahead of the pedestrian.
        const vzVec3 origin =
            GetPosition() + vzVec3{0.0f, 10.0f, 0.0f} + carmath::Rotate({0.0f, 0.0f, 25.0f}, GetRotation());
        shared.bloodRay->Set(origin, {0.0f, -1.0f, 0.0f});
        vzPhysicsWorld::TestPair(&world->physics, shared.bloodRay.get(), world->collisionGeometry);
        shared.bloodRay->SetOwner(nullptr);
        shared.bloodOwner = nullptr;
    }
}

void vzSmartPed::OnExtDamage(vzExtDamageMessage* damage) {
    if (damage == nullptr || IsDead()) return;
    // 1. Fire.
    if (damage->damage.kind == kDamageFire) {
        // A pedestrian holds one fire at a time: the old one is released and a new one started at
        // the latest hit point. If none could be started, the id stays 0.
        if (fire != 0 && scene != nullptr) ReleaseFire(scene, fire);
        fire = 0;
        const int32_t source = damage->damage.source != nullptr ? damage->damage.source->id : 0;
        if (vzFire* started = StartFire(source, id, damage->hitPoint, 5.0f, 1.0f)) fire = started->id;
    }
    // 2. Blood: a particle group at capacity hands out none, and the drop is then skipped.
    pedcombat::SpillBlood(bloodCarry, damage->damage.amount, damage->hitPoint);
    // 3.
    OnDamage(&damage->damage);
    // 4. A fatal blow turns the body across the blow.
    if (IsDead() && damage->damage.kind == kDamageBodyImpact) {
        const vzVec3 d = damage->hitDirection;
        // The cross product with the up axis is level and at right angles to the blow: a blow
        // along z makes the body face along x, with the side left to chance. A blow straight down
        // gives no such direction.
        vzVec3 face = pedvec::Unit(vzVec3::Cross(pedvec::kUp, {d.x, 0.0f, d.z}));
        if (vzRand() % 2 == 0) face = -face;
        if (face.LengthSquared() > 0.0f) body->SetOrientation(carmath::LookRotation(face, pedvec::kUp));
    }
}

// With alreadyDead set the pedestrian is simply laid down: no detector, no cry, and the clip
// starts near its end.
void vzSmartPed::Die(bool alreadyDead) {
    // 1.
    health = 0.0f;
    if (!alreadyDead) CreateDetector(GetPosition(), 50.0f, 0x2010, 0x1000, 10.0f);
    // 2.
    StartSettling();
    // The box leaves the world's collision pass, but settling was started first, and Update
    // switches the box on briefly for its ground test, so the body still comes down to the ground.
    body->Disable();
    // 3.
    if (skeleton && type != nullptr && type->dieBack != nullptr) {
        // Starts 0.1 before the end, or at 0 for a shorter clip: a clip of 2.0 starts at 1.9.
        const float start = alreadyDead ? std::max(0.0f, type->dieBack->GetLength(true) - 0.1f) : 0.0f;
        skeleton->PlayAnimation(type->dieBack, start, 1, 0.25f, 1.0f);
    }
    // Set directly, since SetState would start the death clip again from the beginning.
    state = kDying;
    // 4.
    if (!alreadyDead && type != nullptr) PlayVoice(type->dieSounds, 0.1f, 0.5f);
}

bool vzSmartPed::ChooseDestination() {
    const std::vector<vzPlacement>& graph = PedestrianPathGraph();
    vzSpawnView view;
    view.centre = GetPosition();
    // Both limits are squared: the node is looked for between 100 and 1000 units away.
    view.outerSq = 1000000.0f;
    view.innerSq = 10000.0f;
    view.usePlanes = false;
    const int32_t index = PickSpawnPointForView(graph, view, false);
    if (index < 0 || index >= static_cast<int32_t>(graph.size())) return false;
    // Points into the path graph itself, so it holds only as long as that vector is not rebuilt.
    vzPlacement* node = const_cast<vzPlacement*>(&graph[static_cast<size_t>(index)]);
    // On failure the next node is left as it was, so the pedestrian keeps its old way.
    if (node == currentNode) return false;
    nextNode = node;
    return true;
}

void vzSmartPed::DealPendingBlows() {
    std::vector<PendingBlow> blows;
    // The list is emptied before anything is delivered. A blow noted while these are dealt waits
    // for the next call and does not disturb the loop.
    blows.swap(pendingBlows);
    for (PendingBlow& pending : blows) {
        // A victim that has left the scene is skipped, and without a scene all the blows are
        // dropped.
        vzObject* victim = scene != nullptr ? scene->Find(pending.victim) : nullptr;
        if (victim != nullptr) DeliverExtDamage(victim, pending.blow);
    }
}

void vzSmartPed::EnterPrayer() {
    if (state == kPray) return;
    // Set here because SetState has no case for prayer and would play nothing. The test above
    // keeps the voice and clip from starting again on repeated calls.
    state = kPray;
    if (type == nullptr) return;
    PlayVoice(type->praySounds, 0.1f, 0.5f);
    Play(type->pray);
}
