// The taxi passengers' pictures (the ride display's frame and happiness gauge, the minimap icons
// of a waiting and of a riding passenger, the drop-off's minimap icon), the one-shot sounds of
// a few fare outcomes ("Passenger_<event>1.WAV", loose beside the data) and their texts.
#include "engine/core/stream.h"
#include "tools/demodata/character_setup.h"
#include "tools/demodata/demo_set.h"
#include "tools/demodata/synth.h"

namespace demodata {

void WritePassengerPictures(Output& out) {
    WritePassengerSounds(out);
    // The display's frame: a dark panel with a light rim, 128 x 88, drawn from the top right corner
    // round the ride's time, fare and the happiness gauge (which ends 87 down). It ends above the
    // second status row of the mission's display (90 down), where a mission's clock shows below it.
    SaveArgb(
        u"Textures\\hud1.VZT", 128, 88,
        [](int32_t x, int32_t y) { return x < 2 || y < 2 || x > 125 || y > 85 ? 0xFFE0E0E0u : 0xA0202020u; }, out);
    // The happiness gauge: green at the top fading to red at the bottom, 16 x 64.
    SaveArgb(
        u"Textures\\hud2.VZT", 16, 64,
        [](int32_t, int32_t y) {
            const uint32_t red = static_cast<uint32_t>(y * 4);
            return 0xFF000000u | (red << 16) | ((255u - red) << 8);
        },
        out);
    SaveArgb(
        u"Textures\\Passenger.VZT", 16, 16, [](int32_t x, int32_t y) { return Disc(x, y, 16, 0xFFFFD000u); }, out);
    SaveArgb(
        u"Textures\\Passenger2.VZT", 16, 16, [](int32_t x, int32_t y) { return Disc(x, y, 16, 0xFF808080u); }, out);
    SaveArgb(
        u"Textures\\HUD_Droppoint.VZT", 16, 16, [](int32_t x, int32_t y) { return Disc(x, y, 16, 0xFF00C000u); }, out);
}

void WritePassengerSounds(Output& out) {
    // A hail, a thank-you chirp, a grumble and an angry shout.
    const struct {
        const char16_t* name;
        float startHz, endHz;
    } kSounds[] = {{u"Passenger_Start1.WAV", 500.0f, 900.0f},
                   {u"Passenger_PlayerPickup1.WAV", 600.0f, 700.0f},
                   {u"Passenger_PlayerDeliver01.WAV", 700.0f, 1200.0f},
                   {u"Passenger_PlayerDeliver21.WAV", 400.0f, 250.0f},
                   {u"Passenger_FailedMad1.WAV", 300.0f, 150.0f}};
    uint32_t seed = 40u;
    for (const auto& sound : kSounds) {
        Pcm pcm;
        AddTone(pcm, 0.3f, sound.startHz, sound.endHz, 0.4f, 5.0f);
        AddNoise(pcm, 0.05f, 0.1f, 20.0f, seed++);
        MemoryWriter bytes;
        WriteWav(bytes, pcm);
        vzFileWriter writer(sound.name);
        if (!writer.IsOpen()) {
            out.errors.push_back("cannot write " + NarrowFromWide(sound.name));
            continue;
        }
        writer.Write(bytes.Bytes().data(), static_cast<int32_t>(bytes.Bytes().size()));
    }
}

std::vector<vzLanguageEntry> PassengerTexts() {
    std::vector<vzLanguageEntry> t = {
        {99041, u"$%.0f"},
        {99100, u"A fare is waiting"},
        {99101, u"Passenger picked up"},
        {99102, u"A rival took the fare"},
        {99103, u"Your passenger switched taxis"},
        {99104, u"A passenger switched to you"},
        {99105, u"Great ride! $%.0f"},
        {99106, u"Thanks. $%.0f"},
        {99107, u"Terrible ride. $%.0f"},
        {99108, u"A rival delivered the fare"},
        {99109, u"Out of time"},
        {99110, u"A rival lost the fare"},
        {99111, u"The passenger got mad"},
        // Drop-off names.
        {99200, u"Harbour"},
        {99201, u"Market"},
    };
    // Ten variants of each fare message (90000 + 10 x event + variant).
    const char16_t* const kLines[kPassengerEventTexts] = {u"Taxi!",
                                                          u"Let's go.",
                                                          u"Too slow, driver.",
                                                          u"I'm off.",
                                                          u"Finally, a real taxi.",
                                                          u"Perfect ride.",
                                                          u"Good enough.",
                                                          u"Never again.",
                                                          u"Thanks, pal.",
                                                          u"You took too long.",
                                                          u"You're too late.",
                                                          u"Let me out of here!"};
    for (int32_t e = 0; e < kPassengerEventTexts; ++e)
        for (int32_t v = 0; v < 10; ++v) t.push_back({90000 + 10 * e + v, vzString(kLines[e])});
    return t;
}

}  // namespace demodata
