// vzAmbientPed and vzHookerPed: fear, flight and prayer; the hooker's place and show; placing the
// hookers of a level.
#include "game/characters/ambient_ped.h"

#include <cstdlib>
#include <functional>

#include "engine/audio/audio.h"
#include "engine/core/rand.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_world.h"
#include "engine/render/animation.h"
#include "engine/render/model_instance.h"
#include "engine/render/skeleton.h"
#include "game/characters/ped_type.h"
#include "game/effects/detector.h"
#include "game/vehicles/car_math.h"
#include "game/world/game_mlp.h"
#include "game/world/visibility_grid.h"
#include "game/world/world.h"
#include "game/characters/ped_vectors.h"

namespace {

// OnCollision and the fright in OnDamage act in these five states alone; in other states the ped
// is left to finish what it is doing.
bool Calm(int32_t state) {
    return state == vzSmartPed::kIdle || state == vzSmartPed::kWalk || state == vzSmartPed::kRun ||
           state == vzSmartPed::kPray || state == vzSmartPed::kShow;
}

}  // namespace

// -- vzAmbientPed ---------------------------------------------------------------------------------

vzAmbientPed::vzAmbientPed(vzPedType* pedType) {
    BindAmbient();
    InitAmbient(pedType);
}

void vzAmbientPed::BindAmbient() {
    VZ_ON(msg::vzSceneAdd, OnSceneAdd);
    VZ_ON(msg::vzSceneDel, OnSceneDel);
    VZ_ON(msg::vzUpdate, Update);
    VZ_ON(msg::vzCollision, OnCollision);
}

void vzAmbientPed::InitAmbient(vzPedType* pedType) {
    // The type is set up first because the prayer animation below needs both the skeleton and the
    // type.
    InitFromType(pedType, 0);
    if (skeleton && type->pray != nullptr) skeleton->AddAnimation(type->pray);
    arrivalFactor = 5.0f;
    // This is the default for ordinary peds; vzHookerPed sets it to 1 after calling InitAmbient,
    // and the other order would undo that.
    praysWhenCornered = 0;
    facesThreat = vzRand() % 2 == 0 ? 1 : 0;
}

void vzAmbientPed::OnSceneAdd() {
    vzSmartPed::OnSceneAdd();
    // Fear starts below zero and OnCollision acts once it is above, so the ped puts up with as
    // much as a second of alarming contact first.
    fear = RandomRange(-1.0f, 0.0f);
    fleeCount = 0;
    if (currentNode != nullptr && nextNode != nullptr) {
        const vzVec3 along = nextNode->position - currentNode->position;
        // The height difference is dropped so that the ped stands upright on a sloping link.
        const vzQuat facing = carmath::LookRotation({along.x, 0.0f, along.z}, pedvec::kUp);
        const vzVec3 right = carmath::Rotate({1.0f, 0.0f, 0.0f}, facing);
        const vzVec3 point = vzVec3::Lerp(currentNode->position, nextNode->position, RandomRange(0.0f, 1.0f));
        body->SetPosition(point + right * sideOffset);
        body->SetOrientation(facing);
    }
}

void vzAmbientPed::Spawn(vzPlacement* node, float offset) {
    // The nodes and the offset are set before the ped is added because OnSceneAdd reads them to
    // place the body. A null node or one without links leaves nextNode null, and the ped is then
    // not placed on a link.
    currentNode = node;
    nextNode = node != nullptr && !node->links.empty() ? node->links.front() : nullptr;
    sideOffset = offset;
    if (GameModule() != nullptr && GameModule()->container != nullptr) GameModule()->container->Add(this);
    SetState(kWalk);
}

// Prayer is diverted to EnterPrayer and the rest goes to the base class. The ped turns towards
// prayPoint, so callers that know the threat set that first.
void vzAmbientPed::SetState(int32_t newState) {
    if (newState != kPray) {
        vzSmartPed::SetState(newState);
        return;
    }
    EnterPrayer();
}

// This is called once ChooseDestination has found a new way. Only these flights count towards
// kMaxFlights; turning back along the same link does not.
void vzAmbientPed::Flee() {
    StartSettling();
    SetState(kRun);
    ++fleeCount;
}

void vzAmbientPed::OnWorldContact(const ContactPlane& plane) {
    // A normal this flat means a surface within about 6 degrees of vertical, a wall. The floor,
    // with its normal near (0, 1, 0), does not send the ped elsewhere.
    if (std::fabs(plane.normal.y) < 0.1f) ChooseDestination();
}

void vzAmbientPed::Update(float* dt) {
    vzSmartPed::Update(dt);
    // The state is read after the base update, which may have changed it. The height is dropped so
    // that the ped turns without tilting.
    if (dt != nullptr && state == kPray) {
        const vzVec3 toward = prayPoint - GetPosition();
        TurnToward({toward.x, 0.0f, toward.z}, 3.0f * *dt);
    }
}

void vzAmbientPed::OnCollision(vzCollisionData* data) {
    // The pair stays accepted so that its contacts reach OnContact (smart_ped.h).
    if (data == nullptr || data->other == nullptr) return;
    // 1.
    if (nextNode == nullptr || !Calm(state) || (data->other->GetCategoryBits() & kAlarmCategory) == 0) return;
    // 2.
    const vzVec3 threat = data->other->GetPosition();
    vzPhysicsWorld* physics = GamePhysics();
    // Fear grows by the length of the physics step for each alarming contact: from -0.5 with steps
    // of 0.02 it takes about 25 of them to reach zero.
    fear += physics != nullptr ? physics->GetLastStepTime() : 0.0f;
    if (state == kPray && facesThreat) prayPoint = threat;
    // 3.
    if (!(fear > 0.0f)) return;
    // A ped that has fled too often gives up running and prays towards the threat.
    if (fleeCount > kMaxFlights) {
        prayPoint = threat;
        SetState(kPray);
        return;
    }
    const vzVec3 position = GetPosition();
    const vzVec3 toThreat = pedvec::Unit(threat - position);
    const vzVec3 ahead = pedvec::Unit(nextNode->position - position);
    // A dot product above 0.2 puts the threat within about 78 degrees of the way ahead. A ped
    // already running with the threat outside that keeps its course; otherwise it needs a new one.
    if (vzVec3::Dot(toThreat, ahead) > 0.2f || state != kRun) {
        // A ped that does not pray when cornered skips the search one time in five and turns back
        // instead; one that does pray tries for a new way each time.
        if ((praysWhenCornered || vzRand() % 5 != 0) && ChooseDestination()) {
            Flee();
            return;
        }
        if (praysWhenCornered) {
            prayPoint = threat;
            SetState(kPray);
        } else {
            // Swapping the nodes sends the ped back along the link it is on, which needs no free
            // destination.
            std::swap(currentNode, nextNode);
            StartSettling();
            SetState(kRun);
        }
        return;
    }
    StartSettling();
    SetState(kRun);
}

void vzAmbientPed::OnDamage(vzDamageMessage* damage) {
    if (damage == nullptr || IsDead()) return;
    // 1.
    vzSmartPed::OnDamage(damage);
    // 2.
    if (!Calm(state)) return;
    if (type != nullptr) PlayVoice(type->hitSounds, 0.1f, 0.2f);
    // 3.
    if (vzRand() % 5 != 0 && ChooseDestination()) {
        Flee();
        return;
    }
    // 4.
    if (praysWhenCornered) {
        // No threat position is set here, so the ped prays towards the last prayPoint.
        SetState(kPray);
    } else if (nextNode != nullptr) {
        std::swap(currentNode, nextNode);
        StartSettling();
        SetState(kRun);
    }
}

// -- vzHookerPed ----------------------------------------------------------------------------------

vzHookerPed::vzHookerPed(vzPedType* pedType) : vzAmbientPed(NoInit{}) {
    // The NoInit base constructor leaves out the binding and the set-up, so both are done here,
    // followed by the hooker's own.
    BindAmbient();
    VZ_ON(msg::vzGameReset, OnGameReset);
    VZ_ON(msg::vzSceneAdd, OnSceneAdd);
    VZ_ON(msg::vzOcclusionData, OnOcclusionData);
    VZ_ON(msg::vzOcclusionRender, OnOcclusionRender);
    InitAmbient(pedType);
    if (skeleton) {
        if (type->show1 != nullptr) skeleton->AddAnimation(type->show1);
        if (type->show2 != nullptr) skeleton->AddAnimation(type->show2);
    }
    // These values come after InitAmbient so that they replace the ones it set.
    health = maxHealth = kHealth;
    praysWhenCornered = 1;
}

// The random starting point keeps hookers with the same animation out of step. If the type lacks
// the show that was picked, nothing is started.
void vzHookerPed::StartShow() {
    if (type == nullptr) return;
    vzAnimation* show = vzRand() % 2 == 0 ? type->show1 : type->show2;
    if (show != nullptr) Play(show, RandomRange(0.0f, show->GetLength(true)));
}

void vzHookerPed::OnSceneAdd() {
    // The maximum health is kept across the base call, which may set its own.
    const float keep = maxHealth;
    vzAmbientPed::OnSceneAdd();
    maxHealth = keep;
    state = kShow;
    StartShow();
}

// A reset undoes a flight or a death in place: pose, health, fear and flight count go back, and
// the path again runs between the hooker's own two nodes, since fleeing may have led it to others.
void vzHookerPed::OnGameReset() {
    body->SetPosition(placementPosition);
    body->SetOrientation(placementRotation);
    health = maxHealth = kHealth;
    state = kShow;
    fear = RandomRange(-1.0f, 0.0f);
    fleeCount = 0;
    settling = 0;
    currentNode = &placeNode;
    nextNode = &faceNode;
    body->Enable();
    StartShow();
}

void vzHookerPed::SetPlacement(const vzVec3& point, const vzVec3& facing) {
    placeNode.Clear();
    faceNode.Clear();
    placeNode.position = point;
    faceNode.position = facing;
    // Both nodes are members of the hooker, so these pointers stay good for as long as it lives.
    currentNode = &placeNode;
    nextNode = &faceNode;
    placementPosition = point;
    const vzVec3 d = facing - point;
    // When the two points coincide there is no direction to look along, so +z stands in.
    placementRotation = carmath::LookRotation(d.LengthSquared() > 0.0f ? d : vzVec3{0.0f, 0.0f, 1.0f}, pedvec::kUp);
    body->SetPosition(point);
    body->SetOrientation(placementRotation);
    if (GameModule() != nullptr && GameModule()->container != nullptr) GameModule()->container->Add(this);
}

void vzHookerPed::OnOcclusionData(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzOcclusionDataInfo)) || type == nullptr) return;
    auto& info = *static_cast<vzOcclusionDataInfo*>(payload);
    info.centre = {};
    info.halfExtents = type->size;
    // The box is given at the placement, not at the body's present pose, so it stays put when the
    // hooker runs off.
    info.world.FromQuatAndPosition(placementRotation, placementPosition);
    info.range = 0.5f;
}

void vzHookerPed::OnOcclusionRender(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzOcclusionRenderInfo)) || type == nullptr) return;
    const auto& info = *static_cast<const vzOcclusionRenderInfo*>(payload);
    vzGameMLP* game = GameModule();
    if (game == nullptr || !game->unitBox) return;
    vzMatrix m;
    // The type's size is a half extent, as OnOcclusionData passes it, so it is doubled: (0.5, 1,
    // 0.5) makes a box of 1 by 2 by 1. Scaling comes before the pose so that the box is stretched
    // along its own axes.
    m.Scale(type->size * 2.0f);
    vzMatrix r;
    r.FromQuatAndPosition(GetRotation(), GetPosition());
    m.MultiplyBy(r);
    game->unitBox->Draw(m, info.pass, 0);
}

int32_t PlaceHookers(vzWorld& world) {
    LoadPedTypes();
    std::vector<vzPedType*> hookers;
    for (vzPedType* type : PedTypes())
        if (type->flags & vzPedType::Hooker) hookers.push_back(type);
    // Leaving here also keeps the remainder below from dividing by zero.
    if (hookers.empty()) return 0;
    uint32_t x = 0;
    int32_t placed = 0;
    for (const vzMissionHelper& helper : world.missionHelpers) {
        // The name as stored: "hooker_1" is no hooker.
        if (!helper.name.StartsWith(u"HOOKER")) continue;
        // The sequence starts from 0 on each call and wraps as unsigned arithmetic, so the same
        // helpers and types give the same picks. The first value is 1013904223, which with three
        // types picks index 1.
        x = x * 1664525u + 1013904223u;
        // The signed remainder can be negative, so its absolute value is used: -7 % 3 is -1 and
        // picks 1. Taking it after the remainder avoids the one integer that has no positive
        // counterpart.
        const int32_t pick = std::abs(static_cast<int32_t>(x) % static_cast<int32_t>(hookers.size()));
        auto* hooker = new vzHookerPed(hookers[static_cast<size_t>(pick)]);
        hooker->SetPlacement(helper.point, helper.second);
        // SetPlacement adds the hooker to the container; one without a scene was not taken, so it
        // is deleted here and not counted.
        if (hooker->scene == nullptr) {
            delete hooker;
            continue;
        }
        // The grid draws it: without a visibility file it is one of the entities every view
        // tests; a visibility file's blocks never list it, so it is tested in every view too.
        if (VisibilityFileState() == 1)
            world.grid.AddTestedEntity(hooker);
        else
            world.grid.AddCompileEntity(hooker);
        ++placed;
    }
    return placed;
}
