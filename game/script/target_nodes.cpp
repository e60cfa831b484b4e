// The trigger target's answers and the show model node's drawing.
#include "game/script/target_nodes.h"

#include <cstring>

#include "engine/main/engine.h"
#include "engine/render/model_instance.h"
#include "engine/render/video.h"
#include "game/effects/entity_messages.h"
#include "game/world/game_mlp.h"

namespace {
// The data versions from which the target's rotation and the show model's target list are saved.
constexpr int32_t kTargetRotationVersion = 15;
constexpr int32_t kTargetListVersion = 16;

vzMatrix PoseMatrix(const vzQuat& rotation, const vzVec3& position) {
    vzMatrix m;
    m.FromQuatAndPosition(rotation, position);
    return m;
}
}  // namespace

// -- Trigger target -------------------------------------------------------------------------------

vzTriggerTarget::vzTriggerTarget() {
    VZ_ON(msg::vzGetTriggerTarget, OnGetTarget);
    VZ_ON(msg::vzTriggerOrientation, OnTriggerOrientation);
    VZ_ON(msg::vzOrientation, OnOrientation);
    VZ_ON(msg::vzTargetMessage, OnTargetMessage);
    VZ_ON(msg::vzTriggerRender, OnTriggerRender);
}

// The activator is passed on, so the linked nodes see who set off the chain and not this node.
void vzTriggerTarget::Trigger(int32_t activator) {
    if (enabled) FireLinksFrom(activator);
}

// The target names itself as the entity, so whoever asked can send the next question, such as
// vzTargetMessage, straight to this node.
void vzTriggerTarget::OnGetTarget(void* payload) {
    if (payload != nullptr) static_cast<std::vector<int32_t>*>(payload)->push_back(id);
}

// Answers with the stored pose, without the carrier's; WorldPose is what combines the two.
void vzTriggerTarget::OnTriggerOrientation(void* payload, int32_t size, uint32_t) {
    AnswerTriggerOrientation(payload, size, position, rotation);
}

// Works out the pose in the world. The outputs are set to the stored pose first, so they are
// usable even when false is returned, which means that there is no carrier or that it gave no
// answer.
bool vzTriggerTarget::WorldPose(vzVec3& outPosition, vzQuat& outRotation) const {
    outPosition = position;
    outRotation = rotation;
    vzOrientation carrier;
    // Targets attached to each other in a ring stop at the query limit.
    if (attached == 0 || attached == id) return false;
    vzScriptQuery query;
    if (!query || !QueryOrientation(scene, attached, carrier)) return false;
    vzMatrix turn;
    turn.FromQuat(carrier.rotation);
    // The stored position is an offset in the carrier's frame: with an unrotated carrier at (10,
    // 0, 0) and a stored position of (0, 2, 0), the result is (10, 2, 0).
    outPosition = carrier.position + position.RotateByMatrix(turn);
    // The stored rotation is in the carrier's frame: turned by it first, then by the carrier.
    vzQuat::Multiply(rotation, carrier.rotation, outRotation);
    return true;
}

void vzTriggerTarget::OnOrientation(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzOrientation))) return;
    auto* answer = static_cast<vzOrientation*>(payload);
    // The result can be ignored, because WorldPose fills both outputs in either case.
    WorldPose(answer->position, answer->rotation);
}

void vzTriggerTarget::OnTargetMessage(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzTargetMessage))) return;
    auto* answer = static_cast<vzTargetMessage*>(payload);
    // The carrier is asked through a copy, so a failed question leaves the caller's data as it
    // was.
    vzTargetMessage carrier = *answer;
    vzScriptQuery query;
    if (query && attached != 0 && attached != id && SendTargetMessage(scene, attached, carrier)) {
        *answer = carrier;
        // Only the position is replaced by the target's own; the rotation in the answer stays that
        // of the carrier.
        vzQuat unused;
        WorldPose(answer->position, unused);
    } else {
        answer->position = position;
    }
    // These values hide the carrier's own state. With a health of 1 and a maximum of 0, the target
    // never meets the test for a dead target in vzShowModel::Placements, even if its carrier is
    // dead.
    answer->geometry = nullptr;
    answer->health = 1.0f;
    answer->maxHealth = 0.0f;
    answer->weight = 1.0f;
}

// Draws two white lines of 10 units from the target, one straight up and one along its facing.
// With a carrier that answers, the starting point is moved into the carrier's frame.
void vzTriggerTarget::OnTriggerRender(void* payload, int32_t size, uint32_t) {
    vzVideo* video = Engine().video;
    if (video == nullptr || payload == nullptr || size < static_cast<int32_t>(sizeof(vzRenderInfo))) return;
    vzVec3 point = position;
    vzVec3 carrierPosition;
    vzQuat carrierRotation;
    if (attached != 0 && attached != id && AskTriggerOrientation(scene, attached, carrierPosition, carrierRotation))
        point = position.Transform(PoseMatrix(carrierRotation, carrierPosition));
    // The facing is the third row of the target's own rotation matrix; the carrier's rotation
    // affects only the starting point.
    vzMatrix turn;
    turn.FromQuat(rotation);
    const vzColour white{1.0f, 1.0f, 1.0f, 1.0f};
    video->DrawDebugLine(point, point + vzVec3{0.0f, 10.0f, 0.0f}, white);
    video->DrawDebugLine(point, point + vzVec3{turn.m[2][0], turn.m[2][1], turn.m[2][2]} * 10.0f, white);
}

// The order of the fields is the file format, so LoadFields has to read them in the same sequence.
void vzTriggerTarget::SaveFields(vzSerialWriter& w) {
    w.WriteVec3(position);
    w.WriteQuat(rotation);
    w.WriteObjectRef(attached);
}

void vzTriggerTarget::LoadFields(vzSerialReader& r) {
    position = r.ReadVec3();
    // Older data holds no rotation. Reading one anyway would consume the bytes of the reference
    // that follows, so the current value is left in place.
    if (r.dataVersion >= kTargetRotationVersion) rotation = r.ReadQuat();
    attached = r.ReadObjectRef();
}

// -- Show model -----------------------------------------------------------------------------------

vzShowModel::vzShowModel() {
    VZ_ON(msg::vzTriggerDestroy, OnRemoveFromGame);
    VZ_ON(msg::vzRender, OnRender);
    VZ_ON(msg::vzTriggerOrientation, OnTriggerOrientation);
    VZ_ON(msg::vzTriggerRender, OnTriggerRender);
}

vzShowModel::~vzShowModel() = default;

void vzShowModel::MakeModel() {
    // A refused name shows the placeholder model.
    model = std::make_unique<vzModelInstance>(MissionFileNameAllowed(modelName, "model") ? modelName : vzString(),
                                              vzString());
    // The model is parented to the game world when there is a game module; otherwise it has no
    // parent set here.
    if (vzGameMLP* game = GameModule()) model->SetParent(&game->world);
}

// Each trigger builds the model anew, replacing an earlier one. A disabled node neither tells the
// clients nor fires its links.
void vzShowModel::Trigger(int32_t activator) {
    if (!enabled) return;
    MirrorTriggerToClients(this, activator);
    MakeModel();
    FireLinksFrom(activator);
}

// OnRender draws only while a model exists, so dropping it hides the node until a model is made
// again.
void vzShowModel::Reset() { model.reset(); }

void vzShowModel::OnRemoveFromGame() {
    model.reset();
    // Destroying the node has to come last, since no member may be touched afterwards.
    vzObject::Destroy(this);
}

// Gives one matrix per place where the model is drawn. Without target nodes that is the node's own
// pose; with them, each target that can be resolved adds one, so the list may be empty and nothing
// is drawn.
std::vector<vzMatrix> vzShowModel::Placements() const {
    const vzMatrix own = PoseMatrix(rotation, position);
    if (targetNodes.empty()) return {own};
    std::vector<vzMatrix> out;
    for (int32_t node : targetNodes) {
        std::vector<int32_t> entities;
        SendGetTriggerTarget(scene, node, entities);
        if (entities.empty()) continue;
        // A node may report several entities, but only the last one carries the model.
        const int32_t entity = entities.back();
        vzMatrix carrier;
        vzTargetMessage target;
        vzOrientation pose;
        // The target message is tried first because it also tells whether the entity is dead;
        // entities that do not answer it are asked for their orientation alone.
        if (SendTargetMessage(scene, entity, target)) {
            if (target.health == 0.0f && target.maxHealth != 0.0f) continue;  // a dead target
            carrier = PoseMatrix(target.rotation, target.position);
        } else if (QueryOrientation(scene, entity, pose)) {
            carrier = PoseMatrix(pose.rotation, pose.position);
        }
        vzMatrix placed;
        // The node's own pose acts as an offset from the carrier: a stored position of (0, 3, 0)
        // on an unrotated carrier at (5, 0, 0) puts the model at (5, 3, 0).
        vzMatrix::Multiply(carrier, own, placed);
        out.push_back(placed);
    }
    return out;
}

void vzShowModel::OnRender(void* payload, int32_t size, uint32_t) {
    if (model == nullptr || payload == nullptr || size < static_cast<int32_t>(sizeof(vzRenderInfo))) return;
    const auto* info = static_cast<const vzRenderInfo*>(payload);
    // Stops when the model has nothing for the requested mask, before Placements sends its
    // questions to the targets.
    if ((model->Update(info->style) & info->mask) == 0) return;
    for (const vzMatrix& m : Placements()) model->Draw(m, info->pass, info->style);
}

void vzShowModel::OnTriggerRender(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzRenderInfo))) return;
    const auto* info = static_cast<const vzRenderInfo*>(payload);
    // The model is made here if needed, so the node can be drawn in this view without having been
    // triggered.
    if (model == nullptr) MakeModel();
    if ((model->Update(info->style) & info->mask) == 0) return;
    const vzMatrix own = PoseMatrix(rotation, position);
    if (targetNodes.empty()) {
        model->Draw(own, info->pass, info->style);
        return;
    }
    // Unlike Placements, this asks the target nodes themselves for their pose, not the entities
    // they stand for, and does not look at health. A node that gives no answer is skipped.
    for (int32_t node : targetNodes) {
        vzVec3 carrierPosition;
        vzQuat carrierRotation;
        if (!AskTriggerOrientation(scene, node, carrierPosition, carrierRotation)) continue;
        vzMatrix placed;
        vzMatrix::Multiply(PoseMatrix(carrierRotation, carrierPosition), own, placed);
        model->Draw(placed, info->pass, info->style);
    }
}

void vzShowModel::OnTriggerOrientation(void* payload, int32_t size, uint32_t) {
    AnswerTriggerOrientation(payload, size, position, rotation);
}

void vzShowModel::SaveFields(vzSerialWriter& w) {
    w.WriteString(modelName);
    w.WriteByte(collision);
    w.WriteRefList(targetNodes);
    w.WriteVec3(position);
    w.WriteQuat(rotation);
}

void vzShowModel::LoadFields(vzSerialReader& r) {
    modelName = r.ReadString();
    collision = r.ReadByte();
    // Cleared first, because the older format below appends to the list and would otherwise keep
    // entries from before the load.
    targetNodes.clear();
    if (r.dataVersion >= kTargetListVersion) {
        r.ReadRefList(targetNodes);
    } else {
        // Older data stores a single reference, where 0 means no target; it becomes a list of one
        // entry or none.
        const int32_t single = r.ReadObjectRef();
        if (single != 0) targetNodes.push_back(single);
    }
    position = r.ReadVec3();
    rotation = r.ReadQuat();
}
