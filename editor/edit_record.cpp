// The table-kept game part: defaults, saving in the record's order and reading with the data
// version gates.
#include "editor/edit_record.h"

#include <cmath>

// Keeps a node's fields as a vector of values parallel to the schema's field table, where entry k
// of one belongs to entry k of the other. Init must come first, since it stores the schema and
// sizes the vector. SaveFields and LoadFields then walk the table in the same order; the data
// carries no field tags, so the order and kinds in the table are the format itself.
void vzRecordPart::Init(const vzRecordSchema* schema, bool runDefaults) {
    schema_ = schema;
    values.assign(schema != nullptr ? schema->fields.size() : 0, vzRecordValue{});
    if (schema == nullptr) return;
    for (size_t k = 0; k < values.size(); ++k) {
        const vzRecordField& field = schema->fields[k];
        vzRecordValue& v = values[k];
        v.i = static_cast<int32_t>(field.number);
        // The cast goes through int because converting a negative float straight to an unsigned
        // byte is undefined; -1 gives i = -1 and b = 255.
        v.b = static_cast<uint8_t>(static_cast<int32_t>(field.number));
        for (int c = 0; c < 4; ++c) v.f[c] = field.vec[c];
        if (field.kind == vzFieldKind::Float) v.f[0] = field.number;
        if (field.text != nullptr) v.s = field.text;
    }
    // Runs last so that the function can overwrite what the table has just set.
    if (runDefaults && schema->defaults != nullptr) schema->defaults(values);
}

void vzRecordPart::SaveFields(vzSerialWriter& w) {
    if (schema_ == nullptr) return;
    for (size_t k = 0; k < values.size(); ++k) {
        const vzRecordValue& v = values[k];
        // LoadFields skips the same fields; skipping on one side only would shift every field
        // behind it.
        if (schema_->fields[k].transient) continue;
        switch (schema_->fields[k].kind) {
        case vzFieldKind::Int: w.WriteInt(v.i); break;
        case vzFieldKind::Float: w.WriteFloat(v.f[0]); break;
        case vzFieldKind::Byte: w.WriteByte(v.b); break;
        case vzFieldKind::String: w.WriteString(v.s); break;
        case vzFieldKind::Vec3: w.WriteVec3(vzVec3{v.f[0], v.f[1], v.f[2]}); break;
        case vzFieldKind::Quat:
        case vzFieldKind::Colour:
            for (float c : v.f) w.WriteFloat(c);
            break;
        case vzFieldKind::Ref: w.WriteObjectRef(v.i); break;
        case vzFieldKind::RefList: w.WriteRefList(v.list); break;
        case vzFieldKind::StringList:
            w.WriteInt(static_cast<int32_t>(v.strings.size()));
            for (const vzString& text : v.strings) w.WriteString(text);
            break;
        }
    }
}

void vzRecordPart::LoadFields(vzSerialReader& r) {
    // A field the file lacks keeps the value the node was made with, as the game's node does.
    if (schema_ == nullptr || values.size() != schema_->fields.size()) return;
    // Stops at the first failed read, so the fields after it keep the values they had.
    for (size_t k = 0; k < values.size() && !r.Failed(); ++k) {
        const vzRecordField& field = schema_->fields[k];
        vzRecordValue& v = values[k];
        if (field.transient) continue;
        if (r.dataVersion < field.readFrom) {
            // No bytes are consumed for a field newer than the file. With readFrom 5 and a file of
            // version 4, a fallback of 1 copies the value of field 1. The fallback must lie before
            // k, because only earlier fields already hold what this file says.
            if (field.fallbackField >= 0 && static_cast<size_t>(field.fallbackField) < k)
                v = values[static_cast<size_t>(field.fallbackField)];
            continue;
        }
        switch (field.kind) {
        case vzFieldKind::Int: v.i = r.ReadInt(); break;
        case vzFieldKind::Float: v.f[0] = r.ReadFloat(); break;
        case vzFieldKind::Byte: v.b = r.ReadByte(); break;
        case vzFieldKind::String: v.s = r.ReadString(); break;
        case vzFieldKind::Vec3: {
            const vzVec3 p = r.ReadVec3();
            v.f[0] = p.x;
            v.f[1] = p.y;
            v.f[2] = p.z;
            break;
        }
        case vzFieldKind::Quat:
        case vzFieldKind::Colour:
            for (float& c : v.f) c = r.ReadFloat();
            break;
        case vzFieldKind::Ref: v.i = r.ReadObjectRef(); break;
        case vzFieldKind::RefList:
            // Loading starts from existing values, so old entries must go before the single and
            // pair forms push theirs.
            v.list.clear();
            if (r.dataVersion < field.singleBefore && field.oldPair) {
                v.list.push_back(r.ReadObjectRef());
                // The number of references read must match the file, or the next field starts at
                // the wrong byte. With singleBefore 4, a version 3 file holding 7 and 0 gives the
                // list {7} after two reads, while a version 1 file is read once.
                if (r.dataVersion != 1) {
                    const int32_t second = r.ReadObjectRef();
                    if (second != 0) v.list.push_back(second);
                }
            } else if (r.dataVersion < field.singleBefore) {
                const int32_t handle = r.ReadObjectRef();
                // A null reference is still consumed from the file but leaves the list empty.
                if (handle != 0) v.list.push_back(handle);
            } else {
                r.ReadRefList(v.list);
            }
            break;
        case vzFieldKind::StringList: {
            // Each string is at least its 4-byte length.
            const int32_t count = r.ReadCount(4);
            v.strings.clear();
            // Checking for failure on each pass keeps a truncated file from filling the list up to
            // its stated count.
            for (int32_t n = 0; n < count && !r.Failed(); ++n) v.strings.push_back(r.ReadString());
            break;
        }
        }
    }
}
