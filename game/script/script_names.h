// The registered names of the mission scripts: the messages mission nodes exchange and the class
// names of every node kind, in the order of the node factory table.
#pragma once

#include <cstdint>

#include "engine/core/registry.h"
#include "engine/core/string.h"

namespace msg {
// Asked of a link before it is fired (1 byte, a force flag): a link that handles it is fired in
// the second pass, after the other links' chains have run.
VZ_REGNAME(vzTriggerDelay);
VZ_REGNAME(vzTriggerEnable);
VZ_REGNAME(vzTriggerDisable);
// Payload: one uint8_t set to 1 by an enabled node.
VZ_REGNAME(vzTriggerEnabled);
VZ_REGNAME(vzTriggerReset);
VZ_REGNAME(vzTriggerAlternateMessage);
// Payload: std::vector<int32_t>* that the node appends its entity handles to.
VZ_REGNAME(vzGetTriggerTarget);
// Payloads: vzSerialWriter* and vzSerialReader* (in-process only).
VZ_REGNAME(vzSerializeSave);
VZ_REGNAME(vzSerializeLoad);
// Asks a node for its status text (payload: vzTriggerTextRequest, in-process only). Nodes that
// have no text leave the string as it is.
VZ_REGNAME(vzTriggerText);
// Asks a placed node for its pose (payload: position and rotation, 28 bytes).
VZ_REGNAME(vzTriggerOrientation);
// A joined machine's key change for a key trigger, to the host (vzKeyTrigger::kInputBytes).
VZ_REGNAME(vzKeyTriggerInput);
}  // namespace msg

// The vzTriggerText payload: the string the node writes and the display mode (0 counts up, 1
// counts down, 2 shows the count against its maximum).
struct vzTriggerTextRequest {
    vzString* text = nullptr;
    int32_t mode = 0;
};

namespace names {
VZ_REGNAME(vzTrigger);
VZ_REGNAME(vzCreateAIDriver);
VZ_REGNAME(vzCreateCamera);
VZ_REGNAME(vzCreateCar);
VZ_REGNAME(vzCreateHumanDriver);
VZ_REGNAME(vzCreatePed);
VZ_REGNAME(vzCreateSound);
VZ_REGNAME(vzDestroyAIDriver);
VZ_REGNAME(vzDestroyEntity);
VZ_REGNAME(vzResetTrigger);
VZ_REGNAME(vzEnableTrigger);
VZ_REGNAME(vzDisableTrigger);
VZ_REGNAME(vzCountTrigger);
VZ_REGNAME(vzDummyTrigger);
VZ_REGNAME(vzKeyTrigger);
VZ_REGNAME(vzVolumeTrigger);
VZ_REGNAME(vzRandomTrigger);
VZ_REGNAME(vzDelayTrigger);
VZ_REGNAME(vzTimeTrigger);
VZ_REGNAME(vzCreateTextMessage);
VZ_REGNAME(vzEndGame);
VZ_REGNAME(vzDestroySound);
VZ_REGNAME(vzStartTrigger);
VZ_REGNAME(vzEnterEvent);
VZ_REGNAME(vzLeaveEvent);
VZ_REGNAME(vzEntityKilledEvent);
VZ_REGNAME(vzCutSceneBars);
VZ_REGNAME(vzScreenImage);
VZ_REGNAME(vzTriggerTarget);
VZ_REGNAME(vzGiveItem);
VZ_REGNAME(vzControlItem);
VZ_REGNAME(vzHUDLink);
VZ_REGNAME(vzShowModel);
VZ_REGNAME(vzScriptLink);
VZ_REGNAME(vzScriptClean);
VZ_REGNAME(vzTimeScalar);
VZ_REGNAME(vzHurtEntity);
VZ_REGNAME(vzModifyPed);
VZ_REGNAME(vzCreateCharacter);
VZ_REGNAME(vzModifyCharacter);
VZ_REGNAME(vzCompareTrigger);
VZ_REGNAME(vzTextNote);
VZ_REGNAME(vzSpawnTraffic);
VZ_REGNAME(vzSpawnPedestrians);
VZ_REGNAME(vzPlayMusic);
VZ_REGNAME(vzLoadSky);
VZ_REGNAME(vzSpawnBoss);
VZ_REGNAME(vzScriptParameter);
VZ_REGNAME(vzMPCreateCar);
VZ_REGNAME(vzMPScoreMenu);
VZ_REGNAME(vzMPAction);
VZ_REGNAME(vzEntityCache);
VZ_REGNAME(vzCheckpoint);
VZ_REGNAME(vzFinish);
VZ_REGNAME(vzRushCreatePlayer);
VZ_REGNAME(vzRushEndGame);
VZ_REGNAME(vzRushStart);
VZ_REGNAME(vzCreatePassenger);
VZ_REGNAME(vzDropoff);
VZ_REGNAME(vzTaxiEvent);
VZ_REGNAME(vzTaxiManager);
VZ_REGNAME(vzCreateTaxiDriver);
VZ_REGNAME(vzTaxiCharacter);
// Classes the editor saves that have no node in the game: their records are read and dropped.
VZ_REGNAME(vzCreateCharacterAI);
VZ_REGNAME(vzNearEvent);
VZ_REGNAME(vzPlayerCarTrigger);
// Scene objects, never in a dump.
VZ_REGNAME(vzScriptParameterImplBase);
VZ_REGNAME(vzRushCreatePlayerParameter);
}  // namespace names

// The node factory table in its fixed order (the order factories are added to a reader).
inline constexpr vzRegName kNodeClassTable[] = {
    names::vzCreateAIDriver,    names::vzCreateCamera,    names::vzCreateCar,
    names::vzCreateHumanDriver, names::vzCreatePed,       names::vzCreateSound,
    names::vzDestroyAIDriver,   names::vzDestroyEntity,   names::vzResetTrigger,
    names::vzEnableTrigger,     names::vzDisableTrigger,  names::vzCountTrigger,
    names::vzDummyTrigger,      names::vzKeyTrigger,      names::vzVolumeTrigger,
    names::vzRandomTrigger,     names::vzDelayTrigger,    names::vzTimeTrigger,
    names::vzCreateTextMessage, names::vzEndGame,         names::vzDestroySound,
    names::vzStartTrigger,      names::vzEnterEvent,      names::vzLeaveEvent,
    names::vzEntityKilledEvent, names::vzCutSceneBars,    names::vzScreenImage,
    names::vzTriggerTarget,     names::vzGiveItem,        names::vzControlItem,
    names::vzHUDLink,           names::vzShowModel,       names::vzScriptLink,
    names::vzScriptClean,       names::vzTimeScalar,      names::vzHurtEntity,
    names::vzModifyPed,         names::vzCreateCharacter, names::vzModifyCharacter,
    names::vzCompareTrigger,    names::vzTextNote,        names::vzSpawnTraffic,
    names::vzSpawnPedestrians,  names::vzPlayMusic,       names::vzLoadSky,
    names::vzSpawnBoss,         names::vzScriptParameter, names::vzMPCreateCar,
    names::vzMPScoreMenu,       names::vzMPAction,        names::vzEntityCache,
    names::vzCheckpoint,        names::vzFinish,          names::vzRushCreatePlayer,
    names::vzRushEndGame,       names::vzRushStart,       names::vzCreatePassenger,
    names::vzDropoff,           names::vzTaxiEvent,       names::vzTaxiManager,
    names::vzCreateTaxiDriver,  names::vzTaxiCharacter,
};
inline constexpr int32_t kNodeClassCount = static_cast<int32_t>(sizeof(kNodeClassTable) / sizeof(kNodeClassTable[0]));
static_assert(kNodeClassCount == 62);
// The ids the saved dumps carry are the ids of these names.
static_assert(names::vzCreateAIDriver.id == 0x471667F5 && names::vzTaxiCharacter.id == 0x10E27442);
static_assert(names::vzStartTrigger.id == 0x09D179DF && names::vzPlayerCarTrigger.id == 0x3D215FB0);
