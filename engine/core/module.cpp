/*
 * Console commands run by name through a module's map, and the stack keeps earlier modules under
 * the current one while it fades in. A switch deactivates the old module, may activate the new one
 * and then makes it current. Removal passes drop stacked modules once something fully shown covers
 * them. Both classes hold bare pointers and delete nothing, so modules and commands must outlive
 * their entries.
 */
#include "engine/core/module.h"

#include "engine/core/logger.h"

vzMLP::vzMLP() : name(u"Unknown MLP") {}

vzMLP::~vzMLP() {
    name = u"Destroyed MLP";
    // A command added to a second module belongs to that one, so the link is cleared just where it
    // still points here.
    for (auto& entry : commands)
        if (entry.second != nullptr && entry.second->owner == this) entry.second->owner = nullptr;
    commands.clear();
}

void vzMLP::AddCommand(vzConsoleCommand* command) {
    if (command == nullptr) return;
    // An existing entry makes emplace insert nothing and return false in second. The key is a copy
    // of the name, so the name must not change before RemoveCommand looks it up.
    if (commands.emplace(command->name, command).second) command->owner = this;
}

void vzMLP::RemoveCommand(vzConsoleCommand* command) {
    if (command == nullptr) return;
    auto it = commands.find(command->name);
    if (it == commands.end() || it->second != command) return;
    commands.erase(it);
    command->owner = nullptr;
}

bool vzMLP::ExecuteCommand(const vzString& commandName, const vzString& arguments) {
    auto it = commands.find(commandName);
    if (it == commands.end() || it->second == nullptr) return false;
    it->second->Execute(arguments);
    return true;
}

// -- The stack ----------------------------------------------------------------------------------

void vzModuleStack::Switch(vzMLP* module, bool activate) {
    // Current() still gives the old module inside Deactivate and Activate, since current_ is
    // assigned last.
    previous_ = current_;
    if (current_ != nullptr) current_->Deactivate();
    if (module != nullptr) {
        module->activeTime = 0.0f;
        if (activate) module->Activate();
    }
    current_ = module;
}

void vzModuleStack::SetModule(vzMLP* module, bool activate) { Switch(module, activate); }

void vzModuleStack::PushModule(vzMLP* module, bool activate) {
    stack_.push_back(current_);
    if (module != nullptr) module->fade = 0.0f;
    Switch(module, activate);
}

void vzModuleStack::PushModuleFade(vzMLP* module, bool startHidden) {
    stack_.push_back(current_);
    previous_ = current_;
    if (current_ != nullptr) current_->Deactivate();
    if (module != nullptr) {
        module->fade = startHidden ? 0.0f : 1.0f;
        module->activeTime = 0.0f;
        module->Activate();
    }
    current_ = module;
}

// end drops with each erase to keep marking the same entry: for A, B, C and end 2, removing A
// leaves end 1, removing B leaves end 0, and C stays.
void vzModuleStack::RemoveBelow(size_t end) {
    size_t i = 0;
    while (i < end && i < stack_.size()) {
        vzMLP* module = stack_[i];
        if (module == nullptr || (module->flags & MLP_KEEP_ON_STACK) != 0) {
            ++i;
            continue;
        }
        module->Removed();
        // Removed may push (which appends); the entry is still at i then.
        if (i < stack_.size() && stack_[i] == module) {
            stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(i));
            --end;  // the walk goes on with the entry that moved into this place
        } else {
            ++i;
        }
    }
}

void vzModuleStack::RemoveAfterInputSwitch() {
    if (current_ != nullptr && current_->fade >= 1.0f) RemoveBelow(stack_.size());
}

void vzModuleStack::RemoveAfterUpdateSwitch() {
    if (current_ != nullptr && current_->fade >= 1.0f) RemoveBelow(stack_.size());
}

void vzModuleStack::RemoveBeforeRender() {
    if (current_ == nullptr) return;
    if (current_->fade >= 1.0f) {
        RemoveBelow(stack_.size());
        return;
    }
    // With no fully shown module on the stack, top stays 0 and nothing is removed. Fades of 1,
    // 0.3, 1 and 0.5 give top 2, so entries 0 and 1 may go.
    size_t top = 0;
    for (size_t i = stack_.size(); i-- > 0;) {
        if (stack_[i] != nullptr && stack_[i]->fade >= 1.0f) {
            top = i;
            break;
        }
    }
    RemoveBelow(top);
}

void vzModuleStack::UpdateModules(vzMLP* module, bool stackActive) {
    if (stackActive) {
        // By index: an update may push onto the stack.
        for (size_t i = 0; i < stack_.size(); ++i) {
            vzMLP* stacked = stack_[i];
            if (stacked != nullptr && (stacked->flags & MLP_UPDATE_STACKED) != 0) stacked->Update();
        }
    }
    if (module != nullptr) module->Update();
}

void vzModuleStack::RenderModules(bool stackActive) {
    // Read before the removal pass, so a Removed callback that switches modules does not change
    // what this frame draws on top.
    vzMLP* module = current_;
    if (module == nullptr) return;
    if (stackActive) {
        RemoveBeforeRender();
        if (module->fade < 1.0f) {
            for (size_t i = 0; i < stack_.size(); ++i)
                if (stack_[i] != nullptr) stack_[i]->Render();
        }
    }
    module->Render();
}

void vzModuleStack::Print() const {
    const auto count = static_cast<int32_t>(stack_.size());
    LogPrint("MLPStack has %d entries", count + 1);
    for (int32_t i = 0; i < count; ++i) {
        if (stack_[static_cast<size_t>(i)] != nullptr)
            LogPrint("%d. %s", i, stack_[static_cast<size_t>(i)]->name);
        else
            LogPrint("%d. null", i);
    }
    if (current_ != nullptr)
        LogPrint("%d. %s", count, current_->name);
    else
        LogPrint("%d. null", count);
}
