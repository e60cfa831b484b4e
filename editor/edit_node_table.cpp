// The rows of the table-described node kinds: each kind's record in the mission file's order,
// its description lines, link slots, placement and settings dialog; and the shared name lists.
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "editor/data_exchange.h"
#include "editor/document.h"
#include "editor/edit_table_node.h"
#include "editor/settings_dialog.h"
#include "game/effects/entity_messages.h"
#include "game/modes/checkpoint.h"
#include "game/modes/mp_nodes.h"
#include "game/modes/race_finish.h"
#include "game/modes/rush_nodes.h"
#include "game/script/boss_node.h"
#include "game/script/camera_node.h"
#include "game/script/car_nodes.h"
#include "game/script/character_nodes.h"
#include "game/script/driver_nodes.h"
#include "game/script/entity_nodes.h"
#include "game/script/flow_nodes.h"
#include "game/script/item_nodes.h"
#include "game/script/ped_nodes.h"
#include "game/script/sound_nodes.h"
#include "game/script/spawn_nodes.h"
#include "game/script/target_nodes.h"
#include "game/script/text_nodes.h"
#include "game/taxi/dropoff.h"
#include "game/taxi/passenger_creation.h"
#include "game/taxi/rival_taxi.h"
#include "game/taxi/taxi_character.h"
#include "game/taxi/taxi_event.h"
#include "game/taxi/taxi_manager.h"
#include "game/world/path_graph.h"

namespace {

// The order of the literals matters to the lists at the end of the file: the description lines and
// combos pair them with integer record fields, so an entry's position is the number that a mission
// file stores. Add new names at the end; inserting one renames the values in existing files.
std::vector<vzString> Names(std::initializer_list<const char16_t*> items) {
    std::vector<vzString> out;
    for (const char16_t* item : items) out.emplace_back(item);
    return out;
}

// -- Lines and controls ---------------------------------------------------------------------------

vzLineRow Empty() { return vzLineRow{}; }
// The field argument is an index into the row's record fields, as in the helpers below. Without a
// format the row carries a null pointer, which rows such as the script link use to give the field
// with no caption of its own.
vzLineRow Text(int32_t field, const char* format = nullptr) { return {vzLineKind::Text, format, field}; }
vzLineRow IntLine(const char* format, int32_t field) { return {vzLineKind::Int, format, field}; }
vzLineRow FloatLine(const char* format, int32_t field) { return {vzLineKind::Float, format, field}; }
vzLineRow Flag(const char* format, int32_t field) { return {vzLineKind::Flag, format, field}; }
// For an integer field that picks one of a fixed set of names. The list is passed as a function,
// not as a vector, so the static lists are not built until something calls them.
vzLineRow Name(int32_t field, vzNameList names, const char* format = nullptr) {
    return {vzLineKind::Name, format, field, names};
}

// Link type 0 with field -1: the links go to the trigger's own list and not to a record field.
// KindRow gives this slot to every new row, so a row that assigns its own linkSlots has to repeat
// it to keep it.
vzSlotRow Own() { return {0, vzSlotKind::List, -1}; }
// Ties a link type to the record field that keeps the linked nodes. The field must be a
// RefListField, while Single and Replace below must point at a RefField. The type number and the
// field index are independent: the finish node, for example, maps type 1 to field 3.
vzSlotRow List(int32_t type, int32_t field) { return {type, vzSlotKind::List, field}; }
vzSlotRow Single(int32_t type, int32_t field) { return {type, vzSlotKind::Single, field}; }
vzSlotRow Replace(int32_t type, int32_t field) { return {type, vzSlotKind::Replace, field}; }
// A link type with no record field behind it, so the record has no place where such a link would
// be written.
vzSlotRow Nowhere(int32_t type) { return {type, vzSlotKind::Nowhere}; }

// The control number identifies the widget inside the dialog, and field says which record value it
// edits. The component picks one number of a value that has several: the sound's position uses
// field 3 with components 0, 1 and 2, and colours use 0 to 3.
vzControlRow C(vzControlKind kind, int32_t control, const char* label, int32_t field, int32_t component = 0) {
    return {kind, control, label, field, component};
}
vzControlRow Combo(int32_t control, const char* label, int32_t field, vzNameList names) {
    return {vzControlKind::Combo, control, label, field, 0, names};
}
// Opens a group of controls placed side by side. The controls that follow belong to it until
// RowEnd, so the two have to come in pairs within one list.
vzControlRow RowStart(const char* label = "") { return {vzControlKind::Row, 0, label}; }
vzControlRow RowEnd() { return {vzControlKind::RowEnd}; }

// Short names for the kinds used most in BuildRows; the rarer ones are spelled there through its
// alias K.
constexpr vzControlKind kInt = vzControlKind::Int;
constexpr vzControlKind kFloat = vzControlKind::Float;
constexpr vzControlKind kText = vzControlKind::Text;
constexpr vzControlKind kCheck = vzControlKind::Check;

// Takes the field by value and returns the marked copy, so it can wrap a field inside an
// initializer list. A transient field still occupies an index: controls address it like a saved
// one, and fields placed after it count it too.
vzRecordField Transient(vzRecordField field) {
    field.transient = true;
    return field;
}

// The from argument is the index of another field in the same record, whose value stands in when
// the file is too old to hold this one. In the camera record, fields 14, 15 and 16 take theirs
// from 11, 12 and 13, so an old file eases out the way it eases in.
vzRecordField Fallback(vzRecordField field, int32_t from) {
    field.fallbackField = from;
    return field;
}

// The order of the fields is the order in the mission file, and it also defines the indices used
// by the row's lines, slots, controls and placement. Adding a field in the middle therefore means
// renumbering those and giving the new field the data version it starts from.
vzNodeRow KindRow(const char16_t* editName, const vzRegName& game, std::vector<vzRecordField> fields) {
    vzNodeRow row;
    row.editName = editName;
    row.record.classId = game.id;
    row.record.fields = std::move(fields);
    row.linkSlots = {Own()};
    return row;
}

// Sets the three members that belong together. Nodes whose dialog needs code of its own do not use
// this; they set settings and customSettings themselves.
void Dialog(vzNodeRow& row, const char* caption, std::vector<vzControlRow> controls) {
    row.settings = vzSettingsKind::Dialog;
    row.caption = caption;
    row.controls = std::move(controls);
}

// -- Rush end game: two car lists edited in the dialog --------------------------------------------

// One side of the dialog: edit, "Add selected", the list and "Delete selected".
void CarListSide(vzSettingsDialog& dialog, const QString& title, int32_t editId, int32_t addId, int32_t listId,
                 int32_t deleteId, vzString* text, std::vector<vzString>* cars) {
    // The number given to the edit is also how the add button finds its text later, so both uses
    // go through editId.
    dialog.AddLabel(title);
    dialog.AddText(editId, QString(), text);
    auto* add = new QPushButton(QStringLiteral("Add selected"), &dialog);
    add->setObjectName(QStringLiteral("c%1").arg(addId));
    auto* list = new QComboBox(&dialog);
    list->setObjectName(QStringLiteral("c%1").arg(listId));
    // The combo box starts as a copy of the vector. From here on the two must change together and
    // in the same order, because the delete handler uses the combo box index as the vector index.
    list->addItems(ToQStringList(*cars));
    // Qt selects the first item when a combo box is filled. Clearing that makes the delete button
    // do nothing until the user picks a car.
    list->setCurrentIndex(-1);
    auto* remove = new QPushButton(QStringLiteral("Delete selected"), &dialog);
    remove->setObjectName(QStringLiteral("c%1").arg(deleteId));
    // The widgets and the vector are captured as pointers, so the caller's vector has to stay
    // where it is until the dialog has finished running.
    QObject::connect(add, &QPushButton::clicked, &dialog, [&dialog, editId, list, cars] {
        // Reads the controls into their bound variables first. If a control cannot be read, the
        // handler stops before either the vector or the list has changed, so they stay in step.
        if (!dialog.Exchange(true)) return;
        // The edit's text as it stands, even when empty.
        const vzString typed = dialog.TextValue(editId);
        // Neither empty nor repeated names are filtered out; a car typed twice gives two entries,
        // and deletion works by position, so each can be removed on its own.
        cars->push_back(typed);
        // Adding a line selects nothing.
        const int selected = list->currentIndex();
        // Adding to an empty combo box makes Qt move the selection from -1 to 0. The index saved
        // above undoes this: with no car selected before, none is selected after.
        list->addItem(ToQString(typed));
        list->setCurrentIndex(selected);
        // Shows the bound variables in the controls again. They were read at the start of the
        // handler, so what the user typed elsewhere in the dialog is kept.
        dialog.Exchange(false);
    });
    // Unlike the add handler, this one does not read the controls before it changes the list. It
    // needs only the selection.
    QObject::connect(remove, &QPushButton::clicked, &dialog, [&dialog, list, cars] {
        const int index = list->currentIndex();
        // With nothing selected the index is -1. The test for a negative value has to come first,
        // since the cast would turn -1 into a huge unsigned number.
        if (index < 0 || static_cast<size_t>(index) >= cars->size()) return;
        // Both removals use the index read before either took place. Taking currentIndex() again
        // after removeItem would give a different entry.
        cars->erase(cars->begin() + index);
        list->removeItem(index);
        // After a removal Qt selects a neighbouring item. Clearing the selection keeps a second
        // click from deleting that car as well.
        list->setCurrentIndex(-1);
        // The controls go back to their bound values, so an edit typed since the last exchange,
        // such as a half-entered car name, is replaced by the value behind it.
        dialog.Exchange(false);
    });
    // The buttons and the list sit under the edit.
    auto* holder = new QWidget(&dialog);
    // Adding the buttons and the list to this layout makes holder their parent instead of the
    // dialog. The pointers captured by the handlers stay valid, because reparenting does not
    // recreate a widget.
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(add);
    // The stretch factor of 1 gives the spare width to the list; the two buttons keep their
    // natural size.
    layout->addWidget(list, 1);
    layout->addWidget(remove);
    dialog.AddWidget(holder);
}

// The value indices follow the vzEditRushEndGame row: 0 to 2 are the numbers, 3 and 4 the car
// lists, 5 and 6 the flags. Returns true only when the user accepted the dialog.
bool RushEndGameSettings(vzEditTableNode& node, QWidget* parent) {
    vzSettingsDialog dialog(parent, QStringLiteral("Rush end game"));
    dialog.AddInt(1100, QStringLiteral("Respect"), &node.value(0).i);
    dialog.AddInt(1101, QStringLiteral("Money"), &node.value(1).i);
    dialog.AddInt(1102, QStringLiteral("Contacts"), &node.value(2).i);
    dialog.AddCheck(1033, QStringLiteral("Show highscores"), &node.value(5).b);
    dialog.AddCheck(1034, QStringLiteral("End game"), &node.value(6).b);
    // The dialog's own copies; only OK writes them back.
    std::vector<vzString> won = node.value(3).strings;
    // The lists need copies because the add and delete buttons change their vector at once, before
    // it is known whether the user will press OK.
    std::vector<vzString> lost = node.value(4).strings;
    // Variables for the two edits only; they are not part of the record. A name that was typed but
    // not added with the button is dropped when the dialog closes.
    vzString earnText, loseText;
    CarListSide(dialog, QStringLiteral("Earn car"), 1103, 1145, 1144, 1146, &earnText, &won);
    CarListSide(dialog, QStringLiteral("Lose car"), 1104, 1148, 1149, 1147, &loseText, &lost);
    if (!dialog.Run()) return false;
    // Assigned after Run has returned true, so cancelling leaves both car lists of the node as
    // they were.
    node.value(3).strings = won;
    node.value(4).strings = lost;
    node.Describe();
    return true;
}

// -- Create passenger: the event table and the times from the route --------------------------------

// The passenger creator's record: position, rotation, pedestrian type, skin, auto calculate, the
// four times and fares, twelve event pairs (message key, sound pattern), happiness, happiness
// scale and the destination source.
constexpr int32_t kPassengerEvents = 12;
// Nine fields come before the events, at indices 0 to 8. Event e then keeps its message key at 9 +
// 2e and its sound pattern at 10 + 2e, so event 3 uses 15 and 16.
constexpr int32_t kPassengerFirstEvent = 9;
// Works out as 9 + 2 * 12 = 33, right after the last event's sound pattern at 32. The happiness
// scale follows at 34.
constexpr int32_t kPassengerHappiness = kPassengerFirstEvent + 2 * kPassengerEvents;
// Works out as 33 + 2 = 35, the last field of the record. These constants must agree with the
// order in PassengerFields, since the dialog, the defaults and the link slot all find their values
// through them.
constexpr int32_t kPassengerDestination = kPassengerHappiness + 2;

// Built by code and not written out in the row because the event pairs repeat. The result has 36
// fields: nine fixed ones, 24 for the events, two for happiness and the destination reference.
std::vector<vzRecordField> PassengerFields() {
    std::vector<vzRecordField> fields = {Vec3Field(),       QuatField(),        StringField(),
                                         IntField(0, 39),   ByteField(0),       FloatField(60.0f),
                                         FloatField(90.0f), FloatField(100.0f), FloatField(150.0f)};
    // Files before data version 36 lack the first (start) pair; PassengerDefaults fills them.
    for (int32_t e = 0; e < kPassengerEvents; ++e) {
        // Only the start pair has a first data version. A 0 marks the other pairs as present in
        // files of any data version.
        const int32_t from = e == 0 ? 36 : 0;
        // The -1 and the empty pattern are only placeholders for a new node: PassengerDefaults,
        // set as the row's defaults function, overwrites all twelve pairs.
        fields.push_back(IntField(-1, from));
        fields.push_back(StringField(u"", from));
    }
    fields.push_back(FloatField(2.0f));
    fields.push_back(FloatField(1.0f));
    // The destination source has to stay last, at index 35, where kPassengerDestination and the
    // type 0 link slot expect it.
    fields.push_back(RefField());
    return fields;
}

// A new passenger creator's event pairs are the game's: a message variant drawn per event from
// the game's generator and the event's sound pattern.
void PassengerDefaults(std::vector<vzRecordValue>& values) {
    // Constructing this table makes the random draw, so it is built once per call and all twelve
    // pairs come from the same table. Two new passenger creators can get different messages.
    const vzPassengerEvents events;
    for (int32_t e = 0; e < kPassengerEvents; ++e) {
        // The values vector must already have its full size, because indexing it does not check
        // the range. Fields outside the event pairs keep the defaults from PassengerFields.
        values[static_cast<size_t>(kPassengerFirstEvent + 2 * e)].i = events.entries[e].message;
        values[static_cast<size_t>(kPassengerFirstEvent + 2 * e + 1)].s = events.entries[e].soundPattern;
    }
}

// Text and sound controls of the twelve events, in the table's order.
constexpr struct {
    // Entry e edits event pair e, so the order here must stay that of the record. The control
    // numbers themselves follow no pattern and cannot be computed from e.
    int32_t text, sound;
    // Three entries share the label "Player deliver". They are events 5, 6 and 7, which
    // TaxiEventNames lists as the good, average and bad delivery.
    const char* label;
} kPassengerEventControls[kPassengerEvents] = {
    {1146, 1157, "Start"},          {1145, 1152, "Player pickup"},  {1153, 1156, "Enemy pickup"},
    {1159, 1160, "Lose passenger"}, {1161, 1162, "Win passenger"},  {1171, 1172, "Player deliver"},
    {1181, 1182, "Player deliver"}, {1183, 1184, "Player deliver"}, {1177, 1178, "Enemy deliver"},
    {1185, 1186, "Failed player"},  {1187, 1188, "Failed enemy"},   {1189, 1190, "Failed mad"},
};

// Named because two functions use them: CreatePassengerSettings creates the edits under these
// numbers, and CalculateTimes reads and fills them by the same numbers.
constexpr int32_t kMinTimeControl = 1141;
constexpr int32_t kMaxTimeControl = 1142;

// "Calculate destination / normal times": with a destination source that answers its position,
// the route length to it (0.36 per unit, truncated) gives the minimum time n / 70 and the maximum
// n / 40. The two time edits are read first, so a typed time survives a source that does not
// answer; every other control shows again what the dialog opened with.
void CalculateTimes(vzSettingsDialog& dialog, vzEditTableNode& node) {
    // Reads just the two time edits into the node. If either does not hold a valid number, nothing
    // is calculated and the dialog stays as the user left it.
    if (!dialog.ExchangeOnly({kMinTimeControl, kMaxTimeControl}, true)) return;
    vzOrientation target;
    const int32_t source = node.value(kPassengerDestination).i;
    // A zero result means that no orientation came back, for instance because no destination is
    // linked. The target is then not used and both times stay as they were typed.
    if (QueryOrientation(EditorScene(), source, target) != 0) {
        // Field 0 is the passenger's own position, three floats in x, y, z order; the route is
        // measured from there to the destination.
        const float* p = node.value(0).f;
        const float distance = PathDistance(FirstPathGraph(), vzVec3{p[0], p[1], p[2]}, target.position);
        // For a route of 5000 units this gives 1800. The divisions below are integer ones, so the
        // minimum time is 1800 / 70 = 25 and the maximum 1800 / 40 = 45, both without their
        // fractions. A route of 100 units gives 36, and both times become 0.
        const int32_t n = static_cast<int32_t>(distance * 0.36f);
        dialog.SetFloatValue(kMinTimeControl, static_cast<float>(n / 70));
        dialog.SetFloatValue(kMaxTimeControl, static_cast<float>(n / 40));
    }
    // Runs whether or not the source answered, and brings all controls back in line with the
    // values behind them.
    dialog.Exchange(false);
}

// The controls are bound directly to the node's record values, by the indices laid out in
// PassengerFields. A change in the order of those fields has to be repeated here.
bool CreatePassengerSettings(vzEditTableNode& node, QWidget* parent) {
    vzSettingsDialog dialog(parent, QStringLiteral("Create passenger"));
    dialog.AddText(1139, QStringLiteral("Mesh"), &node.value(2).s);
    dialog.AddInt(1137, QStringLiteral("Color"), &node.value(3).i);
    dialog.AddCheck(1140, QStringLiteral("Auto calculate (Time/Far is per km)"), &node.value(4).b);
    dialog.AddFloat(kMinTimeControl, QStringLiteral("Min time"), &node.value(5).f[0]);
    dialog.AddFloat(kMaxTimeControl, QStringLiteral("Max time"), &node.value(6).f[0]);
    dialog.AddFloat(1143, QStringLiteral("Min fair"), &node.value(7).f[0]);
    dialog.AddFloat(1144, QStringLiteral("Max fair"), &node.value(8).f[0]);
    // Happiness and its scale sit behind the event pairs in the record, at 33 and 34, although the
    // dialog shows them before the events.
    dialog.AddFloat(1154, QStringLiteral("Happiness"), &node.value(kPassengerHappiness).f[0]);
    dialog.AddFloat(1155, QStringLiteral("Happiness scale"), &node.value(kPassengerHappiness + 1).f[0]);
    for (int32_t e = 0; e < kPassengerEvents; ++e) {
        const auto& c = kPassengerEventControls[e];
        const QString label = QString::fromLatin1(c.label);
        // Puts an event's message key and sound pattern side by side. The suffixes " text" and "
        // sound" tell the two controls apart, since they share the event's label.
        dialog.BeginRow(label);
        dialog.AddInt(c.text, label + QStringLiteral(" text"), &node.value(kPassengerFirstEvent + 2 * e).i);
        dialog.AddText(c.sound, label + QStringLiteral(" sound"), &node.value(kPassengerFirstEvent + 2 * e + 1).s);
        dialog.EndRow();
    }
    auto* calculate = new QPushButton(QStringLiteral("Calculate destination / normal times"), &dialog);
    calculate->setObjectName(QStringLiteral("c1080"));
    // Both references outlive the connection: the dialog is the connection's context object, and
    // the node belongs to the caller, which is waiting for this function to return.
    QObject::connect(calculate, &QPushButton::clicked, &dialog, [&dialog, &node] { CalculateTimes(dialog, node); });
    dialog.AddWidget(calculate);
    if (!dialog.Run()) return false;
    // The description line shows the mesh, which the dialog may have changed, so the lines are
    // rebuilt once the user accepts.
    node.Describe();
    return true;
}

// -- The rows -------------------------------------------------------------------------------------

std::vector<vzNodeRow> BuildRows() {
    using K = vzControlKind;
    // Each block below builds one row and moves it in. The bare numbers in its lines, slots,
    // controls and placement are positions in that block's field list, counted from 0. The second
    // argument of an int, byte, float or string field is the data version from which files contain
    // it.
    std::vector<vzNodeRow> rows;

    // Entity creation.
    {
        // A file of data version 10, for example, ends this record after the driver name at index
        // 8. Priority, colour, spot flag and boost then stay at 0.5, 0, 0 and 1.0.
        vzNodeRow s = KindRow(u"vzEditCreateCarTrigger", names::vzCreateCar,
                              {StringField(), Vec3Field(), QuatField(), Vec3Field(), FloatField(1000.0f, 3),
                               FloatField(1000.0f, 3), ByteField(0, 3), ByteField(0, 3), StringField(u"", 8),
                               FloatField(0.5f, 11), IntField(0, 26), ByteField(0, 28), FloatField(1.0f, 30)});
        s.lines = {Text(0, "Type: %s")};
        Dialog(s, "Create Car",
               {C(K::VehicleCombo, 1099, "Type", 0), C(K::VelocityZ, 1097, "Velocity ", 3), C(kFloat, 1100, "HP", 4),
                C(kFloat, 1102, "Max HP", 5), C(kCheck, 1036, "Turn on horn", 6), C(kCheck, 1038, "Turn on lights", 7),
                C(kText, 1103, "Driver", 8), C(kFloat, 1104, "Priority", 9), C(K::IntFromOne, 1137, "Color", 10),
                C(kCheck, 1039, "Allow spot", 11), C(kFloat, 1139, "Boost", 12)});
        s.placement = vzPlacementKind::Pose;
        // Position and rotation name the Vec3Field and the QuatField that hold the pose. They have
        // to move along if a field is ever inserted before them.
        s.position = 1;
        s.rotation = 2;
        s.answersOrientation = true;
        rows.push_back(std::move(s));
    }
    {
        // Fields the game gives no effect carry the dialog's settings: the weapon level, the
        // first path node and the spawn, path and rocket flags.
        vzNodeRow s = KindRow(u"vzEditCreateAIDriverTrigger", names::vzCreateAIDriver,
                              {RefListField(5), IntField(0), ByteField(0), ByteField(0), ByteField(0), ByteField(0),
                               StringField(), ByteField(0, 3), ByteField(0, 3), ByteField(0, 3),
                               FloatField(1000000.0f, 3), FloatField(1.0f, 3), RefListField(), ByteField(1, 7),
                               ByteField(1, 7), ByteField(0, 20), StringField(u"", 8), FloatField(0.5f, 11)});
        // The first two lines and the dialog describe the same fields in different words: field 3
        // is "Random spawn" here and "Spawn near target" in the dialog, and field 5 is likewise
        // the respawn flag.
        s.lines = {Flag("Random spawn: %s", 3), Flag("Random respawn: %s", 5), Flag("Follow path: %s", 2)};
        // Type 1 links are kept in field 0 and type 2 links in field 12. Type 3 can be linked but
        // has no field in the record.
        s.linkSlots = {Own(), List(1, 0), List(2, 12), Nowhere(3)};
        Dialog(
            s, "Create AI Driver",
            {C(kInt, 1100, "Weapon Level", 1), C(kText, 1101, "First Path Node", 6), C(kCheck, 1035, "Follow Path", 2),
             C(kCheck, 1033, "Spawn near target", 3), C(kCheck, 1037, "Respawn near target", 5),
             C(kCheck, 1034, "Spawn Rockets", 9), C(kCheck, 1036, "Turn on horn", 4),
             C(kCheck, 1038, "Turn on lights", 8), C(kCheck, 1039, "Non agressive", 7),
             C(kCheck, 1042, "Crush Traffic", 15), C(kCheck, 1040, "Allow weapon control", 13),
             C(kCheck, 1041, "Allow boost control", 14), C(kFloat, 1102, "Max Velocity", 10),
             C(kFloat, 1103, "Max Acceleration", 11), C(kText, 1105, "Driver", 16), C(kFloat, 1104, "Priority", 17)});
        rows.push_back(std::move(s));
    }
    {
        // Target, mode, start pose and FOV, end pose and FOV, three blend times, three ease-in
        // and three ease-out words (files before data version 35 hold only the ease-in words).
        vzNodeRow s = KindRow(
            u"vzEditCreateCameraTrigger", names::vzCreateCamera,
            {RefField(), IntField(13), Vec3Field(), QuatField(), FloatField(1.309f), Vec3Field(), QuatField(),
             FloatField(1.309f), FloatField(5.0f), FloatField(5.0f), FloatField(5.0f), IntField(0), IntField(0),
             IntField(0), Fallback(IntField(0, 35), 11), Fallback(IntField(0, 35), 12), Fallback(IntField(0, 35), 13)});
        s.lines = {IntLine("Mode: %d", 1), Empty(), Empty()};
        // Only the type 1 link, the camera's target, has a place in the record. Types 2 and 3 have
        // none.
        s.linkSlots = {Own(), Single(1, 0), Nowhere(2), Nowhere(3)};
        // Each blend row gathers three fields that lie apart in the record: the time, the ease-in
        // word and the ease-out word. For the position these are 8, 11 and 14, for the rotation 9,
        // 12 and 15, and for the FOV 10, 13 and 16.
        Dialog(s, "Create Camera",
               {C(kInt, 1101, "Mode", 1), C(K::Degrees, 1106, "Start FOV", 4), C(K::Degrees, 1108, "End FOV", 7),
                RowStart("Pos Blend"), C(kFloat, 1102, "", 8), C(kCheck, 1033, "Blend", 11),
                C(kCheck, 1036, "Blend", 14), RowEnd(), RowStart("Rot Blend"), C(kFloat, 1107, "", 9),
                C(kCheck, 1034, "Blend", 12), C(kCheck, 1037, "Blend", 15), RowEnd(), RowStart("FOV Blend"),
                C(kFloat, 1109, "", 10), C(kCheck, 1035, "Blend", 13), C(kCheck, 1038, "Blend", 16), RowEnd()});
        s.placement = vzPlacementKind::Camera;
        s.position = 2;
        s.rotation = 3;
        // The camera is the one row with a second pose. Fields 2 and 3 hold the start and 5 and 6
        // the end, each pair followed by its own FOV.
        s.endPosition = 5;
        s.endRotation = 6;
        rows.push_back(std::move(s));
    }
    {
        vzNodeRow s = KindRow(u"vzEditCreateSound", names::vzCreateSound,
                              {RefField(), StringField(), ByteField(0), Vec3Field(), FloatField(100.0f),
                               FloatField(1000.0f), ByteField(0), ByteField(0, 21)});
        s.lines = {Text(1), Flag("Spatial = %s", 2), Flag("Looped = %s", 6)};
        s.linkSlots = {Own(), Single(1, 0)};
        // The position is a single vector field, shown as three edits through components 0 to 2 of
        // field 3. The two distances are separate fields, 4 and 5.
        Dialog(s, "Create Sound",
               {C(kText, 1101, "", 1), C(kCheck, 1042, "Spatial", 2), RowStart("Position"), C(kFloat, 1104, "", 3, 0),
                C(kFloat, 1105, "", 3, 1), C(kFloat, 1106, "", 3, 2), RowEnd(), RowStart("Distances"),
                C(kFloat, 1102, "", 4), C(kFloat, 1103, "", 5), RowEnd(), C(kCheck, 1043, "Looped", 6),
                C(kCheck, 1044, "Special Volume", 7)});
        // Only a position is placed, as this record has no rotation field.
        s.placement = vzPlacementKind::Position;
        s.position = 3;
        rows.push_back(std::move(s));
    }
    {
        // Files before data version 15 have no rotation, so there the reference follows the
        // position directly. The row has no Dialog call, as its values come from placement and
        // from the link.
        vzNodeRow s = KindRow(u"vzEditTriggerTarget", names::vzTriggerTarget, {Vec3Field(), QuatField(15), RefField()});
        s.lines = {Empty()};
        s.linkSlots = {Own(), Single(1, 2)};
        s.placement = vzPlacementKind::Pose;
        s.position = 0;
        s.rotation = 1;
        rows.push_back(std::move(s));
    }

    // Events.
    {
        vzNodeRow s = KindRow(u"vzEditEntityKilledEvent", names::vzEntityKilledEvent, {IntField(0), IntField(0)});
        s.lines = {Flag("Refer killer = %s", 0)};
        // The second flag, "Check for all entities", can be seen only in this dialog; the
        // description line shows field 0 alone.
        Dialog(s, "Entity Killed Event",
               {C(kCheck, 1110, "Refer to Killer", 0), C(kCheck, 1101, "Check for all entities", 1)});
        rows.push_back(std::move(s));
    }

    // Pedestrians.
    {
        // The colour came with data version 39 but sits at index 1, between the type and the
        // position. In older files the position follows the type directly, so the field cannot
        // simply be moved to the end.
        vzNodeRow s = KindRow(u"vzEditCreatePed", names::vzCreatePed,
                              {StringField(), IntField(0, 39), Vec3Field(), QuatField(), IntField(0), StringField(),
                               FloatField(25.0f), FloatField(25.0f), RefField(), FloatField(0.35f, 12)});
        s.lines = {Text(0, "Type: %s"), Name(4, PedestrianModeNames, "Mode: %s")};
        s.linkSlots = {Own(), Single(2, 8)};
        Dialog(s, "Create Pedestrian",
               {C(K::PedestrianCombo, 1033, "Type", 0), Combo(1101, "Mode", 4, PedestrianModeNames),
                C(kText, 1104, "Animation", 5), C(kFloat, 1100, "HP", 6), C(kFloat, 1102, "Max HP", 7),
                C(kFloat, 1105, "Priority", 9), C(kInt, 1137, "Color", 1)});
        s.placement = vzPlacementKind::PedestrianPose;
        s.position = 2;
        s.rotation = 3;
        rows.push_back(std::move(s));
    }
    {
        // The fields mostly come as a check and the value it belongs to: 0 and 1 for the mode,
        // then 2 and 3, 4 and 5, 6 and 7, and 10 and 11 for the priority. The two link fields, 8
        // and 9, lie between them. Both priority fields start with data version 12, so neither
        // occurs without the other.
        vzNodeRow s = KindRow(
            u"vzEditModifyPed", names::vzModifyPed,
            {ByteField(0), IntField(0), ByteField(0), StringField(), ByteField(0), FloatField(25.0f), ByteField(0),
             FloatField(25.0f), RefField(), RefListField(), ByteField(0, 12), FloatField(0.35f, 12)});
        s.freeLink = true;
        s.lines = {Name(1, PedestrianModeNames, "Mode: %s")};
        // The types run against the record order: type 1 fills the list in field 9 and type 2 the
        // single reference in field 8.
        s.linkSlots = {Own(), List(1, 9), Replace(2, 8), Nowhere(3)};
        Dialog(s, "Modify Ped",
               {RowStart(),
                C(kCheck, 1033, "Mode", 0),
                Combo(1101, "", 1, PedestrianModeNames),
                RowEnd(),
                RowStart(),
                C(kCheck, 1034, "Animation", 2),
                C(kText, 1104, "", 3),
                RowEnd(),
                RowStart(),
                C(kCheck, 1035, "HP", 4),
                C(kFloat, 1100, "", 5),
                RowEnd(),
                RowStart(),
                C(kCheck, 1036, "MaxHP", 6),
                C(kFloat, 1102, "", 7),
                RowEnd(),
                RowStart(),
                C(kCheck, 1037, "Priority", 10),
                C(kFloat, 1105, "", 11),
                RowEnd()});
        rows.push_back(std::move(s));
    }

    // Script and presentation.
    {
        // Fade-in, hold, fade-out, colour, image, shader, then (from data version 2) a position
        // and two alignment words the game does not use, then (from 14) the effects-volume flag.
        vzNodeRow s = KindRow(u"vzEditScreenImage", names::vzScreenImage,
                              {FloatField(0.5f), FloatField(10000.0f), FloatField(0.5f), ColourField(), StringField(),
                               StringField(u"vzSprite_Alpha.VZS"), FloatField(0.0f, 2), FloatField(0.0f, 2),
                               IntField(18, 2), IntField(18, 2), ByteField(1, 14)});
        s.lines = {Text(4, "Image: %s"), FloatLine("Wait: %.2f", 1)};
        // Fields 6 to 9, the position and alignment words, get no control. They stay in the record
        // all the same, because the effects-volume flag at index 10 comes after them in the file.
        Dialog(s, "Screen Image",
               {C(kFloat, 1100, "Fade in:", 0), C(kFloat, 1101, "Wait:", 1), C(kFloat, 1102, "Fade out:", 2),
                RowStart("Color:"), C(K::Colour, 1103, "", 3, 0), C(K::Colour, 1104, "", 3, 1),
                C(K::Colour, 1105, "", 3, 2), C(K::Colour, 1106, "", 3, 3), RowEnd(), C(kText, 1111, "Image", 4),
                C(kText, 1112, "Shader", 5), C(kCheck, 1033, "Link FX Volume", 10)});
        rows.push_back(std::move(s));
    }
    {
        // The scalar comes first in the record, then fade-in, wait and fade-out, which is also the
        // order of the controls.
        vzNodeRow s = KindRow(u"vzEditTimeScalar", names::vzTimeScalar,
                              {FloatField(1.0f), FloatField(0.5f), FloatField(10.0f), FloatField(0.5f)});
        s.freeLink = true;
        s.lines = {FloatLine("Scalar = %.2f", 0), FloatLine("Wait = %.2f", 2)};
        Dialog(s, "Time Scalar",
               {C(kFloat, 1103, "Scalar", 0), C(kFloat, 1100, "Fade in:", 1), C(kFloat, 1101, "Wait:", 2),
                C(kFloat, 1102, "Fade out:", 3)});
        rows.push_back(std::move(s));
    }
    {
        // The second flag has neither a line nor a control; it is carried in the record with a
        // default of 1.
        vzNodeRow s = KindRow(u"vzEditScriptClean", names::vzScriptClean, {ByteField(1), ByteField(1)});
        s.freeLink = true;
        s.lines = {Flag("CleanWorld = %s", 0)};
        Dialog(s, "Script Clean", {C(kCheck, 1042, "Clean World", 0)});
        rows.push_back(std::move(s));
    }
    {
        vzNodeRow s = KindRow(u"vzEditScriptLink", names::vzScriptLink, {StringField()});
        s.freeLink = true;
        s.lines = {Text(0)};
        Dialog(s, "Script Link", {C(kText, 1100, "", 0)});
        rows.push_back(std::move(s));
    }
    {
        // The byte at index 2, present from data version 17, is part of the record but not of the
        // dialog. The control item row below has the same kind of byte at index 4.
        vzNodeRow s = KindRow(u"vzEditGiveItem", names::vzGiveItem, {RefListField(), IntField(0), ByteField(0, 17)});
        s.freeLink = true;
        s.lines = {Name(1, ItemKindNames)};
        s.linkSlots = {Own(), List(1, 0)};
        Dialog(s, "Give Item", {Combo(1083, "", 1, ItemKindNames)});
        rows.push_back(std::move(s));
    }
    {
        // The defaults 2 and 1 select "Weapon" and "Start" from the two name lists, so a change in
        // the order of those lists also changes what a new node does.
        vzNodeRow s = KindRow(u"vzEditControlItem", names::vzControlItem,
                              {RefListField(), IntField(2), IntField(1), RefField(), ByteField(0, 17)});
        s.freeLink = true;
        s.lines = {Name(1, ControlledItemNames), Name(2, ControlActionNames)};
        s.linkSlots = {Own(), List(1, 0), Single(2, 3)};
        Dialog(s, "Control Item", {Combo(1083, "", 1, ControlledItemNames), Combo(1084, "", 2, ControlActionNames)});
        rows.push_back(std::move(s));
    }

    // Multiplayer and rush.
    {
        // Close to the vzCreateCar record but with no type and no pose, so the row sets no
        // placement. All indices differ from that row: HP, for instance, is field 1 here and field
        // 4 there.
        vzNodeRow s = KindRow(u"vzEditMPCreateCar", names::vzMPCreateCar,
                              {Vec3Field(), FloatField(1000.0f), FloatField(1000.0f), ByteField(0), ByteField(0),
                               StringField(), FloatField(0.5f), ByteField(0), RefListField()});
        s.lines = {Flag("RandomLocations = %s", 7)};
        s.linkSlots = {Own(), List(1, 8)};
        Dialog(s, "MP Create Car",
               {C(K::VelocityZ, 1097, "Velocity ", 0), C(kFloat, 1100, "HP", 1), C(kFloat, 1102, "Max HP", 2),
                C(kCheck, 1036, "Turn on horn", 3), C(kCheck, 1038, "Turn on lights", 4), C(kText, 1103, "Driver", 5),
                C(kFloat, 1104, "Priority", 6), C(kCheck, 1039, "Random Locations", 7)});
        rows.push_back(std::move(s));
    }
    {
        vzNodeRow s = KindRow(u"vzEditMPScoreMenu", names::vzMPScoreMenu, {RefListField()});
        s.lines = {Empty()};
        s.linkSlots = {Own(), List(1, 0)};
        rows.push_back(std::move(s));
    }
    {
        vzNodeRow s =
            KindRow(u"vzEditMPAction", names::vzMPAction, {RefListField(19), RefField(), IntField(0), IntField(1)});
        s.freeLink = true;
        s.lines = {Name(2, MPActionNames)};
        s.linkSlots = {Own(), List(1, 0), Single(2, 1)};
        // The second control has no label. It edits the number in field 3, which is 1 for a new
        // node.
        Dialog(s, "MP Action", {Combo(1033, "", 2, MPActionNames), C(kInt, 1101, "", 3)});
        rows.push_back(std::move(s));
    }
    {
        // Files before data version 24 end after the "Allow AI" flag, and those before 32 have no
        // AI name. The defaults 1 and 0 apply there.
        vzNodeRow s = KindRow(u"vzEditRushCreatePlayer", names::vzRushCreatePlayer,
                              {StringField(u"Player 1"), ByteField(1), ByteField(1, 24), IntField(0, 32)});
        s.freeLink = true;
        s.lines = {Empty(), Empty()};
        Dialog(s, "Create Rush Player",
               {C(kText, 1097, "Name", 0), C(kCheck, 1033, "Allow AI", 1), C(kCheck, 1034, "Allow Carselect", 2),
                C(kInt, 1098, "AI Name", 3)});
        rows.push_back(std::move(s));
    }
    {
        // Respect, money, contacts, the cars won, the cars lost, then (from data version 37) the
        // high-score and end-of-story flags.
        vzNodeRow s = KindRow(u"vzEditRushEndGame", names::vzRushEndGame,
                              {IntField(0), IntField(0), IntField(0), StringListField(), StringListField(),
                               ByteField(1, 37), ByteField(0, 37)});
        s.freeLink = true;
        s.lines = {Empty(), Empty()};
        s.settings = vzSettingsKind::Dialog;
        // The two car lists need buttons that act while the dialog is open, which a list of
        // control rows does not express, so a function builds this dialog.
        s.customSettings = RushEndGameSettings;
        rows.push_back(std::move(s));
    }
    {
        vzNodeRow s = KindRow(u"vzEditRushStart", names::vzRushStart, {RefListField()});
        s.lines = {Empty(), Empty(), Empty()};
        // The single list in the record belongs to link type 2; type 1 is not offered by this row.
        s.linkSlots = {Own(), List(2, 0)};
        s.settings = vzSettingsKind::Silent;
        rows.push_back(std::move(s));
    }

    // Race and boss.
    {
        vzNodeRow s = KindRow(u"vzEditCheckpoint", names::vzCheckpoint,
                              {Vec3Field(), QuatField(), StringField(u"Checkpoint.VZM"), StringField(u"Checkpoint.WAV"),
                               StringField(u"Checkpoint.VZT"), ByteField(0), ByteField(0), ByteField(0),
                               FloatField(20.0f, 23), RefListField(0, 23)});
        s.freeLink = true;
        // The time is field 8 because it joined the record with data version 23, after the three
        // flags. Older files give a checkpoint 20 seconds' worth of the same field by default,
        // shown as "Time = 20.00".
        s.lines = {FloatLine("Time = %.2f", 8), Flag("Hidden = %s", 6)};
        s.linkSlots = {Own(), List(3, 9)};
        Dialog(s, "Checkpoint",
               {C(kText, 1101, "Mesh", 2), C(kText, 1103, "Sound", 3), C(kText, 1102, "HUD", 4),
                C(kCheck, 1033, "Always Visible", 5), C(kFloat, 1120, "Time", 8), C(kCheck, 1034, "Hidden", 6),
                C(kCheck, 1035, "Silent", 7)});
        s.placement = vzPlacementKind::Pose;
        s.position = 0;
        s.rotation = 1;
        rows.push_back(std::move(s));
    }
    {
        // Lap count, then the alternate, target and subject lists.
        vzNodeRow s =
            KindRow(u"vzEditFinish", names::vzFinish, {IntField(1), RefListField(), RefListField(), RefListField()});
        s.freeLink = true;
        s.lines = {Empty(), Empty()};
        // Types and fields run in opposite directions. The record stores alternate, target and
        // subject at 1, 2 and 3, so type 1 is the subject, type 2 the target and type 3 the
        // alternate.
        s.linkSlots = {Own(), List(1, 3), List(2, 2), List(3, 1)};
        Dialog(s, "Finish", {C(kInt, 1119, "LapCount", 0)});
        rows.push_back(std::move(s));
    }
    {
        vzNodeRow s = KindRow(u"vzEditSpawnBoss", names::vzSpawnBoss,
                              {StringField(u"Chopper"), Vec3Field(), QuatField(), RefField(), RefListField(29)});
        s.lines = {Text(0)};
        s.linkSlots = {Own(), Replace(1, 3), List(2, 4)};
        Dialog(s, "Dialog", {C(kText, 1097, "", 0)});
        s.placement = vzPlacementKind::Pose;
        s.position = 1;
        s.rotation = 2;
        rows.push_back(std::move(s));
    }

    // Characters and drivers.
    {
        // The weapon index is the character parameter; "Spawn" places the character.
        vzNodeRow s = KindRow(u"vzEditCreateCharacter", names::vzCreateCharacter,
                              {StringField(), IntField(0), FloatField(150.0f), FloatField(150.0f), Vec3Field(),
                               QuatField(), ByteField(0, 10)});
        s.freeLink = true;
        s.lines = {Text(0)};
        Dialog(s, "Create Character",
               {C(kText, 1097, "Name", 0), Combo(1111, "Weapon type", 1, CharacterWeaponNames),
                C(kFloat, 1100, "HP", 2), C(kFloat, 1102, "Max HP", 3), C(kCheck, 1112, "Spawn", 6)});
        s.placement = vzPlacementKind::Pose;
        s.position = 4;
        s.rotation = 5;
        rows.push_back(std::move(s));
    }
    {
        // The game class saves nothing beyond the trigger itself, so the record is empty. The
        // dialog still exists but has no controls; the same goes for vzEditModCharacter below.
        vzNodeRow s = KindRow(u"vzEditCreateCharacterAI", names::vzCreateCharacterAI, {});
        s.freeLink = true;
        s.lines = {Empty()};
        Dialog(s, "Dialog", {});
        rows.push_back(std::move(s));
    }
    {
        vzNodeRow s = KindRow(u"vzEditModCharacter", names::vzModifyCharacter, {});
        s.freeLink = true;
        s.lines = {Empty()};
        Dialog(s, "Dialog", {});
        rows.push_back(std::move(s));
    }
    {
        // Files before data version 9 hold a pair of references in place of the list.
        vzRecordField targets = RefListField(9);
        targets.oldPair = true;
        vzNodeRow s = KindRow(u"vzEditCreateDriverTrigger", names::vzCreateHumanDriver, {targets});
        s.lines = {Empty()};
        s.linkSlots = {Own(), List(1, 0)};
        rows.push_back(std::move(s));
    }
    {
        vzNodeRow s = KindRow(u"vzEditDestroyAIDriver", names::vzDestroyAIDriver, {ByteField(0)});
        s.lines = {Flag("Keep Car : %s", 0)};
        Dialog(s, "Dialog", {C(kCheck, 1033, "Keep Car", 0)});
        rows.push_back(std::move(s));
    }
    {
        // The default damage type 3 is "Hit" in DamageTypeNames. In the slots, type 1 sets the
        // single reference in field 1 and type 2 adds to the list in field 0.
        vzNodeRow s = KindRow(u"vzEditHurtEntity", names::vzHurtEntity,
                              {RefListField(), RefField(), IntField(3), FloatField(0.0f)});
        s.freeLink = true;
        s.lines = {FloatLine("Damage = %.2f", 3)};
        s.linkSlots = {Own(), Replace(1, 1), List(2, 0)};
        Dialog(s, "Hurt Entity", {C(kFloat, 1100, "Damage", 3), Combo(1033, "Type", 2, DamageTypeNames)});
        rows.push_back(std::move(s));
    }

    // Presentation.
    {
        vzNodeRow s =
            KindRow(u"vzEditCreateTextMessage", names::vzCreateTextMessage, {StringField(), IntField(0), ByteField(1)});
        s.lines = {Text(0, "Icon: %s"), IntLine("Key: %d", 1), Flag("Absolute: %s", 2)};
        Dialog(s, "Create Text Message",
               {C(kText, 1100, "Icon Name", 0), C(kInt, 1101, "Key", 1), C(kCheck, 1033, "Absolute", 2)});
        rows.push_back(std::move(s));
    }
    {
        // Neither a record nor a dialog: the node has only its links and its box.
        vzNodeRow s = KindRow(u"vzEditCutSceneBars", names::vzCutSceneBars, {});
        s.freeLink = true;
        s.lines = {Empty()};
        rows.push_back(std::move(s));
    }
    {
        // Image, colour, element, text mode, the target nodes.
        vzNodeRow s = KindRow(u"vzEditHUDLink", names::vzHUDLink,
                              {StringField(), ColourField(), IntField(2), IntField(0), RefListField()});
        s.lines = {Text(0), Name(2, HudElementNames), Name(3, HudModeNames)};
        s.linkSlots = {Own(), List(1, 4)};
        Dialog(s, "HUD Link",
               {Combo(1033, "", 2, HudElementNames), Combo(1101, "", 3, HudModeNames), RowStart("Color:"),
                C(K::Colour, 1103, "", 1, 0), C(K::Colour, 1104, "", 1, 1), C(K::Colour, 1105, "", 1, 2),
                C(K::Colour, 1106, "", 1, 3), RowEnd(), C(kText, 1111, "Image", 0)});
        s.placement = vzPlacementKind::Ignore;
        rows.push_back(std::move(s));
    }
    {
        vzNodeRow s = KindRow(u"vzEditLoadSky", names::vzLoadSky, {StringField()});
        s.lines = {Text(0)};
        Dialog(s, "Load Sky", {C(kText, 1097, "", 0)});
        rows.push_back(std::move(s));
    }
    {
        // Track and volume are saved; the immediate stop lives only in the editor's node.
        vzNodeRow s =
            KindRow(u"vzEditPlayMusic", names::vzPlayMusic, {StringField(), FloatField(1.0f), Transient(ByteField(0))});
        s.lines = {Text(0)};
        // The check box edits the transient field through its index, 2, just as the other two
        // controls edit saved fields.
        Dialog(s, "Play Music",
               {C(kText, 1097, "", 0), C(K::TrackBar, 1113, "", 1), C(kCheck, 1033, "Immediate Stop", 2)});
        rows.push_back(std::move(s));
    }
    {
        vzNodeRow s =
            KindRow(u"vzEditShowModel", names::vzShowModel,
                    {StringField(u"Models\\Arrow.VZM"), ByteField(0), RefListField(16), Vec3Field(), QuatField()});
        s.freeLink = true;
        s.lines = {Text(0), Flag("Collision = %s", 1)};
        s.linkSlots = {Own(), List(1, 2)};
        Dialog(s, "Show Model", {C(kText, 1100, "", 0), C(kCheck, 1033, "Collision", 1)});
        // The pose lies at the end of this record, in fields 3 and 4, behind the target list.
        s.placement = vzPlacementKind::Pose;
        s.position = 3;
        s.rotation = 4;
        rows.push_back(std::move(s));
    }
    {
        vzNodeRow s = KindRow(u"vzEditTextNote", names::vzTextNote, {StringField(u"Text")});
        // The only row marked as logic; the other rows keep the member's default.
        s.logic = true;
        s.lines = {Text(0)};
        Dialog(s, "Text note:", {C(K::MultiLine, 1000, "Change the text of this note:", 0)});
        rows.push_back(std::move(s));
    }
    {
        // Success, then silent.
        vzNodeRow s = KindRow(u"vzEditEndGame", names::vzEndGame, {ByteField(0), ByteField(0)});
        // The lines and the dialog show "Silent" first, while the record holds success at 0 and
        // silent at 1. The indices are therefore swapped on purpose and must not be put in
        // sequence.
        s.lines = {Flag("Silent : %s", 1), Flag("Success : %s", 0)};
        Dialog(s, "Dialog", {C(kCheck, 1033, "Silent", 1), C(kCheck, 1034, "Succes", 0)});
        rows.push_back(std::move(s));
    }

    // Population and removal.
    for (const bool traffic : {false, true}) {
        // Traffic and pedestrians share one layout and differ only in names and distances. Traffic
        // spawns in at 1500 and is removed at 2000, pedestrians at 3000 and 3500, so both are
        // removed 500 beyond the spawn distance.
        vzNodeRow s =
            KindRow(traffic ? u"vzEditSpawnTraffic" : u"vzEditSpawnPedestrians",
                    traffic ? names::vzSpawnTraffic : names::vzSpawnPedestrians,
                    {RefListField(), FloatField(traffic ? 1500.0f : 3000.0f), FloatField(1000.0f),
                     FloatField(traffic ? 2000.0f : 3500.0f), IntField(64), IntField(0), ByteField(1), ByteField(1)});
        s.lines = {IntLine("Count = %d", 4)};
        Dialog(s, "Spawn Traffic",
               {C(kFloat, 1100, "Spawn In", 1), C(kFloat, 1101, "Spawn Out", 2), C(kFloat, 1102, "Remove", 3),
                C(kInt, 1103, "Count", 4), C(kInt, 1033, "Type", 5), C(kCheck, 1034, "Full Start", 6),
                C(kCheck, 1036, "Instant Empty", 7)});
        rows.push_back(std::move(s));
    }
    {
        vzNodeRow s = KindRow(u"vzEditDestroyEntity", names::vzDestroyEntity, {});
        s.freeLink = true;
        s.lines = {Empty()};
        rows.push_back(std::move(s));
    }
    {
        vzNodeRow s = KindRow(u"vzEditDestroySound", names::vzDestroySound, {});
        s.lines = {Empty()};
        rows.push_back(std::move(s));
    }

    // Taxi.
    {
        // Target cash, auto finish (from data version 38), failure links, subject links.
        vzNodeRow s = KindRow(u"vzEditTaxiManager", names::vzTaxiManager,
                              {IntField(-1), ByteField(1, 38), RefListField(), RefListField()});
        s.lines = {IntLine("TargetCash = %d", 0)};
        // Type 1 links are the subjects in field 3, and type 3 links are the failure targets in
        // field 2. No slot uses type 2.
        s.linkSlots = {Own(), List(1, 3), List(3, 2)};
        Dialog(s, "Taxi Event", {C(kInt, 1143, "", 0), C(kCheck, 1033, "Auto Finish", 1)});
        rows.push_back(std::move(s));
    }
    {
        vzNodeRow s = KindRow(u"vzEditTaxiEvent", names::vzTaxiEvent, {IntField(0)});
        s.lines = {IntLine("Type = %d", 0)};
        // The one row that sets a link rule. Its counterpart is the passenger creator's type 1
        // slot, whose list holds the taxi events that receive the passengers' events.
        s.acceptFrom = vzLinkRule::PassengerSubject;
        Dialog(s, "Taxi Event", {Combo(1033, "", 0, TaxiEventNames)});
        rows.push_back(std::move(s));
    }
    {
        // Pursuit, no passengers (from data version 40), max accel, max vel, aggressiveness,
        // subject links, target links.
        vzNodeRow s = KindRow(u"vzEditCreateTaxiDriver", names::vzCreateTaxiDriver,
                              {ByteField(1), ByteField(0, 40), FloatField(1.0f), FloatField(500.0f), FloatField(1.0f),
                               RefListField(), RefListField()});
        s.lines = {Empty()};
        // The "no passengers" flag was put in at index 1, so from data version 40 on the
        // accelerations and the link lists lie one place further back; 5 and 6 count that flag.
        s.linkSlots = {Own(), List(1, 5), List(2, 6)};
        Dialog(
            s, "Create Taxi Driver",
            {C(kCheck, 1033, "Pursuit after player pickup", 0), C(kFloat, 1100, "Max Accel", 2),
             C(kFloat, 1101, "Max Vel", 3), C(kFloat, 1102, "Agressiveness", 4), C(kCheck, 1034, "No passengers", 1)});
        rows.push_back(std::move(s));
    }
    {
        vzNodeRow s = KindRow(u"vzEditTaxiCharacter", names::vzTaxiCharacter, {StringField()});
        s.lines = {Text(0)};
        Dialog(s, "Taxi Character", {C(kText, 1097, "", 0)});
        rows.push_back(std::move(s));
    }
    {
        // Type 0 is the destination source; the trigger's own list (the taxi events that get the
        // passengers' events) is the subject slot.
        vzNodeRow s = KindRow(u"vzEditCreatePassenger", names::vzCreatePassenger, PassengerFields());
        // Runs in addition to the per-field defaults, since a random draw cannot be written as a
        // constant in the field list.
        s.record.defaults = PassengerDefaults;
        s.freeLink = true;
        s.lines = {Text(2)};
        // Replaces the slot from KindRow without repeating Own(), because type 0 is taken by the
        // destination here. The -1 still means the trigger's own list, now reached through type 1.
        s.linkSlots = {Replace(0, kPassengerDestination), {1, vzSlotKind::List, -1}};
        s.settings = vzSettingsKind::Dialog;
        s.customSettings = CreatePassengerSettings;
        s.placement = vzPlacementKind::Pose;
        s.position = 0;
        s.rotation = 1;
        s.answersOrientation = true;
        rows.push_back(std::move(s));
    }
    {
        // Position, rotation, name key, model, fare scale, failure targets. The HUD edit is
        // exchanged with nothing (the HUD texture is fixed and not saved).
        vzNodeRow s = KindRow(u"vzEditDropoff", names::vzDropoff,
                              {Vec3Field(), QuatField(), IntField(-1), StringField(u"Models\\Droppoint.VZM"),
                               FloatField(1.0f), RefListField()});
        s.freeLink = true;
        s.lines = {IntLine("Name = %d", 2)};
        s.linkSlots = {Own(), List(3, 5)};
        // The inert control carries field -1, as no record value stands behind it. The name and
        // the fare scale follow the mesh in the dialog but lie on either side of it in the record.
        Dialog(s, "Dropoff",
               {C(kText, 1101, "Mesh", 3), C(vzControlKind::Inert, 1102, "HUD", -1), C(kInt, 1097, "Name", 2),
                C(kFloat, 1142, "FairScale", 4)});
        s.placement = vzPlacementKind::Pose;
        s.position = 0;
        s.rotation = 1;
        rows.push_back(std::move(s));
    }
    return rows;
}

}  // namespace

namespace {

template <class Game>
vzMadeGamePart MakeEditPart(vzEditNode* node) {
    // The part starts out knowing its node and calls PartGone on it from its destructor. Whoever
    // deletes the part while tearing down the node has to clear owner first, as vzEditNodeOf does.
    auto* part = new vzEditPart<Game>(node);
    // The same object is given twice. A vzEditPart has two bases, its game class and
    // vzEditPartOwner, and a pointer to one cannot be turned into the other without knowing the
    // game class, which only this template knows.
    return vzMadeGamePart{part, part};
}

using vzGamePartMaker = vzMadeGamePart (*)(vzEditNode*);

// Expands to one pair per class: its id and the MakeEditPart made for it. Naming a class in the
// template arguments is all that is needed to add it.
template <class... Games>
std::vector<std::pair<int32_t, vzGamePartMaker>> GamePartMakers() {
    return {{Games::ClassId(), &MakeEditPart<Games>}...};
}

}  // namespace

// Finds the maker by class id and lets it create the part for the node. A new row in BuildRows
// also needs its game class in this list, or its id finds no maker here.
vzMadeGamePart MakeGamePart(int32_t classId, vzEditNode* node) {
    // The game classes of the table's kinds: a file is read by the game class's own Load, so the
    // node holds what the game would (the HUD link's element and text mode folded into range).
    static const std::vector<std::pair<int32_t, vzGamePartMaker>> makers =
        GamePartMakers<vzCreateCar, vzCreateAIDriver, vzCreateCamera, vzTriggerTarget, vzCreatePed, vzModifyPed,
                       vzCreateSound, vzDestroySound, vzPlayMusic, vzEntityKilledEvent, vzScreenImage, vzTimeScalar,
                       vzScriptClean, vzScriptLink, vzGiveItem, vzControlItem, vzMPCreateCar, vzMPScoreMenu, vzMPAction,
                       vzRushCreatePlayer, vzRushEndGame, vzRushStart, vzCheckpoint, vzFinish, vzSpawnBoss,
                       vzCreateCharacter, vzCreateCharacterAI, vzModifyCharacter, vzCreateHumanDriver,
                       vzDestroyAIDriver, vzHurtEntity, vzCreateTextMessage, vzCutSceneBars, vzHUDLink, vzLoadSky,
                       vzShowModel, vzTextNote, vzEndGame, vzSpawnPedestrians, vzSpawnTraffic, vzDestroyEntity,
                       vzTaxiManager, vzTaxiEvent, vzCreateTaxiDriver, vzTaxiCharacter, vzCreatePassenger, vzDropoff>();
    // A plain search in list order; the first entry with the id wins, so a class listed twice
    // would do no harm.
    for (const auto& [id, make] : makers)
        if (id == classId) return make(node);
    // An id outside the list gives an empty result and no part is created, so the caller has to
    // test for that before using it.
    return vzMadeGamePart{};
}

// The rows are built on the first call, not at program start, so they do not depend on the order
// in which other static objects are set up. They are then never changed, and references to a row
// stay valid while the program runs normally.
const std::vector<vzNodeRow>& NodeRows() {
    static const std::vector<vzNodeRow> rows = BuildRows();
    return rows;
}

// -- Name lists -----------------------------------------------------------------------------------

const std::vector<vzString>& PedestrianModeNames() {
    // Shared by the pedestrian creator and vzEditModifyPed; both store the position in this list,
    // so 0 is "Idle" and 3 is "Dead".
    static const std::vector<vzString> names = Names({u"Idle", u"Walk", u"Run", u"Dead", u"Stand Fire", u"Walk Fire",
                                                      u"Run Fire", u"Fire", u"Launch", u"Pray", u"AI Terrorist 1"});
    return names;
}

const std::vector<vzString>& ItemKindNames() {
    // Position 0, "Nothing", is what a new give item node holds. The list is separate from
    // ControlledItemNames, where the same word has another number: "Boost" is 3 here and 0 there.
    static const std::vector<vzString> names =
        Names({u"Nothing", u"No special", u"No weapon", u"Boost", u"Rock", u"Airstrike", u"Flamer", u"Mines",
               u"Minigun", u"Missile", u"Rocket"});
    return names;
}

const std::vector<vzString>& ControlledItemNames() {
    static const std::vector<vzString> names = Names({u"Boost", u"Special", u"Weapon", u"Horn"});
    return names;
}

const std::vector<vzString>& ControlActionNames() {
    // Here 0 is "Stop" and 1 is "Start", the default of the control item node.
    static const std::vector<vzString> names = Names({u"Stop", u"Start"});
    return names;
}

const std::vector<vzString>& MPActionNames() {
    // Add and delete alternate, so the even numbers 0, 2 and 4 add and the odd ones 1, 3 and 5
    // take away; 6 ends the game.
    static const std::vector<vzString> names =
        Names({u"Add score", u"Del score", u"Add death", u"Del death", u"Add kill", u"Del kill", u"End game"});
    return names;
}

const std::vector<vzString>& CharacterWeaponNames() {
    // The chosen position is stored as the character's weapon index, with 0 for no weapon.
    static const std::vector<vzString> names = Names({u"None", u"Rifle-Sniper", u"Rifle-Grenade"});
    return names;
}

const std::vector<vzString>& DamageTypeNames() {
    static const std::vector<vzString> names = Names({u"Fire", u"Explosion", u"Bullet", u"Hit"});
    return names;
}

const std::vector<vzString>& HudElementNames() {
    // The map stands at 2, the default element of a new HUD link; moving it would change what new
    // nodes point at.
    static const std::vector<vzString> names = Names({u"Space 1", u"Space 2", u"Map", u"Weapon", u"Arrow"});
    return names;
}

const std::vector<vzString>& HudModeNames() {
    static const std::vector<vzString> names = Names({u"Increment", u"Decrement", u"Inc/Max"});
    return names;
}

const std::vector<vzString>& TaxiEventNames() {
    // The order is the same as that of the passenger creator's event pairs and their controls:
    // entry 4, "WinPassenger", matches the pair at record fields 17 and 18. Keep the three in step
    // when one changes.
    static const std::vector<vzString> names =
        Names({u"Start", u"PlayerPickup", u"EnemyPickup", u"LosePassenger", u"WinPassenger", u"PlayerDeliver Good",
               u"PlayerDeliver Average", u"PlayerDeliver Bad", u"EnemyDeliver", u"FailedPlayer", u"FailedEnemy",
               u"FailedMad"});
    return names;
}
