// The test start's console commands through the engine's command dispatch: argument rules, the
// sky's lights and fog, the files they write back, the step rate guard and the player's hooks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/main/engine.h"
#include "engine/core/file_sources.h"
#include "game/world/entity_camera.h"
#include "game/world/game_entity.h"
#include "game/world/game_commands.h"
#include "game/world/sky.h"
#include "game/world/world_render.h"
#include "tests/game/world/game_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

namespace {

// Drives console lines through Run into the engine's dispatcher and then checks the state each one
// changed: world flags, the sky's lights and fog, saved files, the step rate, the player's camera
// set-up. SetUp registers the commands on the fixture's game and gives the world a fresh sky with
// the first light current, since light commands act on whichever light was picked last. The light
// index, step rate and player service are reached through global accessors, so a test's changes
// would outlive it unless they are set again here.
class GameCommands : public gametest::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        RegisterGameCommands(*game);
        sky = new vzSky();
        ReplaceWorldSky(sky);
        CurrentLightIndex() = 0;
    }
    void TearDown() override {
        // An empty service drops callbacks that captured a finished test's locals by reference; a
        // later call through them would touch dead stack memory.
        PlayerCommandService() = vzPlayerCommandService{};
        StepRate() = 75;
        GameTest::TearDown();
    }
    void Run(const char* line) { Engine().DispatchCommand(vzString::FromNarrow(line)); }
    vzSky* sky = nullptr;
};

TEST_F(GameCommands, PathDisplayFollowsTheFirstNonBlankCharacter) {
    struct Case {
        const char* line;
        uint8_t before, after;
    };
    // With an argument, 1 sets the flag and the other values tried clear it; without one the flag
    // flips. The row going from 1 to 1 tells setting apart from flipping.
    const Case cases[] = {
        {"SHOWNODES 1", 0, 1}, {"SHOWNODES 1", 1, 1}, {"SHOWNODES   0", 1, 0},
        {"SHOWNODES", 0, 1},   {"SHOWNODES", 1, 0},   {"SHOWNODES x", 1, 0},
    };
    for (const Case& c : cases) {
        game->world.worldFlags[0] = c.before;
        Run(c.line);
        EXPECT_EQ(game->world.worldFlags[0], c.after) << c.line << " from " << int(c.before);
    }
}

TEST_F(GameCommands, LightAndFogCommandsScaleTheirArguments) {
    // Light numbers are typed from 1, and the three static lights come before the dynamic ones: 5
    // becomes index 4, which is dynamicLights[1].
    Run("SETLIGHT 5");
    EXPECT_EQ(CurrentLightIndex(), 4);
    Run("AMBIENTR 255");
    // Light values are divided by 255, so 51 gives 0.2 and the 102 below gives 0.4. Fog colour
    // scales likewise, but fog intensity and distance are stored as typed.
    Run("DIFFUSEG 51");
    Run("SETINT 102");
    EXPECT_EQ(sky->dynamicLights[1].ambient.r, 1.0f);
    EXPECT_FLOAT_EQ(sky->dynamicLights[1].diffuse.g, 0.2f);
    EXPECT_FLOAT_EQ(sky->dynamicLights[1].intensity, 0.4f);
    Run("FOGR 255");
    Run("FOGINT 255");
    Run("FOGNEAR 12.5");
    EXPECT_EQ(sky->fog.colour.r, 1.0f);
    EXPECT_EQ(sky->fog.intensity, 255.0f);
    EXPECT_EQ(sky->fog.nearDistance, 12.5f);

    // Numbers outside the table, and text, pick a light that exists.
    for (const char* line : {"SETLIGHT 0", "SETLIGHT 1", "SETLIGHT abc"}) {
        Run(line);
        EXPECT_EQ(CurrentLightIndex(), 0) << line;
    }
    testsupport::LogCapture log;
    // 9 would be index 8 and is held to the last light, index 5. The log counts from 1 again and
    // shows values on the 0 to 255 scale.
    Run("SETLIGHT 9");
    EXPECT_EQ(CurrentLightIndex(), 5);
    EXPECT_TRUE(log.Contains(u"Light 6 Intensity: 255"));
    EXPECT_TRUE(log.Contains(u"Light 6 Ambient: 255, 255, 255"));

    // A sky without a light table ignores the light commands.
    sky->lightTable.clear();
    // Index 5 is still current, so a command that took effect would turn this light's red from 1
    // to 0.
    Run("AMBIENTR 0");
    EXPECT_EQ(sky->dynamicLights[2].ambient.r, 1.0f);
}

TEST_F(GameCommands, SavedLightingAndFlareReadBack) {
    TempFolder folder;
    folder.MakeFolder("Skies/Edit");
    sky->folder = u"Skies\\Edit";
    Run("SETLIGHT 2");
    Run("SPECULARB 0");
    Run("FOGFAR 4321");
    sky->flareDirection = vzVec3{0.0f, 1.0f, 0.0f};
    Run("LENSFLARE");
    EXPECT_TRUE(game->flareEdit);
    {
        // The sky's folder is a relative path, so the saves must run with the temporary folder as
        // the current one.
        CurrentFolder here(folder.Path());
        Run("SAVELIGHT");
        Run("FLARESAVE");
    }
    EXPECT_EQ(folder.Get("Skies/Edit/Lighting.MCS").size(), 239u);
    EXPECT_EQ(folder.Get("Skies/Edit/Flare.MCS").size(), 19u);
    // The new sky loads through the file sources, which are needed just for its constructor and
    // emptied again before the checks.
    FileSources::Instance().Reset(folder.Path());
    vzSky read(u"Skies\\Edit");
    FileSources::Instance().Clear();
    EXPECT_EQ(read.staticLights[1].specular.b, 0.0f);
    EXPECT_EQ(read.fog.farDistance, 4321.0f);
    EXPECT_EQ(read.flareDirection, (vzVec3{0.0f, 1.0f, 0.0f}));
}

TEST_F(GameCommands, FindTextureTogglesTheUpperCasedName) {
    // The name list is global and the fixture does not reset it, so leftovers would upset the
    // counts below.
    FindTextureNames().clear();
    Run("FINDTEXTURE street");
    Run("FINDTEXTURE Wall");
    ASSERT_EQ(FindTextureNames().size(), 2u);
    EXPECT_EQ(FindTextureNames()[0], vzString(u"STREET"));
    EXPECT_EQ(FindTextureNames()[1], vzString(u"WALL"));
    // The same name again, in any case, takes it away; the other stays.
    Run("FINDTEXTURE STREET");
    ASSERT_EQ(FindTextureNames().size(), 1u);
    EXPECT_EQ(FindTextureNames()[0], vzString(u"WALL"));
    Run("FINDTEXTURE wall");
    EXPECT_TRUE(FindTextureNames().empty());
}

TEST_F(GameCommands, StepRateBelowOneIsRefused) {
    for (const char* line : {"SETSTEPSIZE 0", "SETSTEPSIZE -5", "SETSTEPSIZE x"}) {
        Run(line);
        EXPECT_EQ(StepRate(), 75) << line;
    }
    Run("SETSTEPSIZE 30");
    EXPECT_EQ(StepRate(), 30);
}

TEST_F(GameCommands, CameraCommandsWorkOnThePlayersSetup) {
    vzCamSetup setup;
    setup.Init();
    vzVec3 placed;
    vzQuat turned;
    // The commands edit this local record through the returned pointer, so it must outlive each
    // Run below.
    PlayerCommandService().currentSetup = [&](int32_t) { return &setup; };
    PlayerCommandService().teleport = [&](const vzVec3& p, const vzQuat& q) {
        placed = p;
        turned = q;
    };
    auto* entity = new vzScriptGame(u"x");
    game->container->Add(entity);
    ASSERT_NE(game->camera, nullptr);
    Run("CAMVEL1 36");
    Run("CAMSETATTACHED 2");
    Run("CAMSETVIEWCAR 0");
    // The typed speed is converted before it is stored: 36 becomes 100. The 2 given for the mount
    // is stored as 1.
    EXPECT_NEAR(setup.lowerSpeed, 100.0f, 1e-3f);
    EXPECT_EQ(setup.rigidMount, 1);
    EXPECT_EQ(setup.snap, 0);

    game->camera->SetPosition(vzVec3{1.0f, 2.0f, 3.0f});
    game->camera->orientation = vzQuat{0.0f, 0.6f, 0.0f, 0.8f};
    Run("TELEPORT");
    EXPECT_EQ(placed, (vzVec3{1.0f, 2.0f, 3.0f}));
    // The player gets the conjugate of the camera's orientation, so y changes sign while w stays.
    EXPECT_EQ(turned, (vzQuat{0.0f, -0.6f, 0.0f, 0.8f}));

    // A rolled camera keeps the direction it looks in and loses the roll: its right axis ends
    // up level.
    auto axes = [](const vzQuat& orientation) {
        // Row 0 of this matrix is the camera's right axis and row 2 its forward axis.
        vzMatrix m;
        m.FromQuat(orientation.Conjugate());
        return m;
    };
    vzQuat rolled{0.0f, 0.0f, 0.0f, 1.0f};
    rolled.RotateAxisAngle(vzVec3{0.0f, 0.0f, 1.0f}, 0.5f);
    rolled.RotateAxisAngle(vzVec3{1.0f, 0.0f, 0.0f}, 0.3f);
    rolled.RotateAxisAngle(vzVec3{0.0f, 1.0f, 0.0f}, 0.7f);
    game->camera->orientation = rolled;
    const vzMatrix before = axes(rolled);
    Run("CAMFIX");
    const vzMatrix after = axes(game->camera->orientation);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(after.m[2][i], before.m[2][i], 1e-4f) << "forward " << i;
    EXPECT_NEAR(after.m[0][1], 0.0f, 1e-4f);
    // Proves the camera really was rolled at the start; otherwise the level check above would pass
    // without any correction.
    EXPECT_GT(std::abs(before.m[0][1]), 0.1f);
}

TEST_F(GameCommands, NumpadTurnsTheFlareOrTheCurrentLightWhileEditing) {
    game->testStart = true;
    sky->flareDirection = vzVec3{0.0f, 0.0f, 1.0f};
    Engine().frameTime = 3.0f;  // a third of a radian per second: one radian
    input.held = {DIK_NUMPAD6};
    game->HandleInput();
    EXPECT_EQ(sky->flareDirection, (vzVec3{0.0f, 0.0f, 1.0f}));  // no editor switched on

    Run("LENSFLARE");
    game->HandleInput();
    // Turning (0, 0, 1) by one radian about the vertical leaves sin 1 = 0.84 on x and cos 1 = 0.54
    // on z. The check accepts either turning direction.
    EXPECT_NEAR(std::abs(sky->flareDirection.x), std::sin(1.0f), 1e-4f);
    EXPECT_NEAR(sky->flareDirection.z, std::cos(1.0f), 1e-4f);
    EXPECT_NEAR(sky->flareDirection.y, 0.0f, 1e-6f);

    Run("LIGHTEDIT");
    Run("SETLIGHT 3");
    const vzVec3 before = sky->staticLights[2].Direction();
    input.held = {DIK_NUMPAD8};
    game->HandleInput();
    const vzVec3 after = sky->staticLights[2].Direction();
    // For unit vectors the dot product is the cosine of the angle between them, so this measures a
    // full one radian turn.
    EXPECT_NEAR(vzVec3::Dot(before, after), std::cos(1.0f), 1e-4f);
    // The comparison uses light 3's old direction, which works because both lights start out
    // pointing the same way in a new sky.
    EXPECT_EQ(sky->staticLights[0].Direction(), before);  // only the current light turns
}

}  // namespace
