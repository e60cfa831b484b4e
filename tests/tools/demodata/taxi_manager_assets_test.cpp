// The taxi run's demo data reads back: the cash panel and the run's texts, whose formats take the
// values the taxi display gives them.
#include <gtest/gtest.h>

#include "engine/core/file_sources.h"
#include "engine/core/language.h"
#include "engine/core/resource_set.h"
#include "engine/render/texture_file.h"

namespace {

class TaxiRunData : public ::testing::Test {
protected:
    void SetUp() override { FileSources::Instance().Reset(QZ_DEMO_DATA); }
    void TearDown() override { FileSources::Instance().Clear(); }
};

TEST_F(TaxiRunData, CashPanelAndTextsLoad) {
    vzResourceSet textures(u"TextureFactory", u"Texture");
    textures.AddFolder(u"Textures");
    const vzString path = textures.Find(u"hud3.VZT", true);
    ASSERT_FALSE(path.empty());
    vzStreamPtr s = OpenFile(path);
    const vzTextureFile t = ReadTextureFile(*s, path);
    ASSERT_FALSE(t.levels.empty());
    EXPECT_EQ(t.levels[0].width, 180);
    EXPECT_EQ(t.levels[0].height, 130);

    vzLanguageTable table;
    vzLanguage::Load(u"Misc\\English.VZL", table);
    for (int32_t key : {99040, 99042, 99114, 99115}) ASSERT_TRUE(table.count(key)) << key;
    vzString cash;
    FormatStringWide(cash, table[99040], 1234.0);
    EXPECT_EQ(cash, vzString(u"$1234"));
    vzString target;
    FormatStringWide(target, table[99042], 2500);
    EXPECT_EQ(target, vzString(u"Target: $2500"));
}

}  // namespace
