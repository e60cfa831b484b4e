// The scroll list and the column list through the real input device: sorting, double clicks,
// drag selection, key selection with wrapping, and rows removed under the selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/list_widgets.h"
#include "tests/frontend/widget_fixture.h"

namespace {

using widgettest::Heard;
using widgettest::WidgetTest;

class ListTest : public WidgetTest {
protected:
    // A column list at (100, 100), 300 x 200, rows 20 high, owned by the root.
    void MakeColumns(std::initializer_list<std::pair<const char16_t*, const char16_t*>> rows) {
        columns = std::make_unique<vzColumnList>(2);
        columns->SetPosition(100, 100);
        columns->SetSize(300, 200);
        columns->SetRowHeight(20);
        columns->headers[1].sortable = 1;
        int32_t key = 0;
        for (const auto& [name, value] : rows) columns->AddRow(vzListRow::Texts({name, value}, key++));
        columns->SetOwner(root.get());
        root->AddItem(columns.get());
    }
    std::vector<std::u16string> Order() const {
        std::vector<std::u16string> out;
        for (const vzListRow& r : columns->rows) out.push_back(r.cells[0].label.text);
        return out;
    }
    // The y of row i's middle.
    static int RowY(int i) { return 110 + 20 * i; }
    // A click at the point pressed at `at` (milliseconds on SDL's clock) and released 50 ms later,
    // one frame each.
    void ClickAtTime(int x, int y, Uint32 at) {
        MoveTo(x, y);
        testsupport::PushMouseButtonAt(SDL_BUTTON_LEFT, true, at);
        Step();
        testsupport::PushMouseButtonAt(SDL_BUTTON_LEFT, false, at + 50);
        Step();
    }

    std::unique_ptr<vzColumnList> columns;
};

TEST_F(ListTest, HeaderClicksSortByNumbersStablyAndFlipTheDirection) {
    MakeColumns({{u"a", u"3"}, {u"b", u"x"}, {u"c", u"1.5"}, {u"d", u"3"}, {u"e", u"-2"}, {u"f", u"0"}});
    // The header of column 1 lies above the list: x 200..300, y 80..100.
    const std::vector<std::u16string> ascending{u"e", u"b", u"f", u"c", u"a", u"d"};
    const std::vector<std::u16string> descending{u"a", u"d", u"c", u"b", u"f", u"e"};
    ClickAt(250, 90);
    EXPECT_EQ(Order(), ascending);  // non-numbers count as 0; equal keys keep their order
    ClickAt(250, 90);
    EXPECT_EQ(Order(), descending);
    ClickAt(250, 90);
    EXPECT_EQ(Order(), ascending);
    // Column 0 is not sortable.
    ClickAt(150, 90);
    EXPECT_EQ(Order(), ascending);
}

// Every case runs on both list kinds. Row 2 is selected by a click long before; then come two
// clicks, in a frame each or both in one poll (a long frame), each made where the pointer was; in
// one case the pointer then moves on over another row within the same poll. The selection ends
// on the row clicked last, and it is the selection while the double click is reported.
TEST_F(ListTest, ADoubleClickIsASecondClickOnTheSelectedRowWithinAQuarterSecond) {
    struct Click {
        int x, row;  // the point: x, and the middle of the row's place
    };
    struct Case {
        const char* what;
        Click first, second;
        Uint32 gap;  // milliseconds between the two presses as they came
        bool onePoll;
        bool doubled;
        int then = -1;  // the row the pointer moves onto after the second release (-1: stays)
    };
    const Case cases[] = {
        {"same row quickly", {150, 2}, {150, 2}, 100, false, true},
        {"two rows quickly", {150, 1}, {150, 2}, 100, false, false},
        {"same row slowly", {150, 2}, {150, 2}, 300, false, false},
        {"same row quickly in one poll", {150, 2}, {150, 2}, 100, true, true},
        {"two rows quickly in one poll", {150, 1}, {150, 2}, 100, true, false},
        {"beside the list, then the selected row, in one poll", {600, 2}, {150, 2}, 100, true, false},
        {"same row quickly, then onto another row, in one poll", {150, 2}, {150, 2}, 100, true, true, 0},
    };
    Uint32 start = SDL_GetTicks() + 100000;
    for (const bool scrollList : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(scrollList ? "scroll list: " : "column list: ") + c.what);
            start += 10000;
            vzScrollList entries;
            MakeColumns({{u"a", u"1"}, {u"b", u"2"}, {u"c", u"3"}});
            vzWindowFrame* list = columns.get();
            if (scrollList) {
                root->RemoveItem(columns.get());
                entries.SetPosition(100, 100);
                entries.SetSize(300, 200);
                entries.SetRowHeight(20);
                for (const char16_t* t : {u"a", u"b", u"c"}) {
                    vzListEntry e;
                    e.label.text = t;
                    entries.AddEntry(std::move(e));
                }
                entries.SetOwner(root.get());
                root->AddItem(&entries);
                list = &entries;
            }
            stack.items = {root.get()};
            ClickAtTime(150, RowY(2), start - 5000);
            root->heard.clear();
            // The selection each double click was reported with.
            std::vector<int32_t> doubledOn;
            root->onHeard = [&](const Heard& h) {
                if (h.message == msg::vzItemDoubleClicked.id)
                    doubledOn.push_back(scrollList ? entries.selection : columns->GetSelection());
            };
            if (c.onePoll) {
                // The pointer's way from the first click to the second comes between them, and its
                // way on after the second.
                const int endRow = c.then != -1 ? c.then : c.second.row;
                MoveTo(c.second.x, RowY(endRow));
                testsupport::PushMouseButtonAt(SDL_BUTTON_LEFT, true, start);
                testsupport::PushMouseButtonAt(SDL_BUTTON_LEFT, false, start + 50);
                testsupport::PushMouseMotion(c.second.x - c.first.x, RowY(c.second.row) - RowY(c.first.row));
                testsupport::PushMouseButtonAt(SDL_BUTTON_LEFT, true, start + c.gap);
                testsupport::PushMouseButtonAt(SDL_BUTTON_LEFT, false, start + c.gap + 50);
                if (endRow != c.second.row) testsupport::PushMouseMotion(0, RowY(endRow) - RowY(c.second.row));
                Step();
            } else {
                // One frame each for the presses and releases; the frames do not count, the times do.
                ClickAtTime(c.first.x, RowY(c.first.row), start);
                ClickAtTime(c.second.x, RowY(c.second.row), start + c.gap);
            }
            EXPECT_EQ(doubledOn, c.doubled ? std::vector<int32_t>{c.second.row} : std::vector<int32_t>{});
            EXPECT_EQ(scrollList ? entries.selection : columns->GetSelection(), c.second.row);
            root->onHeard = nullptr;
            root->RemoveItem(list);
        }
    }
}

TEST_F(ListTest, ColumnListSelectsByDragAndKeysAndForgetsRemovedRows) {
    MakeColumns({{u"a", u"1"}, {u"b", u"2"}, {u"c", u"3"}, {u"d", u"4"}});
    columns->rows[2].selectable = 0;
    // Holding the button and moving over the rows selects each selectable one, every frame.
    MoveTo(150, RowY(0));
    testsupport::PushMouseButton(SDL_BUTTON_LEFT, true);
    Step();
    for (int row : {1, 2, 3}) {
        MoveTo(150, RowY(row));
        Step();
    }
    testsupport::PushMouseButton(SDL_BUTTON_LEFT, false);
    Step();
    std::vector<int32_t> selected;
    for (const Heard& h : root->heard)
        if (h.message == msg::vzItemStateChanged.id) selected.push_back(h.value);
    EXPECT_EQ(selected, (std::vector<int32_t>{0, 1, 3}));
    EXPECT_EQ(stack.Top(), columns.get());

    // Keys: Down wraps past the end, Up skips the unselectable row.
    Tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(columns->GetSelection(), 0);
    Tap(SDL_SCANCODE_UP);
    Tap(SDL_SCANCODE_UP);
    EXPECT_EQ(columns->GetSelection(), 1);
    // With nothing selected Up lands on the last row.
    columns->SetSelection(-1);
    Tap(SDL_SCANCODE_UP);
    EXPECT_EQ(columns->GetSelection(), 3);

    // Removing rows clears the selection; a click outside gives the focus back and clears it.
    columns->RemoveRowByKey(1);
    EXPECT_EQ(columns->GetSelection(), -1);
    EXPECT_EQ(columns->FindRow(1), -1);
    columns->SetSelection(0);
    ClickAt(600, 500);
    EXPECT_EQ(stack.Top(), root.get());
    EXPECT_EQ(columns->GetSelection(), -1);
    columns->Clear();
    EXPECT_EQ(columns->GetRow(0), nullptr);
    EXPECT_EQ(columns->GetViewHeight(), 200.0f);
}

TEST_F(ListTest, ScrollListSelectsWithOneSoundPerQuarterSecondAndWrapsFromTheEnd) {
    vzScrollList list;
    list.SetPosition(100, 100);
    list.SetSize(200, 90);
    list.SetRowHeight(30);
    for (const char16_t* t : {u"a", u"b", u"c", u"d", u"e"}) {
        vzListEntry e;
        e.label.text = t;
        list.AddEntry(std::move(e));
    }
    list.entries[3].selectable = 0;
    list.SetOwner(root.get());
    root->AddItem(&list);
    EXPECT_EQ(list.scrolling, 1);

    ClickAt(150, 145);  // row 1
    EXPECT_EQ(list.selection, 1);
    EXPECT_EQ(stack.Top(), &list);
    EXPECT_EQ(audio.Count("CLICK.WAV"), 1u);
    // With nothing selected Up tries the second-to-last entry first: d (3) is not selectable,
    // so it goes on to c (2).
    list.selection = -1;
    Tap(SDL_SCANCODE_UP, 0.01f);
    EXPECT_EQ(list.selection, 2);
    // The key move scrolled row 2 into view (rows 0..2 fit; row 2 already does).
    Tap(SDL_SCANCODE_DOWN, 0.01f);  // skips d
    EXPECT_EQ(list.selection, 4);
    EXPECT_LT(list.scrollY, 0.0f);
    // The selection sound: not again within 0.25 s of the last one.
    EXPECT_EQ(audio.Count("CLICK.WAV"), 1u);
    Step(0.3f);
    Tap(SDL_SCANCODE_DOWN, 0.01f);  // wraps to a
    EXPECT_EQ(list.selection, 0);
    EXPECT_EQ(audio.Count("CLICK.WAV"), 2u);
    // A double click on the selected row.
    root->heard.clear();
    list.scrollY = 0;
    ClickAt(150, 115, 0.05f);
    ClickAt(150, 115, 0.05f);
    EXPECT_EQ(root->Count(msg::vzItemDoubleClicked.id), 1u);
}

}  // namespace
