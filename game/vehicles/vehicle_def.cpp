// Vehicle definitions: the ".VZC" reader and writer, the assets of a vehicle folder, the
// program-wide list and its look-ups.
#include "game/vehicles/vehicle_def.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio/audio.h"
#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/core/rand.h"
#include "engine/core/registry.h"
#include "engine/core/stream.h"
#include "engine/main/engine.h"
#include "engine/render/model_instance.h"
#include "engine/render/texture.h"
#include "engine/render/video.h"
#include "game/world/game_entity.h"

// Turns vehicle folders and their binary files into the definitions that cars are built from.
// LoadVehicleDefs lists the files and has each definition load itself: Load derives the name and
// hash, Parse reads the driving values, and GatherAssets finds models, skins, sounds and cameras,
// with ReadModelLayout measuring the first chassis model. Serialize and Save go the other way and
// must keep the field order of Parse. The look-ups search the shared list by name hash, so the
// list has to be loaded before they can find anything.
int32_t HashUpperName(const vzString& name) {
    if (name.empty()) return 0;
    std::vector<uint8_t> bytes;
    bytes.reserve(name.size() * 2);
    for (char16_t c : name) {
        // Only a to z are folded. Other letters keep their case, so two names that differ in the
        // case of an accented letter get different hashes.
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        // The low byte goes first whatever the machine's byte order, so the hash of a name is the
        // same everywhere: "a" is folded to "A" and adds the bytes 65 and 0.
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return static_cast<int32_t>(Crc32Update(0, bytes.data(), static_cast<uint32_t>(bytes.size())));
}

namespace {

vzString UpperCase(const vzString& text) {
    vzString out = text;
    for (char16_t& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return out;
}

bool StartsWith(const vzString& text, const char16_t* prefix) {
    const vzString p(prefix);
    return text.size() >= p.size() && text.compare(0, p.size(), p) == 0;
}

// The name without its folder and extension.
vzString BareName(const vzString& path) {
    const size_t slash = path.find_last_of(u"\\/");
    const size_t start = slash == vzString::npos ? 0 : slash + 1;
    size_t end = path.rfind(u'.');
    // A dot before the last slash belongs to a folder. In "Cars.v1\Body" the dot is at 4 and the
    // name starts at 8, so the end moves to the end of the text and the result is "Body".
    if (end == vzString::npos || end < start) end = path.size();
    return path.substr(start, end - start);
}

// Reads little-endian values from the file's bytes; a read past the end fails and sets failed.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

    bool Int(int32_t& out) {
        // The failure sticks: after one short read every later read fails too and leaves its
        // target untouched. That is how the fields after a cut keep their defaults. The
        // subtraction cannot wrap, because pos_ only moves on after this check.
        if (failed || size_ - pos_ < 4) {
            failed = true;
            return false;
        }
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes_[pos_ + i]) << (8 * i);
        pos_ += 4;
        out = static_cast<int32_t>(v);
        return true;
    }
    bool Float(float& out) {
        int32_t v = 0;
        if (!Int(v)) return false;
        // Copies the bit pattern; a cast would convert the integer's value instead.
        std::memcpy(&out, &v, 4);
        return true;
    }
    // A count of floats that the rest of the file must hold.
    bool FloatList(std::vector<float>& out) {
        int32_t n = 0;
        if (!Int(n)) return false;
        // Dividing the remaining bytes avoids the overflow that n * 4 could bring. With 10 bytes
        // left 10 / 4 = 2, so a count of 3 fails before any memory is reserved, and the list keeps
        // its old content.
        if (n < 0 || static_cast<size_t>(n) > (size_ - pos_) / 4) {
            failed = true;
            return false;
        }
        out.assign(static_cast<size_t>(n), 0.0f);
        for (float& f : out) Float(f);
        return true;
    }

    bool failed = false;

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t pos_ = 0;
};

void PutInt(std::vector<uint8_t>& out, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>& out, float value) {
    int32_t v = 0;
    std::memcpy(&v, &value, 4);
    PutInt(out, v);
}

vzVec3 Normalised(vzVec3 v) {
    v.Normalize();
    return v;
}

}  // namespace

vzVehicleDef::~vzVehicleDef() {
    // A skin does not free its texture itself, and copies of it share the pointer, so the
    // definition has to do it.
    for (vzVehicleSkin& skin : skins) SafeDelete(skin.texture);
}

bool vzVehicleDef::Parse(const uint8_t* bytes, size_t size) {
    // The size test comes before the compare and also keeps size - 3 below from wrapping around.
    if (bytes == nullptr || size < static_cast<size_t>(kVehicleFileMinSize) || std::memcmp(bytes, "VZ2", 3) != 0)
        return false;
    Reader r(bytes + 3, size - 3);
    int32_t zero = 0, kind = 0, version = 0;
    r.Int(zero);
    r.Int(kind);
    // If the file ends before the version, it stays 0 and the optional groups below are skipped. A
    // version above 7 is read with the layout of version 7.
    r.Int(version);
    r.Int(nameKey);
    r.Int(forwardGears);
    r.FloatList(gearRatios);
    r.Float(differentialRatio);
    r.Float(transmissionEfficiency);
    r.FloatList(torqueCurve);
    if (version >= 3) r.Float(torqueScale);
    r.Float(rollFriction);
    r.Float(aeroFriction);
    r.Float(rotationalFriction);
    r.Float(reserved);
    r.Float(mass);
    r.Int(trafficMult);
    r.Int(parkedMult);
    if (version >= 1) {
        r.Float(brakePower);
        r.Float(suspensionErp);
        r.Float(suspensionCfm);
    }
    if (version >= 2) r.Float(steeringAngle);
    if (version >= 4) {
        r.Float(accel1PitchRpm);
        r.Float(accel2PitchRpm);
        r.Float(accel2MinRpm);
        r.Float(accel2MaxRpm);
        r.Float(accel2MinVolume);
        r.Float(accel2MaxVolume);
    }
    if (version >= 5) {
        r.Float(collisionErp);
        r.Float(collisionCfm);
        r.Float(time0To100);
        r.Float(time0To160);
        r.Float(topSpeedFigure);
    }
    // Files before version 6 have no weight of their own and take the mass. This must follow the
    // read of mass and precede that of weight, so that the mass also stands in when the weight is
    // cut off.
    weight = mass;
    // In the file the weight lies before the car class although it came with a higher version.
    // Sorting these lines by version would swap the two values in files of version 6 and up.
    if (version >= 6) r.Float(weight);
    if (version >= 5) r.Int(carClass);
    if (version >= 7) r.Float(fuelEconomy);
    // A cut file still counts as parsed: the values before the cut are kept and the result is
    // true.
    if (r.failed) LogPrint("%s.VZC is damaged; its later values keep their defaults", name);
    return true;
}

// Writes the fields in the order in which Parse reads them for version 7. A new field needs a
// higher version, a place here and a read in Parse behind a version check, so that older files can
// still be read.
std::vector<uint8_t> vzVehicleDef::Serialize() const {
    std::vector<uint8_t> out = {'V', 'Z', '2'};
    PutInt(out, 0);
    PutInt(out, kVehicleFileKind);
    PutInt(out, kVehicleFileVersion);
    PutInt(out, nameKey);
    PutInt(out, forwardGears);
    PutInt(out, static_cast<int32_t>(gearRatios.size()));
    for (float f : gearRatios) PutFloat(out, f);
    PutFloat(out, differentialRatio);
    PutFloat(out, transmissionEfficiency);
    PutInt(out, static_cast<int32_t>(torqueCurve.size()));
    for (float f : torqueCurve) PutFloat(out, f);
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

bool vzVehicleDef::Save() const {
    vzString fileName;
    FormatString(fileName, "Vehicles\\%s.VZC", name);
    vzFileWriter writer(fileName);
    if (!writer.IsOpen()) return false;
    const std::vector<uint8_t> bytes = Serialize();
    writer.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    writer.Flush();
    // Asked after the flush, so that a failure while the last bytes are written out can show up in
    // the result.
    return writer.Ok();
}

void vzVehicleDef::Load(const vzString& fileName, bool loadAssets) {
    // Only the bare name is kept, so a folder in fileName has no effect: the file is always looked
    // for under Vehicles.
    name = BareName(fileName);
    nameHash = HashUpperName(name);
    vzString path;
    FormatString(path, "Vehicles\\%s.VZC", name);
    vzStreamPtr stream = OpenFile(path);
    // A missing or empty file is no error here. The definition keeps its defaults, and its assets
    // are still gathered on request.
    if (stream && stream->size > 0) {
        const std::vector<char> bytes = stream->ReadRest();
        Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    if (loadAssets) GatherAssets();
}

void vzVehicleDef::GatherAssets() {
    assetsLoaded = true;
    // 1. Model names, in listing order.
    const vzString folder = Format("%s\\%s", u"Vehicles", name);
    // The lists are emptied first, so gathering a second time does not double the entries.
    chassisModels.clear();
    lodModels.clear();
    std::vector<vzString> found;
    CollectFiles(found, Format("%s\\%s\\Chassis*.VZM", u"Vehicles", name), false, false);
    for (const vzString& f : found) chassisModels.push_back(folder + u"\\" + f);
    found.clear();
    CollectFiles(found, Format("%s\\%s\\LOD*.VZM", u"Vehicles", name), false, false);
    for (const vzString& f : found) lodModels.push_back(folder + u"\\" + f);
    wreckModel = Format("%s\\%s\\Stuk.VZM", u"Vehicles", name);

    // 2. Skins.
    for (vzVehicleSkin& skin : skins) SafeDelete(skin.texture);
    skins.clear();
    found.clear();
    CollectFiles(found, Format("Vehicles\\%s\\C*.VZT", name), false, true);
    vzVideo* video = Engine().video;
    for (const vzString& f : found) {
        vzVehicleSkin skin;
        skin.suffix = BareName(f);
        if (video != nullptr) skin.texture = video->GetTexture(Format("Vehicles\\%s\\%s", name, f));
        skins.push_back(skin);
    }
    // The list holds at least one skin from here on, with an empty suffix if no file was found;
    // the chassis model below relies on skins[0].
    if (skins.empty()) skins.push_back(vzVehicleSkin{});

    // 3.-8. Parts and dummies of the first chassis model with the first skin.
    if (!chassisModels.empty()) {
        // This instance serves only to read the layout and is gone at the end of the block; the
        // definition keeps the numbers, not the model.
        vzModelInstance model(chassisModels[0], skins[0].suffix);
        ReadModelLayout(model);
    }

    // 4. The sounds, loaded once to have them in the sound cache.
    if (vzAudio* audio = Audio()) {
        for (const char* sound : {"Engine_1.WAV", "Engine_2.WAV", "Skid.WAV", "Gear.WAV"}) {
            vzSound* s = audio->LoadSound(Format("Vehicles\\%s\\%s", name, WideFromNarrow(sound)), true, false, false);
            if (s != nullptr) audio->DestroySound(s);
        }
    }

    // 9. The eight camera set-ups.
    for (int32_t i = 0; i < kCarCameraSetups; ++i) {
        cameras[i].Init();
        cameras[i].mode = i;
        ReadCamSetup(cameras[i], VehicleCamFileName(name, i), true);
    }
}

// Goes through the nodes first and the dummies after them. The wheels must be known before the
// chassis box is finished, because the highest wheel centre can become the floor of the box.
// Values without a matching node or dummy keep what they had, apart from those given a default or
// emptied below.
void vzVehicleDef::ReadModelLayout(const vzModelInstance& model) {
    // 5. Parts: the chassis box and the wheels.
    bool haveBox = false;
    vzVec3 low, high;
    for (const vzMeshNode& node : model.nodes) {
        const vzString upper = UpperCase(node.name);
        const vzBox& b = node.worldBox;
        if (upper == u"CAR") {
            const vzVec3 lo = b.centre - b.halfExtents;
            const vzVec3 hi = b.centre + b.halfExtents;
            if (!haveBox) {
                low = lo;
                high = hi;
                haveBox = true;
            } else {
                // Several nodes may be called CAR; the box grows to enclose them all.
                low = {std::min(low.x, lo.x), std::min(low.y, lo.y), std::min(low.z, lo.z)};
                high = {std::max(high.x, hi.x), std::max(high.y, hi.y), std::max(high.z, hi.z)};
            }
            continue;
        }
        for (int32_t i = 0; i < 4; ++i) {
            // WHEEL_1 to WHEEL_4 fill the indices 0 to 3. The axles below take 0 and 1 as the
            // front pair and 2 and 3 as the rear pair.
            if (upper == Format("WHEEL_%d", i + 1)) {
                wheelPositions[i] = b.centre;
                // Half the height of the wheel's box is its radius.
                wheelRadii[i] = b.halfExtents.y;
            }
        }
    }
    float topWheel = wheelPositions[0].y;
    for (const vzVec3& w : wheelPositions) topWheel = std::max(topWheel, w.y);
    // Lifts the floor of the box to the highest wheel centre, but only if that lies inside the
    // box. With a box from 0.2 to 1.4 and a wheel at 0.35 the floor becomes 0.35, which gives a
    // centre of 0.875 and a half height of 0.525.
    if (haveBox && topWheel > low.y && topWheel < high.y) low.y = topWheel;
    boxCentre = (low + high) * 0.5f;
    boxHalfExtents = (high - low) * 0.5f;
    frontAxle = (wheelPositions[0] + wheelPositions[1]) * 0.5f;
    rearAxle = (wheelPositions[2] + wheelPositions[3]) * 0.5f;
    axleMiddle = (frontAxle + rearAxle) * 0.5f;
    // The axle points are put on the car's middle line, even if the left and right wheels are not
    // quite symmetric.
    frontAxle.x = rearAxle.x = axleMiddle.x = 0.0f;
    // The model's lowest point below its origin.
    groundOffset = -(model.box.centre.y - model.box.halfExtents.y);
    for (const vzMeshNode& node : model.nodes)
        groundOffset = std::max(groundOffset, -(node.worldBox.centre.y - node.worldBox.halfExtents.y));

    // 6. Defaults before the dummies.
    missilePoint = {0.0f, 10.0f, 0.0f};
    missileDirection = Normalised({0.0f, 0.1f, -1.0f});
    minePoint = {0.0f, 0.0f, 10.0f};
    headlights.clear();
    brakeLights.clear();
    reverseLights.clear();
    copLights.clear();
    trailPoints.clear();
    rocketTapes.clear();
    flamerNozzles.clear();
    boostPoints.clear();

    // 7. Dummies: the stored position is the first point, the stored direction the second.
    for (const vzMeshPoint& point : model.points) {
        const vzString upper = UpperCase(point.name);
        const vzVec3 first = point.position;
        const vzVec3 second = point.direction;
        const vzMountRay ray{first, Normalised(second - first)};
        // Names compared in full hold one value, and the last such dummy wins. Names compared by
        // their start may carry any ending, and most of them add an entry per dummy.
        if (upper == u"MISSILE") {
            missilePoint = first;
            missileDirection = ray.direction;
        } else if (StartsWith(upper, u"ROCKET_")) {
            // The number after the prefix; anything else, 0 or a number beyond the limit is ignored.
            int32_t n = 0;
            bool digits = upper.size() > 7;
            for (size_t i = 7; i < upper.size() && digits; ++i) {
                if (upper[i] < u'0' || upper[i] > u'9') digits = false;
                n = n * 10 + (upper[i] - u'0');
                // Tested after each digit, so a long number stops the loop before n can overflow:
                // "ROCKET_12" gives 1, then 12, while "ROCKET_65" is dropped.
                if (n > kMaxRocketTapes) digits = false;
            }
            if (!digits || n < 1) continue;
            // The dummies may come in any order. If ROCKET_3 is first, the list grows to three and
            // the first two entries wait for their own dummies; a repeated number overwrites its
            // entry.
            if (static_cast<int32_t>(rocketTapes.size()) < n) rocketTapes.resize(static_cast<size_t>(n));
            rocketTapes[static_cast<size_t>(n - 1)] = ray;
        } else if (StartsWith(upper, u"FLAMER")) {
            flamerNozzles.push_back(ray);
        } else if (upper == u"CHAINGUN") {
            chainGunStart = first;
            chainGunEnd = second;
        } else if (upper == u"PASSENGER") {
            passengerStart = first;
            passengerEnd = second;
        } else if (upper == u"DRIVER") {
            driverPoint = first;
        } else if (upper == u"MINE") {
            minePoint = first;
        } else if (StartsWith(upper, u"BOOST")) {
            boostPoints.push_back(first);
        } else if (StartsWith(upper, u"COP_RED") || StartsWith(upper, u"COP_BLUE")) {
            copLights.push_back(vzCopLight{first, (second - first).Length(), StartsWith(upper, u"COP_RED") ? 0 : 1});
        } else if (StartsWith(upper, u"TRAIL")) {
            trailPoints.push_back(first);
        } else if (StartsWith(upper, u"HEADLIGHT")) {
            headlights.push_back(vzVehicleLight{first});
        } else if (StartsWith(upper, u"BRAKELIGHT")) {
            brakeLights.push_back(vzVehicleLight{first});
        } else if (StartsWith(upper, u"REARLIGHT")) {
            reverseLights.push_back(vzVehicleLight{first});
        }
    }
    // 8. Tapes that were never set.
    for (size_t i = 0; i < rocketTapes.size(); ++i)
        if (rocketTapes[i].direction.z == 0.0f)
            LogPrint("Missing tape Rocket_%d in %s", static_cast<int32_t>(i + 1), name);
}

void vzVehicleDef::DrawOnGround(const vzMatrix& matrix, int32_t pass, vzModelInstance* model) const {
    if (model == nullptr) return;
    // The shift is made on a copy, so the caller can pass the same matrix for each pass.
    vzMatrix m = matrix;
    m.m[3][1] += boxHalfExtents.y - boxCentre.y;
    model->Update(0);
    model->Draw(m, pass, 0);
}

void vzVehicleDef::DrawPreview(vzShaderVars* parent, const vzMatrix& matrix, vzModelInstance* model) const {
    if (model == nullptr) return;
    // Set once before the passes and not taken back afterwards, so the model still has this parent
    // on return.
    model->SetParent(parent);
    for (int32_t pass = 1; pass <= 30; ++pass) DrawOnGround(matrix, pass, model);
}

// The list is created at the first call. It holds pointers, so a definition stays at its address
// when the list grows, and a pointer from VehicleDefAt lasts as long as its entry.
std::vector<std::unique_ptr<vzVehicleDef>>& VehicleDefs() {
    static std::vector<std::unique_ptr<vzVehicleDef>> defs;
    return defs;
}

int32_t LoadVehicleDefs(bool loadAssets) {
    auto& defs = VehicleDefs();
    // A filled list is not scanned again, so the indices handed out stay valid. If no file was
    // found the list is still empty, and the next call looks again.
    if (!defs.empty()) {
        if (loadAssets)
            for (auto& def : defs)
                if (!def->assetsLoaded) def->GatherAssets();
        return static_cast<int32_t>(defs.size());
    }
    std::vector<vzString> names;
    CollectFiles(names, u"Vehicles\\*.VZC", false, false);
    defs.reserve(names.size());
    for (const vzString& file : names) {
        auto def = std::make_unique<vzVehicleDef>();
        def->Load(file, loadAssets);
        defs.push_back(std::move(def));
    }
    return static_cast<int32_t>(defs.size());
}

int32_t FindVehicleDefByHash(int32_t hash, bool randomIfMissing) {
    const auto& defs = VehicleDefs();
    for (size_t i = 0; i < defs.size(); ++i)
        if (defs[i]->nameHash == hash) return static_cast<int32_t>(i);
    // The pick is made anew at each call, so a caller that needs the same vehicle again must keep
    // the index.
    if (randomIfMissing && !defs.empty()) return vzRand() % static_cast<int32_t>(defs.size());
    return -1;
}

int32_t FindVehicleDef(const vzString& name, bool randomIfMissing) {
    return FindVehicleDefByHash(HashUpperName(name), randomIfMissing);
}

vzVehicleDef* VehicleDefAt(int32_t index) {
    auto& defs = VehicleDefs();
    // Takes the -1 of a failed look-up as well and answers it with null.
    if (index < 0 || index >= static_cast<int32_t>(defs.size())) return nullptr;
    return defs[static_cast<size_t>(index)].get();
}
