/*
 * Produces a whole AVI movie in one call: the caller's callbacks fill RGBA pictures and 16-bit
 * sound, which are converted, encoded and interleaved into the file picture by picture. The muxer
 * comes first, then the encoders with their streams, then the file and its header, because the
 * header describes the streams. Both streams share one frame and one packet, so the frame is
 * emptied before each refill. At the end both encoders are drained before the trailer is written.
 * The FFmpeg objects belong to a local Writer, whose destructor cleans up on success and on early
 * failure alike.
 */
#include "platform/movie/movie_writer.h"

#include <algorithm>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace movie {

namespace {

struct Encoder {
    AVCodecContext* codec = nullptr;
    // Owned by the format context and freed with it, unlike the codec context, which the Writer
    // frees itself.
    AVStream* stream = nullptr;
};

struct Writer {
    AVFormatContext* format = nullptr;
    Encoder video;
    Encoder audio;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    bool headerWritten = false;
    std::string error;

    // May run on a half-built Writer: the FFmpeg free functions used here accept null members. The
    // file is closed before the format context goes, since its handle is reached through that
    // context.
    ~Writer() {
        avcodec_free_context(&video.codec);
        avcodec_free_context(&audio.codec);
        av_frame_free(&frame);
        av_packet_free(&packet);
        sws_freeContext(scaler);
        if (format) {
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Returns false so that a failing step can record its message and leave in one statement.
    bool Fail(const char* what) {
        error = what;
        return false;
    }

    // The context must already hold its size or rate, format and time base, because opening the
    // encoder fixes them. The stream's parameters are copied only after opening, so they include
    // any header data the encoder produced.
    bool OpenEncoder(Encoder* e, AVCodecContext* c, const AVCodec* codec) {
        if (format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        c->flags |= AV_CODEC_FLAG_BITEXACT;
        c->thread_count = 1;
        if (avcodec_open2(c, codec, nullptr) < 0) return false;
        e->stream = avformat_new_stream(format, nullptr);
        if (!e->stream || avcodec_parameters_from_context(e->stream->codecpar, c) < 0) return false;
        // Only a request: the muxer may pick another time base when the header is written, which
        // is why Encode rescales.
        e->stream->time_base = c->time_base;
        return true;
    }

    // Sends a frame (null: the end) and writes every packet that comes out.
    bool Encode(Encoder& e, AVFrame* f) {
        if (avcodec_send_frame(e.codec, f) < 0) return false;
        for (;;) {
            const int r = avcodec_receive_packet(e.codec, packet);
            // Both are normal ends: the encoder wants another frame before it gives more, or it
            // has been drained completely.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return false;
            // Encoder ticks become stream ticks. With an encoder base of 1/25 and a stream base of
            // 1/50, time 3 would become 6.
            av_packet_rescale_ts(packet, e.codec->time_base, e.stream->time_base);
            packet->stream_index = e.stream->index;
            // The muxer takes over the packet's data and leaves the packet blank, so the next
            // round can reuse it without an unref.
            if (av_interleaved_write_frame(format, packet) < 0) return false;
        }
    }
};

}  // namespace

bool WriteAviMovie(const std::string& path, const MovieSettings& s, const PictureSource& picture,
                   const SoundSource& sound, std::string* error) {
    Writer w;
    const bool ok = [&] {
        // Sizes must be even because 4:2:0 stores one colour sample for each 2 by 2 block. The
        // picture rate must be positive because the sound arithmetic below divides by it.
        if (s.width <= 0 || s.height <= 0 || s.width % 2 || s.height % 2 || s.framesPerSecond <= 0 || s.frames <= 0 ||
            s.quality < 1 || s.quality > 31 || s.audioRate < 0 || s.audioChannels < 1 || s.audioChannels > 2)
            return w.Fail("bad movie settings");
        if (avformat_alloc_output_context2(&w.format, nullptr, "avi", nullptr) < 0 || !w.format)
            return w.Fail("no AVI muxer");
        w.format->flags |= AVFMT_FLAG_BITEXACT;
        w.frame = av_frame_alloc();
        w.packet = av_packet_alloc();
        if (!w.frame || !w.packet) return w.Fail("out of memory");

        const bool jpeg = s.codec == MovieSettings::Codec::Mjpeg;
        const AVCodec* vcodec = avcodec_find_encoder(jpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_MPEG4);
        if (!vcodec || !(w.video.codec = avcodec_alloc_context3(vcodec))) return w.Fail("no video encoder");
        AVCodecContext* v = w.video.codec;
        v->width = s.width;
        v->height = s.height;
        v->time_base = AVRational{1, s.framesPerSecond};
        v->framerate = AVRational{s.framesPerSecond, 1};
        v->pix_fmt = jpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
        v->gop_size = 12;
        // Without B-frames, packets leave the encoder in display order.
        v->max_b_frames = 0;
        v->flags |= AV_CODEC_FLAG_QSCALE;
        // With the fixed-quantiser flag, the encoder expects the quality in lambda units, 118 to a
        // quantiser step: quality 4 becomes 472.
        v->global_quality = FF_QP2LAMBDA * s.quality;
        if (!w.OpenEncoder(&w.video, v, vcodec)) return w.Fail("video encoder set-up failed");

        // At rate 0 the audio codec stays null, and the later steps test that to leave sound out.
        if (s.audioRate > 0) {
            const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
            if (!acodec || !(w.audio.codec = avcodec_alloc_context3(acodec))) return w.Fail("no PCM encoder");
            AVCodecContext* a = w.audio.codec;
            a->sample_rate = s.audioRate;
            a->sample_fmt = AV_SAMPLE_FMT_S16;
            av_channel_layout_default(&a->ch_layout, s.audioChannels);
            // One tick is one sample frame, so a sound time is simply a count of sample frames.
            a->time_base = AVRational{1, s.audioRate};
            if (!w.OpenEncoder(&w.audio, a, acodec)) return w.Fail("sound encoder set-up failed");
        }

        // The prefix stops a path containing a colon from being read as some other protocol.
        // Opening this late means that bad settings or a missing encoder leave an existing file
        // untouched.
        if (avio_open(&w.format->pb, ("file:" + path).c_str(), AVIO_FLAG_WRITE) < 0)
            return w.Fail("cannot create file");
        // Room for 16 index entries per stream (each covers a RIFF part of up to 1 GiB) rather
        // than the default 256, which would make small movies several kilobytes larger.
        AVDictionary* options = nullptr;
        av_dict_set(&options, "reserve_index_space", "256", 0);
        const int header = avformat_write_header(w.format, &options);
        av_dict_free(&options);
        if (header < 0) return w.Fail("cannot write header");

        // Motion JPEG takes full-range samples: the same planes as plain 4:2:0, full range.
        w.scaler = sws_getContext(s.width, s.height, AV_PIX_FMT_RGBA, s.width, s.height, AV_PIX_FMT_YUV420P,
                                  SWS_BILINEAR | SWS_BITEXACT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
        if (!w.scaler) return w.Fail("no colour converter");
        if (jpeg) {
            const int* table = sws_getCoefficients(SWS_CS_ITU601);
            // Marks source and destination as full range. The remaining values are neutral:
            // brightness 0, contrast and saturation 1.0 in 16.16 fixed point.
            sws_setColorspaceDetails(w.scaler, table, 1, table, 1, 0, 1 << 16, 1 << 16);
        }
        std::vector<uint8_t> rgba(static_cast<size_t>(s.width) * static_cast<size_t>(s.height) * 4);
        std::vector<int16_t> samples;
        // Sample frames encoded so far, and therefore also the time of the next sound block.
        int64_t soundDone = 0;
        for (int i = 0; i < s.frames; ++i) {
            // Anything the callback leaves unwritten is zero rather than a remnant of the previous
            // picture; without a callback the pictures are black.
            std::fill(rgba.begin(), rgba.end(), 0);
            if (picture) picture(i, s.width, s.height, rgba.data());
            // Drops the sound block left from the previous round, since av_frame_get_buffer needs
            // a frame that holds no buffers.
            av_frame_unref(w.frame);
            w.frame->format = v->pix_fmt;
            w.frame->width = s.width;
            w.frame->height = s.height;
            if (av_frame_get_buffer(w.frame, 0) < 0) return w.Fail("out of memory");
            const uint8_t* src[4] = {rgba.data(), nullptr, nullptr, nullptr};
            const int srcStride[4] = {s.width * 4, 0, 0, 0};
            sws_scale(w.scaler, src, srcStride, 0, s.height, w.frame->data, w.frame->linesize);
            w.frame->pts = i;
            if (!w.Encode(w.video, w.frame)) return w.Fail("video encoding failed");

            if (w.audio.codec) {
                // The sound up to the end of this picture.
                const int64_t until = static_cast<int64_t>(i + 1) * s.audioRate / s.framesPerSecond;
                // Counting from the movie's start keeps rounding from adding up. At 8000 Hz and 30
                // pictures a second the ends fall at 266, 533 and 800, giving blocks of 266, 267
                // and 267. A count of 0 is skipped, and its fraction carries over to a later
                // picture.
                const int count = static_cast<int>(until - soundDone);
                if (count > 0) {
                    samples.assign(static_cast<size_t>(count) * static_cast<size_t>(s.audioChannels), 0);
                    if (sound) sound(soundDone, count, samples.data());
                    av_frame_unref(w.frame);
                    w.frame->format = AV_SAMPLE_FMT_S16;
                    w.frame->sample_rate = s.audioRate;
                    w.frame->nb_samples = count;
                    av_channel_layout_default(&w.frame->ch_layout, s.audioChannels);
                    if (av_frame_get_buffer(w.frame, 0) < 0) return w.Fail("out of memory");
                    std::copy(samples.begin(), samples.end(), reinterpret_cast<int16_t*>(w.frame->data[0]));
                    w.frame->pts = soundDone;
                    if (!w.Encode(w.audio, w.frame)) return w.Fail("sound encoding failed");
                    soundDone = until;
                }
            }
        }
        av_frame_unref(w.frame);
        // A null frame makes the encoder release what it still holds; those packets must be
        // written before the trailer closes the file.
        if (!w.Encode(w.video, nullptr)) return w.Fail("video encoding failed");
        if (w.audio.codec && !w.Encode(w.audio, nullptr)) return w.Fail("sound encoding failed");
        if (av_write_trailer(w.format) < 0) return w.Fail("cannot finish file");
        return true;
    }();
    if (!ok && error) *error = w.error;
    return ok;
}

}  // namespace movie
