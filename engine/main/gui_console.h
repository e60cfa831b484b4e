// vzGUIConsole: the drop-down text console over the game screen. It is a main-loop module (its
// own command map) and a log sink: log lines show in it (newest first); lines typed into it are
// echoed to the log, kept in the history and queued, trimmed and upper-cased, for the engine,
// which runs the queue at the end of every frame.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/logger.h"
#include "engine/core/module.h"
#include "engine/input/input.h"

class vzEngine;
class vzTexture;

// The switch commands' argument: first non-blank "0" turns off, "1" on, anything else (or
// nothing) inverts `current`.
bool ToggleArgument(const vzString& arguments, bool current);

// A queued line cut into the command name (before the first blank, or the whole line) and the
// argument (after that blank, empty when nothing follows it).
void SplitCommandLine(const vzString& line, vzString& name, vzString& arguments);

class vzGUIConsole : public vzMLP, public vzConsole {
public:
    explicit vzGUIConsole(vzEngine* engine);
    ~vzGUIConsole() override;

    // Module operations: Activate opens, Deactivate closes, Render draws while not closed.
    void Render() override;
    void Activate() override;
    void Deactivate() override;
    // Sink: the line goes in front of the others.
    void Write(const vzString& text) override;

    // While open: history walk, input-line width, Enter.
    void HandleInput(float frameTime);
    // Blink, slide, and the cut of lines and history.
    void UpdateConsole(float frameTime);

    bool IsOpen() const { return open != 0; }
    // Takes the oldest queued line; false when none is queued.
    bool PopCommand(vzString& line);
    void QueueCommand(const vzString& line) { commandQueue.push_back(line); }

    vzTexture* background = nullptr;
    std::vector<vzString> lines;  // newest first
    std::vector<vzString> history;  // newest first
    vzTextReceiver inputLine;
    float blink = 0.0f;
    float openAmount = 0.0f;
    int32_t historyIndex = -1;
    int32_t maxLines = 128;
    int32_t maxHistory = 8;
    std::vector<vzString> commandQueue;  // oldest first
    uint8_t open = 0;

private:
    void PlayOpenSound();

    vzEngine* engine_;
    float clock_ = 0.0f;  // running time that drives the cursor blink
};
