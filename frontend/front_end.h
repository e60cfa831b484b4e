// The front end's spine: BuildFrontEnd makes every long-lived screen once (main menu, options
// menu, the Video, Audio and Controls pages, the credits page) and the game module, opens the
// settings file and matches the control profiles; the accessors reach those screens; the
// switches between screens and the game, the start of a new story game and the two display
// modes (menus at 800 x 600 on the engine window, the game at the chosen mode) live here too.
//
// Screens made on demand (the loading screen, the select menu, the multiplayer screen) are
// handed to the engine's module stack; the loading screen deletes itself when it is taken off.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/module.h"
#include "engine/core/string.h"

class vzMainMenu;
class vzOptionsMenu;
class vzMenuPage;
class vzSound;

// The sound groups: in-game sounds, the engine's menu sounds (the menu pages' group), music, and
// the select menu's and lobby's sounds (a child of the menu group).
vzSoundGroup& GameSoundGroup();
vzSoundGroup& MenuSoundGroup();
vzSoundGroup& MusicGroup();
vzSoundGroup& FrontEndSoundGroup();

// The looping title music the program entry starts in MusicGroup; the first loading screen fades
// it out and releases it.
extern vzSound* IntroMusic;

// A language text by key (the engine's placeholder text when it is missing).
vzString FrontEndText(int32_t key);

// Makes the front end and the game module (the latter only with a video driver). A second call
// does nothing. testStart: the program runs with "-TEST" (the main menu gets "LOADSCRIPT").
void BuildFrontEnd(bool testStart = false);
// Deletes the game module: before the video driver goes (it holds textures, fonts, targets).
void DestroyGameModule();
// Deletes every screen BuildFrontEnd made and the menus' pooled render targets (before the video
// driver goes, after the screens left the module stack).
void DestroyFrontEnd();

vzMainMenu* GetMainMenu();
vzOptionsMenu* GetOptionsMenu();
vzMenuPage* GetVideoPage();
vzMenuPage* GetAudioPage();
vzMenuPage* GetControlsPage();
vzMenuPage* GetCreditsPage();

// The main menu's Continue entry. In a network game (the game module has a client connection) an
// active game also keeps updating under the menus and stays on the stack.
void SetGameActive(bool active);
bool GameActive();
// The main menu's select-menu entry.
void SetSelectEntryEnabled(bool enabled);

// The scene ids of the player parameters the front end put into the game's container.
std::vector<int32_t>& PlayerParameterIds();
// The story's one player parameter, "Player 1" with the profile's player, car and character
// names, replaces the parameters of the last start in the game's scene.
void PutStoryPlayerParameter();
// Set by StartNewGame: the prologue was started from the New game entry.
extern uint8_t StartedFromNewGame;

// Starts the prologue through a loading screen ("Maps\World.VZW", "Scripts\Prologue.vzScript").
void StartNewGame(bool fromNewGame);
// Pushes a loading screen for the map and the mission script (the "-TEST" start and LOADSCRIPT).
void StartGame(const vzString& mapFile, const vzString& scriptFile);

// Menus: in-game sounds muted, menu sounds at the effects volume, 800 x 600 on the engine
// window, the timer restarted.
void ApplyMenuDisplayMode();
// The game: the settings saved, menu sounds muted, the device at the chosen display mode's size
// (the window kept), the timer restarted.
void ApplyGameDisplayMode();

// "%d*%d@%d" read as width, height and bits; false (outputs untouched) when the text does not
// hold a positive width and height.
bool ParseDisplayMode(const vzString& text, int32_t& width, int32_t& height, int32_t& bits);
