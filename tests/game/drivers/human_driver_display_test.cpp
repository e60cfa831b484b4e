// The human driver's display drawn through the real Direct3D 9 driver (400 x 300, half the
// virtual screen): the revolution needle, the damage flash, the HUD toggle, the objective panel's
// word wrap and a player whose car is gone; the display's texts and the force-feedback formulas.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "engine/core/language.h"
#include "engine/input/force_effect.h"
#include "engine/render/mesh.h"
#include "engine/render/skeleton.h"
#include "settings/profile.h"
#include "game/drivers/human_driver.h"
#include "game/world/path_graph.h"
#include "tests/game/drivers/hud_fixture.h"
#include "tests/support/demo_data.h"
#include "tests/support/headless_window.h"

namespace {

using drivertest::HudTest;
using drivertest::kHeight;
using drivertest::kScale;
using drivertest::kWidth;

TEST_F(HudTest, NeedlePointsAtTheRevolutions) {
    // The needle turns about its centre, 97 across and 95 up from the bottom-left corner; 0
    // revolutions point up-left, 5000 straight right.
    const float pivotX = 97.0f, pivotY = 600.0f - 95.0f;
    const float rpms[] = {0.0f, 2500.0f, 5000.0f};
    auto tip = [&](float rpm, float& x, float& y) {
        const float a = NeedleAngle(rpm);
        // 40 along the needle.
        x = pivotX + 40.0f * std::cos(a);
        y = pivotY - 40.0f * std::sin(a);
    };
    for (float rpm : rpms) {
        car->rpm = rpm;
        Draw();
        for (float other : rpms) {
            float x, y;
            tip(other, x, y);
            EXPECT_EQ(NeedleNear(x, y), other == rpm) << "needle at " << rpm << ", looking at " << other;
        }
    }
    EXPECT_NEAR(NeedleAngle(5000.0f), 0.0f, 1e-5f);
}

// The minimap over a blue scene.
class MinimapTest : public HudTest {
protected:
    static constexpr float kCentreX = 736.0f, kCentreY = 536.0f;  // 800 - 64, 600 - 64
    // The map's ground, streets and buildings: neither the scene's blue nor the mask's white.
    static bool Map(uint32_t c) { return Blue(c) < 200 && !(Red(c) > 240 && Green(c) > 240); }
    static bool Scene(uint32_t c) { return c == 0x0000FFu; }
    void DrawOverBlue() { Draw(vzColour{0.0f, 0.0f, 1.0f, 1.0f}); }
    void Look(float yaw) {
        game->camera->orientation = vzQuat{};
        game->camera->orientation.RotateY(yaw);
    }
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(entity->mapMaskShader, nullptr);
        ASSERT_NE(entity->mapShader, nullptr);
        game->world.boundsCentre = {0.0f, 0.0f, 0.0f};
        game->world.boundsExtents = {1000.0f, 100.0f, 1000.0f};
    }
};

TEST_F(MinimapTest, MapShowsInsideTheDiscAndTheSceneAroundIt) {
    for (float yaw : {0.0f, 0.5f, 2.0f}) {
        Look(yaw);
        game->camera->SetPosition({120.0f, 5.0f, -300.0f});
        DrawOverBlue();
        // Inside the disc (clear of the centre dot and the frame): the map, never the mask's white.
        for (float r : {12.0f, 30.0f, 52.0f})
            for (float a = 0.0f; a < 6.28f; a += 0.785f) {
                const uint32_t c = AtVirtual(kCentreX + r * std::cos(a), kCentreY + r * std::sin(a));
                EXPECT_TRUE(Map(c)) << "yaw " << yaw << " r " << r << " angle " << a << ": " << std::hex << c;
            }
        // Outside the frame, where the turned map reaches too: the scene.
        for (const auto& [x, y] : {std::pair{680.0f, 480.0f},
                                   {640.0f, 536.0f},
                                   {736.0f, 440.0f},
                                   {690.0f, 590.0f},
                                   {790.0f, 476.0f},
                                   {620.0f, 420.0f}})
            EXPECT_TRUE(Scene(AtVirtual(x, y)))
                << "yaw " << yaw << " at " << x << "," << y << ": " << std::hex << AtVirtual(x, y);
    }
}

TEST_F(MinimapTest, MapTurnsWithTheViewAheadUp) {
    // The camera looks along +x (its orientation is the inverse of the rotation toward its back);
    // -z is the view's right.
    vzEntityCamera& camera = *game->camera;
    camera.orientation = QuaternionFromMatrix(OrientationFromDirection(vzVec3{-1.0f, 0.0f, 0.0f})).Conjugate();
    camera.Update();
    ASSERT_NEAR((vzVec3{100.0f, 0.0f, 0.0f}).Transform(camera.view).x, 0.0f, 1e-3f);
    ASSERT_GT((vzVec3{0.0f, 0.0f, -100.0f}).Transform(camera.view).x, 0.0f);
    struct Case {
        vzVec3 eye;  // 200 inside one edge of the world: 25.6 from the map's edge on the minimap
        float dx, dy;  // the minimap's side where the world ends
    };
    for (const Case& c : {Case{{800.0f, 5.0f, 0.0f}, 0.0f, -1.0f}, Case{{0.0f, 5.0f, -800.0f}, 1.0f, 0.0f},
                          Case{{-800.0f, 5.0f, 0.0f}, 0.0f, 1.0f}, Case{{0.0f, 5.0f, 800.0f}, -1.0f, 0.0f}}) {
        camera.SetPosition(c.eye);
        DrawOverBlue();
        const uint32_t beyond = AtVirtual(kCentreX + 45.0f * c.dx, kCentreY + 45.0f * c.dy);
        const uint32_t before = AtVirtual(kCentreX + 12.0f * c.dx, kCentreY + 12.0f * c.dy);
        const uint32_t behind = AtVirtual(kCentreX - 45.0f * c.dx, kCentreY - 45.0f * c.dy);
        EXPECT_TRUE(Scene(beyond)) << c.eye.x << "," << c.eye.z << ": " << std::hex << beyond;
        EXPECT_TRUE(Map(before)) << c.eye.x << "," << c.eye.z << ": " << std::hex << before;
        EXPECT_TRUE(Map(behind)) << c.eye.x << "," << c.eye.z << ": " << std::hex << behind;
    }
}

TEST_F(MinimapTest, MapEdgeLiesWhereTheMinimapPutsTheWorldsEdge) {
    // Near the world's corner (x and z at their minimum), the corner shows inside the disc: the map
    // covers the world's side of it, the scene the rest; the marks of the minimap agree.
    for (float yaw : {0.0f, 0.7f, 3.14159f}) {
        Look(yaw);
        game->camera->SetPosition({-800.0f, 5.0f, -820.0f});
        DrawOverBlue();
        struct Case {
            float x, z;
            bool inside;
        };
        for (const Case& c :
             {Case{-950.0f, -950.0f, true}, Case{-1050.0f, -950.0f, false}, Case{-950.0f, -1050.0f, false},
              Case{-1050.0f, -1050.0f, false}, Case{-700.0f, -950.0f, true}, Case{-950.0f, -700.0f, true}}) {
            const vzVec2 at = game->WorldToMinimap({c.x, 0.0f, c.z});
            const uint32_t pixel = AtVirtual(at.x, at.y);
            EXPECT_EQ(Map(pixel), c.inside)
                << "yaw " << yaw << " world " << c.x << "," << c.z << ": " << std::hex << pixel;
            EXPECT_EQ(Scene(pixel), !c.inside) << "yaw " << yaw << " world " << c.x << "," << c.z;
        }
    }
}

TEST_F(MinimapTest, DemoCitysStreetsAndBlocksLieUnderTheirMarks) {
    // The demo city as the game loads it: its crossings (the traffic graph's nodes) show the
    // map's light street colour on the minimap, and the middle of a block between four crossings
    // its building's red-brown, whichever way the camera looks.
    ASSERT_TRUE(gametest::LoadDemoCity(*game));
    const std::vector<PathNode>& crossings = FirstPathGraph();
    ASSERT_EQ(crossings.size(), 16u);
    auto street = [](uint32_t c) { return Red(c) > 140 && Green(c) > 140 && std::abs(Red(c) - Blue(c)) < 30; };
    auto building = [](uint32_t c) { return Red(c) > Green(c) + 50 && Red(c) > 120; };
    int blocks = 0;
    float yaw = 0.3f;
    for (const PathNode& node : crossings) {
        // The block to the crossing's +x and +z: the middle of it and its far corner.
        const PathNode* east = nullptr;
        const PathNode* north = nullptr;
        for (const PathNode* link : node.links) {
            if (link->position.x > node.position.x + 1.0f) east = link;
            if (link->position.z > node.position.z + 1.0f) north = link;
        }
        if (east == nullptr || north == nullptr) continue;
        const vzVec3 middle{east->position.x, 0.0f, north->position.z};
        const vzVec3 block = (node.position + middle) * 0.5f;
        Look(yaw += 1.1f);
        game->camera->SetPosition(node.position + vzVec3{30.0f, 8.0f, 50.0f});
        DrawOverBlue();
        const vzVec2 cross = game->WorldToMinimap(node.position);
        const vzVec2 inside = game->WorldToMinimap(block);
        EXPECT_TRUE(street(AtVirtual(cross.x, cross.y)))
            << node.position.x << "," << node.position.z << ": " << std::hex << AtVirtual(cross.x, cross.y);
        EXPECT_TRUE(building(AtVirtual(inside.x, inside.y)))
            << block.x << "," << block.z << ": " << std::hex << AtVirtual(inside.x, inside.y);
        ++blocks;
    }
    EXPECT_EQ(blocks, 9);
}

TEST_F(HudTest, NeedlePassesUnderTheInstrumentTexts) {
    // A three-figure speed, the fuel and a gear with its ordinal: wherever the needle points, no
    // light pixel of these texts (the dial's rim and the bars are out of the needle's reach) turns
    // to the needle's orange-red; the glyphs' soft edges may blend with it.
    car->body->SetLinearVelocity({0.0f, 0.0f, -522.0f});
    car->fuel = 48.5f;
    car->gear = 4;
    vzTexture* needle = driver->hudNeedle;
    driver->hudNeedle = nullptr;
    Draw();
    driver->hudNeedle = needle;
    const std::vector<int32_t> bare = pixels;
    const int panelRight = static_cast<int>(256.0f * kScale), panelTop = kHeight - static_cast<int>(192.0f * kScale);
    for (float rpm = 0.0f; rpm <= 9000.0f; rpm += 250.0f) {
        car->rpm = rpm;
        Draw();
        int covered = 0, changed = 0;
        for (int y = panelTop; y < kHeight; ++y)
            for (int x = 0; x < panelRight; ++x) {
                const size_t i = static_cast<size_t>(y) * kWidth + static_cast<size_t>(x);
                const uint32_t was = static_cast<uint32_t>(bare[i]), now = static_cast<uint32_t>(pixels[i]);
                if (was != now) ++changed;
                if (std::min({Red(was), Green(was), Blue(was)}) > 150 && Blue(now) < 100) ++covered;
            }
        EXPECT_GT(changed, 0) << "the needle shows at " << rpm;
        EXPECT_EQ(covered, 0) << "text pixels covered at " << rpm;
    }
}

TEST_F(HudTest, DamageFlashAloneWhileTheHudIsOff) {
    game->scriptGame->hudVisible = 0;
    struct Case {
        float flash;
        int green;  // over white: 255 x (1 - alpha)
    };
    for (const Case& c : {Case{1.0f, 127}, Case{0.25f, 191}, Case{0.0f, 255}}) {
        driver->damageFlash = c.flash;
        Draw();
        EXPECT_EQ(Red(AtVirtual(400.0f, 300.0f)), 255) << c.flash;
        EXPECT_NEAR(Green(AtVirtual(400.0f, 300.0f)), c.green, 2) << c.flash;
        // Nothing else: the panel's corner and the minimap's centre show the same flash.
        EXPECT_EQ(AtVirtual(20.0f, 590.0f), AtVirtual(400.0f, 300.0f)) << c.flash;
        EXPECT_EQ(AtVirtual(740.0f, 540.0f), AtVirtual(400.0f, 300.0f)) << c.flash;
    }
    // Back on: the instrument panel draws.
    game->scriptGame->hudVisible = 1;
    Draw();
    EXPECT_NE(AtVirtual(97.0f, 505.0f), 0xFFFFFFu);
}

TEST_F(HudTest, ACarThePlayerNoLongerHasIsNotRead) {
    drivertest::Walker* walker = AddWalker();
    player->SetCharacter(walker->id);
    Draw();
    const uint32_t withCar = AtVirtual(97.0f, 505.0f);
    ASSERT_NE(withCar, 0xFFFFFFu);
    // The car leaves the game: the player's handle is stale, the instruments are skipped.
    Forget(car);
    game->container->Delete(car);
    Draw();
    EXPECT_EQ(AtVirtual(97.0f, 505.0f), 0xFFFFFFu);
    EXPECT_NE(AtVirtual(736.0f, 536.0f), 0xFFFFFFu) << "the minimap still draws";
    // On foot beside a car: no instruments either.
    vzCar* other = AddCar(u"Coupe", {50.0f, 0.0f, 0.0f});
    driver->SetCar(other);
    player->inCar = 0;
    Draw();
    EXPECT_EQ(AtVirtual(97.0f, 505.0f), 0xFFFFFFu);
}

TEST_F(HudTest, ArrowPointsInTheObjectivesColourOnlyWhileThereIsOne) {
    auto greens = [&] {
        int right = 0, left = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t c = static_cast<uint32_t>(pixels[static_cast<size_t>(y) * kWidth + x]);
                if (Green(c) > 150 && Red(c) < 60 && Blue(c) < 60) ++(x >= kWidth / 2 ? right : left);
            }
        return std::pair<int, int>{left, right};
    };
    Draw();
    EXPECT_EQ(greens().first + greens().second, 0) << "no objective, no arrow";
    entity->targetPosition = {0.0f, 0.0f, -500.0f};
    entity->targetColour = {0.0f, 1.0f, 0.0f};
    entity->targetFade = 1.0f;
    Draw(vzColour{0.0f, 0.0f, 0.0f, 1.0f});
    // The arrow stands at (4, 1.5, -6) of its own camera, which looks along -z: x = 4 lies on the
    // left half of the picture.
    const auto [left, right] = greens();
    EXPECT_GT(left, 20);
    EXPECT_EQ(right, 0);
}

TEST_F(HudTest, ObjectivePanelWrapsOnWordsAndShowsEveryLine) {
    const vzString text = u"Drive to the harbour and pick up the parcel before the police close the bridge";
    ShowObjective(text.c_str());
    Draw();
    const std::vector<vzString>& lines = driver->panelLines;
    ASSERT_GE(lines.size(), 2u);
    vzFont* font = game->fonts[2];
    vzString joined;
    for (const vzString& line : lines) {
        EXPECT_LE(font->MeasureText(line), 300.0f - 10.0f) << Utf8FromWide(line);
        EXPECT_NE(line.front(), u' ');
        EXPECT_NE(line.back(), u' ');
        joined += (joined.empty() ? u"" : u" ") + line;
    }
    EXPECT_EQ(joined, text) << "lines break between words only";
    // Each line's band (the panel's line colour) and nothing below the bottom piece.
    const float x = 106.0f + 110.0f + 250.0f;
    const float top = 11.0f + 12.0f;
    for (size_t k = 0; k < lines.size(); ++k) {
        const uint32_t band = AtVirtual(x, top + 32.0f * static_cast<float>(k) + 3.0f);
        EXPECT_LT(Red(band), 120) << "band " << k;
        EXPECT_GT(Blue(band), Red(band)) << "band " << k;
    }
    EXPECT_EQ(AtVirtual(x, top + 32.0f * static_cast<float>(lines.size()) + 20.0f), 0xFFFFFFu);

    // An empty list slides the panel away; hidden above -175.
    game->scriptGame->messages.clear();
    float dt = 0.1f;
    for (int i = 0; i < 40; ++i) driver->HandleMessage(msg::vzUpdate.id, &dt, sizeof(dt), 0);
    EXPECT_LT(driver->panelY, vzHumanDriver::kPanelDrawnBelow);
    Draw();
    EXPECT_EQ(AtVirtual(x, top + 3.0f), 0xFFFFFFu);
}

TEST_F(HudTest, AWordWiderThanThePanelTakesALineOfItsOwn) {
    ShowObjective(u"Go Pneumonoultramicroscopicsilicovolcanoconiosispneumonoultramicroscopicsilicovolcanoconiosis now");
    Draw();
    ASSERT_EQ(driver->panelLines.size(), 3u);
    EXPECT_EQ(driver->panelLines[0], u"Go");
    EXPECT_EQ(driver->panelLines[2], u"now");
}

}  // namespace

namespace {

using drivertest::DriverTest;

TEST(HudWrap, LinesTakeWholeWordsAndAlwaysEnd) {
    // Every character 10 wide.
    auto measure = [](const vzString& s) { return 10.0f * static_cast<float>(s.size()); };
    struct Case {
        const char16_t* text;
        float width;
        std::vector<vzString> lines;
    };
    const Case cases[] = {
        {u"", 100.0f, {}},
        {u"   ", 100.0f, {}},
        {u"one", 100.0f, {u"one"}},
        {u"aa bb cc", 50.0f, {u"aa bb", u"cc"}},
        {u"aa  bb   cc ", 80.0f, {u"aa bb cc"}},
        {u"aa bb", 49.0f, {u"aa", u"bb"}},
        {u"x averyveryverylongword y", 40.0f, {u"x", u"averyveryverylongword", u"y"}},
        {u"averyveryverylongword", 0.0f, {u"averyveryverylongword"}},
    };
    for (const Case& c : cases) EXPECT_EQ(WrapWords(c.text, measure, c.width), c.lines) << Utf8FromWide(c.text);
}

TEST_F(DriverTest, InstrumentTextsAndFlash) {
    vzLanguages::Instance().Table()[60040] = u"R";
    vzLanguages::Instance().Table()[60041] = u"N";
    vzLanguages::Instance().Table()[60042] = u"st";
    vzLanguages::Instance().Table()[60045] = u"th";
    vzCar* car = AddCar(u"Coupe");
    car->body->SetLinearVelocity({0.0f, 0.0f, -100.0f});
    EXPECT_EQ(SpeedText(*car), u"36");
    car->ghost = 1;
    EXPECT_EQ(SpeedText(*car), u"0") << "ghost";
    car->ghost = 0;
    car->health = 0.0f;
    EXPECT_EQ(SpeedText(*car), u"0") << "wreck";
    EXPECT_EQ(GearText(-1), u"R");
    EXPECT_EQ(GearText(0), u"N");
    EXPECT_EQ(GearText(3), u"3");
    EXPECT_EQ(GearOrdinalText(1), u"st");
    EXPECT_EQ(GearOrdinalText(4), u"th");
    EXPECT_EQ(GearOrdinalText(6), u"th") << "capped at the fourth";
    EXPECT_EQ(GearOrdinalText(0), u"");
    EXPECT_FLOAT_EQ(DamageFlashAlpha(1.0f), 0.5f);
    EXPECT_FLOAT_EQ(DamageFlashAlpha(0.25f), 0.25f);

    vzHumanDriver driver;
    driver.AddDamageFlash(0.75f);
    driver.AddDamageFlash(0.75f);
    EXPECT_EQ(driver.damageFlash, 1.0f);
    float dt = 0.4f;
    driver.HandleMessage(msg::vzUpdate.id, &dt, sizeof(dt), 0);
    EXPECT_FLOAT_EQ(driver.damageFlash, 0.6f);
    dt = 1.0f;
    driver.HandleMessage(msg::vzUpdate.id, &dt, sizeof(dt), 0);
    EXPECT_EQ(driver.damageFlash, 0.0f);
}

// A force effect that records what it is told.
class RecordingEffect : public vzForceEffect {
public:
    RecordingEffect() : vzForceEffect(nullptr) {}
    void Start() override { started = true; }
    void Stop() override { started = false; }
    void SetForce(float value, bool) override { force = value; }
    void SetGain(float value, bool) override { gain = value; }
    bool started = false;
    float force = -1.0f;
    float gain = -1.0f;
};

// A joystick whose first axis the test sets.
class AxisInput : public gametest::ScriptedInput {
public:
    vzVec3 GetJoystickAxes(int32_t) override { return {x, 0.0f, 0.0f}; }
    float x = 0.0f;
};

TEST_F(DriverTest, SteeringSpringAndBoostEffectFollowTheWheelAndTheCar) {
    const std::vector<vzControlProfile> saved = Profile().controlProfiles;
    const int32_t savedSelection = Profile().selectedControlProfile;
    Profile().controlProfiles = {DefaultKeyboardProfile()};
    Profile().controlProfiles[0].strength = 0.5f;
    Profile().selectedControlProfile = 0;
    AxisInput axis;
    Engine().input = &axis;
    vzCar* car = AddCar(u"Coupe");
    vzPlayer* player = AddPlayer(car);
    auto* driver = new vzHumanDriver;
    game->container->Add(driver);
    driver->Attach(player, nullptr);
    auto* spring = new RecordingEffect;
    auto* boost = new RecordingEffect;
    driver->steerSpring.reset(spring);
    driver->boostEffect.reset(boost);
    Run(0.5f);  // on the ground, at rest

    struct Case {
        float axis;
        float shake;
        float force;
        float gain;
    };
    // offset = (sign x clamp01((|x| - 0.05) x 4) + shake) x strength; gain = max(|shake|, 0.1) at rest.
    for (const Case& c : {Case{0.55f, 0.0f, 0.5f, 0.1f}, Case{-0.175f, 0.0f, -0.25f, 0.1f},
                          Case{0.04f, 0.0f, 0.0f, 0.1f}, Case{0.0f, -0.3f, -0.15f, 0.3f}}) {
        axis.x = c.axis;
        car->shake.x = c.shake;
        driver->UpdateSteerSpring(axis, *car);
        EXPECT_NEAR(spring->force, c.force, 1e-5f) << c.axis << " " << c.shake;
        EXPECT_NEAR(spring->gain, c.gain, 2e-3f) << c.axis << " " << c.shake;
    }
    car->shake.x = 0.0f;

    // The boost effect plays at the strength while the car boosts.
    axis.held.insert(29);  // Left Ctrl
    Run(0.1f);
    EXPECT_TRUE(boost->started);
    EXPECT_FLOAT_EQ(boost->gain, 0.5f);
    axis.held.clear();
    Run(0.1f);
    EXPECT_FALSE(boost->started);
    Engine().input = nullptr;
    Profile().controlProfiles = saved;
    Profile().selectedControlProfile = savedSelection;
}

}  // namespace
