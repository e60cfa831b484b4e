// The table-described node: description lines, link slots and rules, placement and the dialog
// built from its row.
#include "editor/edit_table_node.h"

#include <QComboBox>
#include <cstring>

#include "editor/data_exchange.h"
#include "editor/editor_app.h"
#include "editor/settings_dialog.h"
#include "engine/core/file_sources.h"
#include "game/world/game_mlp.h"

// Builds an editor node from one table row: its text lines, link slots, message handling and
// settings dialog all follow the row's data. The values live in a record. Either that record is
// the node's game part itself, or a separate game object is the part and the two are kept in step
// by serialising one and loading the other. BeforePartMessage copies record to part and PartLoaded
// copies part to record. Link changes, placement messages and accepted dialogs change the record
// first and then call BeforePartMessage, so code that changes record values elsewhere must do the
// same.
vzString NameAt(vzNameList names, int32_t index) {
    if (names == nullptr) return vzString();
    const std::vector<vzString>& list = names();
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return vzString();
    return list[static_cast<size_t>(index)];
}

// Returns 0 for a missing item or one without a game object, so the link rules can compare ids
// without null checks.
int32_t GameClassOf(vzEditItem* item) {
    vzObject* object = item != nullptr ? item->GetGameObject() : nullptr;
    return object != nullptr ? object->GetClassId() : 0;
}

// The first row with the id wins; null means the class has no row.
const vzNodeRow* NodeRowOf(int32_t classId) {
    for (const vzNodeRow& row : NodeRows())
        if (row.record.classId == classId) return &row;
    return nullptr;
}

// The order matters: the part and record are made first, then the values are sized and filled,
// then link slots are pointed into them, and Describe reads the result.
vzEditTableNode::vzEditTableNode(const vzNodeRow& row) : row_(row), editName_(row.editName) {
    lines.SetLineCount(static_cast<int32_t>(row.lines.size()));
    freeLink = row.freeLink;
    const vzMadeGamePart made = MakeGamePart(row.record.classId, this);
    if (made.part != nullptr) {
        part_ = made.part;
        partOwner_ = made.owner;
        // A separate record is needed because the game class keeps its fields in its own members.
        // A non-null ownRecord_ is what tells the copy methods that there are two objects to keep
        // in step.
        ownRecord_ = std::make_unique<vzRecordPart>();
        record_ = ownRecord_.get();
    } else {
        // Here part_, partOwner_ and record_ are the same object, so ownRecord_ stays null and
        // both copy methods return at once.
        auto* part = new vzEditPart<vzRecordPart>(this);
        part_ = part;
        partOwner_ = part;
        record_ = part;
    }
    if (ownRecord_ != nullptr && row.record.defaults != nullptr) {
        // Defaults the table cannot hold are the game class's own (drawn once, by its
        // constructor): the record takes them from the embedded game node.
        record_->Init(&row.record, false);
        // Needs the Init above even though it overwrites the values: LoadFields does nothing
        // unless the vector already has the schema's size.
        PartLoaded();
    } else {
        // The game part starts from the table's defaults.
        record_->Init(&row.record);
        // Gives a separate game object the table's defaults; does nothing when the record is the
        // part.
        BeforePartMessage();
    }
    // Type 0 is the trigger's list unless the row puts it elsewhere.
    for (const vzSlotRow& slot : row.linkSlots) {
        if (slot.kind == vzSlotKind::Nowhere) continue;
        // A negative field means the trigger's own link list, which lives in the part and not in
        // the record's values.
        if (slot.field < 0) {
            RegisterLinkSlot(&part_->links, slot.type);
            continue;
        }
        // The slots keep the addresses of members inside this element, so the values vector must
        // not be resized or initialised again while they are registered.
        vzRecordValue& v = record_->values[static_cast<size_t>(slot.field)];
        if (slot.kind == vzSlotKind::List)
            RegisterLinkSlot(&v.list, slot.type);
        else
            SetSingleLinkSlot(&v.i, slot.type);
    }
    Describe();
}

// Clears the back pointer before the delete, so the part cannot reach through it into a node that
// is being destroyed. After PartGone there is no part left to delete.
vzEditTableNode::~vzEditTableNode() {
    if (part_ == nullptr) return;
    partOwner_->owner = nullptr;
    delete part_;
}

// The box is kept in the part while there is one, and in the node's fallback copy afterwards.
vzEditRect vzEditTableNode::GetRect() const {
    const int32_t* b = part_ != nullptr ? part_->editorBox : fallbackBox_;
    return vzEditRect{b[0], b[1], b[2], b[3]};
}

void vzEditTableNode::SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    int32_t* b = part_ != nullptr ? part_->editorBox : fallbackBox_;
    b[0] = left;
    b[1] = top;
    b[2] = right;
    b[3] = bottom;
}

// Detaches the node from a part that is going away without deleting it. The box is copied out
// first, while the part can still be read, so GetRect keeps answering with the last place.
void vzEditTableNode::PartGone() {
    if (part_ == nullptr) return;
    std::memcpy(fallbackBox_, part_->editorBox, sizeof(fallbackBox_));
    part_ = nullptr;
    partOwner_ = nullptr;
    // These pointers may lead into the part, so they have to be dropped together with it.
    for (auto& lists : linkLists) lists.clear();
    for (int32_t*& field : singleLinks) field = nullptr;
}

// Copies the record to a separate game part by writing the fields to memory and letting the part
// load them. This works only while the row's fields match the order and types that the game class
// reads.
void vzEditTableNode::BeforePartMessage() {
    if (part_ == nullptr || ownRecord_ == nullptr) return;
    vzSerialWriter writer(nullptr);
    writer.handlesOnly = true;
    record_->SaveFields(writer);
    // Unchanged bytes skip the load, which makes repeated calls cheap and leaves alone whatever
    // the part has changed in itself since the last copy.
    if (writer.bytes == copied_) return;
    copied_ = writer.bytes;
    vzSerialReader reader(nullptr, true);
    reader.ReadFieldsOnly(copied_);
    part_->LoadFields(reader);
}

// The opposite direction: the part writes its fields and the record loads them. Transient fields
// are not in that data and keep their values.
void vzEditTableNode::PartLoaded() {
    if (part_ == nullptr || ownRecord_ == nullptr) return;
    vzSerialWriter writer(nullptr);
    writer.handlesOnly = true;
    part_->SaveFields(writer);
    vzSerialReader reader(nullptr, true);
    reader.ReadFieldsOnly(writer.bytes);
    record_->LoadFields(reader);
    // Remembers the part's state as already copied, so the next BeforePartMessage does not load
    // the same bytes back into it.
    copied_ = writer.bytes;
}

void vzEditTableNode::Describe() {
    if (row_.logic)
        SetLogicColours();
    else
        SetActionColours();
    vzRecordPart* part = record();
    for (size_t n = 0; n < row_.lines.size(); ++n) {
        const vzLineRow& line = row_.lines[n];
        vzString text;
        if (part != nullptr && line.field >= 0) {
            const vzRecordValue& v = part->values[static_cast<size_t>(line.field)];
            const vzFieldKind kind = row_.record.fields[static_cast<size_t>(line.field)].kind;
            switch (line.kind) {
            case vzLineKind::Empty: break;
            case vzLineKind::Text:
                if (line.format != nullptr)
                    FormatString(text, line.format, v.s);
                else
                    text = v.s;
                break;
            case vzLineKind::Int: FormatString(text, line.format, v.i); break;
            case vzLineKind::Float: FormatString(text, line.format, static_cast<double>(v.f[0])); break;
            case vzLineKind::Flag:
                // A flag is stored in b for Byte fields and in i for the others; reading the wrong
                // member would show a default instead of the value.
                FormatString(text, line.format, BoolText(kind == vzFieldKind::Byte ? v.b != 0 : v.i != 0));
                break;
            case vzLineKind::Name:
                if (line.format != nullptr)
                    FormatString(text, line.format, NameAt(line.names, v.i));
                else
                    text = NameAt(line.names, v.i);
                break;
            }
        }
        // Runs for lines without a field too, so they are set to empty text.
        lines.SetLine(text, static_cast<int32_t>(n));
    }
}

const vzSlotRow* vzEditTableNode::SlotOf(int32_t type) const {
    for (const vzSlotRow& slot : row_.linkSlots)
        if (slot.type == type) return &slot;
    return nullptr;
}

// A single slot is free only while its reference is 0: one holding 42 refuses another link until
// it is cleared. Other kinds have room without limit, and a Nowhere slot also answers true
// although AddLink stores nothing for it.
bool vzEditTableNode::HasLinkSlot(int32_t type) {
    const vzSlotRow* slot = SlotOf(type);
    if (slot == nullptr || game() == nullptr) return false;
    if (slot->kind == vzSlotKind::Single) return singleLinks[type] != nullptr && *singleLinks[type] == 0;
    return true;
}

void vzEditTableNode::AddLink(vzEditItem* target, int32_t type) {
    const vzSlotRow* slot = SlotOf(type);
    if (slot == nullptr || slot->kind == vzSlotKind::Nowhere) return;
    vzEditNode::AddLink(target, type);
    // The base has changed the record through the registered slot; a separate game part still
    // holds the old links until this copy.
    BeforePartMessage();
}

void vzEditTableNode::ClearLink(vzEditItem* target, int32_t type) {
    vzEditNode::ClearLink(target, type);
    BeforePartMessage();
}

bool vzEditTableNode::AcceptsLinkTo(vzEditItem* target, int32_t type) {
    // The event rule restricts type 0 only; links of other types are accepted whatever the target
    // is.
    if (row_.acceptTo != vzLinkRule::EventsOnly || type != 0) return true;
    const int32_t id = GameClassOf(target);
    return id == names::vzEnterEvent.id || id == names::vzLeaveEvent.id;
}

bool vzEditTableNode::AcceptsLinkFrom(vzEditItem* source, int32_t type) {
    // The two rules differ in reach. VolumeOnly checks the source for type 0 and lets other types
    // pass, while PassengerSubject refuses every type but 1, and that one too unless the source
    // has the passenger class.
    switch (row_.acceptFrom) {
    case vzLinkRule::VolumeOnly: return type != 0 || GameClassOf(source) == names::vzVolumeTrigger.id;
    case vzLinkRule::PassengerSubject: return type == 1 && GameClassOf(source) == names::vzCreatePassenger.id;
    default: return true;
    }
}

bool vzEditTableNode::AnswersMessage(int32_t messageId) const {
    // Ignore counts as answering here; HandleNodeMessage then reports success without moving
    // anything.
    if (row_.placement != vzPlacementKind::None && messageId == msg::vzTriggerSendOrientation.id) return true;
    return row_.answersOrientation && messageId == msg::vzOrientation.id;
}

// Works in both directions: the orientation message fills the caller's payload from the record,
// and any other message is taken as a new placement read from it. False means nothing was read or
// written.
bool vzEditTableNode::HandleNodeMessage(int32_t messageId, void* payload, int32_t size) {
    vzRecordPart* part = record();
    if (part == nullptr || payload == nullptr) return false;
    // The pose of the payload: position (3 floats), rotation (x, y, z, w), then the flag word.
    constexpr int32_t kPoseBytes = 28;
    if (messageId == msg::vzOrientation.id) {
        if (size < kPoseBytes || row_.position < 0 || row_.rotation < 0) return false;
        auto* out = static_cast<uint8_t*>(payload);
        // Bytes 0 to 11 receive the position and bytes 12 to 27 the rotation, which is why a full
        // pose of 28 bytes is required above.
        std::memcpy(out, value(row_.position).f, 12);
        std::memcpy(out + 12, value(row_.rotation).f, 16);
        return true;
    }
    if (row_.placement == vzPlacementKind::Ignore) return true;
    if (size < kPoseBytes) return false;
    float pose[7];
    std::memcpy(pose, payload, sizeof(pose));
    int32_t position = row_.position;
    int32_t rotation = row_.rotation;
    if (row_.placement == vzPlacementKind::Camera) {
        // A camera also needs the flag word behind the pose, so at least 32 bytes. Its first byte,
        // at offset 28, selects the end pose when it is not zero.
        if (size < kPoseBytes + 4) return false;
        const uint8_t flag = static_cast<const uint8_t*>(payload)[kPoseBytes];
        if (flag != 0) {
            position = row_.endPosition;
            rotation = row_.endRotation;
        }
        // Negating x, y and z while keeping w inverts a unit quaternion: 90 degrees about y, (0,
        // 0.707, 0, 0.707), becomes -90 degrees, (0, -0.707, 0, 0.707).
        pose[3] = -pose[3];
        pose[4] = -pose[4];
        pose[5] = -pose[5];
    }
    // A negative index means the row has no such field, and that half of the pose is dropped.
    if (position >= 0) std::memcpy(value(position).f, pose, 12);
    if (rotation >= 0 && row_.placement != vzPlacementKind::Position) {
        vzRecordValue& r = value(rotation);
        std::memcpy(r.f, pose + 3, 16);
        if (row_.placement == vzPlacementKind::PedestrianPose) {
            vzQuat q{r.f[0], r.f[1], r.f[2], r.f[3]};
            // Turns the pedestrian's stored rotation by half a turn about the y axis, the angle
            // being pi in radians.
            RotateByAxisAngle(q, vzVec3{0.0f, 1.0f, 0.0f}, 3.1415927f);
            r.f[0] = q.x;
            r.f[1] = q.y;
            r.f[2] = q.z;
            r.f[3] = q.w;
        }
    }
    // The game part takes the new place at once.
    BeforePartMessage();
    EditorNodeEdited(this);
    return true;
}

namespace {

std::vector<vzString> VehicleTypes() {
    std::vector<vzString> files;
    CollectFiles(files, u"Vehicles\\*.VZC", false, true);
    // Cuts the four characters of the extension, so "ABC.VZC" becomes "ABC". The size check keeps
    // the unsigned subtraction from wrapping round on a shorter name.
    for (vzString& name : files) name.resize(name.size() >= 4 ? name.size() - 4 : 0);
    return files;
}

}  // namespace

// Silent kinds show nothing and report no change, and kinds without settings use the base dialog.
// The others run the row's custom function or a dialog built from its controls. True means the
// settings were changed.
bool vzEditTableNode::EditSettings(QWidget* parent) {
    if (row_.settings == vzSettingsKind::Silent) return false;
    if (row_.settings == vzSettingsKind::None || game() == nullptr) return vzEditNode::EditSettings(parent);
    if (row_.customSettings != nullptr) {
        const bool changed = row_.customSettings(*this, parent);
        // Runs even when no change is reported, so anything the function did write to the record
        // reaches the part; with equal bytes it costs only a comparison.
        BeforePartMessage();
        return changed;
    }
    vzSettingsDialog dialog(parent, QString::fromLatin1(row_.caption));
    std::vector<int32_t> velocityFields;
    for (const vzControlRow& c : row_.controls) {
        const QString label = QString::fromLatin1(c.label);
        // Rows, row ends and inert controls are handled before the field lookup below because they
        // are not bound to a value.
        if (c.kind == vzControlKind::Row) {
            dialog.BeginRow(label);
            continue;
        }
        if (c.kind == vzControlKind::RowEnd) {
            dialog.EndRow();
            continue;
        }
        if (c.kind == vzControlKind::Inert) {
            dialog.AddInert(c.control, label);
            continue;
        }
        // The dialog gets pointers into this element, so the values must stay where they are until
        // Run returns.
        vzRecordValue& v = value(c.field);
        const vzFieldKind kind = row_.record.fields[static_cast<size_t>(c.field)].kind;
        switch (c.kind) {
        case vzControlKind::Int: dialog.AddInt(c.control, label, &v.i); break;
        case vzControlKind::IntFromOne: dialog.AddInt(c.control, label, &v.i, 1); break;
        case vzControlKind::Float: dialog.AddFloat(c.control, label, &v.f[c.component]); break;
        case vzControlKind::Degrees:
            // The field stays in radians while the dialog shows degrees: a stored 1.5708 appears
            // as 90, and the second factor converts the entry back.
            dialog.AddFloat(c.control, label, &v.f[0], kDegreesPerRadian, kRadiansPerDegree);
            break;
        case vzControlKind::Colour:
            dialog.AddFloat(c.control, label, &v.f[c.component], kColourShown, kColourStored);
            break;
        case vzControlKind::VelocityZ:
            dialog.AddFloat(c.control, label, &v.f[2]);
            velocityFields.push_back(c.field);
            break;
        case vzControlKind::Text: dialog.AddText(c.control, label, &v.s); break;
        case vzControlKind::Check:
            // The control must be bound to the member that saving uses for the kind: one byte for
            // Byte, 32 bits otherwise.
            if (kind == vzFieldKind::Byte)
                dialog.AddCheck(c.control, label, &v.b);
            else
                dialog.AddCheck32(c.control, label, &v.i);
            break;
        case vzControlKind::Combo: dialog.AddCombo(c.control, label, &v.i, c.names()); break;
        case vzControlKind::VehicleCombo: dialog.AddComboText(c.control, label, &v.s, VehicleTypes()); break;
        case vzControlKind::PedestrianCombo:
            dialog.AddComboText(c.control, label, &v.s, EditorPedestrianTypes());
            break;
        case vzControlKind::TrackBar: dialog.AddTrackBar(c.control, label, &v.f[0]); break;
        case vzControlKind::MultiLine: dialog.AddMultiLine(c.control, label, &v.s); break;
        default: break;
        }
    }
    if (!dialog.Run()) return false;
    // Only z can be edited, so accepting the dialog leaves a purely vertical velocity: (3, 0, 8)
    // becomes (0, 0, 8). This has to come before the copy below, or the part would keep the old x
    // and y.
    for (int32_t field : velocityFields) {
        value(field).f[0] = 0.0f;
        value(field).f[1] = 0.0f;
    }
    BeforePartMessage();
    Describe();
    return true;
}
