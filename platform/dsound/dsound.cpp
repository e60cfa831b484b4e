/*
 * Plays 16-bit stereo rings through one SDL output device behind the IDirectSound8 and
 * IDirectSoundBuffer interfaces. A DirectSound object opens the device and creates Buffer objects;
 * both hold the same DeviceState, so a buffer may outlive the object that made it. Data goes from
 * the caller into a shadow copy (Lock), on into the ring (Unlock), then through MixInto into a
 * 32-bit sum that AudioCallback clamps for SDL. A cooperative level must be set before buffers are
 * created. The state's mutex orders callers against SDL's audio thread and is released before a
 * device is closed.
 */
#include "platform/dsound/dsound.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/dsound/dsound_testing.h"

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr DWORD kFrameBytes = 4;
constexpr int kCallbackFrames = 512;  // 11.6 ms: the play cursor moves in steps of 2048 bytes
// 8192 frames, about 186 ms at 44100 Hz. Like the secondary sizes it is a multiple of kFrameBytes,
// which MixInto relies on.
constexpr DWORD kPrimaryBytes = 32768;

class Buffer;

// What the SDL callback and the buffers share; every field is guarded by mutex.
struct DeviceState {
    std::mutex mutex;
    SDL_AudioDeviceID device = 0;
    bool lost = false;
    bool alive = true;  // the DirectSound object exists (only it closes the SDL device)
    DWORD level = 0;
    // Not owning: CreateSoundBuffer enters a buffer here and the buffer's destructor takes it out
    // again.
    std::vector<Buffer*> buffers;
    Buffer* primary = nullptr;
    // One sum per 16-bit sample. As a member it keeps its capacity, so the audio thread allocates
    // only when a callback is larger than those before.
    std::vector<int32_t> mix;
};

void AudioCallback(void* user, Uint8* stream, int length);

// Under the state's mutex: true once the SDL device has gone (unplugged or closed).
bool Lost(DeviceState& s) {
    // The result latches in lost, so it stays true after the id has been set to 0, until Restore
    // succeeds. A device of 0 alone does not count as lost.
    if (!s.lost && s.device != 0 && SDL_GetAudioDeviceStatus(s.device) == SDL_AUDIO_STOPPED) s.lost = true;
    return s.lost;
}

SDL_AudioDeviceID OpenDevice(DeviceState* state) {
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16LSB;
    want.channels = kChannels;
    want.samples = kCallbackFrames;
    want.callback = &AudioCallback;
    want.userdata = state;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware takes.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    // SDL opens devices paused. From here on the callback may run, even before the caller has
    // stored the id, so it must not depend on DeviceState::device.
    if (id != 0) SDL_PauseAudioDevice(id, 0);
    return id;
}

bool IsOutputFormat(const WAVEFORMATEX& f) {
    return f.wFormatTag == WAVE_FORMAT_PCM && f.nChannels == kChannels && f.nSamplesPerSec == kRate &&
           f.wBitsPerSample == 16 && f.nBlockAlign == kFrameBytes && f.nAvgBytesPerSec == kRate * kFrameBytes;
}

// Tells a malformed format from one that is merely not played: 8-bit mono at 22050 Hz (block 1,
// 22050 bytes a second) passes here but fails IsOutputFormat, so callers answer DSERR_BADFORMAT
// instead of DSERR_INVALIDPARAM.
bool IsValidPcm(const WAVEFORMATEX& f) {
    return f.wFormatTag == WAVE_FORMAT_PCM && f.nChannels >= 1 && f.nChannels <= 2 &&
           (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec >= 100 && f.nSamplesPerSec <= 200000 &&
           f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 && f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

class Buffer final : public IDirectSoundBuffer {
public:
    Buffer(std::shared_ptr<DeviceState> state, bool primary, DWORD flags, DWORD bytes)
        : state_(std::move(state)), primary_(primary), flags_(flags), ring_(bytes, 0), shadow_(bytes, 0) {}

    ULONG AddRef() override { return ++refs_; }
    // The last Release runs the destructor, which takes the state's mutex, so it must not be
    // called with that mutex held.
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT GetCaps(DSBCAPS* caps) override {
        if (!caps || caps->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
        caps->dwFlags = flags_;
        caps->dwBufferBytes = Size();
        caps->dwUnlockTransferRate = 0;
        caps->dwPlayCpuOverhead = 0;
        return DS_OK;
    }

    HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (Lost(*state_)) return DSERR_BUFFERLOST;
        if (playCursor) *playCursor = play_;
        if (writeCursor) *writeCursor = play_;
        return DS_OK;
    }

    HRESULT GetStatus(DWORD* status) override {
        if (!status) return DSERR_INVALIDPARAM;
        // Losing the device does not clear playing_: a looping buffer on a lost device reports
        // playing, looping and lost together (1 | 4 | 2 = 7).
        std::lock_guard<std::mutex> lock(state_->mutex);
        *status = (playing_ ? DSBSTATUS_PLAYING : 0) | (playing_ && looping_ ? DSBSTATUS_LOOPING : 0) |
                  (Lost(*state_) ? DSBSTATUS_BUFFERLOST : 0);
        return DS_OK;
    }

    HRESULT Lock(DWORD offset, DWORD bytes, void** region1, DWORD* bytes1, void** region2, DWORD* bytes2,
                 DWORD flags) override {
        if (!region1 || !bytes1) return DSERR_INVALIDPARAM;
        *region1 = nullptr;
        *bytes1 = 0;
        if (region2) *region2 = nullptr;
        if (bytes2) *bytes2 = 0;
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (Lost(*state_)) return DSERR_BUFFERLOST;
        if (primary_ && state_->level != DSSCL_WRITEPRIMARY) return DSERR_PRIOLEVELNEEDED;
        const DWORD size = Size();
        if (flags & DSBLOCK_FROMWRITECURSOR) offset = play_;
        if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
        // After this check offset + first cannot pass the end of the ring, and the sums in
        // Overlaps stay far below the DWORD limit because sizes end at DSBSIZE_MAX.
        if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
        // The part past the end wraps to the start: in a ring of 32768 bytes, 2048 bytes at offset
        // 32000 give a first region of 768 and a second of 1280.
        DWORD first = std::min(bytes, size - offset);
        DWORD second = bytes - first;
        if (!region2 || !bytes2) second = 0;  // no room for the wrapped part: the first region only
        // Several locks may be open at once as long as they share no byte. This also makes each
        // start offset unique, which Unlock needs to find its entry.
        for (const Range& r : locks_)
            if (Overlaps(r, offset, first) || (second && Overlaps(r, 0, second))) return DSERR_INVALIDCALL;
        // The shadow is refreshed from the ring first, so bytes the caller leaves unwritten go
        // back unchanged at Unlock.
        std::memcpy(shadow_.data() + offset, ring_.data() + offset, first);
        if (second) std::memcpy(shadow_.data(), ring_.data(), second);
        locks_.push_back(Range{offset, first, second});
        *region1 = shadow_.data() + offset;
        *bytes1 = first;
        if (second) {
            *region2 = shadow_.data();
            *bytes2 = second;
        }
        return DS_OK;
    }

    // Finds the lock by the address of its first region. The sizes may be smaller than those
    // locked, and then only that many bytes reach the ring. A size that is too large fails and
    // leaves the lock open. Loss of the device is not checked, so a lock taken before it can still
    // be completed.
    HRESULT Unlock(void* region1, DWORD bytes1, void* region2, DWORD bytes2) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        const uint8_t* p1 = static_cast<const uint8_t*>(region1);
        for (auto it = locks_.begin(); it != locks_.end(); ++it) {
            if (p1 != shadow_.data() + it->offset) continue;
            if (bytes1 > it->first || (region2 && (region2 != shadow_.data() || bytes2 > it->second)))
                return DSERR_INVALIDPARAM;
            std::memcpy(ring_.data() + it->offset, shadow_.data() + it->offset, bytes1);
            if (region2 && bytes2) std::memcpy(ring_.data(), shadow_.data(), bytes2);
            locks_.erase(it);
            return DS_OK;
        }
        return DSERR_INVALIDPARAM;
    }

    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override {
        if (reserved != 0 || priority != 0 || (flags & ~DSBPLAY_LOOPING)) return DSERR_INVALIDPARAM;
        if (primary_ && !(flags & DSBPLAY_LOOPING)) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (Lost(*state_)) return DSERR_BUFFERLOST;
        // The cursor is left alone: playback goes on from where Stop or SetCurrentPosition put it,
        // and a call on a playing buffer only changes the looping mode.
        playing_ = true;
        looping_ = (flags & DSBPLAY_LOOPING) != 0;
        return DS_OK;
    }

    HRESULT SetCurrentPosition(DWORD position) override {
        if (primary_) return DSERR_INVALIDCALL;
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (Lost(*state_)) return DSERR_BUFFERLOST;
        if (position >= Size()) return DSERR_INVALIDPARAM;
        // Rounds down to a whole frame (1023 becomes 1020), or the left and right samples would
        // change places in the mix.
        play_ = position - position % kFrameBytes;
        return DS_OK;
    }

    HRESULT SetFormat(const WAVEFORMATEX* format) override {
        if (!primary_) return DSERR_INVALIDCALL;
        if (!format || !IsValidPcm(*format)) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->level < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
        // Nothing is stored: the device format is fixed, so the call only tells whether the
        // requested format is that one.
        return IsOutputFormat(*format) ? DS_OK : DSERR_BADFORMAT;
    }

    HRESULT Stop() override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        playing_ = false;
        return DS_OK;
    }

    HRESULT Restore() override {
        SDL_AudioDeviceID old;
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            if (!Lost(*state_)) return DS_OK;
            // Only the DirectSound destructor closes the device for good, so one reopened after it
            // has run would never be closed.
            if (!state_->alive) return DSERR_BUFFERLOST;
            old = state_->device;
            state_->device = 0;
        }
        // Closed without the mutex: SDL waits for a running callback to end, and that callback may
        // itself be waiting for the mutex.
        if (old) SDL_CloseAudioDevice(old);
        const SDL_AudioDeviceID id = OpenDevice(state_.get());
        // lost is still true on this path, so Restore can be tried again later.
        if (id == 0) return DSERR_BUFFERLOST;
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->device = id;
        state_->lost = false;
        return DS_OK;
    }

    // Adds n bytes from the play cursor into the mix and advances it (under the state's mutex).
    void MixInto(int32_t* mix, DWORD bytes) {
        if (!playing_) return;
        const DWORD size = Size();
        const int16_t* samples = reinterpret_cast<const int16_t*>(ring_.data());
        DWORD done = 0;
        // Cursor, ring size and byte count are all multiples of a frame and the cursor stays below
        // the size, so each chunk is a nonzero number of frames. With size 4096, cursor 3072 and
        // 2048 bytes wanted, a looping buffer gives 1024 bytes, wraps, gives 1024 more and ends at
        // cursor 1024.
        while (done < bytes) {
            const DWORD chunk = std::min(bytes - done, size - play_);
            const int16_t* from = samples + play_ / 2;
            int32_t* to = mix + done / 2;
            for (DWORD i = 0; i < chunk / 2; ++i) to[i] += from[i];
            done += chunk;
            play_ += chunk;
            if (play_ >= size) {
                play_ = 0;
                // A one-shot buffer adds nothing to the rest of the mix and stops with its cursor
                // at 0, so the next Play starts from the beginning.
                if (!looping_) {
                    playing_ = false;
                    return;
                }
            }
        }
    }
    bool IsPrimary() const { return primary_; }

private:
    struct Range {
        DWORD offset, first, second;
    };
    static bool Overlaps(const Range& r, DWORD offset, DWORD bytes) {
        // Half-open ranges overlap when each starts before the other ends; an empty one hits
        // nothing. The wrapped part of a lock starts at 0.
        auto hit = [&](DWORD a, DWORD n) { return n && bytes && a < offset + bytes && offset < a + n; };
        return hit(r.offset, r.first) || hit(0, r.second);
    }

    ~Buffer() override {
        // Once the mutex is held no callback is mixing this buffer, and after the removal none can
        // find it.
        std::lock_guard<std::mutex> lock(state_->mutex);
        auto& list = state_->buffers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        if (state_->primary == this) state_->primary = nullptr;
    }
    DWORD Size() const { return static_cast<DWORD>(ring_.size()); }

    std::atomic<ULONG> refs_{1};
    std::shared_ptr<DeviceState> state_;
    bool primary_;
    DWORD flags_;
    std::vector<uint8_t> ring_;  // what the device plays
    std::vector<uint8_t> shadow_;  // what Lock hands out, copied into the ring by Unlock
    std::vector<Range> locks_;
    DWORD play_ = 0;
    bool playing_ = false;
    bool looping_ = false;
};

void AudioCallback(void* user, Uint8* stream, int length) {
    auto* state = static_cast<DeviceState*>(user);
    // Whole frames only: a length of 2050 gives 2048 bytes to mix, and the 2 left over are zeroed
    // at the end.
    const DWORD bytes = static_cast<DWORD>(length) & ~(kFrameBytes - 1);
    std::lock_guard<std::mutex> lock(state->mutex);
    state->mix.assign(bytes / 2, 0);
    // Either the primary plays or the secondaries do. The cursors of the group left out stand
    // still, even for buffers marked as playing.
    const bool primaryOnly = state->level == DSSCL_WRITEPRIMARY && state->primary;
    for (Buffer* b : state->buffers)
        if (b->IsPrimary() == primaryOnly) b->MixInto(state->mix.data(), bytes);
    // The sum is clamped once, after all buffers are added: 30000 + 10000 gives 32767 rather than
    // wrapping to a negative sample.
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    for (DWORD i = 0; i < bytes / 2; ++i)
        out[i] = static_cast<int16_t>(std::clamp<int32_t>(state->mix[i], -32768, 32767));
    if (static_cast<DWORD>(length) > bytes) std::memset(stream + bytes, 0, static_cast<size_t>(length) - bytes);
}

class DirectSound final : public IDirectSound8 {
public:
    DirectSound() : state_(std::make_shared<DeviceState>()) {}
    bool Open() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        // Set before the device is opened, so the destructor balances the SDL_InitSubSystem call
        // even when opening fails.
        audio_ = true;
        const SDL_AudioDeviceID id = OpenDevice(state_.get());
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->device = id;
        return id != 0;
    }

    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, LPDIRECTSOUNDBUFFER* out, IUnknown* outer) override {
        if (!out) return DSERR_INVALIDPARAM;
        *out = nullptr;
        if (outer) return DSERR_NOAGGREGATION;
        // Either size will do, because no field after lpwfxFormat is read.
        if (!desc || (desc->dwSize != sizeof(DSBUFFERDESC) && desc->dwSize != 36)) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->level == 0) return DSERR_INVALIDCALL;  // SetCooperativeLevel comes first
        Buffer* buffer = nullptr;
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
            if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
            // There is one primary per device: a further request returns the existing object with
            // one more reference, and its flags are ignored.
            if (state_->primary) {
                state_->primary->AddRef();
                *out = state_->primary;
                return DS_OK;
            }
            buffer = new Buffer(state_, true, desc->dwFlags, kPrimaryBytes);
            state_->primary = buffer;
        } else {
            const WAVEFORMATEX* f = desc->lpwfxFormat;
            if (!f || !IsValidPcm(*f)) return DSERR_INVALIDPARAM;
            if (!IsOutputFormat(*f)) return DSERR_BADFORMAT;
            if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX ||
                desc->dwBufferBytes % kFrameBytes != 0)
                return DSERR_INVALIDPARAM;
            // A secondary may ask for nearly 256 MB, and the shadow doubles that, so running out
            // of memory is reported as a result code.
            try {
                buffer = new Buffer(state_, false, desc->dwFlags, desc->dwBufferBytes);
            } catch (const std::bad_alloc&) {
                return DSERR_OUTOFMEMORY;
            }
        }
        state_->buffers.push_back(buffer);
        *out = buffer;
        return DS_OK;
    }

    HRESULT GetCaps(DSCAPS* caps) override {
        if (!caps || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
        caps->dwFlags = 0;
        caps->dwMinSecondarySampleRate = kRate;
        caps->dwMaxSecondarySampleRate = kRate;
        caps->dwPrimaryBuffers = 1;
        return DS_OK;
    }

    HRESULT SetCooperativeLevel(HWND, DWORD level) override {
        if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(state_->mutex);
        // The level belongs to the device, not to a buffer, and takes effect at the next callback.
        // The window is not used.
        state_->level = level;
        return DS_OK;
    }

    void LoseDevice() {
        SDL_AudioDeviceID id;
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            id = state_->device;
            state_->device = 0;
            // Set by hand because Lost cannot ask SDL about a device whose id is already 0.
            state_->lost = true;
        }
        if (id) SDL_CloseAudioDevice(id);
    }

private:
    ~DirectSound() override {
        SDL_AudioDeviceID id;
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            id = state_->device;
            state_->device = 0;
            state_->alive = false;
        }
        // The callback holds a bare pointer to the state, so the device must be closed before
        // state_ lets go of it, and before the audio subsystem is shut down.
        if (id) SDL_CloseAudioDevice(id);
        if (audio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    std::atomic<ULONG> refs_{1};
    std::shared_ptr<DeviceState> state_;
    bool audio_ = false;
};

}  // namespace

HRESULT DirectSoundCreate8(LPCGUID device, LPDIRECTSOUND8* out, IUnknown* outer) {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    if (device) return DSERR_NODRIVER;  // only the default device exists here
    auto* sound = new DirectSound();
    if (!sound->Open()) {
        // The destructor is private, so a failed object goes through Release, which also undoes
        // the audio initialisation.
        sound->Release();
        return DSERR_NODRIVER;
    }
    *out = sound;
    return DS_OK;
}

void SimulateAudioDeviceLoss(IDirectSound8* sound) {
    // The cast is unchecked: the pointer must come from DirectSoundCreate8.
    if (sound) static_cast<DirectSound*>(sound)->LoseDevice();
}
