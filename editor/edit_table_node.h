// Node kinds described by a table: the record of their game part (edit_record.h), their
// description lines, link slots, link rules, placement from the running game and the settings
// dialog's controls. One row per kind (edit_node_table.cpp); the palette makes the node of a row.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "editor/edit_node.h"
#include "editor/edit_record.h"

// A shared list of names, indexed by a stored value.
using vzNameList = const std::vector<vzString>& (*)();

// The name at index, or an empty text for an index outside the list (files and typed combo
// texts can hold any number).
vzString NameAt(vzNameList names, int32_t index);

enum class vzLineKind : uint8_t {
    Empty,
    Text,  // the string field itself
    Int,  // format with "%d"
    Float,  // format with "%.2f"
    Flag,  // format with "%s": "True" / "False" (byte or 32-bit field)
    Name,  // the name of the index in a list, with an optional format
};

struct vzLineRow {
    vzLineKind kind = vzLineKind::Empty;
    const char* format = nullptr;
    int32_t field = -1;
    vzNameList names = nullptr;
};

enum class vzSlotKind : uint8_t {
    List,  // a handle list
    Single,  // a handle field; offered only while it is 0
    Replace,  // a handle field; a new link replaces the old one
    Nowhere,  // offered, stored nowhere
};

struct vzSlotRow {
    int32_t type;
    vzSlotKind kind;
    // The record's field; -1 is the trigger's own link list.
    int32_t field = -1;
};

enum class vzControlKind : uint8_t {
    Int,
    IntFromOne,  // shown plus one
    Float,
    Degrees,  // radians stored
    Colour,  // four controls, component 0..3 of a colour field
    VelocityZ,  // the third component of a vector; OK stores (0, 0, value)
    Text,
    Check,
    Combo,  // index into `names`
    VehicleCombo,  // the vehicle type names of "Vehicles\*.VZC"
    PedestrianCombo,  // the pedestrian types the editor collected
    TrackBar,
    MultiLine,
    Inert,  // an edit that belongs to no field and stays empty
    Row,  // the next controls stand in one row, until RowEnd
    RowEnd,
};

struct vzControlRow {
    vzControlKind kind;
    int32_t control = 0;
    const char* label = "";
    int32_t field = -1;
    int32_t component = 0;
    vzNameList names = nullptr;
};

enum class vzSettingsKind : uint8_t {
    None,  // "No settings available for this object."
    Dialog,
    Silent,  // answers false with no message
};

enum class vzPlacementKind : uint8_t {
    None,  // the message is not handled
    Ignore,  // handled, nothing changes
    Pose,  // position and rotation copied
    Position,  // position only
    Camera,  // flag 0: start pose, else end pose; rotation stored conjugated
    PedestrianPose,  // pose, then turned half a turn about the up axis
};

enum class vzLinkRule : uint8_t {
    Any,
    VolumeOnly,  // AcceptsLinkFrom: type 0 only from a volume trigger
    EventsOnly,  // AcceptsLinkTo: type 0 only to enter / leave events
    PassengerSubject,  // AcceptsLinkFrom: only type 1 from a passenger creator
};

struct vzNodeRow {
    const char16_t* editName = nullptr;
    vzRecordSchema record;
    bool logic = false;
    bool freeLink = false;
    std::vector<vzLineRow> lines;
    std::vector<vzSlotRow> linkSlots;
    vzSettingsKind settings = vzSettingsKind::None;
    const char* caption = "";
    std::vector<vzControlRow> controls;
    vzPlacementKind placement = vzPlacementKind::None;
    // Placement fields: position and rotation (the end pose's for a camera: endPosition, endRotation).
    int32_t position = -1;
    int32_t rotation = -1;
    int32_t endPosition = -1;
    int32_t endRotation = -1;
    // Answers vzOrientation with the placement.
    bool answersOrientation = false;
    vzLinkRule acceptFrom = vzLinkRule::Any;
    vzLinkRule acceptTo = vzLinkRule::Any;
    // A dialog of its own (lists edited in the dialog) in place of the controls' table.
    bool (*customSettings)(class vzEditTableNode& node, QWidget* parent) = nullptr;
};

// The table's rows; NodeRowOf finds a kind's row by class id (null when the table has none).
const std::vector<vzNodeRow>& NodeRows();
const vzNodeRow* NodeRowOf(int32_t classId);

// The node embeds the game class of its kind (made by MakeGamePart; a kind the game has no class
// for keeps its record as its game part). The dialogs, description and placement work on the
// record's values, which hold the same fields in the same saved order; the record is copied into
// the embedded game node before it handles any message (so it saves, draws and answers with the
// values as edited) and copied back from it after it was read from a file.
class vzEditTableNode : public vzEditNode {
public:
    explicit vzEditTableNode(const vzNodeRow& row);
    ~vzEditTableNode() override;

    const vzNodeRow& row() const { return row_; }
    // The record's value of a field (the table's order).
    vzRecordValue& value(int32_t field) { return record_->values[static_cast<size_t>(field)]; }
    // The game part (null only after something else destroyed it) and the record of its values.
    vzTrigger* game() { return part_; }
    vzRecordPart* record() { return part_ != nullptr ? record_ : nullptr; }

    vzEditRect GetRect() const override;
    void SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    vzObject* GetGameObject() override { return part_; }
    vzString EditClassName() const override { return editName_; }
    void PartGone() override;
    void BeforePartMessage() override;
    void PartLoaded() override;

    void Describe() override;
    bool HasLinkSlot(int32_t type) override;
    void AddLink(vzEditItem* target, int32_t type) override;
    void ClearLink(vzEditItem* target, int32_t type) override;
    bool AcceptsLinkTo(vzEditItem* target, int32_t type) override;
    bool AcceptsLinkFrom(vzEditItem* source, int32_t type) override;
    bool EditSettings(QWidget* parent) override;
    bool AnswersMessage(int32_t messageId) const override;
    bool HandleNodeMessage(int32_t messageId, void* payload, int32_t size) override;

private:
    const vzSlotRow* SlotOf(int32_t type) const;
    const vzNodeRow& row_;
    vzString editName_;
    vzTrigger* part_ = nullptr;
    vzEditPartOwner* partOwner_ = nullptr;
    // The record: the game part itself for a kind without a game class, else a copy kept here.
    vzRecordPart* record_ = nullptr;
    std::unique_ptr<vzRecordPart> ownRecord_;
    // The record's fields as last copied into the game part.
    std::vector<uint8_t> copied_;
    int32_t fallbackBox_[4] = {};
};

// The game part of a kind: an object of its game class wrapped for the node, or null when the
// editor has no game class for the class id.
struct vzMadeGamePart {
    vzTrigger* part = nullptr;
    vzEditPartOwner* owner = nullptr;
};
vzMadeGamePart MakeGamePart(int32_t classId, vzEditNode* node);

// The shared name lists.
const std::vector<vzString>& PedestrianModeNames();
const std::vector<vzString>& ItemKindNames();
const std::vector<vzString>& ControlledItemNames();
const std::vector<vzString>& ControlActionNames();
const std::vector<vzString>& MPActionNames();
const std::vector<vzString>& CharacterWeaponNames();
const std::vector<vzString>& DamageTypeNames();
const std::vector<vzString>& HudElementNames();
const std::vector<vzString>& HudModeNames();
const std::vector<vzString>& TaxiEventNames();

// The class id of an item's game part (0 without one).
int32_t GameClassOf(vzEditItem* item);
