// What the game needs of the program above it, in two tables, one per library that answers:
// - vzFrontEndLinks, what the game needs of the front end: its screens, display modes and menus,
//   the score screens and panels, the end of the story and the sound groups it owns. Filled in
//   one place, InstallFrontEndLinks (frontend/front_end_links.h).
// - vzEditorLink, what a "-TEST" game needs of the mission editor running inside it. Filled in one
//   place, InstallEditorLink (app/services.cpp).
// The program fills both at its start (InstallGameServices) and checks that every entry is filled
// (UnfilledFrontEndLinks, UnfilledEditorLink). The callers still skip an empty entry, so that a
// game library's tests may fill only what their fixture needs.
//
// The accessors at the end (GameFrontEnd(), RushEndScreens(), ScorePanelService(), FlowHooks(),
// EditorLink(), EffectSoundGroup(), ScriptMusicGroup()) reach the tables' members.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/string.h"

class vzMLP;
class vzObject;
class vzRushEndGame;
class vzScene;
class vzSoundGroup;

// The front end's screens and display modes (game/world, game/modes, game/script).
struct vzGameFrontEnd {
    // Whether a game is running: the front end's game flag and the menus' music (SetGameActive).
    std::function<void(bool)> setGameActive;
    // The main menu (GetMainMenu).
    std::function<vzMLP*()> mainMenu;
    // The chosen game display mode and the menus' 800 x 600 (ApplyGameDisplayMode,
    // ApplyMenuDisplayMode).
    std::function<void()> applyGameDisplayMode;
    std::function<void()> applyMenuDisplayMode;
    // After a network game: back to its lobby with the game's network; false when there is none
    // (ReturnToLobby).
    std::function<bool()> returnToLobby;
};

// What the end of a mission (vzRushEndGame, game/modes) asks of the front end.
struct vzRushEndScreens {
    // The story is over: the network server stops and the credits show their end of the story.
    // (After a network game the node goes back to the lobby through GameFrontEnd().returnToLobby.)
    std::function<void()> credits;
    // The story's select menu.
    std::function<void()> storyMenu;
    // The multiplayer screen.
    std::function<void()> multiplayerScreen;
    std::function<void(bool active)> setGameActive;
    // The main menu's select entry is switched on.
    std::function<void()> enableSelectEntry;
    // The story was started from the New game entry.
    std::function<bool()> startedFromNewGame;
    // The taxi score screens (scene objects): a new one for a network game or for the story, or
    // null (no video driver); filled from the node's lists and shown; whether the player is done
    // with it (its back button). The node owns a screen until it adds it to its scene after
    // showing it.
    std::function<vzObject*(bool network)> makeScores;
    std::function<void(vzObject* screen, const vzRushEndGame& node, bool network)> showScores;
    std::function<bool(vzObject* screen)> scoresDone;
};

// The finish node's high-score panel (vzNewHighScore) and the profile it books into (game/modes).
struct vzScorePanelService {
    // A new panel (a scene object), or null.
    std::function<vzObject*()> create;
    // Gives the panel the player name and the index of the mission's score record.
    std::function<void(vzObject* panel, const vzString& player, int32_t scoresIndex)> prepare;
    // Shows the panel.
    std::function<void(vzObject* panel)> show;
    // Whether the panel is showing now.
    std::function<bool(vzObject* panel)> showing;
    // Saves the player profile after a new race result.
    std::function<void()> saveProfile;
};

// The end of the story (the end-game node, game/script): the profile reset for a new game and
// the credits page shown.
struct vzFlowHooks {
    std::function<void()> endStory;
};

// The mission editor running inside a "-TEST" game ("MISSIONEDITOR"); the editor never links into
// the game. viewOn: the editor's node display switch; scene: the scene of the document last made
// or hovered (null: none); selected: the handles of the selected nodes. While the switch is on and
// there is a scene, the game draws the scene's nodes in every pass and the placement keys of a
// "-TEST" game move the selected nodes.
struct vzEditorLink {
    std::function<bool()> viewOn;
    std::function<vzScene*()> scene;
    std::function<std::vector<int32_t>()> selected;
};

struct vzFrontEndLinks {
    vzGameFrontEnd frontEnd;
    vzRushEndScreens endScreens;
    vzScorePanelService scorePanel;
    vzFlowHooks flow;
    // The front end's sound-effect group, which every effect, weapon, car, pedestrian and world
    // sound joins or plays at (game/world/effect_sounds.h), and its music group, which the music
    // nodes' tracks join (game/script/sound_nodes.h).
    vzSoundGroup* effectSounds = nullptr;
    vzSoundGroup* music = nullptr;
};

// The program's tables.
vzFrontEndLinks& FrontEndLinks();
vzEditorLink& EditorLink();

// The names of the entries left empty ("frontEnd.mainMenu", "editor.scene"), in the table's
// order; empty when every entry is filled.
std::vector<const char*> UnfilledFrontEndLinks();
std::vector<const char*> UnfilledEditorLink();

// The members under the names the callers use.
inline vzGameFrontEnd& GameFrontEnd() { return FrontEndLinks().frontEnd; }
inline vzRushEndScreens& RushEndScreens() { return FrontEndLinks().endScreens; }
inline vzScorePanelService& ScorePanelService() { return FrontEndLinks().scorePanel; }
inline vzFlowHooks& FlowHooks() { return FrontEndLinks().flow; }
inline vzSoundGroup*& EffectSoundGroup() { return FrontEndLinks().effectSounds; }
inline vzSoundGroup*& ScriptMusicGroup() { return FrontEndLinks().music; }
