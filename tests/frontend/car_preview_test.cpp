// The car chooser over the demo cars' vehicle definitions on the real driver: the shown car's
// model is built from its definition with the chosen skin and no boost glow, and the preview
// target shows the turning car.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/language.h"
#include "engine/render/mesh.h"
#include "engine/render/model_instance.h"
#include "frontend/car_section.h"
#include "settings/profile.h"
#include "game/world/game_mlp.h"
#include "game/world/sky.h"
#include "game/world/water.h"
#include "game/world/world.h"
#include "tests/frontend/widgets_device_fixture.h"
#include "tests/support/demo_data.h"
#include "tests/support/log_capture.h"

namespace {

class CarPreviewTest : public widgettest::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        SetMeshVideo(&video);
        world = std::make_unique<vzWorld>(&video);
        GameWorld() = world.get();
        VehicleDefs().clear();
        Profile().ownedCars.clear();
        LoadSelectCarDefs();
    }
    void TearDown() override {
        VehicleDefs().clear();
        GameWorld() = nullptr;
        world.reset();
        SetMeshVideo(nullptr);
        DeviceTest::TearDown();
    }
    // Pixels of the preview that the car covered: the target (cleared to transparent black) is
    // drawn at its size over the black screen, as the section shows it.
    int Covered(vzCarChooser& chooser) {
        DrawWith([&] {
            renderer->DrawSpriteStretched(chooser.target, vzTexture::FullRect(*chooser.target),
                                          vzRect{0.0f, 0.0f, kPreviewWidth, kPreviewHeight}, vzColour{1, 1, 1, 1},
                                          SpriteShaderAlpha);
        });
        return Lit(0, 0, static_cast<int>(kPreviewWidth), static_cast<int>(kPreviewHeight), 0u);
    }
    std::unique_ptr<vzWorld> world;
};

TEST_F(CarPreviewTest, TheShownCarIsItsDefinitionsModelWithTheSkinAndTurnsInThePreview) {
    ASSERT_GE(VehicleDefs().size(), 2u);
    vzCarChooser chooser(kPreviewWidth, kPreviewHeight);
    ASSERT_NE(chooser.target, nullptr);
    // Without owned cars every definition is offered, in the list's order.
    ASSERT_EQ(chooser.cars.size(), VehicleDefs().size());
    const vzVehicleDef* coupe = VehicleDefAt(FindVehicleDef(u"Coupe", false));
    ASSERT_NE(coupe, nullptr);
    ASSERT_GE(coupe->skins.size(), 2u);
    const int32_t index = FindVehicleDef(u"Coupe", false);
    chooser.SelectCar(index, 1);
    ASSERT_NE(chooser.model, nullptr);
    EXPECT_EQ(chooser.model->mesh, vzModelInstance(coupe->chassisModels[0], coupe->skins[1].suffix).mesh);
    const vzShaderVariable* fader = chooser.model->FindOwn(ShaderVarId(u"BoostFader"));
    ASSERT_NE(fader, nullptr);
    EXPECT_EQ(fader->value, 0.0f);
    EXPECT_GE(fader->changeCount, 1);

    chooser.RenderPreview(0.0f);
    const int side = Covered(chooser);
    EXPECT_GT(side, 500);  // a car across the middle of a 420 x 180 picture
    // A quarter turn later the car shows another outline.
    chooser.RenderPreview(1.5707964f);
    EXPECT_NE(Covered(chooser), side);

    // A forced car with a skin of -1 shows the first skin; a hash no definition has shows none.
    chooser.ForceCar(coupe->nameHash, -1);
    ASSERT_NE(chooser.model, nullptr);
    EXPECT_EQ(chooser.model->mesh, vzModelInstance(coupe->chassisModels[0], coupe->skins[0].suffix).mesh);
    chooser.ForceCar(12345, 0);
    EXPECT_EQ(chooser.model, nullptr);
    EXPECT_EQ(chooser.shownDef, -1);
}

// The front end lists the definitions without their models (each car gathers its own when it is
// made), and one car of the previous game may have gathered them: the chooser still shows every
// demo car, named by a text of the English table, and offers each one's skins, two a car and
// four for the truck (the opponents' colours come from them).
TEST_F(CarPreviewTest, EveryDemoCarIsNamedAndDrawnAfterTheFrontEndListedThemWithoutModels) {
    vzLanguageTable texts;
    vzLanguage::Load(u"Misc\\English.VZL", texts);
    VehicleDefs().clear();
    LoadVehicleDefs(false);
    ASSERT_EQ(VehicleDefs().size(), 3u);
    VehicleDefAt(FindVehicleDef(u"Coupe", false))->GatherAssets();
    LoadSelectCarDefs();
    vzCarChooser chooser(kPreviewWidth, kPreviewHeight);
    ASSERT_NE(chooser.target, nullptr);
    ASSERT_EQ(chooser.cars.size(), 3u);
    for (int32_t k = 0; k < 3; ++k) {
        const vzVehicleDef* def = VehicleDefAt(chooser.cars[static_cast<size_t>(k)]);
        SCOPED_TRACE(NarrowFromWide(def->name));
        EXPECT_EQ(CarSkinCount(*def), def->name == vzString(u"Truck") ? 4 : 2);
        EXPECT_TRUE(def->nameKey != 0 && texts.count(def->nameKey) == 1);
        chooser.SelectCar(k, 0);
        ASSERT_NE(chooser.model, nullptr);
        chooser.RenderPreview(0.0f);
        EXPECT_GT(Covered(chooser), 500);
    }
}

// The chooser draws the game's sky into the reflection cube as it is built, before the first
// preview sets the frame's constants: in a program that has not yet played a game, the sky's lit
// effect there finds the world's light too (taken from the select menu's sky), and every
// constant of the car's effect is found in the previews that follow (the log warns of each one a
// program asks for and no block has).
TEST_F(CarPreviewTest, BuildingThePreviewFindsEveryConstantOfTheSkyAndTheCar) {
    testsupport::AddFolderOnce(ModelResources(), u"Models");  // the sky dome's
    auto game = std::make_unique<vzGameMLP>(false);
    ReplaceWorldSky(new vzSky(u"Skies\\Orange1"));
    ASSERT_NE(vzReflection::Last(), nullptr);
    ASSERT_NE(game->world.sky, nullptr);
    ASSERT_TRUE(game->world.sky->model && !game->world.sky->model->mesh->IsEmpty())
        << "the dome is drawn into the cube";
    {
        testsupport::LogCapture log(2);
        vzCarChooser chooser(kPreviewWidth, kPreviewHeight);
        for (int32_t k = 0; k < static_cast<int32_t>(chooser.cars.size()); ++k) {
            chooser.SelectCar(k, 0);
            chooser.RenderPreview(0.0f);
        }
        LogPrintLevel2("%s", "the preview is built");  // a line of the warnings' level is recorded
        ASSERT_TRUE(log.Has(u"the preview is built"));
        for (const std::string& line : log.Narrow()) EXPECT_EQ(line.find("Constant"), std::string::npos) << line;
    }
    game.reset();
}

}  // namespace
