/*
 * Turns the command line into a vzStartFlags in one pass, each recognised word changing the
 * defaults as it is met. The test mode is the one result that also outlives the call, in a
 * file-level flag.
 */
#include "app/command_line.h"

namespace {
bool g_testMode = false;
}  // namespace

bool TestMode() { return g_testMode; }

void SetTestMode(bool on) { g_testMode = on; }

vzStartFlags ParseCommandLine(const vzString& commandLine) {
    vzStartFlags flags;
    size_t start = 0;
    for (;;) {
        const size_t blank = commandLine.find(u' ', start);
        // The last word has no blank after it, so it runs to the end.
        vzString word(commandLine.substr(start, blank == vzString::npos ? vzString::npos : blank - start));
        word.ToUpper();
        if (word == u"-F") {
            flags.fullScreen = !flags.fullScreen;
        } else if (word == u"-M") {
            flags.introMovies = !flags.introMovies;
        } else if (word.size() == 3 && word[0] == u'-' && word[1] == u'W' && word[2] >= u'0' && word[2] <= u'3') {
            // The length test comes first, so "-W" never reaches word[2]; "-W2" gives 2.
            flags.logLevel = word[2] - u'0';
        } else if (word == u"-ME") {
            flags.missionEditor = !flags.missionEditor;
        } else if (word.StartsWith(u"-LOBBY=")) {
            // The host name as written (the word itself was upper-cased).
            flags.lobbyHost = vzString(commandLine.substr(start + 7, word.size() - 7));
        } else if (word == u"-TEST") {
            flags.testStart = !flags.testStart;
            SetTestMode(true);
        }
        if (blank == vzString::npos) break;
        start = blank + 1;
    }
    return flags;
}

vzIntRect CentredWindowRect(const vzIntRect& desktop) {
    // A 1920x1080 desktop gives left 560 and top 240.
    const int32_t left = (desktop.right - 800) / 2;
    const int32_t top = (desktop.bottom - 600) / 2;
    return vzIntRect{left, top, left + 800, top + 600};
}
