// The world file's bounded reader and the name rules of the placed objects.
#include "game/world/world_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Turns a stream's bytes into numbers, vectors and strings, and turns object names into game
// choices such as a hit sound set, a pickup or a street light's pool. Int() and Float() rest on
// Bytes(), which measures each request against what the stream has left. The first refusal sets
// failed_, which nothing here clears, and later reads then give zeros, so a caller can read a
// whole record and test Failed() afterwards. The name and size rules are plain functions without
// shared changing state, so they can be called in any order.
int64_t vzWorldReader::Remaining() {
    if (stream_ == nullptr) return 0;
    const int64_t left = stream_->Remaining();
    return left < 0 ? 0 : left;
}

bool vzWorldReader::Bytes(void* out, int64_t n) {
    // A refused read zeroes buffers of up to 1 MiB, so small callers see zeros instead of
    // leftovers; a larger buffer stays untouched and must not be used.
    if (failed_ || n < 0 || n > Remaining()) {
        failed_ = true;
        if (out != nullptr && n > 0 && n <= (1 << 20)) std::memset(out, 0, static_cast<size_t>(n));
        return false;
    }
    if (n == 0) return true;
    // A stream that delivers fewer bytes than it announced also fails the reader: the comma
    // expression sets failed_ and yields false.
    return stream_->Read(out, static_cast<int32_t>(n)) == n || (failed_ = true, false);
}

int32_t vzWorldReader::Int() {
    int32_t v = 0;
    uint8_t b[4] = {};
    // The lowest byte comes first whatever the host's byte order: bytes 1, 2, 0, 0 give 1 + 512 =
    // 513. The top byte is made unsigned before its shift because 128 or more would not fit a
    // signed int.
    if (Bytes(b, 4)) v = static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
    return v;
}

float vzWorldReader::Float() {
    const int32_t bits = Int();
    float v;
    std::memcpy(&v, &bits, sizeof(v));
    // NaN and infinities become 0, so a bad value cannot spread through later position or box
    // arithmetic.
    return std::isfinite(v) ? v : 0.0f;
}

vzVec3 vzWorldReader::Vec3() {
    vzVec3 v;
    v.x = Float();
    v.y = Float();
    v.z = Float();
    return v;
}

vzQuat vzWorldReader::Quat() {
    vzQuat q;
    // The order of these statements is the order in the file. After a failure all four are 0,
    // which is not the identity rotation.
    q.x = Float();
    q.y = Float();
    q.z = Float();
    q.w = Float();
    return q;
}

int32_t vzWorldReader::Count(int64_t recordBytes) {
    const int32_t n = Int();
    if (failed_) return -1;
    // The product is taken in 64 bits so a huge count cannot wrap and pass. With 32-byte records,
    // a count of 1000 needs 32000 bytes and fails when 31999 remain.
    if (n < 0 || static_cast<int64_t>(n) * std::max<int64_t>(recordBytes, 1) > Remaining()) {
        failed_ = true;
        return -1;
    }
    return n;
}

void vzWorldReader::Skip(int32_t n) {
    if (failed_ || n > Remaining()) {
        failed_ = true;
        return;
    }
    stream_->Skip(n);
}

vzString vzWorldReader::String() {
    const int32_t n = Count(1);
    vzString text;
    // An empty string and a failed count both end here; only Failed() tells them apart.
    if (n <= 0) return text;
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    if (!Bytes(bytes.data(), n)) return text;
    text.resize(bytes.size());
    // Each byte becomes one character of the same code, so byte 233 is U+00E9; multi-byte
    // sequences are not joined.
    for (size_t i = 0; i < bytes.size(); ++i) text[i] = bytes[i];
    return text;
}

// -- Name rules ----------------------------------------------------------------------------------

const char* const kImpactSetNames[kImpactSetCount] = {"Hit_Wood",  "Hit_Phone",   "Hit_Light", "Hit_Park",
                                                      "Hit_Metal", "Hit_Traffic", "Hit_Leafs", "Hit_Cone"};

// The result indexes kImpactSetNames, so the two orders must agree. An unmatched name falls to
// kHitLight; there is no "not found" value.
int32_t ImpactSetForName(const vzString& name) {
    if (name.StartsWith(u"DYNAMIC_BARREL_WOOD") || name.StartsWith(u"PAAL_WOOD")) return kHitWood;
    if (name.StartsWith(u"DYNAMIC_PHONECELL")) return kHitPhone;
    if (name.StartsWith(u"DYNAMIC_PARKMTRA")) return kHitPark;
    if (name.StartsWith(u"PION")) return kHitCone;
    if (name.StartsWith(u"BARRICADE")) return kHitMetal;
    if (name.StartsWith(u"TRAFFICLITE")) return kHitTraffic;
    if (name.StartsWith(u"DYNAMIC_LEAF")) return kHitLeafs;
    return kHitLight;
}

vzPickupRule PickupForName(const vzString& name) {
    vzPickupRule rule;
    if (!name.StartsWith(u"BONUS")) return rule;
    // The letter sits after "BONUS" and a separator; a name that stops before it is treated
    // like any other unknown letter.
    const char16_t letter = name.size() > 6 ? name[6] : u'\0';
    // Braced rules give kind, weapon and hidden, so K is weapon 4, hidden; the cases that set only
    // the kind keep weapon 0 and stay visible.
    switch (letter) {
    case u'A': rule.kind = vzPickupKind::Boost; break;
    case u'B': rule.kind = vzPickupKind::Repair; break;
    case u'C': rule = {vzPickupKind::Weapon, 0, true}; break;
    case u'E': rule.kind = vzPickupKind::Empty; break;
    case u'F': rule.kind = vzPickupKind::Rock; break;
    case u'H': rule = {vzPickupKind::Weapon, 1, false}; break;
    case u'I': rule = {vzPickupKind::Weapon, 2, false}; break;
    case u'J': rule = {vzPickupKind::Weapon, 3, false}; break;
    case u'K': rule = {vzPickupKind::Weapon, 4, true}; break;
    case u'L': rule.kind = vzPickupKind::Bomb; break;
    case u'M': rule = {vzPickupKind::Weapon, 5, false}; break;
    default: rule = {vzPickupKind::Random, 0, true}; break;
    }
    return rule;
}

bool IsStreetLight(const vzString& name, const vzString& text) {
    // The pickup test comes first, so a "BONUS" object is no street light even when its text
    // carries a light tag.
    if (PickupForName(name).kind != vzPickupKind::None) return false;
    return name.StartsWith(u"BULB") || text.find(u"-LIGHTDECAL") != vzString::npos ||
           text.find(u"-LIGHTFLARE") != vzString::npos;
}

vzVec3 StreetLightPoint(const vzString& text) {
    // The flare tag wins when a text holds both; the last offset serves lights known only by their
    // "BULB" name.
    if (text.find(u"-LIGHTFLARE") != vzString::npos) return vzVec3{0.0f, 0.0f, 0.0f};
    if (text.find(u"-LIGHTDECAL") != vzString::npos) return vzVec3{0.0f, 20.0f, 0.0f};
    return vzVec3{0.0f, -8.0f, -4.0f};
}

std::vector<bool> StreetLightPools(const std::vector<vzVec3>& positions) {
    // Closer than 75 units (squared 5625) counts as a neighbour.
    constexpr float kNeighbourSq = 5625.0f;
    const size_t n = positions.size();
    std::vector<int32_t> neighbours(n, 0);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            vzVec3 d;
            positions[i].Sub(positions[j], d);
            // Each pair is visited once and counted for both lights. Four lights close together
            // have 3 neighbours each and all keep their pools; a fifth raises every count to 4 and
            // all five lose them.
            if (d.LengthSquared() < kNeighbourSq) {
                ++neighbours[i];
                ++neighbours[j];
            }
        }
    std::vector<bool> keep(n);
    for (size_t i = 0; i < n; ++i) keep[i] = neighbours[i] <= 3;
    return keep;
}

namespace {

// The number of `digits` decimal digits at `at`, or -1 when the name stops or holds another
// character there.
int32_t Digits(const vzString& name, size_t at, int32_t digits) {
    // The position is checked first because the unsigned subtraction would wrap for a position
    // past the end.
    if (at > name.size() || name.size() - at < static_cast<size_t>(digits)) return -1;
    int32_t value = 0;
    for (int32_t k = 0; k < digits; ++k) {
        const char16_t c = name[at + k];
        if (c < u'0' || c > u'9') return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

}  // namespace

vzTrafficLightName ParseTrafficLightName(const vzString& name) {
    vzTrafficLightName out;
    constexpr size_t kGroupAt = 11;  // after "TRAFFICLITE"
    if (!name.StartsWith(u"TRAFFICLITE") || name.size() < kGroupAt + 3) return out;
    out.group = vzString(name.substr(kGroupAt, 3));
    // The search starts behind the group, so a group spelled "BOX" is not taken for the tag.
    // "TRAFFICLITE001STATE02BOX015" gives group "001", phase 2 and node 15.
    const size_t state = name.find(u"STATE", kGroupAt + 3);
    const size_t box = name.find(u"BOX", kGroupAt + 3);
    if (state == vzString::npos || box == vzString::npos) return out;
    out.phase = Digits(name, state + 5, 2);
    out.nodeId = Digits(name, box + 3, 3);
    out.valid = out.phase >= 0 && out.nodeId >= 0;
    // No -1 from Digits() leaves this function, but the group stays filled, so callers must test
    // valid.
    if (!out.valid) out.phase = out.nodeId = 0;
    return out;
}

bool SoundHelperName(const vzString& name, vzString& sound) {
    // Each prefix is followed by one separator character before the sound's name. A name that
    // ends before the sound's name ("SOUND_", "SOUND_NIGHT") names the empty one.
    static const std::pair<const char16_t*, size_t> kPrefixes[] = {
        {u"SOUND_MORNING", 14}, {u"SOUND_AFTERNOON", 16}, {u"SOUND_EVENING", 14}, {u"SOUND_NIGHT", 12}, {u"SOUND", 6}};
    // Plain "SOUND" must stay last, since it also matches the longer prefixes: "SOUND_NIGHT_OWL"
    // gives "OWL" here, but would give "NIGHT_OWL" if it were tried first.
    for (const auto& [prefix, cut] : kPrefixes) {
        if (!name.StartsWith(prefix)) continue;
        sound = name.size() > cut ? vzString(name.substr(cut)) : vzString();
        return true;
    }
    return false;
}

vzString DecoModelFileName(int32_t model) {
    // The one character of code 65 + m: code 1 for -64, "@" for -1, "A" for 0, up to U+FFFF.
    // Code 0 would end the name, and a surrogate code alone is no character.
    constexpr int32_t kFirst = 1 - 65;
    constexpr int32_t kLast = 0xFFFF - 65;
    constexpr int32_t kFirstSurrogate = 0xD800 - 65;
    constexpr int32_t kLastSurrogate = 0xDFFF - 65;
    // The range is checked before the addition below, which keeps the sum within one 16-bit
    // character.
    if (model < kFirst || model > kLast || (model >= kFirstSurrogate && model <= kLastSurrogate)) return vzString();
    vzString name(u"Models\\");
    name.push_back(static_cast<char16_t>(u'A' + model));
    name += vzString(u".VZM");
    return name;
}

int32_t MeshSizeClass(const vzVec3& h) {
    // The limits are strict: a largest half extent of 250 gives class 1, and exactly 300 does too.
    const float e = std::max(h.x, std::max(h.y, h.z));
    if (e > 300.0f) return 0;
    if (e > 200.0f) return 1;
    if (e > 100.0f) return 2;
    return 3;
}
