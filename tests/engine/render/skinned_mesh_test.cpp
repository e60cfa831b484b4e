// Skinned meshes: the skinning maths, the skinned file orders, damaged files refused, the ring
// wrapping, and the demo pedestrian drawn by shader and processor skinning to the same pixels.
#include "engine/render/skinned_mesh.h"

#include <unistd.h>

#include <algorithm>
#include <memory>

#include "engine/render/animation.h"
#include "engine/render/shader.h"
#include "engine/render/skeleton.h"
#include "mesh_fixture.h"

namespace {

using namespace meshtest;

// One stream of n skinned vertices (bone b), a triangle list over them, one "VZSKIN.VZS" material.
vzMeshFile SkinFile(int32_t version, int32_t n, float bone, int32_t nodes = 1) {
    vzMeshFile file;
    file.version = version;
    file.skinnedOrder = true;
    vzMeshFileGeometry g;
    g.vertexCount = n;
    g.streams.push_back({false, 36, {}});
    for (int32_t i = 0; i < n; ++i)
        AppendSkinVertex(g.streams[0].bytes, {static_cast<float>(i), 1, 0}, bone, {0, 0, 1}, {0.5f, 0.25f});
    for (int32_t i = 0; i + 2 < n && i < 3; ++i) g.indices.push_back(i);
    file.geometry.push_back(g);
    file.materials.push_back(LitMaterial(u"VzSkin.vzs"));
    for (int32_t i = 0; i < nodes; ++i) {
        vzMeshFilePart part;
        part.batches.push_back({0, 0, 0, n, 0, static_cast<int32_t>(g.indices.size())});
        file.parts.push_back(part);
        vzMeshFileNode node;
        node.part = i;
        file.nodes.push_back(node);
    }
    return file;
}

class SkinnedMeshTest : public MeshDevice {
protected:
    void SetUp() override {
        MeshDevice::SetUp();
        AddFolderOnce(SkinnedMeshResources(), u"Models");
        folder.Put("Shaders/vzSoftSkin.VZS", EffectInPass(1));
    }
    vzSkinnedMesh* LoadSkinned(const vzMeshFile& file) {
        PutMesh("Models/Skin.VZM", file);
        auto* mesh = new vzSkinnedMesh(&video);
        mesh->Load(u"Models\\Skin.VZM", u"");
        return mesh;
    }
};

TEST(SkinVerticesTest, OneBonePerVertexAndNormalsKeepTheirLength) {
    vzMatrix bones[3];
    bones[2].Scale({2, 2, 2});
    bones[2].Translate({1, 0, 0});
    const vzSkinVertex in[2] = {{{1, 1, 1}, {0, 1, 0}, 2, {0.5f, 0.5f}}, {{1, 1, 1}, {0, 1, 0}, 0, {1, 0}}};
    vzSkinnedVertex out[2];
    SkinVertices(in, 2, bones, out);
    EXPECT_EQ(out[0].position, (vzVec3{3, 2, 2}));
    EXPECT_EQ(out[0].normal, (vzVec3{0, 2, 0}));  // not renormalised
    EXPECT_EQ(out[0].uv, (vzVec2{0.5f, 0.5f}));
    EXPECT_EQ(out[1].position, (vzVec3{1, 1, 1}));
}

TEST_F(SkinnedMeshTest, FileOrdersEffectsAndBoneIndices) {
    LogLines log;
    std::unique_ptr<vzSkinnedMesh> mesh(LoadSkinned(SkinFile(4, 3, 2.9f)));
    ASSERT_EQ(mesh->geometry.size(), 1u);
    auto& block = static_cast<vzSkinnedMeshBuffers&>(*mesh->geometry[0]);
    ASSERT_EQ(block.skinStreams.size(), 1u);
    EXPECT_EQ(block.skinStreams[0].vertices[1].bone, 2);
    EXPECT_EQ(block.skinStreams[0].vertices[1].position, (vzVec3{1, 1, 0}));
    EXPECT_EQ(block.skinStreams[0].vertices[1].uv, (vzVec2{0.5f, 0.25f}));
    // The skinned mesh draws "VZSKIN.VZS" (any case) with the processor-skinning effect; the
    // material keeps the stored name.
    vzString effect;
    EXPECT_EQ(mesh->materials[0]->effectName, u"VZSKIN.VZS");
    mesh->materials[0]->shader->GetName(effect);
    EXPECT_NE(effect.Upper().find(u"VZSOFTSKIN.VZS"), vzString::npos) << NarrowFromWide(effect);

    // Version 0: node i owns part i; version 1: nodes without their trailing int.
    std::unique_ptr<vzSkinnedMesh> v0(LoadSkinned(SkinFile(0, 3, 0, 3)));
    ASSERT_EQ(v0->parts.size(), 3u);
    ASSERT_EQ(v0->nodes.size(), 3u);
    EXPECT_EQ(v0->nodes[2].partIndex, 2);
    std::unique_ptr<vzSkinnedMesh> v1(LoadSkinned(SkinFile(1, 3, 0, 2)));
    EXPECT_EQ(v1->nodes.size(), 2u);
    EXPECT_EQ(log.Count(u"Please re-export Models\\Skin.VZM"), 1u + 2u + 2u);  // v0 once, v1 per part and node
}

TEST_F(SkinnedMeshTest, StridesBelow36HugeStreamsAndBadBonesAreRefused) {
    const struct {
        const char* what;
        vzMeshFile file;
    } cases[] = {
        {"stride 32",
         [] {
             vzMeshFile f = SkinFile(4, 3, 0);
             f.geometry[0].streams[0].stride = 32;
             return f;
         }()},
        {"65537 vertices", SkinFile(4, 65537, 0)},
        {"bone 100", SkinFile(4, 3, 100.0f)},
        {"bone -1", SkinFile(4, 3, -1.0f)},
    };
    for (const auto& c : cases) {
        LogLines log;
        std::unique_ptr<vzSkinnedMesh> mesh(LoadSkinned(c.file));
        EXPECT_TRUE(mesh->IsEmpty()) << c.what;
        EXPECT_EQ(log.Count(u"Models\\Skin.VZM is not a valid mesh"), 1u) << c.what;
    }
    std::unique_ptr<vzSkinnedMesh> full(LoadSkinned(SkinFile(4, 65536, 99.0f)));
    EXPECT_FALSE(full->IsEmpty());
}

TEST_F(SkinnedMeshTest, ARingFullOfTwoDrawsStartsOverWithADiscard) {
    PutMesh("Models/Big.VZM", SkinFile(4, 40000, 0));
    auto body = std::make_unique<vzSkinnedModelInstance>(u"Big.VZM", u"");
    body->SetParent(&globals);
    ASSERT_EQ(body->passMask, 2u);
    auto& ring = *static_cast<vzSkinnedMeshBuffers&>(*body->mesh->geometry[0]).skinStreams[0].ring;
    vzMatrix bones[vzSkinnedMesh::MaxBone + 1];
    Begin();
    body->Render(bones, 1, 0);
    EXPECT_EQ(ring.position, 40000);
    body->Render(bones, 1, 0);
    EXPECT_EQ(ring.position, 40000);  // wrapped to 0, then advanced
    EXPECT_EQ(static_cast<vzVertexBuffer*>(ring.buffer)->base, 0);
    End();

    // A second instance of the model shares the cached mesh; the last one to go takes the mesh
    // out of the skinned cache.
    const vzMesh* mesh = body->mesh;
    const auto cached = [mesh] {
        const std::vector<vzMesh*>& cache = SkinnedMeshCache();
        return std::count(cache.begin(), cache.end(), mesh);
    };
    auto second = std::make_unique<vzSkinnedModelInstance>(u"Big.VZM", u"");
    EXPECT_EQ(second->mesh, mesh);
    EXPECT_EQ(cached(), 1);
    body.reset();
    EXPECT_EQ(cached(), 1) << "another instance still draws it";
    second.reset();
    EXPECT_EQ(cached(), 0);
}

TEST_F(SkinnedMeshTest, ShaderAndProcessorSkinningOfTheDemoFigureGiveTheSamePixels) {
    // The demo writers put the figure, its body and the skinning effects in the data folder.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    demodata::Output out;
    demodata::WriteFigure(out);
    demodata::WriteModels(out);
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_TRUE(out.errors.empty());

    // The figure (18 high) scaled into the middle of clip space.
    vzMatrix world;
    world.Scale({0.09f, 0.09f, 0.09f});
    world.Translate({0, -0.8f, 0.5f});
    vzAnimation walk(u"Pedestrians\\PedDemo\\Walk.VZA", true);

    auto draw = [&](vzModelInstance& body) {
        vzSkeleton skeleton(u"Pedestrians\\PedDemo\\Body.VZSK", &body);
        EXPECT_TRUE(skeleton.IsLoaded());
        body.SetParent(&globals);
        skeleton.AddAnimation(&walk);
        skeleton.PlayAnimation(&walk, 0.0f, -1, 0.0f, 1.0f);
        skeleton.Update(0.3f);
        Begin();
        EXPECT_EQ(skeleton.Render(world, 1, 0), 2u);
        EXPECT_EQ(skeleton.Render(world, 0, 0), 2u);  // not in pass 0: nothing drawn
        return End();
    };
    vzModelInstance hardware(u"Pedestrians\\PedDemo\\Body.VZM", u"");
    vzSkinnedModelInstance software(u"Pedestrians\\PedDemo\\Body.VZM", u"");
    EXPECT_FALSE(hardware.softwareSkinned);
    EXPECT_TRUE(software.softwareSkinned);
    const std::vector<uint32_t> a = draw(hardware);
    const std::vector<uint32_t> b = draw(software);
    EXPECT_GT(kSize * kSize - CountOf(a, kBackground), 40);
    int differing = 0;
    for (size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
    EXPECT_EQ(differing, 0);
}

}  // namespace
