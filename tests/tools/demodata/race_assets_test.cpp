// The race's demo data reads back: the checkpoint's model (its box gives a pass sphere wider than
// the 50 units from a crossing at which a computer racer's route ends), icon and sound, the race display's pictures, the announcements and the race texts.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/file_sources.h"
#include "engine/core/language.h"
#include "engine/core/resource_set.h"
#include "engine/render/mesh.h"
#include "engine/render/texture_file.h"
#include "tests/tools/demodata/demo_data_fixture.h"
#include "tools/demodata/demo_set.h"

namespace {

class RaceData : public demodatatest::DemoDataFiles {};

TEST_F(RaceData, CheckpointModelIconPicturesSoundsAndTextsLoad) {
    vzMesh gate(nullptr);
    gate.Load(u"Models\\Checkpoint.VZM", u"");
    ASSERT_FALSE(gate.IsEmpty());
    ASSERT_FALSE(gate.parts.empty());
    const vzVec3& e = gate.parts[0].box.halfExtents;
    const float passRadius = 2.0f * std::sqrt(e.x * e.x + e.z * e.z);
    EXPECT_GT(passRadius, 55.0f);
    EXPECT_LT(passRadius, 120.0f);

    vzResourceSet textures(u"TextureFactory", u"Texture");
    textures.AddFolder(u"Textures");
    demodatatest::ExpectPictureSizes(textures, {{u"Checkpoint.VZT", 16, 16},
                                                {u"HUD_Race.VZT", 200, 80},
                                                {u"FinishTop.VZT", 400, 140},
                                                {u"FinishBottom.VZT", 800, 100}});
    for (const char16_t* sound : {u"Audio\\Checkpoint.WAV", u"Audio\\FinalLap.WAV", u"Audio\\TrackRecord.WAV"})
        EXPECT_TRUE(FileExists(sound)) << NarrowFromWide(sound);
    vzLanguageTable table;
    vzLanguage::Load(u"Misc\\English.VZL", table);
    for (int32_t key : {60005, 60010, 60013, 60014, 60015, 60020, 60021, 60022, 60023, 60024, 60030, 60031, 60032,
                        60042, 60045, 60050, 60051, 60053})
        EXPECT_TRUE(table.count(key)) << key;
}

// The race mission's own data: the scripts, the countdown's sounds and texts, the racers'
// minimap marker and names, the messages of its ends, and the computer racers' driver model.
TEST_F(RaceData, RaceMissionScriptsSoundsMarkerAndDriverLoad) {
    for (const char16_t* script : {u"Scripts\\Mission01.vzScript", u"Scripts\\GameOver.vzScript"})
        EXPECT_TRUE(FileExists(script)) << NarrowFromWide(script);
    for (const char16_t* sound : {u"Audio\\0.WAV", u"Audio\\1.WAV", u"Audio\\2.WAV", u"Audio\\3.WAV"})
        EXPECT_TRUE(FileExists(sound)) << NarrowFromWide(sound);
    vzStreamPtr s = OpenFile(u"Textures\\Map_Car.VZT");
    ASSERT_TRUE(s);
    const vzTextureFile marker = ReadTextureFile(*s, u"Textures\\Map_Car.VZT");
    ASSERT_FALSE(marker.levels.empty());
    EXPECT_EQ(marker.levels[0].width, 16);
    vzMesh driver(nullptr);
    driver.Load(u"Player\\Drivers\\AI.VZM", u"");
    EXPECT_FALSE(driver.IsEmpty());
    vzLanguageTable table;
    vzLanguage::Load(u"Misc\\English.VZL", table);
    for (int32_t key : {60000, 60001, 60002, 60003, 60090, 60091, 60092, 60093, 60095, demodata::kRaceWonKey,
                        demodata::kRaceRivalWinsKey, demodata::kRaceRivalWinsKey + 1, demodata::kRaceRivalWinsKey + 2,
                        demodata::kRaceOutOfTimeKey})
        EXPECT_TRUE(table.count(key)) << key;
}

}  // namespace
