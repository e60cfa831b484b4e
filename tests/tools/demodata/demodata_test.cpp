// The generated demo data set loads through the game's own readers.
#include <gtest/gtest.h>

#include "engine/core/file_sources.h"
#include "engine/core/language.h"
#include "engine/core/stream.h"
#include "platform/dinput/ffe_file.h"

namespace {

class DemoData : public ::testing::Test {
protected:
    void SetUp() override { FileSources::Instance().Reset(QZ_DEMO_DATA); }
    void TearDown() override { FileSources::Instance().Clear(); }
};

}  // namespace

TEST_F(DemoData, LanguageHoldsTheEngineTexts) {
    vzLanguageTable table;
    const vzLanguage english = vzLanguage::Load(u"Misc\\English.VZL", table);
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table.at(555662), u"DejaVu Sans");
    for (int32_t key = 32768; key <= 32795; ++key) EXPECT_TRUE(table.count(key)) << key;
    EXPECT_EQ(FindFiles(u"Misc\\*.VZL").Count(), 1u);
}

TEST_F(DemoData, ArchiveAndLooseFilesAreBothRead) {
    // Loose.
    vzStreamPtr font = OpenFile(u"Fonts\\HUD Font.TTF");
    ASSERT_GT(font->size, 0);
    uint8_t magic[4] = {};
    font->Read(magic, 4);
    EXPECT_EQ(magic[0], 0);
    EXPECT_EQ(magic[1], 1);  // TrueType 1.0

    // From "Data.VZP", in any letter case.
    struct Entry {
        const char16_t* name;
        const char* magic;
    } entries[] = {{u"Audio\\Console.WAV", "RIFF"}, {u"AUDIO\\intro.ogg", "OggS"}};
    for (const Entry& e : entries) {
        EXPECT_TRUE(FileExists(e.name));
        vzStreamPtr s = OpenFile(e.name);
        ASSERT_GT(s->size, 4);
        char head[5] = {};
        s->Read(head, 4);
        EXPECT_STREQ(head, e.magic);
    }
}

TEST_F(DemoData, WaveHeaderDescribesItsSamples) {
    vzStreamPtr s = OpenFile(u"Audio\\Console.WAV");
    s->Seek(22, 0);
    EXPECT_EQ(s->ReadShort(), 1);        // channels
    EXPECT_EQ(s->ReadInt(), 44100);      // rate
    s->Seek(40, 0);
    EXPECT_EQ(s->ReadInt() + 44, s->size);  // data size fills the file
}

TEST_F(DemoData, ForceEffectsLoadWithTheirTypes) {
    struct File {
        const char16_t* name;
        const GUID* type;
    } files[] = {
        {u"Misc\\SteerSpring.FFE", &GUID_Spring},       {u"Misc\\Boost.FFE", &GUID_Sine},
        {u"Misc\\CollisionL.FFE", &GUID_ConstantForce}, {u"Misc\\CollisionR.FFE", &GUID_ConstantForce},
        {u"Misc\\CollisionF.FFE", &GUID_Sine},          {u"Misc\\CollisionB.FFE", &GUID_Sine},
    };
    for (const File& f : files) {
        vzStreamPtr s = OpenFile(f.name);
        ASSERT_GT(s->size, 0) << NarrowFromWide(f.name);
        std::vector<uint8_t> bytes(static_cast<size_t>(s->size));
        s->Read(bytes.data(), s->size);
        std::vector<FfeEffect> effects;
        std::string error;
        ASSERT_TRUE(ReadFfe(bytes.data(), bytes.size(), &effects, &error)) << NarrowFromWide(f.name) << ": " << error;
        ASSERT_EQ(effects.size(), 1u);
        EXPECT_TRUE(effects[0].type == *f.type) << NarrowFromWide(f.name);
        EXPECT_TRUE(IsStandardEffectType(effects[0].type));
        // The game's setters write the first type-specific value and the gain.
        EXPECT_FALSE(effects[0].typeSpecific.empty());
    }
}
