// The DirectSound 8 audio device. It mixes in software: DirectSound gives it one looping 16-bit
// stereo 44100 Hz buffer of 32768 bytes, and a device thread refills it about every 10 ms with
// the sum of all playing sounds, each resampled, panned and scaled by its volume.
//
// Threads: the device thread (time-critical; takes only the mixer lock), four playback-slot
// threads that decode and start one-shots so that the caller never waits for a file, and one
// decoding thread per streamed sound that refills its one-second ring from the file. Lock
// order: device lock, then a stream decoder's lock, then the mixer lock. Every thread is joined
// before what it uses is freed.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/thread.h"
#include "platform/dsound/dsound.h"

class DS8Audio;
class DS8Mixer;

// Decoded samples shared by the sounds of one file (or the ring of one streamed sound).
struct DS8SoundData {
    std::vector<uint8_t> samples;
    int32_t frameCount = 0;
    int32_t sampleRate = 0;
    int32_t useCount = 0;  // sounds that reference it
    bool stereo = false;
    bool sixteenBit = false;

    // 4 bytes for 16-bit stereo, 2 for 16-bit mono or 8-bit stereo, 1 for 8-bit mono.
    int32_t FrameSize() const { return (sixteenBit ? 2 : 1) * (stereo ? 2 : 1); }
};

enum class DS8Routine : uint8_t { SilentAdvance, Mono16, Stereo16 };

// The mixing state of one sound. The fields the device thread reads are written under the
// mixer lock.
struct DS8Channel {
    // Gains from volume v and pan p: left v x (1 - max(p, 0)), right v x (1 + min(p, 0)), each
    // x 65535; a volume of 0 or less (or 8-bit data, which is not mixed) advances silently.
    void SetVolumeAndPan(float v, float p);

    DS8SoundData* data = nullptr;
    float volume = 1.0f;
    float pan = 0.0f;
    float priority = 0.0f;
    int32_t leftGain = 0;
    int32_t rightGain = 0;
    float pitch = 1.0f;
    int32_t loopCount = 1;  // 1 plays once; -1 (or anything that never reaches 1) repeats
    int32_t position = 0;  // frames
    DS8Routine routine = DS8Routine::SilentAdvance;
    bool inMixer = false;  // in the mixer's active list: the sound plays
    bool ignoreTimeScale = false;
};

class DS8Mixer {
public:
    // Mixes the active channels into a region of 16-bit stereo output of the given byte count
    // (a multiple of 4), under the mixer lock. Beyond the maximum, the channels of the lowest
    // priority (then volume) only advance; channels that end leave the active list.
    void MixRegion(void* region, int32_t bytes);
    // Under the mixer lock (held by the caller).
    void Add(DS8Channel* channel);
    void Remove(DS8Channel* channel);

    std::vector<int32_t> mix;  // left, right accumulators per frame
    int32_t frames = 0;
    std::vector<DS8Channel*> finished;
    std::vector<DS8Channel*> active;
    vzCriticalSection lock;
    int32_t outputRate = 44100;
    int32_t outputBytesPerSecond = 176400;
    int32_t maxChannels = 64;
    float timeScale = 1.0f;
    bool mute = false;

private:
    // True when the channel has ended.
    bool Run(DS8Channel& channel, bool audible);
};

struct DS8Sound3D {
    vzVec3 position;
    vzVec3 velocity;
    float minDistance = 0.0f;
    float maxDistance = 1.0f;
    float maxDistanceSquared = 1.0f;
};

struct DS8StreamDecoder;

class DS8Sound : public vzSound {
public:
    explicit DS8Sound(DS8Audio* device);
    // Stops the sound, ends its decoding thread (joined), releases its data.
    ~DS8Sound() override;

    void SetVolume(float v) override;
    float GetVolume() const override { return volume; }
    vzSound* Clone() override;
    void Play(bool loop) override;
    void Stop() override;
    void Rewind() override;
    void StopAndRewind() override;
    void SetPitch(float f) override;
    void SetIgnoreTimeScale(bool ignore) override;
    void SetPriority(float priority) override;
    void SetPosition(float seconds) override;
    float GetPosition() override;
    float GetLength() override;
    bool IsPlaying() override;
    void Disable3D() override;
    void Enable3D() override;
    void SetPan(float p) override;
    void Set3DDistances(float minDistance, float maxDistance) override;
    void Get3DDistances(float& minDistance, float& maxDistance) override;
    void Set3DPosition(const vzVec3& position) override;
    void Set3DVelocity(const vzVec3& velocity) override;

    // The channel on the data (use count + 1): priority 0, volume 1, pan 0, pitch 1, position 0.
    void InitChannel(DS8SoundData* data);
    // Gain and pan against the listener (mixer lock held by the caller).
    void Update3D();

    DS8Audio* device;
    DS8Channel channel;
    DS8StreamDecoder* decoder = nullptr;
    float effectiveVolume = 1.0f;
    float pitch = 1.0f;
    DS8Sound3D* sound3D = nullptr;
};

// The refill state of a streamed sound; its thread owns the source and deletes it when it ends.
struct DS8StreamDecoder {
    int32_t write = 0;  // frames; guarded by the mixer lock
    std::atomic<bool> run{true};
    DS8Sound* sound = nullptr;
    vzSoundSource* source = nullptr;
    vzCriticalSection lock;  // a refill and a seek never overlap
    vzEvent stop{false};  // wakes the thread when it should end
    vzThread* thread = nullptr;
    std::vector<uint8_t> scratch;  // decoded bytes before they go into the ring
};

struct DS8PlaybackSlot {
    DS8Audio* device = nullptr;
    DS8Sound* sound = nullptr;
    vzSoundSource* source = nullptr;
    vzEvent wake{true};
    vzSoundOwner* owner = nullptr;
    std::atomic<bool> idle{false};
    std::atomic<bool> quit{false};
    vzThread* thread = nullptr;
};

class DS8Audio : public vzAudio {
public:
    DS8Audio();
    ~DS8Audio() override;

    void Init(int32_t ignored, HWND window) override;
    void BeginFrame() override {}
    void Update(float frameTime) override;
    void EndFrame() override {}
    void SetMaxVoices(int32_t count) override;
    vzSound* CreateSound(vzSoundDesc& desc) override;
    void DestroySound(vzSound* sound) override;
    void Play3D(vzSoundDesc& desc, const vzVec3& position, float minDistance, float maxDistance, float volume,
                vzSoundOwner* owner) override;
    void Play2D(vzSoundDesc& desc, float volume, vzSoundOwner* owner) override;
    void ForgetOwner(vzSoundOwner* owner) override;
    void SetMasterVolume(float v) override;
    void SetTimeScale(float f) override;

    void SetListenerPosition(const vzVec3& position) override;
    void SetListenerOrientation(const vzQuat& orientation) override;
    void SetListenerVelocity(const vzVec3& velocity) override;

    DS8Mixer& Mixer() { return mixer_; }
    vzCriticalSection& DeviceLock() { return lock_; }
    // True once Init has opened DirectSound.
    bool HasOutput() const { return sound_ != nullptr; }
    // The number of sample-cache entries and one-shots (for tests).
    size_t CacheCount();
    size_t OneShotCount();

private:
    friend class DS8Sound;
    struct CacheEntry {
        vzString name;
        DS8SoundData* data;
    };
    struct OneShot {
        DS8Sound* sound;
        vzSoundOwner* owner;
    };

    static uint32_t DeviceThread(vzThread* self, void* parameter);
    static uint32_t SlotThread(vzThread* self, void* parameter);
    static uint32_t DecoderThread(vzThread* self, void* parameter);
    void Refill();
    // Under the device lock: the cached data of the name, or new data decoded from the source.
    DS8SoundData* CachedData(const vzString& name, vzSoundSource* source);
    void ReleaseUnusedEntry();
    void PlayOneShot(vzSoundDesc& desc, float volume, vzSoundOwner* owner, const vzVec3* position, float minDistance,
                     float maxDistance);

    IDirectSound8* sound_ = nullptr;
    IDirectSoundBuffer* primary_ = nullptr;
    IDirectSoundBuffer* stream_ = nullptr;
    int32_t streamSize_ = 32768;
    std::vector<CacheEntry> cache_;
    std::vector<DS8Sound*> sounds_;
    std::vector<OneShot> oneShots_;
    vzCriticalSection lock_;
    DS8PlaybackSlot slots_[4];
    DS8Mixer mixer_;
    vzVec3 listenerPosition_;
    vzMatrix listenerOrientation_;
    vzVec3 listenerVelocity_;
    std::atomic<bool> run_{false};
    vzThread* deviceThread_ = nullptr;
};

// Makes sample data from a source: one zeroed second for a streamed sound, else the whole
// decoded file. A source the mixer cannot play gives one second of silence.
DS8SoundData* MakeSoundData(vzSoundSource* source, bool streamed);

vzAudio* CreateDS8Audio();
