#include "game/links/install.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/scene.h"
#include "engine/core/string.h"
#include "game/characters/ambient_ped.h"
#include "game/characters/character.h"
#include "game/characters/smart_ped.h"
#include "game/drivers/driver.h"
#include "game/drivers/player.h"
#include "game/effects/entity_messages.h"
#include "game/effects/fire.h"
#include "game/effects/game_effects.h"
#include "game/effects/lamp_effects.h"
#include "game/modes/race_finish.h"
#include "game/modes/rush_nodes.h"
#include "game/script/script_loader.h"
#include "game/vehicles/car.h"
#include "game/vehicles/vehicle_def.h"
#include "game/weapons/bonus.h"
#include "game/weapons/car_weapon.h"
#include "game/weapons/weapon_kinds.h"
#include "game/world/entity_camera.h"
#include "game/world/game_commands.h"
#include "game/world/game_entity.h"
#include "game/world/game_links.h"
#include "game/world/game_mlp.h"
#include "game/world/path_graph.h"
#include "game/world/world.h"
#include "game/world/world_object.h"

namespace {

// The definition of the player's car as the list holds it (the car keeps it read-only; the test
// commands tune and write its camera set-ups); null without a car.
vzVehicleDef* LinkedCarDefinition(const vzPlayer* player) {
    const vzCar* car = player != nullptr ? player->GetCar() : nullptr;
    if (car == nullptr) return nullptr;
    for (const std::unique_ptr<vzVehicleDef>& def : VehicleDefs())
        if (def.get() == car->definition) return def.get();
    return nullptr;
}

// Where the body (a car or a character) is; false when it does not answer.
bool BodyPosition(vzObject* body, vzVec3& position) {
    if (body == nullptr) return false;
    vzOrientation pose;
    pose.Init();
    if (body->HandleMessage(msg::vzOrientation.id, &pose, static_cast<int32_t>(sizeof(pose)), 0) == 0) return false;
    position = pose.position;
    return true;
}

// The game entity's player list as the distance rules read it. A player in the game's container
// whose driver is a person's joins the list the first time it is read. The records stay for the
// level: a record follows its player's body while the proxy lives, then its car (by handle) while
// that lives, and otherwise keeps the place it was last seen at, so a finished race, whose end
// takes the person's driver away, still has its player where the car stands. Without a game
// entity nothing is kept: the list holds the people playing now.
std::vector<vzVec3> KeptPlayerPositions() {
    std::vector<vzVec3> positions;
    vzGameMLP* game = GameModule();
    if (game == nullptr || game->container == nullptr) return positions;
    vzScene* scene = game->container.get();
    std::vector<vzPlayerRecord> unkept;
    std::vector<vzPlayerRecord>& records = game->scriptGame != nullptr ? game->scriptGame->playerRecords : unkept;
    for (vzPlayer* player : LivePlayers()) {
        if (player->scene != scene) continue;
        const vzDriver* driver = player->GetDriver();
        if (driver == nullptr || !driver->personDriven) continue;
        const bool listed = std::any_of(records.begin(), records.end(),
                                        [&](const vzPlayerRecord& r) { return r.player == player->id; });
        vzVec3 position;
        if (!listed && BodyPosition(player->GetBody(), position)) {
            vzPlayerRecord record;
            record.player = player->id;
            record.car = player->car;
            record.position = position;
            records.push_back(record);
        }
    }
    for (vzPlayerRecord& record : records) {
        auto* player = dynamic_cast<vzPlayer*>(scene->Find(record.player));
        if (player != nullptr && player->car != 0) record.car = player->car;
        vzObject* body = player != nullptr ? player->GetBody() : nullptr;
        if (body == nullptr && record.car != 0) body = dynamic_cast<vzCar*>(scene->Find(record.car));
        BodyPosition(body, record.position);
        positions.push_back(record.position);
    }
    return positions;
}

// The effects library: the game module's effect singletons, the world's fires and decal marks,
// and the lamps' halos and pools.
void InstallEffectsLinks() {
    EffectsService().create = CreateGameEffects;
    EffectsService().loadLevel = LoadLevelEffects;
    EffectsService().destroy = DestroyGameEffects;
    // The world's collision geometry lights fires where shots hit the city and draws its marks
    // through the decal ring.
    FireStarter() = [](const vzVec3& point, float lifetime) { StartFire(0, 0, point, lifetime, 0.0f); };
    DecalMarkDrawer() = [](uint32_t mark, vzCamera* camera) { return DrawWorldMark(mark, camera); };
    // The street lights and traffic lamps glow with the halo groups and lay their pools as decals.
    vzLampEffects& lamps = LampEffects();
    lamps.takeHalo = TakeLampHalo;
    lamps.showHalo = ShowLampHalo;
    lamps.releaseHalo = ReleaseLampHalo;
    lamps.poolType = LampPoolType;
    lamps.drawPool = DrawLampPool;
}

// The game's end runs this before what ends it now (the effects' own end, or less in a test that
// installed only some groups).
void RunBeforeEffectsEnd(std::function<void()> first) {
    std::function<void(vzGameMLP&)> then = EffectsService().destroy;
    EffectsService().destroy = [first = std::move(first), then](vzGameMLP& game) {
        first();
        if (then) then(game);
    };
}

// The drivers library: the character on foot, the player queries, the test commands' player, the
// car's driver questions, the player proxy and respawns.
void InstallDriverLinks() {
    // The character on foot: its links, stopping, leaving the street and its health.
    vzCharacterHooks& feet = CharacterHooks();
    feet.attach = [](vzObject* character, vzObject* driver, vzPlayer* player, vzEntityCamera*) {
        auto* c = dynamic_cast<vzCharacter*>(character);
        if (c == nullptr) return;
        // It asks the game's camera itself: no camera link to keep. Without a driver (a driver's
        // SetPlayer) only the player link changes.
        if (driver != nullptr) c->driver = driver;
        c->player = player;
    };
    feet.stopMoving = [](vzObject* character) {
        auto* c = dynamic_cast<vzCharacter*>(character);
        if (c == nullptr) return;
        c->SetMove(0.0f, 0.0f, 0.0f, false);
        c->aimYaw = c->aimPitch = 0.0f;
        c->aiming = 0;
    };
    feet.leaveStreet = [](vzObject* character) {
        if (auto* c = dynamic_cast<vzCharacter*>(character)) c->present = 0;
    };
    feet.restoreHealth = [](vzObject* character) {
        if (auto* c = dynamic_cast<vzCharacter*>(character)) c->health = c->maxHealth;
    };
    // The world's questions about the local player: in a car or on foot, the people playing, and
    // the body in use.
    PlayerModeHook() = [] {
        const vzPlayer* local = LocalPlayer();
        return local == nullptr ? 0 : local->inCar ? 1 : 2;
    };
    PlayerPositionsHook() = [](std::vector<vzVec3>& positions) {
        const std::vector<vzVec3> playing = CarHooks().playerPositions();
        positions.insert(positions.end(), playing.begin(), playing.end());
    };
    PlayerBodyHook() = [] {
        const vzPlayer* local = LocalPlayer();
        return local != nullptr ? local->BodyHandle() : 0;
    };
    // The test commands' player: the camera set-up being tuned, the teleport and the writing of
    // the set-ups, for the local player's car or its character on foot.
    vzPlayerCommandService& commands = PlayerCommandService();
    commands.currentSetup = [](int32_t mode) -> vzCamSetup* {
        vzPlayer* player = LocalPlayer();
        if (player == nullptr) return nullptr;
        if (player->inCar) {
            vzVehicleDef* def = LinkedCarDefinition(player);
            return def != nullptr && mode >= 0 && mode < kCarCameraSetups ? &def->cameras[mode] : nullptr;
        }
        auto* character = dynamic_cast<vzCharacter*>(player->GetCharacter());
        return character != nullptr ? &character->camSetup : nullptr;
    };
    commands.teleport = [](const vzVec3& position, const vzQuat& rotation) {
        vzPlayer* player = LocalPlayer();
        if (player == nullptr) return;
        if (player->inCar) {
            if (vzCar* car = player->GetCar()) car->Place(position, rotation, vzVec3{});
        } else if (auto* character = dynamic_cast<vzCharacter*>(player->GetCharacter())) {
            character->Place(position, rotation, 0);
        }
    };
    commands.placeAtFirstCheckpoint = [] {
        vzPlayer* player = LocalPlayer();
        vzCar* car = player != nullptr && player->inCar ? player->GetCar() : nullptr;
        if (car == nullptr || car->checkpoints.empty()) return false;
        // A checkpoint that does not answer leaves the car where it is.
        vzOrientation pose;
        pose.Init();
        if (QueryOrientation(car->scene, car->checkpoints.front(), pose) == 0) return false;
        car->Place(pose.position, pose.rotation, vzVec3{});
        return true;
    };
    commands.saveCameraSetups = [] {
        vzPlayer* player = LocalPlayer();
        if (player == nullptr) return false;
        if (player->inCar) {
            vzVehicleDef* def = LinkedCarDefinition(player);
            if (def == nullptr) return false;
            bool written = true;
            for (int32_t k = 0; k < kCarCameraSetups; ++k) {
                def->cameras[k].mode = k;
                written = WriteCamSetup(VehicleCamFileName(def->name, k), def->cameras[k]) && written;
            }
            return written;
        }
        auto* character = dynamic_cast<vzCharacter*>(player->GetCharacter());
        return character != nullptr && WriteCamSetup(Format("%s\\1.CAM", character->folder), character->camSetup);
    };
    // A character's driver flashes the screen when the person on foot is hurt.
    GameLinks().people.addDamageFlash = [](vzObject* driver, float amount) {
        if (auto* d = dynamic_cast<vzDriver*>(driver)) d->AddDamageFlash(amount);
    };
    vzCarHooks& hooks = CarHooks();
    hooks.playerPositions = KeptPlayerPositions;
    hooks.isLocalPlayerCar = [](const vzCar* car) {
        vzPlayer* local = LocalPlayer();
        return car != nullptr && local != nullptr && local->car != 0 && local->car == car->id && local->GetCar() == car;
    };
    hooks.personDriven = [](const vzCar* car) {
        const vzDriver* driver = DriverOfCar(car);
        return driver != nullptr && driver->personDriven != 0;
    };
    hooks.carHit = [](vzCar* car, vzObject*) {
        if (vzDriver* driver = DriverOfCar(car)) driver->OnCarHit();
    };
    hooks.driverOf = [](const vzCar* car) -> vzObject* { return DriverOfCar(car); };
    hooks.driverActive = [](const vzCar* car) {
        const vzDriver* driver = DriverOfCar(car);
        return driver != nullptr && driver->active != 0;
    };
    // The game entity's player proxy joins the game's container.
    PlayerService().makePlayer = [] {
        vzGameMLP* game = GameModule();
        if (game == nullptr || game->container == nullptr) return 0;
        auto* player = new vzPlayer;
        if (!game->container->Add(player)) {
            delete player;
            return 0;
        }
        return player->id;
    };
    // Respawns: the nearest linked node of the car graph; the car's driver puts the car there.
    vzRespawnService& respawn = RespawnService();
    respawn.nearestPathNode = [](vzObject* car, vzVec3& nodePosition) {
        vzOrientation pose;
        pose.Init();
        if (car == nullptr) return -1;
        car->HandleMessage(msg::vzOrientation.id, &pose, static_cast<int32_t>(sizeof(pose)), 0);
        const std::vector<PathNode>& nodes = FirstPathGraph();
        const int32_t index = FindNearestPathNode(nodes, pose.position, false);
        if (index >= 0 && index < static_cast<int32_t>(nodes.size()))
            nodePosition = nodes[static_cast<size_t>(index)].position;
        return index;
    };
    respawn.respawnDriver = [](vzObject* car, const vzVec3& position, const vzQuat& rotation) {
        vzCar* asCar = car != nullptr && car->scene != nullptr ? FindCar(car->scene, car->id) : nullptr;
        vzDriver* driver = DriverOfCar(asCar);
        if (driver == nullptr) return false;
        driver->Respawn(position, rotation);
        return true;
    };
    respawn.ownerPeer = [](vzObject* car) {
        const vzCar* asCar = car != nullptr && car->scene != nullptr ? FindCar(car->scene, car->id) : nullptr;
        return asCar != nullptr ? asCar->ownerPeer : 0;
    };
}

// The weapons library: the car's weapons, the AI's weapon calls, the display, pickups and the
// console's weapon commands.
void InstallWeaponLinks() {
    vzCarHooks& car = CarHooks();
    car.createWeapon = [](vzCar* target, int32_t classId, int32_t handle) {
        CreateCarWeaponOfClass(target, classId, handle);
    };
    car.setWeaponOwner = [](vzObject* weapon, vzCar* target, bool sameKind) {
        for (int32_t kind : {names::vzCarMiniGun.id, names::vzCarMissile.id, names::vzCarRocket.id,
                             names::vzCarAirStrike.id, names::vzCarMine.id, names::vzCarFlamer.id})
            if (weapon != nullptr && weapon->GetClassId() == kind)
                static_cast<vzCarWeapon*>(weapon)->SetOwner(target, sameKind);
    };

    vzAIWeaponHooks& ai = AIWeaponHooks();
    ai.fire = [](vzObject* weapon) {
        if (weapon == nullptr) return;
        const int32_t id = weapon->GetClassId();
        if (id == names::vzCarRocket.id) static_cast<vzCarRocket*>(weapon)->Fire();
        if (id == names::vzCarMissile.id) static_cast<vzCarMissile*>(weapon)->Fire();
        if (id == names::vzCarAirStrike.id) static_cast<vzCarAirStrike*>(weapon)->Fire();
    };
    ai.miniGun = [](vzObject* weapon, bool on, float spread, float tracer) {
        if (weapon == nullptr || weapon->GetClassId() != names::vzCarMiniGun.id) return;
        auto* gun = static_cast<vzCarMiniGun*>(weapon);
        if (on) {
            gun->spreadFactor = spread;
            gun->tracerSetting = tracer;
            gun->StartFiring();
        } else {
            gun->StopFiring();
        }
    };
    ai.layMines = [](vzObject* weapon, float fuse) {
        if (weapon != nullptr && weapon->GetClassId() == names::vzCarMine.id)
            static_cast<vzCarMine*>(weapon)->Fire(fuse);
    };
    ai.stopFlamer = [](vzObject* weapon) {
        if (weapon != nullptr && weapon->GetClassId() == names::vzCarFlamer.id)
            static_cast<vzCarFlamer*>(weapon)->StopFlame();
    };

    WeaponDisplayHooks().weaponOf = [](const vzCar& target, vzWeaponDisplay& shown) {
        const vzCarWeapon* weapon = CarWeaponOf(&target);
        if (weapon == nullptr) return false;
        shown.icon = weapon->hudIcon;
        shown.load = weapon->DisplayedAmmo();
        return true;
    };

    PickupService().create = [](vzWorldObject* object, const vzPickupRule& rule, vzScene* scene) {
        if (scene != nullptr) scene->Add(new vzBonus(rule, object));
    };

    WeaponCommandService().give = [](const vzString& name) {
        vzPlayer* local = LocalPlayer();
        GiveCarWeaponByName(local != nullptr ? local->GetCar() : nullptr, name);
    };
}

// The race modes: the race test start.
void InstallRaceLinks() {
    // The race test start: four computer racers of the first vehicle, then every rush player
    // node made, every start node started and every finish node reset at once.
    RaceTestService().prepare = [] {
        vzGameMLP* game = GameModule();
        const vzVehicleDef* first = VehicleDefAt(0);
        if (game != nullptr && game->container != nullptr) {
            for (int32_t n = 1; n <= 4; ++n) {
                auto* parameter = new vzRushCreatePlayerParameter;
                parameter->name = Format("Player %d", n);
                parameter->playerName = Format("AI %d", n);
                if (first != nullptr) parameter->vehicleName = first->name;
                parameter->computer = 1;
                parameter->AddToScene(game->container.get());
                if (parameter->scene == nullptr) {
                    delete parameter;
                    continue;
                }
                PlayerEntities().push_back(parameter->id);
            }
        }
        RushPlayerNodes().clear();
        RushStartNodes().clear();
        FinishNodes().clear();
    };
    RaceTestService().start = [] {
        // Snapshots: what the nodes fire can make and destroy nodes.
        const std::vector<vzRushCreatePlayer*> players = RushPlayerNodes();
        for (vzRushCreatePlayer* node : players)
            if (std::find(RushPlayerNodes().begin(), RushPlayerNodes().end(), node) != RushPlayerNodes().end())
                node->TriggerSelf();
        const std::vector<vzRushStart*> starts = RushStartNodes();
        for (vzRushStart* node : starts)
            if (std::find(RushStartNodes().begin(), RushStartNodes().end(), node) != RushStartNodes().end())
                node->StartNow();
        const std::vector<vzFinish*> finishes = FinishNodes();
        for (vzFinish* node : finishes)
            if (std::find(FinishNodes().begin(), FinishNodes().end(), node) != FinishNodes().end()) node->ResetNow();
    };
}

}  // namespace

void InstallGameLinks(uint32_t groups) {
    if ((groups & kEffectsLinks) != 0) InstallEffectsLinks();
    if ((groups & kVehicleLinks) != 0)
        VehicleService().loadDefinitions = [](bool loadAssets) { return LoadVehicleDefs(loadAssets); };
    if ((groups & kScriptLinks) != 0) {
        ScriptService().readScript = [](vzScene* scene, const vzString& path, std::vector<int32_t>& roots) {
            ReadScriptGraph(scene, path, roots);
        };
    }
    if ((groups & kDriverLinks) != 0) InstallDriverLinks();
    if ((groups & kWeaponLinks) != 0) {
        InstallWeaponLinks();
        // The pooled weapons end with the game's effects.
        RunBeforeEffectsEnd(FreeCarWeapons);
    }
    if ((groups & kPeopleLinks) != 0) {
        PedestrianPlacer() = [](vzWorld& world) { PlaceHookers(world); };
        // The people's shared decal types leave with the game, while its decal renderer still
        // lives.
        RunBeforeEffectsEnd(ReleasePedShared);
    }
    if ((groups & kRaceLinks) != 0) InstallRaceLinks();
}
