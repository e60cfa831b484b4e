// The node model: edge points and link hits, dragging and resizing, band tests, sizes, link slots,
// the mission node and the palette's factories.
#include <QImage>
#include <QPainter>
#include <cmath>

#include "editor/edit_nodes.h"
#include "engine/core/path_resolver.h"
#include "tests/editor/editor_fixture.h"

namespace {

using editortest::EditorTest;

// A box with no game object.
class Item : public vzEditNode {
public:
    // The box is stored as given, so a test can start from any rectangle, including the empty one
    // in MinimumSizes.
    explicit Item(vzEditRect r) : r_(r) {}
    vzEditRect GetRect() const override { return r_; }
    // Stores the four edges untouched, without swapping or clamping. Any ordering seen in the
    // DragResize results was therefore done by the base class before it called this.
    void SetRect(int32_t l, int32_t t, int32_t r, int32_t b) override { r_ = {l, t, r, b}; }
    vzString EditClassName() const override { return u"Item"; }

private:
    vzEditRect r_;
};

// The nearer-edge choice compares |dx| * 20 with |dy| * 50, the offsets scaled by the other half
// size. For (50, 81) that is 2000 against 1950, so the left edge wins by a small margin and y =
// 120 - 50 * 39 / 100 = 100.5, which truncates to 100.
TEST(EditGeometry, BoxEdgePoint) {
    const vzEditRect box{100, 100, 200, 140};  // centre (150, 120), halves 50 and 20
    struct Case {
        vzEditPoint to;
        vzEditPoint expected;
    } cases[] = {
        {{400, 120}, {200, 120}},  // right
        {{-50, 120}, {100, 120}},  // left
        {{150, 500}, {150, 140}},  // straight down: no division by a zero dx
        {{150, -90}, {150, 100}},  // straight up
        {{170, 220}, {154, 140}},  // steep: bottom edge, x = 100 + 50 + 20 * 20 / 100
        {{350, 140}, {200, 125}},  // shallow: right edge, y = 100 + 20 + 50 * 20 / 200
        {{50, 81}, {100, 100}},  // up-left: left edge, y = 100.5 truncated
        {{150, 120}, {150, 120}},  // the centre itself: no direction, no NaN
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.to.x << "," << c.to.y);
        EXPECT_EQ(BoxEdgePoint(box, c.to), c.expected);
    }
}

// Two conditions must both hold: the point lies in the closed bounding box of the ends, and it is
// at most 2 away from the line. The box decides first for flat lines, which is why (50, 1) misses
// a horizontal link although it is only one off. For steep lines the distance is taken in x: at y
// = 50 the line to (40, 100) has x = 50 * 40 / 100 = 20, so 23 is three off.
TEST(EditGeometry, LinkLineHit) {
    struct Case {
        vzEditPoint a, b;
        int32_t x, y;
        bool hit;
    } cases[] = {
        {{0, 0}, {100, 0}, 50, 0, true},  // horizontal
        {{0, 0}, {100, 0}, 50, 1, false},  // outside the closed bounding box
        {{0, 0}, {100, 10}, 50, 7, true},  // trunc(50 * 10 / 100) = 5: within 2
        {{0, 0}, {100, 10}, 50, 8, false},  // three off
        {{100, 0}, {0, 0}, 50, 0, true},  // order of the ends does not matter
        {{0, 0}, {100, 50}, 50, 25, true},  // on a shallow line
        {{0, 0}, {100, 50}, 50, 28, false},  // trunc(50 * 50 / 100) = 25: three off
        {{0, 0}, {100, 50}, 40, 26, false},  // trunc(40 * 0.5) = 20, 6 away
        {{0, 0}, {100, 50}, 101, 50, false},  // beyond the end
        {{50, 0}, {50, 300}, 50, 0, true},  // vertical: any y between the centres
        {{50, 0}, {50, 300}, 50, 177, true},  //
        {{50, 0}, {50, 300}, 50, 300, true},  //
        {{50, 0}, {50, 300}, 51, 150, false}, {{0, 0}, {40, 100}, 20, 50, true},  // steep
        {{0, 0}, {40, 100}, 23, 50, false},   {{7, 7}, {7, 7}, 7, 7, false},  // zero length never hits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(LinkLineHit(c.a, c.b, c.x, c.y), c.hit);
    }
}

// The dragged corner moves by the difference between the two points and does not jump to the
// pointer. Top-left goes from (97, 97) to (90, 80), a shift of (-7, -17), so (100, 100) becomes
// (93, 83). In the flip row the shift of (-190, -200) puts the right edge at 10 and the bottom at
// 0, beyond the fixed corner, and the edges are swapped so that left <= right and top <= bottom
// still hold.
TEST(EditGeometry, DragResizeByCornerFlipAndMove) {
    struct Case {
        const char* what;
        vzEditPoint from, to;
        bool selected;
        vzEditRect expected;
    } cases[] = {
        {"top-left", {97, 97}, {90, 80}, true, {93, 83, 200, 200}},
        {"top-right", {203, 97}, {213, 87}, true, {100, 90, 210, 200}},
        {"bottom-left", {97, 203}, {107, 213}, true, {110, 100, 200, 210}},
        {"bottom-right", {203, 203}, {208, 223}, true, {100, 100, 205, 220}},
        {"move", {150, 150}, {160, 140}, true, {110, 90, 210, 190}},
        {"flip across", {203, 203}, {13, 3}, true, {10, 0, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh box for each row, since DragResize changes the rectangle it works on.
        Item item({100, 100, 200, 200});
        // The grab points at 97 and 203 lie outside the box, on the corner handles. HitTest
        // answers there only for a selected node, so the flag is set before the drag.
        item.SetSelected(c.selected);
        item.DragResize(c.from.x, c.from.y, c.to.x, c.to.y);
        EXPECT_EQ(item.GetRect(), c.expected);
    }
}

TEST(EditGeometry, HitTestAndBand) {
    Item item({100, 100, 200, 150});
    // The box is half open: the left and top edges belong to it, the right edge does not.
    EXPECT_TRUE(item.HitTest(100, 100));
    EXPECT_FALSE(item.HitTest(200, 120));  // right edge excluded
    EXPECT_FALSE(item.HitTest(97, 97));  // handle only while selected
    item.SetSelected(true);
    EXPECT_TRUE(item.HitTest(97, 97));
    EXPECT_TRUE(item.HitTest(205, 155));

    // With true the whole box must lie strictly inside the band's right and bottom edges; with
    // false an overlap is enough, as the last two checks show on the same band.
    EXPECT_TRUE(item.IntersectsRect({90, 90, 210, 160}, true));
    EXPECT_TRUE(item.IntersectsRect({210, 160, 90, 90}, true));  // reversed band
    EXPECT_FALSE(item.IntersectsRect({90, 90, 200, 160}, true));  // box on the band's right edge
    EXPECT_FALSE(item.IntersectsRect({90, 90, 210, 150}, true));  // ... or bottom edge
    EXPECT_FALSE(item.IntersectsRect({150, 90, 260, 160}, true));  // partly inside
    EXPECT_TRUE(item.IntersectsRect({150, 90, 260, 160}, false));
}

TEST(EditGeometry, MinimumSizes) {
    Item item({0, 0, 0, 0});
    item.lines.SetLineCount(3);
    // The box is empty, so 150 by 69 cannot come from its current size. The mission node below has
    // no lines and still reports a minimum of its own.
    EXPECT_EQ(item.GetMinSize(), (vzEditPoint{150, 69}));
    vzEditMission mission;
    EXPECT_EQ(mission.GetMinSize(), (vzEditPoint{120, 60}));
    EXPECT_EQ(mission.lines.Count(), 0);
}

class NodeTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // Make looks labels up in this table, so it has to be filled before a test body runs.
        BuildEditorPalette();
    }
    // Builds a node from the first palette entry with this label; the caller owns the result. The
    // label must match exactly and belong to an entry that has a factory, because the factory is
    // dereferenced unchecked and the tests use the result without a null test.
    vzEditNode* Make(const char16_t* label) {
        for (const vzEditPaletteEntry& entry : EditorPalette())
            if (entry.label == vzString(label)) {
                vzEditNode* node = entry.factory->CreateDetached();
                // Links are stored as handles and LinkHitTest and DrawLinks are given the scene,
                // so the game object has to be in it for a link's target to be found.
                scene.Add(node->GetGameObject());
                return node;
            }
        return nullptr;
    }
    CRelationalEditorDoc doc;
    // Bound to the scene inside doc, so it must stay declared after doc: members are initialised
    // in declaration order.
    vzScene& scene = *doc.scene;
};

TEST_F(NodeTest, SlotsLinksAndDeadHandles) {
    std::unique_ptr<vzEditNode> relay(Make(u"Dummy Trigger"));
    std::unique_ptr<vzEditNode> other(Make(u"Time Trigger"));
    relay->SetRect(0, 0, 100, 40);
    other->SetRect(300, 0, 400, 40);
    EXPECT_TRUE(relay->HasLinkSlot(0));
    for (int32_t t = 1; t < 4; ++t) EXPECT_FALSE(relay->HasLinkSlot(t));
    EXPECT_TRUE(relay->IsNewLink(other.get(), 0));
    relay->AddLink(other.get(), 0);
    EXPECT_FALSE(relay->IsNewLink(other.get(), 0));
    // Start values that differ from the expected ones, so the checks below prove that the hit test
    // wrote both.
    int32_t handle = 0, type = -1;
    // The centres are (50, 20) and (350, 20), so (200, 20) is halfway along the link and outside
    // both boxes.
    EXPECT_TRUE(relay->LinkHitTest(&scene, 200, 20, handle, type));
    EXPECT_EQ(handle, other->GameHandle());
    EXPECT_EQ(type, 0);

    // The target goes: the link stays stored but is neither drawn nor hit.
    const int32_t dead = other->GameHandle();
    // The handle was read before this, since the node cannot be asked for it once it is destroyed.
    other.reset();
    EXPECT_FALSE(relay->LinkHitTest(&scene, 200, 20, handle, type));
    EXPECT_EQ(relay->LinkHandles(0), std::vector<int32_t>{dead});
}

TEST_F(NodeTest, SingleLinkFieldIsReplacedAndCleared) {
    Item source({0, 0, 100, 40});
    int32_t field = 0;
    // The slot is tied to the caller's variable: AddLink writes the target's handle straight into
    // field, and 0 means no link.
    source.SetSingleLinkSlot(&field, 2);
    std::unique_ptr<vzEditNode> a(Make(u"Dummy Trigger"));
    std::unique_ptr<vzEditNode> b(Make(u"Dummy Trigger"));
    EXPECT_TRUE(source.HasLinkSlot(2));
    source.AddLink(a.get(), 2);
    // A single slot holds one handle, so the second link replaces the first instead of joining it.
    source.AddLink(b.get(), 2);
    EXPECT_EQ(field, b->GameHandle());
    // The field holds b at this point, yet clearing with a still empties it: a single slot is
    // cleared whatever target is named.
    source.ClearLink(a.get(), 2);
    EXPECT_EQ(field, 0);
}

TEST_F(NodeTest, MissionNodeLinkRules) {
    std::unique_ptr<vzEditMission> mission(new vzEditMission());
    std::unique_ptr<vzEditMission> second(new vzEditMission());
    std::unique_ptr<vzEditNode> relay(Make(u"Dummy Trigger"));
    EXPECT_EQ(mission->rootMarker, 4);
    EXPECT_EQ(mission->caption, vzString(u"Mission"));
    EXPECT_EQ(mission->normalBody, QColor(128, 0, 0));
    EXPECT_TRUE(mission->HasLinkSlot(0));
    EXPECT_FALSE(mission->HasLinkSlot(1));
    EXPECT_TRUE(mission->AcceptsLinkTo(relay.get(), 0));
    EXPECT_FALSE(mission->AcceptsLinkTo(relay.get(), 2));
    // Refused because of the target, not the slot: slot 0 took the relay above, but a mission may
    // not link to another mission.
    EXPECT_FALSE(mission->AcceptsLinkTo(second.get(), 0));
    EXPECT_TRUE(mission->AcceptsLinkFrom(relay.get(), 0));
    EXPECT_EQ(mission->GetGameObject()->ClassName(), vzString(u"vzEditMission"));
    // The class name is the editor's while the id is that of the game's start trigger, so the two
    // differ on purpose and must not be brought into line.
    EXPECT_EQ(mission->GetGameObject()->GetClassId(), names::vzStartTrigger.id);
}

TEST_F(NodeTest, PaletteTableAndBothFactoryPaths) {
    const std::vector<vzEditPaletteEntry>& table = EditorPalette();
    // Fatal on mismatch, because the fixed indexes below, up to 69, would otherwise read past the
    // end.
    ASSERT_EQ(table.size(), 70u);
    EXPECT_EQ(table[0].label, vzString(u"None"));
    EXPECT_EQ(table[0].factory, nullptr);
    for (int32_t i = 1; i <= 5; ++i) EXPECT_EQ(table[static_cast<size_t>(i)].factory, nullptr);
    int32_t factories = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        // A tool index equals the entry's position, so inserting or moving an entry shifts the
        // numbers of those after it.
        EXPECT_EQ(table[i].toolIndex, static_cast<int32_t>(i));
        if (table[i].factory != nullptr) {
            ++factories;
            EXPECT_EQ(table[i].factory->name, table[i].label);
        }
    }
    // The 70 entries less the six at 0 to 5 that have no factory.
    EXPECT_EQ(factories, 64);
    EXPECT_EQ(table[8].label, vzString(u"Time Trigger"));
    EXPECT_EQ(table[69].label, vzString(u"Taxi Character"));

    // The view's path and the reader's path both show the palette label.
    vzEditNodeFactory* factory = table[8].factory;
    std::unique_ptr<vzEditNode> detached(factory->CreateDetached());
    EXPECT_EQ(detached->caption, vzString(u"Time Trigger"));
    EXPECT_EQ(detached->GetGameObject()->GetClassId(), names::vzTimeTrigger.id);
    EXPECT_EQ(detached->GetGameObject()->ClassName(), vzString(u"vzEditTimeTrigger"));
    // Create needs to know which document receives the node, so this is set before the call. The
    // factory is reached through the palette and doc dies with the fixture, so the pointer is
    // cleared straight afterwards.
    factory->document = &doc;
    // Returns the game object, not the node. The node itself is appended to doc.nodes, whereas
    // CreateDetached hands it to the caller.
    vzObject* part = factory->Create();
    factory->document = nullptr;
    ASSERT_EQ(doc.nodes.size(), 1u);
    EXPECT_EQ(doc.nodes[0]->GetGameObject(), part);
    EXPECT_EQ(doc.nodes[0]->caption, vzString(u"Time Trigger"));
}

TEST_F(NodeTest, FreeLinkFlagsAndTheGameClassId) {
    const std::vector<vzEditPaletteEntry>& table = EditorPalette();
    for (const char16_t* label : {u"Reset Trigger", u"Entity Cache", u"Hurt Entity", u"Dropoff"}) {
        std::unique_ptr<vzEditNode> node(Make(label));
        EXPECT_TRUE(node->freeLink) << NarrowFromWide(label);
    }
    std::unique_ptr<vzEditNode> note(Make(u"Text Note"));
    // The counterexample: freeLink is set for particular kinds, not for every palette node.
    EXPECT_FALSE(note->freeLink);
    // The node's game part saves under the game class's id.
    EXPECT_EQ(note->GetGameObject()->GetClassId(), names::vzTextNote.id);
    (void)table;
}

TEST_F(NodeTest, SettingsOfAKindWithoutADialogSaySo) {
    std::unique_ptr<vzEditNode> relay(Make(u"Dummy Trigger"));
    EXPECT_FALSE(relay->EditSettings(nullptr));
    // Exactly one box must have been shown; the check is fatal because boxes[0] is read next.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "No settings available for this object.");
    EXPECT_EQ(boxes[0].caption, "Settings");
    EXPECT_EQ(boxes[0].icon, vzBoxIcon::Information);
}

}  // namespace

namespace {

TEST_F(NodeTest, LinksDrawInTheirColoursAndZeroLengthLinksDrawNothing) {
    std::unique_ptr<vzEditNode> a(Make(u"Volume Trigger"));
    std::unique_ptr<vzEditNode> b(Make(u"Dummy Trigger"));
    std::unique_ptr<vzEditNode> c(Make(u"Dummy Trigger"));
    a->SetRect(0, 0, 100, 40);
    b->SetRect(300, 0, 400, 40);
    c->SetRect(0, 0, 100, 40);  // the same centre as a
    // Added before the link to b on purpose, so that drawing and hit testing meet the zero-length
    // link first and must carry on past it.
    a->AddLink(c.get(), 1);
    a->AddLink(b.get(), 1);
    // Each call paints on a new white image, so the plain and the chosen result cannot mix.
    auto render = [&](const std::vector<vzSelectedLink>& chosen) {
        QImage image(500, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        a->DrawLinks(&scene, chosen, painter);
        return image;
    };
    const QImage plain = render({});
    // Halfway between the centres (50, 20) and (350, 20), where an unselected link of type 1 is
    // green.
    EXPECT_EQ(plain.pixelColor(200, 20), QColor(0, 192, 0));
    // Nothing drawn inside the boxes that share a centre.
    EXPECT_EQ(plain.pixelColor(50, 30), QColor(Qt::white));
    // A selected link is named by source handle, target handle and type, the same three values
    // that identify the link added above.
    const QImage chosen = render({{a->GameHandle(), b->GameHandle(), 1}});
    EXPECT_EQ(chosen.pixelColor(200, 20), QColor(255, 0, 0));
    int32_t handle = 0, type = 0;
    // The zero-length link to c comes first but is never hit.
    ASSERT_TRUE(a->LinkHitTest(&scene, 50, 20, handle, type));
    // The point (50, 20) is the centre a shares with c and also the start of the line to b, so
    // both links are candidates and only the one with length may answer.
    EXPECT_EQ(handle, b->GameHandle());
}

}  // namespace
