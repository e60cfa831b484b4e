// The game entity: vzGame and the mission game vzScriptGame, one per running game inside the
// game module's container. It makes the game camera, shows game messages with their sounds,
// keeps the target markers and the level's player list, finds mission helpers in the world,
// carries the minimap textures, loads and starts the mission script and answers respawn requests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/math.h"
#include "engine/core/module.h"
#include "engine/core/object.h"
#include "engine/core/string.h"
#include "game/world/effect_sounds.h"
#include "game/world/game_links.h"
#include "game/world/game_names.h"

class vzFont;
class vzScene;
class vzShader;
class vzTexture;

struct vzGameMessage {
    int32_t kind = 0;
    vzString text;
};

// An area a mission node marks for the world and the traffic.
struct vzGameArea {
    int32_t value = 0;
    vzVec3 position;
    int32_t words[5] = {};
};

struct vzTargetMarker {
    vzVec3 position;
    vzColour colour;
};

// A marked target of the script game: an object the drivers keep an eye on. Active ones count as
// witnesses (a stuck computer taxi in their view backs off instead of being put back on its road).
struct vzMarkedTarget {
    int32_t handle = 0;
    vzVec3 position;
    float values[4] = {};
    uint8_t active = 0;
};

// What the game entity needs of the higher libraries (respawns, the player proxy, the script
// reader, the vehicle definitions, the weapon commands, the race test start) is in game_links.h.

// A racer of the running script (the rush player node registers the human ones).
struct vzRacerEntry {
    int32_t car = 0;
    uint8_t human = 0;
};

// A record of the game entity's player list: a person who played in the level (the handle of the
// player proxy), the car it drove (0 on foot) and where it was last seen.
struct vzPlayerRecord {
    int32_t player = 0;
    int32_t car = 0;
    vzVec3 position;
    uint8_t flag = 1;
};

class vzGame : public vzObject {
    VZ_CLASS(vzGame, vzObject, names::vzGame)
public:
    // Message display times in seconds: the newest message, then each following one.
    static constexpr float kMessageTime = 6.0f;
    static constexpr float kNextMessageTime = 4.0f;

    vzGame();
    ~vzGame() override;

    virtual void Reset() { messages.clear(); }
    virtual void Start() {}
    virtual void Restart() {}
    virtual void RequestRespawn(vzObject*) {}
    virtual void OnGameReset(void* payload, int32_t size, uint32_t flags);
    virtual void OnUpdate(void* payload, int32_t size, uint32_t flags);
    virtual void OnRender() {}

    // Reloads the vehicle definitions (without models), then restarts.
    void ReloadAndRestart();
    void ShowMessage(int32_t kind, int32_t key);
    void AddTargetMarker(float x, float y, float z, const vzColour& colour);
    bool GetObjective(vzVec3& position, vzColour& colour) const;
    // The index after the first helper from `start` on whose name begins with the upper-cased
    // name; -1 when none (logged with neutral outputs only when start is 0).
    int32_t FindMissionHelper(const vzString& searched, vzString& rest, vzVec3& point, vzVec3& second,
                              vzVec3& direction, int32_t start) const;

    class SoundOwner : public vzSoundOwner {
    public:
        void OnSoundEnd() override { sound = nullptr; }
    } soundOwner;

    vzTexture* mapMask = nullptr;
    vzShader* mapMaskShader = nullptr;
    vzTexture* mapTexture = nullptr;
    vzShader* mapShader = nullptr;
    vzTexture* mapBorder = nullptr;
    vzTexture* mapDot = nullptr;

    vzString scriptName;
    vzString scriptPath;
    std::vector<vzGameMessage> messages;
    float messageTimer = 0.0f;
    // The player proxy's handle: made with the entity and anew by each game reset of a script
    // load (0 without the drivers library).
    int32_t player = 0;
    std::vector<vzGameArea> areas;
    // The player list: its records are kept for the whole level, also after the player's driver,
    // proxy or car is gone (emptied by each game reset). The drivers library fills and reads it
    // (CarHooks().playerPositions).
    std::vector<vzPlayerRecord> playerRecords;
    // The targets offered for the arrow by the passes of the last picture (emptied as each picture
    // begins, vzGameMLP::PrepareRender); every update reads them.
    std::vector<vzTargetMarker> markers;
    std::vector<vzMarkedTarget> markedTargets;
    vzVec3 targetPosition;
    vzVec3 targetColour{1.0f, 1.0f, 1.0f};
    float targetFade = 0.0f;
    vzString bannerText;
    vzFont* bannerFont = nullptr;
    float bannerScale = 1.0f;
    // The driving display is drawn only while this is set (Scroll Lock toggles it).
    uint8_t hudVisible = 1;
};

class vzScriptGame : public vzGame {
    VZ_CLASS(vzScriptGame, vzGame, names::vzScriptGame)
public:
    explicit vzScriptGame(const vzString& path);
    ~vzScriptGame() override;

    void Reset() override { ReloadAndRestart(); }
    void Start() override;
    // Loads the script from its full path (the first Reset, and again on every restart).
    void Restart() override { LoadScript(restartPath); }
    void RequestRespawn(vzObject* entity) override;
    void OnRespawnMessage(void* payload, int32_t size, uint32_t flags);

    void LoadScript(const vzString& path);

    std::vector<int32_t> roots;
    // The racers of the loaded script (emptied by each load).
    std::vector<vzRacerEntry> racers;
    // The full path of the last script loaded; only Restart reads it (the script name keeps the
    // bare name, which keys the saved mission scores).
    vzString restartPath;
    // Respawns carried out (the driver was told).
    int32_t respawns = 0;

private:
    std::vector<std::unique_ptr<vzConsoleCommand>> commands_;
};
