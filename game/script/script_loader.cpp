// The node factory table, the editor-only record readers and the script loaders.
#include "game/script/script_loader.h"

#include <algorithm>
#include <memory>

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/net/net_frame.h"
#include "game/script/boss_node.h"
#include "game/script/camera_node.h"
#include "game/script/car_nodes.h"
#include "game/script/character_nodes.h"
#include "game/script/core_nodes.h"
#include "game/script/driver_nodes.h"
#include "game/script/entity_nodes.h"
#include "game/script/flow_nodes.h"
#include "game/script/ped_nodes.h"
#include "game/script/item_nodes.h"
#include "game/script/sound_nodes.h"
#include "game/script/spawn_nodes.h"
#include "game/script/target_nodes.h"
#include "game/script/text_nodes.h"
#include "game/world/game_entity.h"

namespace {

// Slots run parallel to kNodeClassTable, null until a factory arrives. The vector is built on the
// first call, so code in another library can register before anything here has run. It keeps bare
// pointers and never frees them: a factory has to live as long as the program.
std::vector<const vzNodeFactory*>& Table() {
    static std::vector<const vzNodeFactory*> table(static_cast<size_t>(kNodeClassCount), nullptr);
    return table;
}

// The shared part of a trigger record: editor box and links.
void DiscardTriggerPart(vzSerialReader& r) {
    // The editor box is four ints, 16 bytes. A dump stores no record size, so reading one int too
    // few or too many here would shift whatever follows the record.
    for (int32_t i = 0; i < 4; ++i) r.ReadInt();
    std::vector<int32_t> links;
    // The links cannot simply be skipped: the first reference to a node carries that node's whole
    // record inline. ReadRefList therefore still creates those nodes in the scene, and later
    // references to them resolve; only the list of handles is dropped.
    r.ReadRefList(links);
}

// A null from Create is what makes vzSerialReader::ReadObjectRef call Discard, which must consume
// exactly the fields the editor saved for the class.
class vzCreateCharacterAIRecord : public vzNodeFactory {
public:
    vzCreateCharacterAIRecord() : vzNodeFactory(names::vzCreateCharacterAI.id) {}
    vzObject* Create() const override { return nullptr; }
    void Discard(vzSerialReader& r) const override { DiscardTriggerPart(r); }
};

class vzNearEventRecord : public vzNodeFactory {
public:
    vzNearEventRecord() : vzNodeFactory(names::vzNearEvent.id) {}
    vzObject* Create() const override { return nullptr; }
    void Discard(vzSerialReader& r) const override {
        // The mode comes before the shared trigger part in this record, so the two reads cannot be
        // swapped.
        r.ReadInt();  // mode
        DiscardTriggerPart(r);
    }
};

class vzPlayerCarTriggerRecord : public vzNodeFactory {
public:
    vzPlayerCarTriggerRecord() : vzNodeFactory(names::vzPlayerCarTrigger.id) {}
    vzObject* Create() const override { return nullptr; }
    void Discard(vzSerialReader& r) const override {
        // This class reads its own layout, four ints and then four reference lists, where the
        // shared trigger part has a single list.
        for (int32_t i = 0; i < 4; ++i) r.ReadInt();
        // Enter, leave and near links, subject sources.
        for (int32_t list = 0; list < 4; ++list) {
            std::vector<int32_t> handles;
            r.ReadRefList(handles);
        }
    }
};

// Puts the factory of a node class into its slot.
template <class Node>
void RegisterNodeClass() {
    // One static per Node type, so the pointer put into the table stays valid after the call
    // returns.
    static const vzNodeFactoryOf<Node> factory;
    // The result is dropped: a class missing from kNodeClassTable gets no slot and no message
    // here, and a dump holding it later stops with UnknownClass. Add the name to that table first.
    RegisterNodeFactory(&factory);
}

// Appends to roots and leaves them alone when the file cannot be opened. A failed read is recorded
// in the reader, not returned.
void ReadFile(vzSerialReader& reader, const vzString& path, std::vector<int32_t>& roots) {
    vzStreamPtr stream = OpenFile(path);
    if (!stream || stream->size < 0) return;
    reader.ReadDump(*stream, roots);
}

}  // namespace

// Finds the slot by class id, so the order of registration does not matter. Registering a class a
// second time replaces the earlier factory; readers that were already filled keep the old pointer.
bool RegisterNodeFactory(const vzNodeFactory* factory) {
    if (factory == nullptr) return false;
    for (int32_t i = 0; i < kNodeClassCount; ++i)
        if (kNodeClassTable[i].id == factory->classId) {
            Table()[static_cast<size_t>(i)] = factory;
            return true;
        }
    return false;
}

const std::vector<const vzNodeFactory*>& NodeFactories() { return Table(); }

// Kept apart from the table because these class ids are not in kNodeClassTable and
// RegisterNodeFactory would refuse them.
const std::vector<const vzNodeFactory*>& EditorOnlyFactories() {
    static const vzCreateCharacterAIRecord characterAI;
    static const vzNearEventRecord nearEvent;
    static const vzPlayerCarTriggerRecord playerCar;
    static const std::vector<const vzNodeFactory*> factories{&characterAI, &nearEvent, &playerCar};
    return factories;
}

void RegisterNodeFactories() {
    static bool registered = false;
    // Without this early return, a later call from one of the loaders would put the built-in
    // factories back over any that a library had since registered for the same classes.
    if (registered) return;
    registered = true;
    // These must be static: the table stores their addresses, which would dangle once the function
    // returned if they were plain locals.
    static const vzNodeFactoryOf<vzResetTrigger> reset;
    static const vzNodeFactoryOf<vzEnableTrigger> enable;
    static const vzNodeFactoryOf<vzDisableTrigger> disable;
    static const vzNodeFactoryOf<vzCountTrigger> count;
    static const vzNodeFactoryOf<vzDummyTrigger> dummy;
    static const vzNodeFactoryOf<vzKeyTrigger> key;
    static const vzNodeFactoryOf<vzVolumeTrigger> volume;
    static const vzNodeFactoryOf<vzRandomTrigger> random;
    static const vzNodeFactoryOf<vzDelayTrigger> delay;
    static const vzNodeFactoryOf<vzTimeTrigger> time;
    static const vzNodeFactoryOf<vzStartTrigger> start;
    static const vzNodeFactoryOf<vzEnterEvent> enter;
    static const vzNodeFactoryOf<vzLeaveEvent> leave;
    static const vzNodeFactoryOf<vzCompareTrigger> compare;
    static const vzNodeFactoryOf<vzScriptParameter> parameter;
    static const vzNodeFactoryOf<vzEntityCache> cache;
    for (const vzNodeFactory* f : std::initializer_list<const vzNodeFactory*>{
             &reset, &enable, &disable, &count, &dummy, &key, &volume, &random, &delay, &time, &start, &enter, &leave,
             &compare, &parameter, &cache})
        RegisterNodeFactory(f);
    // The action nodes.
    RegisterNodeClass<vzCreateCamera>();
    RegisterNodeClass<vzCreateCar>();
    RegisterNodeClass<vzDestroyEntity>();
    RegisterNodeClass<vzHurtEntity>();
    RegisterNodeClass<vzEntityKilledEvent>();
    RegisterNodeClass<vzEndGame>();
    RegisterNodeClass<vzScriptClean>();
    RegisterNodeClass<vzScriptLink>();
    RegisterNodeClass<vzLoadSky>();
    RegisterNodeClass<vzTimeScalar>();
    RegisterNodeClass<vzCreateSound>();
    RegisterNodeClass<vzDestroySound>();
    RegisterNodeClass<vzPlayMusic>();
    RegisterNodeClass<vzTriggerTarget>();
    RegisterNodeClass<vzShowModel>();
    RegisterNodeClass<vzCreateTextMessage>();
    RegisterNodeClass<vzTextNote>();
    RegisterNodeClass<vzHUDLink>();
    RegisterNodeClass<vzScreenImage>();
    RegisterNodeClass<vzCutSceneBars>();
    RegisterNodeClass<vzCreateAIDriver>();
    RegisterNodeClass<vzDestroyAIDriver>();
    RegisterNodeClass<vzCreateHumanDriver>();
    RegisterNodeClass<vzCreateCharacter>();
    RegisterNodeClass<vzModifyCharacter>();
    RegisterNodeClass<vzSpawnBoss>();
    RegisterNodeClass<vzCreatePed>();
    RegisterNodeClass<vzModifyPed>();
    // The size comes from the node class's own constant, here 8 bytes, so a changed payload needs
    // no second edit in this function.
    RegisterNetMessage(msg::vzCreatePedMessage.id, vzCreatePed::kMessageSize);
    RegisterNodeClass<vzSpawnPedestrians>();
    RegisterNodeClass<vzSpawnTraffic>();
    RegisterNetMessage(msg::vzTrafficCarPool.id, vzSpawnTraffic::kPoolSize);
    RegisterNetMessage(msg::vzAddCarMessage.id, vzSpawnTraffic::kAddCarSize);
    RegisterNetMessage(msg::vzDelCarMessage.id, vzSpawnTraffic::kDelCarSize);
    RegisterNetMessage(msg::vzAddParked.id, vzSpawnTraffic::kAddParkedSize);
    RegisterNetMessage(msg::vzDelParked.id, vzSpawnTraffic::kDelParkedSize);
    RegisterNetMessage(msg::vzCreateCarMessage.id, vzCreateCar::kMessageSize);
    RegisterNetMessage(msg::vzScriptLinkMessage.id, vzScriptLink::kMessageSize);
    RegisterNetMessage(msg::vzSpawnBossMessage.id, vzSpawnBoss::kMessageSize);
    RegisterNodeClass<vzGiveItem>();
    RegisterNodeClass<vzControlItem>();
    // The race, rush, multiplayer and taxi slots belong to libraries above this one, which fill
    // them through RegisterNodeFactory (InstallRaceNodes, InstallMPNodes, InstallPassengerNodes,
    // InstallTaxiManagerNodes; the program installs them all). A dump holding one of those nodes
    // stops reading there in a program that did not install it.
    // The host mirrors node triggers to its clients: the activator handle.
    RegisterNetMessage(msg::vzTriggerMessage.id, static_cast<int32_t>(sizeof(int32_t)));
    // A joined machine's keys for the key triggers, to the host.
    RegisterNetMessage(msg::vzKeyTriggerInput.id, vzKeyTrigger::kInputBytes);
}

// Fills the table first, then hands over the slots as they are, null ones included, since
// AddFactory skips those. The reader takes the pointers now: a library that installs its nodes
// afterwards is not seen by this reader.
void AddAllFactories(vzSerialReader& reader) {
    RegisterNodeFactories();
    for (const vzNodeFactory* factory : Table()) reader.AddFactory(factory);
    for (const vzNodeFactory* factory : EditorOnlyFactories()) reader.AddFactory(factory);
}

void ReadScriptGraph(vzScene* scene, const vzString& path, std::vector<int32_t>& roots) {
    RegisterNodeFactories();
    // The table is filled even when the scene is null or the file is missing, because the
    // registration runs ahead of this test.
    if (scene == nullptr || !FileExists(path)) return;
    vzSerialReader reader(scene, true);
    AddAllFactories(reader);
    ReadFile(reader, path, roots);
}

std::vector<int32_t> LoadScriptRoots(vzScene* scene, const vzString& name) {
    RegisterNodeFactories();
    std::vector<int32_t> roots;
    vzString path;
    FormatString(path, "Scripts\\%s.vzScript", name);
    // The name is checked before the path built from it reaches the file system. A refused name, a
    // missing file and a null scene all give the same empty list.
    if (scene == nullptr || !MissionFileNameAllowed(name, "script") || !FileExists(path)) return roots;
    vzSerialReader reader(scene, false);
    AddAllFactories(reader);
    ReadFile(reader, path, roots);
    // A root other than the mission node reads its links too: only the roots stay.
    for (int32_t handle : reader.created)
        if (std::find(roots.begin(), roots.end(), handle) == roots.end()) scene->DeleteById(handle);
    // By now the other nodes are gone from the scene. If the read created handles 5, 6 and 7 and
    // the roots are {5}, then 6 and 7 were deleted and 5 is left for the caller to delete.
    return roots;
}

std::vector<int32_t> RunScriptFile(vzScene* scene, const vzString& name) {
    RegisterNodeFactories();
    std::vector<int32_t> roots;
    vzString path;
    FormatString(path, "Scripts\\%s.vzScript", name);
    if (scene == nullptr || !MissionFileNameAllowed(name, "script") || !FileExists(path)) return roots;
    // The true here, against false in LoadScriptRoots, asks for the whole graph; nothing is
    // deleted afterwards, so the nodes stay in the scene for the triggers below.
    vzSerialReader reader(scene, true);
    AddAllFactories(reader);
    ReadFile(reader, path, roots);
    // Built after the read and held until the function returns, so it spans the trigger of each
    // root.
    vzScriptNesting nesting(scene);
    for (int32_t handle : roots)
        if (vzObject* root = scene->Find(handle)) {
            // Activator 0 means that no entity set the script off. The message goes straight to
            // the object, with the same four-byte payload that RegisterNodeFactories registers for
            // the net. A fresh variable per root keeps anything a handler writes there from
            // reaching the next one.
            int32_t activator = 0;
            root->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
        }
    // The handles are returned as read; one whose node was deleted while the roots ran is still in
    // the list.
    return roots;
}
