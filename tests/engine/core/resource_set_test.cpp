/*
 * Checks how vzResourceSet turns a bare file name into a path. Find tries the name as given, then
 * the set's folders from the last added to the first, and on a miss returns an empty string, with
 * a log line if the second argument is true. FileSources is shared state, so the test points it at
 * a TempFolder first and clears it at the end.
 */
#include "engine/core/resource_set.h"

#include <gtest/gtest.h>

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

namespace {

using Sink = testsupport::LineRecorder;

}  // namespace

TEST(ResourceSet, FindsTheNameItselfThenTheLastFolderFirst) {
    TempFolder game;
    game.Put("Wall.vzt", "loose");
    game.Put("Textures/Wall.vzt", "t");
    game.Put("Textures/Floor.vzt", "t");
    game.Put("Menu/floor.VZT", "m");
    FileSources::Instance().Reset(game.Path());

    vzResourceSet textures(u"TextureFactory", u"Texture");
    textures.AddFolder(u"Textures");
    textures.AddFolder(u"Menu");
    EXPECT_EQ(textures.Find(u"Wall.vzt", true), vzString(u"Wall.vzt"));  // as given, case kept
    EXPECT_EQ(textures.Find(u"Floor.vzt", true), vzString(u"MENU\\FLOOR.VZT"));  // last folder, upper case
    // The upper-case path differs from Menu/floor.VZT on disk, so it is of use only because
    // FileReadable finds files in any case.
    EXPECT_TRUE(FileReadable(textures.Find(u"Floor.vzt", true)));

    auto* sink = new Sink;
    Logger().AddSink(sink);
    EXPECT_EQ(textures.Find(u"Sky.vzt", false), vzString());
    EXPECT_TRUE(sink->lines.empty());
    EXPECT_EQ(textures.Find(u"Sky.vzt", true), vzString());
    // RemoveSink does not delete the sink, so its lines can still be read below and the test
    // deletes it itself.
    Logger().RemoveSink(sink);
    EXPECT_EQ(sink->lines, (std::vector<vzString>{u"TextureFactory: Texture ^1Sky.vzt^7 not found!"}));
    delete sink;
    FileSources::Instance().Clear();
}

TEST(ResourceSet, EngineSetsCarryTheirNames) {
    const vzResourceSet plain;
    EXPECT_EQ(plain.factoryName, vzString(u"ResourceFactory"));
    EXPECT_EQ(plain.kindName, vzString(u"Resource"));
    EXPECT_EQ(SoundResources().factoryName, vzString(u"SoundFactory"));
    EXPECT_EQ(SoundResources().kindName, vzString(u"Sound"));
    EXPECT_EQ(ShaderResources().kindName, vzString(u"Shader"));
    EXPECT_EQ(TextureResources().factoryName, vzString(u"TextureFactory"));
    EXPECT_EQ(ModelResources().kindName, vzString(u"Resource"));
    EXPECT_TRUE(SkinnedMeshResources().folders.empty());
}
