// The chopper boss's demo assets load through the game's readers: the model with its rotor nodes
// at their hubs, and the rotor loop in the archive's "Audio" folder.
#include <gtest/gtest.h>

#include "engine/core/file_sources.h"
#include "engine/render/mesh.h"
#include "tests/tools/demodata/demo_data_fixture.h"

namespace {

class BossAssets : public demodatatest::DemoDataFiles {};

TEST_F(BossAssets, ChopperModelWithItsRotorsAndTheRotorLoop) {
    vzMesh mesh(nullptr);
    mesh.Load(u"Models\\Chopper.VZM", u"");
    ASSERT_FALSE(mesh.IsEmpty());
    ASSERT_EQ(mesh.nodes.size(), 3u);
    EXPECT_EQ(mesh.nodes[1].name, vzString(u"Heli blades [main]"));
    EXPECT_EQ(mesh.nodes[2].name, vzString(u"Heli blades [back]"));
    // Each rotor is its own part, turning about its hub above and behind the body.
    EXPECT_EQ(mesh.nodes[1].partIndex, 1);
    EXPECT_EQ(mesh.nodes[2].partIndex, 2);
    EXPECT_GT(mesh.nodes[1].position.y, 0.0f);
    EXPECT_GT(mesh.nodes[2].position.z, 0.0f);
    vzStreamPtr heli = OpenFile(u"Audio\\Heli.WAV");
    ASSERT_GT(heli->size, 44);
    heli->Seek(40, 0);
    EXPECT_EQ(heli->ReadInt() + 44, heli->size);
}

}  // namespace
