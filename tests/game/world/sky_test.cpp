// The sky: folder files read in order until the first missing one, the fog block by kind, the
// presence rule of the files, written files read back, and the dome's "SkySize" by camera.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/core/file_sources.h"
#include "engine/render/camera.h"
#include "engine/render/model_instance.h"
#include "engine/render/shader_vars.h"
#include "game/world/sky.h"
#include "game/world/world.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/demo_set.h"

namespace {

// Little-endian bytes of a sky file.
struct SkyBytes {
    // The three-character tag leaves the fields after it unaligned: the first value starts at
    // offset 3.
    std::string data = "VZ2";
    // Returns the object itself so that calls chain; in a call such as Put("x",
    // SkyBytes().I(1).data) the temporary lives until Put returns.
    SkyBytes& I(int32_t v) {
        data.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    SkyBytes& F(float f) {
        data.append(reinterpret_cast<const char*>(&f), 4);
        return *this;
    }
    // Three lights; light i has intensity i + 1 and every colour component 0.1 * (i + 1).
    SkyBytes& Lights() {
        // A record is 4 + 1 + 12 = 17 floats, or 68 bytes. Three take 204, so with the tag (3) and
        // the kind (4) whatever follows starts at offset 211.
        for (int i = 0; i < 3; ++i) {
            F(0).F(0).F(0).F(1).F(static_cast<float>(i + 1));
            for (int c = 0; c < 12; ++c) F(0.1f * static_cast<float>(i + 1));
        }
        return *this;
    }
};

// The file sources are one shared instance, so each test points them at its own temporary folder
// and clears them afterwards; otherwise a later test could look in a folder that is gone.
class SkyTest : public ::testing::Test {
protected:
    void SetUp() override { FileSources::Instance().Reset(folder.Path()); }
    void TearDown() override { FileSources::Instance().Clear(); }
    void Put(const std::string& name, const std::string& bytes) { folder.Put("Skies/Test/" + name, bytes); }
    TempFolder folder;
};

// Reading happens in the constructor, so each stage adds files and then makes a new vzSky. The
// flare file alone sets the flare and its direction, while ready stays 0 until the lighting files
// are there.
TEST_F(SkyTest, ReadingStopsAtTheFirstMissingFile) {
    {
        vzSky sky(u"Skies\\Test");  // no files at all
        EXPECT_EQ(sky.ready, 0);
        EXPECT_EQ(sky.flare, 0);
        EXPECT_TRUE(sky.lightTable.empty());
        EXPECT_EQ(sky.flareDirection, (vzVec3{0.0f, 0.0f, -1.0f}));
        EXPECT_EQ(sky.fog.farDistance, 1000000.0f);
    }
    Put("Flare.MCS", SkyBytes().I(0x10000000).F(1).F(2).F(3).data);
    {
        vzSky sky(u"Skies\\Test");  // no lighting files
        EXPECT_EQ(sky.flare, 1);
        EXPECT_EQ(sky.flareDirection, (vzVec3{1.0f, 2.0f, 3.0f}));
        EXPECT_EQ(sky.ready, 0);
        EXPECT_TRUE(sky.lightTable.empty());
    }
    Put("Lighting.MCS", SkyBytes().I(2).Lights().F(10).F(500).F(0.5f).F(0.25f).F(0.125f).F(1).F(2).data);
    // This file ends after its records and has a different kind, yet the sky becomes ready: the
    // dynamic lights need no fog block.
    Put("DynamicLighting.MCS", SkyBytes().I(7).Lights().data);
    // Only the presence of this file counts, so its bytes need neither the tag nor any layout.
    Put("CarLights.MCS", "anything");
    vzSky sky(u"Skies\\Test");
    EXPECT_EQ(sky.ready, 1);
    EXPECT_EQ(sky.carLights, 1);
    ASSERT_EQ(sky.lightTable.size(), 6u);
    // The table holds pointers into the sky's own arrays, the three static lights first: entry 5
    // is dynamic light 5 - 3 = 2. The pointers are good only while this sky lives.
    EXPECT_EQ(sky.lightTable[0], &sky.staticLights[0]);
    EXPECT_EQ(sky.lightTable[5], &sky.dynamicLights[2]);
    EXPECT_EQ(sky.staticLights[2].intensity, 3.0f);
    EXPECT_FLOAT_EQ(sky.dynamicLights[1].specular.a, 0.2f);
    EXPECT_EQ(sky.fog.nearDistance, 10.0f);
    EXPECT_EQ(sky.fog.farDistance, 500.0f);
    EXPECT_EQ(sky.fog.colour.g, 0.25f);
    EXPECT_EQ(sky.fog.intensity, 2.0f);
}

TEST_F(SkyTest, TheFogBlockFollowsTheKind) {
    struct Case {
        int32_t kind;
        vzFog expected;
    };
    vzFog kindOne;
    kindOne.farDistance = 800.0f;
    kindOne.colour = vzColour{0.5f, 0.5f, 0.5f, 1.0f};
    kindOne.intensity = 3.0f;
    // For kind 3 the expected values are the defaults: the floats after the records are ignored,
    // but the lights are still read and the call succeeds.
    const Case cases[] = {{1, kindOne}, {3, vzFog{}}};
    for (const Case& c : cases) {
        // Kind 1 has no near distance: far, colour, intensity follow the records at offset 211.
        Put("Lighting.MCS", SkyBytes().I(c.kind).Lights().F(800).F(0.5f).F(0.5f).F(0.5f).F(1).F(3).data);
        vzLightRecord lights[vzSky::kLights];
        vzFog fog;
        // A marker that differs from the default tells the two cases apart: kind 1 resets the near
        // distance to 0, kind 3 leaves the 42 alone.
        fog.nearDistance = 42.0f;
        ASSERT_TRUE(ReadLightingFile(u"Skies\\Test\\Lighting.MCS", lights, &fog));
        EXPECT_EQ(lights[1].intensity, 2.0f) << c.kind;
        EXPECT_EQ(fog.nearDistance, c.kind == 1 ? 0.0f : 42.0f) << c.kind;
        EXPECT_EQ(fog.farDistance, c.expected.farDistance) << c.kind;
        EXPECT_EQ(fog.colour.r, c.expected.colour.r) << c.kind;
        EXPECT_EQ(fog.intensity, c.expected.intensity) << c.kind;
    }
}

TEST_F(SkyTest, ShortOrForeignFilesCountAsMissing) {
    vzVec3 direction{7.0f, 7.0f, 7.0f};
    // Each case fails for one reason. The first has the right tag but 9 bytes instead of 19, its
    // length given explicitly because of the embedded zeros; the second has all 3 + 16 = 19 bytes
    // but a foreign tag.
    const std::string cases[] = {std::string("VZ2\0\0\0\0\0\0", 9), std::string("XZ2") + std::string(16, '\0')};
    for (const std::string& bytes : cases) {
        Put("Flare.MCS", bytes);
        EXPECT_FALSE(ReadFlareFile(u"Skies\\Test\\Flare.MCS", direction));
        // The 7 set beforehand must survive, since a failed read leaves the caller's direction
        // untouched.
        EXPECT_EQ(direction.x, 7.0f);
    }
}

TEST_F(SkyTest, SavedFilesReadBackWithTheirSizes) {
    folder.Put("Skies/Test/.keep", "");
    vzSky sky;
    sky.folder = u"Skies\\Test";
    sky.flareDirection = vzVec3{0.5f, -0.5f, 0.25f};
    sky.staticLights[1].intensity = 0.75f;
    sky.dynamicLights[2].diffuse.b = 0.5f;
    sky.fog.nearDistance = 5.0f;
    {
        // Saving resolves the sky's relative folder against the working directory, whereas reading
        // back goes through the file sources, so the change of folder is needed only in this
        // block.
        CurrentFolder here(folder.Path());
        ASSERT_TRUE(SaveSkyLighting(sky));
        ASSERT_TRUE(SaveSkyFlare(sky));
    }
    // 239 = 211 bytes up to the end of the records + 7 fog floats (near, far, four colour
    // components, intensity) x 4.
    EXPECT_EQ(folder.Get("Skies/Test/Lighting.MCS").size(), 239u);
    EXPECT_EQ(folder.Get("Skies/Test/DynamicLighting.MCS").size(), 239u);
    // 19 = tag 3 + one integer 4 + three floats 12.
    EXPECT_EQ(folder.Get("Skies/Test/Flare.MCS").size(), 19u);

    vzSky read(u"Skies\\Test");
    EXPECT_EQ(read.ready, 1);
    EXPECT_EQ(read.flareDirection, sky.flareDirection);
    EXPECT_EQ(read.staticLights[1].intensity, 0.75f);
    EXPECT_EQ(read.dynamicLights[2].diffuse.b, 0.5f);
    EXPECT_EQ(read.fog.nearDistance, 5.0f);
}

TEST_F(SkyTest, SkySizeFollowsTheGameCameraOnly) {
    Put("Flare.MCS", SkyBytes().I(0x10000000).F(0).F(1).F(0).data);
    Put("Lighting.MCS", SkyBytes().I(2).Lights().F(0).F(1000).F(1).F(1).F(1).F(1).F(1).data);
    Put("DynamicLighting.MCS", SkyBytes().I(2).Lights().data);
    vzSky sky(u"Skies\\Test");
    ASSERT_GE(sky.skySizeVar, 0);
    // This camera is not the game's own, so its far clip of 20000 must not reach the variable,
    // which stays at 1.
    vzCamera reflection;
    reflection.farClip = 20000.0f;
    vzRenderInfo info;
    info.camera = &reflection;
    info.pass = 0;
    sky.HandleMessage(msg::vzRender.id, &info, sizeof(info), 0);
    const vzShaderVariable* size = sky.model->FindOwn(sky.skySizeVar);
    ASSERT_NE(size, nullptr);
    float value = 0.0f;
    std::memcpy(&value, size->Data(), sizeof(value));
    EXPECT_EQ(value, 1.0f);
}

TEST_F(SkyTest, TheDemoSkiesLoadWhole) {
    {
        CurrentFolder here(folder.Path());
        demodata::Output out;
        demodata::WriteSkies(out);
        EXPECT_TRUE(out.errors.empty());
    }
    vzSky orange(u"Skies\\Orange1");
    vzSky night(u"Skies\\Night");
    for (const vzSky* sky : {&orange, &night}) {
        EXPECT_EQ(sky->ready, 1);
        EXPECT_EQ(sky->lightTable.size(), 6u);
        // The main light shines downwards, away from the sun.
        EXPECT_LT(sky->staticLights[0].Direction().y, 0.0f);
        // Normalised in a copy, because the sky is const here and the stored direction need not
        // have unit length; the dot product below is -1 only for opposite unit vectors.
        vzVec3 sun = sky->flareDirection;
        sun.Normalize();
        EXPECT_NEAR(vzVec3::Dot(sky->staticLights[0].Direction(), sun), -1.0f, 1e-3f);
    }
    EXPECT_EQ(orange.carLights, 0);
    EXPECT_EQ(night.carLights, 1);
    EXPECT_LT(night.fog.farDistance, orange.fog.farDistance);
}

TEST(LightRecord, ShinesAlongTheThirdRowOfItsRotation) {
    vzLightRecord light;
    EXPECT_EQ(light.Direction(), (vzVec3{0.0f, 0.0f, 1.0f}));
    light.orientation.RotateAxisAngle(vzVec3{1.0f, 0.0f, 0.0f}, 3.14159265f * 0.5f);
    const vzVec3 d = light.Direction();
    // The quarter turn about x moves the direction from z onto the y axis; the absolute value
    // accepts either sense of rotation.
    EXPECT_NEAR(std::abs(d.y), 1.0f, 1e-5f);
    EXPECT_NEAR(d.z, 0.0f, 1e-5f);
}

}  // namespace
