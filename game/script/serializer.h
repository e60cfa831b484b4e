// The mission dump (".vzScript"): vzSerialReader builds a node graph from a dump and
// vzSerialWriter writes one. Objects are written inline at their first reference, depth first;
// a later reference is the object's index alone, so back-references and cycles survive.
//
// Dump layout (little-endian): "VZ2", i32 0, i32 format version 5, i32 data version, i32 root
// count, then the root references. A reference is i32 index; at the index's first occurrence
// i32 class id follows (0: no object) and then the object's own fields.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/scene.h"
#include "engine/core/stream.h"
#include "engine/core/string.h"

class vzSerialReader;

// Why a dump could not be read whole (the first fault met).
enum class vzSerialError {
    None,
    NotADump,  // no "VZ2" header, or another format version
    CutShort,  // the data ends inside a field
    BadCount,  // a count larger than the rest of the dump could hold, or negative
    UnknownClass,  // a class id no factory makes (errorClassId)
    TooDeep,  // references nest deeper than kMaxNesting
    BadRecord,  // a record's own fields were refused, or its object could not be stored
};

// Makes the node of one class for the reader. A factory without a node class (the editor-only
// classes) reads the record and drops it: Create returns null and Discard consumes the fields.
class vzNodeFactory {
public:
    explicit vzNodeFactory(int32_t id) : classId(id) {}
    virtual ~vzNodeFactory() = default;
    virtual vzObject* Create() const = 0;
    virtual void Discard(vzSerialReader&) const {}
    int32_t classId;
};

template <class Node>
class vzNodeFactoryOf : public vzNodeFactory {
public:
    vzNodeFactoryOf() : vzNodeFactory(Node::ClassId()) {}
    vzObject* Create() const override { return new Node(); }
};

class vzSerialReader {
public:
    // Dump format versions: the only format read, and the data version the editor writes (the
    // layout this code saves).
    static constexpr int32_t kFormatVersion = 5;
    static constexpr int32_t kDataVersion = 40;
    // References nest once per object met first inside another; deeper dumps are refused.
    static constexpr int32_t kMaxNesting = 200;

    vzSerialReader(vzScene* target, bool full) : container(target), fullGraph(full) {}

    void AddFactory(const vzNodeFactory* factory);
    // Reads the dump; the roots it names (non-null) land in roots. A damaged dump keeps what was
    // made before the damage. name is used in log lines.
    void ReadDump(const std::vector<uint8_t>& bytes, const vzString& name, std::vector<int32_t>& roots);
    void ReadDump(vzStream& stream, std::vector<int32_t>& roots);

    // Field reads; past the end (or after the dump was found bad) they return 0 and stop it.
    int32_t ReadInt();
    uint8_t ReadByte();
    float ReadFloat();
    vzVec3 ReadVec3();
    vzQuat ReadQuat();
    vzString ReadString();
    // A count of entries of at least minimumBytes each; negative or more than the rest of the
    // dump could hold makes the dump bad (0).
    int32_t ReadCount(int32_t minimumBytes);
    int32_t ReadObjectRef();
    // A list of references: count, then the references. A null entry (class id 0, or a record
    // only the editor makes) reads back as 0 in its place.
    void ReadRefList(std::vector<int32_t>& out);

    bool Failed() const { return failed_; }
    // A record's loader refuses what it read.
    void Fail() { Fail(vzSerialError::BadRecord); }
    // The first fault of the last ReadDump (None when it was read whole), the class id of an
    // unknown class and the byte offset where the fault was met.
    vzSerialError Error() const { return error_; }
    int32_t errorClassId = 0;
    size_t errorOffset = 0;
    // Reads one object's own fields from bytes a handles-only writer made (no header): every
    // reference is a handle as it stands, and no object is made.
    void ReadFieldsOnly(const std::vector<uint8_t>& bytes);

    vzScene* container;
    bool fullGraph;
    int32_t dataVersion = 0;
    vzString name;
    // Every object this reader made, in creation order.
    std::vector<int32_t> created;

private:
    bool Need(size_t count);
    void Fail(vzSerialError error);
    bool handlesOnly_ = false;

    std::unordered_map<int32_t, const vzNodeFactory*> factories_;
    std::unordered_map<int32_t, int32_t> indexMap_;
    const std::vector<uint8_t>* bytes_ = nullptr;
    size_t pos_ = 0;
    bool failed_ = false;
    vzSerialError error_ = vzSerialError::None;
    int32_t depth_ = 0;
};

class vzSerialWriter {
public:
    explicit vzSerialWriter(vzScene* source) : container(source) {}

    // The whole dump of the roots.
    void WriteDump(const std::vector<int32_t>& roots);
    void WriteRoot(int32_t handle) { WriteObjectRef(handle); }
    bool SaveTo(vzOutStream& out) const;

    void WriteInt(int32_t value);
    void WriteByte(uint8_t value) { bytes.push_back(value); }
    void WriteFloat(float value);
    void WriteVec3(const vzVec3& v);
    void WriteQuat(const vzQuat& q);
    // The low byte of each character.
    void WriteString(const vzString& text);
    void WriteObjectRef(int32_t handle);
    // Every entry in its place; a 0 or dead handle is written as a null reference (class id 0).
    // Only a node's own links leave dead entries out (vzTrigger's save).
    void WriteRefList(const std::vector<int32_t>& list);
    // References written as the handles themselves, without class id or fields: the copy of one
    // object's fields into another object of the same layout (see vzSerialReader::ReadFieldsOnly).
    bool handlesOnly = false;

    vzScene* container;
    int32_t dataVersion = vzSerialReader::kDataVersion;
    std::vector<uint8_t> bytes;

private:
    std::unordered_map<int32_t, int32_t> handleMap_;
    int32_t nextIndex_ = 0;
};
