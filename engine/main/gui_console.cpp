// vzGUIConsole: the drop-down console as a log sink, its typed lines, history and drawing.
#include "engine/main/gui_console.h"

#include <algorithm>
#include <cmath>

#include "engine/main/engine.h"
#include "engine/main/ui_draw.h"
#include "engine/render/video.h"

// Turns typed text into queued engine commands and shows log lines in a sliding panel. Activate
// and Deactivate set the open state and attach or detach the input line as text receiver;
// HandleInput then edits that line and queues it on Enter, and PopCommand hands queued lines out
// oldest first. UpdateConsole moves the slide and trims the stored text, and Render draws until
// the slide is back at zero.
bool ToggleArgument(const vzString& arguments, bool current) {
    const vzString text = arguments.TrimLeft();
    if (!text.empty() && text[0] == u'0') return false;
    if (!text.empty() && text[0] == u'1') return true;
    return !current;
}

void SplitCommandLine(const vzString& line, vzString& name, vzString& arguments) {
    const size_t blank = line.find(u' ');
    if (blank == vzString::npos) {
        name = line;
        arguments.clear();
        return;
    }
    name = line.substr(0, blank);
    // "FPS 1" gives "1" and "FPS " gives an empty argument; in "FPS  1" the second blank stays in
    // the argument, so commands trim it themselves.
    arguments = blank + 1 < line.size() ? vzString(line.substr(blank + 1)) : vzString();
}

vzGUIConsole::vzGUIConsole(vzEngine* engine) : engine_(engine) {
    vzMLP::name = u"vzGUIConsole";
    vzConsole::name = u"vzEngine default graphical console";
}

vzGUIConsole::~vzGUIConsole() {
    // The input device holds a pointer to the inputLine member, which would dangle if the console
    // died while open.
    if (open != 0 && engine_ != nullptr && engine_->input != nullptr) engine_->input->RemoveTextReceiver(&inputLine);
    ReleaseTexture(background);
    background = nullptr;
}

void vzGUIConsole::PlayOpenSound() {
    if (engine_ != nullptr && engine_->audio != nullptr)
        engine_->audio->PlaySound2D(u"Console.WAV", engine_->volumeGroup.GetVolume(), nullptr);
}

void vzGUIConsole::Activate() {
    // Loaded on first opening and kept across closings until the destructor releases it.
    if (background == nullptr && engine_ != nullptr) background = LoadTexture(engine_->video, u"Console.VZT");
    open = 1;
    PlayOpenSound();
    if (engine_ != nullptr && engine_->input != nullptr) engine_->input->PushTextReceiver(&inputLine);
}

void vzGUIConsole::Deactivate() {
    open = 0;
    PlayOpenSound();
    if (engine_ != nullptr && engine_->input != nullptr) engine_->input->RemoveTextReceiver(&inputLine);
}

// Inserting in front keeps the newest line at index 0, so shrinking the vector drops the oldest.
void vzGUIConsole::Write(const vzString& text) { lines.insert(lines.begin(), text); }

void vzGUIConsole::HandleInput(float) {
    if (open == 0 || engine_ == nullptr || engine_->input == nullptr) return;
    vzInput* in = engine_->input;
    const auto historyCount = static_cast<int32_t>(history.size());
    if (in->PressedWithRepeat(kKeyUp, 0.25f, 0.05f)) {
        // Index 0 is the newest entry and -1 means none chosen; with empty history the bound is
        // -1, so nothing is recalled.
        historyIndex = std::min(std::min(maxHistory, historyCount) - 1, historyIndex + 1);
        if (historyIndex != -1) inputLine.text = history[static_cast<size_t>(historyIndex)];
    }
    if (in->PressedWithRepeat(kKeyDown, 0.25f, 0.05f)) {
        historyIndex = std::max(historyIndex - 1, 0);
        if (!history.empty()) inputLine.text = history[static_cast<size_t>(std::min(historyIndex, historyCount - 1))];
    }
    if (engine_->defaultFont != nullptr && engine_->video != nullptr) {
        const float limit = static_cast<float>(engine_->video->width - 30);
        // Runs after the history walk so that recalled lines are cut to the screen width as well,
        // one character at a time from the end.
        while (!inputLine.text.empty() && MeasureText(engine_->defaultFont, inputLine.text) > limit)
            inputLine.text.pop_back();
    }
    if (in->PressedWithRepeat(kKeyEnter, 0.25f, 0.05f) || in->PressedWithRepeat(kKeyPadEnter, 0.25f, 0.05f)) {
        const vzString raw = inputLine.text;
        Logger().Write(0, raw);
        history.insert(history.begin(), raw);
        historyIndex = -1;
        // The log and history keep the text as typed; the queue gets "  fps 1 " as "FPS 1",
        // matching the upper-case command names.
        commandQueue.push_back(raw.Trim().Upper());
        inputLine.text.clear();
        inputLine.count = 0;
    }
}

void vzGUIConsole::UpdateConsole(float frameTime) {
    // The cursor blinks on the console's own running clock (its module time never advances:
    // the console is never the current module).
    clock_ += frameTime;
    // Wrapping by a full 2π leaves sin(10 * clock_) in phase, so the blink doesn't jump, and keeps
    // the clock small enough for float precision.
    if (clock_ > 1000.0f) clock_ = std::fmod(clock_, 2.0f * 3.14159265f);
    blink = open != 0 ? std::sin(10.0f * clock_) : 0.0f;

    openAmount = open != 0 ? std::min(openAmount + frameTime, 1.0f) : std::max(openAmount - frameTime, 0.0f);

    vzLock lock(Logger().Lock());
    // Trimming waits for a quarter of excess: at 160 lines the list drops to 128, and at 10
    // history entries to 8, rather than cutting on every new line.
    if (static_cast<float>(lines.size()) >= 1.25f * static_cast<float>(maxLines))
        lines.resize(static_cast<size_t>(maxLines));
    if (static_cast<float>(history.size()) >= 1.25f * static_cast<float>(maxHistory))
        history.resize(static_cast<size_t>(maxHistory));
}

void vzGUIConsole::Render() {
    // Tests the slide rather than `open`, so a closing console is still drawn while it slides
    // away.
    if (openAmount == 0.0f || engine_ == nullptr) return;
    vzLock lock(Logger().Lock());
    DrawConsole(*engine_, *this);
}

bool vzGUIConsole::PopCommand(vzString& line) {
    if (commandQueue.empty()) return false;
    line = commandQueue.front();
    commandQueue.erase(commandQueue.begin());
    return true;
}
