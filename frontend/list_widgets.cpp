// The scroll list and the column list: rows, selection by keys and mouse, double clicks,
// sorting and drawing.
#include "frontend/list_widgets.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "engine/main/engine.h"

namespace {

// The rectangle of a box widened by the same margin on each side. Position (100, 50), size (200,
// 80) and a margin of 2 give left 98, top 48, right 302, bottom 132.
vzRect Grown(const vzVec2& p, const vzVec2& size, float by) {
    return vzRect{p.x - by, p.y - by, p.x + size.x + by, p.y + size.y + by};
}

void DrawRect(const vzSprite& sprite, const vzRect& r) {
    sprite.Draw({r.left, r.top}, {r.right - r.left, r.bottom - r.top});
}

// Cuts a rectangle to the bound. With a bound from 100 to 200, a row from 90 to 110 becomes 100 to
// 110, and one from 60 to 80 collapses to zero height at 100. The bound must not be inverted,
// since std::clamp needs its low limit to be no greater than its high one.
vzRect ClampInto(vzRect r, const vzRect& bound) {
    r.left = std::clamp(r.left, bound.left, bound.right);
    r.right = std::clamp(r.right, bound.left, bound.right);
    r.top = std::clamp(r.top, bound.top, bound.bottom);
    r.bottom = std::clamp(r.bottom, bound.top, bound.bottom);
    return r;
}

// The up and down keys (repeating while held) step the list's selection while the list is on top
// of the widget stack; true when they did.
template <class List>
bool StepListSelectionByKeys(List& list, const vzWidgetStack* stack) {
    // A list gets the arrow keys only while it is on top, which a click brings about in
    // HandleInput. Lists that share a stack therefore do not move together.
    if (stack->Top() != &list) return false;
    bool moved = false;
    if (widgetinput::Repeat(kWidgetKeyUp, kWidgetRepeatDelay, kWidgetRepeatInterval)) {
        list.SelectPrevious();
        moved = true;
    }
    if (widgetinput::Repeat(kWidgetKeyDown, kWidgetRepeatDelay, kWidgetRepeatInterval)) {
        list.SelectNext();
        moved = true;
    }
    return moved;
}

// The selectable row of the list whose place (clamped into the visible part) holds the point; -1
// for none.
template <class List, class Rows>
int32_t SelectableRowAt(const List& list, const Rows& rows, const vzVec2& p) {
    // Rows that cannot be selected are skipped here, so a click on one gives -1, just like a click
    // on empty space.
    for (int32_t i = 0; i < list.Count(); ++i)
        if (rows[static_cast<size_t>(i)].selectable != 0 && ClampInto(list.RowRect(i), list.visibleRect).Contains(p))
            return i;
    return -1;
}

}  // namespace

// Turns the frame's presses into clicks, oldest first, and marks those that complete a double
// click. `selection` comes in by value and follows the presses, so several clicks in one frame are
// judged in turn. The last row and time stay in the members, which lets a double click span two
// frames.
std::vector<vzDoubleClick::Click> vzDoubleClick::Clicks(const vzRect& area,
                                                        const std::function<int32_t(const vzVec2&)>& rowAt,
                                                        int32_t selection) {
    constexpr int32_t kWindowMs = static_cast<int32_t>(kDoubleClickTime * 1000.0f);
    const std::vector<widgetinput::Press> presses = widgetinput::Presses(kWidgetMouse1);
    if (presses.empty()) {
        // A click the input kept no press of: at the cursor, without a time.
        const int32_t row = rowAt(widgetinput::Cursor());
        // With no time to compare, `timed` is cleared, so the next press cannot form a double
        // click with this one.
        lastClicked = row != -1 ? row : selection;
        timed = false;
        return {Click{row, false}};
    }
    std::vector<Click> out;
    for (const widgetinput::Press& press : presses) {
        if (!area.Contains(press.cursor)) continue;  // a click beside the list
        const int32_t row = rowAt(press.cursor);
        if (row != -1) selection = row;
        // Stamps of one clock, in the order the presses came; the difference may wrap.
        const int32_t apart = static_cast<int32_t>(press.time - lastPress);
        // A double click needs a hit on the row remembered from the last press, and less than the
        // window between the two. Presses on row 3 at 1000 and 1200 ms are 200 apart and count if
        // the window is longer than that; a second press on row 4 never does.
        const bool doubled = row != -1 && selection == lastClicked && timed && apart > -kWindowMs && apart < kWindowMs;
        out.push_back(Click{row, doubled});
        lastClicked = selection;
        lastPress = press.time;
        timed = true;
    }
    return out;
}

namespace {

// A frame's clicks on the list: each selects its row in turn (select(row) moves the selection
// and tells the owner), and the first double click is reported while its row is selected, so
// the owner acts on the row that was double-clicked. Then, when a click hit a row and the button
// is still held, the selection follows the pointer to the row it ended on (`rowAtCursor`, -1 for
// none), as the frames after it do. False when the list had no click.
template <class List, class Select>
bool TakeClicks(List& list, vzDoubleClick& clicks, const std::function<int32_t(const vzVec2&)>& rowAt,
                int32_t rowAtCursor, Select select) {
    // The flag is cleared as soon as it is read, so one click is not handled again in a later
    // frame. The result is true even when the click hit no row.
    if (list.mouse.clicked == 0) return false;
    list.mouse.clicked = 0;
    bool hit = false;
    bool reported = false;
    // All the clicks are resolved to row numbers before the first `select` runs, so the numbers
    // refer to the list as it was when the frame's input began.
    for (const vzDoubleClick::Click& click : clicks.Clicks(list.visibleRect, rowAt, list.selection)) {
        if (click.row == -1) continue;
        hit = true;
        select(click.row);
        if (click.doubled && !reported) {
            reported = true;
            list.RaiseDoubleClicked();
        }
    }
    if (hit && widgetinput::Down(kWidgetMouse1) && rowAtCursor != -1 && rowAtCursor != list.selection)
        select(rowAtCursor);
    return true;
}

}  // namespace

// -- Scroll list --------------------------------------------------------------------------------

vzScrollList::vzScrollList() {
    borderSprite.SetColour(NamedColours[kColourCyan]);
    selectionSprite.SetColour(NamedColours[kColourRed]);
}

// The row's place in screen coordinates, not cut to the visible part. A list at y = 100 with
// scrollY -30 and rows 20 high has row 3 at 130 to 150. The width leaves room for the scroll bar
// only when the content is taller than the list.
vzRect vzScrollList::RowRect(int32_t i) const {
    const vzVec2 sp = placement.GetScreenPosition();
    const float w = placement.width - (contentHeight > placement.height ? barWidth : 0.0f);
    const float y = sp.y + scrollY + static_cast<float>(i) * rowHeight;
    return vzRect{sp.x + scrollX, y, sp.x + scrollX + w, y + rowHeight};
}

// Any index outside the present entries, such as -1 or the count itself, appends. The content
// height is then set anew, because the scroll bar and the row width depend on it: 12 entries of 20
// make 240.
void vzScrollList::AddEntry(vzListEntry entry, int32_t index) {
    if (index < 0 || index >= Count())
        entries.push_back(std::move(entry));
    else
        entries.insert(entries.begin() + index, std::move(entry));
    SetViewHeight(static_cast<float>(entries.size()) * rowHeight);
}

// Changes the selection without telling the owner; callers raise the state change themselves. An
// index outside the list clears the selection to -1. The sound has to be decided before the
// assignment, as it plays only for a different row, and not again until kDoubleClickTime has
// passed.
void vzScrollList::Select(int32_t index, bool withSound) {
    if (!selectSound.empty() && withSound && IsEnabled() && IsVisible() && index != selection &&
        sinceSound > kDoubleClickTime) {
        PlayFrontEndSound(selectSound);
        sinceSound = 0.0f;
    }
    selection = index >= 0 && index < Count() ? index : -1;
}

// True tells the stepping loops to stop, either because the entry is now selected or because the
// list is empty. False means the entry cannot be selected and the next one should be tried.
bool vzScrollList::SelectIndex(int32_t index) {
    const int32_t count = Count();
    if (count == 0) {
        selection = -1;
        return true;
    }
    // The remainder keeps the sign of the index, so negative values need the added count: with 5
    // entries, -1 becomes 4 and 7 becomes 2.
    index %= count;
    if (index < 0) index += count;
    if (entries[static_cast<size_t>(index)].selectable == 0) return false;
    if (index != selection) {
        Select(index, true);
        RaiseStateChanged(index, 0);
    }
    return true;
}

// Tries the entries after the selection and wraps at the end. With 3 entries and the last one
// selected, index 3 becomes 0. The final try is the starting entry itself, so the loop ends even
// when nothing else can be selected.
void vzScrollList::SelectNext() {
    const int32_t from = selection;
    for (int32_t k = 1; k <= Count(); ++k)
        if (SelectIndex(from + k)) return;
}

void vzScrollList::SelectPrevious() {
    // With nothing selected (-1) this starts at -2: the second-to-last entry.
    const int32_t from = selection;
    for (int32_t k = 1; k <= Count(); ++k)
        if (SelectIndex(from - k)) return;
}

void vzScrollList::EnsureVisible(int32_t index) {
    if (index < 0 || index >= Count()) return;
    // A function is passed instead of a rectangle because RowRect depends on the scroll offset, so
    // the place can be worked out again once the list has scrolled.
    ScrollIntoView([&] { return RowRect(index); });
}

void vzScrollList::HandleInput(vzWidgetContext& context) {
    vzWidgetStack* stack = context.stack;
    if (IsDisabled() || placement.IsParentDragging()) return;
    if (!FrameInput(context)) return;
    sinceSound += Engine().frameTime;
    // A press elsewhere gives up the top of the stack before the keys are read, so the list no
    // longer reacts to the arrows in that same frame.
    if (mouse.pressedOutside != 0 && stack->Top() == this) {
        stack->Pop();
        mouse.pressedOutside = 0;
    }
    const bool moved = StepListSelectionByKeys(*this, stack);
    // Scrolling comes before the row under the cursor is looked up, so that lookup uses the rows'
    // new places.
    if (moved) EnsureVisible(selection);

    // The push follows the key step, so a list that has just been clicked answers to the arrow
    // keys from the next frame on.
    if (mouse.clicked != 0 && stack->Top() != this) stack->Push(this);
    const auto rowAt = [this](const vzVec2& p) { return SelectableRowAt(*this, entries, p); };
    const int32_t underCursor = rowAt(widgetinput::Cursor());
    const bool down = widgetinput::Down(kWidgetMouse1);
    const auto select = [this](int32_t row) {
        Select(row, true);
        RaiseStateChanged(row, 0);
    };
    // `rowHeld` is set only by a click that hit a row. A button pressed elsewhere and then moved
    // over the list with the mouse therefore does not change the selection.
    const bool clicked = TakeClicks(*this, clicks, rowAt, underCursor, [&](int32_t row) {
        rowHeld = 1;
        select(row);
    });
    if (clicked) return;
    if (!down)
        rowHeld = 0;
    else if (rowHeld != 0 && underCursor != -1)
        select(underCursor);  // dragging with the button held over the rows moves the selection
}

void vzScrollList::Render(vzWidgetContext&) {
    if (IsHidden()) return;
    const vzVec2 vp = placement.GetViewPosition();
    // The border lies outside the list's own area, so it has to be drawn before BeginClip cuts the
    // drawing to that area.
    if (border != 0) DrawRect(borderSprite, Grown(vp, placement.GetSize(), borderWidth));
    if (!BeginClip()) return;
    RenderFrame();
    const float w = placement.width - (contentHeight > placement.height ? barWidth : 0.0f);
    for (int32_t i = 0; i < Count(); ++i) {
        vzListEntry& e = entries[static_cast<size_t>(i)];
        // Inside the clip, positions count from the clipped area's corner, so the cut-off part is
        // subtracted and the screen position is not added.
        const vzVec2 p{scrollX - cutX, scrollY - cutY + static_cast<float>(i) * rowHeight};
        // The selection bar goes first, then the picture and then the label, so the text stays
        // readable on top of both.
        if (i == selection) selectionSprite.Draw(p, {w, rowHeight});
        if (e.picture.GetTexture() != nullptr) e.picture.Draw(p, {w, rowHeight});
        e.label.Draw(p);
        e.label.SetColour(e.selectable != 0 ? e.enabledColour : e.disabledColour);
    }
    EndClip();
}

// -- Column list --------------------------------------------------------------------------------

vzListRow vzListRow::Texts(std::initializer_list<vzString> texts, int32_t key) {
    vzListRow row;
    row.key = key;
    for (const vzString& t : texts) {
        vzListCell cell;
        cell.label.text = t;
        row.cells.push_back(std::move(cell));
    }
    return row;
}

vzColumnList::vzColumnList(int32_t columns) {
    borderSprite.SetColour(NamedColours[kColourMagenta]);
    selectionSprite.SetColour(NamedColours[kColourRed]);
    headerSprite.SetColour(NamedColours[kColourLightGrey]);
    // The headers get numbered captions, "Header 1" onwards, until the owner sets its own through
    // `headers` or GetHeader.
    for (int32_t k = 0; k < columns; ++k) {
        vzColumnHeader h;
        h.sprite.SetColour(NamedColours[kColourCyan]);
        h.label.text = Format("Header %d", k + 1);
        headers.push_back(std::move(h));
    }
}

// Uses the same reckoning as the scroll list, so the shared row lookup works for both. In a list
// 360 wide whose content is taller than the list, a bar of 16 leaves rows 344 wide.
vzRect vzColumnList::RowRect(int32_t i) const {
    const vzVec2 sp = placement.GetScreenPosition();
    const float w = placement.width - (contentHeight > placement.height ? barWidth : 0.0f);
    const float y = sp.y + scrollY + static_cast<float>(i) * rowHeight;
    return vzRect{sp.x + scrollX, y, sp.x + scrollX + w, y + rowHeight};
}

void vzColumnList::AddRow(vzListRow row) {
    rows.push_back(std::move(row));
    UpdateViewHeight();
}

// The selection is dropped rather than moved, since the rows behind the removed one shift down by
// one index. An index outside the list removes nothing but still clears the selection.
void vzColumnList::RemoveRow(int32_t index) {
    if (index >= 0 && index < Count()) rows.erase(rows.begin() + index);
    selection = -1;
    // A row that moved into the place of the one clicked is another row: no double click with it.
    clicks = vzDoubleClick{};
    UpdateViewHeight();
}

// Removes only the first row with the key. Further rows with the same key stay, and an unknown key
// changes nothing.
void vzColumnList::RemoveRowByKey(int32_t key) {
    const int32_t index = FindRow(key);
    if (index >= 0) RemoveRow(index);
}

void vzColumnList::Clear() {
    rows.clear();
    selection = -1;
    clicks = vzDoubleClick{};
    UpdateViewHeight();
}

// The pointer leads into the row vector, so adding or removing rows can invalidate it, and after a
// sort it may show another row's content. Callers should fetch it again instead of keeping it.
vzListRow* vzColumnList::GetRow(int32_t index) {
    return index >= 0 && index < Count() ? &rows[static_cast<size_t>(index)] : nullptr;
}

int32_t vzColumnList::FindRow(int32_t key) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (rows[static_cast<size_t>(i)].key == key) return i;
    return -1;
}

vzColumnHeader* vzColumnList::GetHeader(int32_t index) {
    return index >= 0 && index < static_cast<int32_t>(headers.size()) ? &headers[static_cast<size_t>(index)] : nullptr;
}

// Sets the selection silently, without a state change message; an index outside the list clears it
// to -1.
void vzColumnList::SetSelection(int32_t index) { selection = index >= 0 && index < Count() ? index : -1; }

// Moves by one row in the given direction, wraps at both ends and passes over rows that cannot be
// selected. With nothing selected (-1), a step of +1 starts at row 0, and a step of -1 reaches -2
// and wraps to the last row. If no row qualifies, the selection stays and no message is raised.
void vzColumnList::Step(int32_t direction) {
    const int32_t count = Count();
    if (count == 0) return;
    int32_t index = selection;
    for (int32_t k = 0; k < count; ++k) {
        index += direction;
        if (index >= count) index = 0;
        if (index < 0) index = count - 1;
        if (rows[static_cast<size_t>(index)].selectable != 0) {
            selection = index;
            RaiseStateChanged(index, 0);
            return;
        }
    }
}

void vzColumnList::EnsureVisible(int32_t index) {
    if (index < 0 || index >= Count()) return;
    ScrollIntoView([&] { return RowRect(index); });
}

// Each call flips the direction first and then sorts by the column's text read as a number, so "9"
// comes before "10" when ascending. A row without that cell counts as 0.
void vzColumnList::SortByColumn(int32_t column) {
    ascending = ascending != 0 ? 0 : 1;
    auto key = [column](const vzListRow& row) {
        if (column < 0 || column >= static_cast<int32_t>(row.cells.size())) return 0.0f;
        return row.cells[static_cast<size_t>(column)].label.text.ToFloat();
    };
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t i = 0; i + 1 < rows.size(); ++i) {
            const float a = key(rows[i]);
            const float b = key(rows[i + 1]);
            // Only neighbours strictly out of order are swapped. Rows with equal values keep their
            // order, and the outer loop is sure to reach a pass without swaps. Ascending, 3, 1, 2
            // becomes 1, 2, 3 in the first pass, and the second pass ends the sort.
            if (ascending != 0 ? a > b : a < b) {
                std::swap(rows[i], rows[i + 1]);
                swapped = true;
            }
        }
    }
}

void vzColumnList::HandleInput(vzWidgetContext& context) {
    vzWidgetStack* stack = context.stack;
    if (IsDisabled() || placement.IsParentDragging()) return;
    if (!FrameInput(context)) return;
    // Here the push comes before the key step, so a list that has just been clicked can answer to
    // the arrow keys in the same frame.
    if (mouse.clicked != 0 && stack->Top() != this) stack->Push(this);
    if (mouse.pressedOutside != 0 && stack->Top() == this) {
        stack->Pop();
        mouse.pressedOutside = 0;
        // Unlike the scroll list, this one also loses its selection on a press elsewhere, but only
        // when it was on top of the stack. No state change is raised for it.
        selection = -1;
    }
    const bool moved = StepListSelectionByKeys(*this, stack);
    const vzVec2 c = widgetinput::Cursor();
    if (showHeaders != 0 && !headers.empty()) {
        const vzVec2 sp = placement.GetScreenPosition();
        const auto* parentFrame = ParentFrame();
        // The headers lie above the list's own rectangle, so they are cut to the parent's visible
        // part instead, or to the 600-unit screen height without a parent. A header 20 high over a
        // list at y = 100 covers 80 to 100; if the parent shows only from 90 on, just 90 to 100
        // can be clicked.
        const float bandTop = parentFrame != nullptr ? parentFrame->visibleRect.top : 0.0f;
        const float bandBottom = parentFrame != nullptr ? parentFrame->visibleRect.bottom : 600.0f;
        float x = sp.x;
        for (size_t k = 0; k < headers.size(); ++k) {
            const vzColumnHeader& h = headers[k];
            vzRect r{x, sp.y - h.height, x + h.width, sp.y};
            r.top = std::clamp(r.top, bandTop, bandBottom);
            r.bottom = std::clamp(r.bottom, bandTop, bandBottom);
            if (r.Contains(c) && h.sortable != 0 && widgetinput::Pressed(kWidgetMouse1))
                SortByColumn(static_cast<int32_t>(k));
            // The position advances for each header, sortable or not, by the same widths Render
            // uses, which keeps the clickable areas in line with the drawn columns.
            x += h.width;
        }
    }
    if (moved) EnsureVisible(selection);
    const auto rowAt = [this](const vzVec2& p) { return SelectableRowAt(*this, rows, p); };
    // Looked up after a possible sort and scroll, so the index belongs to the rows in their
    // present order and place.
    const int32_t underCursor = rowAt(c);
    const auto select = [this](int32_t row) {
        SetSelection(row);
        RaiseStateChanged(row, 0);
    };
    // Holding the button over the rows selects the one under the pointer, every frame.
    if (!TakeClicks(*this, clicks, rowAt, underCursor, select) && widgetinput::Down(kWidgetMouse1) && underCursor != -1)
        select(underCursor);
}

void vzColumnList::Render(vzWidgetContext&) {
    if (IsHidden()) return;
    const vzVec2 vp = placement.GetViewPosition();
    const vzRect grown = Grown(vp, placement.GetSize(), borderWidth);
    DrawRect(borderSprite, grown);
    if (showHeaders != 0 && !headers.empty()) {
        const float hh = headers[0].height;
        // A second border rectangle, moved up by the header height, frames the header band as
        // well. With a header height of 20, a border from 98 to 302 is repeated from 78 to 282.
        DrawRect(borderSprite, vzRect{grown.left, grown.top - hh, grown.right, grown.bottom - hh});
        headerSprite.Draw({vp.x, vp.y - hh}, {placement.width, hh});
        float x = vp.x;
        for (vzColumnHeader& h : headers) {
            h.label.Draw({x + h.labelX, vp.y - hh + h.labelY});
            x += h.width;
        }
    }
    // The header band is drawn above the list's area, so it has to be finished before the clip
    // begins; from here on only the rows are drawn.
    if (!BeginClip()) return;
    RenderFrame();
    const float w = placement.width - (contentHeight > placement.height ? barWidth : 0.0f);
    for (int32_t i = 0; i < Count(); ++i) {
        const float y = scrollY - cutY + static_cast<float>(i) * rowHeight;
        if (i == selection) selectionSprite.Draw({scrollX - cutX, y}, {w, rowHeight});
        float x = scrollX - cutX;
        vzListRow& row = rows[static_cast<size_t>(i)];
        for (size_t k = 0; k < row.cells.size(); ++k) {
            row.cells[k].label.Draw({x, y});
            // Cells take their places from the header widths: 15, 100, 100 and 80 put the four
            // cells at 0, 15, 115 and 215. Cells beyond the last header add no width, so a fifth
            // and a sixth would both be drawn at 295.
            x += k < headers.size() ? headers[k].width : 0.0f;
        }
    }
    EndClip();
}
