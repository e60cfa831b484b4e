/*
 * Passes each log line to the attached sinks whose level admits it, and holds lines while none has
 * been attached. Sink and logger point at each other, so attaching, removing and destroying keep
 * both sides in step. The logger's own level follows the highest sink level, which lets callers
 * skip formatting lines nobody would show.
 */
#include "engine/core/logger.h"

#include <algorithm>

vzConsole::vzConsole() : name(u"vzEngine default console") {}

vzConsole::~vzConsole() {
    if (logger) logger->RemoveSink(this);
}

void vzConsole::SetLevel(int32_t newLevel) {
    level = newLevel;
    if (logger) logger->RecomputeMaxLevel();
}

int32_t vzConsole::GetLevel() const { return level; }

vzLogger::vzLogger() = default;

vzLogger::~vzLogger() {
    vzLock lock(lock_);
    std::vector<vzConsole*> sinks;
    sinks.swap(sinks_);
    for (vzConsole* sink : sinks) {
        // Cleared before the delete, so that the sink's destructor does not call back into
        // RemoveSink.
        sink->logger = nullptr;
        delete sink;
    }
}

void vzLogger::RecomputeMaxLevel() {
    vzLock lock(lock_);
    int32_t maxLevel = kLogError;
    for (const vzConsole* sink : sinks_) maxLevel = std::max(maxLevel, sink->GetLevel());
    level_ = maxLevel;
}

void vzLogger::AddSink(vzConsole* sink) {
    vzLock lock(lock_);
    sinks_.push_back(sink);
    sink->logger = this;
    // With the back pointer already set, this call leads to RecomputeMaxLevel, which takes the
    // lock again on the same thread; the lock must allow that.
    sink->SetLevel(level_);
    if (!startingUp_) return;
    for (const HeldLine& line : held_)
        if (sink->GetLevel() >= line.level) sink->Write(line.text);
    if (heldDropped_ > 0) sink->Write(Format("vzLogger: %d more early lines were not kept", heldDropped_));
}

void vzLogger::RemoveSink(vzConsole* sink) {
    vzLock lock(lock_);
    auto it = std::find(sinks_.begin(), sinks_.end(), sink);
    if (it == sinks_.end()) return;
    sinks_.erase(it);
    sink->logger = nullptr;
}

void vzLogger::SetLevel(int32_t newLevel) {
    vzLock lock(lock_);
    // Without sinks this value stays and is handed to the first one attached.
    level_ = newLevel;
    for (vzConsole* sink : sinks_) sink->SetLevel(newLevel);
}

void vzLogger::Write(int32_t lineLevel, const vzString& text) {
    vzLock lock(lock_);
    if (startingUp_) {
        if (sinks_.empty()) {
            if (held_.size() < kHeldLines)
                held_.push_back({lineLevel, vzString(text.substr(0, vzfmt::kBufferUnits))});
            else
                ++heldDropped_;
            return;
        }
        // Every sink attached so far has had the held lines.
        startingUp_ = false;
        // Swapping with an empty vector releases the memory, which clear() need not do.
        std::vector<HeldLine>().swap(held_);
    }
    for (vzConsole* sink : sinks_)
        if (sink->GetLevel() >= lineLevel) sink->Write(text);
}

vzLogger& Logger() {
    static vzLogger* logger = new vzLogger;
    return *logger;
}
