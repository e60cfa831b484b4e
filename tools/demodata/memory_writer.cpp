/*
 * A growable in-memory output whose write position can be moved back to overwrite earlier bytes.
 */
#include <cstring>

#include "tools/demodata/demo_set.h"

namespace demodata {

int32_t MemoryWriter::Seek(int32_t position) {
    if (position < 0) return -1;
    position_ = static_cast<size_t>(position);
    return 0;
}

void MemoryWriter::Write(const void* buffer, int32_t count) {
    if (count <= 0) return;
    const size_t end = position_ + static_cast<size_t>(count);
    // With 6 bytes held, writing 4 at position 4 grows the buffer to 8.
    if (end > bytes_.size()) bytes_.resize(end);
    std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(count));
    position_ = end;
}

}  // namespace demodata
