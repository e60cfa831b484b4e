// The race's data: the checkpoint's minimap icon and sound, the race display's pictures
// ("HUD_Race.VZT", "FinishTop.VZT", "FinishBottom.VZT"), the final-lap and track-record
// announcements and the race texts (60000-60053). The checkpoint's model is written with the
// other models (models.cpp).
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <string>

#include "tools/demodata/demo_set.h"
#include "tools/demodata/synth.h"

namespace demodata {

std::vector<vzLanguageEntry> RaceTexts() {
    return {
        {60005, u"LAP"},
        {60010, u"You won!"},
        {60011, u"Second place"},
        {60012, u"Third place"},
        {60013, u"Last place"},
        {60014, u"Out of time"},
        {60015, u"Wrecked"},
        {60020, u"Final results"},
        {60021, u"Waiting for the others..."},
        {60022, u"Top speed: %.0f km/h"},
        {60023, u"Best lap"},
        {60024, u"Total"},
        {60030, u"Out of time"},
        {60031, u"Wrecked"},
        {60032, u"about %s"},
        // The place suffixes, 60042 + place.
        {60042, u"st"},
        {60043, u"nd"},
        {60044, u"rd"},
        {60045, u"th"},
        {60046, u"th"},
        {60047, u"th"},
        {60048, u"th"},
        {60049, u"th"},
        {60050, u"Checkpoint!"},
        {60051, u"Final lap!"},
        {60052, u"Race"},
        {60053, u"New track record!"},
    };
}

void WriteRaceAssets(Output& out) {
    if (mkdir("Textures", 0755) != 0 && errno != EEXIST) {
        out.errors.push_back("cannot create Textures");
        return;
    }
    // The minimap icon: a yellow ring on transparency.
    SaveArgb(
        u"Textures\\Checkpoint.VZT", 16, 16,
        [](int32_t x, int32_t y) {
            const float r = std::hypot(static_cast<float>(x) - 7.5f, static_cast<float>(y) - 7.5f);
            return r > 4.0f && r < 7.5f ? 0xFFFFD020u : 0x00000000u;
        },
        out);
    // The in-race panel behind the lap counter and the clock (drawn at its size, top left).
    SaveArgb(
        u"Textures\\HUD_Race.VZT", 200, 80,
        [](int32_t x, int32_t y) {
            const bool rim = x < 2 || y < 2 || x >= 198 || y >= 78;
            return rim ? 0xE0F0C040u : 0xA0101828u + static_cast<uint32_t>(y / 8);
        },
        out);
    // The results screen's top-left and bottom-left pictures. The standings' header and rows are
    // written from the top of the first (from 5 down, ten a row), so its chequered band runs along
    // its bottom edge, below them; the second spans the screen's width under the centred lines of
    // top speed, best lap and total.
    SaveArgb(
        u"Textures\\FinishTop.VZT", 400, 140,
        [](int32_t x, int32_t y) { return ((x / 10 + y / 10) % 2 == 0 && y >= 120) ? 0xF0F0F0F0u : 0xB0182040u; }, out);
    SaveArgb(
        u"Textures\\FinishBottom.VZT", 800, 100,
        [](int32_t, int32_t y) { return 0xB0000000u | (static_cast<uint32_t>(40 + y / 4) << 8); }, out);

    // The pass: a bright double chime; the final lap: a rising triple; the record: a fanfare.
    Pcm pass;
    AddTone(pass, 0.08f, 1320.0f, 1320.0f, 0.5f, 12.0f);
    AddTone(pass, 0.12f, 1760.0f, 1760.0f, 0.5f, 8.0f);
    AddAudio(out, "Checkpoint.WAV", pass);
    Pcm finalLap;
    for (float hz : {660.0f, 880.0f, 1100.0f}) AddTone(finalLap, 0.12f, hz, hz, 0.5f, 6.0f);
    AddAudio(out, "FinalLap.WAV", finalLap);
    Pcm record;
    for (float hz : {523.0f, 659.0f, 784.0f}) AddTone(record, 0.1f, hz, hz, 0.45f, 4.0f);
    AddTone(record, 0.4f, 1046.0f, 1046.0f, 0.5f, 3.0f);
    AddAudio(out, "TrackRecord.WAV", record);
}

}  // namespace demodata
