// The palette table with its node factories, and the palette window.
#include "editor/palette.h"

#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QToolButton>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <array>
#include <memory>

#include "editor/data_exchange.h"
#include "editor/document.h"
#include "editor/edit_logic_nodes.h"
#include "editor/edit_nodes.h"
#include "editor/edit_table_node.h"
#include "editor/view.h"

// -- Factories ------------------------------------------------------------------------------------

vzObject* vzEditNodeFactory::Create() const {
    // The caption is already set when the node reaches the document, because CreateDetached names
    // it first. With no document set, the node is still made but is not added anywhere.
    vzEditNode* node = CreateDetached();
    if (node == nullptr) return nullptr;
    if (document != nullptr) document->AppendNode(node);
    return node->GetGameObject();
}

// Makes a node that belongs to no document yet. The result is null when the factory was given an
// empty maker, so callers test it before use.
vzEditNode* vzEditNodeFactory::CreateDetached() const {
    vzEditNode* node = make_ ? make_() : nullptr;
    // A non-empty factory name replaces whatever caption the node's constructor gave it.
    // BuildEditorPalette sets that name to the tool's label, so a node made by tool 8 is captioned
    // "Time Trigger".
    if (node != nullptr && !name.empty()) node->caption = name;
    return node;
}

// -- The table ------------------------------------------------------------------------------------

namespace {

// What a tool makes: nothing, a node of its class (the table's or its own), the volume trigger's.
enum class Kind { None, Node, Volume };

// One tool as the source table states it: what BuildEditorPalette copies into the palette entry,
// where CreateWindow puts the button, and what MakerOf needs to choose a node class. The editor
// name and the two flags reach only nodes made through PlainMaker; the other makers take nothing
// from them.
struct ToolRow {
    const char16_t* label;
    int32_t icon;
    int32_t control;
    int32_t x, y;  // position in dialog units
    const char16_t* editName;
    int32_t classId;
    Kind kind;
    bool logic;
    bool freeLink;
};

// Builds the maker for a node class that needs no editor class of its own, only the game class as
// template argument.
template <class Game>
std::function<vzEditNode*()> PlainMaker(const char16_t* editName, bool logic, bool freeLink) {
    // The lambda copies the name's pointer, not its text, and runs long after this call returns.
    // The text must therefore last as long as the factory, which holds for the string literals in
    // kTools.
    return [=] { return new vzEditPlainNode<Game>(editName, 1, logic, freeLink); };
}

// Tools 1..69, in table order. Node tools name their editor class and the game class's id.
const ToolRow kTools[] = {
    {u"Edit/Select arrow", 170, 1059, 6, 58, nullptr, 0, Kind::None, false, false},
    {u"Make Normal Link", 173, 1056, 6, 75, nullptr, 0, Kind::None, false, false},
    {u"Make Target Link", 172, 1058, 24, 89, nullptr, 0, Kind::None, false, false},
    {u"Make Subject Link", 171, 1061, 24, 74, nullptr, 0, Kind::None, false, false},
    {u"Make Alternate Link", 173, 1063, 6, 89, nullptr, 0, Kind::None, false, false},
    {u"Text Note", 174, 1062, 6, 125, u"vzEditTextNote", names::vzTextNote.id, Kind::Node, true, false},
    {u"Dummy Trigger", 149, 1033, 24, 171, u"vzEditDummyTrigger", names::vzDummyTrigger.id, Kind::Node, true, false},
    {u"Time Trigger", 156, 1038, 42, 171, u"vzEditTimeTrigger", names::vzTimeTrigger.id, Kind::Node, true, false},
    {u"Count Trigger", 204, 1054, 6, 157, u"vzEditCountTrigger", names::vzCountTrigger.id, Kind::Node, true, false},
    {u"Reset Trigger", 205, 1034, 42, 185, u"vzEditResetTrigger", names::vzResetTrigger.id, Kind::Node, false, true},
    {u"Enable Trigger", 222, 1069, 6, 185, u"vzEditEnableTrigger", names::vzEnableTrigger.id, Kind::Node, false, true},
    {u"Disable Trigger", 223, 1047, 24, 185, u"vzEditDisableTrigger", names::vzDisableTrigger.id, Kind::Node, false,
     true},
    {u"Volume Trigger", 181, 1043, 75, 266, u"vzEditVolumeTrigger", names::vzVolumeTrigger.id, Kind::Volume, false,
     false},
    {u"Key Trigger", 206, 1036, 42, 157, u"vzEditKeyTrigger", names::vzKeyTrigger.id, Kind::Node, true, false},
    {u"Random Trigger", 207, 1042, 6, 171, u"vzEditRandomTrigger", names::vzRandomTrigger.id, Kind::Node, true, false},
    {u"Delay Trigger", 233, 1041, 24, 157, u"vzEditDelayTrigger", names::vzDelayTrigger.id, Kind::Node, true, false},
    {u"Create Car", 225, 1035, 6, 256, u"vzEditCreateCarTrigger", names::vzCreateCar.id, Kind::Node, false, false},
    {u"Create Human Driver", 203, 1037, 6, 380, u"vzEditCreateDriverTrigger", names::vzCreateHumanDriver.id, Kind::Node,
     false, false},
    {u"Create AI Driver", 201, 1039, 24, 256, u"vzEditCreateAIDriverTrigger", names::vzCreateAIDriver.id, Kind::Node,
     false, false},
    {u"Destroy AI Driver", 228, 1049, 42, 256, u"vzEditDestroyAIDriver", names::vzDestroyAIDriver.id, Kind::Node, false,
     false},
    {u"Create Camera", 202, 1040, 73, 383, u"vzEditCreateCameraTrigger", names::vzCreateCamera.id, Kind::Node, false,
     false},
    {u"Create Sound", 230, 1070, 111, 331, u"vzEditCreateSound", names::vzCreateSound.id, Kind::Node, false, false},
    {u"Destroy Sound", 226, 1048, 75, 344, u"vzEditDestroySound", names::vzDestroySound.id, Kind::Node, false, false},
    {u"Create Text Message", 227, 1050, 93, 318, u"vzEditCreateTextMessage", names::vzCreateTextMessage.id, Kind::Node,
     false, false},
    {u"Destroy Entity", 234, 1071, 75, 218, u"vzEditDestroyEntity", names::vzDestroyEntity.id, Kind::Node, false, true},
    {u"Enter Event", 229, 1045, 75, 281, u"vzEditEnterEvent", names::vzEnterEvent.id, Kind::Node, false, false},
    {u"Leave Event", 236, 1052, 93, 281, u"vzEditLeaveEvent", names::vzLeaveEvent.id, Kind::Node, false, false},
    {u"Entity Killed Event", 264, 1053, 111, 218, u"vzEditEntityKilledEvent", names::vzEntityKilledEvent.id, Kind::Node,
     false, false},
    {u"Create Pedestrian", 261, 1064, 6, 345, u"vzEditCreatePed", names::vzCreatePed.id, Kind::Node, false, false},
    {u"Modify Ped", 278, 1066, 24, 345, u"vzEditModifyPed", names::vzModifyPed.id, Kind::Node, false, true},
    {u"Screen Image", 239, 1073, 75, 331, u"vzEditScreenImage", names::vzScreenImage.id, Kind::Node, false, false},
    {u"Create Trigger Target", 240, 1065, 93, 383, u"vzEditTriggerTarget", names::vzTriggerTarget.id, Kind::Node, false,
     false},
    {u"HUD Link", 265, 1074, 75, 318, u"vzEditHUDLink", names::vzHUDLink.id, Kind::Node, false, false},
    {u"Near Event", 266, 1075, 111, 281, u"vzEditNearEvent", names::vzNearEvent.id, Kind::Node, false, false},
    {u"Time Scalar", 267, 1076, 111, 344, u"vzEditTimeScalar", names::vzTimeScalar.id, Kind::Node, false, true},
    {u"Player-Car Trigger", 268, 1077, 93, 266, u"vzEditPlayerCarTrigger", names::vzPlayerCarTrigger.id, Kind::Node,
     false, false},
    {u"Script Clean", 269, 1078, 24, 218, u"vzEditScriptClean", names::vzScriptClean.id, Kind::Node, false, true},
    {u"Script Link", 270, 1079, 6, 218, u"vzEditScriptLink", names::vzScriptLink.id, Kind::Node, false, true},
    {u"Give Item", 263, 1080, 6, 270, u"vzEditGiveItem", names::vzGiveItem.id, Kind::Node, false, true},
    {u"Control Item", 271, 1081, 24, 270, u"vzEditControlItem", names::vzControlItem.id, Kind::Node, false, true},
    {u"Show Model", 272, 1082, 93, 331, u"vzEditShowModel", names::vzShowModel.id, Kind::Node, false, true},
    {u"Cutscene Bars", 273, 1083, 111, 318, u"vzEditCutSceneBars", names::vzCutSceneBars.id, Kind::Node, false, true},
    {u"Hurt Entity", 274, 1090, 93, 218, u"vzEditHurtEntity", names::vzHurtEntity.id, Kind::Node, false, true},
    {u"Create Character", 275, 1085, 8, 308, u"vzEditCreateCharacter", names::vzCreateCharacter.id, Kind::Node, false,
     true},
    {u"Modify Character", 276, 1086, 26, 308, u"vzEditModCharacter", names::vzModifyCharacter.id, Kind::Node, false,
     true},
    {u"Create AI Character", 277, 1087, 44, 308, u"vzEditCreateCharacterAI", names::vzCreateCharacterAI.id, Kind::Node,
     false, true},
    {u"End Game", 231, 1072, 93, 344, u"vzEditEndGame", names::vzEndGame.id, Kind::Node, false, false},
    {u"Compare Trigger", 1113, 1044, 60, 157, u"vzEditCompareTrigger", names::vzCompareTrigger.id, Kind::Node, true,
     false},
    {u"Spawn Traffic", 279, 1091, 87, 108, u"vzEditSpawnTraffic", names::vzSpawnTraffic.id, Kind::Node, false, false},
    {u"Spawn Pedestrians", 280, 1089, 105, 108, u"vzEditSpawnPedestrians", names::vzSpawnPedestrians.id, Kind::Node,
     false, false},
    {u"Load Sky", 281, 1068, 87, 124, u"vzEditLoadSky", names::vzLoadSky.id, Kind::Node, false, false},
    {u"Play Music", 282, 1084, 105, 124, u"vzEditPlayMusic", names::vzPlayMusic.id, Kind::Node, false, false},
    {u"Spawn Boss", 283, 1088, 123, 124, u"vzEditSpawnBoss", names::vzSpawnBoss.id, Kind::Node, false, false},
    {u"Script Parameter", 281, 1092, 42, 217, u"vzEditScriptParameter", names::vzScriptParameter.id, Kind::Node, false,
     false},
    {u"MP Create Car", 282, 1094, 88, 54, u"vzEditMPCreateCar", names::vzMPCreateCar.id, Kind::Node, false, false},
    {u"MP Score Menu", 283, 1093, 106, 54, u"vzEditMPScoreMenu", names::vzMPScoreMenu.id, Kind::Node, false, false},
    {u"Entity Cache", 283, 1095, 75, 233, u"vzEditEntityCache", names::vzEntityCache.id, Kind::Node, false, true},
    {u"MP Action", 283, 1096, 124, 54, u"vzEditMPAction", names::vzMPAction.id, Kind::Node, false, true},
    {u"Checkpoint", 283, 1046, 112, 383, u"vzEditCheckpoint", names::vzCheckpoint.id, Kind::Node, false, true},
    {u"Finish", 283, 1051, 112, 398, u"vzEditFinish", names::vzFinish.id, Kind::Node, false, true},
    {u"Create Rush player", 283, 1097, 24, 380, u"vzEditRushCreatePlayer", names::vzRushCreatePlayer.id, Kind::Node,
     false, true},
    {u"Rush end game", 283, 1099, 92, 398, u"vzEditRushEndGame", names::vzRushEndGame.id, Kind::Node, false, true},
    {u"Rush start", 283, 1098, 73, 399, u"vzEditRushStart", names::vzRushStart.id, Kind::Node, false, false},
    {u"Create passenger", 283, 1101, 53, 10, u"vzEditCreatePassenger", names::vzCreatePassenger.id, Kind::Node, false,
     true},
    {u"Dropoff", 283, 1100, 71, 10, u"vzEditDropoff", names::vzDropoff.id, Kind::Node, false, true},
    {u"Taxi event", 283, 1102, 101, 10, u"vzEditTaxiEvent", names::vzTaxiEvent.id, Kind::Node, false, false},
    {u"Taxi Manager", 283, 1103, 123, 10, u"vzEditTaxiManager", names::vzTaxiManager.id, Kind::Node, false, false},
    {u"Create Taxi Driver", 283, 1104, 101, 27, u"vzEditCreateTaxiDriver", names::vzCreateTaxiDriver.id, Kind::Node,
     false, false},
    {u"Taxi Character", 283, 1105, 123, 26, u"vzEditTaxiCharacter", names::vzTaxiCharacter.id, Kind::Node, false,
     false},
};
// Entry 0 of the palette has no row here, hence the minus one. RowOf relies on this match: a row
// added without raising kPaletteEntries, or the reverse, stops the build instead of shifting or
// overrunning the table.
static_assert(sizeof(kTools) / sizeof(kTools[0]) == kPaletteEntries - 1);

// The maker of a tool's node (empty for a class the editor has no node for).
std::function<vzEditNode*()> MakerOf(const ToolRow& row) {
    // The order of the tests matters. The volume kind is settled first, then any class that
    // NodeRowOf knows gets the table-driven node, and only the remaining ids reach the comparisons
    // below. A class listed below that also gains a node row would silently switch to
    // vzEditTableNode.
    const int32_t id = row.classId;
    const bool logic = row.logic;
    const bool free = row.freeLink;
    const char16_t* name = row.editName;
    if (row.kind == Kind::Volume) return [] { return new vzEditVolumeTrigger(); };
    if (const vzNodeRow* kind = NodeRowOf(id)) return [kind] { return new vzEditTableNode(*kind); };
    if (id == names::vzDummyTrigger.id) return PlainMaker<vzDummyTrigger>(name, logic, free);
    if (id == names::vzTimeTrigger.id) return [] { return new vzEditTimeTrigger(); };
    if (id == names::vzCountTrigger.id) return [] { return new vzEditCountTrigger(); };
    if (id == names::vzResetTrigger.id) return PlainMaker<vzResetTrigger>(name, logic, free);
    if (id == names::vzEnableTrigger.id) return PlainMaker<vzEnableTrigger>(name, logic, free);
    if (id == names::vzDisableTrigger.id) return PlainMaker<vzDisableTrigger>(name, logic, free);
    if (id == names::vzKeyTrigger.id) return [] { return new vzEditKeyTrigger(); };
    if (id == names::vzRandomTrigger.id) return [] { return new vzEditRandomTrigger(); };
    if (id == names::vzDelayTrigger.id) return PlainMaker<vzDelayTrigger>(name, logic, free);
    if (id == names::vzEnterEvent.id) return [] { return new vzEditEnterEvent(u"vzEditEnterEvent"); };
    if (id == names::vzLeaveEvent.id) return [] { return new vzEditLeaveEvent(u"vzEditLeaveEvent"); };
    if (id == names::vzNearEvent.id) return [] { return new vzEditNearEvent(); };
    if (id == names::vzPlayerCarTrigger.id) return [] { return new vzEditPlayerCarTrigger(); };
    if (id == names::vzCompareTrigger.id) return [] { return new vzEditCompareTrigger(); };
    if (id == names::vzScriptParameter.id) return [] { return new vzEditScriptParameter(); };
    if (id == names::vzEntityCache.id) return [] { return new vzEditEntityCache(); };
    // An empty function, not a null node: BuildEditorPalette tests for it and leaves the entry
    // without a factory, while the tool still gets its button.
    return {};
}

// Turns a tool number into its row. Tool 1 is kTools[0] and tool 69 is kTools[68]; 0, negative
// numbers and anything from kPaletteEntries up give null.
const ToolRow* RowOf(int32_t tool) { return tool >= 1 && tool < kPaletteEntries ? &kTools[tool - 1] : nullptr; }

}  // namespace

// The one table shared by the factories, the buttons and the check marks, indexed by tool number.
// It gets its full size on first use and holds blank entries until BuildEditorPalette fills them.
// Code keeps references into it, so it must not be resized.
std::vector<vzEditPaletteEntry>& EditorPalette() {
    static std::vector<vzEditPaletteEntry> table(kPaletteEntries);
    return table;
}

// Fills the table in two passes: first the labels, ids and factories from kTools, then the tool
// numbers and factory names. CreateWindow calls it each time it makes a window, so a repeated call
// must change nothing.
void BuildEditorPalette() {
    static bool built = false;
    if (built) return;
    built = true;
    std::vector<vzEditPaletteEntry>& table = EditorPalette();
    // Starts at 1 because entry 0 has no row; within these bounds RowOf cannot return null, so it
    // is dereferenced untested.
    for (int32_t i = 1; i < kPaletteEntries; ++i) {
        const ToolRow& row = *RowOf(i);
        vzEditPaletteEntry& entry = table[static_cast<size_t>(i)];
        entry.label = row.label;
        entry.iconId = row.icon;
        entry.controlId = row.control;
        // Factories live for the rest of the process.
        if (row.kind == Kind::None) continue;
        std::function<vzEditNode*()> maker = MakerOf(row);
        if (!maker) continue;
        // The entries hold plain pointers to the factories, so the factories are held by
        // unique_ptr: when the vector grows, only the owning pointers move and the addresses
        // already stored in the table stay valid.
        static std::vector<std::unique_ptr<vzEditNodeFactory>> owned;
        owned.push_back(std::make_unique<vzEditNodeFactory>(row.classId, std::move(maker)));
        entry.factory = owned.back().get();
    }
    // Starts at 0, unlike the pass above, so that entry 0 gets its number too. RefreshChecks
    // compares these numbers with the current tool.
    for (int32_t i = 0; i < kPaletteEntries; ++i) {
        vzEditPaletteEntry& entry = table[static_cast<size_t>(i)];
        entry.toolIndex = i;
        if (entry.factory != nullptr) entry.factory->name = entry.label;
    }
}

// -- CToolPalette ---------------------------------------------------------------------------------

CToolPalette& ToolPalette() {
    static CToolPalette palette;
    return palette;
}

// Reads the decimal digits at the start of the text and stops at the first other character: "150%"
// goes through 1 and 15 to 150. Empty text, or text that starts with a space, a sign or a letter,
// gives 0.
int32_t LeadingNumber(const QString& text) {
    int64_t value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') break;
        value = value * 10 + (c.unicode() - u'0');
        // Checked after every digit, so value is at most INT32_MAX before the next multiplication
        // and the 64-bit sum cannot overflow however long the text is. "2147483648" is one too
        // many and gives 2147483647.
        if (value > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

// The buttons are refreshed even when the tool stays the same. A click on the current tool's
// button has already toggled it off by itself, and the refresh presses it in again.
void CToolPalette::SetCurrentTool(int32_t index) {
    currentTool_ = index;
    RefreshChecks();
}

// Makes the buttons show currentTool_, whatever state clicks have left them in. It can run without
// a window, since the button pointers are then null. The click handlers are connected to clicked,
// which setChecked does not emit, so this does not call itself through them.
void CToolPalette::RefreshChecks() {
    for (const vzEditPaletteEntry& entry : EditorPalette())
        if (entry.button != nullptr) entry.button->setChecked(entry.toolIndex == currentTool_);
    // These three are checkable like the tool buttons, as MakeButton makes them so, but stand for
    // no tool. A click would leave them pressed in, so they are released here.
    for (QAbstractButton* button : {zoomMoreButton, zoomLessButton, nothingButton})
        if (button != nullptr) button->setChecked(false);
}

// Answers whether it was asked before and notes that it now has been: the first call gives false,
// later ones true, until ForgetWindow clears the mark. It does not look at window_, so calling it
// just to find out changes the next answer.
bool CToolPalette::WindowCreated() {
    if (created_) return true;
    created_ = true;
    return false;
}

// Runs for each edit of the zoom box as well as for a choice from its list. Typing 150 therefore
// sends 1, 15 and 150 to the view in turn, and emptying the box sends 0.
void CToolPalette::ZoomTextChanged(const QString& text) {
    if (view_ != nullptr) view_->SetZoom(LeadingNumber(text));
}

void CToolPalette::ZoomMore() {
    if (view_ != nullptr) view_->ZoomMore();
}

void CToolPalette::ZoomLess() {
    if (view_ != nullptr) view_->ZoomLess();
}

void CToolPalette::PressTool(int32_t index) { SetCurrentTool(index); }

namespace {

// Dialog units to pixels for the palette's 8-point face.
QRect Dlu(int x, int y, int w, int h) { return QRect(x * 3 / 2, y * 13 / 8, w * 3 / 2, h * 13 / 8); }

// A generated 16 x 16 icon: a tinted square with the label's first letter.
QIcon ToolIcon(int32_t iconId, const vzString& label) {
    QPixmap pixmap(16, 16);
    // The tint depends on the icon id alone: id 170 gives 7990, and 7990 modulo 360 is hue 70. As
    // 47 and 360 share no factor, ids less than 360 apart get different hues; tools that share an
    // id, such as the many with 283, share the tint and differ at most by letter. The unsigned
    // product keeps a large id from overflowing a signed integer.
    const int hue = static_cast<int>((static_cast<uint32_t>(iconId) * 47u) % 360u);
    pixmap.fill(QColor::fromHsv(hue, 90, 230));
    QPainter painter(&pixmap);
    QFont font = painter.font();
    // The size is in pixels, not points, so that the letter fits the 16-pixel square whatever the
    // screen's resolution.
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 0));
    // An empty label has no first character to read; its icon is the tinted square alone.
    const QString text = label.empty() ? QString() : QString(QChar(label[0]));
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, text);
    return QIcon(pixmap);
}

// The position is in dialog units, like the table's. The parent owns the button, so the pointers
// kept to it elsewhere must be cleared when the window goes.
QToolButton* MakeButton(QWidget* parent, int x, int y, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setCheckable(true);
    // Every button is 18 by 14 dialog units, which Dlu turns into 27 by 22 pixels: 14 * 13 / 8 is
    // 22.75 and the division drops the fraction.
    button->setGeometry(Dlu(x, y, 18, 14));
    button->setToolTip(tip);
    button->setIconSize(QSize(16, 16));
    return button;
}

// The frame a window manager is assumed to put around the palette until the real one is known.
constexpr QMargins kAssumedFrame(4, 28, 4, 4);

// The palette's window: its content in a scroll area (which scrolls only when the screen is too
// short for it), placed on the screen by PaletteFrameRect until the user moves it, and dragged by
// its background where no window manager gives it a title bar to drag.
class PaletteWindow : public QWidget {
public:
    // The content must have its final size by now, because Place reads it before the constructor
    // ends. CustomizeWindowHint drops the default title bar controls, so the palette gets a title
    // but asks for no close button.
    PaletteWindow(QWidget* owner, QWidget* content)
        : QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint), content_(content) {
        scroll_ = new QScrollArea(this);
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The scroll area becomes the content's owner and deletes it; content_ is kept only to ask
        // its size.
        scroll_->setWidget(content);
        // No real frame is known before the window is shown. A place worked out for the assumed
        // frame means that it opens close to its final spot, and event() corrects it afterwards.
        Place(kAssumedFrame);
    }

    // Shown now, or with its owner when that is not shown yet: a window manager then knows the
    // owner when it first sees the palette, and keeps the palette above it. From then on it
    // watches its owner, whose place decides where the palette leaves room.
    void ShowWithOwner() {
        QWidget* owner = parentWidget();
        // Installed on a visible owner as well, because its later moves and resizes also matter.
        // ForgetOwner takes the filter off again.
        if (owner != nullptr) owner->installEventFilter(this);
        if (owner == nullptr || owner->isVisible()) {
            show();
            return;
        }
        // The palette stays hidden here; eventFilter shows it when the owner's show event arrives.
        waitingForOwner_ = true;
    }
    // Undoes ShowWithOwner. It finds the owner through parentWidget(), so it must run before the
    // palette gets another parent; afterwards the old owner would keep its filter.
    void ForgetOwner() {
        if (QWidget* owner = parentWidget()) owner->removeEventFilter(this);
        waitingForOwner_ = false;
    }
    // Takes its place on its screen again, for this frame.
    void Place(const QMargins& frame) {
        // The owner's screen comes first, so the palette opens beside its owner on a desktop with
        // several screens. The primary screen and then a fixed 1024 by 768 area stand in when no
        // screen is known.
        QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : this->screen();
        if (screen == nullptr) screen = QGuiApplication::primaryScreen();
        const QRect available = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        const QRect outer =
            PaletteFrameRect(available, content_->size(), frame, style()->pixelMetric(QStyle::PM_ScrollBarExtent),
                             MaximisedTitleButtons(parentWidget()));
        // Noted before the window is resized and moved, so that the events this causes are
        // compared with the new frame and do not make event() place the window again.
        placedFrame_ = frame;
        // The rectangle from PaletteFrameRect includes the frame, while a widget's size does not,
        // so the margins come off here.
        const QSize client = outer.size().shrunkBy(frame);
        setFixedSize(client);
        scroll_->setGeometry(QRect(QPoint(0, 0), client));
        // The scroll bar is switched by the same condition under which PaletteFrameRect added its
        // width. Left to the scroll area, the two could disagree and the bar would cover part of
        // the content.
        scroll_->setVerticalScrollBarPolicy(client.height() < content_->height() ? Qt::ScrollBarAlwaysOn
                                                                                 : Qt::ScrollBarAlwaysOff);
        // A top-level widget's position is its frame's. The last few places are kept: a window
        // system may still report one of them after the next is asked for.
        placedAt_[placedCount_++ % placedAt_.size()] = outer.topLeft();
        move(outer.topLeft());
    }

protected:
    // Only watches: the event always goes on to the base class, so the owner handles it as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget()) {
            if (waitingForOwner_ && event->type() == QEvent::Show) {
                waitingForOwner_ = false;
                // The owner gets its show event before its window is mapped: the palette follows
                // once the owner's showing is done.
                QMetaObject::invokeMethod(this, &QWidget::show, Qt::QueuedConnection);
            }
            // Where the owner's document window has its title buttons changes with the owner's
            // place and size (a window manager frames and maximises it after it is shown).
            if (event->type() == QEvent::Show || event->type() == QEvent::Move || event->type() == QEvent::Resize)
                PlaceLater();
        }
        return QWidget::eventFilter(watched, event);
    }
    // If the window manager reports a top margin of 30 where 28 was assumed, the palette is placed
    // once more for 30. After that placedFrame_ equals the reported frame, which ends the
    // repetition. MovedByUser is asked first on purpose: once the frames agree, that call is what
    // notices a move by the title bar.
    bool event(QEvent* event) override {
        // The window manager's frame becomes known once the palette is shown: until the user moves
        // the palette, it takes its place again for that frame.
        if ((event->type() == QEvent::Show || event->type() == QEvent::Move) && !MovedByUser() &&
            windowHandle() != nullptr && windowHandle()->frameMargins() != placedFrame_)
            Place(windowHandle()->frameMargins());
        return QWidget::event(event);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        // Set by the press itself, before any movement. From here on the palette stays where the
        // user leaves it, whatever the owner or the frame does.
        userMoved_ = true;
        // A window manager moves it as it moves any window; without one it follows the pointer.
        if (windowHandle() != nullptr && windowHandle()->startSystemMove()) return;
        dragging_ = true;
        // The distance from the window's corner to the pointer stays fixed during the drag.
        // Pressed at (510, 320) with the window at (500, 300), the offset is (10, 20), and a
        // pointer at (530, 350) puts the window at (520, 330). Both pos() and move() count from
        // the frame's corner, so the window does not jump at the start.
        dragOffset_ = event->globalPosition().toPoint() - pos();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // The flag is set only when the system move was not available, so the two ways of moving
        // never work against each other.
        if (dragging_) move(event->globalPosition().toPoint() - dragOffset_);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) dragging_ = false;
    }

private:
    // Takes its place again once the owner's layout has settled (the owner's events come first).
    void PlaceLater() {
        // One queued call serves a whole burst of owner events, such as the resizes and moves
        // while it is being maximised.
        if (placeQueued_ || userMoved_) return;
        placeQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the test below can return, otherwise later owner events could
                // never queue another placing.
                placeQueued_ = false;
                // Asked again because the user may have moved the palette between the queueing and
                // this call.
                if (MovedByUser()) return;
                // A hidden window has no frame to report yet, so the frame used last serves again.
                Place(isVisible() && windowHandle() != nullptr ? windowHandle()->frameMargins() : placedFrame_);
            },
            Qt::QueuedConnection);
    }
    // Whether the user has moved it: by its background, or (a window manager moving it by its
    // title bar tells nothing else) to a place it was not put at, in the frame it was placed for.
    bool MovedByUser() {
        // The position says something only while the window is visible in the frame it was placed
        // for. While the frame differs, a changed position may be the window manager's doing, so
        // only what is already known is returned. The answer is also final: once true, it is never
        // worked out again.
        if (userMoved_ || !isVisible() || windowHandle() == nullptr || windowHandle()->frameMargins() != placedFrame_)
            return userMoved_;
        // Slots not yet written hold (0, 0). Searching only the filled ones keeps a window that
        // the user dragged to the screen's corner from passing as placed there.
        const size_t kept = std::min(placedCount_, placedAt_.size());
        userMoved_ = std::find(placedAt_.begin(), placedAt_.begin() + static_cast<std::ptrdiff_t>(kept), pos()) ==
                     placedAt_.begin() + static_cast<std::ptrdiff_t>(kept);
        return userMoved_;
    }

    QWidget* content_;
    QScrollArea* scroll_;
    QMargins placedFrame_;
    // A ring of the last eight positions asked for; the ninth overwrites the first, as 8 % 8 is 0.
    std::array<QPoint, 8> placedAt_{};
    // Counts all placings, not the filled slots, so readers must limit it to the array's size.
    size_t placedCount_ = 0;
    bool waitingForOwner_ = false;
    bool placeQueued_ = false;
    bool userMoved_ = false;
    bool dragging_ = false;
    QPoint dragOffset_;
};

}  // namespace

// Works out the palette's outer rectangle, frame included, in screen coordinates. It tries the
// right edge of the screen first, then below keepClear, then to its left, and at last below it
// again at a reduced height.
QRect PaletteFrameRect(const QRect& available, const QSize& content, const QMargins& frame, int scrollBarWidth,
                       const QRect& keepClear) {
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    // Its outer size when it may be `room` high: cut to that, with a scroll bar, when it must be.
    const auto sized = [&](int room) {
        // At least one pixel of content remains, even when the frame alone is higher than the
        // room.
        const int inside = std::max(room - frameHeight, 1);
        const bool cut = content.height() > inside;
        // The content of 237 by 703 pixels with margins of 4, 28, 4 and 4 becomes 245 by 735 when
        // it fits. With room for 720 only 688 remain inside, so the result is 720 high and wider
        // by the scroll bar.
        return QSize(content.width() + (cut ? scrollBarWidth : 0) + frameWidth,
                     std::min(content.height(), inside) + frameHeight);
    };
    // At the right edge, as far in as the palette stood from the left edge, level with the top
    // of a maximised document; higher up when the screen is too short for that.
    const QRect spot = Dlu(10, 60, 0, 0);
    const auto endingAt = [&](int right, int y, const QSize& outer) {
        // Here right is the first column past the window. On a screen narrower than the palette
        // the left edge wins, and the window runs over on the right.
        return QRect(QPoint(std::max(available.left(), right - outer.width()), y), outer);
    };
    // QRect::right() is the last column inside the rectangle, hence the added 1. The offset
    // spot.x() is 15 pixels: on a screen 1024 wide the palette ends at 1009.
    const int screenRight = available.right() + 1 - spot.x();
    const QSize outer = sized(available.height());
    // The top offset is at most spot.y(), which is 97 pixels. A 735-pixel window on a 1080-pixel
    // screen starts at 97; on a 768-pixel screen only 33 are left over, so it starts at 33, and a
    // window cut to the full height starts at 0.
    const QRect place =
        endingAt(screenRight, available.top() + std::clamp(available.height() - outer.height(), 0, spot.y()), outer);
    // An empty keepClear intersects nothing, so the first choice stands when there are no title
    // buttons to avoid.
    if (!place.intersects(keepClear)) return place;
    // Below the area, where it still stands whole.
    const int below = keepClear.bottom() + 1;
    // With keepClear ending at row 29, below is 30 and a 735-pixel window ends at 765, which fits
    // on 768. Were below 40, it would end at 775, and the next choice is tried.
    if (below + outer.height() <= available.bottom() + 1) return place.translated(0, below - place.top());
    // Beside it on the left, as far from it as from the screen's edge.
    if (keepClear.left() - spot.x() - outer.width() >= available.left())
        return endingAt(keepClear.left() - spot.x(), place.top(), outer);
    // Below it, as high as the room left there.
    return endingAt(screenRight, below, sized(available.bottom() + 1 - below));
}

// Gives the screen area from the leftmost title button of the maximised document window to that
// window's right edge, or an empty rectangle when there is none. Place passes it on as the area to
// keep clear.
QRect MaximisedTitleButtons(const QWidget* owner) {
    const QMdiArea* area = owner != nullptr ? owner->findChild<QMdiArea*>() : nullptr;
    if (area == nullptr) return {};
    for (const QMdiSubWindow* window : area->subWindowList()) {
        if (!window->isMaximized() || !window->isVisible()) continue;
        // The title bar stands above the document, over the window's whole width.
        const int height = window->contentsRect().top();
        // Without a strip above its contents the window draws no title bar of its own, so there
        // are no buttons to cover.
        if (height <= 0) return {};
        // The style can only tell where the buttons are from an option filled as for painting. The
        // flags and the state matter most, since they decide which buttons the window has.
        QStyleOptionTitleBar option;
        option.initFrom(window);
        option.rect = QRect(0, 0, window->width(), height);
        option.subControls = QStyle::SC_All;
        option.titleBarFlags = window->windowFlags();
        option.titleBarState = window->windowState();
        // The full width stands for "no button found" and is tested after the loop.
        int first = window->width();
        for (const QStyle::SubControl button :
             {QStyle::SC_TitleBarMinButton, QStyle::SC_TitleBarMaxButton, QStyle::SC_TitleBarNormalButton,
              QStyle::SC_TitleBarCloseButton, QStyle::SC_TitleBarShadeButton, QStyle::SC_TitleBarUnshadeButton,
              QStyle::SC_TitleBarContextHelpButton}) {
            const QRect r = window->style()->subControlRect(QStyle::CC_TitleBar, &option, button, window);
            // A button the style does not show may come back as an invalid rectangle, which must
            // not count as a position.
            if (r.isValid()) first = std::min(first, r.left());
        }
        if (first >= window->width()) return {};
        // In a window 800 wide with its first button at 740 and a strip 24 high, this is a 60 by
        // 24 rectangle. It is mapped to the screen because PaletteFrameRect compares it with
        // screen coordinates.
        return QRect(window->mapToGlobal(QPoint(first, 0)), QSize(window->width() - first, height));
    }
    return {};
}

// Builds the window, its controls and their connections, and leaves pointers to them in this
// object and in the palette table. A second call while the window exists does nothing.
void CToolPalette::CreateWindow() {
    if (window_ != nullptr) return;
    // Must come first: the loop over the tools below reads labels and ids from the table.
    BuildEditorPalette();
    // The controls lie on a page of the dialog's size, which the window scrolls when it must.
    auto* page = new QWidget();
    // This is 237 by 703 pixels. It has to be fixed before PaletteWindow is constructed, as that
    // places itself by the page's size.
    page->setFixedSize(Dlu(0, 0, 158, 433).size());
    auto* window = new PaletteWindow(owner_, page);
    window->setWindowTitle(QStringLiteral("Mission editor"));
    static const struct {
        const char* text;
        int x, y, w, h;
    } kGroups[] = {{"View:", 2, 0, 45, 45},         {"Edit/Select:", 2, 47, 45, 58}, {"Helpers:", 2, 115, 48, 28},
                   {"Basic", 2, 143, 84, 62},       {"Script:", 5, 207, 61, 31},     {"Car:", 6, 243, 61, 47},
                   {"Character:", 6, 297, 61, 32},  {"Ped", 6, 334, 61, 31},         {"Player", 6, 368, 61, 31},
                   {"Multiplayer", 83, 44, 61, 49}, {"Spawn", 83, 94, 61, 49},       {"Entity:", 75, 208, 61, 40},
                   {"Volume:", 75, 252, 61, 49},    {"HUD:", 75, 305, 63, 57},       {"Whatever", 73, 372, 63, 48}};
    for (const auto& g : kGroups) {
        auto* group = new QGroupBox(QString::fromLatin1(g.text), page);
        group->setGeometry(Dlu(g.x, g.y, g.w, g.h));
        // The boxes are only frames: the buttons are children of the page, not of the boxes, so
        // the boxes go to the bottom of the stack to leave the buttons visible and clickable.
        group->lower();
    }
    zoomBox = new QComboBox(page);
    zoomBox->setEditable(true);
    // Typed zoom values are used but not added to the list.
    zoomBox->setInsertPolicy(QComboBox::NoInsert);
    zoomBox->setGeometry(Dlu(6, 9, 36, 12));
    for (const char* item :
         {"25", "50", "75", "100", "125", "150", "175", "200", "300", "400", "500", "600", "700", "800"})
        zoomBox->addItem(QString::fromLatin1(item));
    zoomBox->setCurrentIndex(-1);
    // Both signals come only from the user's actions, so code that sets the box's text does not
    // change the zoom in return. With the window as context, the connections end when it is
    // destroyed.
    QObject::connect(zoomBox, &QComboBox::textActivated, window,
                     [this](const QString& text) { ZoomTextChanged(text); });
    QObject::connect(zoomBox->lineEdit(), &QLineEdit::textEdited, window,
                     [this](const QString& text) { ZoomTextChanged(text); });

    zoomMoreButton = MakeButton(page, 6, 27, QStringLiteral("Zoom More"));
    zoomLessButton = MakeButton(page, 24, 27, QStringLiteral("Zoom Less"));
    zoomMoreButton->setIcon(ToolIcon(0, u"+"));
    zoomLessButton->setIcon(ToolIcon(0, u"-"));
    nothingButton = MakeButton(page, 24, 125, QStringLiteral("This button does nothing..."));
    QObject::connect(zoomMoreButton, &QAbstractButton::clicked, window, [this] {
        // The current tool is dropped before the zoom changes, which also releases the zoom button
        // that the click has just pressed in.
        SetCurrentTool(kToolNone);
        ZoomMore();
    });
    QObject::connect(zoomLessButton, &QAbstractButton::clicked, window, [this] {
        SetCurrentTool(kToolNone);
        ZoomLess();
    });
    QObject::connect(nothingButton, &QAbstractButton::clicked, window, [this] { SetCurrentTool(kToolNone); });

    for (int32_t i = 1; i < kPaletteEntries; ++i) {
        vzEditPaletteEntry& entry = EditorPalette()[static_cast<size_t>(i)];
        // The position is read from the row because the palette entry does not get a copy of it.
        const ToolRow& row = *RowOf(i);
        QToolButton* button = MakeButton(page, row.x, row.y, ToQString(entry.label));
        // Tool 1 becomes "c1059", so a button can be found by its control id.
        button->setObjectName(QStringLiteral("c%1").arg(entry.controlId));
        button->setIcon(ToolIcon(entry.iconId, entry.label));
        // A borrowed pointer: the page owns the button, and ForgetWindow clears this when the
        // window goes.
        entry.button = button;
        QObject::connect(button, &QAbstractButton::clicked, window, [this, i] { PressTool(i); });
    }
    // The current tool outlives the window, so new buttons must be brought in line with it.
    RefreshChecks();
    window_ = window;
    // Deleted with its owner: nothing may point at its buttons afterwards.
    QObject::connect(window, &QObject::destroyed, [this, window] {
        // DestroyWindow forgets the window before deleting it, so the test then fails and nothing
        // is cleared twice. It also keeps the end of an old window from wiping the pointers to a
        // newer one.
        if (window_ == window) ForgetWindow();
    });
    window->ShowWithOwner();
}

void CToolPalette::Raise() {
    // A palette that is hidden, or still waiting for its owner, is left alone.
    if (window_ != nullptr && window_->isVisible()) window_->raise();
}

// A null owner is only noted: an existing window stays under the parent it has.
void CToolPalette::SetOwner(QWidget* owner) {
    owner_ = owner;
    // A window made before its owner was known moves under it.
    if (window_ != nullptr && owner != nullptr && window_->parentWidget() != owner) {
        // The cast holds because window_ is only ever set to the PaletteWindow made in
        // CreateWindow.
        auto* window = static_cast<PaletteWindow*>(window_);
        // Read before hide(), which would make the answer false.
        const bool shown = window->isVisible();
        window->ForgetOwner();
        window->hide();
        // The flags are passed along because setParent without them resets them, and the palette
        // would become an ordinary child inside the owner instead of a window.
        window->setParent(owner, window->windowFlags());
        // ShowWithOwner also starts watching the new owner, and waits for it if it is not visible
        // yet.
        if (shown) window->ShowWithOwner();
    }
}

// Clears every pointer to the window and its controls but deletes nothing, so it serves both when
// Qt has destroyed the window and just before DestroyWindow does. The current tool, the owner and
// the factories stay, and WindowCreated answers false again.
void CToolPalette::ForgetWindow() {
    for (vzEditPaletteEntry& entry : EditorPalette()) entry.button = nullptr;
    zoomMoreButton = zoomLessButton = nothingButton = nullptr;
    zoomBox = nullptr;
    window_ = nullptr;
    created_ = false;
}

void CToolPalette::DestroyWindow() {
    // Kept aside because ForgetWindow clears window_. Forgetting comes before the delete so that
    // nothing reached during destruction finds pointers to half-destroyed buttons. Without a
    // window this deletes null, which does nothing.
    QWidget* window = window_;
    ForgetWindow();
    delete window;
    // A window created after this has no owner until SetOwner is called again.
    owner_ = nullptr;
}
