// The projectiles' and explosions' demo assets load through the game's readers: the six models,
// the bullet hole, the explosion flipbook folders (found as folders of the archive) with their
// frames, and the blast, loop and hit sounds each pattern of the game asks for.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/file_sources.h"
#include "engine/core/resource_set.h"
#include "engine/render/mesh.h"
#include "engine/render/texture_file.h"
#include "tests/tools/demodata/demo_data_fixture.h"

namespace {

// Loads the projectile and explosion assets through the engine's own readers, so a missing,
// misnamed or unreadable file fails here. The tests share only the demo data fixture: one covers
// the meshes and the bullet hole, one walks the flipbook folders down to each frame's width, and
// one counts the files behind each sound pattern.
class ProjectileAssets : public demodatatest::DemoDataFiles {};

TEST_F(ProjectileAssets, ModelsAndTheBulletHoleLoad) {
    for (const char16_t* name : {u"Models\\Bullet_Trail.VZM", u"Models\\Rocket.VZM", u"Models\\HMissile.VZM",
                                 u"Models\\Shockwave.VZM", u"Models\\Grenade.VZM", u"Models\\Mine.VZM"}) {
        vzMesh mesh(nullptr);
        mesh.Load(name, u"");
        EXPECT_FALSE(mesh.IsEmpty()) << NarrowFromWide(name);
        // EXPECT lets the loop go on after a failure, so one run reports each bad model by name.
        EXPECT_EQ(mesh.nodes.size(), 1u) << NarrowFromWide(name);
    }
    vzResourceSet textures(u"TextureFactory", u"Texture");
    textures.AddFolder(u"Textures");
    EXPECT_FALSE(textures.Find(u"BulletHole.VZT", true).empty());
}

TEST_F(ProjectileAssets, TwoFlipbookFoldersOfFramesInNameOrder) {
    std::vector<vzString> folders;
    ASSERT_TRUE(CollectFiles(folders, u"Textures\\FX\\Explosion*.", true, false));
    ASSERT_EQ(folders.size(), 2u);
    // Counts are paired with folders by position, so this relies on the order CollectFiles
    // returns; the size check above keeps expected[i] within its two entries.
    const size_t expected[2] = {10, 8};
    for (size_t i = 0; i < folders.size(); ++i) {
        std::vector<vzString> frames;
        ASSERT_TRUE(CollectFiles(frames, folders[i] + u"\\*.VZT", true, true));
        EXPECT_EQ(frames.size(), expected[i]) << NarrowFromWide(folders[i]);
        for (const vzString& frame : frames) {
            vzStreamPtr s = OpenFile(frame);
            const vzTextureFile t = ReadTextureFile(*s, frame);
            // This has to stop the test, because the next line reads levels[0].
            ASSERT_FALSE(t.levels.empty()) << NarrowFromWide(frame);
            EXPECT_EQ(t.levels[0].width, 32);
        }
    }
}

TEST_F(ProjectileAssets, EverySoundPatternFindsItsFiles) {
    // Counts are exact, so a stray extra file fails too. The first pattern must give 2 although
    // the other Explosion patterns find 1 + 1 + 1 + 2 = 5 more files in the same folder, so
    // matching has to start at the beginning of the name.
    const struct {
        const char16_t* pattern;
        int32_t count;
    } sounds[] = {{u"Audio\\Explosion*.WAV", 2},
                  {u"Audio\\Rocket_Explosion*.WAV", 1},
                  {u"Audio\\Mine_Explosion*.WAV", 1},
                  {u"Audio\\Missile_Explosion*.WAV", 1},
                  {u"Audio\\Airstrike_Explosion*.WAV", 2},
                  {u"Audio\\GrenadeHit*.WAV", 2},
                  {u"Audio\\MineHit*.WAV", 2},
                  {u"Audio\\Rocket_Loop.WAV", 1},
                  {u"Audio\\Missile_Loop.WAV", 1}};
    for (const auto& s : sounds) EXPECT_EQ(FindFiles(s.pattern).Count(), s.count) << NarrowFromWide(s.pattern);
}

}  // namespace
