// The AI driver in the demo city through the real physics, car and view ray: the target choice
// over nodes and entities (weight, then distance, never hidden), stopping at a marker, driving
// to its last goal without targets, and the weapon decisions reaching the weapon's hooks.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/drivers/ai_driver.h"
#include "game/drivers/ai_rules.h"
#include "game/effects/view_ray.h"
#include "game/script/script_names.h"
#include "tests/game/drivers/city_fixture.h"

namespace {

using citytest::CityTest;

// A script node that names its entities.
class Node : public vzObject {
    VZ_CLASS(Node, vzObject, kNodeName)
public:
    static constexpr vzRegName kNodeName = MakeRegName("vzTestTargetNode");
    Node() { VZ_ON(msg::vzGetTriggerTarget, OnGetTarget); }
    void OnGetTarget(std::vector<int32_t>* out) {
        if (out != nullptr) out->insert(out->end(), entities.begin(), entities.end());
    }
    std::vector<int32_t> entities;
};

// A placed marker: a target without geometry whose maximum health is 0.
class Marker : public vzObject {
    VZ_CLASS(Marker, vzObject, kMarkerName)
public:
    static constexpr vzRegName kMarkerName = MakeRegName("vzTestMarker");
    explicit Marker(const vzVec3& at) : position(at) { VZ_ON(msg::vzTargetMessage, OnTarget); }
    void OnTarget(vzTargetMessage* t) {
        t->position = position;
        t->weight = 1.0f;
        t->maxHealth = 0.0f;
    }
    vzVec3 position;
};

// A weapon as the AI sees it: only its class.
class MiniGun : public vzObject {
    VZ_CLASS(MiniGun, vzObject, names::vzCarMiniGun)
};

class AITest : public CityTest {
protected:
    void TearDown() override {
        AIWeaponHooks() = vzAIWeaponHooks{};
        if (ViewRay() != nullptr) ViewRay()->staticWorld = nullptr;
        CityTest::TearDown();
    }
    // The AI's car on the south street at x = -200, facing north (+z).
    vzAIDriver* MakeAI(vzCar** carOut, const vzVec3& at = {-200.0f, 0.0f, -600.0f}) {
        vzCar* car = AddCar(at, carmath::RotationY(3.14159265f));
        auto* ai = new vzAIDriver();
        ai->SetCar(car);
        ai->AddToGame(0);
        *carOut = car;
        return ai;
    }
    vzCar* Target(const vzVec3& at, float weight) {
        vzCar* car = AddCar(at);
        car->targetWeight = weight;
        return car;
    }
    void Update(vzAIDriver* ai) {
        float dt = citytest::kStep;
        ai->HandleMessage(msg::vzUpdate.id, &dt, 4, 0);
    }
};

TEST_F(AITest, ChoosesTheHeaviestVisibleTargetThenTheNearest) {
    vzCar* car = nullptr;
    vzAIDriver* ai = MakeAI(&car);
    EXPECT_EQ(ai->scene, game->container.get());
    EXPECT_EQ(DriverOfCar(car), ai);
    vzCar* nearLight = Target({-200, 0, -300}, 1.0f);
    vzCar* farLight = Target({-200, 0, -100}, 1.0f);
    vzCar* heavy = Target({-200, 0, 200}, 2.0f);
    vzCar* hidden = Target({-600, 0, -600}, 5.0f);
    auto* node = new Node();
    game->container->Add(node);
    node->entities = {farLight->id, heavy->id};
    ai->targets = {node->id, nearLight->id, hidden->id};
    // A wall of the static world between the AI and the heaviest target.
    vzGeomBox wall({10.0f, 100.0f, 100.0f});
    wall.SetPosition({-400.0f, 0.0f, -600.0f});
    ASSERT_NE(ViewRay(), nullptr);
    ViewRay()->staticWorld = &wall;

    struct Step {
        const char* what;
        std::function<void()> change;
        vzCar* chosen;
    } steps[] = {
        {"a node's entity of greater weight beats nearer ones; the hidden one never counts", [] {}, heavy},
        {"equal weights: the nearest", [&] { heavy->targetWeight = 1.0f; }, nearLight},
        {"a weight of 0 is no target", [&] { nearLight->targetWeight = 0.0f; }, farLight},
        {"the wall gone, the heaviest is seen", [&] { ViewRay()->staticWorld = nullptr; }, hidden},
    };
    for (const Step& s : steps) {
        s.change();
        Update(ai);
        EXPECT_EQ(ai->currentTarget, s.chosen->id) << s.what;
    }
    // It drives at its target and aims at it.
    EXPECT_EQ(ai->aimTarget, hidden->id);
    EXPECT_EQ(ai->lockedTarget, hidden->id);
    EXPECT_NEAR(ai->aimDirection.x, -1.0f, 0.01f);
    Run(4.0f);
    EXPECT_LT(car->GetPosition().x, -300.0f);
}

TEST_F(AITest, BrakesToAStopAtAMarker) {
    vzCar* car = nullptr;
    vzAIDriver* ai = MakeAI(&car);
    auto* marker = new Marker({-200.0f, 0.0f, 400.0f});
    game->container->Add(marker);
    ai->targets = {marker->id};
    ASSERT_TRUE(RunUntil(30.0f, [&] { return Horizontal(car->GetPosition(), marker->position) < 250.0f; }));
    EXPECT_GT(car->GetVelocity().Length(), 50.0f);
    Run(5.0f);
    EXPECT_LT(car->GetVelocity().Length(), 2.0f);
    EXPECT_EQ(car->brake, 1.0f);
    EXPECT_EQ(car->throttle, 0.0f);
    EXPECT_EQ(car->steering, 0.0f);
    EXPECT_LT(car->GetPosition().z, marker->position.z);
    // A marker is not a live target: nothing is aimed at.
    EXPECT_EQ(ai->aimTarget, 0);
}

TEST_F(AITest, WithoutTargetsItDrivesToItsLastGoalOnlyWhileActive) {
    vzCar* car = nullptr;
    vzAIDriver* ai = MakeAI(&car, {-600.0f, 0.0f, -600.0f});
    // Never given a target: the goal is the origin.
    ai->Deactivate();
    Run(1.0f);
    EXPECT_LT(Horizontal(car->GetPosition(), {-600, 0, -600}), 2.0f);
    ai->Activate();
    const float before = Horizontal(car->GetPosition(), {});
    Run(5.0f);
    EXPECT_LT(Horizontal(car->GetPosition(), {}), before - 200.0f);
    EXPECT_EQ(ai->goal.x, 0.0f);
    EXPECT_EQ(ai->goal.z, 0.0f);
}

TEST_F(AITest, TheMiniGunFiresOnlyWhileTheTargetIsInItsCone) {
    vzCar* car = nullptr;
    vzAIDriver* ai = MakeAI(&car);
    MiniGun gun;
    car->weapon = &gun;
    ai->useWeapons = 1;
    std::vector<std::pair<bool, float>> calls;  // on, spread
    AIWeaponHooks().miniGun = [&](vzObject* weapon, bool on, float spread, float interval) {
        EXPECT_EQ(weapon, &gun);
        if (on) {
            EXPECT_EQ(interval, vzWeaponDecision::kMiniGunInterval);
        }
        calls.emplace_back(on, spread);
    };
    vzCar* target = Target({-200, 0, -300}, 1.0f);
    ai->targets = {target->id};
    Update(ai);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls.back().first);
    EXPECT_EQ(calls.back().second, vzWeaponDecision::kMiniGunSpread);
    // Out of the cone (beside the car): it stops.
    target->Place({100, 0, -600}, {}, {});
    Update(ai);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(calls.back().first);
    // Lost (gone from the game): it stops too and aims ahead.
    target->Place({-200, 0, -300}, {}, {});
    Update(ai);
    EXPECT_TRUE(calls.back().first);
    game->container->Delete(target);
    Update(ai);
    EXPECT_FALSE(calls.back().first);
    EXPECT_EQ(ai->aimTarget, 0);
    EXPECT_NEAR(ai->aimDirection.z, 1.0f, 0.01f);
    car->weapon = nullptr;
}

}  // namespace
