// The game part of node kinds whose fields the editor keeps by a table: a trigger whose own
// fields are a list of typed values saved in the order of the mission file's record, before the
// shared trigger part (box and links). Each field says from which data version a reader finds it
// in a file; older files keep the default. The record answers the kind's class id, so the file
// holds the game's record of that kind.
#pragma once

#include <cstdint>
#include <vector>

#include "game/script/trigger.h"

enum class vzFieldKind : uint8_t {
    Int,
    Float,
    Byte,
    String,
    Vec3,
    Quat,
    Colour,  // four floats
    Ref,  // one object reference
    RefList,  // count, then references
    StringList,  // count, then strings
};

struct vzRecordField {
    vzFieldKind kind;
    // Read from files of this data version on (0: always).
    int32_t readFrom = 0;
    // Defaults: the number (Int, Float, Byte), the text (String), the four floats (Vec3, Quat,
    // Colour).
    float number = 0.0f;
    const char16_t* text = nullptr;
    float vec[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // RefList: files older than this data version hold one reference in place of the list (a null
    // one stands for an empty list).
    int32_t singleBefore = 0;
    // With singleBefore: the old form is a pair of references (files of data version 1 hold only
    // the first); the first is kept even when null, the second only when it names an object.
    bool oldPair = false;
    // A field a file lacks takes the value of this earlier field instead of its default (-1: none).
    int32_t fallbackField = -1;
    // Kept while the node lives but neither saved nor read.
    bool transient = false;
};

struct vzRecordValue {
    int32_t i = 0;
    uint8_t b = 0;
    float f[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    vzString s;
    std::vector<int32_t> list;
    std::vector<vzString> strings;
};

// Shorthands for the tables.
inline vzRecordField IntField(int32_t value, int32_t readFrom = 0) {
    return vzRecordField{vzFieldKind::Int, readFrom, static_cast<float>(value)};
}
inline vzRecordField FloatField(float value, int32_t readFrom = 0) {
    return vzRecordField{vzFieldKind::Float, readFrom, value};
}
inline vzRecordField ByteField(uint8_t value, int32_t readFrom = 0) {
    return vzRecordField{vzFieldKind::Byte, readFrom, static_cast<float>(value)};
}
inline vzRecordField StringField(const char16_t* value = u"", int32_t readFrom = 0) {
    return vzRecordField{vzFieldKind::String, readFrom, 0.0f, value};
}
inline vzRecordField Vec3Field(int32_t readFrom = 0) { return vzRecordField{vzFieldKind::Vec3, readFrom}; }
inline vzRecordField QuatField(int32_t readFrom = 0) {
    return vzRecordField{vzFieldKind::Quat, readFrom, 0.0f, nullptr, {0.0f, 0.0f, 0.0f, 1.0f}};
}
inline vzRecordField ColourField() {
    return vzRecordField{vzFieldKind::Colour, 0, 0.0f, nullptr, {1.0f, 1.0f, 1.0f, 1.0f}};
}
inline vzRecordField RefField() { return vzRecordField{vzFieldKind::Ref}; }
inline vzRecordField RefListField(int32_t singleBefore = 0, int32_t readFrom = 0) {
    vzRecordField f{vzFieldKind::RefList, readFrom};
    f.singleBefore = singleBefore;
    return f;
}
inline vzRecordField StringListField() { return vzRecordField{vzFieldKind::StringList}; }

struct vzRecordSchema {
    int32_t classId = 0;
    std::vector<vzRecordField> fields;
    // Defaults the table cannot hold (drawn as the game's node draws them); run by Init.
    void (*defaults)(std::vector<vzRecordValue>& values) = nullptr;
};

class vzRecordPart : public vzTrigger {
public:
    void GetClassName(vzString& out) const override { out = u"vzRecordPart"; }
    int32_t GetClassId() const override { return schema_ != nullptr ? schema_->classId : 0; }

    // Sets the fields to the table's defaults. Loading starts from the values the record already holds.
    void Init(const vzRecordSchema* schema, bool runDefaults = true);
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;

    const vzRecordSchema* schema() const { return schema_; }
    // The value of field index (the table's order).
    vzRecordValue& at(size_t index) { return values[index]; }

    std::vector<vzRecordValue> values;

private:
    const vzRecordSchema* schema_ = nullptr;
};
