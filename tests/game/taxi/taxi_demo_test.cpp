// The demo taxi mission ("Scripts\TaxiDemo.vzScript") played through: the demo city loaded by the
// game module's loading steps, the script read and started by a script game, the taxi driven by a
// person through the human driver (synthetic key events through the real input device and the
// default bindings) against the two rival taxis: a fare picked up at the roadside, carried up the
// street, paid at its drop-off and let out; the next fare, and the cash target that ends the run.
// A player who never drives sees the rivals take the fares one after another. A rival that loses
// its fare to the taxi standing against a wall does not hold the taxi there.
// A fare run over by the speeding taxi is thrown down as a ragdoll whose limbs come to rest.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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
#include "engine/physics/body.h"
#include "engine/render/skeleton.h"
#include "game/links/install.h"
#include "settings/profile.h"
#include "game/drivers/driver.h"
#include "game/drivers/human_driver.h"
#include "game/drivers/player.h"
#include "game/effects/game_effects.h"
#include "game/modes/rush_nodes.h"
#include "game/script/core_nodes.h"
#include "game/script/script_loader.h"
#include "game/script/text_nodes.h"
#include "game/taxi/passenger.h"
#include "game/taxi/rival_taxi.h"
#include "game/taxi/taxi_manager.h"
#include "game/taxi/taxi_nodes.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_math.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "game/world/path_graph.h"
#include "tests/game/script/action_fixture.h"
#include "tests/support/demo_data.h"
#include "tests/support/mission_end.h"
#include "tests/support/sdl_events.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/demo_set.h"

namespace {

constexpr float kStep = 1.0f / 75.0f;

// What a played mission came to, compared between two runs.
struct Outcome {
    std::vector<int32_t> frames;  // when each milestone was reached
    std::vector<int32_t> cash;  // the taxi's cash at each milestone
    vzVec3 taxiAt;
    float profileCash = 0.0f;
    int32_t lastFare = 0;  // the handle of the fare ridden last
    bool operator==(const Outcome& o) const {
        return frames == o.frames && cash == o.cash && taxiAt.x == o.taxiAt.x && taxiAt.y == o.taxiAt.y &&
               taxiAt.z == o.taxiAt.z && profileCash == o.profileCash;
    }
};

class TaxiDemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        vzProfile& p = Profile();
        saved_ = p;
        p.SetDefaults();
        p.settingsPath = settingsFolder / "Taxi.MCS";
        window_ = testsupport::OpenInputWindow("taxi mission", 200, 100);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        p.controlProfiles = {DefaultKeyboardProfile()};
        p.selectedControlProfile = 0;
        FileSources::Instance().Reset(QZ_DEMO_DATA);
        FileSources::Instance().Append(std::make_unique<vzArchiveSource>(u"Data.VZP", QZ_DEMO_DATA));
        if (SoundLoaders().empty()) {
            SoundLoaders().push_back(std::make_unique<vzWavLoader>());
            SoundLoaders().push_back(std::make_unique<vzOggLoader>());
        }
        testsupport::AddFolderOnce(SoundResources(), u"Audio");
        testsupport::AddFolderOnce(ModelResources(), u"Models");
        vzLanguages::Instance().FindLanguageFiles();
        vzLanguages::Instance().SelectLanguageByName(u"English");
        previousAudio_ = Audio();
        SetAudio(&audio);
        InstallGameLinks(kEffectsLinks);
        CarHooks() = vzCarHooks{};
        InstallGameLinks(kDriverLinks);
        RegisterNodeFactories();
        InstallGameLinks(kScriptLinks);  // the game entity reads scripts
        InstallPassengerNodes();
        InstallRushNodes();  // the story run's end nodes
        InstallTaxiManagerNodes();
        TaxiManagerHooks() = vzTaxiManagerHooks{};
        record_.window = window_;
        keys.Init(&record_, false);
        Engine().input = &keys;
    }
    void TearDown() override {
        EndGame();
        Engine().input = nullptr;
        keys.Shutdown();
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        SDL_Quit();
        SetAudio(previousAudio_);
        CarHooks() = vzCarHooks{};
        RespawnService() = vzRespawnService{};
        EffectsService() = vzEffectsService{};
        TaxiManagerHooks() = vzTaxiManagerHooks{};
        FileSources::Instance().Clear();
        Profile() = saved_;
    }

    // A fresh game on the demo city with the taxi mission started, the random numbers seeded.
    void StartGame(const char16_t* script = u"Scripts\\TaxiDemo.vzScript") {
        EndGame();
        Profile().cash = 100.0f;
        VehicleDefs().clear();
        LoadVehicleDefs(true);
        vzSrand(1);
        game = gametest::MakeEngineGame();
        ASSERT_TRUE(gametest::LoadDemoCity(*game));
        entity = new vzScriptGame(script);
        game->container->Add(entity);
        game->scriptGame = entity;
        entity->LoadScript(entity->restartPath);
        entity->Start();
        frame = 0;
    }
    void EndGame() {
        Release();
        if (!game) return;
        Engine().SetModule(nullptr, false);
        game.reset();
        entity = nullptr;
        VehicleDefs().clear();
        ClearPathGraphs();
    }

    template <class T>
    std::vector<T*> Live() {
        std::vector<T*> out;
        for (const auto& [key, object] : game->container->Objects())
            if (auto* typed = dynamic_cast<T*>(object)) out.push_back(typed);
        return out;
    }
    vzCar* Taxi() {
        vzPlayer* player = LocalPlayer();
        return player != nullptr ? player->GetCar() : nullptr;
    }
    // The waiting or riding fare of the pedestrian type, null when there is none.
    vzPassenger* Fare(const char16_t* type) {
        for (vzPassenger* p : Live<vzPassenger>())
            if (p->active && p->folder == vzString(u"Pedestrians\\") + type) return p;
        return nullptr;
    }

    void Step() {
        game->world.Step(kStep);
        ++frame;
    }
    // Steps until the condition holds or the time runs out; true when it held.
    template <class F>
    bool RunUntil(float seconds, F done) {
        const int32_t steps = static_cast<int32_t>(seconds * 75.0f + 0.5f);
        for (int32_t i = 0; i < steps; ++i) {
            if (done()) return true;
            Step();
        }
        return done();
    }

    // One key of each pair held at a time, as a person's fingers would.
    void Hold(SDL_Scancode& held, SDL_Scancode want) {
        if (want == held) return;
        if (held != SDL_SCANCODE_UNKNOWN) testsupport::PushKey(held, false);
        if (want != SDL_SCANCODE_UNKNOWN) testsupport::PushKey(want, true);
        held = want;
    }
    void Release() {
        if (!game) return;
        Hold(pedal_, SDL_SCANCODE_UNKNOWN);
        Hold(steer_, SDL_SCANCODE_UNKNOWN);
    }
    // Drives the taxi north along the lane at x and stops it with its centre near z: the speed
    // follows a braking curve to the stop, the steering keeps the point 30 units ahead on the
    // lane. True when it stood still there in time.
    bool DriveTo(float lane, float z, float cruise, float seconds = 30.0f) {
        vzCar* car = Taxi();
        const bool stopped = car != nullptr && RunUntil(seconds, [&] {
                                 const vzVec3 at = car->GetPosition();
                                 const vzVec3 forward = carmath::Rotate({0.0f, 0.0f, -1.0f}, car->GetOrientation());
                                 const vzVec3 velocity = car->GetVelocity();
                                 const float v = velocity.x * forward.x + velocity.z * forward.z;
                                 const float left = z - at.z;
                                 if (std::fabs(left) < 10.0f && std::fabs(v) < 3.0f) return true;
                                 const float want =
                                     std::copysign(std::min(cruise, std::sqrt(2.0f * 40.0f * std::fabs(left))), left);
                                 SDL_Scancode pedal = SDL_SCANCODE_UNKNOWN;
                                 if (v < want - 3.0f) pedal = SDL_SCANCODE_UP;
                                 if (v > want + 3.0f) pedal = SDL_SCANCODE_DOWN;
                                 Hold(pedal_, pedal);
                                 // Toward the lane 40 units ahead: the side of that point from the car's heading.
                                 SDL_Scancode steer = SDL_SCANCODE_UNKNOWN;
                                 if (v > 5.0f) {
                                     const float dx = lane - at.x;
                                     const float dz = 40.0f;
                                     const float side = forward.z * dx - forward.x * dz;
                                     if (side > 0.05f * 40.0f) steer = SDL_SCANCODE_RIGHT;
                                     if (side < -0.05f * 40.0f) steer = SDL_SCANCODE_LEFT;
                                 }
                                 Hold(steer_, steer);
                                 return false;
                             });
        Release();
        return stopped;
    }

    // The game's message panel holds the one line.
    bool Saying(const char16_t* line) const {
        return entity->messages.size() == 1 && entity->messages[0].text == vzString(line);
    }
    // Once the line shows (within `within` seconds), it stays in the message panel until the
    // end node shows the scores (the story's ends wait kRaceEndDelay seconds after their words).
    void ExpectEndStands(const char16_t* line, float within) {
        ASSERT_TRUE(RunUntil(within, [&] { return Saying(line); })) << "the end never said so";
        const int32_t said = frame;
        RunUntil(demodata::kRaceEndDelay - 0.1f, [&] { return !Saying(line); });
        EXPECT_TRUE(Saying(line)) << "after " << (frame - said) * kStep << " s the panel said \""
                                  << (entity->messages.empty() ? std::string()
                                                               : NarrowFromWide(entity->messages[0].text))
                                  << "\"";
    }

    // Picks the fare up where it waits beside the street and carries it to its drop-off up the
    // street; records the milestones.
    void Ride(const char16_t* type, float waitZ, float dropZ, Outcome& outcome) {
        SCOPED_TRACE(NarrowFromWide(type));
        vzCar* taxi = Taxi();
        ASSERT_NE(taxi, nullptr);
        ASSERT_TRUE(RunUntil(demodata::kTaxiNextFareDelay + 2.0f, [&] { return Fare(type) != nullptr; }))
            << "the fare never came";
        vzPassenger* fare = Fare(type);
        EXPECT_EQ(fare->car, 0) << "waits on foot";
        ASSERT_TRUE(DriveTo(-180.0f, waitZ, 80.0f)) << "the taxi never stopped beside the fare";
        ASSERT_TRUE(RunUntil(10.0f, [&] { return fare->car != 0; })) << "the fare never got in";
        EXPECT_EQ(fare->car, taxi->id);
        EXPECT_EQ(taxi->passenger, fare->id);
        outcome.frames.push_back(frame);
        outcome.cash.push_back(taxi->cash);
        ASSERT_TRUE(RunUntil(3.0f, [&] { return fare->doorDirection == 0; })) << "never seated";

        const int32_t before = taxi->cash;
        // From here on the fare is looked up by its handle: a run that ends with this ride sends
        // the fares away.
        const int32_t handle = outcome.lastFare = fare->id;
        const auto paidUp = [&] {
            auto* now = dynamic_cast<vzPassenger*>(game->container->Find(handle));
            return now == nullptr || !now->active;
        };
        ASSERT_TRUE(DriveTo(-180.0f, dropZ, 120.0f)) << "the taxi never reached the drop-off";
        ASSERT_TRUE(RunUntil(2.0f, paidUp)) << "the fare never paid";
        const int32_t paid = taxi->cash - before;
        EXPECT_GE(paid, 150);
        EXPECT_LE(paid, 200);
        EXPECT_EQ(taxi->passenger, 0);
        outcome.frames.push_back(frame);
        outcome.cash.push_back(taxi->cash);
        ASSERT_TRUE(RunUntil(3.0f, [&] {
            auto* out = dynamic_cast<vzPassenger*>(game->container->Find(handle));
            return out == nullptr || out->car == 0;
        })) << "the fare never got out";
        if (auto* out = dynamic_cast<vzPassenger*>(game->container->Find(handle))) {
            EXPECT_LT(std::fabs(out->BoxPosition().z - dropZ), 120.0f) << "got out away from the drop-off";
        }
    }

    // The whole mission: two fares, then the target.
    Outcome Play() {
        Outcome outcome;
        StartGame();
        if (HasFatalFailure()) return outcome;
        vzCar* taxi = Taxi();
        EXPECT_NE(taxi, nullptr);
        if (taxi == nullptr) return outcome;
        EXPECT_NE(dynamic_cast<vzHumanDriver*>(DriverOfCar(taxi)), nullptr);
        std::vector<vzTaxiDriver*> rivals = Live<vzTaxiDriver>();
        EXPECT_EQ(rivals.size(), 2u);
        for (vzTaxiDriver* rival : rivals) EXPECT_NE(rival->GetCar(), taxi);
        std::vector<vzTaxiManager*> managers = Live<vzTaxiManager>();
        EXPECT_EQ(managers.size(), 1u);
        vzCountTrigger* done = Live<vzCountTrigger>().at(0);
        // The rivals' cars (each fare's end hands them new drivers).
        std::vector<vzCar*> rivalCars;
        std::vector<vzVec3> rivalStarts;
        for (vzTaxiDriver* rival : rivals) {
            rivalCars.push_back(rival->GetCar());
            rivalStarts.push_back(rival->GetCar()->GetPosition());
        }

        Ride(u"PedDemo", -165.0f, 300.0f, outcome);
        if (HasFatalFailure()) return outcome;
        EXPECT_EQ(done->count, 0) << "one fare is not the target";
        // The rival that went for the first fare drove a good way toward it.
        float farthest = 0.0f;
        for (size_t i = 0; i < rivalCars.size(); ++i)
            farthest = std::max(farthest, (rivalCars[i]->GetPosition() - rivalStarts[i]).Length());
        EXPECT_GT(farthest, 100.0f) << "the rivals stood idle";
        Ride(u"HookerDemo", 435.0f, 650.0f, outcome);
        if (HasFatalFailure()) return outcome;
        EXPECT_TRUE(RunUntil(0.5f, [&] { return done->count == 1; })) << "the target did not end the run";
        EXPECT_TRUE(managers[0]->RunNodes.empty());
        EXPECT_GE(taxi->cash, kTarget);
        EXPECT_FLOAT_EQ(Profile().cash, 100.0f + static_cast<float>(taxi->cash));
        EXPECT_EQ(entity->bannerText, vzString(u"Target reached!"));
        outcome.taxiAt = taxi->GetPosition();
        outcome.profileCash = Profile().cash;
        return outcome;
    }

    static constexpr int32_t kTarget = 300;

    DI8Input keys;
    actiontest::RecordingAudio audio;
    TempFolder settingsFolder;
    std::unique_ptr<vzGameMLP> game;
    vzScriptGame* entity = nullptr;
    int32_t frame = 0;

private:
    SDL_Window* window_ = nullptr;
    WindowRecord record_;
    vzAudio* previousAudio_ = nullptr;
    vzProfile saved_;
    SDL_Scancode pedal_ = SDL_SCANCODE_UNKNOWN;
    SDL_Scancode steer_ = SDL_SCANCODE_UNKNOWN;
};

TEST_F(TaxiDemoTest, TwoFaresPickedUpCarriedAndPaidReachTheTargetAlikeInTwoRuns) {
    const Outcome first = Play();
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(first.frames.size(), 4u);
    const Outcome second = Play();
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(first == second) << "frames " << first.frames[3] << " / " << second.frames[3] << ", cash "
                                 << first.cash[3] << " / " << second.cash[3];
}

// The taxi at full speed into the waiting fare: it falls as a ragdoll, and its limbs come to rest
// on the street before it gets up.
TEST_F(TaxiDemoTest, AFareRunOverFallsAsARagdollWhoseLimbsSettle) {
    StartGame();
    vzCar* taxi = Taxi();
    ASSERT_NE(taxi, nullptr);
    ASSERT_TRUE(RunUntil(1.0f, [&] { return Fare(u"PedDemo") != nullptr; }));
    vzPassenger* fare = Fare(u"PedDemo");
    float impact = 0.0f;
    SDL_Scancode pedal = SDL_SCANCODE_UNKNOWN;
    SDL_Scancode steer = SDL_SCANCODE_UNKNOWN;
    Hold(pedal, SDL_SCANCODE_UP);
    const bool hit = RunUntil(12.0f, [&] {
        if (fare->ragdollTime > 0.0f) return true;
        impact = taxi->GetVelocity().Length();
        // Straight at the fare.
        const vzVec3 forward = carmath::Rotate({0.0f, 0.0f, -1.0f}, taxi->GetOrientation());
        const vzVec3 to = fare->BoxPosition() - taxi->GetPosition();
        const float side = forward.z * to.x - forward.x * to.z;
        Hold(steer, side > 2.0f ? SDL_SCANCODE_RIGHT : side < -2.0f ? SDL_SCANCODE_LEFT : SDL_SCANCODE_UNKNOWN);
        return false;
    });
    Hold(steer, SDL_SCANCODE_UNKNOWN);
    Hold(pedal, SDL_SCANCODE_DOWN);
    ASSERT_TRUE(hit) << "the taxi never knocked the fare over (" << impact << " units/s)";
    EXPECT_GT(impact * 0.36f, 35.0f);
    ASSERT_NE(fare->ragdoll, nullptr);
    ASSERT_FALSE(fare->ragdoll->parts.empty());
    EXPECT_EQ(fare->car, 0);
    RunUntil(1.5f, [] { return false; });
    Hold(pedal, SDL_SCANCODE_UNKNOWN);

    // Down and still before the ragdoll time runs out.
    ASSERT_TRUE(RunUntil(6.0f, [&] { return fare->ragdollTime < 0.2f; }));
    ASSERT_GT(fare->ragdollTime, 0.0f);
    for (const RagdollPart& part : fare->ragdoll->parts) {
        SCOPED_TRACE(NarrowFromWide(part.bone->name));
        const vzVec3 p = part.body->GetPosition();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        EXPECT_GT(p.y, -1.0f) << "fell through the street";
        EXPECT_LT(p.y, 15.0f) << "never came down";
        EXPECT_LT(part.body->GetLinearVelocity().Length(), 5.0f);
    }
    EXPECT_TRUE(fare->active) << "a fare knocked over still waits";
}

// A player who never drives, for as long as the story's run lasts: the rivals take the waiting
// fares one after another, each fare's end sending them after the next one, and the display says
// so as they take them. Played as the demo and as the story's run, whose rivals take the same
// streets, under several random seeds (each gives the rivals other start delays, and so other
// ways round the blocks' corners).
TEST_F(TaxiDemoTest, AnIdlePlayersFaresGoToTheRivalsOneAfterAnother) {
    const struct {
        const char16_t* script;
        uint32_t seed;
    } kRuns[] = {{u"Scripts\\TaxiDemo.vzScript", 1},
                 {u"Scripts\\Mission04.vzScript", 1},
                 {u"Scripts\\Mission04.vzScript", 2},
                 {u"Scripts\\Mission04.vzScript", 3},
                 {u"Scripts\\Mission04.vzScript", 4}};
    for (const auto& run : kRuns) {
        SCOPED_TRACE(NarrowFromWide(run.script) + " seed " + std::to_string(run.seed));
        StartGame(run.script);
        ASSERT_FALSE(HasFatalFailure());
        vzSrand(run.seed);
        std::vector<vzCar*> rivalCars;
        std::vector<int32_t> taken;  // the fares that got into a rival's car, in turn
        std::vector<int32_t> takenAt;  // the frame each got in
        bool told = false;
        RunUntil(115.0f, [&] {
            for (vzTaxiDriver* rival : Live<vzTaxiDriver>()) {
                vzCar* car = rival->GetCar();
                if (car == nullptr) continue;
                if (std::find(rivalCars.begin(), rivalCars.end(), car) == rivalCars.end()) rivalCars.push_back(car);
                if (car->passenger != 0 && std::find(taken.begin(), taken.end(), car->passenger) == taken.end()) {
                    taken.push_back(car->passenger);
                    takenAt.push_back(frame);
                }
            }
            told = told || entity->bannerText == vzString(u"A rival took the fare");
            return false;
        });
        EXPECT_EQ(rivalCars.size(), 2u);
        ASSERT_GE(taken.size(), 3u) << "the rivals stopped taking fares";
        EXPECT_LT(takenAt[0], 30 * 75) << "the first fare waited half a minute";
        int32_t paid = 0;
        for (vzCar* car : rivalCars) paid += car->cash;
        EXPECT_GE(paid, 2 * 150) << "the rivals were paid for fewer than two rides";
        EXPECT_TRUE(told) << "the display never said a rival took the fare";
        ASSERT_NE(Taxi(), nullptr);
        EXPECT_EQ(Taxi()->cash, 0);
    }
}

// The story's run against the clock, won by two rides or lost by a player who never drives:
// once it has ended, its words stand in the message panel until the scores, whatever the fares
// and the rival taxis still about would say, and its clock stands where it stood. The fare whose
// delivery won the run gets out of the taxi and stands beside it.
TEST_F(TaxiDemoTest, TheStoryRunsEndIsNotTalkedOverBeforeTheScores) {
    {
        SCOPED_TRACE("won");
        StartGame(u"Scripts\\Mission04.vzScript");
        ASSERT_FALSE(HasFatalFailure());
        Outcome outcome;
        Ride(u"PedDemo", -165.0f, 300.0f, outcome);
        ASSERT_FALSE(HasFatalFailure());
        Ride(u"HookerDemo", 435.0f, 650.0f, outcome);
        ASSERT_FALSE(HasFatalFailure());
        auto* paid = dynamic_cast<vzPassenger*>(game->container->Find(outcome.lastFare));
        ASSERT_NE(paid, nullptr) << "the fare who paid vanished from the taxi";
        EXPECT_EQ(paid->car, 0);
        EXPECT_EQ(paid->doorDirection, 0) << "out of the car";
        EXPECT_LT((paid->BoxPosition() - Taxi()->GetPosition()).Length(), 80.0f) << "stands beside the taxi";
        const vzString shown = testsupport::ClockShown(Live<vzHUDLink>());
        EXPECT_GT(std::atoi(NarrowFromWide(shown).c_str()), 0) << "the clock reads as run out";
        ExpectEndStands(u"Target reached: the fares paid your way!", 1.0f);
        EXPECT_EQ(testsupport::ClockShown(Live<vzHUDLink>()), shown) << "the clock ran on after the win";
    }
    {
        SCOPED_TRACE("idle");
        StartGame(u"Scripts\\Mission04.vzScript");
        ASSERT_FALSE(HasFatalFailure());
        ExpectEndStands(u"Time is up: the $300 target was not reached.", demodata::kTaxiStoryClock + 1.0f);
        EXPECT_EQ(testsupport::ClockShown(Live<vzHUDLink>()), vzString(u"0"));
    }
}

// The story's north fare waits by the north block's west wall. The player's taxi stands nose to
// that wall and the fare's rival stands at its right rear, facing the same way, when the fare gets
// into the taxi. The rival draws back within a few seconds instead of standing there for good; the
// player, holding reverse, backs out; and the fare, tired of standing, never switches into the
// rival (whose driver has stopped) and back again.
TEST_F(TaxiDemoTest, ARivalThatLostTheFareBesideThePinnedTaxiLetsItBackOut) {
    StartGame(u"Scripts\\Mission04.vzScript");
    ASSERT_FALSE(HasFatalFailure());
    Outcome outcome;
    Ride(u"PedDemo", -165.0f, 300.0f, outcome);
    ASSERT_FALSE(HasFatalFailure());
    vzCar* taxi = Taxi();
    // Nose to the wall (x = -80), facing east.
    const vzQuat east{0.0f, -0.70710678f, 0.0f, 0.70710678f};
    taxi->Place({-112.0f, 0.0f, 450.0f}, east, {});
    ASSERT_TRUE(RunUntil(demodata::kTaxiNextFareDelay + 2.0f, [&] { return Fare(u"HookerDemo") != nullptr; }));
    const int32_t fare = Fare(u"HookerDemo")->id;
    vzTaxiDriver* rival = nullptr;
    ASSERT_TRUE(RunUntil(2.0f, [&] {
        for (vzTaxiDriver* r : Live<vzTaxiDriver>())
            if (r->active && r->currentTarget == fare) rival = r;
        return rival != nullptr;
    })) << "no rival set out for the fare";
    vzCar* rivalCar = rival->GetCar();
    const vzVec3 forward = carmath::Rotate({0.0f, 0.0f, -1.0f}, east);
    const vzVec3 right = carmath::Rotate({1.0f, 0.0f, 0.0f}, east);
    const vzVec3 behind = taxi->GetPosition() - forward * 70.0f + right * 20.0f;
    rivalCar->Place({behind.x, 0.0f, behind.z}, east, {});
    const auto riding = [&] {
        auto* p = dynamic_cast<vzPassenger*>(game->container->Find(fare));
        return p != nullptr && p->active ? p->car : 0;
    };
    ASSERT_TRUE(RunUntil(5.0f, [&] { return riding() == taxi->id; })) << "the fare never got into the taxi";

    // Against the taxi: the two cars' centres closer than a car's length and a bit (counted until
    // the player moves).
    const auto against = [&] { return (rivalCar->GetPosition() - taxi->GetPosition()).Length() < 80.0f; };
    float againstFor = 0.0f;
    int32_t switches = 0;
    int32_t rodeIn = taxi->id;
    const auto watch = [&] {
        if (against()) againstFor += kStep;
        const int32_t now = riding();
        if (now != 0 && now != rodeIn) {
            ++switches;
            rodeIn = now;
        }
        return false;
    };
    RunUntil(8.0f, watch);
    EXPECT_LT(againstFor, 3.0f) << "the rival stood against the taxi";
    const vzVec3 pinned = taxi->GetPosition();
    SDL_Scancode pedal = SDL_SCANCODE_UNKNOWN;
    Hold(pedal, SDL_SCANCODE_DOWN);
    RunUntil(3.0f, watch);
    Hold(pedal, SDL_SCANCODE_UNKNOWN);
    EXPECT_GT((taxi->GetPosition() - pinned).Length(), 60.0f) << "reverse did not free the taxi";
    // Long enough for a fare standing in one taxi and then the other to tire of both.
    RunUntil(45.0f, watch);
    EXPECT_LE(switches, 1) << "the fare switched between the standing taxis";
}

}  // namespace
