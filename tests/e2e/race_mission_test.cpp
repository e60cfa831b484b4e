// The first story mission, the race ("Scripts\Mission01.vzScript"), with the racers the select
// menu puts in (the player and three computer drivers): the grid leaves every pair of cars room
// whichever demo car the player drives, the player's car starts in front, clear of the rivals'
// ways, and stands still without input; each rival's name, paint and minimap mark agree; a
// newcomer who drives cleanly, at a steady pace or carefully, wins with every demo car, the rivals
// close behind; a player who creeps off the grid is not driven into by the rivals behind, and no
// rival stands long between the chase camera and the player's car; the lap through the city takes
// the first computer racer at least 55 seconds, whatever car the player chose, at any frame rate,
// and the message names it; a player who never drives runs out of time and loses a few seconds
// later, and the booking says so. The race's own details (countdown, sounds, places, a well-driven
// Truck's win) are checked by tests/game/modes/race_mission_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <iterator>
#include <vector>

#include "frontend/select_menu.h"
#include "game/drivers/human_driver.h"
#include "game/modes/race_finish.h"
#include "game/modes/rush_nodes.h"
#include "game/vehicles/car.h"
#include "game/vehicles/vehicle_def.h"
#include "engine/core/language.h"
#include "engine/render/texture_file.h"
#include "game/modes/checkpoint.h"
#include "game/vehicles/car_math.h"
#include "tests/support/car_footprint.h"
#include "tests/support/checkpoint_line.h"
#include "tests/support/first_race.h"
#include "tests/support/mission_game.h"
#include "tests/support/log_capture.h"
#include "tools/demodata/demo_set.h"

namespace {

using testsupport::MissionGame;

using testsupport::CarFootprint;

struct RaceStart {
    vzCar* player = nullptr;
    std::vector<vzCar*> cars;
};

RaceStart StartRace(MissionGame& play, const char16_t* playerCar) {
    RaceStart start;
    testsupport::PutFirstRaceRacers(playerCar);
    play.Start(u"Scripts\\Mission01.vzScript");
    start.cars = play.All<vzCar>();
    start.player = LocalPlayer() != nullptr ? LocalPlayer()->GetCar() : nullptr;
    return start;
}

}  // namespace

// With each demo car as the player's: every pair of cars on the grid stands apart (their
// footprints do not meet) and not abreast, the player's car is in front (nobody to get past,
// nothing between it and the chase camera) and the rivals stand behind it on the street's other
// half, each clear of the player's car side by side (driving straight off they pass it), and,
// without a key held, it has not moved after the countdown and three seconds of racing.
TEST(RaceMission, TheGridLeavesRoomForEveryDemoCarAndThePlayerStandsStillWithoutInput) {
    for (const char16_t* car : {u"Coupe", u"Buggy", u"Truck"}) {
        SCOPED_TRACE(NarrowFromWide(vzString(car)));
        MissionGame play;
        ASSERT_TRUE(play.loaded);
        const RaceStart start = StartRace(play, car);
        ASSERT_EQ(start.cars.size(), 4u);
        ASSERT_NE(start.player, nullptr);
        EXPECT_EQ(start.player->definition->name.Upper(), vzString(car).Upper());
        play.Run(0.1f);
        for (size_t a = 0; a < start.cars.size(); ++a) {
            for (size_t b = a + 1; b < start.cars.size(); ++b) {
                const vzVec3 pa = start.cars[a]->GetPosition(), pb = start.cars[b]->GetPosition();
                const vzVec3 ha = CarFootprint(*start.cars[a]), hb = CarFootprint(*start.cars[b]);
                const bool apart = std::fabs(pa.x - pb.x) >= ha.x + hb.x || std::fabs(pa.z - pb.z) >= ha.z + hb.z;
                EXPECT_TRUE(apart) << "cars " << a << " and " << b;
                // Staggered: no two cars start abreast.
                EXPECT_GE(std::fabs(pa.z - pb.z), std::max(ha.z, hb.z)) << "cars " << a << " and " << b << " abreast";
            }
            if (start.cars[a] != start.player) {
                const vzVec3 pa = start.cars[a]->GetPosition(), pp = start.player->GetPosition();
                EXPECT_LT(pa.z, pp.z) << "car " << a << " ahead of the player";
                EXPECT_GE(std::fabs(pa.x - pp.x), CarFootprint(*start.cars[a]).x + CarFootprint(*start.player).x)
                    << "car " << a << " in the player's way";
            }
        }
        const vzVec3 before = start.player->GetPosition();
        play.Run(6.0f);
        const vzVec3 after = start.player->GetPosition();
        EXPECT_LT(std::hypot(after.x - before.x, after.z - before.z), 1.0f);
        const vzVec3 v = start.player->GetVelocity();
        EXPECT_LT(std::hypot(v.x, v.z), 1.0f);
    }
}

// A player who starts the race again from the select menu (after a loss, or leaving it through the
// main menu) gets the same four racers, once each: the select menu drops the last game's player
// parameters and hands out their ids again from 3 for the new ones.
TEST(RaceMission, ARaceStartedAgainHasEachRacerOnce) {
    MissionGame play;
    ASSERT_TRUE(play.loaded);
    // The select menu sets the ids back to 3 each time it opens.
    play.game->container->idCounter = 3;
    testsupport::PutFirstRaceRacers(u"Coupe");
    play.game->container->idCounter = 3;
    const RaceStart start = StartRace(play, u"Buggy");
    EXPECT_EQ(start.cars.size(), 4u);
    ASSERT_NE(start.player, nullptr);
    EXPECT_EQ(start.player->definition->name.Upper(), vzString(u"BUGGY"));
}

namespace {

// The race's two end nodes: the one that books a win and the one that books a loss.
struct RaceEnds {
    vzRushEndGame* won = nullptr;
    vzRushEndGame* lost = nullptr;
    bool Decided() const { return won->waiting != 0 || lost->waiting != 0; }
};

RaceEnds EndsOf(MissionGame& play) {
    RaceEnds ends;
    for (vzRushEndGame* node : play.All<vzRushEndGame>()) (node->respect > 0 ? ends.won : ends.lost) = node;
    return ends;
}

// The rivals' names: the texts from this key on, one a racer from the first (the player's).
constexpr int32_t kRivalNameKey = 60090;

// The text of the game message shown now (empty: none).
std::string ShownMessage(MissionGame& play) {
    vzScriptGame* game = play.game->scriptGame;
    return game != nullptr && !game->messages.empty() ? NarrowFromWide(game->messages[0].text) : std::string();
}

std::string Text(int32_t key) {
    const vzString* text = vzLanguages::Instance().Get(key);
    return text != nullptr ? NarrowFromWide(*text) : std::string();
}

// Drives a car as a person would, with the arrow keys: toward its next checkpoint, the arrow
// toward it held while the car points more than a few degrees off, the accelerator held on the
// straights and the brake before a checkpoint that a turn follows, down to a speed the car can
// turn at.
class Steering {
public:
    explicit Steering(MissionGame& play) : play_(play) {}
    void Drive(vzCar* car) {
        vzCheckpoint* checkpoint = nullptr;
        if (!car->checkpoints.empty())
            checkpoint = dynamic_cast<vzCheckpoint*>(play_.game->container->Find(car->checkpoints[0]));
        const vzVec3 at = car->GetPosition();
        const vzVec3 target = checkpoint != nullptr ? checkpoint->position : at;
        const vzVec3 forward = carmath::Rotate({0.0f, 0.0f, -1.0f}, car->GetOrientation());
        const float dx = target.x - at.x, dz = target.z - at.z;
        const float distance = std::hypot(dx, dz);
        const float side = distance > 1.0f ? (forward.x * dz - forward.z * dx) / distance : 0.0f;
        const float ahead = distance > 1.0f ? (forward.x * dx + forward.z * dz) / distance : 1.0f;
        const bool right = side < -0.06f || (ahead < 0.0f && side <= 0.0f);
        const bool left = !right && (side > 0.06f || (ahead < 0.0f && side > 0.0f));
        Hold(SDL_SCANCODE_RIGHT, right);
        Hold(SDL_SCANCODE_LEFT, left);
        // The checkpoint after this one (linked from it): how sharply the way turns there.
        float turn = 0.0f;
        if (checkpoint != nullptr && distance > 1.0f)
            for (int32_t link : checkpoint->links)
                if (auto* next = dynamic_cast<vzCheckpoint*>(play_.game->container->Find(link))) {
                    const float nx = next->position.x - target.x, nz = next->position.z - target.z;
                    const float length = std::hypot(nx, nz);
                    if (length > 1.0f) turn = 1.0f - (nx * dx + nz * dz) / (length * distance);
                }
        const vzVec3 v = car->GetVelocity();
        const float speed = std::hypot(v.x, v.z);
        const bool slow = turn > 0.3f && distance < 60.0f + speed * kBrakeSeconds && speed > kTurnSpeed;
        Hold(SDL_SCANCODE_UP, !slow && ahead > 0.0f);
        Hold(SDL_SCANCODE_DOWN, slow);
    }
    void Stop() {
        for (SDL_Scancode key : {SDL_SCANCODE_RIGHT, SDL_SCANCODE_LEFT, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN})
            Hold(key, false);
    }

private:
    void Hold(SDL_Scancode key, bool down) {
        if (down)
            play_.Press(key);
        else
            play_.Release(key);
    }
    static constexpr float kBrakeSeconds = 0.7f;
    static constexpr float kTurnSpeed = 70.0f;
    MissionGame& play_;
};

}  // namespace

// The player holds no key: the car's checkpoint clock runs out 40 seconds after the start, the
// race display says so and a few seconds later, the out-of-time message showing, the losing end
// node shows the scores. The car stands off the rivals' way: the whole field comes round and
// across the line without touching it. Enter books no money, no progress and a lost result.
TEST(RaceMission, AnIdlePlayerRunsOutOfTimeAndTheScoresFollowAFewSecondsLater) {
    MissionGame play;
    ASSERT_TRUE(play.loaded);
    const RaceStart start = StartRace(play, u"Coupe");
    ASSERT_NE(start.player, nullptr);
    ASSERT_EQ(FinishNodes().size(), 1u);
    vzFinish* finish = FinishNodes()[0];
    const RaceEnds ends = EndsOf(play);
    ASSERT_NE(ends.won, nullptr);
    ASSERT_NE(ends.lost, nullptr);
    const float cashBefore = Profile().cash;
    const vzRaceRecord* mine = finish->PlayerRecord();
    ASSERT_NE(mine, nullptr);

    play.Run(400.0f, {}, [&] { return mine->TimedOut != 0 || ends.Decided(); });
    ASSERT_EQ(mine->TimedOut, 1) << "the player's clock never ran out";
    EXPECT_FALSE(ends.Decided());
    const float outAt = finish->RaceClock;
    EXPECT_NEAR(outAt, demodata::kRaceCheckpointTime, 0.5f);
    play.Run(60.0f, {}, [&] { return ends.Decided(); });
    ASSERT_EQ(ends.lost->waiting, 1) << "the race did not end with a loss";
    EXPECT_EQ(ends.won->waiting, 0);
    EXPECT_NEAR(finish->RaceClock - outAt, demodata::kRaceEndDelay + demodata::kRaceClockMargin, 0.1f);
    // The message the results screen carries (it draws the current one: race_display_test.cpp).
    EXPECT_EQ(ShownMessage(play), Text(demodata::kRaceOutOfTimeKey));

    // The rivals race on behind the scores until each is across the line: none of them, on the way
    // or stopping past the line, touches the player's car, which stands where it started, whole.
    const vzVec3 grid = start.player->GetPosition();
    const auto rivalsAcross = [&] {
        for (const vzRaceRecord& record : finish->Records)
            if (record.Human == 0 && record.Finished == 0) return false;
        return true;
    };
    play.Run(120.0f, {}, rivalsAcross);
    EXPECT_TRUE(rivalsAcross()) << "the rivals were not all across the line";
    play.Run(5.0f);  // stopping past the line
    const vzVec3 now = start.player->GetPosition();
    EXPECT_LT(std::hypot(now.x - grid.x, now.z - grid.z), 1.0f) << "the standing car was pushed";
    EXPECT_FLOAT_EQ(start.player->health, start.player->maxHealth) << "the standing car was hit";

    play.Press(SDL_SCANCODE_RETURN);
    play.Run(0.1f, {}, [&] { return ends.lost->waiting == 0; });
    play.Release(SDL_SCANCODE_RETURN);
    EXPECT_EQ(ends.lost->waiting, 0);
    EXPECT_FLOAT_EQ(Profile().cash, cashBefore);
    EXPECT_EQ(Profile().progress, 0);
    ASSERT_EQ(Profile().missionResults.size(), 1u);
    EXPECT_EQ(Profile().missionResults[0].result, 0);
}

// The player drives through the first three checkpoints and then stops (their clocks give 90
// seconds), with each demo car: the computer racers go round the city, the first of them needs the
// least time the race gives the rivals (kRivalsWinAfter) or more, and once it is across the line
// the message names it, for a few seconds before the losing end node shows the scores. However
// the racers meet on the way, every car stays in the city, on its ground, and no body blows up.
TEST(RaceMission, ARivalWhoCrossesFirstIsNamedBeforeTheScores) {
    testsupport::LogCapture log;
    for (const char16_t* chosen : {u"Coupe", u"Truck", u"Buggy"}) {
        const std::string car = NarrowFromWide(vzString(chosen));
        SCOPED_TRACE(car);
        MissionGame play;
        ASSERT_TRUE(play.loaded);
        const RaceStart start = StartRace(play, chosen);
        ASSERT_NE(start.player, nullptr);
        vzFinish* finish = FinishNodes()[0];
        const RaceEnds ends = EndsOf(play);
        ASSERT_NE(ends.lost, nullptr);
        Steering steering(play);
        play.Run(
            120.0f, [&] { steering.Drive(start.player); }, [&] { return start.player->checkpointsPassed >= 3; });
        steering.Stop();
        ASSERT_GE(start.player->checkpointsPassed, 3);

        // The city's ground reaches 1000 from its centre on every side; its edge walls stand on it.
        constexpr float kEdge = 1000.0f;
        float farthest = 0.0f, lowest = 0.0f;
        const auto watchCars = [&] {
            for (vzCar* racer : play.All<vzCar>()) {
                const vzVec3 p = racer->GetPosition();
                farthest = std::max({farthest, std::fabs(p.x), std::fabs(p.z)});
                lowest = std::min(lowest, p.y);
            }
        };
        const vzRaceRecord* first = nullptr;
        play.Run(200.0f, watchCars, [&] {
            for (const vzRaceRecord& record : finish->Records)
                if (record.Finished != 0 && record.Place == 0) first = &record;
            return first != nullptr || ends.Decided();
        });
        EXPECT_LT(farthest, kEdge);
        EXPECT_GT(lowest, -10.0f);
        EXPECT_FALSE(log.Contains(u"Fixing body"));
        ASSERT_NE(first, nullptr) << "nobody crossed the line";
        EXPECT_EQ(first->Human, 0);
        EXPECT_EQ(finish->PlayerRecord()->TimedOut, 0);
        std::cout << car << ": first across after " << first->TotalTime() << " s" << std::endl;
        EXPECT_GE(first->TotalTime(), testsupport::kRivalsWinAfter);
        // The rivals are the second, third and fourth racers, named by consecutive texts.
        vzCar* winner = FindCar(play.game->container.get(), first->Car);
        ASSERT_NE(winner, nullptr);
        int32_t rival = 0;
        while (rival < 3 && winner->nameTag != vzString(WideFromNarrow(Text(kRivalNameKey + 1 + rival).c_str())))
            ++rival;
        ASSERT_LT(rival, 3) << "the winner is no rival: " << NarrowFromWide(winner->nameTag);
        const float crossedAt = finish->RaceClock;
        play.Run(demodata::kRaceEndDelay - 0.5f, {}, [&] { return ends.Decided(); });
        EXPECT_FALSE(ends.Decided()) << "the scores came before the message could be read";
        EXPECT_EQ(ShownMessage(play), Text(demodata::kRaceRivalWinsKey + rival));
        play.Run(5.0f, {}, [&] { return ends.Decided(); });
        EXPECT_EQ(ends.lost->waiting, 1);
        EXPECT_NEAR(finish->RaceClock - crossedAt, demodata::kRaceEndDelay, 0.1f);
    }
}

// The race runs on the game's fixed steps, whatever the frame rate: with the player idle on the
// grid, the rivals cross the line at the same times when the game is fed frames of one step each
// and when it is fed long, uneven frames of up to half a second (a busy machine's, whose frames
// each run many steps).
TEST(RaceMission, TheRivalsTimesDoNotRestOnTheFrameRate) {
    const float uneven[] = {0.02f, 0.11f, 0.05f, 0.2f, 0.033f, 0.5f};
    std::vector<float> times[2];
    for (int32_t run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "frames of a step" : "uneven frames");
        MissionGame play;
        ASSERT_TRUE(play.loaded);
        ASSERT_NE(StartRace(play, u"Coupe").player, nullptr);
        vzFinish* finish = FinishNodes()[0];
        const auto rivalsAcross = [&] {
            for (const vzRaceRecord& record : finish->Records)
                if (record.Human == 0 && record.Finished == 0) return false;
            return true;
        };
        int64_t mostSteps = 0;
        for (int32_t frame = 0; frame < 200 * MissionGame::kStepsPerSecond && !rivalsAcross(); ++frame) {
            const int64_t before = play.game->world.stepCount;
            play.Frame(run == 0 ? MissionGame::kStep : uneven[frame % std::size(uneven)]);
            mostSteps = std::max(mostSteps, play.game->world.stepCount - before);
        }
        // Half a second is 37.5 steps: the accumulator keeps the half step for the next frame.
        EXPECT_EQ(mostSteps, run == 0 ? 1 : 38) << "the frames ran other counts of steps";
        ASSERT_TRUE(rivalsAcross()) << "the rivals were not all across the line";
        for (const vzRaceRecord& record : finish->Records)
            if (record.Human == 0) times[run].push_back(record.TotalTime());
    }
    ASSERT_EQ(times[0].size(), 3u);
    ASSERT_EQ(times[1].size(), 3u);
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(times[1][k], times[0][k], MissionGame::kStep) << "rival " << k;
}

namespace {

// A colour by its name, as a player tells one paint from another: the strongest channels.
enum class Hue { kRed, kGreen, kBlue, kYellow, kOther };

Hue HueOf(float r, float g, float b) {
    const auto high = [](float v) { return v > 0.5f; };
    const auto low = [](float v) { return v < 0.4f; };
    if (high(r) && high(g) && low(b)) return Hue::kYellow;
    if (high(r) && low(g) && low(b)) return Hue::kRed;
    if (high(g) && low(r) && low(b)) return Hue::kGreen;
    if (high(b) && low(r)) return Hue::kBlue;
    return Hue::kOther;
}

// The hue a rival's name gives: its first word.
Hue HueOfName(const std::string& name) {
    const std::string word = name.substr(0, name.find(' '));
    if (word == "Red") return Hue::kRed;
    if (word == "Green") return Hue::kGreen;
    if (word == "Blue") return Hue::kBlue;
    if (word == "Yellow") return Hue::kYellow;
    return Hue::kOther;
}

// The mean colour of the body texture the car wears (its definition's skin), as the file holds it.
Hue HueOfPaint(const vzCar& car) {
    const vzVehicleDef& def = *car.definition;
    const vzString suffix = static_cast<size_t>(car.skinIndex) < def.skins.size()
                                ? def.skins[static_cast<size_t>(car.skinIndex)].suffix
                                : vzString();
    const vzTextureFile file = LoadTextureFile(Format("Vehicles\\%s\\Body%s.VZT", def.name.c_str(), suffix.c_str()));
    if (!file.IsValid() || file.format != kPixelA8R8G8B8 || file.levels.empty()) return Hue::kOther;
    const std::vector<uint8_t>& pixels = file.levels[0].pixels;
    double sum[3] = {0.0, 0.0, 0.0};  // blue, green, red
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        for (int c = 0; c < 3; ++c) sum[c] += pixels[i + static_cast<size_t>(c)];
    const double n = static_cast<double>(pixels.size() / 4) * 255.0;
    return HueOf(static_cast<float>(sum[2] / n), static_cast<float>(sum[1] / n), static_cast<float>(sum[0] / n));
}

void UseEnglish() {
    vzLanguages::Instance().FindLanguageFiles();
    vzLanguages::Instance().SelectLanguageByName(u"English");
}

}  // namespace

// Each rival's name, the paint of its car and its mark on the minimap name the same colour, and
// the three rivals' colours differ, whichever demo car the player chose (the rivals drive cars of
// their own).
TEST(RaceMission, EachRivalsNamePaintAndMinimapMarkAgree) {
    for (const char16_t* chosen : {u"Coupe", u"Truck", u"Buggy"}) {
        SCOPED_TRACE(NarrowFromWide(vzString(chosen)));
        MissionGame play;
        if (!play.loaded) GTEST_SKIP() << "no demo data";
        UseEnglish();
        const RaceStart start = StartRace(play, chosen);
        ASSERT_NE(start.player, nullptr);
        std::vector<Hue> seen;
        const std::vector<vzRushCreatePlayer*>& nodes = RushPlayerNodes();
        for (size_t place = 0; place < nodes.size(); ++place) {
            vzCar* car = nodes[place]->Car();
            ASSERT_NE(car, nullptr);
            if (car == start.player) continue;
            const std::string name = NarrowFromWide(car->nameTag);
            SCOPED_TRACE(name);
            const vzColour mark = vzRushCreatePlayer::MarkerColour(static_cast<int32_t>(place));
            const Hue named = HueOfName(name);
            EXPECT_NE(named, Hue::kOther) << "a name without a colour";
            EXPECT_EQ(HueOfPaint(*car), named)
                << "the paint of " << NarrowFromWide(car->definition->name) << " skin " << car->skinIndex;
            EXPECT_EQ(HueOf(mark.r, mark.g, mark.b), named) << "the minimap mark";
            EXPECT_EQ(std::count(seen.begin(), seen.end(), named), 0) << "two rivals of one colour";
            seen.push_back(named);
        }
        EXPECT_EQ(seen.size(), 3u);
    }
}

namespace {

// How a newcomer drives the race: how fast on the straights and before a turn (or before every
// checkpoint), how far inside a turn it aims, and how it sets off (this speed for the first seconds
// after the start; none: at once at its pace).
struct DrivingHabits {
    float cruise = 80.0f / 0.36f;
    float corner = 50.0f / 0.36f;
    bool everyCheckpoint = false;
    float cut = 0.3f;  // a share of the checkpoint's pass radius
    float setOffSpeed = 0.0f;
    float setOffTime = 0.0f;
};
// At a steady pace: the straights at 80 km/h, the turns at 50.
constexpr DrivingHabits kSteady{};
// Carefully, as a newcomer who follows the minimap does: sets off at 20 km/h for three seconds,
// drives toward the minimap's mark itself, the straights at 80 km/h and down to 50 before every
// checkpoint, turn or not.
constexpr DrivingHabits kCareful{
    .everyCheckpoint = true, .cut = 0.0f, .setOffSpeed = 20.0f / 0.36f, .setOffTime = 3.0f};
// Slowly, the whole way at 30 km/h: the rivals come up behind it within seconds.
constexpr DrivingHabits kSlow{.cruise = 30.0f / 0.36f, .corner = 30.0f / 0.36f};

// A newcomer's clean lap with the arrow keys, by its habits: toward the car's next checkpoint, the
// arrow toward it held while the car points more than a few degrees off; the accelerator held up
// to its pace on the straights and the brake before a turn (or every checkpoint) down to the speed
// it takes it at, that speed kept while the car still points well off its way; never faster than
// a car right ahead in its way (no ramming); and, stuck against something, a moment backing out.
class CleanDriver {
public:
    CleanDriver(MissionGame& play, const DrivingHabits& habits) : play_(play), habits_(habits) {}
    void Drive(vzCar* car) {
        const float raced = FinishNodes().empty() ? 0.0f : FinishNodes()[0]->RaceClock;
        const testsupport::CheckpointLine::View view = line_.Look(*play_.game->container, *car, habits_.cut);
        const float turn = view.turn, distance = view.distance, side = view.side, ahead = view.ahead;
        const vzVec3 at = car->GetPosition();
        const vzVec3 forward = carmath::Rotate({0.0f, 0.0f, -1.0f}, car->GetOrientation());
        const vzVec3 v = car->GetVelocity();
        const float speed = std::hypot(v.x, v.z);
        stuck_ = speed < kStuckSpeed && backingOut_ <= 0.0f ? stuck_ + MissionGame::kStep : 0.0f;
        if (stuck_ > kStuckTime) backingOut_ = kBackOut;
        if (backingOut_ > 0.0f) {
            backingOut_ -= MissionGame::kStep;
            Hold(SDL_SCANCODE_UP, false);
            Hold(SDL_SCANCODE_DOWN, true);
            Hold(SDL_SCANCODE_RIGHT, side > 0.0f);
            Hold(SDL_SCANCODE_LEFT, side <= 0.0f);
            return;
        }
        const bool right = side < -kAim || (ahead < 0.0f && side <= 0.0f);
        const bool left = !right && (side > kAim || (ahead < 0.0f && side > 0.0f));
        Hold(SDL_SCANCODE_RIGHT, right);
        Hold(SDL_SCANCODE_LEFT, left);
        const float corner = habits_.corner;
        const float brakeDistance =
            speed > corner ? (speed * speed - corner * corner) / (2.0f * kBraking) + kReaction * speed : 0.0f;
        float wanted = habits_.cruise;
        const bool slowsHere = view.checkpoint != nullptr && (turn > 0.3f || habits_.everyCheckpoint);
        if ((slowsHere && distance < brakeDistance + 40.0f) || ahead < 0.9f) wanted = std::min(wanted, corner);
        if (raced < habits_.setOffTime) wanted = std::min(wanted, habits_.setOffSpeed);
        for (vzCar* other : play_.All<vzCar>()) {
            if (other == car) continue;
            const float ox = other->GetPosition().x - at.x, oz = other->GetPosition().z - at.z;
            const float along = forward.x * ox + forward.z * oz;
            const float across = std::fabs(forward.x * oz - forward.z * ox);
            if (along > 0.0f && along < 40.0f + speed * kReaction * 1.5f && across < 32.0f) {
                const vzVec3 ov = other->GetVelocity();
                wanted = std::min(wanted, std::max(0.0f, forward.x * ov.x + forward.z * ov.z) * 0.9f);
            }
        }
        Hold(SDL_SCANCODE_UP, speed < wanted * 0.97f);
        Hold(SDL_SCANCODE_DOWN, speed > wanted * 1.1f + 5.0f);
        fastest = std::max(fastest, speed);
    }
    void Stop() {
        for (SDL_Scancode key : {SDL_SCANCODE_RIGHT, SDL_SCANCODE_LEFT, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN})
            Hold(key, false);
    }
    float fastest = 0.0f;

private:
    void Hold(SDL_Scancode key, bool down) { down ? play_.Press(key) : play_.Release(key); }
    // How far off (the sine of the angle) the car may point before a key steers; how hard the
    // driver reckons the brake slows the car and its reaction time; below what speed for how long
    // it counts as stuck, and how long it backs out then.
    static constexpr float kAim = 0.05f;
    static constexpr float kBraking = 100.0f;
    static constexpr float kReaction = 0.4f;
    static constexpr float kStuckSpeed = 15.0f;
    static constexpr float kStuckTime = 1.5f;
    static constexpr float kBackOut = 1.5f;
    MissionGame& play_;
    DrivingHabits habits_;
    testsupport::CheckpointLine line_;
    float stuck_ = 0.0f, backingOut_ = 0.0f;
};

// A clean driver's race with the car chosen: whether it finished first, its time, its car's health
// (a share of the full) and top speed, and the first rival's time (the rivals race on to the line).
struct CleanRace {
    bool won = false;
    float time = 0.0f;
    float health = 0.0f;
    float fastest = 0.0f;
    float firstRival = 1e9f;
};

CleanRace PlayCleanRace(const char16_t* chosen, const DrivingHabits& habits) {
    CleanRace result;
    MissionGame play;
    EXPECT_TRUE(play.loaded);
    if (!play.loaded) return result;
    const RaceStart start = StartRace(play, chosen);
    EXPECT_NE(start.player, nullptr);
    EXPECT_EQ(FinishNodes().size(), 1u);
    if (start.player == nullptr || FinishNodes().size() != 1) return result;
    vzFinish* finish = FinishNodes()[0];
    const vzRaceRecord* mine = finish->PlayerRecord();
    const RaceEnds ends = EndsOf(play);
    EXPECT_NE(mine, nullptr);
    EXPECT_NE(ends.won, nullptr);
    if (mine == nullptr || ends.won == nullptr) return result;
    CleanDriver driver(play, habits);
    play.Run(
        150.0f, [&] { driver.Drive(start.player); }, [&] { return mine->Finished != 0 || ends.Decided(); });
    driver.Stop();
    result.won = mine->Finished == 1 && mine->Place == 0 && finish->Result == 1;
    result.time = mine->TotalTime();
    result.health = start.player->health / start.player->maxHealth;
    result.fastest = driver.fastest;
    const auto rivalsAcross = [&] {
        for (const vzRaceRecord& record : finish->Records)
            if (record.Human == 0 && record.Finished == 0 && record.Wrecked == 0 && record.TimedOut == 0) return false;
        return true;
    };
    play.Run(90.0f, {}, rivalsAcross);
    for (const vzRaceRecord& record : finish->Records)
        if (record.Human == 0 && record.Finished != 0)
            result.firstRival = std::min(result.firstRival, record.TotalTime());
    return result;
}

// The driver named wins the race with each demo car, crossing the line first with the car hardly
// scratched and never faster than its pace allows, and the first rival comes in behind, within
// twenty seconds, after the least time the race gives the rivals (kRivalsWinAfter). The times are
// recorded (the margin is the first rival's time less the player's).
void ExpectWinsWithEveryDemoCar(const std::string& driver, const DrivingHabits& habits) {
    for (const char16_t* chosen : {u"Coupe", u"Truck", u"Buggy"}) {
        const std::string car = NarrowFromWide(vzString(chosen));
        SCOPED_TRACE(car);
        const CleanRace race = PlayCleanRace(chosen, habits);
        std::cout << car << ": the " << driver << " driver " << race.time << " s, the first rival " << race.firstRival
                  << " s" << std::endl;
        ::testing::Test::RecordProperty(car + "_" + driver + "_seconds", static_cast<int>(race.time));
        ::testing::Test::RecordProperty(car + "_first_rival_seconds", static_cast<int>(race.firstRival));
        EXPECT_TRUE(race.won) << "the " << driver << " driver did not finish first";
        EXPECT_GT(race.health, 0.9f) << "the " << driver << " driver crashed";
        EXPECT_LT(race.fastest, habits.cruise * 1.15f);
        EXPECT_GT(race.firstRival, race.time);
        EXPECT_GE(race.firstRival, testsupport::kRivalsWinAfter) << "the rivals are too quick";
        EXPECT_LT(race.firstRival - race.time, 20.0f) << "the rivals are not close behind";
    }
}

}  // namespace

// A newcomer who follows the checkpoints at a steady pace (the straights at 80 km/h, the turns at
// 50) and never rams anyone wins the race with each demo car, the rivals close behind.
TEST(RaceMission, ASteadyCleanDriverWinsWithEveryDemoCarTheRivalsCloseBehind) {
    ExpectWinsWithEveryDemoCar("steady", kSteady);
}

// A newcomer who drives carefully, as one does who follows the minimap (sets off gently, slows to
// 50 km/h before every checkpoint, 80 km/h at most in between), wins the race with each demo car,
// the rivals close behind.
TEST(RaceMission, ACarefulDriverWinsWithEveryDemoCarTheRivalsCloseBehind) {
    ExpectWinsWithEveryDemoCar("careful", kCareful);
}

// The player sets off gently from the front of the grid, the rivals lining up behind: creeping at
// 15, 20 or 25 km/h toward its checkpoints, round the first turn and on, with each demo car, it is
// never in contact with a rival for more than half a second in the first ten seconds of the race
// (touches less than a tenth of a second apart count as one contact). A rival behind it slows or
// passes beside it.
TEST(RaceMission, APlayerWhoCreepsOffTheGridIsNotDrivenIntoByTheRivals) {
    constexpr float kWatched = 10.0f;
    constexpr float kLongest = 0.5f;
    constexpr float kTouchGap = 0.1f;
    for (const float kmh : {15.0f, 20.0f, 25.0f})
        for (const char16_t* chosen : {u"Coupe", u"Truck", u"Buggy"}) {
            const std::string car = NarrowFromWide(vzString(chosen));
            SCOPED_TRACE(car + " at " + std::to_string(static_cast<int>(kmh)) + " km/h");
            MissionGame play;
            ASSERT_TRUE(play.loaded);
            const RaceStart start = StartRace(play, chosen);
            ASSERT_NE(start.player, nullptr);
            ASSERT_EQ(FinishNodes().size(), 1u);
            vzFinish* finish = FinishNodes()[0];
            CleanDriver driver(play, {.cruise = kmh / 0.36f, .corner = kmh / 0.36f});
            // Each contact: its first and last touch on the race clock.
            std::vector<std::pair<float, float>> contacts;
            const auto previous = CarHooks().carHit;
            CarHooks().carHit = [&](vzCar* hit, vzObject* other) {
                if (previous) previous(hit, other);
                const vzObject* rival = hit == start.player ? other : other == start.player ? hit : nullptr;
                if (std::find(start.cars.begin(), start.cars.end(), rival) == start.cars.end()) return;
                const float now = finish->RaceClock;
                if (!contacts.empty() && now - contacts.back().second <= kTouchGap)
                    contacts.back().second = now;
                else
                    contacts.push_back({now, now});
            };
            play.Run(
                kWatched + 5.0f, [&] { driver.Drive(start.player); }, [&] { return finish->RaceClock >= kWatched; });
            driver.Stop();
            CarHooks().carHit = previous;
            EXPECT_GE(finish->RaceClock, kWatched);
            EXPECT_GT(start.player->checkpointsPassed, 0) << "the player did not get round the first turn";
            float longest = 0.0f;
            std::string seen;
            for (const auto& [from, to] : contacts) {
                longest = std::max(longest, to - from);
                seen += " " + std::to_string(from) + "-" + std::to_string(to) + " s";
            }
            EXPECT_LE(longest, kLongest) << "in contact with a rival at" << seen;
        }
}

namespace {

// Whether two rectangles on the ground overlap (separating axes): each is its middle, its unit
// axis along it and its half sizes along and across that axis.
struct GroundRect {
    float x = 0.0f, z = 0.0f;
    float ax = 0.0f, az = 1.0f;
    float halfAlong = 0.0f, halfAcross = 0.0f;
    float Reach(float dx, float dz) const {
        return halfAlong * std::fabs(ax * dx + az * dz) + halfAcross * std::fabs(az * dx - ax * dz);
    }
};

// A car's footprint on the ground where it stands now.
GroundRect CarRect(vzCar& car) {
    const vzVec3 half = CarFootprint(car);
    vzVec3 forward = carmath::Rotate({0.0f, 0.0f, -1.0f}, car.GetOrientation());
    const float length = std::hypot(forward.x, forward.z);
    GroundRect rect;
    rect.x = car.GetPosition().x;
    rect.z = car.GetPosition().z;
    if (length > 1e-3f) {
        rect.ax = forward.x / length;
        rect.az = forward.z / length;
    }
    rect.halfAlong = half.z;
    rect.halfAcross = half.x;
    return rect;
}

// Whether the rival hides some of the player's car from the chase camera, seen from above: a
// point of the rival's footprint lies within the angle the player's car takes up in the view,
// nearer the camera than the car's middle.
bool HidesTheCar(const vzVec3& camera, vzCar& player, vzCar& rival) {
    const GroundRect car = CarRect(player), other = CarRect(rival);
    const float dx = car.x - camera.x, dz = car.z - camera.z;
    const float distance = std::hypot(dx, dz);
    if (distance < 1.0f) return false;
    const float ux = dx / distance, uz = dz / distance;
    // The points of a footprint: its corners, the middles of its sides and its middle.
    const auto points = [](const GroundRect& r) {
        std::vector<std::pair<float, float>> out;
        for (const float a : {-1.0f, 0.0f, 1.0f})
            for (const float c : {-1.0f, 0.0f, 1.0f})
                out.push_back({r.x + r.ax * a * r.halfAlong + r.az * c * r.halfAcross,
                               r.z + r.az * a * r.halfAlong - r.ax * c * r.halfAcross});
        return out;
    };
    // The slope (across over along, from the view's middle line) of a point seen from the camera.
    const auto slope = [&](float x, float z, float& along) {
        along = (x - camera.x) * ux + (z - camera.z) * uz;
        return ((x - camera.x) * uz - (z - camera.z) * ux) / std::max(along, 1e-3f);
    };
    float low = 1e9f, high = -1e9f, along = 0.0f;
    for (const auto& [x, z] : points(car)) {
        const float s = slope(x, z, along);
        low = std::min(low, s);
        high = std::max(high, s);
    }
    for (const auto& [x, z] : points(other)) {
        const float s = slope(x, z, along);
        if (along > 0.0f && along < distance && s > low && s < high) return true;
    }
    return false;
}

}  // namespace

// The steady, the careful and the slow newcomer, with each demo car, through the race's first 20
// seconds: no rival stands between the chase camera and the player's car (its footprint in the
// ground the camera looks over at the car, as wide as the car) for more than 2 seconds in all.
// The rivals come up behind the slow one (one of them comes within the chase camera's distance of
// its back): a rival passes it or keeps back beyond the camera.
TEST(RaceMission, NoRivalStandsBetweenTheChaseCameraAndThePlayersCar) {
    constexpr float kWatched = 20.0f;
    constexpr float kLongest = 2.0f;
    for (const auto& [name, habits] :
         {std::pair{"steady", kSteady}, std::pair{"careful", kCareful}, std::pair{"slow", kSlow}})
        for (const char16_t* chosen : {u"Coupe", u"Truck", u"Buggy"}) {
            const std::string car = NarrowFromWide(vzString(chosen));
            SCOPED_TRACE(std::string(name) + " driver, " + car);
            MissionGame play;
            ASSERT_TRUE(play.loaded);
            const RaceStart start = StartRace(play, chosen);
            ASSERT_NE(start.player, nullptr);
            ASSERT_EQ(FinishNodes().size(), 1u);
            ASSERT_NE(play.game->camera, nullptr);
            vzFinish* finish = FinishNodes()[0];
            CleanDriver driver(play, habits);
            // How far the chase camera stands behind the car's back, and the least gap seen between
            // the car's back and the nose of a rival behind it in its lane.
            const vzVec3 own = testsupport::CarFootprint(*start.player);
            const float cameraBehind = start.player->definition->cameras[0].positionOffset.z - own.z;
            float nearestBehind = 1e9f;
            float between = 0.0f;
            // Each stretch of time a rival stood there: its first and last step on the race clock.
            std::vector<std::pair<float, float>> stretches;
            play.Run(
                kWatched + 5.0f,
                [&] {
                    driver.Drive(start.player);
                    if (finish->RaceClock <= 0.0f) return;
                    const vzVec3 camera = play.game->camera->Position();
                    const vzVec3 at = start.player->GetPosition();
                    const vzVec3 forward = carmath::Rotate({0.0f, 0.0f, -1.0f}, start.player->GetOrientation());
                    for (vzCar* rival : start.cars) {
                        if (rival == start.player) continue;
                        const float ox = rival->GetPosition().x - at.x, oz = rival->GetPosition().z - at.z;
                        const float behind = -(forward.x * ox + forward.z * oz);
                        const float across = std::fabs(forward.x * oz - forward.z * ox);
                        const vzVec3 theirs = testsupport::CarFootprint(*rival);
                        if (behind > 0.0f && across < own.x + theirs.x)
                            nearestBehind = std::min(nearestBehind, behind - own.z - theirs.z);
                    }
                    for (vzCar* rival : start.cars)
                        if (rival != start.player && HidesTheCar(camera, *start.player, *rival)) {
                            between += MissionGame::kStep;
                            const float now = finish->RaceClock;
                            if (!stretches.empty() && now - stretches.back().second < 2.0f * MissionGame::kStep)
                                stretches.back().second = now;
                            else
                                stretches.push_back({now, now});
                            break;
                        }
                },
                [&] { return finish->RaceClock >= kWatched; });
            driver.Stop();
            EXPECT_GE(finish->RaceClock, kWatched);
            std::cout << name << " " << car << ": a rival in the view of the car for " << between
                      << " s, the nearest behind it " << nearestBehind << " (the camera " << cameraBehind << ")"
                      << std::endl;
            // The case: the rivals came up behind the slow driver's car, where they could stand in
            // the camera's way.
            if (std::string(name) == "slow")
                EXPECT_LT(nearestBehind, cameraBehind) << "no rival came up behind the slow driver's car";
            std::string seen;
            for (const auto& [from, to] : stretches)
                seen += " " + std::to_string(from) + "-" + std::to_string(to) + " s";
            EXPECT_LE(between, kLongest) << "a rival between the camera and the car at" << seen;
        }
}
