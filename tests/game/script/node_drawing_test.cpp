// What the nodes draw, on a recording video driver: the screen image's fill and its strength,
// the letterbox bars, and the node displays of the camera, the trigger target and the show model.
#include <gtest/gtest.h>

#include <memory>

#include "engine/main/engine.h"
#include "engine/ui/sprite_renderer.h"
#include "game/script/camera_node.h"
#include "game/script/target_nodes.h"
#include "game/script/text_nodes.h"
#include "tests/engine/ui/fake_video.h"
#include "tests/game/world/game_fixture.h"

namespace {
// Keeps the debug lines it is asked to draw.
class LineVideo : public fakevideo::Video {
public:
    // The fake screen is 800 by 600. Sprite draws land in the base's draws list, while debug lines
    // are kept apart in lines; both only grow, so a test that renders again clears them first.
    LineVideo() : fakevideo::Video(800, 600) {}
    struct Line {
        vzVec3 a, b;
        vzColour colour;
    };
    void DrawDebugLine(const vzVec3& a, const vzVec3& b, const vzColour& c) override { lines.push_back({a, b, c}); }
    std::vector<Line> lines;
};

// Puts a recording driver and a real sprite renderer on top of it into the engine for each test.
// The engine gets raw pointers and the fixture keeps the ownership, so TearDown has to take the
// pointers back before the objects go.
class NodeDrawing : public gametest::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        video = std::make_unique<LineVideo>();
        sprites = std::make_unique<vzSpriteRenderer>(video.get());
        Engine().video = video.get();
        Engine().spriteRenderer = sprites.get();
    }
    void TearDown() override {
        // Nodes go first, while the engine still has its video and sprite renderer and the base
        // fixture still has its container.
        for (vzObject* node : made) game->container->Delete(node);
        Engine().spriteRenderer = nullptr;
        Engine().video = nullptr;
        // The renderer was built on the raw video pointer, so it is released before the video.
        sprites.reset();
        video.reset();
        GameTest::TearDown();
    }
    // The node is remembered for TearDown, which deletes it; a test must not delete it itself, or
    // TearDown would pass on a dangling pointer.
    template <class Node>
    Node* Add() {
        auto* node = new Node();
        game->container->Add(node);
        made.push_back(node);
        return node;
    }
    static vzRenderInfo Pass(int32_t pass) {
        vzRenderInfo info;
        info.pass = pass;
        // One bit per pass: pass 30 gives 0x40000000 and pass 31 gives 0x80000000. The unsigned 1
        // keeps the shift into the top bit well defined, and pass must stay within 0 to 31.
        info.mask = 1u << pass;
        return info;
    }
    void Render(vzObject* node, int32_t pass, int32_t messageId = msg::vzRender.id) {
        vzRenderInfo info = Pass(pass);
        node->HandleMessage(messageId, &info, sizeof(info), 0);
    }

    std::unique_ptr<LineVideo> video;
    std::unique_ptr<vzSpriteRenderer> sprites;
    std::vector<vzObject*> made;
};
}  // namespace

TEST_F(NodeDrawing, ScreenImageFillsTheScreenInPass31WithItsStrength) {
    auto* image = Add<vzScreenImage>();
    image->colour = {0.0f, 0.0f, 0.0f, 1.0f};
    image->fadeIn = 0.5f;
    image->hold = 2.0f;
    image->fadeOut = 0.5f;
    int32_t activator = 0;
    image->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
    ASSERT_NE(image->shader, nullptr);
    struct Case {
        float timer;
        int32_t pass;
        size_t draws;
        uint32_t colour;
    };
    // The whole run lasts 0.5 + 2 + 0.5 = 3 seconds, so 3.5 is past it. At 0.25 the fade-in stands
    // at 0.25 / 0.5 = 0.5, and 0.5 * 255 = 127.5 is cut to an alpha of 0x7F.
    const Case cases[] = {
        {1.0f, 31, 1, 0xFF000000u},  // the hold: opaque black
        {0.25f, 31, 1, 0x7F000000u},  // half-way into the fade-in
        {1.0f, 30, 0, 0},  // another pass
        {3.5f, 31, 0, 0},  // past the end
    };
    for (const Case& c : cases) {
        video->draws.clear();
        // The timer is set directly instead of stepping updates, so each case gets its exact
        // moment.
        image->timer = c.timer;
        Render(image, c.pass);
        ASSERT_EQ(video->draws.size(), c.draws) << c.timer;
        if (c.draws == 0) continue;
        ASSERT_EQ(video->draws[0].vertices.size(), 4u);
        EXPECT_EQ(video->draws[0].vertices[0].colour, c.colour) << c.timer;
        EXPECT_EQ(video->draws[0].shader, image->shader);
    }
}

TEST_F(NodeDrawing, CutSceneBarsDrawTwoBlackBarsInPass30WhileOn) {
    auto* bars = Add<vzCutSceneBars>();
    Render(bars, 30);
    EXPECT_TRUE(video->draws.empty());
    int32_t activator = 0;
    bars->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
    Render(bars, 29);
    EXPECT_TRUE(video->draws.empty());
    Render(bars, 30);
    // Counted by vertices, four to a bar, so the test holds whether the bars come in one draw of
    // eight or two of four.
    size_t quads = 0;
    for (const fakevideo::DrawRecord& d : video->draws) {
        quads += d.vertices.size() / 4;
        for (const fakevideo::SpriteVertex& v : d.vertices) EXPECT_EQ(v.colour, 0xFF000000u);
    }
    EXPECT_EQ(quads, 2u);
}

TEST_F(NodeDrawing, NodeDisplaysDrawTheCameraPathAndTheTargetsLines) {
    auto* camera = Add<vzCreateCamera>();
    camera->startPosition = {0.0f, 0.0f, 0.0f};
    camera->endPosition = {100.0f, 0.0f, 0.0f};
    Render(camera, 0, msg::vzTriggerRender.id);
    ASSERT_EQ(video->lines.size(), 7u);
    // The start's z axis first, in red; the path last, in white.
    EXPECT_EQ(video->lines[0].b, (vzVec3{0.0f, 0.0f, 10.0f}));
    EXPECT_EQ(video->lines[0].colour.r, 1.0f);
    EXPECT_EQ(video->lines[6].b, (vzVec3{100.0f, 0.0f, 0.0f}));
    // Full green tells the white path from the red axis, whose red channel alone would match both.
    EXPECT_EQ(video->lines[6].colour.g, 1.0f);

    video->lines.clear();
    auto* carrier = Add<vzTriggerTarget>();
    carrier->position = {50.0f, 0.0f, 0.0f};
    auto* target = Add<vzTriggerTarget>();
    target->position = {0.0f, 5.0f, 0.0f};
    target->attached = carrier->id;
    Render(target, 0, msg::vzTriggerRender.id);
    ASSERT_EQ(video->lines.size(), 2u);
    // The target's own position acts as an offset from its carrier: (50, 0, 0) + (0, 5, 0) = (50,
    // 5, 0). From there the lines run 10 units along y and 10 along z.
    EXPECT_EQ(video->lines[0].a, (vzVec3{50.0f, 5.0f, 0.0f}));
    EXPECT_EQ(video->lines[0].b, (vzVec3{50.0f, 15.0f, 0.0f}));
    EXPECT_EQ(video->lines[1].b, (vzVec3{50.0f, 5.0f, 10.0f}));

    // The show model's display makes its instance.
    auto* show = Add<vzShowModel>();
    show->targetNodes = {carrier->id};
    // No trigger is sent before this, so the display message alone must bring the model about.
    Render(show, 0, msg::vzTriggerRender.id);
    EXPECT_NE(show->model, nullptr);
}
