// What the demo data tests share: the built data set as the game's file sources, and the check
// that pictures are found through a resource set at their sizes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/core/resource_set.h"
#include "engine/render/texture_file.h"

namespace demodatatest {

class DemoDataFiles : public ::testing::Test {
protected:
    void SetUp() override { FileSources::Instance().Reset(QZ_DEMO_DATA); }
    void TearDown() override { FileSources::Instance().Clear(); }
};

struct PictureSize {
    const char16_t* name;
    int32_t width, height;
};

// Each picture is found in the set and its first level has the size.
inline void ExpectPictureSizes(vzResourceSet& textures, const std::vector<PictureSize>& pictures) {
    for (const PictureSize& p : pictures) {
        const vzString path = textures.Find(p.name, true);
        EXPECT_FALSE(path.empty()) << NarrowFromWide(p.name);
        if (path.empty()) continue;
        vzStreamPtr s = OpenFile(path);
        const vzTextureFile t = ReadTextureFile(*s, path);
        EXPECT_FALSE(t.levels.empty()) << NarrowFromWide(p.name);
        if (t.levels.empty()) continue;
        EXPECT_EQ(t.levels[0].width, p.width) << NarrowFromWide(p.name);
        EXPECT_EQ(t.levels[0].height, p.height) << NarrowFromWide(p.name);
    }
}

}  // namespace demodatatest
