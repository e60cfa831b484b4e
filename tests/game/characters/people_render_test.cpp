// People drawn by the real driver in the demo city: a passer-by, a script pedestrian and the
// character on foot each change the picture where they stand, and a passer-by is not drawn at
// the lowest detail setting.
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/camera.h"
#include "game/characters/ambient_ped.h"
#include "game/characters/character.h"
#include "game/characters/ped_type.h"
#include "game/characters/script_ped.h"
#include "game/world/entity_camera.h"
#include "game/world/path_graph.h"
#include "tests/game/effects/effect_device.h"

namespace {

class PeopleRender : public effecttest::GameDeviceTest<vzEntityCamera> {
protected:
    void SetUp() override {
        GameDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        LoadCity();
        if (HasFatalFailure()) return;
        LoadPedTypes();
        // On the west pavement looking south (the engine's camera looks along -z).
        camera.SetPosition({-180.0f, 20.0f, 60.0f});
        camera.vzCamera::Update();
        game->camera = &camera;
    }
    void TearDown() override {
        EndGame();
        ReleasePedShared();
        ReleasePedTypes();
        PedDetailSetting() = 2;
        GameDeviceTest::TearDown();
    }
    std::vector<int32_t> Draw() { return DrawGame(vzColour{0.5f, 0.5f, 0.5f, 1}); }
    static int32_t Differing(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
        int32_t n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i] ? 1 : 0;
        return n;
    }
    void Step(float seconds) {
        for (int32_t i = 0; i < static_cast<int32_t>(seconds * 75.0f); ++i) game->world.Step(1.0f / 75.0f);
    }
};

TEST_F(PeopleRender, EachPersonChangesThePictureWhereItStands) {
    // Time changes the city's light: every picture here is of one moment. The first skinned body
    // drawn changes the city's later frames (constants the body's program shares with the city's
    // are set anew), so the empty picture is taken after one person has been drawn and removed.
    Step(0.1f);
    const vzVec3 spot{-180.0f, 0.0f, 0.0f};
    auto* first = new vzAmbientPed(FindPedType(u"PedDemo"));
    first->Spawn(&PedestrianPathGraph()[0], 0.0f);
    first->body->SetPosition(spot);
    Draw();
    game->container->Delete(first);
    Draw();
    const std::vector<int32_t> empty = Draw();
    ASSERT_EQ(Differing(empty, Draw()), 0);

    auto* walker = new vzAmbientPed(FindPedType(u"PedDemo"));
    walker->Spawn(&PedestrianPathGraph()[0], 0.0f);
    walker->body->SetPosition(spot);
    PedDetailSetting() = 0;
    EXPECT_EQ(Differing(empty, Draw()), 0) << "lowest detail: no passers-by";
    PedDetailSetting() = 2;
    EXPECT_GT(Differing(empty, Draw()), 20) << "the passer-by";
    game->container->Delete(walker);
    EXPECT_EQ(Differing(empty, Draw()), 0);

    auto* scripted = new vzScriptPed(FindPedType(u"TerroristDemo"), 0);
    scripted->Spawn(spot, vzQuat{});
    PedDetailSetting() = 0;
    EXPECT_GT(Differing(empty, Draw()), 20) << "the script pedestrian, at any detail";
    PedDetailSetting() = 2;
    game->container->Delete(scripted);
    EXPECT_EQ(Differing(empty, Draw()), 0);

    auto* character = new vzCharacter(u"Demo");
    game->container->Add(character);
    EXPECT_EQ(Differing(empty, Draw()), 0) << "not placed yet";
    character->Place(spot, vzQuat{}, 0);
    EXPECT_GT(Differing(empty, Draw()), 20) << "the character";
}

}  // namespace
