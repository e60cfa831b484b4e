// What the weapon tests share: the driver tests' game (demo cars on a flat ground, the driver
// hooks, a game entity) with the car weapons installed, armed cars with a driver, and counts of
// the projectiles in the game's container.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "game/drivers/ai_rules.h"
#include "game/drivers/driver.h"
#include "game/drivers/player.h"
#include "game/links/install.h"
#include "game/weapons/car_weapon.h"
#include "game/weapons/weapon_kinds.h"
#include "tests/game/drivers/driver_fixture.h"

namespace weapontest {

class WeaponTest : public drivertest::DriverTest {
protected:
    void SetUp() override {
        drivertest::DriverTest::SetUp();
        InstallGameLinks(kWeaponLinks);
    }
    void TearDown() override {
        AIWeaponHooks() = vzAIWeaponHooks{};
        WeaponCommandService() = vzWeaponCommandService{};
        drivertest::DriverTest::TearDown();
        FreeCarWeapons();
    }

    // A car with a player and a plain driver whose aim looks along the car's forward axis.
    vzCar* DrivenCar(const vzVec3& at = {}, const vzQuat& rotation = {}) {
        vzCar* car = AddCar(u"Coupe", at, rotation);
        vzPlayer* player = AddPlayer(car);
        auto* driver = new vzDriver;
        driver->AddToGame(0);
        driver->SetPlayer(player);
        driver->aimOrigin = car->GetPosition() + vzVec3{0.0f, 5.0f, 0.0f};
        driver->aimDirection = carmath::Rotate({0.0f, 0.0f, -1.0f}, rotation);
        return car;
    }
    static vzDriver* DriverOf(vzCar* car) { return DriverOfCar(car); }

    // Objects of the class in the game's container.
    int32_t Count(int32_t classId) const {
        int32_t n = 0;
        for (const auto& [id, object] : game->container->Objects())
            if (object->GetClassId() == classId) ++n;
        return n;
    }
    template <class T>
    std::vector<T*> All() const {
        std::vector<T*> out;
        for (const auto& [id, object] : game->container->Objects())
            if (object->GetClassId() == T::ClassId()) out.push_back(static_cast<T*>(object));
        return out;
    }
    static void SendWeaponFire(vzObject* weapon, int32_t value) {
        weapon->HandleMessage(msg::vzCarWeaponFire.id, &value, 4, 0);
    }
};

}  // namespace weapontest
