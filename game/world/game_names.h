// The registered names of the game layer: every message and class name with its id, the payload
// size every sender of a message passes, and the messages a network peer may send.
#pragma once

#include <cstdint>

#include "engine/core/registry.h"

namespace msg {
VZ_REGNAME(vzAddCheckpoint);
VZ_REGNAME(vzAddEntityListener);
VZ_REGNAME(vzAddTarget);
VZ_REGNAME(vzAirStrikeFire);
VZ_REGNAME(vzCamMode);
VZ_REGNAME(vzCamModeOverride);
VZ_REGNAME(vzCamOrientation);
VZ_REGNAME(vzCarData);
VZ_REGNAME(vzCarInit);
VZ_REGNAME(vzCarInput);
VZ_REGNAME(vzCarSetWeapon);
VZ_REGNAME(vzCarWeaponFire);
VZ_REGNAME(vzChopperData);
VZ_REGNAME(vzChopperRocket);
VZ_REGNAME(vzDamageMessage);
VZ_REGNAME(vzDelCheckpoint);
VZ_REGNAME(vzDelEntityListener);
VZ_REGNAME(vzDelTarget);
VZ_REGNAME(vzEntityKilled);
VZ_REGNAME(vzExtDamageMessage);
VZ_REGNAME(vzFlamerFire);
VZ_REGNAME(vzGameReset);
VZ_REGNAME(vzGetCamera);
VZ_REGNAME(vzGetCheckpoint);
VZ_REGNAME(vzGetGeometry);
VZ_REGNAME(vzGetName);
VZ_REGNAME(vzKickMessage);
VZ_REGNAME(vzMineFire);
VZ_REGNAME(vzMiniGunData);
VZ_REGNAME(vzMiniGunFire);
VZ_REGNAME(vzMissileFire);
VZ_REGNAME(vzMPActionMessage);
VZ_REGNAME(vzOcclusionData);
VZ_REGNAME(vzOcclusionRender);
VZ_REGNAME(vzOrientation);
VZ_REGNAME(vzPedScript);
VZ_REGNAME(vzRespawnMessage);
VZ_REGNAME(vzRocketFire);
VZ_REGNAME(vzSpecialMessage);
VZ_REGNAME(vzTargetMessage);
VZ_REGNAME(vzTLData);
VZ_REGNAME(vzVisTest);
VZ_REGNAME(vzVolumeEnter);
VZ_REGNAME(vzVolumeLeave);
VZ_REGNAME(vzVolumeNear);

// The mission graph's messages that the game module and the game entity send.
VZ_REGNAME(vzTriggerMessage);
VZ_REGNAME(vzTriggerDestroy);
VZ_REGNAME(vzTriggerPreCache);
VZ_REGNAME(vzTriggerRender);
VZ_REGNAME(vzTriggerSendOrientation);
}  // namespace msg

namespace names {
VZ_REGNAME(vzAIDriver);
VZ_REGNAME(vzAmbientPed);
VZ_REGNAME(vzAmbientSound);
VZ_REGNAME(vzBonus);
VZ_REGNAME(vzCar);
// The damage part of a car: the name holds two colons, so it has no symbol of the same text.
inline constexpr vzRegName vzCar_DamageObject = MakeRegName("vzCar::DamageObject");
VZ_REGNAME(vzCarAirStrike);
VZ_REGNAME(vzCarCop);
VZ_REGNAME(vzCarFlamer);
VZ_REGNAME(vzCarHorn);
VZ_REGNAME(vzCarLight);
VZ_REGNAME(vzCarMine);
VZ_REGNAME(vzCarMiniGun);
VZ_REGNAME(vzCarMissile);
VZ_REGNAME(vzCarRock);
VZ_REGNAME(vzCarRocket);
VZ_REGNAME(vzCarSpecial);
VZ_REGNAME(vzCarSpecialImpl);
VZ_REGNAME(vzCarWeapon);
VZ_REGNAME(vzCharacter);
VZ_REGNAME(vzChopperBoss);
VZ_REGNAME(vzCollisionCallback);
VZ_REGNAME(vzDamageSpark);
VZ_REGNAME(vzDecoObject);
VZ_REGNAME(vzDriver);
VZ_REGNAME(vzDynamicObject);
VZ_REGNAME(vzEntityCamera);
VZ_REGNAME(vzGame);
VZ_REGNAME(vzHookerPed);
VZ_REGNAME(vzHumanDriver);
VZ_REGNAME(vzLightCallback);
VZ_REGNAME(vzPlayer);
VZ_REGNAME(vzRaceDriver);
VZ_REGNAME(vzReflection);
VZ_REGNAME(vzRemoteDriver);
VZ_REGNAME(vzRenderUtils);
VZ_REGNAME(vzScriptGame);
VZ_REGNAME(vzScriptPed);
VZ_REGNAME(vzSky);
VZ_REGNAME(vzSmartPed);
VZ_REGNAME(vzTank);
VZ_REGNAME(vzTLGroup);
VZ_REGNAME(vzTrafficDriver);
VZ_REGNAME(vzWaterEffect);
VZ_REGNAME(vzWorldGeometry);
VZ_REGNAME(vzWorldObject);
VZ_REGNAME(vzWorldRender);
}  // namespace names

// A game message and the payload size its senders pass (-1: never sent). `wire` marks the
// messages peers exchange: their payloads hold numbers and handles only, never a pointer.
struct vzGameMessageInfo {
    vzRegName name;
    int32_t size;
    bool wire;
};

inline constexpr vzGameMessageInfo kGameMessages[] = {
    {msg::vzAddCheckpoint, 8, false},    {msg::vzAddEntityListener, 4, false}, {msg::vzAddTarget, 4, false},
    {msg::vzAirStrikeFire, 4, true},     {msg::vzCamMode, 68, false},  // carries the asking camera
    {msg::vzCamModeOverride, 4, false},  {msg::vzCamOrientation, 76, false},   {msg::vzCarData, 68, true},
    {msg::vzCarInit, 4, true},           {msg::vzCarInput, 24, true},          {msg::vzCarSetWeapon, 8, true},
    {msg::vzCarWeaponFire, 4, true},     {msg::vzChopperData, 32, true},       {msg::vzChopperRocket, 28, true},
    {msg::vzDamageMessage, 36, false},  // carries the damage source
    {msg::vzDelCheckpoint, 4, false},    {msg::vzDelEntityListener, 4, false}, {msg::vzDelTarget, 4, false},
    {msg::vzEntityKilled, 8, false},     {msg::vzExtDamageMessage, 64, false}, {msg::vzFlamerFire, 1, true},
    {msg::vzGameReset, 1, false},        {msg::vzGetCamera, 4, false},         {msg::vzGetCheckpoint, 8, false},
    {msg::vzGetGeometry, 4, false},      {msg::vzGetName, 12, false},          {msg::vzKickMessage, 1, true},
    {msg::vzMineFire, 60, true},         {msg::vzMiniGunData, 24, true},       {msg::vzMiniGunFire, 1, true},
    {msg::vzMissileFire, 60, true},      {msg::vzMPActionMessage, 12, true},   {msg::vzOcclusionData, 92, false},
    {msg::vzOcclusionRender, 12, false}, {msg::vzOrientation, 28, false},      {msg::vzPedScript, 36, false},
    {msg::vzRespawnMessage, 4, true},    {msg::vzRocketFire, 60, true},        {msg::vzSpecialMessage, 1, true},
    {msg::vzTargetMessage, 60, false},   {msg::vzTLData, -1, false},           {msg::vzVisTest, 20, false},
    {msg::vzVolumeEnter, 8, false},      {msg::vzVolumeLeave, 8, false},       {msg::vzVolumeNear, 8, false},
};

inline constexpr vzRegName kGameClassNames[] = {
    names::vzAIDriver,      names::vzAmbientPed,        names::vzAmbientSound,  names::vzBonus,
    names::vzCar,           names::vzCar_DamageObject,  names::vzCarAirStrike,  names::vzCarCop,
    names::vzCarFlamer,     names::vzCarHorn,           names::vzCarLight,      names::vzCarMine,
    names::vzCarMiniGun,    names::vzCarMissile,        names::vzCarRock,       names::vzCarRocket,
    names::vzCarSpecial,    names::vzCarSpecialImpl,    names::vzCarWeapon,     names::vzCharacter,
    names::vzChopperBoss,   names::vzCollisionCallback, names::vzDamageSpark,   names::vzDecoObject,
    names::vzDriver,        names::vzDynamicObject,     names::vzEntityCamera,  names::vzGame,
    names::vzHookerPed,     names::vzHumanDriver,       names::vzLightCallback, names::vzPlayer,
    names::vzRaceDriver,    names::vzReflection,        names::vzRemoteDriver,  names::vzRenderUtils,
    names::vzScriptGame,    names::vzScriptPed,         names::vzSky,           names::vzSmartPed,
    names::vzTank,          names::vzTLGroup,           names::vzTrafficDriver, names::vzWaterEffect,
    names::vzWorldGeometry, names::vzWorldObject,       names::vzWorldRender,
};

// The payload size senders pass for a game message id; -1 for an unknown or never-sent one.
int32_t GameMessageSize(int32_t messageId);

// Enters every wire message of the game with its size as the minimum into the network layer's
// allow-list. Called by the game module's constructor; repeating it changes nothing.
void RegisterGameNetMessages();

// True for the classes that are cars (respawn and other car-only requests check it).
bool IsCarClass(int32_t classId);
