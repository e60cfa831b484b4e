// The human driver's display drawn through the real Direct3D 9 driver (400 x 300, half the
// virtual screen): a game with the display's three HUD fonts and the minimap's textures and
// effects, a car with a player and a human driver, and pass 29 drawn over a clear colour and read
// back.
#pragma once

#include <cmath>
#include <vector>

#include "engine/core/language.h"
#include "engine/render/mesh.h"
#include "game/drivers/human_driver.h"
#include "tests/game/display_fixture.h"
#include "tests/game/drivers/driver_fixture.h"

namespace drivertest {

using displaytest::kHeight;
using displaytest::kScale;
using displaytest::kWidth;

class HudTest : public displaytest::DisplayTest<drivertest::DriverTest> {
protected:
    void SetUp() override {
        vzLanguages::Instance().Table()[60040] = u"R";
        vzLanguages::Instance().Table()[60041] = u"N";
        vzLanguages::Instance().Table()[60042] = u"st";
        vzLanguages::Instance().Table()[60045] = u"th";
        DisplayTest::SetUp();
        if (HasFatalFailure()) return;
        // The game is made without the driver (making all fifteen of its fonts takes seconds):
        // the display's three HUD fonts and the minimap's textures are given to it here.
        for (int32_t size : {18, 10, 14}) game->fonts.push_back(MakeFont(size, false));
        entity->mapMask = video.GetTexture(u"MapMask.VZT");
        entity->mapTexture = video.GetTexture(u"Map.VZT");
        entity->mapBorder = video.GetTexture(u"MapBorder.VZT");
        entity->mapMaskShader = video.CreateShader(u"vzSprite_MapMask.VZS");
        entity->mapShader = video.CreateShader(u"vzSprite_Map.VZS");
        for (vzShader* shader : {entity->mapMaskShader, entity->mapShader})
            if (shader != nullptr) shader->SetParent(sprites.get());
        car = AddCar(u"Coupe");
        player = AddPlayer(car);
        driver = new vzHumanDriver;
        game->container->Add(driver);
        driver->Attach(player, game->camera);
    }
    void BeforeGame() override {
        testsupport::AddFolderOnce(ModelResources(), u"Models");
        SetMeshVideo(&video);
    }
    void TearDown() override {
        if (game && game->container && driver != nullptr) game->container->Delete(driver);
        DisplayTest::TearDown();
        SetMeshVideo(nullptr);
    }

    // Pass 29 of the driver over a clear colour, read back.
    void Draw(const vzColour& clear = vzColour{1.0f, 1.0f, 1.0f, 1.0f}) { DrawPass(driver, 29, clear, game->camera); }
    static int Red(uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }
    static int Green(uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
    static int Blue(uint32_t c) { return static_cast<int>(c & 0xFF); }
    // The needle's colour (orange-red) somewhere within a pixel of the virtual point.
    bool NeedleNear(float x, float y) const {
        for (float dx : {-2.0f, 0.0f, 2.0f})
            for (float dy : {-2.0f, 0.0f, 2.0f}) {
                const uint32_t c = AtVirtual(x + dx, y + dy);
                if (Red(c) > 200 && Green(c) < 120 && Blue(c) < 80) return true;
            }
        return false;
    }
    void ShowObjective(const char16_t* text) {
        game->scriptGame->messages = {vzGameMessage{0, text}};
        float dt = 0.1f;
        for (int i = 0; i < 40; ++i) driver->HandleMessage(msg::vzUpdate.id, &dt, sizeof(dt), 0);
    }

    vzCar* car = nullptr;
    vzPlayer* player = nullptr;
    vzHumanDriver* driver = nullptr;
};

}  // namespace drivertest
