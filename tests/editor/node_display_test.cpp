// The mission editor's nodes in a test game: each node embeds its game class, so with the node
// display on every kind that has a marker draws it in the game's view (pixels of the real driver),
// and Home brings the game's camera to each selected node that answers its place.
#include <QApplication>

#include "editor/document.h"
#include "editor/edit_node.h"
#include "editor/edit_table_node.h"
#include "engine/input/input.h"
#include "engine/physics/geom.h"
#include "game/effects/entity_messages.h"
#include "game/script/camera_node.h"
#include "game/characters/ped_type.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/entity_camera.h"
#include "tests/editor/editor_fixture.h"
#include "tests/game/effects/effect_device.h"
#include "tests/game/world/game_fixture.h"

namespace {

class EditorNodeDisplay : public effecttest::GameDeviceTest<vzEntityCamera> {
protected:
    void SetUp() override {
        editortest::App();
        GameDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        editortest::InstallGameNodes();
        VehicleDefs().clear();
        LoadVehicleDefs(true);
        LoadPedTypes();
        Engine().input = &input;
        // Looking along -z from (0, 10, 60).
        camera.SetPosition({0.0f, 10.0f, 60.0f});
        camera.vzCamera::Update();
        game->camera = &camera;
        game->testStart = true;
        doc.OnNewDocument();
        EditorLink().viewOn = [this] { return viewOn; };
        EditorLink().scene = [this] { return doc.scene; };
        EditorLink().selected = [this] { return selected; };
    }
    void TearDown() override {
        EditorLink() = vzEditorLink{};
        Engine().input = nullptr;
        EndGame();
        ReleasePedTypes();
        VehicleDefs().clear();
        GameDeviceTest::TearDown();
    }
    // The overlay of the game's view alone, on a grey target.
    std::vector<int32_t> Draw() {
        video.BeginScene();
        video.PushRenderTarget(target.get());
        video.Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, vzColour{0.5f, 0.5f, 0.5f, 1.0f}, 1.0f, 0);
        // As the game's frame sets it before its passes: the viewport on the world's variables.
        video.SetViewport(&game->world, vzRect{0.0f, 0.0f, 64.0f, 64.0f}, 0.0f, 1.0f);
        game->RenderOverlay();
        video.PopRenderTarget();
        video.EndScene();
        EXPECT_TRUE(video.ReadRenderTarget(target.get(), pixels));
        return pixels;
    }
    static int32_t Differing(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
        int32_t n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i] ? 1 : 0;
        return n;
    }
    // Places the node through the game's own placement message ("=" sends it), as the running
    // game does for the selected nodes.
    static void PlaceAt(vzEditNode* node, const vzVec3& position) {
        vzTriggerOrientation pose;
        pose.position = position;
        node->GetGameObject()->HandleMessage(msg::vzTriggerSendOrientation.id, &pose, sizeof(pose), 0);
    }

    CRelationalEditorDoc doc;
    gametest::ScriptedInput input;
    bool viewOn = false;
    std::vector<int32_t> selected;
};

struct DisplayKind {
    const char16_t* label;
    bool answersPlace;  // Home fetches its place
};

const DisplayKind kDisplayKinds[] = {
    {u"Create Camera", false},  {u"Create Trigger Target", true}, {u"Show Model", false},
    {u"Spawn Boss", false},     {u"Create Pedestrian", false},    {u"Checkpoint", true},
    {u"Dropoff", true},         {u"Create passenger", true},      {u"Create Car", true},
    {u"Volume Trigger", false},
};

TEST_F(EditorNodeDisplay, EveryKindWithAMarkerDrawsItAndHomeGoesToTheNodesThatAnswerTheirPlace) {
    const vzVec3 spot{0.0f, 2.0f, 30.0f};
    for (const DisplayKind& kind : kDisplayKinds) {
        SCOPED_TRACE(QString::fromUtf16(kind.label).toStdString());
        vzEditNode* node = editortest::Place(doc, kind.label, 300, 300);
        ASSERT_NE(node, nullptr);
        // What the previews show: a demo vehicle and a demo pedestrian.
        if (auto* table = dynamic_cast<vzEditTableNode*>(node)) {
            if (kind.label == std::u16string_view(u"Create Car")) table->value(0).s = u"Coupe";
            if (kind.label == std::u16string_view(u"Create Pedestrian")) table->value(0).s = u"PedDemo";
            if (kind.label == std::u16string_view(u"Create passenger")) table->value(2).s = u"PedDemo";
            if (kind.label == std::u16string_view(u"Show Model")) table->value(0).s = u"Models\\Checkpoint.VZM";
        }
        PlaceAt(node, spot);

        viewOn = false;
        const std::vector<int32_t> without = Draw();
        viewOn = true;
        EXPECT_GT(Differing(without, Draw()), 0) << "no marker";

        // Home: the camera goes to the node's place when the node answers it, else stays.
        camera.SetPosition({0.0f, 10.0f, 60.0f});
        selected = {node->GetGameObject()->id};
        input.held = {DIK_HOME};
        game->HandleInput();
        input.held.clear();
        const vzVec3 at = camera.Position();
        if (kind.answersPlace) {
            EXPECT_NEAR(at.x, spot.x, 1e-3f);
            EXPECT_NEAR(at.y, spot.y, 1e-3f);
            EXPECT_NEAR(at.z, spot.z, 1e-3f);
        } else {
            EXPECT_EQ(at, (vzVec3{0.0f, 10.0f, 60.0f}));
        }
        selected.clear();
        camera.SetPosition({0.0f, 10.0f, 60.0f});
        camera.orientation = vzQuat{};
        camera.vzCamera::Update();
        doc.DeleteNode(node);
    }
    // "=" puts the selected node at the camera, Backspace on the ground below it; a camera node
    // takes its end pose while Insert is held.
    vzEditNode* target = editortest::Place(doc, u"Create Trigger Target", 300, 300);
    vzEditNode* shot = editortest::Place(doc, u"Create Camera", 300, 500);
    auto placeOf = [](vzEditNode* node) {
        vzOrientation pose;
        node->GetGameObject()->HandleMessage(msg::vzOrientation.id, &pose, sizeof(pose), 0);
        return pose.position;
    };
    selected = {target->GetGameObject()->id};
    input.held = {DIK_EQUALS};
    game->HandleInput();
    EXPECT_EQ(placeOf(target), (vzVec3{0.0f, 10.0f, 60.0f}));
    vzGeomPlane ground(0.0f, 1.0f, 0.0f, 0.0f);
    game->world.collisionGeometry = &ground;
    input.held = {DIK_BACK};
    game->HandleInput();
    const vzVec3 grounded = placeOf(target);
    EXPECT_NEAR(grounded.y, 0.0f, 1e-3f);
    EXPECT_NEAR(grounded.z, 60.0f, 1e-3f);
    game->world.collisionGeometry = nullptr;
    selected = {shot->GetGameObject()->id};
    input.held = {DIK_EQUALS, DIK_INSERT};
    game->HandleInput();
    auto* table = dynamic_cast<vzEditTableNode*>(shot);
    ASSERT_NE(table, nullptr);
    auto* cameraNode = dynamic_cast<vzCreateCamera*>(table->game());
    ASSERT_NE(cameraNode, nullptr) << "the node embeds its game class";
    EXPECT_EQ(cameraNode->endPosition, (vzVec3{0.0f, 10.0f, 60.0f}));
    EXPECT_EQ(cameraNode->startPosition, (vzVec3{}));

    // With the display off the placement keys do nothing.
    PlaceAt(target, spot);
    viewOn = false;
    selected = {target->GetGameObject()->id};
    input.held = {DIK_HOME, DIK_EQUALS};
    game->HandleInput();
    EXPECT_EQ(camera.Position(), (vzVec3{0.0f, 10.0f, 60.0f}));
    EXPECT_EQ(placeOf(target), spot);
}

}  // namespace
