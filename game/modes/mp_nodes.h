// The nodes that run a network match from a script, and the side object that starts one.
//
// A side (vzMPSide) is the scene object the front end makes for each team of a network game: a
// script parameter (its name, "Side %d", is what a vzScriptParameter node names) holding the
// side's display name and its players (network id, name, vehicle). Applied to a parameter node's
// links it fires them with itself as the activator, so that a vzMPCreateCar node learns whose
// cars to build. The sides carry fixed handles (kMPSideFirstId + index), below the container's
// first id, so every machine of the game finds the side the host names. Each network start makes
// the sides of its own players and none other (DropMPSides takes an earlier match's out first).
// A player whose connection the host loses during the match leaves its side on the host, which
// tells the clients (vzDisconnectMessage addressed to the side); on every machine the player's
// cars go with their drivers, and a side left without players takes no further part.
//
// vzMPCreateCar builds one car per player of the firing side on its spawn points (each car owned
// by its player's machine, whose input records alone drive it on the host), gives the local
// player a human driver and the camera and every other player a plain driver, keeps the side's
// score and puts wrecked cars back on their spawn point, healed and refuelled. The host sends the clients the handles
// it used (vzMPCreateCarMessage), and they build the same cars under them. vzMPAction sends
// vzMPActionMessage to nodes or to their entities, locally and (on the host) to the clients.
// vzMPScoreMenu draws the sides' names and scores while Tab is held and, once an action told it,
// for 10 seconds before the main menu comes back; a side no player started (a match of fewer
// players than the map has sides) or whose players all left leaves its place empty.
//
// Frames from peers are not trusted: the twin messages are taken only from the host (flags 0 on
// a client), with their full size, from a side object that is a vzMPSide, and a car handle that
// is 0 or already in use builds nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "game/script/car_nodes.h"
#include "game/script/core_nodes.h"
#include "game/script/trigger.h"

class vzCar;

namespace msg {
// Host to clients, addressed to a vzMPCreateCar node (kMPCreateCarBytes).
VZ_REGNAME(vzMPCreateCarMessage);
}  // namespace msg

namespace names {
VZ_REGNAME(vzMPSide);
}  // namespace names

// The wire layouts: the create message is the side's handle, then the spawn node handles and the
// car handles of players 0..31; the action message is action, amount and the source entity.
inline constexpr int32_t kMPMaxSidePlayers = 32;
inline constexpr int32_t kMPCreateCarBytes = 4 + 4 * kMPMaxSidePlayers * 2;  // 260
inline constexpr int32_t kMPActionBytes = 12;
static_assert(kMPCreateCarBytes == 260);

// The actions the editor names; the create-car node keeps only the score.
enum vzMPActionKind : int32_t {
    kMPAddScore = 0,
    kMPDelScore = 1,
    kMPAddDeath = 2,
    kMPDelDeath = 3,
    kMPAddKill = 4,
    kMPDelKill = 5,
    kMPEndGame = 6,
};

// The side objects' handles: kMPSideFirstId + side index (the game's ids start at 1000).
inline constexpr int32_t kMPSideFirstId = 900;
inline constexpr int32_t kMPMaxSides = 32;

// This machine's player id in the running network game (the lobby's login); 0 without one. The
// front end sets it when a network game starts.
int32_t& MPLocalPlayerId();

struct vzMPSidePlayer {
    int32_t playerId = 0;
    vzString playerName;
    vzString vehicleName;
};

class vzMPSide : public vzScriptParameterImplBase {
    VZ_CLASS(vzMPSide, vzScriptParameterImplBase, names::vzMPSide)
public:
    vzMPSide();

    // Fires the links with this side as the activator (where scripts run).
    void Apply(const std::vector<int32_t>& links) override;
    // The side's players are whose keys work the key triggers it arms.
    bool StandsForPlayers() const override { return true; }
    bool HasPlayer(int32_t playerId) const override;
    bool HasLocalPlayer() const override { return HasPlayer(MPLocalPlayerId()); }
    // The player has gone: out of the side, and the player's cars out of the game. This machine's
    // own player stays.
    void DropPlayer(int32_t playerId);
    // The host: a player whose connection is gone has left (the clients are told).
    void OnUpdate(void* payload, int32_t size, uint32_t flags);
    // A client: the host's word that a player has left.
    void OnPlayerLeft(void* payload, int32_t size, uint32_t flags);

    vzString sideName;
    // At most kMPMaxSidePlayers count: the rest are never built.
    std::vector<vzMPSidePlayer> players;
};

// The object as a side, null when it is none.
vzMPSide* FindMPSide(vzScene* scene, int32_t handle);
// Puts a side into the game's container under kMPSideFirstId + index and registers it as a script
// parameter named "Side <index + 1>"; null when the index is out of range or the handle is taken.
vzMPSide* AddMPSide(int32_t index, const vzString& sideName, std::vector<vzMPSidePlayer> players);
// Takes every side out of the game's container and the script parameters.
void DropMPSides();

class vzMPCreateCar : public vzTrigger, public vzNodeCarSettings {
    VZ_CLASS(vzMPCreateCar, vzTrigger, names::vzMPCreateCar)
public:
    // A wreck stays this long (seconds at zero health) before it goes back to a spawn point: its
    // own, or the next one no other car stands on (it waits while every one has a car on it).
    static constexpr float kRespawnDelay = 4.0f;

    vzMPCreateCar();

    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    void OnUpdate(void* payload, int32_t size, uint32_t flags);
    void OnCreateCarMessage(void* payload, int32_t size, uint32_t flags);
    void OnGetTarget(void* payload);
    void OnMPAction(void* payload, int32_t size, uint32_t flags);

    // Builds player i's car under the handle at the pose and gives it its driver; null when no
    // car could be made (no vehicle, handle taken).
    vzCar* BuildPlayerCar(const vzMPSidePlayer& player, int32_t handle, const vzVec3& position, const vzQuat& rotation);
    // Puts wrecks that waited long enough back on a spawn point.
    void Respawn();
    // Takes the player's cars out of the game, with their drivers and players.
    void DropCarsOf(int32_t playerId);
    // A side fired the node and still has a player: the node takes part in the match.
    bool InMatch() const;

    std::vector<int32_t> createdCars;
    std::vector<int32_t> spawnNodes;
    uint8_t randomLocations = 0;
    // Not saved: the firing side's name, and the score the actions keep.
    vzString sideName;
    int32_t score = 0;
    // The side that fired the node (here or, on a client, on the host); 0 before.
    int32_t firingSide = 0;
};

class vzMPAction : public vzTrigger {
    VZ_CLASS(vzMPAction, vzTrigger, names::vzMPAction)
public:
    vzMPAction();

    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;

    std::vector<int32_t> targets;
    int32_t source = 0;
    int32_t action = kMPAddScore;
    int32_t amount = 1;
};

class vzMPScoreMenu : public vzTrigger {
    VZ_CLASS(vzMPScoreMenu, vzTrigger, names::vzMPScoreMenu)
public:
    // Seconds the table stays after an action before the main menu comes back.
    static constexpr float kShowTime = 10.0f;
    // Tab (scan code) shows the table while held.
    static constexpr int32_t kTableKey = 15;
    static constexpr int32_t kPass = 31;

    vzMPScoreMenu();

    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    void OnMPAction(void* payload, int32_t size, uint32_t flags);
    void OnUpdate(void* payload, int32_t size, uint32_t flags);
    void OnRender(void* payload, int32_t size, uint32_t flags);
    // The table's places, one per side entry: the side node it lists there, or null where it
    // lists none (an entry that names no create-car node, or a side that takes no part).
    std::vector<const vzMPCreateCar*> Listed() const;

    float timer = 0.0f;
    uint8_t showing = 0;
    // The main menu was pushed: it happens once, not at every later frame.
    uint8_t menuPushed = 0;
    std::vector<int32_t> sides;
};

// Enters the three nodes in the factory table and the create message in the network allow-list.
void InstallMPNodes();
