/*
 * Turns a movie from a file or a memory block into timed units, RGBA pictures and interleaved
 * 16-bit sound, through FFmpeg. Opening sets up at most one video and one audio stream; sound then
 * stays off until SetAudioOutput. Next asks the decoders for a finished unit and, when neither has
 * one, feeds them a packet from the demuxer, draining them at the end. ConvertPicture and
 * ConvertSound turn the shared frame into the output and time it from the stream's start. Impl
 * owns the FFmpeg objects and frees them in its destructor, also after a failed open.
 */
#include "platform/movie/movie_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace movie {

namespace {

// Demuxer names (av_match_list matches them against a demuxer's comma-separated name list).
constexpr const char* kFormats = "avi,mpeg,asf,mov,matroska,ogg";
constexpr int kIoBufferBytes = 4096;
constexpr int kMaxChannels = 32;
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 384000;
constexpr int kMaxSamplesPerFrame = 1 << 20;
// swscale's vector converters store whole blocks of pixels (up to 16 at a time) and so may
// write past the end of a row: they need a destination whose row stride is a multiple of the
// block and room behind the last row. A tightly packed w * 4 stride lets them write beyond the
// buffer (and leaves the last few pixels of some widths unconverted).
constexpr int kPictureAlign = 64;
// The largest single block FFmpeg may allocate. Demuxers size some buffers from header fields
// (a few bytes of a hostile file could ask for gigabytes); real movies here need far less.
constexpr size_t kMaxFfmpegAllocation = size_t{256} << 20;

// A view of the caller's bytes, which are not copied and must outlive the decoder. position never
// exceeds size: ReadMemory advances by at most what is left, and SeekMemory refuses targets
// outside the block.
struct MemorySource {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
};

int ReadMemory(void* opaque, uint8_t* buffer, int count) {
    auto* m = static_cast<MemorySource*>(opaque);
    if (count <= 0) return 0;
    const size_t left = m->size - m->position;
    if (left == 0) return AVERROR_EOF;
    const size_t n = std::min(left, static_cast<size_t>(count));
    std::memcpy(buffer, m->data + m->position, n);
    m->position += n;
    return static_cast<int>(n);
}

int64_t SeekMemory(void* opaque, int64_t offset, int whence) {
    auto* m = static_cast<MemorySource*>(opaque);
    // AVSEEK_FORCE is a flag on top of whence and would spoil the comparisons below. AVSEEK_SIZE
    // asks for the size and must not move the position.
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return static_cast<int64_t>(m->size);
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<int64_t>(m->position);
    else if (whence == SEEK_END)
        base = static_cast<int64_t>(m->size);
    else if (whence != SEEK_SET)
        return AVERROR(EINVAL);
    // base is at least 0, so only a positive offset can overflow: with base 100, an offset of
    // INT64_MAX is refused here. A target equal to size is allowed, and the next read then reports
    // the end.
    if (offset > INT64_MAX - base && offset > 0) return AVERROR(EINVAL);
    const int64_t target = base + offset;
    if (target < 0 || target > static_cast<int64_t>(m->size)) return AVERROR(EINVAL);
    m->position = static_cast<size_t>(target);
    return target;
}

double Seconds(int64_t ts, AVRational base) { return static_cast<double>(ts) * av_q2d(base); }

}  // namespace

struct MovieDecoder::Impl {
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    MemorySource memory;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;

    struct Stream {
        int index = -1;
        AVCodecContext* codec = nullptr;
        AVRational timeBase{1, 1};
        int64_t start = 0;  // the stream's first time stamp, in its time base
        double next = 0.0;  // the time the next unit is expected at, when it has none
        bool done = true;  // drained (or never opened)
    };
    Stream video;
    Stream audio;
    double frameDuration = 0.0;  // from the video stream's frame rate
    bool ended = false;  // no more packets; the decoders were flushed

    SwsContext* scaler = nullptr;
    uint8_t* picture = nullptr;  // swscale's destination, rows kPictureAlign-aligned
    size_t pictureBytes = 0;
    SwrContext* resampler = nullptr;
    AVChannelLayout resamplerLayout{};
    int resamplerRate = 0;
    int resamplerFormat = -1;
    int outRate = 0;
    int outChannels = 0;

    // Also runs after a partly failed open, when some members are still null, which the free
    // functions accept. The format goes before io, which it reads through. The buffer is freed by
    // way of io->buffer because libavformat may have replaced the one OpenMemory allocated.
    ~Impl() {
        avcodec_free_context(&video.codec);
        avcodec_free_context(&audio.codec);
        avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        av_packet_free(&packet);
        av_frame_free(&frame);
        sws_freeContext(scaler);
        av_freep(&picture);
        swr_free(&resampler);
        av_channel_layout_uninit(&resamplerLayout);
    }

    bool Open(const char* url) {
        // The limit is global to FFmpeg, so it is set once per process, before the first input is
        // opened.
        static const bool limited = [] {
            av_max_alloc(kMaxFfmpegAllocation);
            return true;
        }();
        (void)limited;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "format_whitelist", kFormats, 0);
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        const int r = avformat_open_input(&format, url, nullptr, &options);
        av_dict_free(&options);
        if (r < 0) return false;  // the context was freed by the call
        if (avformat_find_stream_info(format, nullptr) < 0) return false;
        OpenStream(AVMEDIA_TYPE_VIDEO, &video);
        OpenStream(AVMEDIA_TYPE_AUDIO, &audio);
        if (video.codec) {
            const AVStream* s = format->streams[video.index];
            // The average rate is preferred, with r_frame_rate as the fallback. 25/1 gives 0.04 s;
            // 1/2 would give 2 s and is cut to 1. With neither rate usable, the duration stays 0.
            AVRational rate = s->avg_frame_rate;
            if (rate.num <= 0 || rate.den <= 0) rate = s->r_frame_rate;
            if (rate.num > 0 && rate.den > 0) frameDuration = std::clamp(1.0 / av_q2d(rate), 0.0, 1.0);
        }
        audio.done = true;  // sound waits for SetAudioOutput
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        return packet && frame && (video.codec || audio.codec);
    }

    // Leaves the stream untouched on any failure: codec stays null, which HasVideo and HasAudio
    // read as no such stream, and done stays true, so Receive skips it.
    void OpenStream(AVMediaType type, Stream* stream) {
        const AVCodec* decoder = nullptr;
        const int index = av_find_best_stream(format, type, -1, -1, &decoder, 0);
        if (index < 0 || !decoder) return;
        const AVStream* s = format->streams[index];
        const AVCodecParameters* p = s->codecpar;
        if (type == AVMEDIA_TYPE_VIDEO &&
            (p->width <= 0 || p->height <= 0 || p->width > kMaxMovieDimension || p->height > kMaxMovieDimension))
            return;
        if (type == AVMEDIA_TYPE_AUDIO && (p->sample_rate < kMinRate || p->sample_rate > kMaxRate ||
                                           p->ch_layout.nb_channels <= 0 || p->ch_layout.nb_channels > kMaxChannels))
            return;
        AVCodecContext* c = avcodec_alloc_context3(decoder);
        if (!c) return;
        if (avcodec_parameters_to_context(c, p) < 0) {
            avcodec_free_context(&c);
            return;
        }
        c->thread_count = 1;
        c->pkt_timebase = s->time_base;
        if (avcodec_open2(c, decoder, nullptr) < 0) {
            avcodec_free_context(&c);
            return;
        }
        stream->index = index;
        stream->codec = c;
        stream->timeBase = s->time_base;
        stream->start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
        stream->done = false;
    }

    // Seconds since the stream's own start. With a time base of 1/90000 and a start of 126000 (1.4
    // s), stamp 129600 is 1.44 s and gives 0.04. The difference is taken in double, where extreme
    // stamps can't overflow as they could in int64_t.
    double TimeOf(const Stream& s, int64_t ts) const {
        if (ts == AV_NOPTS_VALUE) return s.next;
        const double t = Seconds(ts, s.timeBase) - Seconds(s.start, s.timeBase);
        return std::isfinite(t) ? t : s.next;  // degenerate time bases and stamps
    }

    bool ConvertPicture(DecodedFrame* out) {
        const int w = frame->width;
        const int h = frame->height;
        // Checked for each frame, since the size can change within a stream and differ from the
        // one OpenStream tested.
        if (w <= 0 || h <= 0 || w > kMaxMovieDimension || h > kMaxMovieDimension || frame->format < 0) return false;
        // The full-range "J" formats are their plain twins with the range set apart.
        AVPixelFormat format = static_cast<AVPixelFormat>(frame->format);
        bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
        switch (format) {
        case AV_PIX_FMT_YUVJ420P:
            format = AV_PIX_FMT_YUV420P;
            fullRange = true;
            break;
        case AV_PIX_FMT_YUVJ422P:
            format = AV_PIX_FMT_YUV422P;
            fullRange = true;
            break;
        case AV_PIX_FMT_YUVJ444P:
            format = AV_PIX_FMT_YUV444P;
            fullRange = true;
            break;
        case AV_PIX_FMT_YUVJ440P:
            format = AV_PIX_FMT_YUV440P;
            fullRange = true;
            break;
        default: break;
        }
        scaler =
            sws_getCachedContext(scaler, w, h, format, w, h, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler) return false;
        int* inTable = nullptr;
        int* outTable = nullptr;
        int inRange = 0, outRange = 0, brightness = 0, contrast = 0, saturation = 0;
        // The range is set only where it differs from the scaler's own. Full-range video read as
        // limited range would come out with stretched contrast.
        if (sws_getColorspaceDetails(scaler, &inTable, &inRange, &outTable, &outRange, &brightness, &contrast,
                                     &saturation) >= 0 &&
            inRange != (fullRange ? 1 : 0))
            sws_setColorspaceDetails(scaler, inTable, fullRange ? 1 : 0, outTable, outRange, brightness, contrast,
                                     saturation);
        // Convert into an aligned, padded picture, then pack its rows into the output.
        const size_t row = static_cast<size_t>(w) * 4;
        // A picture 638 wide has rows of 2552 bytes and a stride of 2560; at 480 lines the buffer
        // is 2560 * 480 + 64 = 1228864 bytes.
        const int stride = FFALIGN(w * 4, kPictureAlign);
        const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(h) + kPictureAlign;
        // The buffer only grows, so pictures of one size share it. pictureBytes is zeroed before
        // the allocation, so after a failure it still agrees with the null pointer.
        if (bytes > pictureBytes) {
            av_freep(&picture);
            pictureBytes = 0;
            picture = static_cast<uint8_t*>(av_malloc(bytes));
            if (!picture) return false;
            pictureBytes = bytes;
        }
        uint8_t* planes[4] = {picture, nullptr, nullptr, nullptr};
        int strides[4] = {stride, 0, 0, 0};
        if (sws_scale(scaler, frame->data, frame->linesize, 0, h, planes, strides) != h) return false;
        out->data.resize(row * static_cast<size_t>(h));
        for (size_t y = 0; y < static_cast<size_t>(h); ++y)
            std::memcpy(out->data.data() + row * y, picture + static_cast<size_t>(stride) * y, row);
        out->video = true;
        out->width = w;
        out->height = h;
        out->time = TimeOf(video, frame->best_effort_timestamp);
        out->duration = frameDuration;
        // The next picture gets this time if it has no stamp of its own: 2.00 at 25 pictures a
        // second leads to 2.04.
        video.next = out->time + frameDuration;
        return true;
    }

    bool ConvertSound(DecodedFrame* out) {
        const int rate = frame->sample_rate;
        const int samples = frame->nb_samples;
        if (rate < kMinRate || rate > kMaxRate || samples <= 0 || samples > kMaxSamplesPerFrame) return false;
        AVChannelLayout layout{};
        // A frame may carry a channel count without an arrangement; the default layout for that
        // count is then used, and a count out of range is refused below.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels <= 0)
            av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
        else if (av_channel_layout_copy(&layout, &frame->ch_layout) < 0)
            return false;
        if (layout.nb_channels <= 0 || layout.nb_channels > kMaxChannels) {
            av_channel_layout_uninit(&layout);
            return false;
        }
        // Rebuilt only when the input changes, since the resampler carries samples over from one
        // call to the next. A changed output is not tested here: SetAudioOutput frees the
        // resampler for that.
        if (!resampler || rate != resamplerRate || frame->format != resamplerFormat ||
            av_channel_layout_compare(&layout, &resamplerLayout) != 0) {
            swr_free(&resampler);
            AVChannelLayout outLayout{};
            av_channel_layout_default(&outLayout, outChannels);
            const int r = swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_S16, outRate, &layout,
                                              static_cast<AVSampleFormat>(frame->format), rate, 0, nullptr);
            av_channel_layout_uninit(&outLayout);
            if (r < 0 || swr_init(resampler) < 0) {
                swr_free(&resampler);
                av_channel_layout_uninit(&layout);
                return false;
            }
            av_channel_layout_uninit(&resamplerLayout);
            resamplerLayout = layout;  // takes over the copy
            resamplerRate = rate;
            resamplerFormat = frame->format;
        } else {
            av_channel_layout_uninit(&layout);
        }
        // An upper bound that includes samples still held in the resampler; the data is cut to the
        // real count afterwards. 1000 stereo samples take 4000 bytes.
        const int room = swr_get_out_samples(resampler, samples);
        if (room <= 0) return false;
        out->data.assign(static_cast<size_t>(room) * static_cast<size_t>(outChannels) * 2, 0);
        uint8_t* target = out->data.data();
        const int got =
            swr_convert(resampler, &target, room, const_cast<const uint8_t**>(frame->extended_data), samples);
        // The resampler may hold back a short input; there is then nothing to hand out, and
        // Receive goes on to the next frame.
        if (got <= 0) return false;
        out->data.resize(static_cast<size_t>(got) * static_cast<size_t>(outChannels) * 2);
        out->video = false;
        out->width = out->height = 0;
        out->time = TimeOf(audio, frame->best_effort_timestamp);
        out->duration = static_cast<double>(samples) / rate;
        audio.next = out->time + out->duration;
        return true;
    }

    // A decoded unit from one stream's decoder, when it has one ready.
    bool Receive(Stream& s, DecodedFrame* out) {
        // A frame that can't be converted is dropped and the next one tried, so one bad frame
        // doesn't end the stream.
        while (!s.done) {
            const int r = avcodec_receive_frame(s.codec, frame);
            if (r == AVERROR(EAGAIN)) {
                if (ended) s.done = true;  // flushed, yet it wants more: nothing will come
                return false;
            }
            if (r < 0) {
                s.done = true;
                return false;
            }
            const bool ok = &s == &video ? ConvertPicture(out) : ConvertSound(out);
            av_frame_unref(frame);
            if (ok) return true;
        }
        return false;
    }

    bool Next(DecodedFrame* out) {
        for (;;) {
            // Both decoders are asked until they have nothing ready, so they have room for the
            // packet read below. Video goes first when both have a unit.
            if (Receive(video, out) || Receive(audio, out)) return true;
            if (ended) return false;
            const int r = av_read_frame(format, packet);
            if (r < 0) {
                // The end, or a read error: either way the movie is over. Drain the decoders.
                ended = true;
                // A null packet makes a decoder give out the frames it still holds; without it,
                // the last pictures of a stream with reordered frames would be missing.
                for (Stream* s : {&video, &audio})
                    if (!s->done) avcodec_send_packet(s->codec, nullptr);
                continue;
            }
            // Packets of other streams, and of sound while it is off, are dropped here.
            for (Stream* s : {&video, &audio})
                if (!s->done && packet->stream_index == s->index) avcodec_send_packet(s->codec, packet);
            av_packet_unref(packet);
        }
    }
};

MovieDecoder::MovieDecoder() = default;
MovieDecoder::~MovieDecoder() = default;

bool MovieDecoder::OpenFile(const std::string& path) {
    if (impl_) return false;
    impl_ = std::make_unique<Impl>();
    // The "file:" prefix keeps a name with a colon from naming another protocol.
    if (impl_->Open(("file:" + path).c_str())) return true;
    impl_.reset();
    return false;
}

bool MovieDecoder::OpenMemory(const uint8_t* data, size_t size) {
    if (impl_) return false;
    impl_ = std::make_unique<Impl>();
    Impl& m = *impl_;
    m.memory = MemorySource{data, size, 0};
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
    if (buffer) {
        // FFmpeg keeps the address of m.memory, which stays the same because Impl lives on the
        // heap.
        m.io = avio_alloc_context(buffer, kIoBufferBytes, 0, &m.memory, &ReadMemory, nullptr, &SeekMemory);
        // Once io exists it holds the buffer and ~Impl frees both; without io the buffer has to be
        // freed here.
        if (!m.io) av_free(buffer);
    }
    if (m.io) {
        m.format = avformat_alloc_context();
        if (m.format) {
            m.format->pb = m.io;
            // Marks io as the caller's, so closing the format leaves it alone and ~Impl can free
            // it afterwards.
            m.format->flags |= AVFMT_FLAG_CUSTOM_IO;
            if (m.Open(nullptr)) return true;
        }
    }
    impl_.reset();
    return false;
}

bool MovieDecoder::HasVideo() const { return impl_ && impl_->video.codec; }
bool MovieDecoder::HasAudio() const { return impl_ && impl_->audio.codec; }
int MovieDecoder::VideoWidth() const { return HasVideo() ? impl_->video.codec->width : 0; }
int MovieDecoder::VideoHeight() const { return HasVideo() ? impl_->video.codec->height : 0; }
int MovieDecoder::AudioRate() const { return HasAudio() ? impl_->audio.codec->sample_rate : 0; }

// Turns sound on. Sound packets read before this call are already dropped, so it belongs before
// the first Next if the sound is to be complete. A rate or channel count out of range turns sound
// off.
void MovieDecoder::SetAudioOutput(int rate, int channels) {
    if (!HasAudio()) return;
    Impl& m = *impl_;
    if (rate < kMinRate || rate > kMaxRate || channels < 1 || channels > 2) {
        m.audio.done = true;
        return;
    }
    // ConvertSound compares only the input side, so a changed output must free the resampler here
    // to have a new one built.
    if (rate != m.outRate || channels != m.outChannels) swr_free(&m.resampler);
    m.outRate = rate;
    m.outChannels = channels;
    // After the end no more packets come, so sound that was off stays off.
    if (!m.ended) m.audio.done = false;
}

// False at the end of the movie, and also when no movie is open or frame is null.
bool MovieDecoder::Next(DecodedFrame* frame) { return impl_ && frame && impl_->Next(frame); }

}  // namespace movie
