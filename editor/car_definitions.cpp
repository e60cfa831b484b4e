// The vehicle definitions the car settings dialog edits: list, reading and writing ".VZC".
#include "editor/car_definitions.h"

#include <cstring>

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/core/stream.h"

namespace {

// The ".VZC" header numbers: file kind and the version written.
constexpr int32_t kKind = 32;
// Serialize writes this number into the header. Parse compares a file's number with 1 to 7 to
// decide which field groups are present, so a field added to the layout needs a higher number here
// and its own test there.
constexpr int32_t kVersion = 7;

// A bounds-checked cursor over bytes it does not own, so the buffer must outlive it. The first
// read past the end clears ok, and from then on Int and Float return 0 without moving, which lets
// Parse read straight through and test ok once at the end.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t size) : p_(bytes), left_(size) {}
    bool ok = true;
    int32_t Int() {
        if (!ok || left_ < 4) {
            ok = false;
            return 0;
        }
        // Least significant byte first on any host: the bytes 20 01 00 00 (hex) give 0x0120, or
        // 288. Widening to unsigned before the shift keeps a top byte of 80 hex or more from
        // overflowing a signed int.
        const uint32_t v = static_cast<uint32_t>(p_[0]) | static_cast<uint32_t>(p_[1]) << 8 |
                           static_cast<uint32_t>(p_[2]) << 16 | static_cast<uint32_t>(p_[3]) << 24;
        p_ += 4;
        left_ -= 4;
        return static_cast<int32_t>(v);
    }
    float Float() {
        const uint32_t bits = static_cast<uint32_t>(Int());
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        return f;
    }
    void Floats(std::vector<float>& out) {
        const int32_t n = Int();
        if (!ok) return;
        // The count is checked before the resize, so a damaged one cannot ask for a huge
        // allocation. With 10 bytes left, 10 / 4 allows 2 floats; a count of 3 fails and leaves
        // out as it was.
        if (n < 0 || static_cast<size_t>(n) > left_ / 4) {
            ok = false;
            return;
        }
        out.resize(static_cast<size_t>(n));
        for (float& f : out) f = Float();
    }
    void Skip(size_t n) {
        if (left_ < n) {
            ok = false;
            return;
        }
        p_ += n;
        left_ -= n;
    }

private:
    const uint8_t* p_;
    size_t left_;
};

void PutInt(std::vector<uint8_t>& out, int32_t v) {
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> s));
}

void PutFloat(std::vector<uint8_t>& out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    PutInt(out, static_cast<int32_t>(bits));
}

}  // namespace

bool vzCarDefinition::Parse(const uint8_t* bytes, size_t size) {
    if (size < 10 || bytes[0] != 'V' || bytes[1] != 'Z' || bytes[2] != '2') return false;
    Reader r(bytes, size);
    r.Skip(3);
    r.Int();
    r.Int();  // kind
    const int32_t version = r.Int();
    nameKey = r.Int();
    forwardGears = r.Int();
    r.Floats(gearRatios);
    differentialRatio = r.Float();
    transmissionEfficiency = r.Float();
    r.Floats(torqueCurve);
    // The groups are tested in the order they lie in the file, not by version number. A version 2
    // file goes from torqueCurve straight to brakePower, and the members of skipped groups keep
    // the values they had.
    if (version >= 3) {
        torqueScale = r.Float();
        rollFriction = r.Float();
        aeroFriction = r.Float();
        rotationalFriction = r.Float();
        reserved = r.Float();
        mass = r.Float();
        trafficMult = r.Int();
        parkedMult = r.Int();
    }
    if (version >= 1) {
        brakePower = r.Float();
        suspensionErp = r.Float();
        suspensionCfm = r.Float();
    }
    if (version >= 2) steeringAngle = r.Float();
    if (version >= 4) {
        accel1PitchRpm = r.Float();
        accel2PitchRpm = r.Float();
        accel2MinRpm = r.Float();
        accel2MaxRpm = r.Float();
        accel2MinVolume = r.Float();
        accel2MaxVolume = r.Float();
    }
    if (version >= 5) {
        collisionErp = r.Float();
        collisionCfm = r.Float();
        time0To100 = r.Float();
        time0To160 = r.Float();
        topSpeedFigure = r.Float();
    }
    if (version >= 6) weight = r.Float();
    // A version 5 file has carClass directly after topSpeedFigure; from version 6 on, weight lies
    // between them.
    if (version >= 5) carClass = r.Int();
    if (version >= 7) fuelEconomy = r.Float();
    // A short file is still accepted. Single values read past the cut become 0 rather than keeping
    // their defaults, because the reader's 0 is assigned to them.
    if (!r.ok) LogPrintLevel1("%s.VZC is cut short", name);
    return true;
}

std::vector<uint8_t> vzCarDefinition::Serialize() const {
    std::vector<uint8_t> out{'V', 'Z', '2'};
    PutInt(out, 0);
    PutInt(out, kKind);
    PutInt(out, kVersion);
    PutInt(out, nameKey);
    PutInt(out, forwardGears);
    PutInt(out, static_cast<int32_t>(gearRatios.size()));
    for (float f : gearRatios) PutFloat(out, f);
    PutFloat(out, differentialRatio);
    PutFloat(out, transmissionEfficiency);
    PutInt(out, static_cast<int32_t>(torqueCurve.size()));
    for (float f : torqueCurve) PutFloat(out, f);
    // The order inside the braces is the byte order of the file and must match Parse.
    for (float f : {torqueScale, rollFriction, aeroFriction, rotationalFriction, reserved, mass}) PutFloat(out, f);
    PutInt(out, trafficMult);
    PutInt(out, parkedMult);
    for (float f : {brakePower, suspensionErp, suspensionCfm, steeringAngle, accel1PitchRpm, accel2PitchRpm,
                    accel2MinRpm, accel2MaxRpm, accel2MinVolume, accel2MaxVolume, collisionErp, collisionCfm,
                    time0To100, time0To160, topSpeedFigure, weight})
        PutFloat(out, f);
    PutInt(out, carClass);
    PutFloat(out, fuelEconomy);
    return out;
}

bool vzCarDefinition::Save() const {
    vzString path;
    FormatString(path, "Vehicles\\%s.VZC", name);
    const std::vector<uint8_t> bytes = Serialize();
    {
        vzFileWriter writer(path);
        if (!writer.IsOpen()) return false;
        writer.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
        writer.Flush();
        // A position other than the byte count after the flush is reported as a failed save.
        if (writer.Tell() != static_cast<int32_t>(bytes.size())) return false;
    }
    return true;
}

std::vector<std::unique_ptr<vzCarDefinition>>& CarDefinitions() {
    static std::vector<std::unique_ptr<vzCarDefinition>> list;
    return list;
}

int32_t LoadCarDefinitions() {
    std::vector<std::unique_ptr<vzCarDefinition>>& list = CarDefinitions();
    // A filled list is kept, along with edits made to it in memory; an empty one is searched for
    // again at the next call.
    if (!list.empty()) return static_cast<int32_t>(list.size());
    std::vector<vzString> files;
    CollectFiles(files, u"Vehicles\\*.VZC", false, false);
    for (vzString& file : files) {
        auto def = std::make_unique<vzCarDefinition>();
        // Drops the last four characters, so "BUS.VZC" becomes "BUS"; Save adds the extension
        // back.
        def->name = file.size() >= 4 ? vzString(file.substr(0, file.size() - 4)) : file;
        vzString path;
        FormatString(path, "Vehicles\\%s", file);
        vzStreamPtr stream = OpenFile(path);
        if (stream && stream->size >= 0) {
            const std::vector<char> bytes = stream->ReadRest();
            def->Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        }
        // A file that could not be opened or parsed still gets an entry, with its name and the
        // default values.
        list.push_back(std::move(def));
    }
    return static_cast<int32_t>(list.size());
}
