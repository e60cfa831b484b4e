// The create and modify pedestrian nodes: making the pedestrian on every machine, commanding
// pedestrians, the handles they answer, the editor's preview and their saved fields.
#include "game/script/ped_nodes.h"

#include <algorithm>
#include <map>
#include <memory>

#include "engine/core/logger.h"
#include "engine/net/net_frame.h"
#include "engine/net/net_router.h"
#include "engine/render/animation.h"
#include "game/characters/ped_type.h"
#include "game/characters/script_ped.h"
#include "game/world/game_mlp.h"
#include "game/world/world.h"

namespace {

// Drops the handles that no longer name a live object, then appends the rest.
void AnswerLive(vzScene* scene, std::vector<int32_t>& handles, void* payload) {
    // Prunes the node's own list, not a copy, so dead handles do not pile up. This happens even
    // when the payload is null, and a null scene empties the list.
    std::erase_if(handles, [scene](int32_t handle) { return scene == nullptr || scene->Find(handle) == nullptr; });
    if (payload == nullptr) return;
    auto* out = static_cast<std::vector<int32_t>*>(payload);
    out->insert(out->end(), handles.begin(), handles.end());
}

// Packs one command for vzScriptPed. Each value but the target has a flag that says whether it is
// to be applied; the target has none, so it goes along with every command, as 0 when there is
// none.
vzPedScript Command(uint8_t setMode, int32_t mode, uint8_t setAnimation, vzAnimation* animation, uint8_t setHealth,
                    float health, uint8_t setMaxHealth, float maxHealth, int32_t target) {
    vzPedScript c;
    c.setMode = setMode;
    c.mode = mode;
    c.setAnimation = setAnimation;
    c.animation = animation;
    c.setHealth = setHealth;
    c.health = health;
    c.setMaxHealth = setMaxHealth;
    c.maxHealth = maxHealth;
    c.target = target;
    return c;
}

}  // namespace

vzAnimation* ScriptPedAnimation(const vzPedType* type, const vzString& fileName) {
    if (type == nullptr || fileName.empty() || !MissionFileNameAllowed(fileName, "pedestrian animation"))
        return nullptr;
    // Owns each clip from its first use until the program ends. Callers keep the bare pointer, so
    // an entry must not be removed or replaced while nodes or pedestrians may still use it.
    static std::map<vzString, std::unique_ptr<vzAnimation>> clips;
    vzString path;
    FormatString(path, "Pedestrians\\%s\\%s", type->name, fileName);
    // Upper case makes names that differ only in case share one clip, as with "Walk" and "WALK".
    // The type's folder is part of the key, so the same file name under two types gives two clips.
    const vzString key = path.Upper();
    auto found = clips.find(key);
    if (found == clips.end()) found = clips.emplace(key, std::make_unique<vzAnimation>(path, true)).first;
    return found->second.get();
}

int32_t LastTargetOf(vzScene* scene, int32_t source) {
    // A source of 0 means that no node is set, and the result is then 0 as well, the same as for a
    // node that answers nothing.
    if (scene == nullptr || source == 0) return 0;
    std::vector<int32_t> answer;
    SendGetTriggerTarget(scene, source, answer);
    return answer.empty() ? 0 : answer.back();
}

// -- vzCreatePed ----------------------------------------------------------------------------------

vzCreatePed::vzCreatePed() {
    VZ_ON(msg::vzCreatePedMessage, OnCreatePedMessage);
    VZ_ON(msg::vzGetTriggerTarget, OnGetTarget);
    VZ_ON(msg::vzTriggerOrientation, OnOrientation);
    VZ_ON(msg::vzTriggerRender, OnTriggerRender);
    VZ_ON(msg::vzTriggerDestroy, OnRemoveFromGame);
}

void vzCreatePed::Trigger(int32_t activator) {
    // A client makes its pedestrian from the host's message only.
    if (!enabled || scene == nullptr || !ScriptsRunHere()) return;
    // The wire holds two little-endian values of four bytes: the activator, then the id, which
    // stays 0 when there is no game container.
    uint8_t wire[kMessageSize];
    WriteInt32LE(wire, activator);
    WriteInt32LE(wire + 4, 0);
    // The firing's activator and a fresh id go along, though no receiver reads them.
    vzGameMLP* game = GameModule();
    if (game != nullptr && game->container != nullptr) WriteInt32LE(wire + 4, game->container->idCounter);
    // The host makes its pedestrian through the same handler that a client's frame reaches, so
    // creation has one path on every machine. The flags of 0 let the message pass the handler's
    // test.
    HandleMessage(msg::vzCreatePedMessage.id, wire, kMessageSize, 0);
    if (game != nullptr && game->netServerRouter != nullptr)
        game->netServerRouter->Send(id, msg::vzCreatePedMessage.id, wire, kMessageSize, 0);
    // Fired after the creation, so a link that asks this node for its target already gets the new
    // pedestrian.
    FireLinks();
}

void vzCreatePed::OnCreatePedMessage(void* payload, int32_t size, uint32_t flags) {
    // The node's own message, or the host's frame on a client; a peer's frame reaches a host with
    // its id as flags and is refused.
    if (flags != 0 || payload == nullptr || size < kMessageSize) return;
    CreateOne();
}

vzScriptPed* vzCreatePed::CreateOne() {
    // The types are loaded at the first creation that needs them; the editor preview in
    // OnTriggerRender does not load them.
    if (PedTypes().empty()) LoadPedTypes();
    // Without pedestrian data there is no type to fall back on: nothing is made.
    vzPedType* type = FindPedType(typeName);
    if (type == nullptr) return nullptr;
    // Looked up once and then kept in the node. A failed lookup leaves it null, so the next
    // creation tries again.
    if (animation == nullptr && !animationName.empty()) animation = ScriptPedAnimation(type, animationName);
    auto* ped = new vzScriptPed(type, clothing);
    const int32_t target = LastTargetOf(scene, targetSource);
    ped->Spawn(position, rotation);
    // A pedestrian without a scene after Spawn did not enter the game, so it still belongs to this
    // function and is deleted here. Once it is in the scene, the node keeps only its handle.
    if (ped->scene == nullptr) {
        delete ped;
        return nullptr;
    }
    ped->priority = priority;
    // All four flags are set, so a new pedestrian takes the node's mode, animation, health and
    // maximum health, whatever it was constructed with. A null animation is sent as well.
    vzPedScript command = Command(1, mode, 1, animation, 1, health, 1, maxHealth, target);
    ped->HandleMessage(msg::vzPedScript.id, &command, sizeof(command), 0);
    createdPeds.push_back(ped->id);
    return ped;
}

void vzCreatePed::OnGetTarget(void* payload) { AnswerLive(scene, createdPeds, payload); }

void vzCreatePed::OnOrientation(void* payload, int32_t size, uint32_t) {
    AnswerTriggerOrientation(payload, size, position, rotation);
}

void vzCreatePed::OnTriggerRender(void* payload, int32_t size, uint32_t) {
    // Without loaded types nothing is drawn; the size test comes before the payload is read as a
    // vzRenderInfo.
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzRenderInfo)) || PedTypes().empty()) return;
    vzPedType* type = FindPedType(typeName);
    if (type == nullptr) return;
    vzMatrix m;
    m.FromQuatAndPosition(rotation, position);
    type->DrawModel(m, static_cast<const vzRenderInfo*>(payload)->pass);
}

void vzCreatePed::OnRemoveFromGame() {
    // The pedestrians go with their creator. The node destroys itself last, since the lines before
    // still use its scene and its list.
    if (scene != nullptr)
        for (int32_t handle : createdPeds) scene->DeleteById(handle);
    createdPeds.clear();
    vzObject::Destroy(this);
}

// Writes all fields without a version test, in the order LoadFields reads them. A new field needs
// a version test there, or older data would be read out of step.
void vzCreatePed::SaveFields(vzSerialWriter& w) {
    w.WriteString(typeName);
    w.WriteInt(clothing);
    w.WriteVec3(position);
    w.WriteQuat(rotation);
    w.WriteInt(mode);
    w.WriteString(animationName);
    w.WriteFloat(health);
    w.WriteFloat(maxHealth);
    w.WriteObjectRef(targetSource);
    w.WriteFloat(priority);
}

void vzCreatePed::LoadFields(vzSerialReader& r) {
    // The data versions from which the clothing and the priority are saved.
    const int32_t dv = r.dataVersion;
    typeName = r.ReadString();
    // Older data has no such value at this place, and reading one would shift every field after
    // it. Version 20, for example, has the priority but not the clothing, which then keeps its
    // present value.
    if (dv > 38) clothing = r.ReadInt();
    position = r.ReadVec3();
    rotation = r.ReadQuat();
    mode = r.ReadInt();
    animationName = r.ReadString();
    health = r.ReadFloat();
    maxHealth = r.ReadFloat();
    targetSource = r.ReadObjectRef();
    if (dv > 11) priority = r.ReadFloat();
}

// -- vzModifyPed ----------------------------------------------------------------------------------

vzModifyPed::vzModifyPed() { VZ_ON(msg::vzGetTriggerTarget, OnGetTarget); }

// Gathers the pedestrians to command. Other kinds of entity and handles without a live object fail
// the cast and are left out. A pedestrian answered by two sources is listed twice and so commanded
// twice.
std::vector<vzScriptPed*> vzModifyPed::Collect(int32_t activator) const {
    std::vector<vzScriptPed*> peds;
    if (scene == nullptr) return peds;
    auto gather = [&](int32_t source) {
        std::vector<int32_t> answer;
        SendGetTriggerTarget(scene, source, answer);
        for (int32_t handle : answer)
            if (auto* ped = dynamic_cast<vzScriptPed*>(scene->Find(handle))) peds.push_back(ped);
    };
    for (int32_t source : pedSources) gather(source);
    // The activator is asked whenever the sources yield no pedestrian, not only when the source
    // list is empty: a source that answers just a car also leads here.
    if (peds.empty()) gather(activator);
    return peds;
}

void vzModifyPed::Trigger(int32_t activator) {
    if (!enabled || scene == nullptr || !ScriptsRunHere()) return;
    for (vzScriptPed* ped : Collect(activator)) {
        // A pedestrian with no health left gets no command and does not enter the list this node
        // answers with.
        if (ped->health == 0.0f) continue;
        if (animation == nullptr && !animationName.empty()) animation = ScriptPedAnimation(ped->type, animationName);
        if (setPriority) ped->priority = priority;
        // Asked anew for each pedestrian, because the answer can change during the loop: a target
        // source that leads back to this node answers with the one commanded just before.
        const int32_t target = LastTargetOf(scene, targetSource);
        vzPedScript command =
            Command(setMode, mode, setAnimation, animation, setHealth, health, setMaxHealth, maxHealth, target);
        ped->HandleMessage(msg::vzPedScript.id, &command, sizeof(command), 0);
        // Each pedestrian once, the last commanded last: a node whose sources lead back to its own
        // list would otherwise double the list at every firing.
        std::erase(modifiedPeds, ped->id);
        // Order matters to whoever takes the last target: with 4 and 7 listed, commanding 4 gives
        // 7, 4, and LastTargetOf then returns 4.
        modifiedPeds.push_back(ped->id);
    }
    // Fires once per firing, even when no pedestrian was found or commanded.
    FireLinks();
}

void vzModifyPed::OnGetTarget(void* payload) { AnswerLive(scene, modifiedPeds, payload); }

// Each flag is written right before its value, and the values are saved even when their flag is
// off. LoadFields depends on this order.
void vzModifyPed::SaveFields(vzSerialWriter& w) {
    w.WriteByte(setMode);
    w.WriteInt(mode);
    w.WriteByte(setAnimation);
    w.WriteString(animationName);
    w.WriteByte(setHealth);
    w.WriteFloat(health);
    w.WriteByte(setMaxHealth);
    w.WriteFloat(maxHealth);
    w.WriteObjectRef(targetSource);
    w.WriteRefList(pedSources);
    w.WriteByte(setPriority);
    w.WriteFloat(priority);
}

void vzModifyPed::LoadFields(vzSerialReader& r) {
    setMode = r.ReadByte();
    mode = r.ReadInt();
    setAnimation = r.ReadByte();
    animationName = r.ReadString();
    setHealth = r.ReadByte();
    health = r.ReadFloat();
    setMaxHealth = r.ReadByte();
    maxHealth = r.ReadFloat();
    targetSource = r.ReadObjectRef();
    pedSources.clear();
    r.ReadRefList(pedSources);
    // The data version from which the priority pair is saved.
    if (r.dataVersion > 11) {
        // Data of version 11 or older ends before this pair, so both fields keep the values they
        // had.
        setPriority = r.ReadByte();
        priority = r.ReadFloat();
    }
}
