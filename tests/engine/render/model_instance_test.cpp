// Model instances on the real driver with the demo effect: one mesh shared by many instances,
// drawing only in the passes their materials name, hidden and non-relative nodes, "World".
#include "engine/render/model_instance.h"

#include "mesh_fixture.h"

namespace {

using namespace meshtest;

// Two nodes: node 0 (part 0, pass 1) at the left, node 1 (part 1, pass 3) at the right; both
// quads are drawn around their node's position.
vzMeshFile TwoPassModel() {
    vzMeshFile file;
    vzMeshFileGeometry g;
    g.elements = kLit;
    AppendQuad(g, 0, 0, 0.25f);
    file.geometry.push_back(g);
    file.materials.push_back(LitMaterial(u"vzMesh_Lit.VZS"));
    file.materials.push_back(LitMaterial(u"Pass3.VZS"));
    for (int i = 0; i < 2; ++i) {
        vzMeshFilePart part;
        part.box = {{}, {0.25f, 0.25f, 0}};
        part.name = i == 0 ? u"LEFT" : u"RIGHT";
        part.batches.push_back({0, i, 0, 4, 0, 6});
        file.parts.push_back(part);
        vzMeshFileNode node;
        node.name = part.name;
        node.position = {i == 0 ? -0.5f : 0.5f, 0, 0};
        node.part = i;
        file.nodes.push_back(node);
    }
    return file;
}

class ModelInstanceTest : public MeshDevice {
protected:
    void SetUp() override {
        MeshDevice::SetUp();
        PutMesh("Models/Two.VZM", TwoPassModel());
    }
    // Pixel columns 8 (left quad) and 24 (right quad), row 16.
    std::pair<uint32_t, uint32_t> Sides(vzModelInstance& m, int32_t pass, const vzMatrix& world = vzMatrix{}) {
        Begin();
        m.Draw(world, pass, 0);
        const std::vector<uint32_t> p = End();
        return {At(p, 8, 16), At(p, 24, 16)};
    }
};

TEST_F(ModelInstanceTest, EachNodeDrawsOnlyInThePassesOfItsMaterials) {
    vzModelInstance model(u"Models\\Two.VZM", u"");
    model.SetParent(&globals);
    EXPECT_EQ(model.passMask, (1u << 1) | (1u << 3));
    EXPECT_EQ(model.box.centre, (vzVec3{0, 0, 0}));
    EXPECT_EQ(model.box.halfExtents, (vzVec3{0.75f, 0.25f, 0}));

    const uint32_t white = 0xFFFFFFFFu;
    EXPECT_EQ(Sides(model, 1), std::make_pair(white, kBackground));
    EXPECT_EQ(Sides(model, 3), std::make_pair(kBackground, white));
    EXPECT_EQ(Sides(model, 2), std::make_pair(kBackground, kBackground));
    EXPECT_EQ(video.stats.drawCalls, 0);

    // A hidden node leaves the draw but not the pass mask.
    model.nodes[0].hidden = true;
    EXPECT_EQ(model.Update(0), (1u << 1) | (1u << 3));
    EXPECT_EQ(Sides(model, 1), std::make_pair(kBackground, kBackground));
    model.nodes[0].hidden = false;

    // A world matrix moves relative nodes; a non-relative node stays where it is.
    vzMatrix down;
    down.Translate({0, -0.5f, 0});
    Begin();
    model.Draw(down, 1, 0);
    model.Draw(down, 3, 0);
    std::vector<uint32_t> p = End();
    EXPECT_EQ(At(p, 8, 16), kBackground);
    EXPECT_EQ(At(p, 8, 24), white);
    EXPECT_EQ(At(p, 24, 24), white);
    model.nodes[1].relative = false;
    Begin();
    model.Draw(down, 3, 0);
    p = End();
    EXPECT_EQ(At(p, 24, 16), white);
    EXPECT_EQ(At(p, 24, 24), kBackground);

    // "World" holds the transpose of node x world.
    const vzShaderVariable* world = FindShaderVar(&model, ShaderVarId(u"World"));
    ASSERT_NE(world, nullptr);
    const float* m = static_cast<const float*>(world->Data());
    EXPECT_FLOAT_EQ(m[3], 0.5f);  // row 0, column 3: the x translation
    EXPECT_FLOAT_EQ(m[12], 0.0f);
}

TEST_F(ModelInstanceTest, AMeshLoadsOnceAndDrawsAsManyInstancesWithTheirOwnVariables) {
    LogLines log;
    const size_t cached = MeshCache().size();
    auto* a = new vzModelInstance(u"Models\\Two.VZM", u"");
    auto* b = new vzModelInstance(u"Models\\Two.VZM", u"");
    EXPECT_EQ(a->mesh, b->mesh);
    EXPECT_EQ(MeshCache().size(), cached + 1);
    EXPECT_EQ(a->mesh->refCount, 2);

    // Each instance's own ambient colour reaches the shared shaders through its nodes.
    float red[4] = {1, 0, 0, 1};
    float green[4] = {0, 1, 0, 1};
    a->SetParent(&globals);
    b->SetParent(&globals);
    a->SetValue(a->Declare(u"LightAmbient", kShaderVarBytes, false), red, 16);
    b->SetValue(b->Declare(u"LightAmbient", kShaderVarBytes, false), green, 16);
    vzMatrix up, down;
    up.Translate({0, 0.5f, 0});
    down.Translate({0, -0.5f, 0});
    Begin();
    a->Draw(up, 1, 0);
    b->Draw(down, 1, 0);
    const std::vector<uint32_t> p = End();
    EXPECT_EQ(At(p, 8, 8), 0xFFFF0000u);
    EXPECT_EQ(At(p, 8, 24), 0xFF00FF00u);
    EXPECT_EQ(At(p, 8, 16), kBackground);

    delete a;
    EXPECT_EQ(MeshCache().size(), cached + 1);
    delete b;
    EXPECT_EQ(MeshCache().size(), cached);

    // A different suffix is another mesh; an unknown model is an empty, uncached one.
    vzModelInstance blue(u"Models\\Two.VZM", u"_Blue");
    vzModelInstance plain(u"Models\\Two.VZM", u"");
    EXPECT_NE(blue.mesh, plain.mesh);
    vzModelInstance none(u"Models\\None.VZM", u"");
    EXPECT_EQ(none.passMask, 0u);
    EXPECT_TRUE(none.mesh->IsEmpty());
    EXPECT_EQ(MeshCache().size(), cached + 2);
    none.Draw(vzMatrix{}, 1, 0);
}

TEST_F(ModelInstanceTest, SuffixesOfOtherThanNameCharactersAreRefused) {
    LogLines log;
    vzModelInstance model(u"Models\\Two.VZM", u"\\..\\Evil");
    EXPECT_EQ(model.mesh->name, u"Models\\Two.VZM");
    EXPECT_EQ(log.Count(u"Texture suffix \\..\\Evil refused: only letters, digits, '_', '-' and single backslashes"),
              1u);
    // The debris models' skins lie in sub-folders: "\<model>\<skin>".
    for (const char16_t* ok : {u"", u"_Blue", u"skin-2", u"\\Damage\\C1", u"\\Damage\\"})
        EXPECT_TRUE(IsValidTextureSuffix(ok));
    for (const char16_t* bad : {u"a/b", u"a.b", u"x y", u"\u00e9", u"\\\\server", u"a:b"})
        EXPECT_FALSE(IsValidTextureSuffix(bad));
}

}  // namespace
