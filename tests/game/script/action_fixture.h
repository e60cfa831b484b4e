// What the action-node tests share: a game module over the demo data (vehicles, sounds) and a
// temporary "Scripts" folder, missions built in memory and loaded through the script game, a
// flat ground for cars, and a recording audio device.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/audio/ogg_source.h"
#include "engine/audio/wav_source.h"
#include "engine/core/file_sources.h"
#include "engine/core/resource_set.h"
#include "engine/core/rand.h"
#include "engine/physics/geom.h"
#include "game/effects/game_effects.h"
#include "game/links/install.h"
#include "game/vehicles/car.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/game_entity.h"
#include "game/world/program_links.h"
#include "settings/profile.h"
#include "tests/game/script/script_fixture.h"
#include "tests/support/car_game.h"
#include "tests/support/quiet_audio.h"
#include "tests/support/temp_folder.h"

namespace actiontest {

using scripttest::TestScene;

// A sound without output that holds the last state it was given, for tests to read back. Nothing
// in it advances with time: a sound started without looping still reports playing long after its
// one second length, until Stop or StopAndRewind.
class RecordingSound : public testsupport::QuietSound {
public:
    void Play(bool loop) override {
        playing = true;
        looped = loop;
    }
    void Stop() override { playing = false; }
    void StopAndRewind() override { playing = false; }
    float GetLength() override { return 1.0f; }
    bool IsPlaying() override { return playing; }
    void Disable3D() override { spatial = false; }
    void Enable3D() override { spatial = true; }
    void Set3DDistances(float a, float b) override {
        nearDistance = a;
        farDistance = b;
    }
    void Get3DDistances(float& a, float& b) override {
        a = nearDistance;
        b = farDistance;
    }
    void Set3DPosition(const vzVec3& p) override { position = p; }

    vzString name;
    bool playing = false;
    bool looped = false;
    bool spatial = false;
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    vzVec3 position;
};

// Keeps every sound it made (live ones in `live`) and every one-shot it was asked to play.
class RecordingAudio : public testsupport::QuietAudio {
public:
    struct OneShot {
        vzString name;
        bool spatial = false;
        vzVec3 position;
        float volume = 0.0f;
    };
    // Frees the sounds nobody gave back. They don't count in `destroyed`, which covers
    // DestroySound only.
    ~RecordingAudio() override {
        for (RecordingSound* s : live) delete s;
    }
    vzSound* CreateSound(vzSoundDesc& desc) override {
        auto* sound = new RecordingSound();
        sound->name = desc.name;
        sound->spatial = desc.is3D != 0;
        // A streamed descriptor hands over its source, dropped here at once because nothing is
        // decoded. Otherwise the source stays with the descriptor.
        if (desc.streamed) Take(desc);
        live.push_back(sound);
        ++made;
        return sound;
    }
    // Looks the pointer up before touching it, so a second free, a null or a foreign pointer
    // raises `badFrees` and deletes nothing.
    void DestroySound(vzSound* sound) override {
        auto found = std::find(live.begin(), live.end(), sound);
        if (found == live.end()) {
            ++badFrees;
            return;
        }
        live.erase(found);
        delete sound;
        ++destroyed;
    }
    // The two unnamed floats are not recorded. The source is taken whatever `desc.streamed` says,
    // so the descriptor comes back without one.
    void Play3D(vzSoundDesc& desc, const vzVec3& p, float, float, float volume, vzSoundOwner*) override {
        oneShots.push_back({desc.name, true, p, volume});
        Take(desc);
    }
    void Play2D(vzSoundDesc& desc, float volume, vzSoundOwner*) override {
        oneShots.push_back({desc.name, false, {}, volume});
        Take(desc);
    }
    // A one-shot's source belongs to the device (the descriptor is streamed).
    static void Take(vzSoundDesc& desc) {
        delete desc.source;
        // Cleared so that a second Take on the same descriptor deletes null, which does nothing.
        desc.source = nullptr;
    }

    // Compares addresses only, so it may be asked about a sound already freed. A newer sound that
    // reuses the address also answers true.
    bool Alive(const vzSound* sound) const { return std::find(live.begin(), live.end(), sound) != live.end(); }

    std::vector<RecordingSound*> live;
    std::vector<OneShot> oneShots;
    // `made` minus `destroyed` equals the size of `live`: 3 made and 1 destroyed leave 2. Bad
    // frees change neither.
    int32_t made = 0;
    int32_t destroyed = 0;
    int32_t badFrees = 0;
};

// 75 steps make one second of game time, so 375 frames are 5 seconds.
constexpr float kStep = 1.0f / 75.0f;

class ActionTest : public scripttest::MissionFolderTest {
protected:
    void SetUp() override {
        ReadFolderThenDemoData();
        FileSources::Instance().Append(std::make_unique<vzArchiveSource>(u"Data.VZP", QZ_DEMO_DATA));
        // The list is shared by the whole process; emptying it keeps out definitions another test
        // left.
        VehicleDefs().clear();
        LoadVehicleDefs(true);
        InstallGameLinks(kEffectsLinks);
        // The sound look-up the engine sets up at its start.
        if (SoundLoaders().empty()) {
            // TearDown leaves the loaders and the sound folder in place, hence the checks that
            // keep a later test from adding them twice.
            SoundLoaders().push_back(std::make_unique<vzWavLoader>());
            SoundLoaders().push_back(std::make_unique<vzOggLoader>());
        }
        auto& soundFolders = SoundResources().folders;
        if (std::find(soundFolders.begin(), soundFolders.end(), vzString(u"Audio")) == soundFolders.end())
            SoundResources().AddFolder(u"Audio");
        // Swapped before the base set-up, so that sounds requested there through Audio() already
        // reach the recorder.
        previousAudio_ = Audio();
        SetAudio(&audio);
        gametest::GameTest::SetUp();
        RegisterNodeFactories();
        InstallGameLinks(kScriptLinks);  // the game entity reads scripts
        CarHooks() = vzCarHooks{};
        // A fixed seed makes the engine's random draws repeat from run to run.
        vzSrand(1);
        // Needs the physics world, which exists only after the base set-up.
        ground = testsupport::AddFlatGround(game->world.physics);
    }
    void TearDown() override {
        if (game && game->container) {
            uint8_t unused = 0;
            // Lets the nodes remove what they created first; the loop below then deletes the cars
            // that no node took along.
            game->container->Broadcast(msg::vzTriggerDestroy.id, &unused, 1, 0);
            std::vector<vzObject*> cars;
            // Collected first, because deleting inside this loop would change the container being
            // walked.
            for (const auto& [key, object] : game->container->Objects())
                if (dynamic_cast<vzCar*>(object) != nullptr) cars.push_back(object);
            for (vzObject* car : cars) game->container->Delete(car);
        }
        // The plane belongs to the game's physics world, so it goes before the base tear-down ends
        // the game.
        ground.reset();
        gametest::GameTest::TearDown();
        // Put back only after the game is gone, so sounds released during its tear-down return to
        // the device that made them.
        SetAudio(previousAudio_);
        EffectsService() = vzEffectsService{};
        VehicleDefs().clear();
        FileSources::Instance().Clear();
    }

    RecordingAudio audio;
    std::unique_ptr<vzGeomPlane> ground;

private:
    vzAudio* previousAudio_ = nullptr;
};

// An action test whose effect sounds play in a group of its own at the effects volume 0.6; the
// player's volume is put back afterwards.
class EffectSoundTest : public ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        EffectSoundGroup() = &effects;
        savedEffectsVolume_ = Profile().options.effectsVolume.value;
        Profile().options.effectsVolume.value = 0.6f;
    }
    // The base runs first, while the group pointer is still valid for sounds being released. The
    // pointer is then cleared because `effects` dies with the fixture.
    void TearDown() override {
        ActionTest::TearDown();
        EffectSoundGroup() = nullptr;
        Profile().options.effectsVolume.value = savedEffectsVolume_;
    }

    vzSoundGroup effects;

private:
    float savedEffectsVolume_ = 0.6f;
};

}  // namespace actiontest
