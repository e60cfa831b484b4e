// The mission dump reader and writer: references, strings, counts and the dump header.
#include "game/script/serializer.h"

#include <cstring>

#include "engine/core/logger.h"
#include "game/script/script_names.h"

namespace {
// "VZ2", i32 0, i32 format, i32 data version: a file shorter than this ten-byte prefix test is
// not looked at further.
constexpr size_t kMinimumDump = 10;
}  // namespace

// The first factory for a class id wins, as emplace does not overwrite. Null is ignored so that
// AddAllFactories can pass empty slots; the gap shows up only when a dump holds that class. The
// reader does not own the factories.
void vzSerialReader::AddFactory(const vzNodeFactory* factory) {
    if (factory != nullptr) factories_.emplace(factory->classId, factory);
}

// Compares what is left with count instead of adding count to pos_, so a huge count cannot wrap
// round. With 100 bytes and pos_ at 98, a four-byte read sees 2 left and fails as CutShort. After
// any failure this stays false, so later reads return zeros and the position stands still.
bool vzSerialReader::Need(size_t count) {
    if (failed_ || bytes_ == nullptr || bytes_->size() - pos_ < count) {
        Fail(vzSerialError::CutShort);
        return false;
    }
    return true;
}

void vzSerialReader::Fail(vzSerialError error) {
    // Only the first failure is kept; the ones that follow from it while nested records unwind do
    // not hide its cause or offset.
    if (!failed_) {
        error_ = error;
        errorOffset = pos_;
    }
    failed_ = true;
}

int32_t vzSerialReader::ReadInt() {
    if (!Need(4)) return 0;
    const uint8_t* p = bytes_->data() + pos_;
    pos_ += 4;
    // Low byte first, whatever the machine's own order: F5 67 16 47 gives 0x471667F5, the id of
    // vzCreateAIDriver. The bytes are widened to unsigned before the shift so that a set top bit
    // does not overflow a signed int.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

uint8_t vzSerialReader::ReadByte() {
    if (!Need(1)) return 0;
    return (*bytes_)[pos_++];
}

float vzSerialReader::ReadFloat() {
    const uint32_t bits = static_cast<uint32_t>(ReadInt());
    float value;
    // Copies the bit pattern, which a cast would convert as a number. A failed read leaves bits at
    // 0 and yields 0.0.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

vzVec3 vzSerialReader::ReadVec3() {
    vzVec3 v;
    // One statement per component fixes the order x, y, z; as arguments of one call they could be
    // evaluated in any order.
    v.x = ReadFloat();
    v.y = ReadFloat();
    v.z = ReadFloat();
    return v;
}

vzQuat vzSerialReader::ReadQuat() {
    vzQuat q;
    q.x = ReadFloat();
    q.y = ReadFloat();
    q.z = ReadFloat();
    q.w = ReadFloat();
    return q;
}

vzString vzSerialReader::ReadString() {
    // One byte per character, so ReadCount limits the length to the bytes left before the resize
    // allocates anything.
    const int32_t count = ReadCount(1);
    vzString text;
    if (count <= 0) return text;
    text.resize(static_cast<size_t>(count));
    // Each byte widens sign-extended: 0x80..0xFF read back as 0xFF80..0xFFFF.
    for (int32_t i = 0; i < count; ++i)
        text[static_cast<size_t>(i)] = static_cast<char16_t>(static_cast<int16_t>(static_cast<int8_t>(ReadByte())));
    return text;
}

// minimumBytes is the least an entry can take in the dump. With 40 bytes left and a minimum of 4,
// a count of 10 passes and 11 fails. Entries may be longer than that, so loops over the count
// still have to watch failed_.
int32_t vzSerialReader::ReadCount(int32_t minimumBytes) {
    const int32_t count = ReadInt();
    if (failed_) return 0;
    const size_t rest = bytes_->size() - pos_;
    if (count < 0 || static_cast<size_t>(count) * static_cast<size_t>(minimumBytes) > rest) {
        LogPrintLevel1("Bad count %d while reading %s", count, name);
        Fail(vzSerialError::BadCount);
        return 0;
    }
    return count;
}

// For a bare run of fields with no header, as a writer with handlesOnly makes: references are
// plain handles and no nodes are created. Only the address of bytes is kept, so the vector must
// outlive the reads that follow.
void vzSerialReader::ReadFieldsOnly(const std::vector<uint8_t>& bytes) {
    bytes_ = &bytes;
    pos_ = 0;
    failed_ = false;
    error_ = vzSerialError::None;
    handlesOnly_ = true;
    dataVersion = kDataVersion;
}

void vzSerialReader::ReadRefList(std::vector<int32_t>& out) {
    // A list read again replaces what was there.
    out.clear();
    const int32_t count = ReadCount(4);
    // A reference that names no node is stored as 0, so the list can hold zeros, unlike the roots
    // that ReadDump collects.
    for (int32_t i = 0; i < count && !failed_; ++i) out.push_back(ReadObjectRef());
}

// The first time an index appears, its class id and fields follow inline; after that the index
// stands alone. Fields may hold references of their own, so the call recurses through the node's
// load handler and reads the graph depth first.
int32_t vzSerialReader::ReadObjectRef() {
    const int32_t index = ReadInt();
    if (failed_) return 0;
    if (handlesOnly_) return index;
    auto known = indexMap_.find(index);
    if (known != indexMap_.end()) return known->second;
    const int32_t classId = ReadInt();
    if (failed_) return 0;
    if (classId == 0) {
        // Class 0 marks a reference without a node. It is mapped too, because a repeat of this
        // index would carry no class id to read.
        indexMap_.emplace(index, 0);
        return 0;
    }
    auto factory = factories_.find(classId);
    if (factory == factories_.end()) {
        // The record's size is not in the dump, so nothing after it can be read.
        LogPrintLevel1("Unknown ClassID while reading %s", name);
        if (!failed_) errorClassId = classId;
        Fail(vzSerialError::UnknownClass);
        return 0;
    }
    // Each level of nesting uses stack for this function and a load handler, so a long chain of
    // first references is cut off here.
    if (depth_ >= kMaxNesting) {
        LogPrintLevel1("References nest too deeply while reading %s", name);
        Fail(vzSerialError::TooDeep);
        return 0;
    }
    ++depth_;
    vzObject* object = factory->second->Create();
    int32_t handle = 0;
    if (object == nullptr) {
        // An editor-only record: its index names no node, mapped before its fields so that a
        // second reference to it stays in step.
        LogPrintLevel1("Unknown ClassID while reading %s", name);
        indexMap_.emplace(index, 0);
        factory->second->Discard(*this);
    } else if (container == nullptr || !container->Insert(object, container->NewId())) {
        // Insert did not take the object, so it is still owned here.
        delete object;
        Fail(vzSerialError::BadRecord);
    } else {
        handle = object->id;
        // Mapped before the fields are read so that cycles close: if node 1 links to node 2 and
        // node 2 links back to 1, the inner reference finds the handle instead of reading a class
        // id that is not there.
        indexMap_.emplace(index, handle);
        created.push_back(handle);
        object->HandleMessage(msg::vzSerializeLoad.id, this, sizeof(this), 0);
        // Announced after its fields, so the nodes it references were announced first.
        container->NotifyAdded(object);
    }
    --depth_;
    return handle;
}

void vzSerialReader::ReadDump(const std::vector<uint8_t>& bytes, const vzString& dumpName,
                              std::vector<int32_t>& roots) {
    name = dumpName;
    bytes_ = &bytes;
    pos_ = 0;
    failed_ = false;
    handlesOnly_ = false;
    error_ = vzSerialError::None;
    errorClassId = 0;
    errorOffset = 0;
    if (bytes.size() < kMinimumDump || bytes[0] != 'V' || bytes[1] != 'Z' || bytes[2] != '2') {
        error_ = vzSerialError::NotADump;
        bytes_ = nullptr;
        return;
    }
    // Past the three letters come an int that is ignored, the format at offset 7, the data version
    // at 11, the root count at 15 and the first root at 19.
    pos_ = 3;
    ReadInt();
    const int32_t format = ReadInt();
    if (format != kFormatVersion) {
        LogPrint("%s is not a serialisation dump", name);
        error_ = vzSerialError::NotADump;
        bytes_ = nullptr;
        return;
    }
    dataVersion = ReadInt();
    const int32_t count = ReadCount(4);
    for (int32_t i = 0; i < count && !failed_; ++i) {
        const int32_t root = ReadObjectRef();
        // A root that was created before the read failed is still listed, so the caller learns its
        // handle.
        if (root != 0) roots.push_back(root);
    }
    // The bytes belong to the caller and may go away after this; a later read fails in Need
    // instead of following a stale pointer.
    bytes_ = nullptr;
}

void vzSerialReader::ReadDump(vzStream& stream, std::vector<int32_t>& roots) {
    std::vector<char> rest = stream.ReadRest();
    std::vector<uint8_t> bytes(rest.begin(), rest.end());
    // The local copy lives long enough, since ReadDump lets go of it before returning.
    ReadDump(bytes, stream.name, roots);
}

// -- vzSerialWriter -------------------------------------------------------------------------------

void vzSerialWriter::WriteInt(int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    // Mirrors ReadInt, low byte first: 0x12345678 is written as 78 56 34 12.
    for (int32_t shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(v >> shift));
}

void vzSerialWriter::WriteFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    WriteInt(static_cast<int32_t>(bits));
}

void vzSerialWriter::WriteVec3(const vzVec3& v) {
    WriteFloat(v.x);
    WriteFloat(v.y);
    WriteFloat(v.z);
}

void vzSerialWriter::WriteQuat(const vzQuat& q) {
    WriteFloat(q.x);
    WriteFloat(q.y);
    WriteFloat(q.z);
    WriteFloat(q.w);
}

void vzSerialWriter::WriteString(const vzString& text) {
    WriteInt(text.Length());
    // Keeps the low byte of each character. ReadString turns byte 0xE9 into 0xFFE9, and this
    // writes it back as 0xE9.
    for (char16_t c : text) bytes.push_back(static_cast<uint8_t>(c & 0xFF));
}

// The counterpart of ReadObjectRef, and the two must change together: a known object is written as
// its index alone, a new one as index, class id and fields.
void vzSerialWriter::WriteObjectRef(int32_t handle) {
    if (handlesOnly) {
        WriteInt(handle);
        return;
    }
    vzObject* object = container != nullptr ? container->Find(handle) : nullptr;
    if (object != nullptr) {
        auto known = handleMap_.find(handle);
        if (known != handleMap_.end()) {
            WriteInt(known->second);
            return;
        }
    }
    // A dead handle or an object that cannot save uses up an index as well. It is not put in the
    // map, so each mention writes a new index followed by class 0.
    const int32_t index = nextIndex_++;
    WriteInt(index);
    if (object == nullptr || !object->CanHandle(msg::vzSerializeSave.id)) {
        WriteInt(0);
        return;
    }
    // Entered before the object saves itself; otherwise two nodes that link to each other would
    // write their records without end.
    handleMap_.emplace(handle, index);
    WriteInt(object->GetClassId());
    object->HandleMessage(msg::vzSerializeSave.id, this, sizeof(this), 0);
}

void vzSerialWriter::WriteRefList(const std::vector<int32_t>& list) {
    WriteInt(static_cast<int32_t>(list.size()));
    for (int32_t handle : list) WriteObjectRef(handle);
}

void vzSerialWriter::WriteDump(const std::vector<int32_t>& roots) {
    // Appends to bytes without clearing them, and the reader expects these letters at offset 0, so
    // start with an empty writer.
    bytes.push_back('V');
    bytes.push_back('Z');
    bytes.push_back('2');
    WriteInt(0);
    WriteInt(vzSerialReader::kFormatVersion);
    WriteInt(dataVersion);
    WriteInt(static_cast<int32_t>(roots.size()));
    for (int32_t root : roots) WriteRoot(root);
}

bool vzSerialWriter::SaveTo(vzOutStream& out) const {
    out.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    return true;
}
