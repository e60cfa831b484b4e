// What the taxi-run tests share: the driver tests' game (demo cars, the driver hooks, a script
// game entity), the taxi nodes registered, a profile that saves into a temporary folder, a node
// that names a list of cars as its trigger targets and one that counts its triggers.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "settings/profile.h"
#include "game/taxi/taxi_manager.h"
#include "game/world/path_graph.h"
#include "tests/game/drivers/driver_fixture.h"
#include "tests/support/car_list_node.h"
#include "tests/support/temp_folder.h"

namespace taxitest {

using CarList = testsupport::CarListNode;

// Records the activator of every trigger.
class Probe : public vzTrigger {
    VZ_CLASS(Probe, vzTrigger, kName)
public:
    static constexpr vzRegName kName = MakeRegName("vzTestTaxiProbe");
    void Trigger(int32_t activator) override { activators.push_back(activator); }
    std::vector<int32_t> activators;
};

class TaxiTest : public drivertest::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        InstallTaxiManagerNodes();
        TaxiManagerHooks() = vzTaxiManagerHooks{};
        saved_ = Profile();
        Profile().SetDefaults();
        Profile().settingsPath = folder / "Taxi.MCS";
        Profile().saveCount = 0;
    }
    void TearDown() override {
        TaxiManagerHooks() = vzTaxiManagerHooks{};
        ClearPathGraphs();
        DriverTest::TearDown();
        Profile() = saved_;
    }

    template <class Node>
    Node* Add(Node* node) {
        game->container->Add(node);
        return node;
    }
    CarList* Names(std::vector<int32_t> cars) {
        return testsupport::AddCarList<CarList>(*game->container, std::move(cars));
    }
    void Trigger(vzObject* node, int32_t activator) {
        int32_t payload = activator;
        node->HandleMessage(msg::vzTriggerMessage.id, &payload, sizeof(payload), 0);
    }
    void Update(vzTaxiManager* manager) {
        float dt = cartest::kStep;
        manager->HandleMessage(msg::vzUpdate.id, &dt, sizeof(dt), 0);
    }
    // A manager whose run is the cars, triggered with every car driven by a computer driver
    // unless the test chose otherwise (so no local player is made).
    vzTaxiManager* StartRun(const std::vector<CarList*>& subjects) {
        auto* manager = Add(new vzTaxiManager);
        for (CarList* list : subjects) manager->SubjectLinks.push_back(list->id);
        if (!TaxiManagerHooks().playerChoice)
            TaxiManagerHooks().playerChoice = [](vzCar*, vzTaxiPlayerChoice&) { return false; };
        Trigger(manager, 0);
        return manager;
    }

    TempFolder folder;

private:
    vzProfile saved_;
};

}  // namespace taxitest
