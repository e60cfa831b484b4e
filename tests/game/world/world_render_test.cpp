// The static world renderer over a recording driver: pool parts streamed into the rings per
// material, the passes' draws, parts without a material, the frame's constants, and the leaf
// baking and chunk buffers of the loading steps.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/core/file_sources.h"
#include "engine/render/camera.h"
#include "game/world/world.h"
#include "game/world/world_object.h"
#include "game/world/world_render.h"
#include "tests/game/world/world_fake_video.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/world_writer.h"

namespace {

using worldfake::Video;

class WorldRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        render = std::make_unique<vzWorldRender>(&world, &video);
        render->poolElements = {{0, 0, 2, 0, 0, 0}, {0, 12, 2, 0, 3, 0}, {0, 24, 1, 0, 5, 0}};
        render->MakePoolDeclaration();
        previous = CurrentVisibleSet();
        CurrentVisibleSet() = &set;
        camera.Update();  // at the origin, looking down -z
    }
    void TearDown() override {
        CurrentVisibleSet() = previous;
        render.reset();  // frees its rings, buffers and shaders
    }

    int32_t AddMaterial() {
        render->materials.emplace_back();
        render->materials.back().shaderObject = video.CreateShader(u"Shaders\\World.VZS");
        return static_cast<int32_t>(render->materials.size()) - 1;
    }
    worldfake::Shader& ShaderOf(int32_t material) {
        return *static_cast<worldfake::Shader*>(render->materials[material].shaderObject);
    }
    // Pool vertices first..first+n-1: vertex k at (k, 0, 0) with normal +x and uv (k, 1), and
    // each mesh part's triangles as a fan over them.
    vzWorldMeshPart PoolPart(int32_t material, int32_t n, int32_t worldSpace, vzWorldMesh& mesh) {
        vzWorldMeshPart part;
        part.chunk = -1;
        part.material = material;
        part.firstVertex = static_cast<int32_t>(render->vertexPool.size());
        part.vertexCount = n;
        part.firstIndex = static_cast<int32_t>(render->indexPool.size());
        for (int32_t k = 0; k < n; ++k) {
            const float x = static_cast<float>(part.firstVertex + k);
            render->vertexPool.push_back({{x, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, x, 1.0f});
        }
        for (int32_t k = 1; k + 1 < n; ++k)
            for (int32_t v : {0, k, k + 1}) render->indexPool.push_back(part.firstVertex + v);
        part.indexCount = static_cast<int32_t>(render->indexPool.size()) - part.firstIndex;
        mesh.worldSpace = worldSpace;
        part.shader = material >= 0 ? render->materials[material].shaderObject : nullptr;
        return part;
    }
    vzWorldObject* Place(int32_t mesh, const vzVec3& at, const vzQuat& q = {}) {
        auto* o = new vzWorldObject;
        o->mesh = &render->meshes[mesh];
        o->position = at;
        o->orientation = q;
        o->UpdatePose();
        render->AddStatic(o);
        return o;
    }
    std::vector<worldfake::DrawRecord> Pass(int32_t pass) {
        video.draws.clear();
        vzRenderInfo info;
        info.camera = &camera;
        info.pass = pass;
        info.mask = 1u << pass;
        render->RenderPass(info, set);
        return video.draws;
    }
    worldfake::VertexBuffer& Ring() { return *video.vertexBuffers[0]; }
    worldfake::IndexBuffer& IndexRing() { return *video.indexBuffers[0]; }

    Video video;
    vzWorld world{nullptr};
    std::unique_ptr<vzWorldRender> render;
    vzVisibleSet set;
    vzVisibleSet* previous = nullptr;
    vzCamera camera;
};

TEST_F(WorldRenderTest, PoolPartsOfOneMaterialStreamAsOneRange) {
    const int32_t m = AddMaterial();
    render->meshes.resize(2);
    render->meshes[0].parts.push_back(PoolPart(m, 10, 0, render->meshes[0]));
    render->meshes[1].parts.push_back(PoolPart(m, 20, 1, render->meshes[1]));  // already in world space
    vzWorldObject* moved = Place(0, {100.0f, 0.0f, 0.0f});
    vzWorldObject* still = Place(1, {500.0f, 0.0f, 0.0f});
    moved->AddToBatches();
    still->AddToBatches();
    ASSERT_EQ(set.batches.size(), 1u);
    render->StreamPoolParts();
    const vzBatch& batch = set.batches[0];
    EXPECT_EQ(batch.firstVertex, 0);
    EXPECT_EQ(batch.vertexCount, 30);
    EXPECT_EQ(batch.firstIndex, 0);
    EXPECT_EQ(batch.indexCount, 8 * 3 + 18 * 3);

    // Entries stream from the last to the first: the world-space part unchanged at 0..19, the
    // other carried through its pose at 20..29; indices rebased on where each part landed.
    EXPECT_FLOAT_EQ(Ring().At<vzPoolVertex>(0).position.x, 10.0f);
    EXPECT_FLOAT_EQ(Ring().At<vzPoolVertex>(19).position.x, 29.0f);
    EXPECT_FLOAT_EQ(Ring().At<vzPoolVertex>(20).position.x, 100.0f);
    EXPECT_FLOAT_EQ(Ring().At<vzPoolVertex>(29).position.x, 109.0f);
    EXPECT_FLOAT_EQ(Ring().At<vzPoolVertex>(29).u, 9.0f);
    EXPECT_EQ(IndexRing().memory[0], 0);
    EXPECT_EQ(IndexRing().memory[2], 2);
    EXPECT_EQ(IndexRing().memory[18 * 3], 20);  // the second part's fan centre
    EXPECT_EQ(IndexRing().memory[18 * 3 + 2], 22);

    // One draw from the rings in each pass the shader takes, none in the others.
    const auto drawn = Pass(1);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_TRUE(drawn[0].indexed);
    EXPECT_EQ(drawn[0].stream, &Ring());
    EXPECT_EQ(drawn[0].indices, &IndexRing());
    EXPECT_EQ(drawn[0].shader, render->materials[m].shaderObject);
    EXPECT_EQ(drawn[0].firstIndex, 0);
    EXPECT_EQ(drawn[0].indexCount, 78);
    EXPECT_EQ(drawn[0].vertexCount, 30);
    EXPECT_EQ(drawn[0].type, 4);
    EXPECT_TRUE(Pass(2).empty());

    // The next frame writes after this one: the rings' bases move on, the ranges stay relative.
    render->StreamPoolParts();
    EXPECT_EQ(Ring().base, 30);
    EXPECT_EQ(IndexRing().base, 78);
    EXPECT_EQ(set.batches[0].vertexCount, 30);

    // A rotated pose turns the normals too.
    vzQuat turn;
    turn.RotateY(3.14159265f / 2.0f);
    moved->orientation = turn;
    render->StreamPoolParts();
    const vzPoolVertex& v = Ring().At<vzPoolVertex>(60 + 20);
    EXPECT_NEAR(std::fabs(v.normal.z), 1.0f, 1e-5f);
    EXPECT_NEAR(v.normal.x, 0.0f, 1e-5f);

    // Nothing visible from the pools: empty ranges and no draw.
    ClearVisibleBatches();
    render->StreamPoolParts();
    EXPECT_EQ(set.batches[0].indexCount, 0);
    EXPECT_EQ(set.batches[0].vertexCount, 0);
    EXPECT_TRUE(Pass(1).empty());
}

TEST_F(WorldRenderTest, PoolGeometryBeyondTheRingsDrawsNothingThatFrame) {
    const int32_t m = AddMaterial();
    render->meshes.resize(1);
    render->meshes[0].parts.push_back(PoolPart(m, 10, 1, render->meshes[0]));
    render->meshes[0].parts[0].indexCount = 3;  // one triangle: the vertices run out first
    vzWorldObject* o = Place(0, {});
    o->AddToBatches();
    render->StreamPoolParts();
    ASSERT_EQ(set.batches[0].vertexCount, 10);
    ASSERT_EQ(Pass(1).size(), 1u);
    // 6554 entries of 10 vertices: 65540, more than the vertex ring holds.
    set.batches[0].entries.assign(6554, vzBatchEntry{o, 0, 1.0f});
    render->StreamPoolParts();
    EXPECT_EQ(set.batches[0].vertexCount, 0);
    EXPECT_EQ(set.batches[0].indexCount, 0);
    EXPECT_TRUE(Pass(1).empty());  // not last frame's range over what the rings hold now
    // 6553 entries fit (65530 vertices).
    set.batches[0].entries.resize(6553);
    render->StreamPoolParts();
    EXPECT_EQ(set.batches[0].vertexCount, 65530);
    // More indices than the index ring holds.
    render->meshes[0].parts[0].indexCount = 24;
    set.batches[0].entries.resize(5462);  // 131088 indices
    render->StreamPoolParts();
    EXPECT_EQ(set.batches[0].indexCount, 0);
    EXPECT_TRUE(Pass(1).empty());
}

TEST_F(WorldRenderTest, PartsWithoutAMaterialAreNeverBatchedOrDrawn) {
    const int32_t m = AddMaterial();
    // A chunk of 4 vertices and 6 indices.
    vzWorldChunk chunk;
    chunk.elements = {{0, 0, 2, 0, 0, 0}, {0, 12, 2, 0, 3, 0}, {0, 24, 1, 0, 5, 0}};
    chunk.vertexCount = 4;
    chunk.streams.push_back({false, 32, std::vector<uint8_t>(128, 0)});
    chunk.indices = {0, 1, 2, 0, 2, 3};
    render->chunks.push_back(chunk);
    render->MakeChunkBuffers(0);
    render->meshes.resize(1);
    vzWorldMesh& mesh = render->meshes[0];
    mesh.centre = {0.0f, 0.0f, 0.0f};
    mesh.halfExtents = {5.0f, 5.0f, 5.0f};
    mesh.parts.push_back(PoolPart(m, 4, 1, mesh));  // 0: pool
    vzWorldMeshPart none{0, -1, 0, 4, 0, 6};  // 1: chunk, no material
    mesh.parts.push_back(none);
    vzWorldMeshPart drawn{0, m, 0, 4, 0, 6};  // 2: chunk, material
    drawn.shader = render->materials[m].shaderObject;
    mesh.parts.push_back(drawn);

    vzWorldObject* seen = Place(0, {0.0f, 0.0f, -50.0f});
    vzWorldObject* behind = Place(0, {0.0f, 0.0f, 50.0f});
    vzVisTestInfo query;
    query.camera = &camera;
    seen->HandleMessage(msg::vzVisTest.id, &query, sizeof(query), 0);
    EXPECT_EQ(query.visible, 1);
    EXPECT_EQ(query.renderCall, 0);
    vzVisTestInfo back;
    back.camera = &camera;
    behind->HandleMessage(msg::vzVisTest.id, &back, sizeof(back), 0);
    EXPECT_EQ(back.visible, 0);
    EXPECT_EQ(back.renderCall, 1);
    ASSERT_EQ(set.batches.size(), 1u);
    ASSERT_EQ(set.batches[0].entries.size(), 2u);  // parts 0 and 2
    EXPECT_EQ(set.batches[0].entries[0].part, 0);
    EXPECT_EQ(set.batches[0].entries[1].part, 2);

    // The pass: the streamed pool part, then the chunk part with its world matrix.
    render->StreamPoolParts();
    const auto draws = Pass(1);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].stream, render->chunkBuffers[0]->streams[0]);
    EXPECT_EQ(draws[1].indexCount, 6);
    const vzShaderVariable* worldVar = FindShaderVar(&world, WorldVarId());
    ASSERT_NE(worldVar, nullptr);
    EXPECT_EQ(worldVar->pointer, &seen->worldMatrix.m[0][0]);
    EXPECT_FLOAT_EQ(static_cast<const float*>(worldVar->pointer)[11], -50.0f);  // transposed
    // The chunk buffers hold the record's indices.
    EXPECT_EQ(video.indexBuffers.back()->memory[5], 3);

    // Occlusion: the pool part logs, a mesh part without a material is skipped, the third draws
    // in the payload's pass with the occlusion style.
    video.draws.clear();
    testsupport::LogCapture log;
    vzOcclusionRenderInfo occ{nullptr, 0, 1};
    ShaderOf(m).passMask = 1;
    seen->HandleMessage(msg::vzOcclusionRender.id, &occ, sizeof(occ), 0);
    EXPECT_TRUE(log.Contains(u"ERROR IN RENDERING OCCLUSION FROM STREAMING BUFFER"));
    ASSERT_EQ(video.draws.size(), 1u);
    EXPECT_EQ(video.draws[0].pass, 0);
    ASSERT_FALSE(ShaderOf(m).styles.empty());
    EXPECT_EQ(ShaderOf(m).styles.back(), vzString(u"OcclusionTest"));
    // A hidden object draws nothing; its occlusion data is still the mesh box and pose.
    seen->hidden = 1;
    video.draws.clear();
    seen->HandleMessage(msg::vzOcclusionRender.id, &occ, sizeof(occ), 0);
    EXPECT_TRUE(video.draws.empty());
    vzOcclusionDataInfo data;
    seen->HandleMessage(msg::vzOcclusionData.id, &data, sizeof(data), 0);
    EXPECT_FLOAT_EQ(data.halfExtents.x, 5.0f);
    EXPECT_FLOAT_EQ(data.world.m[3][2], -50.0f);
    EXPECT_FLOAT_EQ(data.range, 1.0f);

    // A destroyed object leaves the batches and the renderer's list.
    delete seen;
    EXPECT_EQ(set.batches[0].entries.size(), 0u);
    EXPECT_EQ(render->staticObjects.size(), 1u);
}

TEST_F(WorldRenderTest, ShaderConstantsFromTheSkyAndTheCamera) {
    vzSkyLighting sky;
    sky.staticLights[0].intensity = 2.0f;  // counts as 1
    sky.staticLights[0].diffuse = {0.5f, 0.25f, 1.0f, 1.0f};
    sky.staticLights[0].ambient = {0.1f, 0.1f, 0.1f, 0.0f};
    sky.staticLights[1].intensity = 0.5f;
    sky.staticLights[1].ambient = {0.2f, 0.4f, 0.6f, 0.0f};
    sky.staticLights[1].specular = {1.0f, 0.5f, 0.0f, 1.0f};
    sky.staticLights[2].intensity = 0.0f;
    sky.staticLights[2].orientation = {std::sqrt(0.5f), 0.0f, 0.0f, std::sqrt(0.5f)};  // shines down
    for (vzLightRecord& light : sky.dynamicLights) {
        light.intensity = 1.0f;
        light.diffuse = {0.1f, 0.1f, 0.1f, 1.0f};
    }
    sky.fogNear = 100.0f;
    sky.fogFar = 600.0f;
    sky.fogColour = {0.5f, 1.0f, 0.25f, 1.0f};
    sky.fogIntensity = 0.5f;
    camera.SetFarClip(1000.0f);
    camera.SetPosition({1.0f, 2.0f, 3.0f});
    float h = 0.25f;
    render->UpdateDynamicObjects(&h, sizeof(h), 0);
    vzShaderVars globals;
    globals.SetParent(&world);
    render->SetShaderConstants(&camera, sky, &globals);

    auto floats = [](const vzShaderVars* block, const char16_t* name) {
        const vzShaderVariable* v = FindShaderVar(block, ShaderVarId(name));
        EXPECT_NE(v, nullptr) << NarrowFromWide(name);
        return v != nullptr ? static_cast<const float*>(v->Data()) : nullptr;
    };
    const float* diffuse = floats(&globals, u"LightDiffuse[0]");
    ASSERT_NE(diffuse, nullptr);
    EXPECT_FLOAT_EQ(diffuse[0], 0.5f);
    EXPECT_FLOAT_EQ(diffuse[2], 1.0f);
    const float* ambient = floats(&globals, u"LightAmbient");
    // (0, 0, 0, 1) + 1 x light 0 + 0.5 x light 1 + 0 x light 2.
    EXPECT_FLOAT_EQ(ambient[0], 0.1f + 0.1f);
    EXPECT_FLOAT_EQ(ambient[2], 0.1f + 0.3f);
    EXPECT_FLOAT_EQ(ambient[3], 1.0f);
    EXPECT_FLOAT_EQ(floats(&globals, u"LightSpecular[1]")[1], 0.25f);
    EXPECT_FLOAT_EQ(floats(&globals, u"LightSpecular[2]")[0], 0.0f);
    const float* down = floats(&globals, u"LightDir[2]");
    EXPECT_NEAR(down[1], -1.0f, 1e-6f);
    EXPECT_NEAR(floats(&globals, u"LightDir")[2], 1.0f, 1e-6f);
    // The world's own variables carry the dynamic set.
    EXPECT_FLOAT_EQ(floats(&world, u"LightDiffuse")[0], 0.1f);
    EXPECT_FLOAT_EQ(floats(&world, u"LightAmbient")[0], 3.0f);

    EXPECT_FLOAT_EQ(*floats(&world, u"FogNear"), 100.0f);
    EXPECT_FLOAT_EQ(*floats(&world, u"FogFar"), 375.0f * 375.0f);  // size class 0's view distance
    EXPECT_FLOAT_EQ(*floats(&world, u"InvFogRange"), 1.0f / 500.0f);
    const float* fog = floats(&world, u"FogColor");
    EXPECT_FLOAT_EQ(fog[0], 0.25f);
    EXPECT_FLOAT_EQ(fog[1], 0.5f);
    EXPECT_FLOAT_EQ(fog[3], 0.5f);
    EXPECT_FLOAT_EQ(floats(&world, u"Half")[2], -0.5f);
    EXPECT_FLOAT_EQ(*floats(&world, u"Timer"), 0.25f);
    EXPECT_FLOAT_EQ(floats(&world, u"CamPos")[2], 3.0f);
}

TEST_F(WorldRenderTest, FindTextureReportsInPassThreeOnly) {
    const int32_t m = AddMaterial();
    render->materials[m].textureNames = {u"Textures\\Brick.VZT"};
    AddMaterial();
    render->meshes.resize(1);
    render->meshes[0].parts.push_back(PoolPart(m, 3, 1, render->meshes[0]));
    Place(0, {});
    FindTextureNames() = {u"textures\\br"};
    testsupport::LogCapture log;
    Pass(1);
    EXPECT_TRUE(log.lines.empty());
    Pass(3);
    EXPECT_TRUE(log.Has(u"Found 1 materials"));
    EXPECT_TRUE(log.Has(u"Found 1 static objects"));
    EXPECT_TRUE(log.Has(u"Found 0 dynamic objects"));
    EXPECT_EQ(video.debugLines, 12);
    FindTextureNames().clear();
}

// The loading steps with a driver: chunk buffers, and falling-leaf parts baked into 40-byte
// vertices with one random pair per triangle.
TEST(WorldRenderLoad, LeafPartsAreBakedAndPartsWithoutMaterialLoad) {
    TempFolder folder;
    FileSources::Instance().Clear();
    FileSources::Instance().Append(std::make_unique<vzDirectorySource>(folder.Path()));
    demodata::WorldSpec layout = demodata::SmallestWorld();
    layout.materials[0].shader = "Shaders\\vzDynamic_Leaf_Tree.VZS";
    // A second mesh whose part has no material (the file allows it).
    layout.meshes.push_back(layout.meshes[0]);
    layout.meshes[1].parts[0].material = -1;
    const std::vector<uint8_t> bytes = demodata::WorldFileBytes(layout);
    folder.Put("Maps/World.VZW", std::string(bytes.begin(), bytes.end()));

    Video video;
    {
        vzWorld world(&video);
        world.name = u"Maps\\World.VZW";
        using Step = float (vzWorld::*)(int32_t&);
        for (Step step : {&vzWorld::LoadHeader, &vzWorld::LoadCollision, &vzWorld::LoadPaths,
                          &vzWorld::LoadRenderGeometry, &vzWorld::LoadMaterials, &vzWorld::LoadWorldMeshes,
                          &vzWorld::LoadStaticObjects, &vzWorld::LoadDynamicObjects, &vzWorld::LoadHelpers}) {
            int32_t counter = 0;
            while ((world.*step)(counter) != 1.0f) {}
        }
        ASSERT_FALSE(world.loadFailed);
        vzWorldRender& render = world.Renderer();
        ASSERT_EQ(render.chunkBuffers.size(), 1u);
        auto* stream = static_cast<worldfake::VertexBuffer*>(render.chunkBuffers[0]->streams[0]);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->count, 4);
        EXPECT_FLOAT_EQ(stream->At<vzPoolVertex>(2).position.x, 1000.0f);

        const vzWorldMeshPart& leaf = render.meshes[0].parts[0];
        ASSERT_TRUE(leaf.leaf);
        ASSERT_NE(leaf.leafDeclaration, nullptr);
        EXPECT_EQ(static_cast<worldfake::Declaration*>(leaf.leafDeclaration)->elements.size(), 4u);
        auto* baked = static_cast<worldfake::VertexBuffer*>(leaf.leafBuffer);
        ASSERT_NE(baked, nullptr);
        ASSERT_EQ(baked->stride, 40);
        ASSERT_EQ(baked->count, 6);
        const int32_t order[6] = {0, 1, 2, 0, 2, 3};
        const float corner[4] = {-1000.0f, -1000.0f, 1000.0f, 1000.0f};
        for (int32_t j = 0; j < 6; ++j) {
            const auto* v = reinterpret_cast<const float*>(&baked->memory[static_cast<size_t>(j) * 40]);
            EXPECT_FLOAT_EQ(v[0], corner[order[j]]) << j;
            EXPECT_GE(v[8], 0.0f);
            EXPECT_LE(v[8], 1.0f);
            // The pair is the triangle's.
            const auto* first = reinterpret_cast<const float*>(&baked->memory[static_cast<size_t>(j / 3 * 3) * 40]);
            EXPECT_EQ(v[8], first[8]);
            EXPECT_EQ(v[9], first[9]);
        }
        const auto* firstPair = reinterpret_cast<const float*>(&baked->memory[32]);
        const auto* secondPair = reinterpret_cast<const float*>(&baked->memory[3 * 40 + 32]);
        EXPECT_FALSE(firstPair[0] == secondPair[0] && firstPair[1] == secondPair[1]);
        EXPECT_NE(FindShaderVar(leaf.shader, ShaderVarId(u"FallTimer")), nullptr);

        // A mesh part without a material has no shader and is no leaf.
        EXPECT_FALSE(render.meshes[1].parts[0].leaf);
        EXPECT_EQ(render.meshes[1].parts[0].shader, nullptr);
        // The chunk's vertex bytes went into the buffer.
        EXPECT_TRUE(render.chunks[0].streams[0].bytes.empty());
        // The default set serves after the materials.
        EXPECT_EQ(CurrentVisibleSet(), &DefaultVisibleSet());
        EXPECT_EQ(DefaultVisibleSet().batches.size(), 1u);
    }
    FileSources::Instance().Clear();
}

}  // namespace
