// Ambient sounds (the loop, the one-shots near the camera and the pause after each) and the
// decorative objects on the decoration path (travel, restart at a dead end, the visibility
// reach), alone and as the demo city's loader makes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/audio/wav_source.h"
#include "engine/core/rand.h"
#include "engine/render/mesh.h"
#include "engine/render/model_instance.h"
#include "game/world/ambient_sound.h"
#include "game/world/deco_object.h"
#include "game/world/path_graph.h"
#include "game/world/visibility_grid.h"
#include "tests/game/world/game_fixture.h"
#include "tests/support/quiet_audio.h"
#include "tests/support/demo_data.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/synth.h"
#include "tools/demodata/world_writer.h"

namespace {

// Sounds that only remember how they were set and played.
class LoggedSound : public testsupport::QuietSound {
public:
    explicit LoggedSound(std::vector<std::string>* log) : log_(log) {}
    void Play(bool loop) override { log_->push_back(loop ? "loop" : "play"); }
    void Set3DPosition(const vzVec3& p) override { position = p; }
    vzVec3 position;

private:
    std::vector<std::string>* log_;
};

class LoggedAudio : public testsupport::QuietAudio {
public:
    vzSound* CreateSound(vzSoundDesc&) override {
        auto* sound = new LoggedSound(&log);
        made.push_back(sound);
        return sound;
    }
    void DestroySound(vzSound* sound) override {
        std::erase(made, sound);
        delete sound;
    }
    void Play3D(vzSoundDesc& desc, const vzVec3& at, float minDistance, float maxDistance, float volume,
                vzSoundOwner* owner) override {
        std::string name = NarrowFromWide(desc.name);
        log.push_back("one-shot " + name.substr(name.find_last_of("\\/") + 1));
        lastOwner = owner;
        QuietAudio::Play3D(desc, at, minDistance, maxDistance, volume, owner);
    }
    void ForgetOwner(vzSoundOwner* owner) override {
        if (owner == lastOwner) lastOwner = nullptr;
    }

    std::vector<std::string> log;
    std::vector<vzSound*> made;
    vzSoundOwner* lastOwner = nullptr;
};

class AmbientTest : public gametest::GameTest {
protected:
    void SetUp() override {
        gametest::GameTest::SetUp();
        previous_ = Audio();
        SetAudio(&audio);
        // The game reads ".WAV" files (the engine registers the loader at start).
        static const bool loader = [] {
            SoundLoaders().push_back(std::make_unique<vzWavLoader>());
            return true;
        }();
        (void)loader;
        FileSources::Instance().Clear();
        FileSources::Instance().Append(std::make_unique<vzDirectorySource>(folder.Path()));
        camera.SetPosition({0.0f, 0.0f, 0.0f});
        game->camera = &camera;
        vzSrand(1);
    }
    void TearDown() override {
        game->camera = nullptr;
        sound.reset();
        gametest::GameTest::TearDown();
        SetAudio(previous_);
        FileSources::Instance().Clear();
        ClearPathGraphs();
    }
    void PutWav(const std::string& name) { testsupport::PutToneWav(folder, name); }
    vzAmbientSound& Make(const char16_t* name, const vzVec3& at, float radius) {
        sound = std::make_unique<vzAmbientSound>();
        sound->position = at;
        sound->minDistance = radius;
        sound->maxDistance = 2.0f * radius;
        sound->SetUp(name);
        return *sound;
    }
    void Step(float dt) { sound->OnUpdate(&dt); }

    TempFolder folder;
    LoggedAudio audio;
    vzEntityCamera camera;
    std::unique_ptr<vzAmbientSound> sound;

private:
    vzAudio* previous_ = nullptr;
};

TEST_F(AmbientTest, OneFileLoopsForEverAndNeverPlaysOneShots) {
    PutWav("Audio/Ambient/City01.WAV");
    vzAmbientSound& s = Make(u"City", {10.0f, 0.0f, 0.0f}, 100.0f);
    ASSERT_NE(s.loop, nullptr);
    EXPECT_EQ(audio.log, std::vector<std::string>{"loop"});
    auto* loop = static_cast<LoggedSound*>(s.loop);
    EXPECT_EQ(loop->position, (vzVec3{10.0f, 0.0f, 0.0f}));
    EXPECT_EQ(loop->minD, 100.0f);
    EXPECT_EQ(loop->maxD, 200.0f);
    for (int i = 0; i < 100; ++i) Step(1.0f);
    EXPECT_EQ(audio.log.size(), 1u);
    sound.reset();
    EXPECT_TRUE(audio.made.empty());  // the loop went with it
}

TEST_F(AmbientTest, VariantsPlayOnceNearTheCameraThenPauseFiveToTenSeconds) {
    PutWav("Audio/Ambient/Birds1.WAV");
    PutWav("Audio/Ambient/Birds2.WAV");
    PutWav("Audio/Ambient/Other.WAV");  // another set
    vzAmbientSound& s = Make(u"Birds", {0.0f, 0.0f, 150.0f}, 100.0f);
    EXPECT_EQ(s.loop, nullptr);
    ASSERT_EQ(s.files.size(), 2u);
    // Out of range (the camera 300 away, reach 200): nothing, however long it waits.
    camera.SetPosition({0.0f, 0.0f, 450.0f});
    for (int i = 0; i < 1000; ++i) Step(1.0f);
    EXPECT_TRUE(audio.log.empty());
    // In range: one one-shot, then nothing while it plays.
    camera.SetPosition({0.0f, 0.0f, 0.0f});
    Step(0.1f);
    ASSERT_EQ(audio.log.size(), 1u);
    EXPECT_EQ(audio.log[0].rfind("one-shot Birds", 0), 0u) << audio.log[0];
    EXPECT_EQ(audio.lastOwner, &s);
    EXPECT_EQ(s.timer, vzAmbientSound::kPlaying);
    for (int i = 0; i < 100; ++i) Step(1.0f);
    EXPECT_EQ(audio.log.size(), 1u);
    // Its end starts a pause of 5 to 10 s.
    s.OnSoundEnd();
    EXPECT_GE(s.timer, 5.0f);
    EXPECT_LE(s.timer, 10.0f);
    const float pause = s.timer;
    Step(pause - 0.01f);
    EXPECT_EQ(audio.log.size(), 1u);
    Step(0.02f);
    EXPECT_EQ(audio.log.size(), 2u);
    // Without files it stays silent.
    vzAmbientSound& none = Make(u"Nothing", {}, 100.0f);
    Step(1.0f);
    EXPECT_TRUE(none.files.empty());
    EXPECT_EQ(audio.log.size(), 2u);
}

// A square of four decoration points 100 apart, each linked to the next; the last one's link can
// be cut to make a dead end.
class DecoTest : public ::testing::Test {
protected:
    void SetUp() override {
        vzDecoPath& path = DecorationPath();
        path = vzDecoPath();
        const vzVec3 corners[4] = {{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}};
        path.nodes.resize(4);
        for (int i = 0; i < 4; ++i) {
            path.nodes[static_cast<size_t>(i)].position = corners[i];
            const float speed = 20.0f;
            std::memcpy(&path.nodes[static_cast<size_t>(i)].stop, &speed, sizeof(speed));
        }
        for (int i = 0; i < 4; ++i) path.nodes[static_cast<size_t>(i)].links.push_back(&path.nodes[(i + 1) % 4]);
        deco.route = {0, 1, 2, 3};
        deco.OnSceneAdd();
    }
    void TearDown() override { ClearPathGraphs(); }
    void Step(float dt) { deco.OnUpdate(&dt); }

    vzDecoObject deco;
};

TEST_F(DecoTest, TravelsTheLoopAndStartsOverAtADeadEnd) {
    vzDecoPath& path = DecorationPath();
    EXPECT_EQ(deco.position, (vzVec3{0, 0, 0}));
    EXPECT_EQ(deco.target, &path.nodes[1]);
    EXPECT_EQ(deco.speed, 0.0f);
    // It faces the target: its third axis points along +x.
    vzMatrix r;
    r.FromQuat(deco.orientation);
    EXPECT_NEAR(r.m[2][0], 1.0f, 1e-5f);
    // The speed eases toward the node's 20.
    Step(0.1f);
    EXPECT_FLOAT_EQ(deco.speed, 0.25f * 20.0f);
    for (int i = 0; i < 75 * 8; ++i) Step(1.0f / 75.0f);
    EXPECT_NE(deco.target, &path.nodes[1]);  // reached node 1 and went on
    EXPECT_GT(deco.speed, 19.0f);
    // A dead end: node 2 loses its link; arriving there starts over at rest on node 0.
    path.nodes[2].links.clear();
    deco.target = &path.nodes[2];
    deco.position = path.nodes[2].position + vzVec3{1.0f, 0.0f, 0.0f};
    Step(1.0f / 75.0f);
    EXPECT_EQ(deco.position, path.nodes[0].position);
    EXPECT_EQ(deco.speed, 0.0f);
    EXPECT_EQ(deco.target, &path.nodes[1]);
}

TEST_F(DecoTest, BeyondAQuarterOfTheFarDistanceTheVisibilityIsLeftAlone) {
    vzCamera camera;
    camera.farClip = 1000.0f;
    camera.SetPosition({0.0f, 0.0f, 300.0f});  // 300 away: beyond 250
    camera.Update();
    vzVisTestInfo query;
    query.camera = &camera;
    query.visible = 7;
    deco.OnVisTest(&query);
    EXPECT_EQ(query.visible, 7);
    // Within reach and in front (the camera looks down -z at the object): visible.
    camera.SetPosition({0.0f, 0.0f, 200.0f});
    camera.Update();
    deco.OnVisTest(&query);
    EXPECT_EQ(query.visible, 1);
    // The model's front is local -Z: the world matrix turns it half a circle about y.
    const vzMatrix m = deco.WorldMatrix();
    EXPECT_NEAR(m.m[2][0], -1.0f, 1e-5f);
}

// The demo city's loader places its decoration on the path and its ambient loop.
class CityAmbientTest : public AmbientTest {};

TEST_F(CityAmbientTest, TheDemoCityGetsItsDecorationAndItsAmbientLoop) {
    PutWav("Audio/Ambient/City.WAV");
    const std::vector<uint8_t> bytes = demodata::WorldFileBytes(demodata::DemoCity());
    folder.Put("Maps/World.VZW", std::string(bytes.begin(), bytes.end()));
    VisibilityFileState() = -1;
    ASSERT_TRUE(gametest::LoadDemoCity(*game));
    std::vector<vzDecoObject*> decos;
    std::vector<vzAmbientSound*> sounds;
    for (const auto& [id, object] : game->container->Objects()) {
        if (auto* d = dynamic_cast<vzDecoObject*>(object)) decos.push_back(d);
        if (auto* a = dynamic_cast<vzAmbientSound*>(object)) sounds.push_back(a);
    }
    ASSERT_EQ(decos.size(), 1u);
    ASSERT_NE(decos[0]->model, nullptr);
    EXPECT_EQ(decos[0]->position, DecorationPath().nodes[static_cast<size_t>(decos[0]->route[0])].position);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_NE(sounds[0]->loop, nullptr);
    EXPECT_FLOAT_EQ(sounds[0]->minDistance, 300.0f);
    EXPECT_FLOAT_EQ(sounds[0]->maxDistance, 600.0f);
    VisibilityFileState() = -1;
}

}  // namespace

// A "SOUND_" helper with nothing after the separator names the empty sound: every ambient file
// is one of its one-shots.
TEST_F(CityAmbientTest, SoundHelpersWithoutASoundNamePlayEveryAmbientSound) {
    PutWav("Audio/Ambient/City.WAV");
    PutWav("Audio/Ambient/Birds.WAV");
    demodata::WorldSpec layout = demodata::SmallestWorld();
    layout.helpers = {{"SOUND_", {0.0f, 0.0f, 0.0f}, {50.0f, 0.0f, 0.0f}},
                      {"SOUND_NIGHT", {10.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 20.0f}},
                      {"START", {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}}};
    const std::vector<uint8_t> bytes = demodata::WorldFileBytes(layout);
    folder.Put("Maps/World.VZW", std::string(bytes.begin(), bytes.end()));
    VisibilityFileState() = -1;
    ASSERT_TRUE(gametest::LoadDemoCity(*game));
    std::vector<vzAmbientSound*> sounds;
    for (const auto& [id, object] : game->container->Objects())
        if (auto* a = dynamic_cast<vzAmbientSound*>(object)) sounds.push_back(a);
    ASSERT_EQ(sounds.size(), 2u);
    for (vzAmbientSound* sound : sounds) {
        EXPECT_EQ(sound->files.size(), 2u);
        EXPECT_EQ(sound->loop, nullptr);  // two files: one-shots, no loop
    }
    VisibilityFileState() = -1;
}

// Decoration models whose characters lie above the surrogates (U+E000 up to U+FFFF) travel the
// path with the model file their character names.
TEST_F(CityAmbientTest, DecorationModelsAboveTheSurrogatesLoadTheFilesTheirCharactersName) {
    folder.Put("Models/\xEE\x80\x80.VZM", "not a mesh");  // U+E000 in the file system's UTF-8
    folder.Put("Models/\xEF\xBF\xBF.VZM", "not a mesh");  // U+FFFF
    demodata::WorldSpec layout = demodata::SmallestWorld();
    for (int32_t i = 0; i < 4; ++i)
        layout.decoPath.push_back({{100.0f * static_cast<float>(i), 0.0f, 0.0f}, 10.0f, {(i + 1) % 4}});
    layout.decoObjects = {{0xE000 - 65, {0, 1, 2}}, {0xFFFF - 65, {1, 2, 3}}, {0xDFFF - 65, {0, 1, 2}}};
    const std::vector<uint8_t> bytes = demodata::WorldFileBytes(layout);
    folder.Put("Maps/World.VZW", std::string(bytes.begin(), bytes.end()));
    VisibilityFileState() = -1;
    ASSERT_TRUE(gametest::LoadDemoCity(*game));
    std::vector<vzString> models;
    for (const auto& [id, object] : game->container->Objects())
        if (auto* d = dynamic_cast<vzDecoObject*>(object)) {
            ASSERT_NE(d->model, nullptr);
            ASSERT_NE(d->model->mesh, nullptr);
            models.push_back(d->model->mesh->name);
        }
    std::sort(models.begin(), models.end());
    // The surrogate code names no character: no object.
    EXPECT_EQ(models, (std::vector<vzString>{u"Models\\\uE000.VZM", u"Models\\\uFFFF.VZM"}));
    VisibilityFileState() = -1;
}
