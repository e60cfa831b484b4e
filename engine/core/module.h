// Main-loop modules: vzMLP is one screen-sized activity the engine's frame drives (the engine
// itself, front-end screens, the loading screen, the running game). Each owns a map of console
// commands by exact name. vzModuleStack holds the engine's current module and the stack of
// earlier modules that stay visible (and, on request, updated) while a new one fades in; the
// engine embeds it and calls its removal rules at the points of its frame.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/string.h"

class vzMLP;

// A console command: a small object registered by its upper-case name in a module's map.
class vzConsoleCommand {
public:
    explicit vzConsoleCommand(const vzString& commandName) : name(commandName) {}
    virtual ~vzConsoleCommand() = default;
    virtual void Execute(const vzString& arguments) = 0;

    vzMLP* owner = nullptr;  // set by vzMLP::AddCommand, cleared by vzMLP::RemoveCommand
    vzString name;
};

// Module flags.
constexpr uint32_t MLP_NO_ENGINE_INPUT = 1;  // the engine's input step is skipped while current
constexpr uint32_t MLP_UPDATE_STACKED = 2;  // updated while on the stack
constexpr uint32_t MLP_KEEP_ON_STACK = 4;  // survives the removal rules

class vzMLP {
public:
    vzMLP();
    virtual ~vzMLP();
    vzMLP(const vzMLP&) = delete;
    vzMLP& operator=(const vzMLP&) = delete;

    // The frame time is the engine's smoothed frame time.
    virtual void Input() {}
    virtual void Update() {}
    virtual void Render() {}
    virtual void Activate() {}
    virtual void Deactivate() {}
    virtual void Removed() {}

    // Adds the command under its name; an existing entry of that name stays (the new command
    // is not added and its owner is left alone). Null is ignored.
    void AddCommand(vzConsoleCommand* command);
    // Erases the command's entry (only when it is this command) and clears its owner.
    void RemoveCommand(vzConsoleCommand* command);
    // Runs the command of exactly this name with the argument text; false when there is none.
    bool ExecuteCommand(const vzString& commandName, const vzString& arguments);

    std::map<vzString, vzConsoleCommand*> commands;  // not owned
    float activeTime = 0.0f;  // seconds since last made current
    float fade = 0.0f;  // 1.0 or more: fully shown
    vzString name;
    uint32_t flags = 0;
};

class vzModuleStack {
public:
    // Replaces the current module; the stack is not touched.
    void SetModule(vzMLP* module, bool activate);
    // Stacks the current module (even a null one); the new module starts hidden (fade 0).
    void PushModule(vzMLP* module, bool activate);
    // Stacks the current module; the new one starts hidden or fully shown, and is activated.
    void PushModuleFade(vzMLP* module, bool startHidden);

    vzMLP* Current() const { return current_; }
    vzMLP* Previous() const { return previous_; }
    // Bottom first; may hold null entries.
    const std::vector<vzMLP*>& Stacked() const { return stack_; }

    // After the input step or the update step switched the current module: when the new one is
    // fully shown, every stacked module without MLP_KEEP_ON_STACK is removed. (A switch during
    // input keeps flagged modules too, so a network game pushed under the menu goes on.)
    void RemoveAfterInputSwitch();
    void RemoveAfterUpdateSwitch();
    // Before rendering: current fully shown -> every stacked module without the keep flag is
    // removed; otherwise every such module below the highest fully shown stacked one.
    void RemoveBeforeRender();

    // The update step: with the stack active, stacked modules with MLP_UPDATE_STACKED bottom
    // first, then `module` (the module the frame remembered as current).
    void UpdateModules(vzMLP* module, bool stackActive);
    // The render step for a frame with a current module: with the stack active the removal
    // before rendering runs first, and while the current module is not fully shown the stacked
    // modules render bottom first under it.
    void RenderModules(bool stackActive);

    // "MLPStack has %d entries", then "%d. %s" / "%d. null" per entry and the current module.
    void Print() const;

private:
    // Removes every non-null entry below position `end` without the keep flag.
    void RemoveBelow(size_t end);
    void Switch(vzMLP* module, bool activate);

    std::vector<vzMLP*> stack_;
    vzMLP* previous_ = nullptr;
    vzMLP* current_ = nullptr;
};
