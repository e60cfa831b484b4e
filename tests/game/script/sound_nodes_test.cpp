// The sound nodes through loaded missions and the game's frames, on a recording audio device:
// one-shots and their volumes, loops that follow a car and all stop with the node, the destroy
// node, and music that sits flat or placed and fades out.
#include <gtest/gtest.h>

#include "game/script/car_nodes.h"
#include "game/script/sound_nodes.h"
#include "game/world/world_object.h"
#include "settings/profile.h"
#include "tests/game/script/action_fixture.h"
#include "tests/support/demo_data.h"
#include "tools/demodata/demo_set.h"
#include "tools/demodata/synth.h"

using namespace actiontest;

namespace {
class SoundNodes : public EffectSoundTest {
protected:
    void SetUp() override {
        EffectSoundTest::SetUp();
        for (const char* name : {"Audio/Horn1.WAV", "Audio/Horn2.WAV", "Audio/Tune.WAV"}) PutWav(name);
        ScriptMusicGroup() = &music;
    }
    void TearDown() override {
        EffectSoundTest::TearDown();
        ScriptMusicGroup() = nullptr;
    }
    void PutWav(const std::string& name) { testsupport::PutToneWav(folder, name); }
    // root -> create car (Coupe at x 200) -> sound -> counter; returns the root.
    int32_t Mission(TestScene& scene, const std::function<void(vzCreateSound&)>& setUp) {
        auto* root = scripttest::Make<vzStartTrigger>(scene);
        auto* car = scripttest::Make<vzCreateCar>(scene);
        car->vehicleType = u"Coupe";
        car->position = {200.0f, 0.0f, 0.0f};
        auto* sound = scripttest::Make<vzCreateSound>(scene);
        auto* counter = scripttest::Make<vzCountTrigger>(scene);
        counter->maxCount = 1000;
        setUp(*sound);
        sound->links = {counter->id};
        car->links = {sound->id};
        root->links = {car->id};
        return root->id;
    }

    vzSoundGroup music;
};
}  // namespace

TEST_F(SoundNodes, OneShotsPlayAPickedFileAtTheEffectsOrSpecialVolumeAndAlwaysFire) {
    struct Case {
        const char16_t* pattern;
        uint8_t spatial;
        uint8_t special;
        size_t shots;
        float volume;
    };
    effects.SetVolume(0.3f);
    const Case cases[] = {
        {u"Horn*.WAV", 0, 0, 1, 0.3f},
        {u"Horn*.WAV", 1, 1, 1, 0.6f},
        {u"Nothing*.WAV", 0, 0, 0, 0.0f},
        {u"..\\Scripts\\*", 0, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        audio.oneShots.clear();
        TestScene scene;
        Play(scene,
             Mission(scene,
                     [&](vzCreateSound& s) {
                         s.soundName = c.pattern;
                         s.spatial = c.spatial;
                         s.specialVolume = c.special;
                         s.offset = {0.0f, 5.0f, 0.0f};
                     }),
             "Shot");
        EXPECT_EQ(One<vzCountTrigger>()->count, 1);
        ASSERT_EQ(audio.oneShots.size(), c.shots);
        if (c.shots == 0) continue;
        EXPECT_FLOAT_EQ(audio.oneShots[0].volume, c.volume);
        EXPECT_EQ(audio.oneShots[0].spatial, c.spatial != 0);
        EXPECT_NE(audio.oneShots[0].name.find(u"Horn"), vzString::npos);
        // A world position without a target node.
        if (c.spatial) {
            EXPECT_EQ(audio.oneShots[0].position, (vzVec3{0.0f, 5.0f, 0.0f}));
        }
    }
    // Over many triggers both matching files are chosen.
    vzCreateSound* node = One<vzCreateSound>();
    node->soundName = u"Horn*.WAV";
    node->spatial = 0;
    audio.oneShots.clear();
    for (int i = 0; i < 20; ++i) Fire(node);
    bool one = false, two = false;
    for (const auto& shot : audio.oneShots) {
        one = one || shot.name.find(u"Horn1") != vzString::npos;
        two = two || shot.name.find(u"Horn2") != vzString::npos;
    }
    EXPECT_TRUE(one && two);
}

TEST_F(SoundNodes, LoopsFollowTheTargetAndEveryLoopStopsWithTheNodeOrTheDestroyNode) {
    TestScene scene;
    Play(scene,
         Mission(scene,
                 [&](vzCreateSound& s) {
                     s.soundName = u"Tune.WAV";
                     s.looped = 1;
                     s.spatial = 1;
                     s.offset = {0.0f, 10.0f, 0.0f};
                     s.targetNode = 2;  // the create car node (handles of the test scene from 1)
                 }),
         "Loop");
    vzCreateSound* node = One<vzCreateSound>();
    ASSERT_EQ(node->loops.size(), 1u);
    auto* first = static_cast<RecordingSound*>(node->loops[0]);
    EXPECT_TRUE(first->playing && first->looped && first->spatial);
    EXPECT_EQ(first->parent, &effects);
    vzCar* car = All<vzCar>().at(0);
    EXPECT_NEAR(first->position.x, 200.0f, 1e-3f);
    car->body->SetPosition({300.0f, 5.0f, 0.0f});
    Run(kStep);
    EXPECT_NEAR(first->position.x, car->GetPosition().x, 0.5f);
    // A second trigger starts a second loop; the node keeps both.
    Fire(node);
    ASSERT_EQ(node->loops.size(), 2u);
    const vzSound* second = node->loops[1];
    // The destroy node stops them all; asked again it gets nothing.
    auto* destroy = new vzDestroySound();
    game->container->Add(destroy);
    destroy->links = {node->id};
    Fire(destroy);
    EXPECT_FALSE(audio.Alive(first));
    EXPECT_FALSE(audio.Alive(second));
    EXPECT_TRUE(node->loops.empty());
    Fire(destroy);
    // Loops still held when the node goes are freed with it.
    Fire(node);
    Fire(node);
    const std::vector<vzSound*> held = node->loops;
    ASSERT_EQ(held.size(), 2u);
    uint8_t unused = 0;
    node->HandleMessage(msg::vzTriggerDestroy.id, &unused, 1, 0);
    for (const vzSound* sound : held) EXPECT_FALSE(audio.Alive(sound));
    EXPECT_EQ(audio.badFrees, 0);
}

TEST_F(SoundNodes, MusicIsFlatForThePlayersCarPlacedForAnotherAndFadesOut) {
    TestScene scene;
    auto* root = scripttest::Make<vzStartTrigger>(scene);
    auto* mine = scripttest::Make<vzCreateCar>(scene);
    auto* other = scripttest::Make<vzCreateCar>(scene);
    mine->vehicleType = other->vehicleType = u"Coupe";
    other->position = {400.0f, 0.0f, 0.0f};
    auto* track = scripttest::Make<vzPlayMusic>(scene);
    track->trackName = u"Tune.WAV";
    track->volume = 0.5f;
    mine->links = {track->id};
    root->links = {other->id, mine->id};
    Play(scene, root->id, "Music");
    std::vector<vzCreateCar*> carNodes = All<vzCreateCar>();
    ASSERT_EQ(carNodes.size(), 2u);
    // Loaded in the order the dump met them: the other car's node first.
    std::swap(carNodes[0], carNodes[1]);
    const vzCar* playerCar = FindCar(game->container.get(), carNodes[0]->createdCars.at(0));
    // The car tells which one is the player's here: no player proxy of an earlier test answers.
    PlayerBodyHook() = nullptr;
    CarHooks().isLocalPlayerCar = [playerCar](const vzCar* car) { return car == playerCar; };
    vzPlayMusic* node = One<vzPlayMusic>();
    ASSERT_NE(node->music, nullptr);
    auto* sound = static_cast<RecordingSound*>(node->music);
    EXPECT_EQ(sound->parent, &music);
    Run(kStep);
    EXPECT_EQ(node->placement, vzPlayMusic::Flat);
    EXPECT_FALSE(sound->spatial);
    EXPECT_FLOAT_EQ(sound->volume, 0.5f);

    // Started again from another car: nothing new while it plays.
    Fire(node, carNodes[1]->id);
    EXPECT_EQ(node->music, sound);
    // A fresh start from the other car plays placed at half the volume, flat once it is gone.
    node->playing = 0;
    node->DestroyTrack();
    Fire(node, carNodes[1]->id);
    sound = static_cast<RecordingSound*>(node->music);
    Run(kStep);
    EXPECT_EQ(node->placement, vzPlayMusic::Placed);
    EXPECT_TRUE(sound->spatial);
    EXPECT_FLOAT_EQ(sound->volume, 0.25f);
    EXPECT_EQ(sound->nearDistance, 100.0f);
    game->container->DeleteById(carNodes[1]->createdCars[0]);
    Run(kStep);
    EXPECT_EQ(node->placement, vzPlayMusic::Flat);
    EXPECT_FLOAT_EQ(sound->volume, 0.5f);

    // Reset: from 0.5 to nothing in one second; a trigger while it fades replaces the track.
    uint8_t unused = 0;
    node->HandleMessage(msg::vzTriggerReset.id, &unused, 1, 0);
    Run(0.5f);
    EXPECT_NEAR(sound->volume, 0.25f, 0.01f);
    Fire(node, carNodes[0]->id);
    EXPECT_FALSE(audio.Alive(sound));
    sound = static_cast<RecordingSound*>(node->music);
    node->HandleMessage(msg::vzTriggerReset.id, &unused, 1, 0);
    Run(2.0f + 2 * kStep);
    EXPECT_EQ(node->music, nullptr);
    EXPECT_FALSE(audio.Alive(sound));
    EXPECT_EQ(audio.badFrees, 0);
    CarHooks() = vzCarHooks{};
}
