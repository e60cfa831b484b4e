// Move sets: the character set-up reader, the XML moves reader and the action-key names.
#include "game/taxi/move_set.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/core/stream.h"
#include "engine/render/animation.h"
#include "engine/render/skeleton.h"
#include "engine/render/xml_elements.h"
#include "game/vehicles/vehicle_def.h"

namespace {

// Builds a character's skeleton, joints and fighting moves from three kinds of file. LoadSetup
// makes default joints from the skeleton first, so that ParseSetup can overwrite them by name
// pair, and then loads the moves files the set-up lists. Bone names must be filled before any
// moves are read, since DamageBone is resolved to an index at once. Each moves file becomes one
// vzMove, owned by the set and shared through the name map; the lists and combos hold plain
// pointers to it.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// The file name less its last four characters (the extension).
vzString WithoutExtension(const vzString& fileName) {
    // Cuts four characters whatever they are: "Bob.VZC" gives "Bob", while a name of four
    // characters or fewer gives an empty string.
    return fileName.Length() > 4 ? fileName.Mid(0, fileName.Length() - 4) : vzString();
}

// Little-endian reads over a byte range; a read past the end gives zero and marks the reader.
class SetupReader {
public:
    SetupReader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

    // Cannot wrap below zero, because pos_ advances only after a check against what is left.
    size_t Remaining() const { return size_ - pos_; }
    bool Short() const { return short_; }

    int32_t Int() {
        uint32_t v = 0;
        if (!Take(4)) return 0;
        // Take has already moved pos_, hence the minus 4. Going from the highest byte down, the
        // bytes 10 27 00 00 (hex) build 0x2710, which is 10000.
        for (int i = 3; i >= 0; --i) v = (v << 8) | bytes_[pos_ - 4 + static_cast<size_t>(i)];
        return static_cast<int32_t>(v);
    }
    float Float() {
        const int32_t bits = Int();
        float f;
        // Copies the bit pattern instead of converting the number; the bytes 00 00 80 3F give 1.0.
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // Narrow string: int32 count, one byte per character (widened as its unsigned value).
    vzString String() {
        const int32_t n = Int();
        // A zero or negative count is an empty string and does not mark the reader short.
        if (n <= 0) return vzString();
        // Checked before reserve, so a damaged count cannot ask for more memory than the file has
        // bytes.
        if (static_cast<size_t>(n) > Remaining()) {
            pos_ = size_;
            short_ = true;
            return vzString();
        }
        vzString s;
        s.reserve(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) s.push_back(static_cast<char16_t>(bytes_[pos_ + static_cast<size_t>(i)]));
        pos_ += static_cast<size_t>(n);
        return s;
    }

private:
    bool Take(size_t n) {
        if (Remaining() < n) {
            // Jumping to the end makes later numeric reads fail too, instead of decoding leftover
            // bytes out of step.
            pos_ = size_;
            short_ = true;
            return false;
        }
        pos_ += n;
        return true;
    }

    const uint8_t* bytes_;
    size_t size_;
    size_t pos_ = 0;
    bool short_ = false;
};

// The fewest bytes a joint record takes: two empty strings, mass, type, two limit sets of four
// floats (version 0 has no enable flags).
constexpr size_t kMinJointRecord = 4 + 4 + 4 + 4 + 16 + 16;

void ReadLimitSet(SetupReader& r, vzJointLimitSet& set, int32_t version) {
    // Version 0 files carry no flag, so enable keeps the value the joint already had.
    if (version >= 1) set.enable = r.Int();
    set.low = r.Float();
    set.high = r.Float();
    set.extra[0] = r.Float();
    set.extra[1] = r.Float();
}

// Carries the set and the list through the XML parser's untyped user pointer; the last entry of
// the list is the move being filled.
struct ParseContext {
    vzMoveSet* set;
    std::vector<vzMove*>* list;
};

float DecimalValue(const char* value) {
    const double d = std::strtod(value, nullptr);
    // Infinity and NaN become 0, as does text that does not start with a number.
    return std::isfinite(d) ? static_cast<float>(d) : 0.0f;
}

// A sound attribute: the number, truncated, as decimal text (never used as a length).
vzString SoundNumberText(const char* value) {
    const double d = std::strtod(value, nullptr);
    // The range test comes before the cast, which is undefined for values an int32 cannot hold.
    // "12.9" gives "12", and text without a number gives "0".
    if (!std::isfinite(d) || d >= 2147483647.0 || d <= -2147483648.0) return vzString();
    return Format("%d", static_cast<int32_t>(d));
}

}  // namespace

int32_t ActionKeyCode(std::string_view name) {
    static constexpr struct {
        const char* name;
        int32_t code;
    } kKeys[] = {{"AK_HIPUNCH", AK_HIPUNCH}, {"AK_LOPUNCH", AK_LOPUNCH}, {"AK_HIKICK", AK_HIKICK},
                 {"AK_LOKICK", AK_LOKICK},   {"AK_WALK", AK_WALK},       {"AK_RUN", AK_RUN},
                 {"AK_JUMP", AK_JUMP}};
    // Case is ignored, so "ak_run" gives 64.
    for (const auto& k : kKeys)
        if (EqualsNoCase(name, k.name)) return k.code;
    return 0;
}

// Defined where vzAnimation is complete, as the unique_ptr members require; the same holds for
// vzMoveSet and vzSkeleton below.
vzMove::vzMove() = default;
vzMove::~vzMove() = default;

vzMoveSet::vzMoveSet() = default;
vzMoveSet::~vzMoveSet() = default;

void vzMoveSet::LoadSetup(const vzString& fileName, const vzString& folder) {
    const vzString base = WithoutExtension(fileName);
    // For "Bob.VZC" this is "Bob\Body.VZSK"; the folder argument is not applied to the skeleton.
    skeleton = std::make_unique<vzSkeleton>(base + u"\\Body.VZSK");
    if (skeleton->RootBone()) AddJoints(*skeleton->RootBone(), 0);
    name = base.Upper();
    nameHash = HashUpperName(name);

    // Under the folder; with none, the name as it stands in the data (an empty prefix is the
    // data's own root, never a root path of this machine).
    vzString path;
    if (folder.empty())
        path = fileName;
    else
        FormatString(path, "%s\\%s", folder, fileName);
    if (path.empty() || path[0] == u'\\' || path[0] == u'/') return;
    vzStreamPtr stream = OpenFile(path);
    if (!stream || stream->size < 10) return;
    const std::vector<char> bytes = stream->ReadRest();
    ParseSetup(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool vzMoveSet::ParseSetup(const uint8_t* bytes, size_t size) {
    // The size test must stay first, as it keeps the comparison inside the buffer.
    if (size < 10 || std::memcmp(bytes, "VZ2", 3) != 0) return false;
    SetupReader r(bytes + 3, size - 3);
    // Two unused values are read only to advance to the version. In a 10-byte file the second one
    // already runs short, so version and count become 0 and no joint changes.
    r.Int();
    r.Int();
    const int32_t version = r.Int();
    const int32_t count = r.Int();
    // The count is not trusted alone: the cap and the 48-byte minimum also end the loop. From
    // version 1 a record needs at least 56 bytes, so one can still run out midway, which the Short
    // checks catch.
    for (int32_t i = 0; i < count && i < MaxJointRecords && r.Remaining() >= kMinJointRecord; ++i) {
        const vzString parent = r.String();
        const vzString child = r.String();
        // Leaves before JointOf, so a cut-off name creates no joint.
        if (r.Short()) break;
        // The reference is good only until the next append to joints, which cannot happen before
        // this record is finished.
        vzJointSetup& joint = JointOf(parent, child);
        joint.mass = r.Float();
        joint.type = r.Int();
        ReadLimitSet(r, joint.limits[0], version);
        ReadLimitSet(r, joint.limits[1], version);
        // The joint keeps what was read, with zeros for the missing numbers, and the bytes still
        // count as accepted.
        if (r.Short()) return true;
    }
    if (version < 2) return true;
    const int32_t files = r.Int();
    for (int32_t i = 0; i < files && i < MaxMovesFiles && r.Remaining() >= 4; ++i) {
        const vzString file = r.String();
        if (r.Short()) break;
        // The name is recorded even if Load then cannot open the file, so movesFileNames may be
        // longer than moves.
        movesFileNames.push_back(file);
        Load(file, moves);
    }
    return true;
}

void vzMoveSet::AddJoints(const vzBone& bone, int32_t depth) {
    // Names are added parent first, depth first, and damageBones stores these positions. A root
    // with children A and C, where A has child B, gives ROOT, A, B, C and the joints ROOT-A at
    // depth 0, A-B at 1, ROOT-C at 0.
    boneNames.push_back(bone.name.Upper());
    for (const vzBone& child : bone.children) {
        vzJointSetup joint;
        joint.parentName = bone.name.Upper();
        joint.childName = child.name;
        joint.depth = depth;
        joints.push_back(joint);
        AddJoints(child, depth + 1);
    }
}

vzJointSetup* vzMoveSet::FindJoint(const vzString& parentName, const vzString& childName) {
    for (vzJointSetup& joint : joints)
        if (joint.parentName == parentName && joint.childName == childName) return &joint;
    return nullptr;
}

vzJointSetup& vzMoveSet::JointOf(const vzString& parentName, const vzString& childName) {
    if (vzJointSetup* found = FindJoint(parentName, childName)) return *found;
    vzJointSetup joint;
    joint.parentName = parentName;
    joint.childName = childName;
    joints.push_back(joint);
    // A later append may move the vector's storage, so callers must not keep this reference.
    return joints.back();
}

int32_t vzMoveSet::FindBoneName(const vzString& upperName) const {
    for (size_t i = 0; i < boneNames.size(); ++i)
        if (boneNames[i] == upperName) return static_cast<int32_t>(i);
    return -1;
}

void vzMoveSet::Load(const vzString& movesFile, std::vector<vzMove*>& list) {
    if (auto it = nameMap.find(movesFile); it != nameMap.end()) {
        // Both lists now point to the same vzMove, so a change through one shows in the other.
        list.push_back(it->second);
        return;
    }
    vzStreamPtr stream = OpenFile(movesFile);
    // A file that cannot be opened adds no move and is not entered in the name map, so a later
    // request tries again.
    if (!stream || stream->size < 0) return;
    const std::vector<char> text = stream->ReadRest();
    LoadText(movesFile, text.data(), text.size(), list);
}

void vzMoveSet::LoadText(const vzString& movesFile, const char* text, size_t size, std::vector<vzMove*>& list) {
    // Repeated here because LoadText can be called directly, without the look-up in Load.
    if (auto it = nameMap.find(movesFile); it != nameMap.end()) {
        list.push_back(it->second);
        return;
    }
    // Each move is allocated on its own, so its address holds when a nested Combo makes owned_
    // grow.
    owned_.push_back(std::make_unique<vzMove>());
    vzMove* move = owned_.back().get();
    list.push_back(move);
    // Entered before the parse, so a file that names itself (or a cycle) in Combo ends here.
    nameMap[movesFile] = move;
    ParseContext context{this, &list};
    // On a parse error the move stays in the list with the attributes applied so far.
    if (!ParseXmlElements(text, size, &context, &vzMoveSet::MoveAttributeHandler))
        LogPrint("%s contains errors", movesFile);
}

void vzMoveSet::MoveAttributeHandler(void* user, const char*, const char** attributes) {
    auto* context = static_cast<ParseContext*>(user);
    // The array alternates names and values and ends with a null. The element name is ignored, so
    // nested elements all fill the same move.
    for (const char** a = attributes; a && a[0] && a[1]; a += 2)
        context->set->ApplyAttribute(*context->list, a[0], a[1]);
}

void vzMoveSet::ApplyAttribute(std::vector<vzMove*>& list, std::string_view key, const char* value) {
    if (list.empty()) return;
    // The last entry stays the move being read, because a Combo appends to move.combo and not to
    // this list.
    vzMove& move = *list.back();
    if (EqualsNoCase(key, "Key")) {
        move.key = ActionKeyCode(value);
    } else if (EqualsNoCase(key, "KeyModifier")) {
        // Modifiers from several elements add up: AK_RUN and AK_JUMP give 64 | 128 = 192. An
        // unknown name adds 0.
        move.keyModifier |= ActionKeyCode(value);
    } else if (EqualsNoCase(key, "Begin")) {
        move.beginAnimation = std::make_unique<vzAnimation>(WideFromUtf8(value), false);
    } else if (EqualsNoCase(key, "End")) {
        move.endAnimation = std::make_unique<vzAnimation>(WideFromUtf8(value), false);
    } else if (EqualsNoCase(key, "Combo")) {
        // Parses the named file right here, inside the current parse; a name already in the map
        // only adds its pointer, which ends cycles.
        Load(WideFromUtf8(value), move.combo);
    } else if (EqualsNoCase(key, "Damage")) {
        move.damage = DecimalValue(value);
    } else if (EqualsNoCase(key, "Force")) {
        move.force = DecimalValue(value);
    } else if (EqualsNoCase(key, "RagdollTime")) {
        move.ragdollTime = DecimalValue(value);
    } else if (EqualsNoCase(key, "BeginSound")) {
        move.beginSound = SoundNumberText(value);
    } else if (EqualsNoCase(key, "HitSound")) {
        move.hitSound = SoundNumberText(value);
    } else if (EqualsNoCase(key, "EndSound")) {
        move.endSound = SoundNumberText(value);
    } else if (EqualsNoCase(key, "DamageBone")) {
        // Upper-cased to match boneNames. A bone the skeleton lacks is dropped, and further
        // DamageBone attributes append instead of replacing.
        const int32_t bone = FindBoneName(WideFromUtf8(value).Upper());
        if (bone >= 0) move.damageBones.push_back(bone);
    }
}
