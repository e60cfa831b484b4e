// The recording log sinks.
#include "tests/support/log_capture.h"

#include <algorithm>

namespace testsupport {

// Searches the recorded lines and ties a recorder to the process's logger for its lifetime. Has
// and Count compare whole lines, while Contains also finds a part of one.
bool LineRecorder::Has(const vzString& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

size_t LineRecorder::Count(const vzString& line) const {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

bool LineRecorder::Contains(std::u16string_view part) const {
    return std::any_of(lines.begin(), lines.end(),
                       [part](const vzString& l) { return l.find(part) != vzString::npos; });
}

std::vector<std::string> LineRecorder::Narrow() const {
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const vzString& l : lines) out.push_back(NarrowFromWide(l));
    return out;
}

LogCapture::LogCapture() { Logger().AddSink(this); }

LogCapture::LogCapture(int32_t level) {
    Logger().SetLevel(level);
    Logger().AddSink(this);
}

// Takes away only the sink: a level set by the constructor stays in force for the logger
// afterwards.
LogCapture::~LogCapture() { Logger().RemoveSink(this); }

}  // namespace testsupport
