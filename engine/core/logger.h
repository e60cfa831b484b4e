// The global logger and the base of its sinks. A line of level L reaches every sink whose
// level is L or more; "^" followed by a digit in the text selects a colour (sinks decide how).
//
// Lines written before any sink is attached (the language table is read before the consoles
// exist) are held, up to kHeldLines of them, and replayed to every sink attached before the
// next line is written; after that first line the held ones are gone.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/string.h"
#include "engine/core/thread.h"

class vzLogger;

// Line and sink levels ("-W0".."-W3" and SETWARNINGLEVEL set a sink's level).
// Always shown: errors, damaged or missing files, answers to console commands.
constexpr int32_t kLogError = 0;
// Shown from -W1: a request that failed and was given up (a connection, a window, a send).
constexpr int32_t kLogWarning = 1;
// Shown from -W2: something asked for that is missing and was replaced or dropped (a language
// key, a shader constant, a network message).
constexpr int32_t kLogNotice = 2;
// Shown from -W3: progress of start-up and loading (what was created, loaded or selected).
constexpr int32_t kLogProgress = 3;

class vzConsole {
public:
    vzConsole();
    virtual ~vzConsole();

    virtual void SetLevel(int32_t level);
    virtual int32_t GetLevel() const;
    virtual void Write(const vzString& text) = 0;

    int32_t level = kLogError;
    vzLogger* logger = nullptr;
    vzString name;
};

class vzLogger {
public:
    vzLogger();
    virtual ~vzLogger();

    virtual void RecomputeMaxLevel();
    virtual void AddSink(vzConsole* sink);
    virtual void RemoveSink(vzConsole* sink);
    virtual void SetLevel(int32_t level);
    virtual void Write(int32_t level, const vzString& text);

    template <class... A>
    void Print(int32_t lineLevel, const char* format, const A&... args) {
        vzString text;
        FormatString(text, format, args...);
        Write(lineLevel, text);
    }

    int32_t GetLevel() const { return level_; }
    vzCriticalSection& Lock() { return lock_; }

    // How many lines written before the first sink are kept (each cut to 1024 units).
    static constexpr size_t kHeldLines = 256;

private:
    struct HeldLine {
        int32_t level;
        vzString text;
    };

    int32_t level_ = kLogError;
    vzCriticalSection lock_;
    std::vector<vzConsole*> sinks_;
    // Lines written before any sink; cleared by the first line written with a sink attached.
    std::vector<HeldLine> held_;
    int32_t heldDropped_ = 0;
    bool startingUp_ = true;
};

// The one logger of the process (created on first use, never destroyed).
vzLogger& Logger();

template <class... A>
void LogPrint(const char* format, const A&... args) {
    Logger().Print(kLogError, format, args...);
}

template <class... A>
void LogPrintLevel1(const char* format, const A&... args) {
    if (Logger().GetLevel() >= kLogError) Logger().Print(kLogWarning, format, args...);
}

template <class... A>
void LogPrintLevel2(const char* format, const A&... args) {
    if (Logger().GetLevel() >= kLogWarning) Logger().Print(kLogNotice, format, args...);
}

template <class... A>
void LogPrintLevel3(const char* format, const A&... args) {
    if (Logger().GetLevel() >= kLogNotice) Logger().Print(kLogProgress, format, args...);
}
