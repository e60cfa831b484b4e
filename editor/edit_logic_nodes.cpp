// The nodes of the core script classes and their settings dialogs.
#include "editor/edit_logic_nodes.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "editor/data_exchange.h"
#include "editor/edit_table_node.h"
#include "editor/settings_dialog.h"

namespace {
// Ties script game objects to their boxes in the editor: a node puts values of its game object on
// the box as text and lets the user change them in a dialog. Constructors call Describe for the
// first text, and an accepted EditSettings calls it again so that the box follows the new values;
// a cancelled one returns false before that. Comparison modes are stored as numbers but edited as
// operator text, so a pair of converters stands between the two. The volume events share one link
// rule and one dialog, while the player-car trigger sorts its links into lists of its own.
const char16_t* const kCountModes[] = {u"==", u"!=", u"<", u">", u"<=", u">=", u"%"};
constexpr int32_t kCountModeCount = 7;
}  // namespace

// The mode is the index into kCountModes, so the order of that table must stay as it is for stored
// modes to keep their meaning. The range test comes before the lookup: -1 or 7 takes entry 0
// instead of reading outside the table.
vzString CountModeToText(int32_t mode) { return kCountModes[mode >= 0 && mode < kCountModeCount ? mode : 0]; }

// Searches the table for an exact match and returns its position, so "<=" gives 4. Text that
// matches nothing, such as "=<" or an empty entry, gives 0 and thus becomes "==" without a
// message.
int32_t CountModeFromText(const vzString& text) {
    for (int32_t m = 0; m < kCountModeCount; ++m)
        if (text == kCountModes[m]) return m;
    return 0;
}

vzString CompareModeToText(int32_t mode) { return mode == 1 ? u"!=" : u"=="; }
int32_t CompareModeFromText(const vzString& text) { return text == u"!=" ? 1 : 0; }

// Only type 0 looks at the source's class; links of other types pass without the source being
// examined.
bool AcceptsEventLink(vzEditItem* source, int32_t type) {
    return type != 0 || GameClassOf(source) == names::vzVolumeTrigger.id;
}

// The dialog works on the caller's variable through the pointer, so mode must stay valid until Run
// returns. The result tells the caller whether to refresh its box.
bool EditReferMode(QWidget* parent, int32_t* mode) {
    vzSettingsDialog dialog(parent, QStringLiteral("Enter/Leave Event"));
    dialog.AddCheck32(1101, QStringLiteral("Refer to Target"), mode);
    return dialog.Run();
}

// -- Time, count, random, compare -----------------------------------------------------------------

vzEditTimeTrigger::vzEditTimeTrigger() : vzEditNodeOf<vzTimeTrigger>(u"vzEditTimeTrigger", 1) { Describe(); }

// Without a game object only the colours are set and the text line is left alone. Two decimals are
// shown, so a duration of 1.5 reads "Time: 1.50" and finer steps are not visible on the box.
void vzEditTimeTrigger::Describe() {
    SetLogicColours();
    if (game() != nullptr) lines.SetLine(Format("Time: %.2f", static_cast<double>(game()->duration)), 0);
}

bool vzEditTimeTrigger::EditSettings(QWidget* parent) {
    if (game() == nullptr) return false;
    vzSettingsDialog dialog(parent, QStringLiteral("Time Trigger"));
    dialog.AddLabel(QStringLiteral("Time Trigger Settings:"));
    dialog.AddFloat(1011, QStringLiteral("Time in seconds:"), &game()->duration);
    if (!dialog.Run()) return false;
    Describe();
    return true;
}

vzEditCountTrigger::vzEditCountTrigger() : vzEditNodeOf<vzCountTrigger>(u"vzEditCountTrigger", 3) { Describe(); }

void vzEditCountTrigger::Describe() {
    SetLogicColours();
    const vzCountTrigger* count = game();
    if (count == nullptr) return;
    lines.SetLine(Format("Operation: %s", CountModeToText(count->mode)), 0);
    lines.SetLine(Format("Initial Count: %d", count->initialCount), 1);
    lines.SetLine(Format("Max Count: %d", count->maxCount), 2);
}

bool vzEditCountTrigger::EditSettings(QWidget* parent) {
    vzCountTrigger* count = game();
    if (count == nullptr) return false;
    // The mode is a number in the game object but text in the dialog, so it passes through this
    // local string. The two counts need no conversion and are bound directly to their fields.
    vzString modeText = CountModeToText(count->mode);
    vzSettingsDialog dialog(parent, QStringLiteral("Count Trigger"));
    dialog.AddLabel(QStringLiteral("Count Trigger Settings"));
    dialog.AddText(1081, QStringLiteral("Mode"), &modeText);
    dialog.AddInt(1012, QStringLiteral("Initial Count"), &count->initialCount);
    dialog.AddInt(1013, QStringLiteral("Max Count"), &count->maxCount);
    if (!dialog.Run()) return false;
    // Converted only after an accepted dialog; a cancelled one leaves the stored mode as it was.
    count->mode = CountModeFromText(modeText);
    Describe();
    return true;
}

vzEditRandomTrigger::vzEditRandomTrigger() : vzEditNodeOf<vzRandomTrigger>(u"vzEditRandomTrigger", 1) { Describe(); }

void vzEditRandomTrigger::Describe() {
    SetLogicColours();
    if (game() != nullptr) lines.SetLine(Format("Count = %d", game()->pickCount), 0);
}

bool vzEditRandomTrigger::EditSettings(QWidget* parent) {
    if (game() == nullptr) return false;
    vzSettingsDialog dialog(parent, QStringLiteral("Dialog"));
    dialog.AddLabel(QStringLiteral("Random Trigger Settings"));
    dialog.AddInt(1006, QStringLiteral("Count"), &game()->pickCount);
    if (!dialog.Run()) return false;
    Describe();
    return true;
}

// Registers the addresses of lists inside the game object, so they hold only while that object
// lives. The numbers 1 to 3 are the link types under which the lists are reached, and the null
// test is needed because the addresses are taken through the pointer.
vzEditCompareTrigger::vzEditCompareTrigger() : vzEditNodeOf<vzCompareTrigger>(u"vzEditCompareTrigger", 3) {
    if (vzCompareTrigger* compare = game()) {
        RegisterLinkSlot(&compare->subjectSources, 1);
        RegisterLinkSlot(&compare->targetSources, 2);
        RegisterLinkSlot(&compare->alternateLinks, 3);
    }
    Describe();
}

void vzEditCompareTrigger::Describe() {
    SetLogicColours();
    if (game() != nullptr) lines.SetLine(Format("Operation: %s", CompareModeToText(game()->mode)), 0);
}

bool vzEditCompareTrigger::EditSettings(QWidget* parent) {
    vzCompareTrigger* compare = game();
    if (compare == nullptr) return false;
    vzString modeText = CompareModeToText(compare->mode);
    vzSettingsDialog dialog(parent, QStringLiteral("Compare Trigger"));
    dialog.AddLabel(QStringLiteral("Compare Trigger Settings"));
    dialog.AddText(1081, QStringLiteral("Mode"), &modeText);
    if (!dialog.Run()) return false;
    // Text other than exactly "!=" ends up as mode 0, so a mistyped operator reads "==" the next
    // time it is shown.
    compare->mode = CompareModeFromText(modeText);
    Describe();
    return true;
}

// -- Key trigger ----------------------------------------------------------------------------------

vzEditKeyTrigger::vzEditKeyTrigger() : vzEditNodeOf<vzKeyTrigger>(u"vzEditKeyTrigger", 2) { Describe(); }

// Keeps two parallel sequences while the dialog is open: the local key vector and the lines of the
// combo box. Line i stands for keys[i], so each change must be made to both at the same position.
bool vzEditKeyTrigger::EditSettings(QWidget* parent) {
    vzKeyTrigger* key = game();
    if (key == nullptr) return false;
    // The buttons change this copy, so cancelling drops the additions and deletions together.
    std::vector<int32_t> keys = key->keys;
    int32_t code = 0;
    vzSettingsDialog dialog(parent, QStringLiteral("Key trigger"));
    dialog.AddInt(1100, QString(), &code);
    auto* add = new QPushButton(QStringLiteral("Add selected"), &dialog);
    add->setObjectName(QStringLiteral("c1081"));
    auto* remove = new QPushButton(QStringLiteral("Delete selected"), &dialog);
    remove->setObjectName(QStringLiteral("c1080"));
    auto* list = new QComboBox(&dialog);
    list->setObjectName(QStringLiteral("c1088"));
    for (int32_t k : keys) list->addItem(QString::number(k));
    // QComboBox makes the first item added to an empty box current by itself. Clearing that means
    // "Delete selected" does nothing until the user picks a line.
    list->setCurrentIndex(-1);
    dialog.AddWidget(add);
    dialog.AddWidget(remove);
    dialog.AddWidget(list);
    // The handlers capture the locals by reference, which works because clicks arrive while Run is
    // still on the stack of this function.
    QObject::connect(add, &QPushButton::clicked, &dialog, [&] {
        // Reads the controls first, so that IntValue below sees what was just typed. The code is
        // then appended without looking for duplicates: adding 32 twice gives two entries and two
        // lines.
        if (!dialog.Exchange(true)) return;
        const int32_t typed = dialog.IntValue(1100);
        keys.push_back(typed);
        // Adding a line selects nothing.
        const int selected = list->currentIndex();
        list->addItem(QString::number(typed));
        // Puts back the selection from before the insert, which matters when the box was empty and
        // Qt has just selected the new line.
        list->setCurrentIndex(selected);
        dialog.Exchange(false);
    });
    QObject::connect(remove, &QPushButton::clicked, &dialog, [&] {
        const int index = list->currentIndex();
        // The index is -1 when no line is chosen; without this test the erase below would use an
        // iterator outside the vector.
        if (index < 0 || static_cast<size_t>(index) >= keys.size()) return;
        keys.erase(keys.begin() + index);
        list->removeItem(index);
        // Qt moves the selection to a neighbouring line after a removal. Clearing it keeps a
        // second click from deleting a key the user did not choose.
        list->setCurrentIndex(-1);
        dialog.Exchange(false);
    });
    if (!dialog.Run()) return false;
    key->keys = keys;
    Describe();
    return true;
}

// -- Volume events --------------------------------------------------------------------------------

template <class Event>
vzEditVolumeEvent<Event>::vzEditVolumeEvent(const char16_t* editName) : vzEditNodeOf<Event>(editName, 1) {
    // A virtual call in a constructor runs the version of the class being constructed, so this
    // sets the event's own text and colours.
    Describe();
}

template <class Event>
void vzEditVolumeEvent<Event>::Describe() {
    // The base class depends on Event, so its members are found only through this->; a bare name
    // would not be looked up there.
    this->SetActionColours();
    if (this->game() != nullptr) this->lines.SetLine(Format("Refer target = %s", BoolText(this->game()->mode != 0)), 0);
}

template <class Event>
bool vzEditVolumeEvent<Event>::AcceptsLinkFrom(vzEditItem* source, int32_t type) {
    return AcceptsEventLink(source, type);
}

template <class Event>
bool vzEditVolumeEvent<Event>::EditSettings(QWidget* parent) {
    // The null test must stay on the left: the right side forms the address of a member of the
    // game object.
    if (this->game() == nullptr || !EditReferMode(parent, &this->game()->mode)) return false;
    Describe();
    return true;
}

// The template's bodies are in this source file, so other files can link only against the
// instantiations named here. Using the template for another event class needs a further line.
template class vzEditVolumeEvent<vzEnterEvent>;
template class vzEditVolumeEvent<vzLeaveEvent>;

vzEditNearEvent::vzEditNearEvent() : vzEditNodeOf<vzNearEvent>(u"vzEditNearEvent", 1) { Describe(); }

void vzEditNearEvent::Describe() {
    SetActionColours();
    if (game() != nullptr) lines.SetLine(Format("Refer target = %s", BoolText(game()->mode != 0)), 0);
}

bool vzEditNearEvent::AcceptsLinkFrom(vzEditItem* source, int32_t type) { return AcceptsEventLink(source, type); }

bool vzEditNearEvent::EditSettings(QWidget* parent) {
    // Same order as in the enter and leave events: the game object is tested before the address of
    // its mode is taken.
    if (game() == nullptr || !EditReferMode(parent, &game()->mode)) return false;
    Describe();
    return true;
}

// -- Player-car trigger ---------------------------------------------------------------------------

vzEditPlayerCarTrigger::vzEditPlayerCarTrigger() : vzEditNodeOf<vzPlayerCarTrigger>(u"vzEditPlayerCarTrigger", 1) {
    Describe();
}

// Restricts only normal links, by the class of the target; a link of another type is accepted here
// whatever it points at.
bool vzEditPlayerCarTrigger::AcceptsLinkTo(vzEditItem* target, int32_t type) {
    if (type != 0) return true;
    const int32_t id = GameClassOf(target);
    return id == names::vzEnterEvent.id || id == names::vzLeaveEvent.id;
}

// Chooses the list for a link, and AddLink and ClearLink both go through it, so a link is looked
// for where it was put. Type 1 goes to lists[3] for a target of any class; type 0 goes to lists[0]
// for an enter event and lists[1] for a leave event. Null means there is no place for the link,
// and both callers then do nothing.
std::vector<int32_t>* vzEditPlayerCarTrigger::ListFor(vzEditItem* target, int32_t type) {
    vzPlayerCarTrigger* trigger = game();
    if (trigger == nullptr || target == nullptr) return nullptr;
    if (type == 1) return &trigger->lists[3];
    if (type != 0) return nullptr;
    const int32_t id = GameClassOf(target);
    if (id == names::vzEnterEvent.id) return &trigger->lists[0];
    if (id == names::vzLeaveEvent.id) return &trigger->lists[1];
    return nullptr;
}

// Stores the target's handle, not its pointer. Linking the same target twice stores the handle
// twice.
void vzEditPlayerCarTrigger::AddLink(vzEditItem* target, int32_t type) {
    if (std::vector<int32_t>* list = ListFor(target, type)) list->push_back(target->GameHandle());
}

void vzEditPlayerCarTrigger::ClearLink(vzEditItem* target, int32_t type) {
    std::vector<int32_t>* list = ListFor(target, type);
    if (list == nullptr) return;
    auto it = std::find(list->begin(), list->end(), target->GameHandle());
    // Removes one entry per call, the first that matches: clearing handle 7 from 7, 9, 7 leaves 9,
    // 7.
    if (it != list->end()) list->erase(it);
}

bool vzEditPlayerCarTrigger::EditSettings(QWidget* parent) {
    // The dialog's box belongs to no field: what is ticked is thrown away.
    int32_t unused = 0;
    if (!EditReferMode(parent, &unused)) return false;
    Describe();
    return true;
}

// -- Script parameter and entity cache ------------------------------------------------------------

vzEditScriptParameter::vzEditScriptParameter() : vzEditNodeOf<vzScriptParameter>(u"vzEditScriptParameter", 1) {
    Describe();
}

void vzEditScriptParameter::Describe() {
    SetActionColours();
    if (game() != nullptr) lines.SetLine(game()->name, 0);
}

bool vzEditScriptParameter::EditSettings(QWidget* parent) {
    if (game() == nullptr) return false;
    vzSettingsDialog dialog(parent, QStringLiteral("Script Parameter"));
    dialog.AddText(1097, QString(), &game()->name);
    if (!dialog.Run()) return false;
    Describe();
    return true;
}

vzEditEntityCache::vzEditEntityCache() : vzEditNodeOf<vzEntityCache>(u"vzEditEntityCache", 2) {
    // The entity cache is the one node in this file that sets this flag.
    freeLink = true;
    Describe();
}

// No field is bound to the dialog, so OK changes no value and the game object need not be tested
// for null.
bool vzEditEntityCache::EditSettings(QWidget* parent) {
    vzSettingsDialog dialog(parent, QStringLiteral("Dialog"));
    if (!dialog.Run()) return false;
    Describe();
    return true;
}
