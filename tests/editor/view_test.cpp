// The graph view: mouse mapping and zoom, selection by click and band, links, deletion, two views
// of one document, and the palette's buttons.
#include <QAbstractButton>
#include <QComboBox>
#include <QScrollBar>
#include <memory>

#include "editor/view.h"
#include "tests/editor/editor_fixture.h"

namespace {

using editortest::EditorTest;

class ViewTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        BuildEditorPalette();
        doc.OnNewDocument();
        view = std::make_unique<CRelationalEditorView>(&doc);
        view->resize(800, 600);
        view->SetZoom(100);
        view->OnActivateView();
        ToolPalette().SetCurrentTool(kToolSelect);
    }
    void TearDown() override {
        view.reset();
        EditorTest::TearDown();
    }
    vzEditNode* Place(const char16_t* label, int32_t x, int32_t y) {
        for (const vzEditPaletteEntry& entry : EditorPalette())
            if (entry.label == vzString(label)) {
                vzEditNode* node = entry.factory->CreateDetached();
                view->PlaceNode(node, {x, y});
                return node;
            }
        return nullptr;
    }
    // Press and release at logical points (zoom 100, no scrolling).
    void Click(int32_t x, int32_t y, bool control = false) {
        view->LButtonDown(QPoint(x, y), control);
        view->LButtonUp(QPoint(x, y), control);
    }
    void Drag(QPoint from, QPoint to, bool control = false) {
        view->LButtonDown(from, control);
        view->MouseMove(to, true);
        view->LButtonUp(to, control);
    }
    std::vector<vzEditNode*>& Selected() { return view->selection.nodes; }

    CRelationalEditorDoc doc;
    std::unique_ptr<CRelationalEditorView> view;
};

TEST_F(ViewTest, MouseMappingTruncatesAtEveryZoom) {
    Place(u"Dummy Trigger", 5000, 5000);  // room to scroll
    struct Case {
        int32_t zoom;
        QPoint device;
        int32_t scroll;
        vzEditPoint logical;
    } cases[] = {
        {100, {10, 7}, 0, {10, 7}},  {25, {10, 7}, 0, {40, 28}},  {25, {3, 1}, 5, {12 + 20, 4 + 20}},
        {300, {10, 7}, 0, {3, 2}},   {300, {299, 2}, 0, {99, 0}}, {300, {10, 7}, 7, {3 + 2, 2 + 2}},
        {100, {0, 0}, 33, {33, 33}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        view->SetZoom(100);
        while (view->Zoom() < c.zoom) view->ZoomMore();  // 300 is reachable only this way
        if (c.zoom < 100) view->SetZoom(c.zoom);
        ASSERT_EQ(view->Zoom(), c.zoom);
        view->horizontalScrollBar()->setValue(c.scroll);
        view->verticalScrollBar()->setValue(c.scroll);
        ASSERT_EQ(view->horizontalScrollBar()->value(), c.scroll);
        EXPECT_EQ(view->ToLogical(c.device), c.logical);
    }
}

TEST_F(ViewTest, ZoomSteps) {
    ASSERT_TRUE(view->SetZoom(190));
    view->ZoomMore();
    EXPECT_EQ(view->Zoom(), 215);
    ToolPalette().ZoomTextChanged(QStringLiteral("200"));
    EXPECT_EQ(view->Zoom(), 215);
    ToolPalette().ZoomTextChanged(QStringLiteral("300"));
    EXPECT_EQ(view->Zoom(), 215);
    ToolPalette().ZoomTextChanged(QStringLiteral("150"));
    EXPECT_EQ(view->Zoom(), 150);
    ToolPalette().ZoomTextChanged(QStringLiteral("abc"));
    EXPECT_EQ(view->Zoom(), 150);
    ASSERT_TRUE(view->SetZoom(25));
    view->ZoomLess();
    EXPECT_EQ(view->Zoom(), 25);
    EXPECT_FALSE(view->SetZoom(5));
    EXPECT_FALSE(view->SetZoom(200));
    view->SetZoom(100);
    view->Wheel(120);
    EXPECT_EQ(view->Zoom(), 112);
    view->Wheel(-120);
    EXPECT_EQ(view->Zoom(), 100);
    view->Wheel(1200);  // 220: refused
    EXPECT_EQ(view->Zoom(), 100);
    // Scroll sizes follow the zoom: the farthest box plus 100, scaled.
    Place(u"Dummy Trigger", 900, 1900);  // bottom 1937: (1937 + 100) / 100 x 50 = 1018.5
    view->SetZoom(50);
    EXPECT_EQ(view->verticalScrollBar()->maximum() + view->viewport()->height(), 1018);
}

TEST_F(ViewTest, SelectionByClickAndBand) {
    vzEditNode* a = Place(u"Dummy Trigger", 300, 100);
    vzEditNode* b = Place(u"Dummy Trigger", 300, 300);
    vzEditNode* c = Place(u"Dummy Trigger", 600, 300);
    Click(310, 110);
    EXPECT_EQ(Selected(), std::vector<vzEditNode*>{a});
    Click(310, 310, true);
    EXPECT_EQ(Selected(), (std::vector<vzEditNode*>{a, b}));
    // Ctrl-click and plain click on a selected node leave the selection as it is.
    Click(310, 310, true);
    EXPECT_EQ(Selected(), (std::vector<vzEditNode*>{a, b}));
    Click(310, 110);
    EXPECT_EQ(Selected(), (std::vector<vzEditNode*>{a, b}));
    EXPECT_EQ(EditorSelectedHandles(), (std::vector<int32_t>{a->GameHandle(), b->GameHandle()}));
    // Empty space clears, even with Ctrl.
    view->LButtonDown(QPoint(10, 500), true);
    EXPECT_TRUE(Selected().empty());
    EXPECT_TRUE(view->bandShown);
    view->LButtonUp(QPoint(10, 500), true);
    EXPECT_TRUE(EditorSelectedHandles().empty());

    // Bands either way select the same wholly-inside nodes; c is only partly inside.
    Drag(QPoint(290, 90), QPoint(700, 340));
    EXPECT_EQ(Selected(), (std::vector<vzEditNode*>{a, b}));
    Drag(QPoint(700, 340), QPoint(290, 90));
    EXPECT_EQ(Selected(), (std::vector<vzEditNode*>{a, b}));
    (void)c;
}

TEST_F(ViewTest, DraggingMovesTheSelection) {
    vzEditNode* a = Place(u"Dummy Trigger", 300, 100);
    vzEditNode* b = Place(u"Dummy Trigger", 300, 300);
    Click(310, 110);
    Click(310, 310, true);
    Drag(QPoint(320, 120), QPoint(340, 100));
    EXPECT_EQ(a->GetRect(), (vzEditRect{320, 80, 470, 117}));
    EXPECT_EQ(b->GetRect(), (vzEditRect{320, 280, 470, 317}));
}

TEST_F(ViewTest, MakeLinkOutcomes) {
    vzEditNode* mission = doc.missionNode;
    vzEditNode* relay = Place(u"Dummy Trigger", 400, 100);
    vzEditNode* enter = Place(u"Enter Event", 400, 300);
    vzEditNode* volume = Place(u"Volume Trigger", 700, 300);
    auto link = [&](vzEditNode* from, vzEditNode* to, int32_t tool) {
        ToolPalette().SetCurrentTool(tool);
        const vzEditRect f = from->GetRect();
        const vzEditRect t = to->GetRect();
        Drag(QPoint(f.left + 2, f.top + 2), QPoint(t.left + 2, t.top + 2));
    };
    // Added, then a duplicate: nothing more and no beep.
    link(mission, relay, kToolNormalLink);
    link(mission, relay, kToolNormalLink);
    EXPECT_EQ(mission->LinkHandles(0), std::vector<int32_t>{relay->GameHandle()});
    EXPECT_EQ(beeps, 0);
    // No slot of that type: silent.
    link(relay, enter, kToolTargetLink);
    EXPECT_TRUE(relay->LinkHandles(2).empty());
    EXPECT_EQ(beeps, 0);
    // Refused by the source (mission to mission): a beep.
    auto* second = new vzEditMission();
    view->PlaceNode(second, {100, 500});
    link(mission, second, kToolNormalLink);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(mission->LinkHandles(0).size(), 1u);
    // To itself: nothing.
    link(relay, relay, kToolNormalLink);
    EXPECT_TRUE(relay->LinkHandles(0).empty());
    // With two nodes selected no link is made.
    ToolPalette().SetCurrentTool(kToolSelect);
    Click(402, 102);
    Click(402, 302, true);
    view->selection.MakeLink(702, 302, 0);
    EXPECT_TRUE(volume->LinkHandles(0).empty());
    EXPECT_EQ(beeps, 1);
    // The volume's normal link to an Enter Event goes to its enter list.
    link(volume, enter, kToolNormalLink);
    EXPECT_EQ(volume->LinkHandles(0), std::vector<int32_t>{enter->GameHandle()});
    // The tool stays chosen; a right click returns to the select tool.
    EXPECT_EQ(ToolPalette().GetCurrentTool(), kToolNormalLink);
    view->RButtonDown();
    EXPECT_EQ(ToolPalette().GetCurrentTool(), kToolSelect);
}

TEST_F(ViewTest, PlacingANodeWithItsTool) {
    int32_t timeTool = 0;
    for (const vzEditPaletteEntry& entry : EditorPalette())
        if (entry.label == vzString(u"Time Trigger")) timeTool = entry.toolIndex;
    ToolPalette().SetCurrentTool(timeTool);
    Click(400, 400);
    ASSERT_EQ(doc.nodes.size(), 2u);
    vzEditNode* placed = doc.nodes.back();
    EXPECT_EQ(placed->caption, vzString(u"Time Trigger"));
    EXPECT_EQ(placed->GetRect(), (vzEditRect{400, 400, 550, 437}));
    EXPECT_EQ(Selected(), std::vector<vzEditNode*>{placed});
    EXPECT_NE(doc.scene->Find(placed->GameHandle()), nullptr);
    EXPECT_EQ(ToolPalette().GetCurrentTool(), timeTool);
    // Tool 0 (after a zoom button): clicks do nothing.
    ToolPalette().SetCurrentTool(kToolNone);
    Click(700, 700);
    EXPECT_EQ(doc.nodes.size(), 2u);
}

TEST_F(ViewTest, DeleteKeepsTheMissionAndSelectsNothing) {
    vzEditNode* a = Place(u"Dummy Trigger", 400, 100);
    vzEditNode* b = Place(u"Count Trigger", 400, 300);
    doc.missionNode->AddLink(a, 0);
    a->AddLink(b, 0);
    view->selection.Select(doc.missionNode, false);
    view->selection.Select(a, false);
    view->selection.Select(b, false);
    view->KeyDown(Qt::Key_Delete);
    EXPECT_EQ(CountBoxes("Root mission node cannot be deleted"), 1);
    ASSERT_EQ(doc.nodes.size(), 1u);
    EXPECT_EQ(doc.nodes[0], doc.missionNode);
    EXPECT_TRUE(Selected().empty());
    EXPECT_FALSE(doc.missionNode->selected);
    EXPECT_TRUE(EditorSelectedHandles().empty());
}

TEST_F(ViewTest, SelectedLinkIsDeleted) {
    vzEditNode* a = Place(u"Dummy Trigger", 400, 100);
    doc.missionNode->AddLink(a, 0);
    // The line between the centres (160, 130) and (475, 118).
    ASSERT_TRUE(view->selection.SelectAt(300, 125, true));
    ASSERT_EQ(view->selection.links.size(), 1u);
    EXPECT_EQ(view->selection.links[0], (vzSelectedLink{doc.missionNode->GameHandle(), a->GameHandle(), 0}));
    doc.SetModifiedFlag(false);
    view->KeyDown(Qt::Key_Delete);
    EXPECT_TRUE(doc.missionNode->LinkHandles(0).empty());
    EXPECT_EQ(doc.nodes.size(), 2u);
    // Removing a link is an edit of the mission.
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(ViewTest, ASecondViewDropsDeletedNodesFromItsSelection) {
    vzEditNode* a = Place(u"Dummy Trigger", 400, 100);
    vzEditNode* b = Place(u"Dummy Trigger", 400, 300);
    doc.missionNode->AddLink(a, 0);
    const int32_t handleA = a->GameHandle();
    CRelationalEditorView second(&doc);
    second.selection.Select(a, true);
    second.selection.Select(b, false);
    second.selection.links.push_back({doc.missionNode->GameHandle(), handleA, 0});
    view->selection.Select(a, true);
    view->KeyDown(Qt::Key_Delete);
    EXPECT_EQ(second.selection.nodes, std::vector<vzEditNode*>{b});
    EXPECT_TRUE(second.selection.links.empty());
    // Its next drag and clear touch only live nodes (the address sanitizer would catch others).
    second.selection.MoveSelected(0, 0, 5, 5);
    second.selection.ClearSelection();
    EXPECT_FALSE(b->selected);
}

TEST_F(ViewTest, PaletteButtonsStayExclusive) {
    CToolPalette& palette = ToolPalette();
    ASSERT_NE(palette.Window(), nullptr);
    auto checked = [] {
        std::vector<int32_t> out;
        for (const vzEditPaletteEntry& entry : EditorPalette())
            if (entry.button != nullptr && entry.button->isChecked()) out.push_back(entry.toolIndex);
        return out;
    };
    EditorPalette()[8].button->click();
    EXPECT_EQ(palette.GetCurrentTool(), 8);
    EXPECT_EQ(checked(), std::vector<int32_t>{8});
    // Clicking the checked button again keeps it the only one checked.
    EditorPalette()[8].button->click();
    EXPECT_EQ(checked(), std::vector<int32_t>{8});
    view->RButtonDown();
    EXPECT_EQ(checked(), std::vector<int32_t>{kToolSelect});
    // The zoom buttons show what they do, and make tool 0 current and leave no tool checked.
    EXPECT_FALSE(palette.zoomMoreButton->icon().isNull());
    EXPECT_FALSE(palette.zoomLessButton->icon().isNull());
    view->SetZoom(100);
    palette.zoomMoreButton->click();
    EXPECT_EQ(view->Zoom(), 125);
    EXPECT_EQ(palette.GetCurrentTool(), kToolNone);
    EXPECT_TRUE(checked().empty());
    EXPECT_FALSE(palette.zoomMoreButton->isChecked());
    // The zoom box's list: "150" applies, "300" is refused.
    palette.zoomBox->textActivated(QStringLiteral("150"));
    EXPECT_EQ(view->Zoom(), 150);
    palette.zoomBox->textActivated(QStringLiteral("300"));
    EXPECT_EQ(view->Zoom(), 150);
    // Without a view the zoom controls change nothing.
    palette.SetView(nullptr);
    palette.zoomLessButton->click();
    EXPECT_EQ(view->Zoom(), 150);
}

}  // namespace
