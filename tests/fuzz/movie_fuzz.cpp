// Movie bytes through the demuxer and the decoders (read from memory, as a file would be):
// damaged containers and streams must neither crash nor hand out pictures or sound of the
// wrong size.
#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/movie/movie_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    movie::MovieDecoder decoder;
    if (!decoder.OpenMemory(data, size)) return 0;
    decoder.SetAudioOutput(22050, 2);
    movie::DecodedFrame frame;
    for (int i = 0; i < 64 && decoder.Next(&frame); ++i) {
        if (!std::isfinite(frame.time) || !std::isfinite(frame.duration)) __builtin_trap();
        if (frame.video) {
            if (frame.width <= 0 || frame.height <= 0 || frame.width > movie::kMaxMovieDimension ||
                frame.height > movie::kMaxMovieDimension ||
                frame.data.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 4)
                __builtin_trap();
        } else if (frame.data.empty() || frame.data.size() % 4 != 0) {
            __builtin_trap();
        }
    }
    return 0;
}
