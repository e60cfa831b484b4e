// The title music "Intro.OGG": a few seconds of a slow chord loop, encoded with libvorbisenc.
#include <vorbis/vorbisenc.h>

#include <cmath>

#include "tools/demodata/demo_set.h"

namespace demodata {

namespace {

constexpr int kRate = 44100;
constexpr int kSerial = 0x515A394E;  // fixed, so the file is the same on every run

void WritePages(ogg_stream_state& stream, MemoryWriter& writer, bool flush) {
    ogg_page page;
    while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
        writer.Write(page.header, static_cast<int32_t>(page.header_len));
        writer.Write(page.body, static_cast<int32_t>(page.body_len));
    }
}

// Four chords, two seconds each, a soft pad with a slow beat.
float Sample(int channel, int i) {
    static const float kChords[4][3] = {
        {220.00f, 261.63f, 329.63f}, {174.61f, 220.00f, 261.63f}, {196.00f, 246.94f, 293.66f}, {164.81f, 207.65f, 246.94f}};
    const int chord = (i / (2 * kRate)) % 4;
    const double t = static_cast<double>(i) / kRate;
    double v = 0.0;
    for (int k = 0; k < 3; ++k) v += std::sin(2.0 * 3.14159265358979323846 * kChords[chord][k] * t * (channel ? 1.002 : 1.0));
    const double beat = 0.6 + 0.4 * std::pow(std::cos(3.14159265358979323846 * t), 2.0);
    return static_cast<float>(0.15 * v * beat);
}

}  // namespace

void WriteMusic(Output& out) {
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 2, kRate, 0.1f) != 0) {
        out.errors.push_back("vorbis encoder set-up failed");
        vorbis_info_clear(&info);
        return;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, kSerial);

    MemoryWriter writer;
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    WritePages(stream, writer, true);

    const int total = 8 * kRate;
    const int chunk = 4096;
    for (int start = 0; start <= total; start += chunk) {
        const int n = start + chunk <= total ? chunk : total - start;
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, n);
            for (int i = 0; i < n; ++i) {
                buffer[0][i] = Sample(0, start + i);
                buffer[1][i] = Sample(1, start + i);
            }
        }
        vorbis_analysis_wrote(&dsp, n);  // 0 marks the end
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                WritePages(stream, writer, false);
            }
        }
        if (n <= 0) break;
    }
    WritePages(stream, writer, true);

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);

    out.archive.push_back({"Audio/Intro.OGG", writer.Bytes()});
}

}  // namespace demodata
