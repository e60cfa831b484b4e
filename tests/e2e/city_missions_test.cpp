// The demo missions without a player's goal, each played twice for a fixed time from the same
// start: the living city ("Scripts\CityLife.vzScript": passers-by, traffic, a scripted man who
// waves and then prays), the volume demo ("Scripts\VolumeDemo.vzScript", a counting volume with a
// repeating reset) and the car demo ("Scripts\CarDemo.vzScript", which ends on its own; its
// fly-in and messages are checked step by step by tests/game/script/demo_mission_test.cpp).
// What moves in the city (every car and pedestrian: where it is, what it does) must be the same
// after both plays.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <tuple>

#include "game/characters/script_ped.h"
#include "game/characters/smart_ped.h"
#include "game/drivers/traffic_driver.h"
#include "game/world/entity_camera.h"
#include "tests/support/mission_game.h"

namespace {

using testsupport::MissionGame;

// One car or pedestrian: kind (0 car, 1 pedestrian), handle, position, state.
using Thing = std::tuple<int32_t, int32_t, float, float, float, int32_t>;

struct CityState {
    std::vector<Thing> things;
    std::vector<int32_t> counts;  // the mission's count triggers, in handle order
    int32_t cars = 0;
    int32_t trafficCars = 0;
    int32_t pedestrians = 0;
    int32_t praying = 0;
    float farthestCarMove = 0.0f;
};

CityState Observe(MissionGame& play, const std::vector<vzVec3>& carStarts) {
    CityState state;
    const std::vector<vzCar*> cars = play.All<vzCar>();
    for (size_t i = 0; i < cars.size(); ++i) {
        const vzVec3 p = cars[i]->GetPosition();
        state.things.emplace_back(0, cars[i]->id, p.x, p.y, p.z, static_cast<int32_t>(cars[i]->health));
        if (i < carStarts.size()) state.farthestCarMove = std::max(state.farthestCarMove, (p - carStarts[i]).Length());
        if (dynamic_cast<vzTrafficDriver*>(DriverOfCar(cars[i])) != nullptr) ++state.trafficCars;
    }
    state.cars = static_cast<int32_t>(cars.size());
    for (vzSmartPed* ped : play.All<vzSmartPed>()) {
        const vzVec3 p = ped->GetPosition();
        state.things.emplace_back(1, ped->id, p.x, p.y, p.z, ped->state);
        ++state.pedestrians;
        if (auto* man = dynamic_cast<vzScriptPed*>(ped); man != nullptr && man->mode == vzScriptPed::kModePray)
            ++state.praying;
    }
    for (vzCountTrigger* counter : play.All<vzCountTrigger>()) state.counts.push_back(counter->count);
    return state;
}

// The living city has no player and no camera of its own: the spectator looks over the city from
// its south edge, where the traffic and the passers-by gather around the view.
void LookOverTheCity(MissionGame& play) {
    vzEntityCamera* camera = play.game->camera;
    ASSERT_NE(camera, nullptr);
    camera->mode = kCamModeFree;
    camera->SetFarClip(30000.0f);
    camera->ownPosition = {0.0f, 300.0f, 1500.0f};
    camera->UpdateView();
}

CityState PlayFor(const char16_t* script, float seconds, bool spectator) {
    MissionGame play;
    if (!play.loaded) return {};
    play.Start(script, [&] {
        if (spectator) LookOverTheCity(play);
    });
    std::vector<vzVec3> carStarts;
    for (vzCar* car : play.All<vzCar>()) carStarts.push_back(car->GetPosition());
    play.Run(seconds);
    return Observe(play, carStarts);
}

}  // namespace

TEST(CityMissions, TheLivingCityMovesAlikeInTwoPlays) {
    const CityState first = PlayFor(u"Scripts\\CityLife.vzScript", 20.0f, true);
    EXPECT_EQ(first.trafficCars, 6);
    EXPECT_GT(first.farthestCarMove, 50.0f) << "the traffic drives";
    EXPECT_GE(first.pedestrians, 5);
    EXPECT_EQ(first.praying, 1) << "the scripted man kneels after his wave";
    const CityState second = PlayFor(u"Scripts\\CityLife.vzScript", 20.0f, true);
    EXPECT_EQ(second.things, first.things);
}

TEST(CityMissions, TheVolumeAndCarDemosRunAlikeInTwoPlays) {
    struct Case {
        const char16_t* script;
        float seconds;
        std::vector<int32_t> counts;  // of the count triggers at the end
        int32_t cars;
    };
    // The volume demo: nothing enters, so its counter stays at its start through two resets.
    // The car demo: done (its counter at 1) 7.1 s after the start, its one car still there.
    for (const Case& c :
         {Case{u"Scripts\\VolumeDemo.vzScript", 25.0f, {1}, 0}, Case{u"Scripts\\CarDemo.vzScript", 7.5f, {1}, 1}}) {
        SCOPED_TRACE(NarrowFromWide(c.script));
        const CityState first = PlayFor(c.script, c.seconds, false);
        EXPECT_EQ(first.counts, c.counts);
        EXPECT_EQ(first.cars, c.cars);
        const CityState second = PlayFor(c.script, c.seconds, false);
        EXPECT_EQ(second.things, first.things);
        EXPECT_EQ(second.counts, first.counts);
    }
}
