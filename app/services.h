// What the program entry needs of the front end and the settings. The front end's menus are not
// built yet: BuildFrontEnd opens the settings file and makes a stand-in main menu (the title and
// "Press Escape to quit"); the real front end replaces it. The mission editor's start is
// AfxWinMain in editor/editor_app.h.
#pragma once

#include <cstdint>

#include "engine/audio/audio.h"
#include "engine/core/module.h"
#include "engine/core/string.h"
#include "frontend/profile.h"
#include "platform/win32/com.h"

// The front end's sound groups: in-game sounds, menu sounds and the title music.
vzSoundGroup& InGameSoundGroup();
vzSoundGroup& MenuSoundGroup();
vzSoundGroup& MusicSoundGroup();

// The sound that plays in the front end (set by the entry after starting "Intro.OGG").
extern vzSound* TitleMusic;

// Builds the front end and the game module (the latter only once the engine has a video
// driver). Opens the settings file ("Kelvo") the first time. Stand-in until the front end exists: one main-menu module showing the title and "Press
// Escape to quit" with the default font; Escape ends the main loop.
void BuildFrontEnd();
// Deletes what BuildFrontEnd made (at the end of the program).
void DestroyFrontEnd();
// Deletes the game module; before the video driver goes (it holds textures, fonts and targets).
void DestroyGameModule();
// Starts a game on the world file with the mission script through the loading screen, pushed
// as the current module. Stand-in until the front end's loading screen exists: a module that
// runs the game's loading steps one per frame, then makes the script game, resets and starts it
// and makes the game current.
void StartGame(const vzString& worldFile, const vzString& scriptFile);
// The main-menu module; null before BuildFrontEnd.
vzMLP* GetMainMenu();
// The main menu's continue entry (no game module exists yet, so no module flags change).
void SetGameActive(bool active);
bool GameActive();
// In-game sounds muted, menu sounds at the menu volume, 800x600 on the engine window, timer
// restarted.
void ApplyMenuDisplayMode();
