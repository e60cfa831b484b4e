// The car's special devices through the car's input message: the horn while held, the police
// lights and siren toggled per press, the switch message's origin rule and the rock's pool.
#include <gtest/gtest.h>

#include "game/effects/particles.h"
#include "game/vehicles/car_math.h"
#include "game/vehicles/car_special.h"
#include "tests/game/vehicles/car_fixture.h"

namespace {

using cartest::CarTest;

class CarSpecialTest : public CarTest {
protected:
    // One step with the horn bits in the car's input message, as a driver sends them.
    void StepHorn(vzCar* car, int32_t bits) {
        const vzCarInputRecord r{0.0f, 0.0f, 0.0f, 0.0f, 1, bits};
        uint8_t wire[kCarInputSize];
        EncodeCarInput(r, wire);
        car->HandleMessage(msg::vzCarInput.id, wire, kCarInputSize, 0);
        car->effectsOn = 1;  // as the game camera's visibility test sets it
        game->world.Step(cartest::kStep);
    }
};

TEST_F(CarSpecialTest, HornSoundsExactlyWhileHeld) {
    vzCar* car = AddCar(u"Coupe");
    auto* horn = dynamic_cast<vzCarHorn*>(car->horn);
    ASSERT_NE(horn, nullptr);
    EXPECT_EQ(horn->owner, car);
    EXPECT_EQ(horn->scene, game->container.get());
    const std::pair<int32_t, int32_t> steps[] = {
        {kCarInputHorn1, 1}, {kCarInputHorn1, 1}, {0, 0}, {kCarInputHorn2, 0}, {kCarInputHorn1 | kCarInputHorn2, 1}};
    for (const auto& [bits, active] : steps) {
        StepHorn(car, bits);
        EXPECT_EQ(horn->active, active) << bits;
    }
    // The control reset lets go of it.
    car->ResetControls();
    EXPECT_EQ(horn->active, 0);
}

TEST_F(CarSpecialTest, PoliceLightsTogglePerPressFadeAndFlash) {
    vzCar* car = AddCar(u"Truck");
    auto* cop = dynamic_cast<vzCarCop*>(car->horn);
    ASSERT_NE(cop, nullptr);
    const std::vector<vzCopLight>& mounts = car->definition->copLights;
    ASSERT_FALSE(mounts.empty());
    ASSERT_EQ(cop->lights.size(), mounts.size());
    for (size_t i = 0; i < mounts.size(); ++i) {
        ASSERT_NE(cop->lights[i].halo, nullptr);
        EXPECT_EQ(cop->lights[i].group, HaloGroup(mounts[i].colour == 0 ? 1 : 2));
        EXPECT_FLOAT_EQ(cop->lights[i].halo->quads[0].w, mounts[i].size);
    }

    // Holding alone does nothing; a press switches on, the next press off.
    StepHorn(car, kCarInputHorn1);
    EXPECT_EQ(cop->active, 0);
    StepHorn(car, kCarInputHorn2);
    EXPECT_EQ(cop->active, 1);
    for (int i = 0; i < 20; ++i) StepHorn(car, 0);  // well past the sixth of a second of fade-in
    EXPECT_FLOAT_EQ(cop->fade, 1.0f);
    // The halos sit at their mounts on the car and flash by their phase.
    const vzCarCop::Light& light = cop->lights[0];
    const vzVec3 expected = car->GetPosition() + carmath::Rotate(light.mount, car->GetOrientation());
    EXPECT_NEAR((light.halo->position - expected).Length(), 0.0f, 1e-3f);
    EXPECT_NEAR(light.halo->colour.a, vzCarCop::Brightness(1.0f, light.phase), 1e-5f);
    StepHorn(car, kCarInputHorn2);
    EXPECT_EQ(cop->active, 0);
    for (int i = 0; i < 20; ++i) StepHorn(car, 0);  // a quarter second of fade-out
    EXPECT_FLOAT_EQ(cop->fade, 0.0f);

    // A wreck switches its lights off.
    StepHorn(car, kCarInputHorn2);
    ASSERT_EQ(cop->active, 1);
    car->health = 0.0f;
    StepHorn(car, 0);
    EXPECT_EQ(cop->active, 0);
}

TEST_F(CarSpecialTest, SwitchFromTheNetworkOnlyOnAClient) {
    vzCar* car = AddCar(u"Coupe");
    vzCarSpecialImpl* horn = car->horn;
    uint8_t on = 1;
    // Not a client: a frame from a peer (flags carry its id) is refused; local sends work.
    horn->HandleMessage(msg::vzSpecialMessage.id, &on, 1, 7);
    EXPECT_EQ(horn->active, 0);
    horn->HandleMessage(msg::vzSpecialMessage.id, &on, 0, 0);
    EXPECT_EQ(horn->active, 0);
    horn->Activate();
    EXPECT_EQ(horn->active, 1);
    horn->Deactivate();
    EXPECT_EQ(horn->active, 0);
}

TEST_F(CarSpecialTest, RocksReturnToTheirPoolAndAreLentAgain) {
    CarRockPool().clear();
    vzCar* car = AddCar(u"Coupe");
    vzCarRock* first = GiveCarRock(car, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(car->special, first);
    EXPECT_EQ(first->owner, car);
    EXPECT_FLOAT_EQ(first->timer, 30.0f);
    first->Activate();
    EXPECT_FLOAT_EQ(first->timer, 0.0f);
    const int32_t firstHandle = first->id;
    EXPECT_EQ(game->container->Find(firstHandle), first);

    // A second rock takes the first one's place: the first leaves the scene for the pool ...
    vzCarRock* second = GiveCarRock(car, 1);
    EXPECT_NE(second, first);
    EXPECT_EQ(car->special, second);
    EXPECT_EQ(first->owner, nullptr);
    EXPECT_EQ(first->scene, nullptr);
    ASSERT_EQ(CarRockPool().size(), 1u);
    // ... and is lent again under the new handle.
    const int32_t handle = game->container->NewId();
    vzCarRock* third = CreateCarRock(nullptr, 0, handle);
    EXPECT_EQ(third, first);
    EXPECT_EQ(game->container->Find(handle), first);
    EXPECT_TRUE(CarRockPool().empty());
    EXPECT_EQ(car->special, second);  // a rock made without a car is not fitted

    car->SetSpecial(nullptr);
    EXPECT_EQ(CarRockPool().size(), 1u);
    game->container->Remove(third);
    for (vzCarRock* rock : CarRockPool()) delete rock;
    CarRockPool().clear();
    delete third;
}

}  // namespace
