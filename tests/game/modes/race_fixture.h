// What the race tests share: the car test's game module with the demo cars, a node that names
// a list of cars as its trigger targets, and helpers that place checkpoints and finish nodes.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/render/model_instance.h"
#include "game/modes/checkpoint.h"
#include "game/modes/race_finish.h"
#include "game/modes/race_services.h"
#include "game/modes/score_records.h"
#include "game/vehicles/car_hooks.h"
#include "tests/game/vehicles/car_fixture.h"
#include "tests/support/car_list_node.h"

namespace racetest {

// Names its cars to whoever asks for its trigger targets; counts the triggers it gets.
class CarList : public testsupport::CarListNode {
    VZ_CLASS(CarList, testsupport::CarListNode, kName)
public:
    static constexpr vzRegName kName = MakeRegName("vzTestRaceCarList");
    CarList() { VZ_ON(msg::vzTriggerAlternateMessage, OnAlternate); }
    void OnAlternate(void* payload, int32_t size, uint32_t) { Trigger(ActivatorOf(payload, size)); }
    void Trigger(int32_t activator) override {
        activators.push_back(activator);
        // What the firing node names as its target at this moment.
        std::vector<int32_t> named;
        SendGetTriggerTarget(scene, activator, named);
        targets.push_back(named.empty() ? 0 : named[0]);
    }
    std::vector<int32_t> activators;
    std::vector<int32_t> targets;
};

class RaceTest : public cartest::CarTest {
protected:
    void SetUp() override {
        cartest::CarTest::SetUp();
        InstallRaceNodes();
        ScorePanelService() = vzScorePanelService{};
        RaceRecords().Clear();
        CarHooks().isLocalPlayerCar = [this](const vzCar* car) { return car != nullptr && car->id == playerCar; };
    }
    void TearDown() override {
        RaceRecords().Clear();
        cartest::CarTest::TearDown();
    }

    template <class Node>
    Node* Add(Node* node) {
        game->container->Add(node);
        return node;
    }
    CarList* Names(std::vector<int32_t> cars) {
        return testsupport::AddCarList<CarList>(*game->container, std::move(cars));
    }
    // A checkpoint at the point whose pass sphere has the radius (twice the model's horizontal
    // half diagonal).
    vzCheckpoint* Checkpoint(const vzVec3& at, float radius) {
        auto* node = Add(new vzCheckpoint);
        node->position = at;
        node->EnsureModel();
        const float half = radius / (2.0f * std::sqrt(2.0f));
        node->model->box.halfExtents = {half, 5.0f, half};
        return node;
    }
    void Trigger(vzObject* node, int32_t activator) {
        int32_t payload = activator;
        node->HandleMessage(msg::vzTriggerMessage.id, &payload, sizeof(payload), 0);
    }
    void Step() { game->world.Step(cartest::kStep); }

    int32_t playerCar = -1;
};

}  // namespace racetest
