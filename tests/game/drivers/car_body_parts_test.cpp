// The loose body parts of a damaged demo car in the demo city: the damaged Coupe's model carries
// the doors and lids; the pieces built from it swing when the car is struck from the side and a
// lid torn off by a ram from behind falls to the road.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/render/model_instance.h"
#include "game/vehicles/car.h"
#include "tests/game/drivers/city_fixture.h"

namespace {

using citytest::CityTest;

class CarBodyParts : public CityTest {
protected:
    // A Coupe worn down to its damaged model, with the loose pieces that model gives it (what drawing
    // the car does when its model changes).
    vzCar* DamagedCoupe(const vzVec3& at, const vzQuat& rotation = {}) {
        vzCar* car = AddCar(at, rotation);
        if (car == nullptr) return nullptr;
        car->health = car->maxHealth * 0.7f;
        vzModelInstance* model = car->ModelToDraw();
        EXPECT_EQ(model, car->chassisModels[1]);
        car->RebuildDamageParts(model);
        car->currentModel = model;
        return car;
    }
    static vzCarDamageObject* Part(vzCar* car, bool door, float side) {
        for (auto& p : car->damageParts) {
            if ((p->isDoor != 0) != door) continue;
            const vzVec3& at = car->currentModel->nodes[static_cast<size_t>(p->partIndex)].position;
            if ((door ? at.x : -at.z) * side > 0.0f) return p.get();
        }
        return nullptr;
    }
};

TEST_F(CarBodyParts, TheDamagedModelGivesDoorsAndLids) {
    vzCar* car = DamagedCoupe({-200.0f, 5.0f, -400.0f});
    ASSERT_NE(car, nullptr);
    ASSERT_EQ(car->damageParts.size(), 4u);
    vzCarDamageObject* left = Part(car, true, -1.0f);
    vzCarDamageObject* bonnet = Part(car, false, 1.0f);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(bonnet, nullptr);
    EXPECT_NE(left->box, nullptr) << "a door has its collision box";
    EXPECT_EQ(bonnet->box, nullptr);
    EXPECT_FLOAT_EQ(left->partHealth, 2.0f);
    EXPECT_FLOAT_EQ(bonnet->partHealth, 0.5f);
    EXPECT_LT(left->minAngle, 0.0f) << "the left door opens outward";
    EXPECT_GT(bonnet->maxAngle, 0.0f) << "the bonnet lifts";
    // An intact car has none: its parts come with the damaged model.
    vzCar* intact = AddCar({200.0f, 5.0f, -400.0f});
    EXPECT_TRUE(intact->damageParts.empty());
}

TEST_F(CarBodyParts, ASideHitSwingsADoorAndARamFromBehindThrowsOffTheBonnet) {
    // A damaged Coupe waits on a crossing facing -z; another comes in from its left at speed, down
    // the cross street.
    const vzVec3 at{-200.0f, 5.0f, -200.0f};
    vzCar* car = DamagedCoupe(at);
    ASSERT_NE(car, nullptr);
    Run(0.5f);
    vzCarDamageObject* left = Part(car, true, -1.0f);
    vzCarDamageObject* right = Part(car, true, 1.0f);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_NEAR(left->swingAngle, 0.0f, 0.01f) << "a car at rest keeps its doors shut";
    vzQuat east;
    east.RotateY(-1.5707964f);
    vzCar* rammer = AddCar(at + vzVec3{-150.0f, 0.0f, 0.0f}, east);
    ASSERT_NE(rammer, nullptr);
    rammer->body->SetLinearVelocity({600.0f, 0.0f, 0.0f});
    float swing = 0.0f;
    for (int i = 0; i < 75; ++i) {
        Run(citytest::kStep);
        swing = std::max({swing, std::fabs(left->swingAngle), std::fabs(right->swingAngle)});
    }
    EXPECT_GT(swing, 0.2f) << "the side hit swings a door";

    // A second car rams it from behind: the bonnet flies up against its stop and comes off.
    game->container->Delete(rammer);
    vzCar* car2 = DamagedCoupe(at + vzVec3{0.0f, 0.0f, 200.0f});
    ASSERT_NE(car2, nullptr);
    Run(0.5f);
    vzCarDamageObject* bonnet = Part(car2, false, 1.0f);
    ASSERT_NE(bonnet, nullptr);
    // Hard rams from behind until the lid, slammed against its stop, comes off.
    for (int ram = 0; ram < 10 && bonnet->partHealth > 0.0f; ++ram) {
        // On the road behind it (a car's frame stands its ground offset above the road).
        const vzVec3 road = car2->GetPosition() - vzVec3{0.0f, car2->definition->groundOffset, 0.0f};
        vzCar* behind = AddCar(road + vzVec3{0.0f, 0.0f, 150.0f});
        ASSERT_NE(behind, nullptr);
        behind->body->SetLinearVelocity({0.0f, 0.0f, -800.0f});
        RunUntil(1.0f, [&] { return bonnet->partHealth <= 0.0f; });
        game->container->Delete(behind);
        car2->body->SetLinearVelocity({});
        Run(0.5f);
    }
    ASSERT_LE(bonnet->partHealth, 0.0f) << "the lid came off";
    const float y = bonnet->worldPosition.y;
    const float vy = bonnet->velocity.y;
    // A tenth of a second of gravity on its own (it is still in the air then).
    Run(0.1f);
    EXPECT_LT(bonnet->velocity.y, vy - 5.0f) << "the lid falls on its own";
    EXPECT_LT(bonnet->worldPosition.y, y);
}

}  // namespace
