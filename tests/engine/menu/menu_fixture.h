// What the menu tests share: the demo data's sounds and language table through the file
// sources, an audio device that records the one-shots it is asked to play (by file name) and the
// sounds it makes, and a font whose every character is 9 units wide and 16 high.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/audio/wav_source.h"
#include "engine/core/file_sources.h"
#include "engine/core/language.h"
#include "engine/core/resource_set.h"
#include "engine/input/di8_input.h"
#include "engine/main/engine.h"
#include "engine/render/texture_manager.h"
#include "engine/menu/menu_page.h"
#include "engine/ui/font.h"
#include "platform/win32/window.h"
#include "tests/support/quiet_audio.h"
#include "tests/support/sdl_events.h"

namespace menutest {

// A made sound: records what is done to it.
class RecordedSound : public testsupport::QuietSound {
public:
    void Play(bool loop) override {
        ++plays;
        looping = loop;
        playing = true;
    }
    void Stop() override { playing = false; }
    void StopAndRewind() override { playing = false; }
    void SetPitch(float f) override { pitch = f; }
    float GetLength() override { return 1.0f; }
    bool IsPlaying() override { return playing; }
    void SetPan(float p) override { pan = p; }

    vzString name;
    int plays = 0;
    bool looping = false;
    bool playing = false;
    float pitch = 1.0f;
    float pan = 0.0f;
};

class RecordingAudio : public testsupport::QuietAudio {
public:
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
    // The one-shot's file name, upper case ("MENUMOVE.WAV").
    void Play2D(vzSoundDesc& desc, float volume, vzSoundOwner* owner) override {
        std::string n = NarrowFromWide(desc.name);
        n = n.substr(n.find_last_of("\\/") + 1);
        for (char& c : n) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        played.push_back(n);
        volumes.push_back(volume);
        QuietAudio::Play2D(desc, volume, owner);
    }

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

// The input device with the cursor at a point of the test's choosing, in an 800x600 window.
class CursorInput : public DI8Input {
public:
    vzIntPoint systemCursor{799, 599};

protected:
    bool ReadWindow(vzIntPoint& topLeft, vzIntPoint& size, vzIntPoint& cursor) override {
        topLeft = {0, 0};
        size = {800, 600};
        cursor = systemCursor;
        return true;
    }
};

// The demo data, the real input device on a hidden 800x600 window, the recording audio and the
// fixed font, made the engine's (no video) by OpenDevices and taken back by CloseDevices.
class DevicesTest : public ::testing::Test {
protected:
    void OpenDevices(const char* title) {
        UseDemoData();
        window_ = testsupport::OpenInputWindow(title, 800, 600);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        record_.window = window_;
        input.Init(&record_, false);
        vzEngine& e = Engine();
        e.input = &input;
        e.audio = &audio;
        SetAudio(&audio);
        e.defaultFont = &font;
        e.video = nullptr;
        e.spriteRenderer = nullptr;
    }
    void CloseDevices() {
        vzEngine& e = Engine();
        e.input = nullptr;
        e.audio = nullptr;
        SetAudio(nullptr);
        e.defaultFont = nullptr;
        input.Shutdown();
        SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    SDL_Window* window_ = nullptr;
    WindowRecord record_;
    CursorInput input;
    RecordingAudio audio;
    FixedFont font;
};

}  // namespace menutest
