// What every caller of the audio sees: volume groups, the abstract sound, the descriptor handed
// to the device, the decoder interface of the sound files, the loader look-up by extension and
// the device with its three conveniences (load a sound, play a 2D or 3D one-shot by name).
//
// Volumes nest: a sound plays at its own volume times its group's and every enclosing group's.
// The descriptor's streamed flag also records who owns its source: while it is 0 the descriptor
// deletes the source with itself; while it is 1 the source belongs to whoever took it over.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/string.h"
#include "platform/win32/win32.h"

class vzSoundGroup;

// The common base of groups and sounds.
class vzSoundVolume {
public:
    vzSoundVolume() = default;
    // Leaves the parent group (nothing else is recomputed).
    virtual ~vzSoundVolume();
    vzSoundVolume(const vzSoundVolume&) = delete;
    vzSoundVolume& operator=(const vzSoundVolume&) = delete;

    virtual void SetVolume(float v) = 0;
    virtual float GetVolume() const = 0;

    vzSoundGroup* parent = nullptr;
    float volume = 1.0f;  // own volume
};

class vzSoundGroup : public vzSoundVolume {
public:
    vzSoundGroup() = default;
    // The children stay alive (they are not owned) and lose their parent.
    ~vzSoundGroup() override;

    // Stores v as is and re-applies every child's own volume, in list order.
    void SetVolume(float v) override;
    // Own volume x the parent's, or the own volume alone without a parent.
    float GetVolume() const override;

    void Add(vzSoundVolume* node);
    void Remove(vzSoundVolume* node);

    std::vector<vzSoundVolume*> children;
};

// A loaded sound; made by the device (vzAudio::LoadSound or CreateSound), released with
// vzAudio::DestroySound.
class vzSound : public vzSoundVolume {
public:
    // Clamped to 0..1; the effective volume is own x the parent group's.
    void SetVolume(float v) override = 0;
    // The own volume.
    float GetVolume() const override = 0;
    virtual vzSound* Clone() = 0;
    virtual void Play(bool loop) = 0;
    virtual void Stop() = 0;
    virtual void Rewind() = 0;
    virtual void StopAndRewind() = 0;
    // Playback-rate factor, clamped to 0.1..10.
    virtual void SetPitch(float f) = 0;
    virtual void SetIgnoreTimeScale(bool ignore) = 0;
    virtual void SetPriority(float priority) = 0;
    virtual void SetPosition(float seconds) = 0;
    virtual float GetPosition() = 0;
    virtual float GetLength() = 0;
    virtual bool IsPlaying() = 0;
    virtual void Disable3D() = 0;
    // Position and velocity 0, distances 0 and 1.
    virtual void Enable3D() = 0;
    // -1 (left) .. 1 (right), clamped; ignored while 3D.
    virtual void SetPan(float p) = 0;
    // Full volume up to min, silent from max.
    virtual void Set3DDistances(float minDistance, float maxDistance) = 0;
    virtual void Get3DDistances(float& minDistance, float& maxDistance) = 0;
    virtual void Set3DPosition(const vzVec3& position) = 0;
    // Stored only.
    virtual void Set3DVelocity(const vzVec3& velocity) = 0;
};

// A decoder of one sound file. The format is that of a WAVE "fmt " chunk.
class vzSoundSource {
public:
    vzSoundSource() = default;
    virtual ~vzSoundSource() = default;
    vzSoundSource(const vzSoundSource&) = delete;
    vzSoundSource& operator=(const vzSoundSource&) = delete;

    // Fills the buffer with n bytes and returns the number of bytes the file produced (the rest
    // is zero). At the end the source restarts while its loop count allows it.
    virtual int32_t Read(void* buffer, int32_t n) = 0;
    // 1 plays once, -1 repeats forever, n plays n times.
    virtual void SetLoopCount(int32_t count) = 0;
    virtual void Seek(float seconds) = 0;
    virtual float Tell() = 0;
    virtual float Length() = 0;

    // The audio can play the data: PCM of 1 or 2 channels of 8 or 16 bits, a sample rate and
    // byte rate within bounds, and some data. Anything else is a failed load.
    bool IsPlayable() const;

    vzString name;
    int32_t loopCount = 1;
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t bytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint32_t dataSize = 0;
};

// One second of silence: PCM, mono, 22050 Hz, 16 bits.
class vzSilentSource : public vzSoundSource {
public:
    vzSilentSource();
    int32_t Read(void* buffer, int32_t n) override;
    void SetLoopCount(int32_t) override {}
    void Seek(float) override {}
    float Tell() override { return 0.0f; }
    float Length() override { return 1.0f; }
};

// The descriptor of a sound handed to the device.
class vzSoundDesc {
public:
    vzSoundDesc() = default;
    // Deletes the source unless the streamed flag is 1.
    ~vzSoundDesc();
    vzSoundDesc(const vzSoundDesc&) = delete;
    vzSoundDesc& operator=(const vzSoundDesc&) = delete;

    vzString name;
    uint8_t is3D = 0;
    uint8_t streamed = 0;
    uint8_t third = 0;  // stored, read by no device
    vzSoundSource* source = nullptr;
};

// Makes sources for the files whose names end with one of its upper-case extensions.
class vzSoundLoader {
public:
    virtual ~vzSoundLoader() = default;
    // A new source for the descriptor's (resolved) name; returned even when the file is bad.
    virtual vzSoundSource* Create(const vzSoundDesc& desc) = 0;

    std::vector<vzString> extensions;
};

// The loaders of the Sound resource set, in the order they were added (the engine adds the WAV
// loader, then the Ogg Vorbis loader, at its pre-start, and adds the "Audio" folder to the Sound
// resource set).
std::vector<std::unique_ptr<vzSoundLoader>>& SoundLoaders();
// The first loader with an extension the upper-cased name ends with; null (and the log line
// "SoundFactory: Sound <name> cannot be decoded!") when none matches.
vzSoundLoader* FindLoader(const vzString& name);
// Resolves the name through the Sound resource set into the descriptor's name and makes its
// source; false when the name does not resolve or no loader knows it.
bool ResolveSound(const vzString& name, vzSoundDesc& desc);

// The optional owner of a one-shot: told when it has finished; its sound field points at the
// one-shot while it plays.
class vzSoundOwner {
public:
    virtual ~vzSoundOwner() = default;
    virtual void OnSoundEnd() = 0;

    vzSound* sound = nullptr;
};

// The audio device.
class vzAudio {
public:
    vzAudio() = default;
    virtual ~vzAudio() = default;
    vzAudio(const vzAudio&) = delete;
    vzAudio& operator=(const vzAudio&) = delete;

    // Opens the output for the application window; callers pass 0 first.
    virtual void Init(int32_t ignored, HWND window) = 0;
    virtual void BeginFrame() = 0;
    virtual void Update(float frameTime) = 0;
    virtual void EndFrame() = 0;
    virtual void SetMaxVoices(int32_t count) = 0;
    virtual vzSound* CreateSound(vzSoundDesc& desc) = 0;
    virtual void DestroySound(vzSound* sound) = 0;
    virtual void Play3D(vzSoundDesc& desc, const vzVec3& position, float minDistance, float maxDistance, float volume,
                        vzSoundOwner* owner) = 0;
    virtual void Play2D(vzSoundDesc& desc, float volume, vzSoundOwner* owner) = 0;
    virtual void ForgetOwner(vzSoundOwner* owner) = 0;
    // Muted while v is 0, on for any other value.
    virtual void SetMasterVolume(float v) = 0;
    virtual void SetTimeScale(float f) = 0;

    virtual void SetListenerPosition(const vzVec3& position) = 0;
    virtual void SetListenerOrientation(const vzQuat& orientation) = 0;
    virtual void SetListenerVelocity(const vzVec3& velocity) = 0;

    // A playable sound for the name; one second of silence named "Default" when the name does
    // not resolve or cannot be decoded. The caller releases it with DestroySound.
    vzSound* LoadSound(const vzString& name, bool is3D, bool streamed, bool third);
    // One-shots: nothing at a volume of 0 or less, nothing for a name that does not resolve.
    void PlaySound2D(const vzString& name, float volume, vzSoundOwner* owner);
    void PlaySound3D(const vzString& name, const vzVec3& position, float minDistance, float maxDistance, float volume,
                     vzSoundOwner* owner);
};

// The process-wide audio device (owned by the engine; null until it is set).
vzAudio* Audio();
void SetAudio(vzAudio* audio);
