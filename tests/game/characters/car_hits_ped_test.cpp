// A car driving into a pedestrian on the demo city's pavement: at speed it knocks the pedestrian
// down dead; a slow bump hurts it and it runs off. Either way the car drives on untouched.
#include <gtest/gtest.h>

#include <cmath>

#include "game/characters/ambient_ped.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_hooks.h"
#include "game/vehicles/car_math.h"
#include "game/vehicles/vehicle_def.h"
#include "tests/game/characters/ped_fixture.h"

namespace {

using pedtest::PedTest;

class CarHitsPed : public PedTest {
protected:
    void SetUp() override {
        FileSources::Instance().Reset(QZ_DEMO_DATA);
        VehicleDefs().clear();
        LoadVehicleDefs(true);
        CarHooks() = vzCarHooks{};
        PedTest::SetUp();
    }
    void TearDown() override {
        if (game && game->container && car != nullptr) game->container->Delete(car);
        CarHooks() = vzCarHooks{};
        VehicleDefs().clear();
        PedTest::TearDown();
    }

    // A walker on the west pavement (x -180) halfway along, and a car on the same line the
    // distance south of it heading north (+z) toward it at the speed.
    vzAmbientPed* Meet(float speed, float distance = 120.0f) {
        auto* ped = new vzAmbientPed(FindPedType(u"PedDemo"));
        ped->Spawn(&PedestrianPathGraph()[0], 0.0f);
        ped->body->SetPosition({-180.0f, 0.0f, 0.0f});
        car = vzCar::Create(VehicleDefAt(FindVehicleDef(u"Coupe", false)), 0);
        EXPECT_NE(car, nullptr);
        // The car's forward axis is its -z: half a turn about y faces it north; the velocity is
        // given in the car's frame.
        car->AddToGame({-180.0f, 3.0f, -distance}, carmath::RotationY(3.14159265f), {0.0f, 0.0f, -speed}, 0);
        return ped;
    }

    vzCar* car = nullptr;
};

TEST_F(CarHitsPed, ACarAtSpeedKnocksThePedestrianDownDead) {
    vzAmbientPed* ped = Meet(300.0f);
    for (int32_t i = 0; i < 150 && !ped->IsDead(); ++i) Run(pedtest::kStep);
    EXPECT_TRUE(ped->IsDead());
    EXPECT_EQ(ped->state, vzSmartPed::kDying);
    // No contact joint held the car back.
    EXPECT_GT(car->GetVelocity().z, 150.0f);
    // The corpse settles on the street.
    Run(2.0f);
    EXPECT_NEAR(ped->GetPosition().y, 0.0f, 3.0f);
}

TEST_F(CarHitsPed, ASlowBumpHurtsThePedestrianWhoRunsOff) {
    vzAmbientPed* ped = Meet(110.0f);
    for (int32_t i = 0; i < 300 && ped->health == ped->maxHealth; ++i) Run(pedtest::kStep);
    EXPECT_LT(ped->health, ped->maxHealth);
    EXPECT_FALSE(ped->IsDead());
    EXPECT_EQ(ped->state, vzSmartPed::kRun);
    EXPECT_NE(ped->nextNode, nullptr) << "it has somewhere to run to";
}

TEST_F(CarHitsPed, ACreepingCarOnlyPushesThePedestrianAside) {
    vzAmbientPed* ped = Meet(40.0f, 50.0f);
    ped->nextNode = nullptr;  // it stands in the car's way
    ped->SetState(vzSmartPed::kIdle);
    bool touched = false;
    for (int32_t i = 0; i < 300; ++i) {
        Run(pedtest::kStep);
        touched = touched || !ped->contactPlanes.empty();
        // Never inside the car's box: the contacts push it out.
        const vzBox box = car->GetBounds();
        const vzVec3 d = ped->GetPosition() - box.centre;
        EXPECT_FALSE(std::fabs(d.x) < box.halfExtents.x - 2.0f && std::fabs(d.z) < box.halfExtents.z - 2.0f) << i;
    }
    EXPECT_TRUE(touched);
    EXPECT_EQ(ped->health, ped->maxHealth);
    // The chassis never frightens anyone.
    EXPECT_EQ(ped->fleeCount, 0);
    EXPECT_EQ(ped->state, vzSmartPed::kIdle);
}

}  // namespace
