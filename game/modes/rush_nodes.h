// The race's players and its start.
//
// vzRushCreatePlayerParameter: one racer's choices from the front end (name, vehicle, skin,
// driver model, handicap, fuel, computer and local flags), a script parameter in the game's scene.
// vzRushCreatePlayer: a node with a parameter name; triggered, it hands its links (create-car
// nodes) to every live parameter of that name, which writes its choices into them and fires them,
// then it names the car made, seats the driver model, registers a human racer with the script
// game and marks the car on the minimap in the colour of the node's place in RushPlayerNodes().
// vzRushStart: gives every racer car named by its racer nodes its driver (a human driver with the
// game camera for the local player, a race driver for a local computer racer, a remote driver for
// another machine's racer), keeps them inactive through a 3-2-1-0 countdown with spoken numbers
// and a centred countdown text, and at 0 lets them go and fires its links.
// vzRushEndGame: the end of a mission, its scores and what the profile books (below).
//
// Both node kinds are on a global list while they live (the race test start walks them); a node
// leaves its list when destroyed, so a script reload never leaves freed nodes on it and the
// minimap colours follow the nodes that exist.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/string.h"
#include "game/modes/score_records.h"
#include "game/script/core_nodes.h"
#include "game/script/trigger.h"
#include "game/world/program_links.h"

class vzCar;
class vzDriver;
class vzRushEndGame;
class vzTexture;
struct vzRenderInfo;

class vzRushCreatePlayerParameter : public vzScriptParameterImplBase {
    VZ_CLASS(vzRushCreatePlayerParameter, vzScriptParameterImplBase, names::vzRushCreatePlayerParameter)
public:
    // Writes the choices into the linked create-car nodes and fires them with this handle.
    void Apply(const std::vector<int32_t>& links) override;
    // Joins the scene under a new handle and the list of live script parameters.
    void AddToScene(vzScene* target);

    vzString playerName;
    vzString vehicleName;
    vzString driverName;
    float handicap = 1.0f;
    float fuel = 60.0f;
    int32_t colour = 0;
    uint8_t automaticGearbox = 1;
    uint8_t computer = 0;
    uint8_t local = 1;
    int32_t ownerPeer = 0;
};

// The choices into every vzCreateCar of the list (spot and lights on, gearbox, computer flag; with
// carChoice also vehicle, colour, HP = maximum HP x handicap, fuel), then the list fired with the
// parameter's handle as the activator.
void ApplyRushParameter(vzRushCreatePlayerParameter& parameter, const std::vector<int32_t>& links, bool carChoice);
// The live rush parameter under the handle, or null.
vzRushCreatePlayerParameter* FindRushParameter(vzScene* scene, int32_t handle);

class vzRushCreatePlayer : public vzTrigger {
    VZ_CLASS(vzRushCreatePlayer, vzTrigger, names::vzRushCreatePlayer)
public:
    // The activators of the host's two mirrored firings: stage 1, then stage 2.
    static constexpr int32_t kStageOne = 0;
    static constexpr int32_t kStageTwo = 1;
    // Any other activator runs both stages.
    static constexpr int32_t kBothStages = 2;
    static constexpr int32_t kMinimapPass = 30;
    // Data versions of the optional saved fields.
    static constexpr int32_t kCarSelectVersion = 23;
    static constexpr int32_t kAiNameVersion = 32;

    vzRushCreatePlayer();
    ~vzRushCreatePlayer() override;

    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    void OnGetTarget(void* payload);
    void OnRender(vzRenderInfo* info);
    // Both stages at once (the race test start).
    void TriggerSelf();
    void StageOne();
    void StageTwo();
    // The parameters this node serves, by handle, in the order of the live list.
    std::vector<vzRushCreatePlayerParameter*> MatchingParameters();
    // The car this node decorated last while it exists, else null.
    vzCar* Car() const;
    // The minimap colour of the node's place on the list.
    static vzColour MarkerColour(int32_t place);

    std::unique_ptr<vzTexture> marker;
    // The car decorated last, by handle (0: none).
    int32_t car = 0;
    vzString parameterName{u"Player 1"};
    uint8_t allowAi = 1;
    uint8_t allowCarSelect = 1;
    int32_t aiNameKey = 0;
};

// The rush player nodes alive now, in the order they were made.
std::vector<vzRushCreatePlayer*>& RushPlayerNodes();

class vzRushStart : public vzTrigger {
    VZ_CLASS(vzRushStart, vzTrigger, names::vzRushStart)
public:
    static constexpr float kCountdown = 3.0f;
    static constexpr int32_t kHudPass = 31;
    // Texts: 60000 + the whole seconds left while counting, then the start text.
    static constexpr int32_t kCountText = 60000;
    static constexpr int32_t kGoText = 60003;

    vzRushStart();
    ~vzRushStart() override;

    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    void OnUpdate(float* dt);
    void OnRender(vzRenderInfo* info);
    // The countdown step (also what vzUpdate runs).
    void Step(float dt);
    // Triggers, then starts at once: no countdown and no sounds.
    void StartNow();
    // The text drawn now (empty: nothing).
    vzString CountdownText() const;

    float countdown = -1.0f;
    // The drivers of the last trigger, by handle.
    std::vector<int32_t> drivers;
    std::vector<int32_t> racerNodes;

private:
    void MakeDriver(vzCar* car, vzRushCreatePlayerParameter& parameter);
    void ActivateDrivers();
    void Go();
};

// The race start nodes alive now, in the order they were made.
std::vector<vzRushStart*>& RushStartNodes();

namespace msg {
// Host to clients and to the node itself: {int32 action}, 0 shows the scores, 1 goes on.
VZ_REGNAME(vzRushEndAction);
// Host to clients: {int32 host's next handle, int32 activator}, the story's end.
VZ_REGNAME(vzDeadSequence);
}  // namespace msg

constexpr int32_t kRushEndActionBytes = 4;
constexpr int32_t kDeadSequenceBytes = 8;

// What the end of a mission asks of the front end above this library: RushEndScreens()
// (game/world/program_links.h); unset, an entry does nothing.

// The end of a mission: shows the scores, waits for Enter, Space or the screen, then books the
// money, respect and cars into the profile, ends the story with "Scripts\GameOver.vzScript"
// when the cash has run out, and goes on to the next screen. Both steps run on every machine
// through vzRushEndAction. Only the first end node of a script does anything (EndSequence()).
class vzRushEndGame : public vzTrigger {
    VZ_CLASS(vzRushEndGame, vzTrigger, names::vzRushEndGame)
public:
    static constexpr int32_t kFlagsVersion = 36;
    // Numpad Enter, Space, Enter.
    static constexpr int32_t kConfirmKeys[3] = {156, 57, 28};

    vzRushEndGame();
    ~vzRushEndGame() override;

    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    void OnRemoveFromGame();
    void OnUserInput();
    void OnEndAction(void* payload, int32_t size, uint32_t flags);
    void OnDeadSequence(void* payload, int32_t size, uint32_t flags);
    // Sends the action to the clients when hosting and runs it here.
    void SendAction(int32_t action);
    void ShowScores();
    void GoOn();

    // The score screen made with the node (the network one when the game had a network client
    // then), and its handle once shown in the scene (0 while the node still owns it).
    vzObject* scoreScreen = nullptr;
    int32_t scoreScreenHandle = 0;
    // Destroys the score screen: deleted while the node owns it, destroyed in the scene while it
    // is still there under its handle, forgotten when the scene already took it.
    void DestroyScoreScreen();

    // The network table, highest score first (equal scores in arrival order).
    vzScoreList networkScores;
    // The story's one entry and what its screen shows beside it.
    vzScoreList storyScores;
    uint8_t finishedDead = 0;
    vzString shownPlayer;
    int32_t shownMoney = 0;
    int32_t shownRespected = 0;

    uint8_t waiting = 0;
    int32_t respect = 0;
    int32_t money = 0;
    int32_t contacts = 0;
    std::vector<vzString> carsLost;
    std::vector<vzString> carsWon;
    uint8_t showHighScores = 1;
    uint8_t endGame = 0;
};

// Set by the first end node triggered; cleared by every end node made.
uint8_t& EndSequence();
// Inserts the entry before the first of lower score (cash - (250 x damage + 2 x fuel used)).
void InsertByScore(vzScoreList& list, const vzScoreEntry& entry);

// Registers the rush nodes' factories and messages (the race test start, PCPATH, is a game link);
// later calls change nothing.
void InstallRushNodes();
