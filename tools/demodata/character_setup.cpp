// The character set-up writer and the demo passengers' set-ups and moves files.
#include "tools/demodata/character_setup.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "engine/core/stream.h"
#include "tools/demodata/demo_set.h"

namespace demodata {

namespace {

// Builds the passengers' character set-ups in memory and writes them out beside their moves files.
// WritePassengerSetups makes the folders, then the moves, then passes each FigureSetup result to
// WriteCharacterSetup, which saves the bytes from CharacterSetupBytes. The Put helpers append to
// one buffer, so the order of their calls is the file layout. Integers go out lowest byte first on
// any host: 258 becomes 02 01 00 00.
void PutInt(std::vector<uint8_t>& b, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// Copies the bit pattern instead of converting the value, so 1.0f goes out as 00 00 80 3F.
void PutFloat(std::vector<uint8_t>& b, float f) {
    int32_t bits;
    std::memcpy(&bits, &f, 4);
    PutInt(b, bits);
}

// The length comes first and no terminator follows, so an empty string is just four zero bytes.
void PutString(std::vector<uint8_t>& b, const std::string& s) {
    PutInt(b, static_cast<int32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

bool WriteText(const vzString& file, const std::string& text) {
    vzFileWriter writer(file);
    if (!writer.IsOpen()) return false;
    writer.Write(text.data(), static_cast<int32_t>(text.size()));
    return true;
}

// The figure's joints (parent names upper-cased as the move set lists them), with hinge stops
// in degrees that let the limbs swing forward more than back, and a second set of small twists.
CharacterSetup FigureSetup(const char* movesFile, float massScale) {
    struct Pair {
        const char* parent;
        const char* child;
        float mass, low, high;
    };
    static constexpr Pair kPairs[] = {{"HIPS", "Spine", 15, -30, 45},      {"SPINE", "Head", 5, -40, 40},
                                      {"SPINE", "LeftArm", 4, -90, 120},   {"SPINE", "RightArm", 4, -90, 120},
                                      {"HIPS", "LeftThigh", 8, -30, 100},  {"LEFTTHIGH", "LeftShin", 5, -120, 0},
                                      {"HIPS", "RightThigh", 8, -30, 100}, {"RIGHTTHIGH", "RightShin", 5, -120, 0}};
    CharacterSetup setup;
    for (const Pair& p : kPairs) {
        CharacterJointRecord joint;
        joint.parent = p.parent;
        joint.child = p.child;
        // Scales masses only, not the stops: at 0.8 the spine's 15 becomes 12.
        joint.mass = p.mass * massScale;
        // Equal stops would leave the first set disabled; all the pairs above differ, so each gets
        // 1. The last two values of both sets keep their zero defaults.
        joint.enable[0] = p.low != p.high ? 1 : 0;
        joint.limits[0][0] = p.low;
        joint.limits[0][1] = p.high;
        // The second set: a small twist either way.
        joint.enable[1] = 1;
        joint.limits[1][0] = -10.0f;
        joint.limits[1][1] = 10.0f;
        setup.joints.push_back(joint);
    }
    setup.movesFiles.push_back(movesFile);
    return setup;
}

}  // namespace

std::vector<uint8_t> CharacterSetupBytes(const CharacterSetup& setup) {
    std::vector<uint8_t> b = {'V', 'Z', '2'};
    // These two zero fields put the version at byte 11, after the three-byte tag.
    PutInt(b, 0);
    PutInt(b, 0);
    PutInt(b, setup.version);
    PutInt(b, static_cast<int32_t>(setup.joints.size()));
    for (const CharacterJointRecord& j : setup.joints) {
        PutString(b, j.parent);
        PutString(b, j.child);
        PutFloat(b, j.mass);
        PutInt(b, j.type);
        for (int set = 0; set < 2; ++set) {
            // Version 0 has no enable field, so a limit set takes 16 bytes there and 20 from
            // version 1. A version 2 joint is 56 bytes plus its two names, 65 for HIPS and Spine.
            if (setup.version >= 1) PutInt(b, j.enable[set]);
            for (float f : j.limits[set]) PutFloat(b, f);
        }
    }
    // Below version 2 the moves list is dropped, even its count, whatever movesFiles holds.
    if (setup.version >= 2) {
        PutInt(b, static_cast<int32_t>(setup.movesFiles.size()));
        for (const std::string& name : setup.movesFiles) PutString(b, name);
    }
    return b;
}

bool WriteCharacterSetup(const vzString& file, const CharacterSetup& setup) {
    const std::vector<uint8_t> bytes = CharacterSetupBytes(setup);
    vzFileWriter writer(file);
    if (!writer.IsOpen()) return false;
    writer.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    return true;
}

void WritePassengerSetups(Output& out) {
    // A folder left by an earlier run counts as success; any other failure ends the function,
    // since the files below need both folders.
    if (mkdir("Pedestrians", 0755) != 0 && errno != EEXIST) {
        out.errors.push_back("cannot create Pedestrians");
        return;
    }
    if (mkdir("Moves", 0755) != 0 && errno != EEXIST) {
        out.errors.push_back("cannot create Moves");
        return;
    }
    // A slap that follows up with a kick (which names itself as its own follow-up).
    const struct {
        const char* file;
        // The DamageBone names match child joints in FigureSetup, so rename them together.
        const char* text;
    } kMoves[] = {
        {"Moves\\Slap.XML",
         "<Move Key=\"AK_HIPUNCH\" KeyModifier=\"AK_WALK\" Begin=\"Pedestrians\\PedDemo\\Hit.VZA\" Damage=\"5\" "
         "Force=\"120\" RagdollTime=\"1.5\" DamageBone=\"RightArm\">\n"
         "  <Follow Combo=\"Moves\\Kick.XML\"/>\n</Move>\n"},
        {"Moves\\Kick.XML",
         "<Move Key=\"AK_LOKICK\" Begin=\"Pedestrians\\PedDemo\\Jump.VZA\" Damage=\"8\" Force=\"200\" "
         "RagdollTime=\"2\" DamageBone=\"RightShin\" Combo=\"Moves\\Kick.XML\"/>\n"},
    };
    // A failed file is recorded and the rest are still tried.
    for (const auto& m : kMoves)
        if (!WriteText(WideFromNarrow(m.file), m.text)) out.errors.push_back(std::string("cannot write ") + m.file);
    if (!WriteCharacterSetup(u"Pedestrians\\PedDemo.VZC", FigureSetup("Moves\\Slap.XML", 1.0f)))
        out.errors.push_back("cannot write Pedestrians\\PedDemo.VZC");
    if (!WriteCharacterSetup(u"Pedestrians\\HookerDemo.VZC", FigureSetup("Moves\\Kick.XML", 0.8f)))
        out.errors.push_back("cannot write Pedestrians\\HookerDemo.VZC");
}

}  // namespace demodata
