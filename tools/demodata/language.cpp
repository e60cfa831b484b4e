// "Misc\English.VZL": the texts the engine shows, by key (16-bit texts).
#include <map>
#include <string>

#include "engine/core/language_writer.h"
#include "game/weapons/bonus.h"
#include "tools/demodata/character_setup.h"
#include "tools/demodata/demo_set.h"

namespace demodata {

namespace {

// The face names the engine's fonts are made from; the font file is DejaVu Sans.
constexpr const char16_t* kFace = u"DejaVu Sans";

std::vector<vzLanguageEntry> EnglishTexts() {
    std::vector<vzLanguageEntry> t = {
        {555661, kFace},
        {555662, kFace},
        // The game: the blood setting (any text but "No blood" keeps it on) and the pause text.
        {666, u"Blood"},
        {9900606, u"PAUSED"},
        // The repair station's line while it mends the player's car: the cost so far.
        {vzBonus::kRepairTextKey, u"Repair: $%.2f"},
        // Names of inputs: no key, keyboard, mouse buttons and half-axes, controllers.
        {32768, u"None"},
        {32769, u"Key"},
        {32770, u"Mouse Left"},
        {32771, u"Mouse Right"},
        {32772, u"Mouse Middle"},
        {32773, u"Mouse 4"},
        {32774, u"Mouse 5"},
        {32775, u"Mouse 6"},
        {32776, u"Mouse 7"},
        {32777, u"Mouse 8"},
        {32778, u"Mouse Left Move"},
        {32779, u"Mouse Right Move"},
        {32780, u"Mouse Up Move"},
        {32781, u"Mouse Down Move"},
        {32782, u"Wheel Up"},
        {32783, u"Wheel Down"},
        {32784, u"Joy"},
        {32785, u"X Axis -"},
        {32786, u"X Axis +"},
        {32787, u"Y Axis -"},
        {32788, u"Y Axis +"},
        {32789, u"Z Axis -"},
        {32790, u"Z Axis +"},
        {32791, u"Button"},
        // The two sliders' halves have names of their own.
        {32792, u"Slider 1 -"},
        {32793, u"Slider 1 +"},
        {32794, u"Slider 2 -"},
        {32795, u"Slider 2 +"},
    };
    for (vzLanguageEntry& e : WidgetScreenTexts()) t.push_back(std::move(e));
    for (vzLanguageEntry& e : NetworkScreenTexts()) t.push_back(std::move(e));
    for (const vzLanguageEntry& e : FrontEndTexts()) t.push_back(e);
    for (const vzLanguageEntry& e : MissionTexts()) t.push_back(e);
    for (const vzLanguageEntry& e : CombatMissionTexts()) t.push_back(e);
    for (const vzLanguageEntry& e : NightDriveTexts()) t.push_back(e);
    for (const vzLanguageEntry& e : RaceTexts()) t.push_back(e);
    for (const vzLanguageEntry& e : TaxiRunTexts()) t.push_back(e);
    for (const vzLanguageEntry& e : DriverHudTexts()) t.push_back(e);
    for (const vzLanguageEntry& e : PassengerTexts()) t.push_back(e);
    for (const vzLanguageEntry& e : VehicleTexts()) t.push_back(e);
    return t;
}

}  // namespace

void WriteLanguages(Output& out) {
    const std::vector<vzLanguageEntry> texts = EnglishTexts();
    // One text per key (two places may give the same one): the game finds a key's first text, so
    // a different second one would never show.
    std::map<int32_t, vzString> byKey;
    for (const vzLanguageEntry& e : texts)
        if (byKey.emplace(e.key, e.text).first->second != e.text)
            out.errors.push_back("two English texts for key " + std::to_string(e.key));
    if (!WriteLanguageFile(u"Misc\\English.VZL", 1, texts)) out.errors.push_back("cannot write Misc\\English.VZL");
}

}  // namespace demodata
