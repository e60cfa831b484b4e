// An audio device and a sound that do nothing: every call is accepted and forgotten, a sound keeps
// only its own volume and its 3D distances. The recording fakes of the tests derive from them and
// override only what they record. Header only: for suites that link the audio library.
#pragma once

#include "engine/audio/audio.h"

namespace testsupport {

class QuietSound : public vzSound {
public:
    void SetVolume(float v) override { volume = v; }
    float GetVolume() const override { return volume; }
    vzSound* Clone() override { return nullptr; }
    void Play(bool) override {}
    void Stop() override {}
    void Rewind() override {}
    void StopAndRewind() override {}
    void SetPitch(float) override {}
    void SetIgnoreTimeScale(bool) override {}
    void SetPriority(float) override {}
    void SetPosition(float) override {}
    float GetPosition() override { return 0.0f; }
    float GetLength() override { return 0.0f; }
    bool IsPlaying() override { return false; }
    void Disable3D() override {}
    void Enable3D() override {}
    void SetPan(float) override {}
    void Set3DDistances(float minDistance, float maxDistance) override {
        minD = minDistance;
        maxD = maxDistance;
    }
    void Get3DDistances(float& minDistance, float& maxDistance) override {
        minDistance = minD;
        maxDistance = maxD;
    }
    void Set3DPosition(const vzVec3&) override {}
    void Set3DVelocity(const vzVec3&) override {}

    float minD = 0.0f;
    float maxD = 0.0f;
};

// Makes quiet sounds; a one-shot's source belongs to the device, which deletes it.
class QuietAudio : public vzAudio {
public:
    void Init(int32_t, HWND) override {}
    void BeginFrame() override {}
    void Update(float) override {}
    void EndFrame() override {}
    void SetMaxVoices(int32_t) override {}
    vzSound* CreateSound(vzSoundDesc&) override { return new QuietSound; }
    void DestroySound(vzSound* sound) override { delete sound; }
    void Play3D(vzSoundDesc& desc, const vzVec3&, float, float, float, vzSoundOwner*) override {
        delete desc.source;
        desc.source = nullptr;
    }
    void Play2D(vzSoundDesc& desc, float, vzSoundOwner*) override {
        delete desc.source;
        desc.source = nullptr;
    }
    void ForgetOwner(vzSoundOwner*) override {}
    void SetMasterVolume(float) override {}
    void SetTimeScale(float) override {}
    void SetListenerPosition(const vzVec3&) override {}
    void SetListenerOrientation(const vzQuat&) override {}
    void SetListenerVelocity(const vzVec3&) override {}
};

}  // namespace testsupport
