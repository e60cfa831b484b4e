// What the driver tests share: the car tests' game (demo vehicles, effects, a flat ground) with
// the driver hooks installed, a game entity, and a stand-in body on foot that answers the player
// proxy's forwarded queries and records the listener messages it gets.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/drivers/driver.h"
#include "game/drivers/player.h"
#include "game/effects/entity_messages.h"
#include "game/links/install.h"
#include "game/world/game_entity.h"
#include "tests/game/vehicles/car_fixture.h"

namespace drivertest {

// A body on foot: a fixed pose and health, and a log of (message, listener handle).
class Walker : public vzObject {
    VZ_CLASS(Walker, vzObject, kWalkerName)
public:
    static constexpr vzRegName kWalkerName = MakeRegName("vzTestWalker");
    Walker() {
        VZ_ON(msg::vzOrientation, OnOrientation);
        VZ_ON(msg::vzTargetMessage, OnTargetMessage);
        VZ_ON(msg::vzAddEntityListener, OnAddListener);
        VZ_ON(msg::vzDelEntityListener, OnDelListener);
    }
    void OnOrientation(vzOrientation* pose) { pose->position = position; }
    void OnTargetMessage(vzTargetMessage* target) {
        target->health = health;
        target->maxHealth = 150.0f;
    }
    void OnAddListener(int32_t* handle) { log.emplace_back(msg::vzAddEntityListener.id, *handle); }
    void OnDelListener(int32_t* handle) { log.emplace_back(msg::vzDelEntityListener.id, *handle); }

    vzVec3 position{1.0f, 2.0f, 3.0f};
    float health = 150.0f;
    std::vector<std::pair<int32_t, int32_t>> log;
};

class DriverTest : public cartest::CarTest {
protected:
    void SetUp() override {
        cartest::CarTest::SetUp();
        InstallGameLinks(kDriverLinks);
        CharacterHooks() = vzCharacterHooks{};
        entity = new vzScriptGame(u"Scripts\\Mission.vzScript");
        game->container->Add(entity);
        game->scriptGame = entity;
    }
    void TearDown() override {
        CharacterHooks() = vzCharacterHooks{};
        cartest::CarTest::TearDown();
    }

    // A player proxy in the game with the car (may be null) and no character.
    vzPlayer* AddPlayer(vzCar* car) {
        auto* player = new vzPlayer;
        game->container->Add(player);
        if (car != nullptr) player->SetCar(car->id);
        return player;
    }
    Walker* AddWalker() {
        auto* walker = new Walker;
        game->container->Add(walker);
        return walker;
    }
    // Forgets a car the test deleted itself (so TearDown does not delete it again).
    void Forget(vzCar* car) { std::erase(cars, car); }

    vzScriptGame* entity = nullptr;
};

}  // namespace drivertest
