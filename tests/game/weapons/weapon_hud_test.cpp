// The car's weapon on the human driver's display, through the hook the weapons install: its icon
// in the top right corner and its load bar below it (full from the left, clamped to 0..1).
#include <functional>

#include "game/drivers/ai_rules.h"
#include "game/drivers/weapon_display.h"
#include "game/links/install.h"
#include "game/weapons/car_weapon.h"
#include "game/weapons/weapon_kinds.h"
#include "tests/game/drivers/hud_fixture.h"

namespace {

class WeaponHudTest : public drivertest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        InstallGameLinks(kWeaponLinks);
    }
    void TearDown() override {
        AIWeaponHooks() = vzAIWeaponHooks{};
        WeaponCommandService() = vzWeaponCommandService{};
        WeaponDisplayHooks() = vzWeaponDisplayHooks{};
        // Released weapons go while the video driver their icons came from is there.
        FreeCarWeapons();
        HudTest::TearDown();
        FreeCarWeapons();
    }
    bool Yellow(uint32_t c) const { return Red(c) > 200 && Green(c) > 170 && Blue(c) < 80; }
    bool Dark(uint32_t c) const { return Red(c) < 150 && Green(c) < 150 && Blue(c) < 150; }
};

TEST_F(WeaponHudTest, TheIconAndTheLoadOfTheCarsWeaponShowTopRight) {
    const float iconY = 40.0f, barY = 79.0f;
    Draw();
    EXPECT_EQ(AtVirtual(760.0f, iconY), 0xFFFFFFu) << "no weapon, no icon";
    EXPECT_EQ(AtVirtual(730.0f, barY), 0xFFFFFFu) << "no weapon, no load bar";

    struct Case {
        const char* what;
        std::function<void()> give;
        float iconX;  // a point of the kind's sign on its icon
        std::function<bool(uint32_t)> sign;
        float load;
    };
    const Case cases[] = {
        {"missile ready", [&] { GiveCarMissile(car, 0); }, 760.0f,
         [](uint32_t c) { return Red(c) > 200 && Green(c) < 120 && Blue(c) < 100; }, 1.0f},
        {"missile gone", [&] { static_cast<vzCarMissile*>(car->weapon)->launched = 1; }, 760.0f,
         [](uint32_t c) { return Red(c) > 200 && Green(c) < 120 && Blue(c) < 100; }, 0.0f},
        {"a third of the mines", [&] { GiveCarMine(car, 0)->throws = vzCarMine::kThrows / 3; }, 760.0f,
         [](uint32_t c) { return Red(c) > 170 && Green(c) < 100 && Blue(c) > 170; }, 1.0f / 3.0f},
        // A launcher fired past its load reports a negative fraction: the bar shows it spent.
        {"rockets past their load", [&] { GiveCarRocket(car, 0)->rockets = -1; }, 769.6f,
         [](uint32_t c) { return Red(c) > 200 && Green(c) > 100 && Green(c) < 180 && Blue(c) < 80; }, 0.0f},
    };
    for (const Case& c : cases) {
        c.give();
        Draw();
        const uint32_t icon = AtVirtual(c.iconX, iconY);
        EXPECT_TRUE(c.sign(icon)) << c.what << ": icon pixel " << std::hex << icon;
        const float split = 728.0f + 64.0f * c.load;
        if (c.load > 0.0f) {
            EXPECT_TRUE(Yellow(AtVirtual(split - 6.0f, barY))) << c.what;
        }
        if (c.load < 1.0f) {
            EXPECT_TRUE(Dark(AtVirtual(split + 6.0f, barY))) << c.what;
        }
        EXPECT_EQ(AtVirtual(760.0f, barY + 8.0f), 0xFFFFFFu) << c.what << ": nothing below the bar";
    }

    // On foot the player has no instruments and no weapon display.
    player->inCar = 0;
    Draw();
    EXPECT_EQ(AtVirtual(769.6f, iconY), 0xFFFFFFu);
    EXPECT_EQ(AtVirtual(730.0f, barY), 0xFFFFFFu);
}

}  // namespace
