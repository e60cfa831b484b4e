/*
 * Plays one movie per filter graph: a thread decodes units, waits for each one's time on a clock
 * derived from the wall clock, and hands pictures to a slot and sound to an SDL device. RenderFile
 * must succeed before Run, which starts the thread; Pause, Stop and the destructor go through
 * Halt, which joins it and notes the position. The slot is shared between the graph and a list
 * keyed by owner window, so GetMovieFrame can copy the newest picture without touching the graph.
 * Events pass through a queue with its own mutex, on which GetEvent and WaitForCompletion block.
 */
#include "platform/movie/dshow.h"

#include <SDL2/SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/movie/movie_decoder.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sound is queued this far ahead of its time, so the device never runs dry between pictures.
constexpr double kAudioLead = 0.25;
// A jump in time stamps larger than this is closed rather than waited out.
constexpr double kMaxGap = 5.0;

// Entry i is the UTF-16 code of byte 0x80 + i, so the position found in the table gives the byte:
// 0x2019 stands at index 18 and becomes 0x92.
constexpr uint16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The file name as the file system holds it: Windows-1252 bytes, '/' for '\'. False when a
// character has no Windows-1252 byte.
bool NarrowPath(LPCWSTR name, std::string* out) {
    out->clear();
    for (const char16_t* p = name; *p; ++p) {
        const char16_t c = *p;
        if (c == u'\\') {
            out->push_back('/');
        } else if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out->push_back(static_cast<char>(c));
        } else {
            const uint16_t* hit = std::find(std::begin(kCp1252High), std::end(kCp1252High), c);
            if (hit == std::end(kCp1252High)) return false;
            out->push_back(static_cast<char>(0x80 + (hit - kCp1252High)));
        }
    }
    return !out->empty();
}

// What a video window shows; the window layer reads it through GetMovieFrame.
struct FrameSlot {
    // Guards the fields below, which the playing thread and the window calls write and
    // GetMovieFrame reads.
    std::mutex mutex;
    uint64_t serial = 0;
    uint64_t count = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    LONG left = 0;
    LONG top = 0;
    LONG destWidth = 0;
    LONG destHeight = 0;
    LONG style = 0;
};

// Shared by the slots of all graphs, so a caller that keeps one MovieFrame across movies can't
// take a new movie's first picture for the one it already holds: after serial 40 in one movie, the
// next gets 41 or more.
std::atomic<uint64_t> g_frameSerial{0};
std::mutex g_ownersMutex;
// Callers hold g_ownersMutex. The vector is allocated once and never freed, so it stays valid
// while static objects are destroyed at exit.
std::vector<std::pair<HWND, std::shared_ptr<FrameSlot>>>& Owners() {
    static auto* owners = new std::vector<std::pair<HWND, std::shared_ptr<FrameSlot>>>();
    return *owners;
}

void DetachSlot(const std::shared_ptr<FrameSlot>& slot) {
    std::lock_guard<std::mutex> lock(g_ownersMutex);
    auto& owners = Owners();
    owners.erase(std::remove_if(owners.begin(), owners.end(), [&](const auto& e) { return e.second == slot; }),
                 owners.end());
}

struct Event {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
};

class FilterGraph final : public IGraphBuilder,
                          public IMediaControl,
                          public IMediaEventEx,
                          public IMediaSeeking,
                          public IVideoWindow,
                          public IBasicVideo,
                          public IBasicAudio {
public:
    FilterGraph() : slot_(std::make_shared<FrameSlot>()) {}

    // IUnknown
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The result of the atomic decrement is kept, so exactly one thread sees 0 and deletes;
        // reading refs_ again could touch a freed object.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // Each interface is a separate base with its own place inside the object, so the cast must
        // come before the pointer turns into void*; a plain this could give the caller the wrong
        // vtable.
        if (iid == IID_IGraphBuilder)
            *object = static_cast<IGraphBuilder*>(this);
        else if (iid == IID_IMediaControl)
            *object = static_cast<IMediaControl*>(this);
        else if (iid == IID_IMediaEventEx)
            *object = static_cast<IMediaEventEx*>(this);
        else if (iid == IID_IMediaEvent)
            *object = static_cast<IMediaEvent*>(this);
        else if (iid == IID_IMediaSeeking)
            *object = static_cast<IMediaSeeking*>(this);
        else if (iid == IID_IVideoWindow)
            *object = static_cast<IVideoWindow*>(this);
        else if (iid == IID_IBasicVideo)
            *object = static_cast<IBasicVideo*>(this);
        else if (iid == IID_IBasicAudio)
            *object = static_cast<IBasicAudio*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    // IGraphBuilder
    HRESULT RenderFile(LPCWSTR file, LPCWSTR) override {
        if (!file) return E_POINTER;
        std::lock_guard<std::mutex> control(controlMutex_);
        // A graph opens one movie in its life. A failed attempt leaves decoder_ empty, so another
        // file may be tried.
        if (decoder_) return VFW_E_WRONG_STATE;
        std::string path;
        if (!NarrowPath(file, &path)) return HRESULT_FILE_NOT_FOUND;
        struct stat info {};
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return HRESULT_FILE_NOT_FOUND;
        auto decoder = std::make_unique<movie::MovieDecoder>();
        if (!decoder->OpenFile(path)) return VFW_E_UNSUPPORTED_STREAM;
        if (decoder->HasAudio()) OpenAudio(decoder.get());
        if (!decoder->HasVideo() && audio_ == 0) {
            CloseAudio();
            return VFW_E_CANNOT_RENDER;
        }
        decoder_ = std::move(decoder);
        return S_OK;
    }

    // IMediaControl
    HRESULT Run() override {
        std::lock_guard<std::mutex> control(controlMutex_);
        if (!decoder_) return VFW_E_WRONG_STATE;
        if (state_ == State::Running) return S_OK;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The clock goes on from position_: after a pause at 12.5 s, mediaStart_ is 12.5 and
            // two seconds later the clock reads 14.5. This must be done before the thread starts,
            // or WaitForMedia would see the old stop_ and return at once.
            wallStart_ = Clock::now();
            mediaStart_ = position_;
            stop_ = false;
        }
        if (audio_) SDL_PauseAudioDevice(audio_, 0);
        thread_ = std::thread([this] { Play(); });
        state_ = State::Running;
        return S_OK;
    }
    HRESULT Pause() override {
        std::lock_guard<std::mutex> control(controlMutex_);
        if (!decoder_) return VFW_E_WRONG_STATE;
        Halt(State::Paused);
        return S_OK;
    }
    HRESULT Stop() override {
        std::lock_guard<std::mutex> control(controlMutex_);
        Halt(State::Stopped);
        return S_OK;
    }

    // IMediaEvent
    HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeout) override {
        if (!code || !param1 || !param2) return E_POINTER;
        std::unique_lock<std::mutex> lock(eventMutex_);
        if (!WaitEvents(lock, timeout, [this] { return !events_.empty(); })) {
            *code = 0;
            *param1 = *param2 = 0;
            return E_ABORT;
        }
        const Event e = events_.front();
        events_.pop_front();
        // With the queued repaint taken, the next picture may post one again.
        if (e.code == EC_REPAINT) repaintQueued_ = false;
        *code = e.code;
        *param1 = e.param1;
        *param2 = e.param2;
        return S_OK;
    }
    HRESULT WaitForCompletion(LONG timeout, LONG* code) override {
        if (!code) return E_POINTER;
        std::unique_lock<std::mutex> lock(eventMutex_);
        // Looks at complete_ and leaves the queue alone, so EC_COMPLETE can still be fetched with
        // GetEvent. complete_ is never cleared, so later calls return at once.
        if (!WaitEvents(lock, timeout, [this] { return complete_; })) {
            *code = 0;
            return E_ABORT;
        }
        *code = EC_COMPLETE;
        return S_OK;
    }
    HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }

    // IVideoWindow
    HRESULT put_Owner(OAHWND owner) override {
        // Detaching comes before the lock below because DetachSlot takes the same mutex. It also
        // keeps the slot to one owner at most.
        DetachSlot(slot_);
        if (owner == 0) return S_OK;
        const HWND window = reinterpret_cast<HWND>(owner);
        std::lock_guard<std::mutex> lock(g_ownersMutex);
        auto& owners = Owners();
        // The newest movie shown in a window replaces any other one there.
        owners.erase(std::remove_if(owners.begin(), owners.end(), [&](const auto& e) { return e.first == window; }),
                     owners.end());
        owners.emplace_back(window, slot_);
        return S_OK;
    }
    HRESULT put_WindowStyle(LONG style) override {
        std::lock_guard<std::mutex> lock(slot_->mutex);
        slot_->style = style;
        return S_OK;
    }
    HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override {
        if (width < 0 || height < 0) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(slot_->mutex);
        slot_->left = left;
        slot_->top = top;
        slot_->destWidth = width;
        slot_->destHeight = height;
        return S_OK;
    }

    // IBasicAudio
    HRESULT put_Volume(LONG volume) override {
        if (volume < -10000 || volume > 0) return E_INVALIDARG;
        volume_ = volume;
        return S_OK;
    }

private:
    enum class State { Stopped, Paused, Running };

    // Reached through Release alone. The thread uses the decoder, the device and the slot, so it
    // is joined before they go; destroying a joinable std::thread would also end the program. The
    // inner scope unlocks controlMutex_ before the mutex itself is destroyed.
    ~FilterGraph() override {
        {
            std::lock_guard<std::mutex> control(controlMutex_);
            Halt(State::Stopped);
        }
        DetachSlot(slot_);
        decoder_.reset();
        CloseAudio();
    }

    void OpenAudio(movie::MovieDecoder* decoder) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
        audioSubsystem_ = true;
        SDL_AudioSpec want{};
        // The device follows the file's rate within 8000 to 48000 Hz: a 96000 Hz track plays at
        // 48000, and the decoder resamples to that.
        want.freq = std::clamp(decoder->AudioRate(), 8000, 48000);
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the device takes.
        audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (audio_ == 0) {
            CloseAudio();
            return;
        }
        // Until this call the decoder gives out no sound, so a graph without a device gets
        // pictures only.
        decoder->SetAudioOutput(want.freq, 2);
    }

    void CloseAudio() {
        if (audio_) SDL_CloseAudioDevice(audio_);
        audio_ = 0;
        if (audioSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audioSubsystem_ = false;
    }

    // Stops the playing thread (under controlMutex_) and keeps the position for the next Run.
    void Halt(State next) {
        // Joining under controlMutex_ can't deadlock, since the playing thread never takes that
        // mutex.
        if (state_ == State::Running) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Set under mutex_, so it can't slip in between the check of stop_ in WaitForMedia
                // and its wait, where the wake-up would be lost.
                stop_ = true;
                position_ = mediaStart_ + std::chrono::duration<double>(Clock::now() - wallStart_).count();
            }
            wake_.notify_all();
            if (thread_.joinable()) thread_.join();
            if (audio_) SDL_PauseAudioDevice(audio_, 1);
        }
        state_ = next;
    }

    template <class Ready>
    bool WaitEvents(std::unique_lock<std::mutex>& lock, LONG timeout, Ready ready) {
        if (timeout < 0) {
            events_cv_.wait(lock, ready);
            return true;
        }
        return events_cv_.wait_for(lock, std::chrono::milliseconds(timeout), ready);
    }

    void Post(LONG code) {
        {
            std::lock_guard<std::mutex> lock(eventMutex_);
            // A picture waiting to be drawn is announced once, however many came meanwhile.
            if (code == EC_REPAINT && repaintQueued_) return;
            events_.push_back(Event{code, 0, 0});
            if (code == EC_COMPLETE) complete_ = true;
            if (code == EC_REPAINT) repaintQueued_ = true;
        }
        events_cv_.notify_all();
    }

    // Waits until the movie's clock reaches time t; false when told to stop.
    bool WaitForMedia(double t) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (stop_) return false;
            const Clock::time_point now = Clock::now();
            const double media = mediaStart_ + std::chrono::duration<double>(now - wallStart_).count();
            if (t <= media) return true;
            // With the clock at 2.0, a unit due at 10.0 is 8 s ahead, so the clock is set to 10.0;
            // one due at 6.0 is waited for. One clock serves both streams, so the jump moves
            // picture and sound together.
            if (t - media > kMaxGap) {
                mediaStart_ = t;
                wallStart_ = now;
                return true;
            }
            wake_.wait_until(
                lock, now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t - media)));
        }
    }

    void Present(movie::DecodedFrame& f) {
        if (f.video) {
            {
                std::lock_guard<std::mutex> lock(slot_->mutex);
                slot_->width = f.width;
                slot_->height = f.height;
                // The swap keeps the lock short; the previous picture's buffer leaves with f and
                // is freed outside the lock.
                slot_->rgba.swap(f.data);
                slot_->serial = ++g_frameSerial;
                ++slot_->count;
            }
            Post(EC_REPAINT);
            return;
        }
        if (!audio_ || f.data.empty()) return;
        const LONG volume = volume_;
        if (volume != 0) {
            // Hundredths of a decibel become a factor on the amplitude: -600 is -6 dB and gives
            // about 0.5; -10000 gives 0.00001, which rounds every 16-bit sample to 0.
            const double gain = std::pow(10.0, volume / 2000.0);
            auto* samples = reinterpret_cast<int16_t*>(f.data.data());
            for (size_t i = 0; i < f.data.size() / 2; ++i)
                samples[i] = static_cast<int16_t>(std::lround(samples[i] * gain));
        }
        SDL_QueueAudio(audio_, f.data.data(), static_cast<Uint32>(f.data.size()));
    }

    // The playing thread: decode, wait for each unit's time, hand it out; at the end let the
    // last picture and the queued sound play out and post EC_COMPLETE.
    void Play() {
        for (;;) {
            if (!pending_ && !ended_) {
                movie::DecodedFrame f;
                if (decoder_->Next(&f))
                    pending_ = std::move(f);
                else
                    ended_ = true;
            }
            if (pending_) {
                // When stopped here, the unit stays in pending_ and is the first one handed out
                // after the next Run.
                if (!WaitForMedia(pending_->time - (pending_->video ? 0.0 : kAudioLead))) return;
                // Units need not come in the order they end, so the latest end is kept: sound
                // lasting to 10.0 s holds back EC_COMPLETE although the last picture ended at
                // 9.54.
                endTime_ = std::max(endTime_, pending_->time + pending_->duration);
                Present(*pending_);
                pending_.reset();
                continue;
            }
            if (!WaitForMedia(endTime_)) return;
            Post(EC_COMPLETE);
            return;
        }
    }

    // Starts at 1: CoCreateInstance holds that reference until QueryInterface has added the
    // caller's.
    std::atomic<ULONG> refs_{1};
    std::mutex controlMutex_;  // one control call at a time
    State state_ = State::Stopped;
    std::unique_ptr<movie::MovieDecoder> decoder_;
    SDL_AudioDeviceID audio_ = 0;
    bool audioSubsystem_ = false;
    std::atomic<LONG> volume_{0};
    std::shared_ptr<FrameSlot> slot_;

    // The playing thread; the fields below the mutex belong to it while it runs.
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    Clock::time_point wallStart_;
    double mediaStart_ = 0.0;
    double position_ = 0.0;
    std::optional<movie::DecodedFrame> pending_;
    bool ended_ = false;
    double endTime_ = 0.0;

    std::mutex eventMutex_;
    std::condition_variable events_cv_;
    std::deque<Event> events_;
    bool complete_ = false;
    bool repaintQueued_ = false;  // an EC_REPAINT is in events_
};

}  // namespace

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!(clsid == CLSID_FilterGraph) || !(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    auto* graph = new FilterGraph();
    const HRESULT hr = graph->QueryInterface(iid, object);
    // Drops the creating reference. On success the caller's is left; on E_NOINTERFACE the count
    // falls to 0 and the graph is deleted.
    graph->Release();
    return hr;
}

bool GetMovieFrame(HWND owner, MovieFrame* frame) {
    if (!owner || !frame) return false;
    // The copied pointer keeps the slot alive after g_ownersMutex is released, even if the graph
    // goes away meanwhile, and the two mutexes are never held at once.
    std::shared_ptr<FrameSlot> slot;
    {
        std::lock_guard<std::mutex> lock(g_ownersMutex);
        for (const auto& e : Owners())
            if (e.first == owner) slot = e.second;
    }
    if (!slot) return false;
    std::lock_guard<std::mutex> lock(slot->mutex);
    frame->left = slot->left;
    frame->top = slot->top;
    frame->destWidth = slot->destWidth;
    frame->destHeight = slot->destHeight;
    frame->style = slot->style;
    // The placement is filled in before this test, so a moved rectangle reaches the caller even
    // when the result is false.
    if (slot->serial == 0 || slot->serial == frame->serial) return false;
    frame->serial = slot->serial;
    frame->count = slot->count;
    frame->width = slot->width;
    frame->height = slot->height;
    frame->rgba = slot->rgba;
    return true;
}
