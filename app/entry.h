// The program entry: reads the command line, hands "-ME" to the mission editor, otherwise starts
// the engine and the game, plays the intro movies, runs the main loop and shuts down. When the X
// display goes away the game logs it and ends at once with exit code kDisplayLostExitCode
// (platform/win32/display_loss.h), without a shutdown.
#pragma once

#include <functional>

#include "engine/core/string.h"
#include "platform/win32/com.h"

// The four entry arguments, kept for a later editor start from the running game.
struct vzEntryArguments {
    HINSTANCE instance = nullptr;
    HINSTANCE previousInstance = nullptr;
    vzString commandLine;
    int showCommand = 0;
};
const vzEntryArguments& EntryArguments();

// Returns the process exit code: the mission editor's with "-ME", 1 when the program is
// incomplete, otherwise 0.
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, const vzString& commandLine, int showCommand);

// Called after every main-loop turn when set: lets a test or tool drive the running program
// (queue console commands, count frames).
std::function<void()>& MainLoopObserver();
