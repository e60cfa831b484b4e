/*
 * Converts between a list of effects and its little-endian byte form. ReadFfe checks the magic,
 * version and count, then has ReadEffect take one effect after another from a Reader whose
 * position only moves forward, so fields must be read in exactly the order WriteFfe puts them. A
 * failed check goes through Fail back to the caller, who is left with an empty list rather than
 * the effects read so far. TypeSpecificSizeFits ties the size of each effect's last block to its
 * type and axis count.
 */
#include "platform/dinput/ffe_file.h"

#include <cstring>

namespace {

constexpr uint8_t kMagic[4] = {'F', 'F', 'E', 'F'};

// A cursor over bytes it does not own, so the buffer must outlive it. pos_ never passes size_,
// which keeps the subtraction in Remaining from wrapping. A read that does not fit returns false
// and changes neither pos_ nor the output.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t Remaining() const { return size_ - pos_; }
    // Assembles the value byte by byte, so host byte order and alignment play no part: 01 00 02 00
    // gives 0x00020001.
    bool U32(uint32_t* v) {
        if (Remaining() < 4) return false;
        *v = uint32_t(data_[pos_]) | uint32_t(data_[pos_ + 1]) << 8 | uint32_t(data_[pos_ + 2]) << 16 |
             uint32_t(data_[pos_ + 3]) << 24;
        pos_ += 4;
        return true;
    }
    bool U16(uint16_t* v) {
        if (Remaining() < 2) return false;
        *v = uint16_t(data_[pos_] | data_[pos_ + 1] << 8);
        pos_ += 2;
        return true;
    }
    bool Bytes(void* out, size_t n) {
        // Compares n with what is left instead of adding it to pos_, a sum that a huge n could
        // wrap.
        if (Remaining() < n) return false;
        if (n) std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}
void PutU16(std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}

// The constant false lets a check report and leave in one statement; with a null error the reason
// is dropped.
bool Fail(std::string* error, const char* reason) {
    if (error) *error = reason;
    return false;
}

bool IsPeriodic(const GUID& t) {
    return t == GUID_Sine || t == GUID_Triangle || t == GUID_SawtoothUp || t == GUID_SawtoothDown;
}

// Stops at the first bad field and leaves e partly filled, which is why ReadFfe reads into a local
// list.
bool ReadEffect(Reader& r, FfeEffect* e, std::string* error) {
    if (!r.U32(&e->type.Data1) || !r.U16(&e->type.Data2) || !r.U16(&e->type.Data3) || !r.Bytes(e->type.Data4, 8))
        return Fail(error, "truncated effect type");
    uint32_t nameLength = 0;
    if (!r.U32(&nameLength)) return Fail(error, "truncated name length");
    if (nameLength > kFfeMaxNameLength) return Fail(error, "name too long");
    if (nameLength > r.Remaining()) return Fail(error, "truncated name");
    // The length is already known to fit, which bounds this allocation and means the copy below
    // cannot fail, so its result is ignored.
    e->name.resize(nameLength);
    r.Bytes(e->name.data(), nameLength);
    if (e->name.find('\0') != std::string::npos) return Fail(error, "zero byte in name");
    if (!r.U32(&e->flags) || !r.U32(&e->duration) || !r.U32(&e->samplePeriod) || !r.U32(&e->gain) ||
        !r.U32(&e->triggerButton) || !r.U32(&e->triggerRepeatInterval) || !r.U32(&e->startDelay))
        return Fail(error, "truncated parameters");
    // Exactly one object flag and one coordinate flag must be set, and no other bit.
    // DIEFF_OBJECTOFFSETS with DIEFF_POLAR passes; adding DIEFF_CARTESIAN makes coords match none
    // of the three values.
    const DWORD objects = e->flags & (DIEFF_OBJECTIDS | DIEFF_OBJECTOFFSETS);
    const DWORD coords = e->flags & (DIEFF_CARTESIAN | DIEFF_POLAR | DIEFF_SPHERICAL);
    if ((objects != DIEFF_OBJECTIDS && objects != DIEFF_OBJECTOFFSETS) ||
        (coords != DIEFF_CARTESIAN && coords != DIEFF_POLAR && coords != DIEFF_SPHERICAL) ||
        (e->flags & ~(objects | coords)) != 0)
        return Fail(error, "bad flags");
    if (e->gain > DI_FFNOMINALMAX) return Fail(error, "gain out of range");
    uint32_t axes = 0;
    if (!r.U32(&axes)) return Fail(error, "truncated axis count");
    if (axes < 1 || axes > kFfeMaxAxes) return Fail(error, "bad axis count");
    // Each axis takes 8 bytes, 4 for the axis and 4 for its direction, so two axes need 16. All
    // axes come first, then all directions. This one test covers both loops, whose reads go
    // unchecked.
    if (r.Remaining() < size_t(axes) * 8) return Fail(error, "truncated axes");
    e->axes.resize(axes);
    e->directions.resize(axes);
    for (uint32_t& a : e->axes) r.U32(&a);
    for (LONG& d : e->directions) {
        uint32_t v = 0;
        r.U32(&v);
        // Directions are stored as unsigned words and regain their sign here: 0xFFFFFFFF becomes
        // -1.
        d = static_cast<LONG>(v);
    }
    uint32_t envelope = 0;
    if (!r.U32(&envelope)) return Fail(error, "truncated envelope flag");
    if (envelope > 1) return Fail(error, "bad envelope flag");
    e->hasEnvelope = envelope == 1;
    // Without an envelope in the file, the structure still carries its size, with zero levels and
    // times.
    e->envelope = DIENVELOPE{sizeof(DIENVELOPE), 0, 0, 0, 0};
    if (e->hasEnvelope) {
        if (!r.U32(&e->envelope.dwAttackLevel) || !r.U32(&e->envelope.dwAttackTime) ||
            !r.U32(&e->envelope.dwFadeLevel) || !r.U32(&e->envelope.dwFadeTime))
            return Fail(error, "truncated envelope");
        if (e->envelope.dwAttackLevel > DI_FFNOMINALMAX || e->envelope.dwFadeLevel > DI_FFNOMINALMAX)
            return Fail(error, "envelope level out of range");
    }
    uint32_t bytes = 0;
    if (!r.U32(&bytes)) return Fail(error, "truncated parameter size");
    // The block is kept as 32-bit words, so its size must be a multiple of 4 and at most 18 * 4 =
    // 72 bytes. Zero passes here.
    if (bytes % 4 != 0 || bytes / 4 > kFfeMaxTypeSpecificWords) return Fail(error, "bad parameter size");
    if (bytes > r.Remaining()) return Fail(error, "truncated type-specific parameters");
    // Only standard types have a size to compare with. An effect of another type is kept with its
    // words as they are, and SdlEffectFromDirectInput turns it down later.
    if (IsStandardEffectType(e->type) && !TypeSpecificSizeFits(e->type, bytes, axes))
        return Fail(error, "parameter size does not suit the effect type");
    e->typeSpecific.resize(bytes / 4);
    for (uint32_t& w : e->typeSpecific) r.U32(&w);
    return true;
}

}  // namespace

bool IsStandardEffectType(const GUID& type) {
    return type == GUID_ConstantForce || type == GUID_Spring || IsPeriodic(type);
}

bool TypeSpecificSizeFits(const GUID& type, size_t bytes, size_t axes) {
    if (type == GUID_ConstantForce) return bytes == sizeof(DICONSTANTFORCE);
    // A spring has either one condition shared by its axes or one for each. With three axes, 24
    // and 72 bytes fit but 48 does not.
    if (type == GUID_Spring) return bytes == sizeof(DICONDITION) || bytes == sizeof(DICONDITION) * axes;
    if (IsPeriodic(type)) return bytes == sizeof(DIPERIODIC);
    return false;
}

bool ReadFfe(const uint8_t* data, size_t size, std::vector<FfeEffect>* effects, std::string* error) {
    // Cleared before any check, so every failure leaves the list empty. effects must not be null,
    // while error may be.
    effects->clear();
    // Null with size 0 passes this test and then fails on the magic, since no bytes remain.
    if (!data && size) return Fail(error, "no data");
    Reader r(data, size);
    uint8_t magic[4] = {};
    if (!r.Bytes(magic, 4) || std::memcmp(magic, kMagic, 4) != 0) return Fail(error, "not an effect file");
    uint32_t version = 0, count = 0;
    if (!r.U32(&version) || version != kFfeVersion) return Fail(error, "unknown version");
    if (!r.U32(&count)) return Fail(error, "truncated effect count");
    if (count > kFfeMaxEffects) return Fail(error, "too many effects");
    // The count is bounded before this allocation. Effects collect here and move to the caller
    // only after the whole file has passed.
    std::vector<FfeEffect> read(count);
    for (FfeEffect& e : read)
        if (!ReadEffect(r, &e, error)) return false;
    if (r.Remaining() != 0) return Fail(error, "bytes after the last effect");
    *effects = std::move(read);
    return true;
}

// Must mirror ReadEffect field for field; a change to one needs the same change in the other, or
// files written here will no longer read back.
std::vector<uint8_t> WriteFfe(const std::vector<FfeEffect>& effects) {
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    PutU32(&out, kFfeVersion);
    PutU32(&out, static_cast<uint32_t>(effects.size()));
    for (const FfeEffect& e : effects) {
        PutU32(&out, e.type.Data1);
        PutU16(&out, e.type.Data2);
        PutU16(&out, e.type.Data3);
        out.insert(out.end(), e.type.Data4, e.type.Data4 + 8);
        PutU32(&out, static_cast<uint32_t>(e.name.size()));
        out.insert(out.end(), e.name.begin(), e.name.end());
        for (DWORD v :
             {e.flags, e.duration, e.samplePeriod, e.gain, e.triggerButton, e.triggerRepeatInterval, e.startDelay})
            PutU32(&out, v);
        PutU32(&out, static_cast<uint32_t>(e.axes.size()));
        for (DWORD a : e.axes) PutU32(&out, a);
        // Writes one direction per axis whatever the length of directions: missing ones become 0
        // and surplus ones are dropped. The reader relies on both lists having the same count.
        for (size_t i = 0; i < e.axes.size(); ++i)
            PutU32(&out, static_cast<uint32_t>(i < e.directions.size() ? e.directions[i] : 0));
        // After a 0 here the parameter size follows at once, as the envelope's four words are left
        // out.
        PutU32(&out, e.hasEnvelope ? 1 : 0);
        if (e.hasEnvelope)
            for (DWORD v :
                 {e.envelope.dwAttackLevel, e.envelope.dwAttackTime, e.envelope.dwFadeLevel, e.envelope.dwFadeTime})
                PutU32(&out, v);
        PutU32(&out, static_cast<uint32_t>(e.typeSpecific.size() * 4));
        for (uint32_t w : e.typeSpecific) PutU32(&out, w);
    }
    return out;
}
