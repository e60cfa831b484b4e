// The select menu: the screen between the main menu and a game. The panel vzNewSelectMenu holds
// the back button, the mission page (the story's missions read from "Scripts\Mission*.vzScript",
// or "Scripts\MP\*.vzScript" for network play) and the car section, and starts the story's next
// mission: mission record number Progress (taken modulo the number of records, the same mapping
// the car section uses for an imposed car and for the mission it names), one of its scripts, three AI opponents drawn without
// replacement from the mission's opponent rule, then the loading screen. With no mission
// records the start is refused; with no candidate cars the AI players are left out.
// vzSelectMenuModule is the main-loop module that owns the panel and its widget stack.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/module.h"
#include "engine/core/string.h"
#include "frontend/car_section.h"
#include "frontend/panel.h"

struct vzMissionRecord {
    std::vector<vzString> scripts;
    vzString title;
    vzString description;
    int32_t opponentRule = 0;
    uint8_t locked = 0;
    uint8_t noOption = 0;
    int32_t carHash[4] = {};
    int32_t carSkin[4] = {};
};

struct vzMissionGroup {
    std::vector<vzMissionRecord> missions;
    std::unique_ptr<vzNewPanel> panel;
};

class vzMissionPage {
public:
    // Builds the one group from the mission files.
    vzMissionPage(vzNewSelectMenu* owner, bool multiplayer);
    void Reset();
    void Update(float frameTime);
    void HandleInput(vzWidgetContext& context);
    void Render(vzWidgetContext& context);
    // The record that Progress selects (Progress modulo the count); null without records.
    const vzMissionRecord* RecordFor(int32_t progress) const;
    // That record's number in the current group (what the story's start plays and the car
    // section names); -1 without records.
    int32_t RecordIndexFor(int32_t progress) const;
    vzMissionGroup* CurrentGroup();

    float x = 0.0f, y = 50.0f;
    vzNewSelectMenu* owner = nullptr;
    uint8_t isHost = 1;
    uint8_t singlePlayer = 1;
    std::vector<vzMissionGroup> groups;
    int32_t groupIndex = 0;
    uint8_t ready = 0;
    int32_t slide = 0;
};

// One player of a game start: what the race's player parameter (vzRushCreatePlayerParameter)
// carries into the game's scene (PutPlayerParameters).
struct vzPlayerChoice {
    vzString parameterName;
    vzString playerName;
    vzString driverName;
    // The car option: 1 drives with the automatic gearbox, 0 shifts by the player's keys.
    uint8_t option = 1;
    vzString carName;
    int32_t skin = 0;
    float ownedCondition = 1.0f;
    float ownedFuel = 0.0f;
    uint8_t owned = 0;
    uint8_t ai = 0;
    // Played on this machine, and the network peer that plays it.
    uint8_t local = 1;
    int32_t ownerPeer = 0;
};

// What the select menu needs of the front end around it.
struct vzSelectMenuServices {
    // Starts the world with the mission script; unset, the front end's loading screen does
    // (StartGame pushes a vzLoadScreen over the game module).
    std::function<void(const vzString& map, const vzString& script)> startGame;
    // The screen GoBack returns to without the lobby (null: the game's main menu, GameFrontEnd).
    std::function<vzMLP*()> mainMenu;
};
vzSelectMenuServices& SelectMenuServices();
// The players of the last start, as chosen (their parameters are in the game's scene).
std::vector<vzPlayerChoice>& SelectMenuPlayers();
// Deletes the player parameters of the last start from the game's scene, then puts one
// parameter per player there (an owned car brings its condition as the handicap and its fuel) and
// lists their ids in PlayerParameterIds. Nothing without a game.
void PutPlayerParameters(const std::vector<vzPlayerChoice>& players);
// Deletes the listed player parameters from the game's scene and empties the list.
void DropPlayerParameters();

// A (vehicle definition, skin) candidate for an AI opponent.
struct vzOpponentCandidate {
    int32_t definition = 0;
    int32_t skin = 0;
    bool operator==(const vzOpponentCandidate&) const = default;
};
// The candidates of an opponent rule for the player's car (an index into VehicleDefs(), -1
// when it has none) and skin.
std::vector<vzOpponentCandidate> OpponentCandidates(int32_t rule, int32_t playerDefinition, int32_t playerSkin);

class vzNewSelectMenu : public vzNewPanel {
    VZ_CLASS(vzNewSelectMenu, vzNewPanel, names::vzNewSelectMenu)

public:
    explicit vzNewSelectMenu(bool multiplayer);
    ~vzNewSelectMenu() override;

    void HandleInput(vzWidgetContext& context) override;
    void Update(vzWidgetContext& context) override;
    void Render(vzWidgetContext& context) override;
    void Refresh() override;
    void OnItemClicked(void* payload, int32_t size, uint32_t flags);
    void OnStateChanged(void* payload, int32_t size, uint32_t flags);
    void OnKeyDown(void* payload, int32_t size, uint32_t flags);
    void OnDoubleClicked() {}

    void SetSinglePlayer(uint8_t on) { singlePlayer = on; }
    void SetHost(uint8_t on);
    void CreateSection();
    // True when the game started.
    bool StartSinglePlayer(bool silent);
    void GoBack();

    float backButtonX = 540.0f, backButtonY = 10.0f;
    uint8_t singlePlayer = 1;
    uint8_t isHost = 1;
    uint8_t leaving = 0;
    vzButton backButton;
    std::unique_ptr<vzMissionPage> missionPage;
    std::unique_ptr<vzSoloCarSection> soloSection;
    // The network lobby (vzNewCarMPSection) in network play.
    std::unique_ptr<vzCarSection> lobbySection;
    vzCarSection* section = nullptr;
    vzTexture* cursorTexture = nullptr;
    int32_t refreshed = 0;
    int32_t missionSettingA = 0, missionSettingB = 0, missionSettingC = 1;
    // The owning module's widget stack (a replaced section's widgets leave it).
    vzWidgetStack* stack = nullptr;
};

class vzSelectMenuModule : public vzMLP {
public:
    explicit vzSelectMenuModule(int32_t multiplayer);
    ~vzSelectMenuModule() override;

    void Input() override;
    void Update() override;
    void Render() override;
    void Activate() override;
    // Taken off the engine's module stack: the module deletes itself.
    void Removed() override;

    vzWidgetStack stack;
    int32_t multiplayer = 0;
    std::unique_ptr<vzNewSelectMenu> menu;

private:
    std::unique_ptr<vzConsoleCommand> carCommand_;
};
