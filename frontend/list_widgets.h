// The toolkit's two lists, window frames whose content is a column of equal rows:
// - vzScrollList: entries with a picture and a text; a selection sound at most every 0.25 s.
// - vzColumnList: column headers and rows of text cells with a key chosen by the screen; a click
//   on a sortable header bubble-sorts the rows by that column's numbers (non-numbers count as 0),
//   ascending on the first click and flipping on each further one; equal keys keep their order.
// Both take the focus when clicked and give it back on a click outside, move the selection with
// Up and Down (key repeat 0.25 s / 0.05 s) and by holding the button over rows, and report
// selections (vzItemStateChanged {id, row, 0}) and a second click on the selected row within
// 0.25 s (vzItemDoubleClicked {id}, at most one a frame) to their owner (see vzDoubleClick). A
// frame's clicks select the rows they were made on, in the order they came, and a double click is
// reported while its row is the selection: the owner acts on that row even when the pointer went
// on over other rows within the same poll (with the button still held, the selection then follows
// it; released, it stays on the clicked row).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "frontend/widget_toolkit.h"

struct vzListEntry {
    vzSprite picture;
    vzLabel label;
    uint8_t selectable = 1;
    vzColour disabledColour{0.5f, 0.5f, 0.5f, 1.0f};
    vzColour enabledColour{1.0f, 1.0f, 1.0f, 1.0f};
};

// A click and a second one on the same selected row within this many seconds make a double
// click; the scroll list's selection sound plays at most once per this many seconds too.
constexpr float kDoubleClickTime = 0.25f;

// The double click both lists share. Every press of mouse button 1 that a frame's poll brought is a
// click, also when its release (and a whole further click) came within the same poll: a busy
// machine's frames may hold all of a quick double click. Each click counts where it was made (the
// input places every press by the pointer's motion around it): presses on two rows, or beside the
// list and then on it, that one frame held are not a double click. The quarter second is measured
// between the presses as they came (the input's event times), not by the frames that passed: a
// long frame between two quick presses does not part them, and presses 0.3 s apart are not joined
// by a frame that held both.
struct vzDoubleClick {
    // The selection after the last click (-1 none), and when that click's press came (timed: the
    // input gave a time; a press without one starts a new pair).
    int32_t lastClicked = -1;
    bool timed = false;
    uint32_t lastPress = 0;

    // One click of a frame: the row it was made on (-1: none, the selection stays), and whether
    // it was a second click on the selected row within kDoubleClickTime of the click before it.
    struct Click {
        int32_t row = -1;
        bool doubled = false;
    };
    // The frame's clicks on a list, in the order they came: the presses made inside `area`. rowAt:
    // the selectable row at a point, -1 for none; selection: the list's selection before the
    // clicks (a click on a row selects it).
    std::vector<Click> Clicks(const vzRect& area, const std::function<int32_t(const vzVec2&)>& rowAt,
                              int32_t selection);
};

class vzScrollList : public vzWindowFrame {
public:
    vzScrollList();
    void HandleInput(vzWidgetContext& context) override;
    void Render(vzWidgetContext& context) override;

    // Appends at -1 or past the end, else inserts before the index.
    void AddEntry(vzListEntry entry, int32_t index = -1);
    void Select(int32_t index, bool withSound);
    // False when the entry (index modulo the count) is not selectable.
    bool SelectIndex(int32_t index);
    void SelectNext();
    void SelectPrevious();
    void EnsureVisible(int32_t index);
    void SetRowHeight(float h) { rowHeight = h; }
    int32_t Count() const { return static_cast<int32_t>(entries.size()); }
    // Row i's screen rectangle (not clipped).
    vzRect RowRect(int32_t i) const;

    vzString selectSound = u"click.wav";
    vzSprite borderSprite;
    vzSprite selectionSprite;
    float borderWidth = 2.0f;
    uint8_t rowHeld = 0;
    vzDoubleClick clicks;
    std::vector<vzListEntry> entries;
    int32_t selection = -1;
    float rowHeight = 30.0f;
    float sinceSound = 1.0f;
};

struct vzColumnHeader {
    vzSprite sprite;
    vzLabel label;
    float labelX = 0.0f, labelY = 0.0f;
    float width = 100.0f;
    float height = 20.0f;
    uint8_t sortable = 0;
};

struct vzListCell {
    vzSprite sprite;
    vzLabel label;
};

struct vzListRow {
    std::vector<vzListCell> cells;
    uint8_t selectable = 1;
    int32_t key = 0;

    // A row of text cells.
    static vzListRow Texts(std::initializer_list<vzString> texts, int32_t key = 0);
};

class vzColumnList : public vzWindowFrame {
public:
    explicit vzColumnList(int32_t columns = 0);
    void HandleInput(vzWidgetContext& context) override;
    void Render(vzWidgetContext& context) override;

    void AddRow(vzListRow row);
    void RemoveRow(int32_t index);
    void RemoveRowByKey(int32_t key);
    void Clear();
    vzListRow* GetRow(int32_t index);
    // The index of the first row with the key, -1 when none has it.
    int32_t FindRow(int32_t key) const;
    vzColumnHeader* GetHeader(int32_t index);
    int32_t GetSelection() const { return selection; }
    void SetSelection(int32_t index);
    void SelectNext() { Step(1); }
    void SelectPrevious() { Step(-1); }
    void EnsureVisible(int32_t index);
    void SortByColumn(int32_t column);
    void SetRowHeight(float h) { rowHeight = h; }
    int32_t Count() const { return static_cast<int32_t>(rows.size()); }
    vzRect RowRect(int32_t i) const;

    vzSprite borderSprite;
    vzSprite selectionSprite;
    vzSprite headerSprite;
    float borderWidth = 2.0f;
    vzDoubleClick clicks;
    uint8_t ascending = 0;
    uint8_t showHeaders = 1;
    std::vector<vzListRow> rows;
    std::vector<vzColumnHeader> headers;
    int32_t selection = -1;
    float rowHeight = 30.0f;

private:
    void Step(int32_t direction);
    void UpdateViewHeight() { SetViewHeight(static_cast<float>(rows.size()) * rowHeight); }
};
