// What the passenger tests share: the driver tests' game (demo cars, a flat ground, a game entity)
// with the passenger nodes installed, a local player with a car, and helpers that place drop-offs
// and passenger-creating nodes and spawn passengers through them.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/rand.h"
#include "game/drivers/player.h"
#include "game/taxi/dropoff.h"
#include "game/taxi/passenger.h"
#include "game/taxi/passenger_creation.h"
#include "game/taxi/taxi_event.h"
#include "game/taxi/taxi_nodes.h"
#include "tests/game/drivers/driver_fixture.h"

namespace passengertest {

// A mission node that records who triggered it.
class Probe : public vzTrigger {
    VZ_CLASS(Probe, vzTrigger, kName)
public:
    static constexpr vzRegName kName = MakeRegName("vzTestPassengerProbe");
    void Trigger(int32_t activator) override { activators.push_back(activator); }
    std::vector<int32_t> activators;
};

class TaxiTest : public drivertest::DriverTest {
protected:
    void SetUp() override {
        drivertest::DriverTest::SetUp();
        InstallPassengerNodes();
        vzSrand(1);
    }
    void TearDown() override {
        SetLocalPlayer(nullptr);
        drivertest::DriverTest::TearDown();
    }

    template <class Node>
    Node* Add(Node* node) {
        game->container->Add(node);
        return node;
    }
    vzDropoff* Dropoff(const vzVec3& at, float fareScale = 1.0f) {
        auto* drop = Add(new vzDropoff);
        drop->position = at;
        drop->fareScale = fareScale;
        return drop;
    }
    vzCreatePassenger* Creator(const vzVec3& at, vzObject* destination, const char16_t* type = u"PedDemo") {
        auto* node = Add(new vzCreatePassenger);
        node->position = at;
        node->destinationSource = destination != nullptr ? destination->id : 0;
        node->pedestrianType = type;
        return node;
    }
    // Triggers the node and returns the passenger it spawned (null when none).
    vzPassenger* Spawn(vzCreatePassenger* node) {
        const size_t before = node->spawned.size();
        int32_t activator = 0;
        node->HandleMessage(msg::vzTriggerMessage.id, &activator, 4, 0);
        if (node->spawned.size() == before) return nullptr;
        return dynamic_cast<vzPassenger*>(game->container->Find(node->spawned.back()));
    }
    // An event node of the type linked from the creator, relaying to a probe.
    Probe* Listen(vzCreatePassenger* node, int32_t type) {
        auto* event = Add(new vzTaxiEvent);
        event->EventType = type;
        auto* probe = Add(new Probe);
        event->links.push_back(probe->id);
        node->links.push_back(event->id);
        return probe;
    }
    // The local player in a car of the demo at rest.
    vzCar* PlayerCar(const vzVec3& at, const vzQuat& rotation = {}) {
        vzCar* car = AddCar(u"Coupe", at, rotation);
        vzPlayer* player = AddPlayer(car);
        SetLocalPlayer(player);
        return car;
    }
    // Steps until the condition holds or the time runs out; true when it held.
    template <class F>
    bool RunUntil(float seconds, F done) {
        const int32_t steps = static_cast<int32_t>(seconds * 75.0f + 0.5f);
        for (int32_t i = 0; i < steps; ++i) {
            if (done()) return true;
            game->world.Step(cartest::kStep);
        }
        return done();
    }
    static void Send(vzObject* to, int32_t messageId, int32_t value) {
        int32_t payload = value;
        to->HandleMessage(messageId, &payload, 4, 0);
    }
};

}  // namespace passengertest
