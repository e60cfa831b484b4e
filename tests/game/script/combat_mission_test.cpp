// The demo rocket fight ("Scripts\Mission02.vzScript") played headless through the game module:
// the demo city loaded by its loading steps, the script read and started by a script game, the
// game's frames with their fixed steps, physics, the drivers and weapons, and the fire key
// pressed as SDL key events through the real input device. The camera flies in, the player takes
// the wheel, the rivals get their drivers and guns, and the mission ends through the race's end
// node: won when both rivals are wrecked, lost when the player's car is.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/ogg_source.h"
#include "engine/audio/wav_source.h"
#include "engine/core/file_sources.h"
#include "engine/core/language.h"
#include "engine/core/rand.h"
#include "engine/core/resource_set.h"
#include "engine/input/di8_input.h"
#include "engine/main/engine.h"
#include "game/links/install.h"
#include "settings/profile.h"
#include "game/drivers/ai_driver.h"
#include "game/drivers/driver.h"
#include "game/drivers/human_driver.h"
#include "game/drivers/player.h"
#include "game/effects/game_effects.h"
#include "game/modes/race_services.h"
#include "game/modes/rush_nodes.h"
#include "game/modes/score_records.h"
#include "game/script/camera_node.h"
#include "game/script/script_loader.h"
#include "game/script/text_nodes.h"
#include "game/vehicles/car.h"
#include "game/vehicles/vehicle_def.h"
#include "game/weapons/car_weapon.h"
#include "game/weapons/weapon_kinds.h"
#include "game/world/entity_camera.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "game/world/path_graph.h"
#include "tests/game/script/action_fixture.h"
#include "tests/support/demo_data.h"
#include "tests/support/keyboard_controls.h"
#include "tests/support/sdl_events.h"

namespace {

constexpr float kStep = 1.0f / 75.0f;
// Where the mission puts the player's car and the fly-in's first camera position.
const vzVec3 kPlayerStart{-200.0f, 5.0f, -400.0f};
const vzVec3 kFlyInStart{-120.0f, 220.0f, -760.0f};

// What a run of the fight came to.
struct Outcome {
    bool won = false;
    bool lost = false;
    int32_t rocketsLaunched = 0;
    std::vector<int32_t> wreckFrames;  // the frame each rival was wrecked in, in rival order
    float playerHealth = 0.0f;
    bool operator==(const Outcome&) const = default;
};

class CombatMissionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A story profile one mission in, saved into the test's folder.
        vzProfile& p = Profile();
        saved_ = {p.settingsPath, p.cash, p.prologueDone, p.progress, p.missionResults};
        p.settingsPath = settingsFolder / "Test.MCS";
        p.cash = 40.0f;
        p.prologueDone = 1;
        p.progress = 1;
        p.missionResults.clear();
        ASSERT_TRUE(keyboard.Open("combat mission")) << SDL_GetError();
        FileSources::Instance().Reset(QZ_DEMO_DATA);
        FileSources::Instance().Append(std::make_unique<vzArchiveSource>(u"Data.VZP", QZ_DEMO_DATA));
        vzLanguages::Instance().FindLanguageFiles();
        vzLanguages::Instance().SelectLanguageByName(u"English");
        if (SoundLoaders().empty()) {
            SoundLoaders().push_back(std::make_unique<vzWavLoader>());
            SoundLoaders().push_back(std::make_unique<vzOggLoader>());
        }
        testsupport::AddFolderOnce(SoundResources(), u"Audio");
        testsupport::AddFolderOnce(ModelResources(), u"Models");
        previousAudio_ = Audio();
        SetAudio(&audio);
        VehicleDefs().clear();
        LoadVehicleDefs(true);
        InstallGameLinks(kEffectsLinks);
        CarHooks() = vzCarHooks{};
        InstallGameLinks(kDriverLinks);
        InstallGameLinks(kWeaponLinks);
        RegisterNodeFactories();
        InstallGameLinks(kScriptLinks);  // the game entity reads scripts
        InstallRaceNodes();
        RaceRecords().Clear();
        keyboard.Attach();
        vzSrand(1);
        game = gametest::MakeEngineGame();
        ASSERT_TRUE(gametest::LoadDemoCity(*game));
    }
    void TearDown() override {
        vzEngine& engine = Engine();
        engine.SetModule(nullptr, false);
        game.reset();
        keyboard.Close();
        SetAudio(previousAudio_);
        CarHooks() = vzCarHooks{};
        RespawnService() = vzRespawnService{};
        EffectsService() = vzEffectsService{};
        VehicleDefs().clear();
        ClearPathGraphs();
        RaceRecords().Clear();
        FileSources::Instance().Clear();
        keyboard.RestoreControls();
        vzProfile& p = Profile();
        p.settingsPath = saved_.path;
        p.cash = saved_.cash;
        p.prologueDone = saved_.prologue;
        p.progress = saved_.progress;
        p.missionResults = saved_.results;
    }

    void Start() {
        auto* entity = new vzScriptGame(u"Scripts\\Mission02.vzScript");
        game->container->Add(entity);
        game->scriptGame = entity;
        entity->LoadScript(entity->restartPath);
        ASSERT_EQ(entity->roots.size(), 1u);
        entity->Start();
    }
    // One game frame: the input device polled, the fixed steps run.
    void Frame() {
        Engine().frameTime = kStep;
        game->Frame();
        ++frames;
    }
    void Run(float seconds) {
        const int32_t n = static_cast<int32_t>(seconds * 75.0f + 0.5f);
        for (int32_t i = 0; i < n; ++i) Frame();
    }
    // The fire key down for a frame, then up.
    void PressFire() {
        testsupport::PushKey(SDL_SCANCODE_F, true);
        Frame();
        testsupport::PushKey(SDL_SCANCODE_F, false);
        Frame();
    }

    template <class T>
    std::vector<T*> All() const {
        std::vector<T*> out;
        for (const auto& [key, object] : game->container->Objects())
            if (auto* t = dynamic_cast<T*>(object)) out.push_back(t);
        return out;
    }
    // The cars in the order the script made them: the player's, then the two rivals.
    std::vector<vzCar*> Cars() const {
        std::vector<vzCar*> cars = All<vzCar>();
        std::sort(cars.begin(), cars.end(), [](const vzCar* a, const vzCar* b) { return a->id < b->id; });
        return cars;
    }
    vzRushEndGame* EndShowing() const {
        for (vzRushEndGame* end : All<vzRushEndGame>())
            if (end->waiting != 0) return end;
        return nullptr;
    }
    int32_t Heard(const char* name) const {
        int32_t n = 0;
        for (const auto& shot : audio.oneShots)
            n += NarrowFromWide(shot.name.Upper()).find(name) != std::string::npos ? 1 : 0;
        return n;
    }
    std::vector<vzString> Messages() const {
        std::vector<vzString> out;
        for (const auto& m : game->scriptGame->messages) out.push_back(m.text);
        return out;
    }
    bool Shown(const char16_t* text) const {
        const std::vector<vzString> m = Messages();
        return std::find(m.begin(), m.end(), vzString(text)) != m.end();
    }

    // Plays from the start until an end node shows its scores (or the time is up); with fire the
    // player presses the fire key twice a second once seated. The frames count from the start.
    Outcome Fight(bool fire, float seconds) {
        Start();
        const std::vector<vzCar*> cars = Cars();
        Outcome out;
        out.wreckFrames.assign(2, -1);
        const int32_t limit = frames + static_cast<int32_t>(seconds * 75.0f);
        // The player's own launches while its car is whole (a wreck fires its last rocket by itself,
        // and a rival that drove over a weapon pickup may fire rockets too).
        auto* launcher = dynamic_cast<vzCarRocket*>(CarWeaponOf(cars[0]));
        while (frames < limit && EndShowing() == nullptr) {
            if (fire && LocalPlayer() != nullptr && LocalPlayer()->GetCar() != nullptr && frames % 37 == 0)
                PressFire();
            else
                Frame();
            for (size_t i = 0; i < 2; ++i)
                if (out.wreckFrames[i] < 0 && cars[i + 1]->health == 0.0f) out.wreckFrames[i] = frames;
            if (launcher != nullptr && cars[0]->health > 0.0f) out.rocketsLaunched = launcher->nextShot;
        }
        out.playerHealth = cars[0]->health;
        if (vzRushEndGame* end = EndShowing()) {
            out.won = end->respect > 0;
            out.lost = end->respect < 0;
        }
        return out;
    }
    // Enter confirms the scores; the end node books the result.
    void Confirm() {
        testsupport::PushKey(SDL_SCANCODE_RETURN, true);
        for (int32_t i = 0; i < 5 && EndShowing() != nullptr; ++i) Frame();
        testsupport::PushKey(SDL_SCANCODE_RETURN, false);
        Frame();
    }

    testsupport::KeyboardControls keyboard;
    actiontest::RecordingAudio audio;
    TempFolder settingsFolder;
    std::unique_ptr<vzGameMLP> game;
    int32_t frames = 0;

private:
    vzAudio* previousAudio_ = nullptr;
    struct {
        std::string path;
        float cash;
        uint8_t prologue;
        int32_t progress;
        std::vector<vzMissionResult> results;
    } saved_;
};

TEST_F(CombatMissionTest, TheFlyInHandsOverToThePlayerWhoseRocketsWreckBothRivals) {
    Start();
    // At the start: the player's car with a loaded rocket launcher and two rivals, nobody
    // driving, letterbox bars, and the camera high behind the player's car looking at it.
    std::vector<vzCar*> cars = Cars();
    ASSERT_EQ(cars.size(), 3u);
    vzCar* player = cars[0];
    EXPECT_NEAR(player->GetPosition().x, kPlayerStart.x, 1.0f);
    EXPECT_NEAR(player->GetPosition().z, kPlayerStart.z, 1.0f);
    auto* launcher = dynamic_cast<vzCarRocket*>(CarWeaponOf(player));
    ASSERT_NE(launcher, nullptr);
    EXPECT_EQ(launcher->GetAmmoFraction(), 1.0f);
    for (vzCar* car : cars) EXPECT_EQ(DriverOfCar(car), nullptr);
    // The game's player proxy drives nothing yet.
    ASSERT_NE(LocalPlayer(), nullptr);
    EXPECT_EQ(LocalPlayer()->GetCar(), nullptr);
    ASSERT_EQ(All<vzCutSceneBars>().size(), 1u);
    vzCutSceneBars* bars = All<vzCutSceneBars>()[0];
    EXPECT_EQ(bars->barsOn, 1);
    ASSERT_NE(game->camera, nullptr);
    EXPECT_EQ(game->camera->mode, vzCreateCamera::kModeLookAt);
    EXPECT_EQ(game->camera->target, player->id);
    EXPECT_LT((game->camera->Position() - kFlyInStart).Length(), 1.0f);

    // Half-way the camera is coming down toward the car; F does nothing yet.
    Run(0.5f);
    PressFire();
    Run(0.95f);
    const float midway = (game->camera->Position() - player->GetPosition()).Length();
    EXPECT_LT(game->camera->Position().y, 200.0f);
    EXPECT_GT(game->camera->Position().y, 40.0f);
    EXPECT_LT(midway, (kFlyInStart - kPlayerStart).Length());
    EXPECT_GT(midway, 100.0f);
    EXPECT_EQ(Heard("ROCKET_START"), 0);
    EXPECT_TRUE(Messages().empty());

    // On arrival: the bars go, the player drives with the game camera behind the car, the goal
    // shows with its beep and the cue, and the rivals have computer drivers with mini guns
    // going for the player.
    Run(1.6f);
    EXPECT_EQ(bars->barsOn, 0);
    ASSERT_NE(LocalPlayer(), nullptr);
    EXPECT_EQ(LocalPlayer()->GetCar(), player);
    EXPECT_NE(dynamic_cast<vzHumanDriver*>(DriverOfCar(player)), nullptr);
    EXPECT_EQ(game->camera->mode, 0);
    EXPECT_TRUE(Shown(u"Wreck the two rivals within 100 seconds! F fires your rockets."));
    EXPECT_EQ(Heard("FIGHT"), 1);
    EXPECT_GE(Heard("MESSAGEBEEP"), 1);
    for (size_t i = 1; i < 3; ++i) {
        auto* ai = dynamic_cast<vzAIDriver*>(DriverOfCar(cars[i]));
        ASSERT_NE(ai, nullptr) << i;
        EXPECT_EQ(ai->useWeapons, 1);
        EXPECT_NE(dynamic_cast<vzCarMiniGun*>(CarWeaponOf(cars[i])), nullptr) << i;
    }
    Run(1.0f);
    EXPECT_EQ(All<vzAIDriver>()[0]->currentTarget, player->id);

    // The player fires until both rivals are wrecked: the mission is won, its scores wait.
    const int32_t before = Heard("ROCKET_START");
    for (int32_t i = 0; i < 75 * 80 && EndShowing() == nullptr; ++i) {
        if (i % 37 == 0)
            PressFire();
        else
            Frame();
    }
    EXPECT_GT(Heard("ROCKET_START"), before);
    EXPECT_EQ(cars[1]->health, 0.0f);
    EXPECT_EQ(cars[2]->health, 0.0f);
    EXPECT_GT(player->health, 0.0f);
    vzRushEndGame* end = EndShowing();
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->respect, 1);
    EXPECT_TRUE(Shown(u"Both rivals wrecked!"));
    EXPECT_FALSE(Shown(u"Your car is wrecked."));
    ASSERT_EQ(end->storyScores.Size(), 1);
    EXPECT_EQ(end->finishedDead, 0);

    // Enter books the pay and the win, and the story moves on.
    Confirm();
    EXPECT_EQ(EndShowing(), nullptr);
    EXPECT_FLOAT_EQ(Profile().cash, 140.0f);
    EXPECT_EQ(Profile().progress, 2);
    ASSERT_EQ(Profile().missionResults.size(), 1u);
    EXPECT_EQ(Profile().missionResults[0].name, vzString(u"Mission02"));
    EXPECT_EQ(Profile().missionResults[0].result, 1);
}

TEST_F(CombatMissionTest, APlayerWhoNeverFiresLoses) {
    // Wrecked by the rivals' guns, or still there when the duel's clock runs out: lost either way.
    const Outcome outcome = Fight(false, 120.0f);
    EXPECT_TRUE(outcome.lost);
    EXPECT_FALSE(outcome.won);
    EXPECT_EQ(outcome.rocketsLaunched, 0);
    vzRushEndGame* end = EndShowing();
    ASSERT_NE(end, nullptr);
    if (outcome.playerHealth == 0.0f) {
        EXPECT_TRUE(Shown(u"Your car is wrecked."));
        EXPECT_EQ(end->finishedDead, 1);
    }

    // The loss is booked without pay; the story stays at this mission.
    Confirm();
    EXPECT_FLOAT_EQ(Profile().cash, 40.0f);
    EXPECT_EQ(Profile().progress, 1);
    ASSERT_EQ(Profile().missionResults.size(), 1u);
    EXPECT_EQ(Profile().missionResults[0].result, 0);
}

TEST_F(CombatMissionTest, TwoRunsFromTheSameSeedEndTheSameWay) {
    // Fired blind, the fight may be won or lost; either way it ends, by a wreck or by its clock,
    // and the second run ends the same way at the same frames.
    const Outcome first = Fight(true, 110.0f);
    EXPECT_TRUE(first.won || first.lost);
    TearDown();
    frames = 0;
    audio.oneShots.clear();
    SetUp();
    const Outcome second = Fight(true, 110.0f);
    EXPECT_EQ(first, second);
    EXPECT_GT(first.rocketsLaunched, 0);
}

}  // namespace
