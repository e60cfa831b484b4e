// What the menu tests share: the demo data's sounds and language table through the file
// sources, an audio device that records the one-shots it is asked to play (by file name) and the
// sounds it makes, and a font whose every character is 9 units wide and 16 high.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/audio/wav_source.h"
#include "engine/core/file_sources.h"
#include "engine/core/language.h"
#include "engine/core/resource_set.h"
#include "engine/main/engine.h"
#include "engine/render/texture_manager.h"
#include "engine/menu/menu_page.h"
#include "engine/ui/font.h"

namespace menutest {

// A made sound: records what is done to it.
class RecordedSound : public vzSound {
public:
    void SetVolume(float v) override { volume = v; }
    float GetVolume() const override { return volume; }
    vzSound* Clone() override { return nullptr; }
    void Play(bool loop) override {
        ++plays;
        looping = loop;
        playing = true;
    }
    void Stop() override { playing = false; }
    void Rewind() override {}
    void StopAndRewind() override { playing = false; }
    void SetPitch(float f) override { pitch = f; }
    void SetIgnoreTimeScale(bool) override {}
    void SetPriority(float) override {}
    void SetPosition(float) override {}
    float GetPosition() override { return 0.0f; }
    float GetLength() override { return 1.0f; }
    bool IsPlaying() override { return playing; }
    void Disable3D() override {}
    void Enable3D() override {}
    void SetPan(float p) override { pan = p; }
    void Set3DDistances(float, float) override {}
    void Get3DDistances(float& a, float& b) override { a = b = 0.0f; }
    void Set3DPosition(const vzVec3&) override {}
    void Set3DVelocity(const vzVec3&) override {}

    vzString name;
    int plays = 0;
    bool looping = false;
    bool playing = false;
    float pitch = 1.0f;
    float pan = 0.0f;
};

class RecordingAudio : public vzAudio {
public:
    void Init(int32_t, HWND) override {}
    void BeginFrame() override {}
    void Update(float) override {}
    void EndFrame() override {}
    void SetMaxVoices(int32_t) override {}
    vzSound* CreateSound(vzSoundDesc& desc) override {
        auto* s = new RecordedSound;
        s->name = desc.name;
        made.push_back(s);
        return s;
    }
    void DestroySound(vzSound* sound) override {
        std::erase(made, sound);
        delete sound;
    }
    void Play3D(vzSoundDesc& desc, const vzVec3&, float, float, float, vzSoundOwner*) override { delete desc.source; }
    // The one-shot's file name, upper case ("MENUMOVE.WAV").
    void Play2D(vzSoundDesc& desc, float volume, vzSoundOwner*) override {
        std::string n = NarrowFromWide(desc.name);
        n = n.substr(n.find_last_of("\\/") + 1);
        for (char& c : n) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        played.push_back(n);
        volumes.push_back(volume);
        delete desc.source;
    }
    void ForgetOwner(vzSoundOwner*) override {}
    void SetMasterVolume(float) override {}
    void SetTimeScale(float) override {}
    void SetListenerPosition(const vzVec3&) override {}
    void SetListenerOrientation(const vzQuat&) override {}
    void SetListenerVelocity(const vzVec3&) override {}

    size_t Count(const std::string& name) const {
        return static_cast<size_t>(std::count(played.begin(), played.end(), name));
    }

    std::vector<std::string> played;
    std::vector<float> volumes;
    std::vector<vzSound*> made;
};

// Every character 9 units wide, size 16, no textures.
class FixedFont : public vzFont {
public:
    FixedFont() { size = 16; }
    void AddChars(const vzArray<char16_t>& chars) override {
        for (int32_t i = 0; i < chars.Count(); ++i) glyphs[chars[i]] = vzGlyph{nullptr, 0, 0, 9, 16, 9};
    }
};

// The demo data as file sources, its sounds, menu textures and shaders in their resource sets,
// the WAV and texture loaders and the English language table (key names).
inline void UseDemoData() {
    static const bool once = [] {
        SoundResources().AddFolder(u"Audio");
        TextureResources().AddFolder(u"Textures");
        TextureResources().AddFolder(u"Menu");
        ShaderResources().AddFolder(u"Shaders");
        SoundLoaders().push_back(std::make_unique<vzWavLoader>());
        RegisterTextureLoaders();
        return true;
    }();
    (void)once;
    FileSources::Instance().Reset(QZ_DEMO_DATA);
    vzLanguages::Instance().Table().clear();
    vzLanguage::Load(u"Misc\\English.VZL", vzLanguages::Instance().Table());
}

}  // namespace menutest
