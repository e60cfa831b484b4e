// The passenger-creating node: destination choice, spawning on every machine, route lengths.
#include "game/taxi/passenger_creation.h"

#include <cmath>

#include "engine/core/rand.h"
#include "engine/net/net_frame.h"
#include "engine/net/net_router.h"
#include "engine/render/model_instance.h"
#include "engine/render/skeleton.h"
#include "game/characters/ped_type.h"
#include "game/drivers/route_plan.h"
#include "game/effects/entity_messages.h"
#include "game/taxi/passenger.h"
#include "game/taxi/taxi_event.h"
#include "game/world/game_mlp.h"
#include "game/world/world.h"

// Puts a taxi fare into the world when its mission node is triggered. Trigger settles the
// destination and the new handle, spawns locally, sends both numbers through the server router and
// then triggers the drop-off; a client enters through OnCreatePassenger with the same two numbers,
// so both paths end in Spawn. Spawn scales times and fares by PathDistance, which adds the walk to
// the first node, the legs between nodes and the walk from the last one. Successful handles
// collect in spawned, which OnGetTarget hands to whoever asks.
float PathDistance(std::vector<PathNode>& graph, const vzVec3& from, const vzVec3& to) {
    const float straight = (from - to).Length();
    PathNode* target = NearestLinkedNode(graph, to);
    PathNode* start = NearestLinkedNode(graph, from);
    if (target == nullptr || start == nullptr || target == start) return straight;
    vzRoutePlanner planner;
    const std::vector<PathNode*> route = planner.Plan(start, target, target->position);
    if (route.empty()) return straight;
    float length = (route.front()->position - from).Length();
    for (size_t i = 1; i < route.size(); ++i) length += (route[i]->position - route[i - 1]->position).Length();
    return length + (route.back()->position - to).Length();
}

vzCreatePassenger::vzCreatePassenger() {
    VZ_ON(msg::vzGetTriggerTarget, OnGetTarget);
    VZ_ON(msg::vzCreatePassengerMessage, OnCreatePassenger);
    VZ_ON(msg::vzTriggerRender, OnTriggerRender);
}

vzCreatePassenger::~vzCreatePassenger() {
    // The skeleton holds the model's variables: it goes first.
    editorBody.reset();
    editorModel.reset();
}

// The body is loaded once, on the first draw, and reused after that. The type becomes part of a
// file path, so the name check has to pass before the folder string is built.
void vzCreatePassenger::OnTriggerRender(vzRenderInfo* info) {
    if (info == nullptr) return;
    if (!editorBody) {
        if (!MissionFileNameAllowed(pedestrianType, "pedestrian type")) return;
        const vzString folder = u"Pedestrians\\" + pedestrianType;
        editorModel = std::make_unique<vzModelInstance>(folder + u"\\Body.VZM", vzString());
        if (vzWorld* world = GameWorld()) editorModel->SetParent(world);
        editorBody = std::make_unique<vzSkeleton>(folder + u"\\Body.VZSK", editorModel.get());
    }
    vzMatrix world;
    world.FromQuatAndPosition(rotation, position);
    editorBody->Render(world, info->pass, info->style);
}

// The payload is the asker's own vector, and the assignment replaces its contents with the whole
// spawned list. Trigger sends this same message to its destination source.
void vzCreatePassenger::OnGetTarget(void* payload) {
    if (payload != nullptr) *static_cast<std::vector<int32_t>*>(payload) = spawned;
}

void vzCreatePassenger::Trigger(int32_t) {
    if (!enabled || scene == nullptr) return;
    std::vector<int32_t> candidates;
    // Each round asks the source again and looks at the last candidate. One more than 1000 units
    // away (1e6 squared) ends the search; after ten near answers the last one is taken anyway.
    for (int32_t answers = 0; answers < kMaxTargetAnswers; ++answers) {
        vzObject* source = scene->Find(destinationSource);
        if (source == nullptr) break;
        if (source->HandleMessage(msg::vzGetTriggerTarget.id, &candidates, 0, 0) == 0 || candidates.empty()) break;
        vzOrientation o;
        QueryOrientation(scene, candidates.back(), o);
        if ((o.position - position).LengthSquared() > kFarDestinationSq) break;
    }
    // With no candidate at all, the source object itself is the destination.
    const int32_t destination = candidates.empty() ? destinationSource : candidates.back();
    const int32_t handle = scene->NewId();
    // Eight bytes, little-endian: the handle at offset 0 and the destination at offset 4.
    // OnCreatePassenger reads them back in this order.
    uint8_t wire[kCreatePassengerBytes];
    WriteInt32LE(wire, handle);
    WriteInt32LE(wire + 4, destination);
    Spawn(handle, destination);
    vzGameMLP* game = GameModule();
    if (game != nullptr && game->netServerRouter != nullptr)
        game->netServerRouter->Send(id, msg::vzCreatePassengerMessage.id, wire, kCreatePassengerBytes, 0);
    if (vzObject* drop = scene->Find(destination)) {
        int32_t activator = id;
        drop->HandleMessage(msg::vzTriggerMessage.id, &activator, 4, 0);
    }
}

void vzCreatePassenger::OnCreatePassenger(void* payload, int32_t size, uint32_t flags) {
    // Only the host's frame on a client (a peer's frame reaches a host with its id as flags).
    vzGameMLP* game = GameModule();
    if (flags != 0 || payload == nullptr || size < kCreatePassengerBytes || game == nullptr || !game->IsNetworkClient())
        return;
    const auto* bytes = static_cast<const uint8_t*>(payload);
    Spawn(ReadInt32LE(bytes), ReadInt32LE(bytes + 4));
}

vzPassenger* vzCreatePassenger::Spawn(int32_t handle, int32_t destinationHandle) {
    // A handle already in use would leave the other object's entry behind the new passenger.
    if (scene == nullptr || handle == 0 || scene->Find(handle) != nullptr) return nullptr;
    if (!MissionFileNameAllowed(pedestrianType, "pedestrian type")) return nullptr;
    vzString type = pedestrianType;
    int32_t skinNumber = skin;
    // An empty type replaces the node's skin number too. The list must be checked for emptiness
    // first, as the remainder below divides by its size.
    if (type.empty()) {
        const std::vector<vzPedType*>& types = PassengerPedTypes();
        if (types.empty()) return nullptr;
        type = types[static_cast<size_t>(vzRand()) % types.size()]->name;
        skinNumber = vzRand();
    }
    auto* passenger = new vzPassenger(u"Pedestrians\\" + type, skinNumber);
    passenger->SetRotation(rotation);
    passenger->SetPosition(position);
    passenger->destination = destinationHandle;
    passenger->events = events;
    passenger->initialHappiness = happiness;
    passenger->happiness = happiness;
    passenger->happinessScale = happinessScale;
    float a = 1.0f;
    float b = 1.0f;
    if (autoCalculate) {
        vzOrientation o;
        QueryOrientation(scene, destinationHandle, o);
        // The integer divisions drop the remainder, so the factors move in whole steps. A route of
        // 2000 units gives n = 720, a = 10 and b = 18: the default times 60 and 90 become 600 and
        // 1620, the default fares 100 and 150 become 1000 and 2700.
        const int32_t n = static_cast<int32_t>(PathDistance(FirstPathGraph(), position, o.position) * 0.36f);
        a = static_cast<float>(n / 70);
        b = static_cast<float>(n / 40);
    }
    passenger->minTime = a * minTime;
    passenger->maxTime = b * maxTime;
    passenger->minFare = a * minFare;
    passenger->maxFare = b * maxFare;
    vzGameMLP* game = GameModule();
    // Only a network client's copy gets these factors, on top of the route scaling: a minimum fare
    // of 100 becomes 1000 there.
    if (game != nullptr && game->IsNetworkClient()) {
        passenger->happinessScale *= 2.5f;
        passenger->minFare *= 10.0f;
        passenger->maxFare *= 10.0f;
    }
    for (int32_t link : links) {
        auto* node = dynamic_cast<vzTaxiEvent*>(scene->Find(link));
        // Links that are gone, are not taxi events or have a type outside the table are skipped,
        // since the type is used as an array index. The targets go into the passenger's own copy
        // of the table, so the node's events do not grow with each spawn.
        if (node == nullptr || node->EventType < 0 || node->EventType >= kPassengerEventCount) continue;
        passenger->events.entries[node->EventType].targets.push_back(link);
    }
    // Until the scene accepts the passenger it belongs to this function, so a refusal has to
    // delete it. A refused handle never reaches spawned.
    if (!scene->AddWithId(passenger, handle)) {
        delete passenger;
        return nullptr;
    }
    spawned.push_back(handle);
    return passenger;
}

// The stream carries no field names: LoadFields must read in exactly this order, and a new field
// needs a version check there.
void vzCreatePassenger::SaveFields(vzSerialWriter& w) {
    w.WriteVec3(position);
    w.WriteQuat(rotation);
    w.WriteString(pedestrianType);
    w.WriteInt(skin);
    w.WriteByte(autoCalculate);
    w.WriteFloat(minTime);
    w.WriteFloat(maxTime);
    w.WriteFloat(minFare);
    w.WriteFloat(maxFare);
    events.Save(w);
    w.WriteFloat(happiness);
    w.WriteFloat(happinessScale);
    w.WriteObjectRef(destinationSource);
}

void vzCreatePassenger::LoadFields(vzSerialReader& r) {
    position = r.ReadVec3();
    rotation = r.ReadQuat();
    pedestrianType = r.ReadString();
    // Dumps before version 39 hold no skin number; reading one would shift the fields after it.
    // The member keeps its present value, 0 on a fresh node.
    if (r.dataVersion >= kSkinVersion) skin = r.ReadInt();
    autoCalculate = r.ReadByte();
    minTime = r.ReadFloat();
    maxTime = r.ReadFloat();
    minFare = r.ReadFloat();
    maxFare = r.ReadFloat();
    events.Load(r);
    happiness = r.ReadFloat();
    happinessScale = r.ReadFloat();
    destinationSource = r.ReadObjectRef();
}
