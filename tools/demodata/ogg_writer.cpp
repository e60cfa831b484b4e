/*
 * Encodes PCM samples into an Ogg Vorbis stream. Samples go into the analysis buffer, come out as
 * blocks, become packets through the bitrate manager, and are gathered by the Ogg stream into
 * pages for the output. The three header packets must go in before any audio.
 */
#include "tools/demodata/ogg_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace demodata {

namespace {

constexpr int kSerial = 0x515A394E;  // fixed, so the file is the same on every run

// Without flush, a page comes out only once enough data has gathered; with it, a partly filled
// page is forced out too.
void WritePages(ogg_stream_state& stream, vzOutStream& out, bool flush) {
    ogg_page page;
    while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
        out.Write(page.header, static_cast<int32_t>(page.header_len));
        out.Write(page.body, static_cast<int32_t>(page.body_len));
    }
}

}  // namespace

bool WriteOgg(vzOutStream& out, const Pcm& pcm, int rate, float quality) {
    // Also guards the division by channels further down.
    if (pcm.channels < 1) return false;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, pcm.channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, kSerial);

    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    // Vorbis audio must begin on a fresh page, so the headers are flushed out first.
    WritePages(stream, out, true);

    const int channels = pcm.channels;
    const int total = static_cast<int>(pcm.samples.size()) / channels;
    const int chunk = 4096;
    // The samples in chunks, then an empty write that marks the end; each time the finished
    // blocks are encoded and their pages written.
    for (int start = 0;; start += chunk) {
        // For 10000 frames n is 4096, 4096, 1808, then -2288, which ends the loop after the end
        // mark.
        const int n = std::min(chunk, total - start);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, n);
            // Splits the interleaved samples into one array per channel, scaled so that -32768
            // becomes -1.0.
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = pcm.samples[static_cast<size_t>(start + i) * channels + c] / 32768.0f;
        }
        vorbis_analysis_wrote(&dsp, n > 0 ? n : 0);
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                WritePages(stream, out, false);
            }
        }
        if (n <= 0) break;
    }
    WritePages(stream, out, true);

    // The info goes last because the dsp state refers to it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return true;
}

}  // namespace demodata
