// vzGameLinks: what the lower game libraries (world, effects, vehicles, characters, drivers) need
// of the higher ones (effects, vehicles, characters, drivers, weapons, script, modes), which they
// cannot link. It is one table, filled in one place: InstallGameLinks (game/links/install.h),
// which the program calls at its start (app/services.cpp) and which a test calls to get the
// program's links. The program checks at start that every entry is filled (UnfilledGameLinks);
// the callers still skip an empty entry, so that a library's own tests may fill only what their
// fixture needs (or a recorder).
//
// The accessors below the table (CarHooks(), EffectsService(), FireStarter(), ...) reach its
// members; each entry's comment says which library's code fills it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/string.h"

class vzCamera;
class vzCar;
class vzEntityCamera;
class vzGameMLP;
class vzObject;
class vzPlayer;
class vzScene;
class vzTexture;
class vzWorld;
class vzWorldObject;
class vzParticleGroupImpl;
struct vzCamSetup;
struct vzDecalType;
struct vzHaloParticle;
struct vzPickupRule;
struct vzPoolDecal;

// The effect singletons of a game module (sparks, decals, car shadows, particle emitters and
// groups, their renderers, the view ray). create runs in the game module's construction,
// loadLevel at the first loading step (the lens flare), destroy at its end after the container's
// entities are gone. Filled with the effects library's CreateGameEffects, LoadLevelEffects and
// DestroyGameEffects; destroy first frees the people's shared decal types and the pooled car
// weapons.
struct vzEffectsService {
    std::function<void(vzGameMLP& game)> create;
    std::function<void(vzGameMLP& game)> loadLevel;
    std::function<void(vzGameMLP& game)> destroy;
};

// What the lamps need of the effects library (the decals and particles are made with the game).
// Filled with the effects library's lamp effects (lamp_effects.h).
struct vzLampEffects {
    // A particle of the halo group of the texture ("Halo02.VZT", "StreetHalo.VZT"), placed at the
    // point in the colour with one quad of 20 x 20 centred on it, drawn only in the frames it is
    // shown.
    std::function<vzHaloParticle(const char16_t* texture, const vzVec3& point, const vzColour& colour)> takeHalo;
    // Shows the halo this frame in the colour (its alpha the brightness).
    std::function<void(const vzHaloParticle& halo, const vzColour& colour)> showHalo;
    // Gives the particle back to its group (nothing once the group is gone).
    std::function<void(vzHaloParticle& halo)> releaseHalo;
    // The decal type shared by every pool of the texture, drawn additively ("vzDecal_Add.VZS"),
    // made once for the game's decal renderer and registered with it.
    std::function<vzDecalType*(const char16_t* texture)> poolType;
    // Queues the pool for this frame's decal pass.
    std::function<void(const vzPoolDecal& pool)> drawPool;
};

// The pickup made for a "BONUS" world object and added to the scene. The weapons library
// (vzBonus).
struct vzPickupService {
    std::function<void(vzWorldObject* object, const vzPickupRule& rule, vzScene* scene)> create;
};

// What the world's loading, collision geometry and objects need.
struct vzWorldLinks {
    // Places the level's fixed pedestrians (a hooker at every "HOOKER" helper) once the helpers
    // are read. The characters library (PlaceHookers).
    std::function<void(vzWorld& world)> placePedestrians;
    // Starts a small fire at a point (no source, no entity, the lifetime given, no damage). The
    // effects library (StartFire).
    std::function<void(const vzVec3& point, float lifetime)> startFire;
    // Queues decal mark n for this frame when it lies within reach of the camera and in its view;
    // false once the mark is gone. The effects library (DrawWorldMark).
    std::function<bool(uint32_t mark, vzCamera* camera)> drawDecalMark;
    // The street lights' and traffic lamps' halos and ground pools. The effects library.
    vzLampEffects lamps;
    // Where the local player is (1 in a car, 2 on foot, 0 no player), the positions of the people
    // playing (appended to the list) and the handle of the local player's body in use (its car
    // while driving, its character on foot; 0 without one). The drivers library: the mode and the
    // body from the local player proxy; the positions from the game entity's kept player records
    // (CarHooks().playerPositions), so a person whose driver, proxy or car is gone still counts
    // where it was last seen.
    std::function<int32_t()> playerMode;
    std::function<void(std::vector<vzVec3>&)> playerPositions;
    std::function<int32_t()> playerBody;
    // The "BONUS" world objects' pickups. The weapons library.
    vzPickupService pickups;
};

// What respawn needs of the path graph and of the car's driver. The drivers library.
struct vzRespawnService {
    // The nearest path node to the car (flag 0) and its position; -1 when no node has links.
    std::function<int32_t(vzObject* car, vzVec3& nodePosition)> nearestPathNode;
    // Tells the car's driver to respawn there; false when the car has no driver.
    std::function<bool(vzObject* car, const vzVec3& position, const vzQuat& rotation)> respawnDriver;
    // The peer id of the player who owns the car (0: no peer owns it).
    std::function<int32_t(vzObject* car)> ownerPeer;
};

// The game entity's player proxy: adds a new proxy to the game's container and answers its
// handle (0: none). The drivers library.
struct vzPlayerService {
    std::function<int32_t()> makePlayer;
};

// The script reader: reads the dump's whole graph into the scene and appends the roots. The
// script library (ReadScriptGraph).
struct vzScriptService {
    std::function<void(vzScene* scene, const vzString& path, std::vector<int32_t>& roots)> readScript;
};

// The vehicle definitions' loader; the flag asks for models, sounds and camera set-ups. The
// vehicles library (LoadVehicleDefs).
struct vzVehicleService {
    std::function<int32_t(bool loadAssets)> loadDefinitions;
};

// The console's weapon commands ("AIRSTRIKE", "MISSILE", "ROCKET", "MINE", "FLAMER", "MINIGUN",
// "ROCK"): the gift of the named kind to the local player's car. The weapons library.
struct vzWeaponCommandService {
    std::function<void(const vzString& kind)> give;
};

// The race test start ("PCPATH"). prepare runs before the load (the player parameters, the race
// nodes' lists emptied), start after it (the racers made, the start and the finish run at once).
// The race modes library.
struct vzRaceTestService {
    std::function<void()> prepare;
    std::function<void()> start;
};

// What the test commands and the debug keys need of the player: the camera set-up being tuned
// (the player car's set-up of the camera mode, or the on-foot character's), moving the player to
// a pose, writing the set-ups back and sending the car back to its first checkpoint. The drivers
// library, for the local player.
struct vzPlayerCommandService {
    std::function<vzCamSetup*(int32_t cameraMode)> currentSetup;
    std::function<void(const vzVec3& position, const vzQuat& rotation)> teleport;
    std::function<bool()> saveCameraSetups;
    // The debug key I: the player's car goes to its first checkpoint's pose, at rest; false when
    // the player is not in a car or the car has no checkpoint.
    std::function<bool()> placeAtFirstCheckpoint;
};

// What the car asks of the player proxies and drivers (the drivers library fills these) and of
// the weapons (the weapons library). The car calls the effects library directly.
struct vzCarHooks {
    // The positions of the game entity's player list: one record for each person who has played
    // in the level (a player whose driver is driven by a person), kept after the driver, proxy or
    // car goes; empty when nobody has played.
    std::function<std::vector<vzVec3>()> playerPositions;
    // Whether the car is the game entity's local player's car.
    std::function<bool(const vzCar* car)> isLocalPlayerCar;
    // Whether the car's driver has its personDriven flag.
    std::function<bool(const vzCar* car)> personDriven;
    // The weapon of a class is made for the car under the handle (the weapons library's creators).
    std::function<void(vzCar* car, int32_t classId, int32_t handle)> createWeapon;
    // The weapon's SetOwner (the weapons library).
    std::function<void(vzObject* weapon, vzCar* car, bool sameKind)> setWeaponOwner;
    // OnCarHit of the car's driver.
    std::function<void(vzCar* car, vzObject* other)> carHit;
    // The car's driver (through its player link); null when it has none.
    std::function<vzObject*(const vzCar* car)> driverOf;
    // Whether the car's driver has its active flag; false without a driver.
    std::function<bool(const vzCar* car)> driverActive;
};

// What the people on foot need of the drivers: AddDamageFlash of the driver that rides in the
// character when its player is not in a car; amount is damage / maxHealth x 10. The drivers
// library. (How they fire is people_hooks.h, with the effects' projectiles by default.)
struct vzPeopleLinks {
    std::function<void(vzObject* driver, float amount)> addDamageFlash;
};

// What the drivers need of the character on foot: vzCharacter's own links and fields. The
// drivers library. Unset (tests), each does nothing and the character is only reached through
// messages (health through vzTargetMessage).
struct vzCharacterHooks {
    // The character's driver, player and camera links (null camera: leave it).
    std::function<void(vzObject* character, vzObject* driver, vzPlayer* player, vzEntityCamera* camera)> attach;
    // SetMove with forward and side 0; the aim angles and the aiming flag cleared.
    std::function<void(vzObject* character)> stopMoving;
    // The character leaves the street (its present flag cleared).
    std::function<void(vzObject* character)> leaveStreet;
    // Health back to the maximum health.
    std::function<void(vzObject* character)> restoreHealth;
};

// What the human driver's display shows of the car's weapon.
struct vzWeaponDisplay {
    vzTexture* icon = nullptr;  // null: the weapon has no icon
    float load = 0.0f;  // 1 full, 0 spent
};
// The car's weapon as the display shows it; false when the car carries none. The weapons library.
struct vzWeaponDisplayHooks {
    std::function<bool(const vzCar& car, vzWeaponDisplay& shown)> weaponOf;
};

// How the computer drivers' decisions reach the car weapons. The weapons library.
struct vzAIWeaponHooks {
    // Fires the weapon once (rockets, missiles, air strike).
    std::function<void(vzObject* weapon)> fire;
    // Starts or stops the mini gun; when starting, with its spread factor and tracer setting.
    std::function<void(vzObject* weapon, bool on, float spread, float interval)> miniGun;
    // Lays mines with the fuse in seconds.
    std::function<void(vzObject* weapon, float delay)> layMines;
    // Stops a flamer's flame.
    std::function<void(vzObject* weapon)> stopFlamer;
};

struct vzGameLinks {
    // The game module's effects (game/world/game_mlp.cpp).
    vzEffectsService effects;
    // The world's loading, collision geometry, lamps and objects (game/world).
    vzWorldLinks world;
    // The game entity (game/world/game_entity.cpp) and the test commands (game_commands.cpp).
    vzRespawnService respawn;
    vzPlayerService player;
    vzScriptService script;
    vzVehicleService vehicles;
    vzWeaponCommandService weaponCommands;
    vzRaceTestService raceTest;
    vzPlayerCommandService playerCommands;
    // The car (game/vehicles).
    vzCarHooks car;
    // The people on foot (game/characters).
    vzPeopleLinks people;
    // The drivers (game/drivers).
    vzCharacterHooks character;
    vzWeaponDisplayHooks weaponDisplay;
    vzAIWeaponHooks aiWeapons;
};

// The program's one table.
vzGameLinks& GameLinks();

// The names of the entries left empty ("car.driverOf"), in the table's order; empty when every
// entry is filled.
std::vector<const char*> UnfilledGameLinks();

// The members under the names the callers use.
inline vzEffectsService& EffectsService() { return GameLinks().effects; }
inline std::function<void(vzWorld& world)>& PedestrianPlacer() { return GameLinks().world.placePedestrians; }
inline std::function<void(const vzVec3& point, float lifetime)>& FireStarter() { return GameLinks().world.startFire; }
inline std::function<bool(uint32_t mark, vzCamera* camera)>& DecalMarkDrawer() {
    return GameLinks().world.drawDecalMark;
}
inline vzLampEffects& LampEffects() { return GameLinks().world.lamps; }
inline std::function<int32_t()>& PlayerModeHook() { return GameLinks().world.playerMode; }
inline std::function<void(std::vector<vzVec3>&)>& PlayerPositionsHook() { return GameLinks().world.playerPositions; }
inline std::function<int32_t()>& PlayerBodyHook() { return GameLinks().world.playerBody; }
inline vzPickupService& PickupService() { return GameLinks().world.pickups; }
inline vzRespawnService& RespawnService() { return GameLinks().respawn; }
inline vzPlayerService& PlayerService() { return GameLinks().player; }
inline vzScriptService& ScriptService() { return GameLinks().script; }
inline vzVehicleService& VehicleService() { return GameLinks().vehicles; }
inline vzWeaponCommandService& WeaponCommandService() { return GameLinks().weaponCommands; }
inline vzRaceTestService& RaceTestService() { return GameLinks().raceTest; }
inline vzPlayerCommandService& PlayerCommandService() { return GameLinks().playerCommands; }
inline vzCarHooks& CarHooks() { return GameLinks().car; }
inline vzCharacterHooks& CharacterHooks() { return GameLinks().character; }
inline vzWeaponDisplayHooks& WeaponDisplayHooks() { return GameLinks().weaponDisplay; }
inline vzAIWeaponHooks& AIWeaponHooks() { return GameLinks().aiWeapons; }
