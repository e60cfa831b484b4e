// "Misc\Config.MCS": the settings file the game reads when no per-user folder is known, with the
// default options, the keyboard profile and an empty player profile.
#include "tools/demodata/demo_set.h"

namespace demodata {

void WriteSettings(Output& out) {
    vzFileWriter file(u"Misc\\Config.MCS");
    if (!file.IsOpen()) {
        out.errors.push_back("cannot write Misc\\Config.MCS");
        return;
    }
    file.Write("VZ2", 3);
    file.WriteInt(0x10000002);  // the settings file's version
    file.WriteString(u"800*600@32");
    // Texture detail, shader detail, motion blur, water reflection, car lights, brightness,
    // contrast.
    for (int32_t v : {2, 2, 1, 1, 3, 10, 25}) file.WriteInt(v);
    file.WriteFloat(0.6f);  // effects volume
    file.WriteFloat(0.6f);  // music volume
    file.WriteInt(1);  // one control profile: the keyboard
    file.WriteInt(-1);
    // The keyboard's key codes per action (Up, Down, Left, Right, Space/Left Alt, the Ctrl keys,
    // A, Z, H, L, C, B, R, K); -1 where no second key is bound.
    const int32_t pairs[14][2] = {{200, -1}, {208, -1}, {203, -1}, {205, -1}, {57, 56}, {29, 157}, {30, -1},
                                  {44, -1},  {35, -1},  {38, -1},  {46, -1},  {48, -1}, {19, -1},  {37, -1}};
    file.WriteInt(14);
    for (const auto& pair : pairs) {
        file.WriteInt(pair[0]);
        file.WriteInt(pair[1]);
    }
    file.WriteByte(0);  // option flag
    file.WriteFloat(0.0f);  // strength
    file.WriteInt(0);  // selected control profile
    file.WriteByte(0);  // prologue not done
    file.WriteWideString(u"Player");
    file.WriteWideString(u"");
    file.WriteFloat(0.0f);  // cash
    file.WriteInt(0);  // owned cars
    file.WriteInt(0);  // stored texts
    file.WriteString(u"");  // chosen car
    file.WriteInt(0);  // its variant
    file.WriteInt(0);  // progress
    file.WriteByte(1);  // car option
    file.WriteInt(0);  // mission results
    file.WriteWideString(u"Local game");
    file.WriteInt(4);  // profile value
    file.WriteInt(1);  // browse mode: the local network
}

}  // namespace demodata
