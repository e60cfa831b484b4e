// The taxi run's demo data reads back: the cash panel, the score screens' pictures and the texts,
// whose formats take the values the taxi display and the score screens give them.
#include <gtest/gtest.h>

#include "engine/core/file_sources.h"
#include "engine/core/language.h"
#include "engine/core/resource_set.h"
#include "engine/render/texture_file.h"
#include "tests/tools/demodata/demo_data_fixture.h"

namespace {

class TaxiRunData : public demodatatest::DemoDataFiles {};

TEST_F(TaxiRunData, CashPanelAndTextsLoad) {
    vzResourceSet textures(u"TextureFactory", u"Texture");
    textures.AddFolder(u"Textures");
    textures.AddFolder(u"Menu");
    demodatatest::ExpectPictureSizes(
        textures, {{u"hud3.VZT", 180, 130}, {u"SPScores.VZT", 800, 600}, {u"MPScores.VZT", 800, 600}});

    vzLanguageTable table;
    vzLanguage::Load(u"Misc\\English.VZL", table);
    for (int32_t key : {99040, 99042, 99114, 99115, 99000, 99001, 99002, 99003, 99004, 99005, 99012, 99013, 99014,
                        99015, 99020, 99021, 99031, 50000})
        ASSERT_TRUE(table.count(key)) << key;
    vzString cash;
    FormatStringWide(cash, table[99040], 1234.0);
    EXPECT_EQ(cash, vzString(u"$1234"));
    vzString target;
    FormatStringWide(target, table[99042], 2500);
    EXPECT_EQ(target, vzString(u"Target: $2500"));
    vzString damage;
    FormatStringWide(damage, table[99013], 37.0);
    EXPECT_EQ(damage, vzString(u"37%"));
}

}  // namespace
