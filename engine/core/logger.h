// The global logger and the base of its sinks. A line of level L reaches every sink whose
// level is L or more; "^" followed by a digit in the text selects a colour (sinks decide how).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/string.h"
#include "engine/core/thread.h"

class vzLogger;

class vzConsole {
public:
    vzConsole();
    virtual ~vzConsole();

    virtual void SetLevel(int32_t level);
    virtual int32_t GetLevel() const;
    virtual void Write(const vzString& text) = 0;

    int32_t level = 0;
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

private:
    int32_t level_ = 0;
    vzCriticalSection lock_;
    std::vector<vzConsole*> sinks_;
};

// The one logger of the process (created on first use, never destroyed).
vzLogger& Logger();

template <class... A>
void LogPrint(const char* format, const A&... args) {
    Logger().Print(0, format, args...);
}

template <class... A>
void LogPrintLevel1(const char* format, const A&... args) {
    if (Logger().GetLevel() >= 0) Logger().Print(1, format, args...);
}

template <class... A>
void LogPrintLevel2(const char* format, const A&... args) {
    if (Logger().GetLevel() >= 1) Logger().Print(2, format, args...);
}

template <class... A>
void LogPrintLevel3(const char* format, const A&... args) {
    if (Logger().GetLevel() >= 2) Logger().Print(3, format, args...);
}
