/*
 * Serialises a Blob to a flat little-endian byte string and rebuilds it with checks on the way in.
 * Writer appends fields without checking them, while Reader hands them out in the same order and
 * fails at the first one the data cannot fill, so a change to one side needs the same change in
 * the other. The fixed header comes first because its counts size the varyings and constants after
 * it, and its register total bounds the float constants.
 */
#include "platform/d3dx/shader_blob.h"

#include <cstring>

namespace qzshader {
namespace {

constexpr uint8_t kMagic[4] = {'Q', 'Z', 'S', 'B'};
constexpr size_t kHeaderSize = 28;
constexpr size_t kVaryingSize = 4;
// Fixed part of a constant record, without its name: the name length, 6 single bytes, four 16-bit
// fields, three 32-bit fields and a reserved field, 2 + 6 + 8 + 12 + 2 = 30.
constexpr size_t kConstantSize = 30;
constexpr uint8_t kRegisterSetFloat4 = 2;
constexpr uint8_t kRegisterSetSampler = 3;
constexpr uint8_t kRegisterSetBool = 0;
constexpr uint8_t kRegisterSetInt4 = 1;
constexpr uint32_t kMaxIntRegisters = 16;  // i0..i15, b0..b15
constexpr uint8_t kMaxUsage = 13;  // D3DDECLUSAGE_SAMPLE

class Writer {
public:
    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16(uint16_t v) {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
    void Bytes(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
    }
    void PatchU32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    std::vector<uint8_t>& Result() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Bounds-checked little-endian cursor: every read fails once the data runs out.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool U8(uint8_t& v) {
        if (Remaining() < 1) return false;
        v = data_[pos_++];
        return true;
    }
    bool U16(uint16_t& v) {
        if (Remaining() < 2) return false;
        v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return true;
    }
    bool U32(uint32_t& v) {
        if (Remaining() < 4) return false;
        // Widened before shifting: a top byte of 0x80 or more, shifted by 24 as a plain int, would
        // reach the sign bit.
        v = static_cast<uint32_t>(data_[pos_]) | (static_cast<uint32_t>(data_[pos_ + 1]) << 8) |
            (static_cast<uint32_t>(data_[pos_ + 2]) << 16) | (static_cast<uint32_t>(data_[pos_ + 3]) << 24);
        pos_ += 4;
        return true;
    }
    bool Text(size_t length, std::string& out) {
        if (Remaining() < length) return false;
        const char* p = reinterpret_cast<const char*>(data_ + pos_);
        if (std::memchr(p, 0, length)) return false;  // text never holds a NUL
        out.assign(p, length);
        pos_ += length;
        return true;
    }
    // pos_ moves only after a check against this value, so it never passes size_ and the
    // subtraction cannot wrap.
    size_t Remaining() const { return size_ - pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

void WriteVarying(Writer& w, const Varying& v) {
    w.U8(v.usage);
    w.U8(v.usageIndex);
    w.U8(v.location);
    w.U8(0);
}

bool ReadVaryings(Reader& r, uint16_t count, std::vector<Varying>& out) {
    // Checked before the resize so that the count cannot allocate more entries than the data
    // holds; with 11 bytes left, 11 / 4 = 2 refuses a count of 3.
    if (r.Remaining() / kVaryingSize < count) return false;
    out.resize(count);
    for (Varying& v : out) {
        uint8_t reserved = 0;
        if (!r.U8(v.usage) || !r.U8(v.usageIndex) || !r.U8(v.location) || !r.U8(reserved)) return false;
        if (v.usage > kMaxUsage || v.usageIndex > 15 || reserved != 0) return false;
        if (v.location >= kMaxLocations && v.location != kBuiltInLocation) return false;
    }
    return true;
}

// Needs blob.registerTotal to be filled in already, as float constants are measured against it.
// The first test also rules out elements == 0, which the divisions and elements - 1 below rely on.
bool ValidConstant(const Constant& c, const Blob& blob) {
    if (c.elements == 0 || c.registerCount == 0 || c.rows == 0 || c.columns == 0 || c.rows > 4 || c.columns > 4 ||
        c.glRowMajor > 1)
        return false;
    if (c.registerSet == kRegisterSetSampler) {
        // One stage per element, all within s0..s15.
        return c.registerCount == c.elements && uint32_t{c.registerIndex} + c.registerCount <= kMaxSamplerStages;
    }
    if (c.registerSet == kRegisterSetInt4 || c.registerSet == kRegisterSetBool) {
        // Only in the table: the program reads them as 0, nothing of them is in the block.
        return c.registerCount % c.elements == 0 && uint32_t{c.registerIndex} + c.registerCount <= kMaxIntRegisters &&
               c.offset == 0 && c.arrayStride == 0 && c.matrixStride == 0;
    }
    if (c.registerSet != kRegisterSetFloat4) return false;
    if (c.registerCount % c.elements != 0) return false;
    const uint32_t end = uint32_t{c.registerIndex} + c.registerCount;
    if (end > blob.registerTotal) return false;
    // The GL footprint of the constant stays inside the block (registerTotal x 16 bytes).
    const uint64_t perElement = c.registerCount / c.elements;
    const uint64_t chunkStride = perElement > 1 ? c.matrixStride : 0;
    // End of the last 16-byte chunk, in 64 bits so that large strides cannot wrap. Two float4x4 at
    // register 4 have 4 registers each, offset 64, strides 64 and 16: 64 + 1 * 64 + 3 * 16 + 16 =
    // 192, which just fits a register total of 12.
    const uint64_t last =
        uint64_t{c.offset} + uint64_t{c.elements - 1u} * c.arrayStride + (perElement - 1) * chunkStride + 16;
    return last <= uint64_t{blob.registerTotal} * 16 && (c.elements == 1 || c.arrayStride >= 16) &&
           (perElement == 1 || c.matrixStride >= 16);
}

}  // namespace

// Counts and name lengths are stored in 16 bits, so larger ones would lose their high bits;
// keeping to the limits is up to the caller.
std::vector<uint8_t> WriteBlob(const Blob& blob) {
    Writer w;
    w.Bytes(kMagic, sizeof kMagic);
    w.U16(kBlobVersion);
    w.U8(static_cast<uint8_t>(blob.stage));
    w.U8(blob.profileMajor);
    w.U8(blob.profileMinor);
    w.U8(0);
    w.U16(blob.registerTotal);
    w.U32(0);  // size, patched below
    w.U16(static_cast<uint16_t>(blob.inputs.size()));
    w.U16(static_cast<uint16_t>(blob.outputs.size()));
    w.U16(static_cast<uint16_t>(blob.constants.size()));
    w.U16(0);
    w.U32(static_cast<uint32_t>(blob.glsl.size()));
    for (const Varying& v : blob.inputs) WriteVarying(w, v);
    for (const Varying& v : blob.outputs) WriteVarying(w, v);
    for (const Constant& c : blob.constants) {
        w.U16(static_cast<uint16_t>(c.name.size()));
        w.U8(c.registerSet);
        w.U8(c.parameterClass);
        w.U8(c.parameterType);
        w.U8(c.rows);
        w.U8(c.columns);
        w.U8(c.glRowMajor);
        w.U16(c.registerIndex);
        w.U16(c.registerCount);
        w.U16(c.elements);
        w.U16(0);
        w.U32(c.offset);
        w.U32(c.arrayStride);
        w.U32(c.matrixStride);
        w.U16(0);
        w.Bytes(c.name.data(), c.name.size());
    }
    w.Bytes(blob.glsl.data(), blob.glsl.size());
    // 12 is the size field's offset: 4 magic, 2 version, 4 single bytes and 2 register total. The
    // size is known only once the text is in.
    w.PatchU32(12, static_cast<uint32_t>(w.Result().size()));
    return std::move(w.Result());
}

bool ReadBlob(const void* data, size_t size, Blob& out) {
    if (!data || size < kHeaderSize) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return false;
    Reader r(bytes + sizeof kMagic, size - sizeof kMagic);

    uint16_t version = 0, inputCount = 0, outputCount = 0, constantCount = 0, reserved16 = 0;
    uint8_t stage = 0, reserved8 = 0;
    uint32_t totalSize = 0, glslLength = 0;
    if (!r.U16(version) || !r.U8(stage) || !r.U8(out.profileMajor) || !r.U8(out.profileMinor) || !r.U8(reserved8) ||
        !r.U16(out.registerTotal) || !r.U32(totalSize) || !r.U16(inputCount) || !r.U16(outputCount) ||
        !r.U16(constantCount) || !r.U16(reserved16) || !r.U32(glslLength))
        return false;
    // The size must match exactly, so both cut-off data and trailing bytes are refused. stage is
    // tested here, before the cast to the enum.
    if (version != kBlobVersion || stage > 1 || reserved8 != 0 || reserved16 != 0 || totalSize != size) return false;
    out.stage = static_cast<Stage>(stage);
    const uint16_t registerLimit = out.stage == Stage::Vertex ? kMaxVertexRegisters : kMaxPixelRegisters;
    if (out.registerTotal > registerLimit || inputCount > kMaxLocations || outputCount > kMaxLocations) return false;

    if (!ReadVaryings(r, inputCount, out.inputs) || !ReadVaryings(r, outputCount, out.outputs)) return false;

    // A lower bound, since names are not counted; it keeps the reserve in proportion to the data,
    // and each read below still checks itself.
    if (r.Remaining() / kConstantSize < constantCount) return false;
    // out may hold constants from an earlier use; unlike the varyings, which are resized and
    // overwritten, these are appended.
    out.constants.clear();
    out.constants.reserve(constantCount);
    for (uint16_t i = 0; i < constantCount; ++i) {
        Constant c;
        uint16_t nameLength = 0, reservedA = 0, reservedB = 0;
        if (!r.U16(nameLength) || !r.U8(c.registerSet) || !r.U8(c.parameterClass) || !r.U8(c.parameterType) ||
            !r.U8(c.rows) || !r.U8(c.columns) || !r.U8(c.glRowMajor) || !r.U16(c.registerIndex) ||
            !r.U16(c.registerCount) || !r.U16(c.elements) || !r.U16(reservedA) || !r.U32(c.offset) ||
            !r.U32(c.arrayStride) || !r.U32(c.matrixStride) || !r.U16(reservedB))
            return false;
        if (nameLength == 0 || nameLength > 255 || reservedA != 0 || reservedB != 0) return false;
        // ValidConstant compares with the register total, which the header step has already stored
        // in out.
        if (!r.Text(nameLength, c.name) || !ValidConstant(c, out)) return false;
        out.constants.push_back(std::move(c));
    }
    // Whatever is left must be the GLSL text, with no byte over; a length of 0 gives an empty
    // text.
    if (glslLength != r.Remaining()) return false;
    return r.Text(glslLength, out.glsl);
}

}  // namespace qzshader
