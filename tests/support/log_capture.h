// Sinks that record the lines a logger writes, for tests that check what was logged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/logger.h"
#include "engine/core/string.h"

namespace testsupport {

// Records every line it is given; attach it to a logger (it leaves the logger when destroyed).
class LineRecorder : public vzConsole {
public:
    void Write(const vzString& text) override { lines.push_back(text); }

    bool Has(const vzString& line) const;
    size_t Count(const vzString& line) const;
    // Whether some line holds the text.
    bool Contains(std::u16string_view part) const;
    // The lines in the narrow code page.
    std::vector<std::string> Narrow() const;

    std::vector<vzString> lines;
};

// A recorder on the process's logger for as long as it lives. Given a level, the logger (and
// so every sink) passes lines up to that level from then on.
class LogCapture : public LineRecorder {
public:
    LogCapture();
    explicit LogCapture(int32_t level);
    ~LogCapture() override;
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
};

// A capture that first turns the logger up to its most detailed level, so every line is recorded.
class FullLogCapture : public LogCapture {
public:
    static constexpr int32_t kMostDetailedLevel = 3;  // the level of LogPrintLevel3
    FullLogCapture() : LogCapture(kMostDetailedLevel) {}
};

}  // namespace testsupport
