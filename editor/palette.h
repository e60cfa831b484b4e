// The tool palette: the table of the 70 tools (entry 0 "None", the select tool, four link tools
// and 64 node tools) with their node factories, and the floating palette window that holds the
// zoom controls of the active view and one push-like button per tool.
//
// The table is built once (BuildEditorPalette) and used both by the window and by the document's
// reader, which makes the nodes of a file through the same factories; so it can be built without
// any window (headless loading).
#pragma once

#include <QMargins>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "editor/edit_item.h"
#include "game/script/serializer.h"

class CRelationalEditorDoc;
class CRelationalEditorView;
class QAbstractButton;
class QComboBox;
class QWidget;

constexpr int32_t kPaletteEntries = 70;
// Tools without a factory.
constexpr int32_t kToolNone = 0;
constexpr int32_t kToolSelect = 1;
constexpr int32_t kToolNormalLink = 2;
constexpr int32_t kToolTargetLink = 3;
constexpr int32_t kToolSubjectLink = 4;
constexpr int32_t kToolAlternateLink = 5;

// Makes the editor node of one class: Create for the reader (the node joins the document),
// CreateDetached for the view (the caller places it).
class vzEditNodeFactory : public vzNodeFactory {
public:
    vzEditNodeFactory(int32_t classId, std::function<vzEditNode*()> make)
        : vzNodeFactory(classId), make_(std::move(make)) {}
    vzObject* Create() const override;
    vzEditNode* CreateDetached() const;

    CRelationalEditorDoc* document = nullptr;
    vzString name;

private:
    std::function<vzEditNode*()> make_;
};

struct vzEditPaletteEntry {
    vzString label = u"None";
    int32_t iconId = 0;
    int32_t controlId = 0;
    int32_t toolIndex = 0;
    QAbstractButton* button = nullptr;
    vzEditNodeFactory* factory = nullptr;
};

// The table; entry i is tool i.
std::vector<vzEditPaletteEntry>& EditorPalette();
// Fills entries 1..69 the first time; later calls do nothing.
void BuildEditorPalette();

// The palette's state and window. The window is made once, by the first view, as a tool window
// of its owner (the editor's main window), and goes with the editor (DestroyWindow). It is shown
// once its owner is (so a window manager knows the owner and keeps the palette above it) and
// stands whole on its screen at the screen's right edge, where it covers no node of a new
// document nor the title buttons of the owner's maximised document window; its content scrolls
// when the screen is too short for it. Until the user moves it, it takes its place again as its
// own frame becomes known and as its owner moves or changes size (a window manager frames and
// maximises the owner after the palette is first placed). The user moves it by its title bar or
// by its background (the only way where no window manager gives it a title bar).
class CToolPalette {
public:
    int32_t GetCurrentTool() const { return currentTool_; }
    void SetCurrentTool(int32_t index);
    // Checks exactly the current tool's button.
    void RefreshChecks();
    void SetView(CRelationalEditorView* view) { view_ = view; }
    CRelationalEditorView* View() const { return view_; }
    // False the first time (and marks the window made), true afterwards.
    bool WindowCreated();
    // Makes and shows the window (once).
    void CreateWindow();
    // The window the palette belongs to (none: a window of its own).
    void SetOwner(QWidget* owner);
    // Puts the window above the others (its owner was raised).
    void Raise();
    // Deletes the window and its buttons; the next first view makes it again.
    void DestroyWindow();
    QWidget* Window() const { return window_; }
    // The zoom box's text was typed or chosen: its leading digits go to the view.
    void ZoomTextChanged(const QString& text);
    void ZoomMore();
    void ZoomLess();
    // Presses a tool button (what a click does).
    void PressTool(int32_t index);

    QAbstractButton* zoomMoreButton = nullptr;
    QAbstractButton* zoomLessButton = nullptr;
    QAbstractButton* nothingButton = nullptr;
    QComboBox* zoomBox = nullptr;

private:
    CRelationalEditorView* view_ = nullptr;
    int32_t currentTool_ = kToolSelect;
    bool created_ = false;
    QWidget* window_ = nullptr;
    QWidget* owner_ = nullptr;
    // Forgets the window's widgets (the window is going).
    void ForgetWindow();
};

CToolPalette& ToolPalette();
// Where the palette window stands on a screen whose free area is `available`: its outer rectangle
// (frame included) for content of `content` size in a frame of `frame`. It is kept whole on the
// area: at its right edge, level with the top of a maximised document, higher up when the area is
// too short for that, and only as high as the area (the content then scrolls, its vertical scroll
// bar `scrollBarWidth` wide beside it) when even that is not enough. It leaves `keepClear` (screen
// coordinates; empty for none) uncovered: where its place would cover that, it stands below it
// when it is still whole there, else beside it on the left, else below it cut to the room left.
QRect PaletteFrameRect(const QRect& available, const QSize& content, const QMargins& frame, int scrollBarWidth,
                       const QRect& keepClear);
// Where the title buttons of the owner's maximised document window stand on the screen: the right
// end of its title bar from its first button on (empty when none is maximised and shown).
QRect MaximisedTitleButtons(const QWidget* owner);
// The leading decimal digits of a text (0 when there are none).
int32_t LeadingNumber(const QString& text);
