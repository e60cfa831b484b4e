// The program's start-up switches, read from the command line.
#pragma once

#include <cstdint>

#include "engine/core/math.h"
#include "engine/core/string.h"

struct vzStartFlags {
    bool fullScreen = true;  // "-F" toggles
    bool introMovies = true;  // "-M" toggles
    int32_t logLevel = 0;  // "-W0".."-W3" set; the last one wins
    bool missionEditor = false;  // "-ME" toggles
    bool testStart = false;  // "-TEST" toggles
    vzString lobbyHost;  // "-LOBBY=<host name>": the lobby and score web server (the last one wins)
};

// The command line is cut at every blank (two blanks in a row give an empty word); each word is
// upper-cased and compared with the switches; other words are ignored. "-TEST" also sets the
// process-wide test mode, which a second "-TEST" leaves on.
vzStartFlags ParseCommandLine(const vzString& commandLine);

// Test-only console commands and behaviour are enabled for the whole run.
bool TestMode();
void SetTestMode(bool on);

// The 800x600 window rectangle centred in the desktop rectangle (integer division).
vzIntRect CentredWindowRect(const vzIntRect& desktop);
