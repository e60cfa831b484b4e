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
#include "tests/game/script/script_fixture.h"
#include "tests/support/temp_folder.h"

namespace actiontest {

using scripttest::TestScene;

class RecordingSound : public vzSound {
public:
    void SetVolume(float v) override { volume = v; }
    float GetVolume() const override { return volume; }
    vzSound* Clone() override { return nullptr; }
    void Play(bool loop) override {
        playing = true;
        looped = loop;
    }
    void Stop() override { playing = false; }
    void Rewind() override {}
    void StopAndRewind() override { playing = false; }
    void SetPitch(float) override {}
    void SetIgnoreTimeScale(bool) override {}
    void SetPriority(float) override {}
    void SetPosition(float) override {}
    float GetPosition() override { return 0.0f; }
    float GetLength() override { return 1.0f; }
    bool IsPlaying() override { return playing; }
    void Disable3D() override { spatial = false; }
    void Enable3D() override { spatial = true; }
    void SetPan(float) override {}
    void Set3DDistances(float a, float b) override {
        nearDistance = a;
        farDistance = b;
    }
    void Get3DDistances(float& a, float& b) override {
        a = nearDistance;
        b = farDistance;
    }
    void Set3DPosition(const vzVec3& p) override { position = p; }
    void Set3DVelocity(const vzVec3&) override {}

    vzString name;
    bool playing = false;
    bool looped = false;
    bool spatial = false;
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    vzVec3 position;
};

// Keeps every sound it made (live ones in `live`) and every one-shot it was asked to play.
class RecordingAudio : public vzAudio {
public:
    struct OneShot {
        vzString name;
        bool spatial = false;
        vzVec3 position;
        float volume = 0.0f;
    };
    ~RecordingAudio() override {
        for (RecordingSound* s : live) delete s;
    }
    void Init(int32_t, HWND) override {}
    void BeginFrame() override {}
    void Update(float) override {}
    void EndFrame() override {}
    void SetMaxVoices(int32_t) override {}
    vzSound* CreateSound(vzSoundDesc& desc) override {
        auto* sound = new RecordingSound();
        sound->name = desc.name;
        sound->spatial = desc.is3D != 0;
        if (desc.streamed) Take(desc);
        live.push_back(sound);
        ++made;
        return sound;
    }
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
        desc.source = nullptr;
    }
    void ForgetOwner(vzSoundOwner*) override {}
    void SetMasterVolume(float) override {}
    void SetTimeScale(float) override {}
    void SetListenerPosition(const vzVec3&) override {}
    void SetListenerOrientation(const vzQuat&) override {}
    void SetListenerVelocity(const vzVec3&) override {}

    bool Alive(const vzSound* sound) const { return std::find(live.begin(), live.end(), sound) != live.end(); }

    std::vector<RecordingSound*> live;
    std::vector<OneShot> oneShots;
    int32_t made = 0;
    int32_t destroyed = 0;
    int32_t badFrees = 0;
};

constexpr float kStep = 1.0f / 75.0f;

class ActionTest : public gametest::GameTest {
protected:
    void SetUp() override {
        FileSources::Instance().Reset(folder.Path());
        FileSources::Instance().Append(std::make_unique<vzDirectorySource>(QZ_DEMO_DATA));
        FileSources::Instance().Append(std::make_unique<vzArchiveSource>(u"Data.VZP", QZ_DEMO_DATA));
        std::filesystem::create_directories(folder / "Scripts");
        VehicleDefs().clear();
        LoadVehicleDefs(true);
        InstallGameLinks(kEffectsLinks);
        // The sound look-up the engine sets up at its start.
        if (SoundLoaders().empty()) {
            SoundLoaders().push_back(std::make_unique<vzWavLoader>());
            SoundLoaders().push_back(std::make_unique<vzOggLoader>());
        }
        auto& soundFolders = SoundResources().folders;
        if (std::find(soundFolders.begin(), soundFolders.end(), vzString(u"Audio")) == soundFolders.end())
            SoundResources().AddFolder(u"Audio");
        previousAudio_ = Audio();
        SetAudio(&audio);
        gametest::GameTest::SetUp();
        RegisterNodeFactories();
        InstallGameLinks(kScriptLinks);  // the game entity reads scripts
        CarHooks() = vzCarHooks{};
        vzSrand(1);
        game->world.physics.CreateSpace({0.0f, 0.0f, 0.0f}, {8192.0f, 2048.0f, 8192.0f}, 4);
        ground = std::make_unique<vzGeomPlane>(0.0f, 1.0f, 0.0f, 0.0f);
        ground->SetCategoryBits(1);
        ground->SetCollideBits(0);
        ground->AddToSpace(&game->world.physics);
    }
    void TearDown() override {
        if (game && game->container) {
            uint8_t unused = 0;
            game->container->Broadcast(msg::vzTriggerDestroy.id, &unused, 1, 0);
            std::vector<vzObject*> cars;
            for (const auto& [key, object] : game->container->Objects())
                if (dynamic_cast<vzCar*>(object) != nullptr) cars.push_back(object);
            for (vzObject* car : cars) game->container->Delete(car);
        }
        ground.reset();
        gametest::GameTest::TearDown();
        SetAudio(previousAudio_);
        EffectsService() = vzEffectsService{};
        VehicleDefs().clear();
        FileSources::Instance().Clear();
    }

    // Writes the graph under "Scripts\<name>.vzScript", loads it through a script game and starts
    // it (the roots fire).
    vzScriptGame* Play(TestScene& scene, int32_t root, const std::string& name) {
        Write(scene, root, name);
        auto* entity = new vzScriptGame(WideFromNarrow(("Scripts\\" + name + ".vzScript").c_str()));
        game->container->Add(entity);
        game->scriptGame = entity;
        entity->LoadScript(entity->restartPath);
        entity->Start();
        return entity;
    }
    void Write(TestScene& scene, int32_t root, const std::string& name) {
        vzSerialWriter writer(&scene);
        writer.WriteDump({root});
        std::ofstream out(folder / ("Scripts/" + name + ".vzScript"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(writer.bytes.data()),
                  static_cast<std::streamsize>(writer.bytes.size()));
    }
    // The loaded nodes of a class, in handle order.
    template <class Node>
    std::vector<Node*> All() {
        std::vector<Node*> out;
        for (const auto& [key, object] : game->container->Objects())
            if (auto* node = dynamic_cast<Node*>(object)) out.push_back(node);
        return out;
    }
    template <class Node>
    Node* One() {
        std::vector<Node*> all = All<Node>();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? nullptr : all[0];
    }
    void Run(float seconds) {
        const int32_t frames = static_cast<int32_t>(seconds * 75.0f + 0.5f);
        for (int32_t i = 0; i < frames; ++i) RunFrame(kStep);
    }
    void Fire(vzObject* node, int32_t activator = 0) {
        node->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
    }

    TempFolder folder;
    RecordingAudio audio;
    std::unique_ptr<vzGeomPlane> ground;

private:
    vzAudio* previousAudio_ = nullptr;
};

}  // namespace actiontest
