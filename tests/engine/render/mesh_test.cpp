// ".VZM" files: the versions' optional items, header checks, damaged files refused with a log
// line, and texture suffixes resolved against the texture set.
#include "engine/render/mesh.h"

#include <functional>

#include "engine/render/shader.h"
#include "mesh_fixture.h"

namespace {

using namespace meshtest;

// One block (3 positions, stride 12), one material, two parts (boxes), two nodes, one point.
vzMeshFile Minimal(int32_t version) {
    // The smallest file that loads in full. The damage cases further down each alter one field of
    // it, so every range here ends exactly at its limit: 3 vertices, 3 indices, and batches that
    // cover them all.
    vzMeshFile file;
    file.version = version;
    vzMeshFileGeometry g;
    // The element's three floats fill the whole 12-byte stride from offset 0, so shifting the
    // offset to 4 makes it end at byte 16, past the stride.
    g.elements = {{0, 0, 2, 0, 0, 0}};
    g.vertexCount = 3;
    vzMeshFileStream s;
    s.stride = 12;
    // Nine floats are 36 bytes, which is vertexCount x stride (3 x 12).
    AppendFloats(s.bytes, {0, 0, 0, 1, 0, 0, 0, 1, 0});
    g.streams.push_back(s);
    g.indices = {0, 1, 2};
    file.geometry.push_back(g);
    vzMeshFileMaterial m;
    m.effect = u"vzMesh_Lit.VZS";
    // Kind 1 takes its value from the texture name, kind 5 from the raw bytes; the field that
    // isn't used stays empty.
    m.params.push_back({u"Tex0", 1, u"x.TGA", {}});
    m.params.push_back({u"Colour", 5, u"", {1, 2, 3, 4}});
    file.materials.push_back(m);
    for (int i = 0; i < 2; ++i) {
        vzMeshFilePart part;
        part.box = {{1, 2, 3}, {1, 1, 1}};
        part.name = u"P";
        // In order: geometry, material, first vertex, vertex count, first index, index count. Part
        // 1 has material -1, which the loader accepts as no material, while 1 is refused because
        // there is a single material.
        part.batches.push_back({0, i == 0 ? 0 : -1, 0, 3, 0, 3});
        file.parts.push_back(part);
        vzMeshFileNode node;
        node.name = u"N";
        node.position = {10, 0, 0};
        node.rotation = {0, 0.70710677f, 0, 0.70710677f};  // a quarter turn about y
        node.part = i;
        file.nodes.push_back(node);
    }
    file.points.push_back({u"Gun", {1, 2, 3}, {0, 0, 1}});
    return file;
}

// The file as the loader will see it, kept in a string so that a test can cut it short or
// overwrite single bytes.
std::string Bytes(const vzMeshFile& file) {
    demodata::MemoryWriter w;
    WriteMesh(w, file);
    return std::string(w.Bytes().begin(), w.Bytes().end());
}

// Loads meshes with no video device, so these tests need no window. FileSources is shared by the
// whole process: it points at the temporary folder during a test and is cleared before that folder
// goes.
class MeshFileTest : public ::testing::Test {
protected:
    void SetUp() override { FileSources::Instance().Reset(folder.Path()); }
    void TearDown() override { FileSources::Instance().Clear(); }

    // Writes the bytes over M.VZM and loads them into a new mesh. A refused file still gives a
    // mesh, never null, so callers look at IsEmpty() and at the log.
    std::unique_ptr<vzMesh> Load(const std::string& bytes) {
        folder.Put("M.VZM", bytes);
        auto mesh = std::make_unique<vzMesh>(nullptr);
        mesh->Load(u"M.VZM", u"");
        return mesh;
    }

    TempFolder folder;
};

TEST_F(MeshFileTest, VersionsReadTheirOptionalItems) {
    // The same content is written in each version, so differences in the result come from what
    // that version stores.
    for (int32_t version : {4, 3, 2}) {
        LogLines log;
        std::unique_ptr<vzMesh> mesh = Load(Bytes(Minimal(version)));
        ASSERT_EQ(mesh->parts.size(), 2u) << version;
        ASSERT_EQ(mesh->nodes.size(), 2u);
        ASSERT_EQ(mesh->points.size(), 1u);
        EXPECT_EQ(mesh->points[0].name, u"Gun");
        EXPECT_EQ(mesh->points[0].direction, (vzVec3{0, 0, 1}));
        EXPECT_EQ(mesh->geometry[0]->vertexCount, 3);
        // The effect name was written as vzMesh_Lit.VZS; the loader keeps it in upper case.
        EXPECT_EQ(mesh->materials[0]->effectName, u"VZMESH_LIT.VZS");
        EXPECT_EQ(mesh->materials[0]->params[1].bytes, (std::vector<uint8_t>{1, 2, 3, 4}));
        EXPECT_EQ(mesh->parts[0].passMask, 0xFFFFFFFFu);
        // A version 2 file loads completely but logs the request twice; versions 3 and 4 log
        // nothing.
        EXPECT_EQ(log.Count(u"Please re-export M.VZM"), version < 3 ? 2u : 0u);
        const vzMeshNode& node = mesh->nodes[1];
        EXPECT_EQ(node.partIndex, 1);
        EXPECT_TRUE(node.relative);
        EXPECT_FALSE(node.hidden);
        if (version >= 4) {
            // Centre (1, 2, 3) turned a quarter about y is (3, 2, -1), then moved by (10, 0, 0).
            EXPECT_NEAR(node.worldBox.centre.x, 13.0f, 1e-5f);
            EXPECT_NEAR(node.worldBox.centre.z, -1.0f, 1e-5f);
            // A quarter turn about y swaps the x and z half extents, and as all three are 1 the
            // box keeps its size.
            EXPECT_NEAR(node.worldBox.halfExtents.x, 1.0f, 1e-5f);
        } else {
            // Before version 4 the part's box doesn't reach the node: its world box is a single
            // point at the node's position.
            EXPECT_EQ(node.worldBox.centre, (vzVec3{10, 0, 0}));
            EXPECT_NEAR(node.worldBox.halfExtents.x, 0.0f, 1e-6f);
        }
    }
}

TEST_F(MeshFileTest, ShortForeignAndDamagedFilesAreRefusedWithALogLine) {
    {
        LogLines log;
        // Nine bytes, one fewer than the shortest file that gets as far as the kind.
        EXPECT_TRUE(Load("VZ2abcdef")->IsEmpty());
        EXPECT_EQ(log.Count(u"M.VZM is not a valid mesh"), 1u);
    }
    {
        // Ten bytes pass the magic test; the kind then reads past the end as 0.
        LogLines log;
        // The explicit length keeps the seven zero bytes; without it the string would end after
        // "VZ2".
        EXPECT_TRUE(Load(std::string("VZ2\0\0\0\0\0\0\0", 10))->IsEmpty());
        EXPECT_EQ(log.Count(u"M.VZM is not a mesh"), 1u);
    }
    // Each entry damages the file description before it is written, so the rest of the file stays
    // well formed and one rule is tested at a time. In the first, 0x40000000 x 12 is 3 x 2^32,
    // which is 0 in 32 bits: the size has to be worked out in a wider type, or the block would
    // seem to fit.
    const struct {
        const char* what;
        std::function<void(vzMeshFile&)> damage;
    } cases[] = {
        {"stride x V beyond the file", [](vzMeshFile& f) { f.geometry[0].vertexCount = 0x40000000; }},
        {"an index past the vertices", [](vzMeshFile& f) { f.geometry[0].indices[2] = 3; }},
        {"a negative index", [](vzMeshFile& f) { f.geometry[0].indices[0] = -1; }},
        {"an element on a missing stream", [](vzMeshFile& f) { f.geometry[0].elements[0].stream = 1; }},
        {"an element past the stride", [](vzMeshFile& f) { f.geometry[0].elements[0].offset = 4; }},
        {"a geometry index out of range", [](vzMeshFile& f) { f.parts[0].batches[0].geometry = 1; }},
        {"a material index out of range", [](vzMeshFile& f) { f.parts[0].batches[0].material = 1; }},
        {"an index range past the indices", [](vzMeshFile& f) { f.parts[0].batches[0].indexCount = 4; }},
        {"a vertex range past the vertices", [](vzMeshFile& f) { f.parts[1].batches[0].firstVertex = 1; }},
        {"a part index out of range", [](vzMeshFile& f) { f.nodes[1].part = 2; }},
    };
    for (const auto& c : cases) {
        LogLines log;
        // Built anew for each case so that the damage doesn't add up.
        vzMeshFile file = Minimal(4);
        c.damage(file);
        EXPECT_TRUE(Load(Bytes(file))->IsEmpty()) << c.what;
        EXPECT_EQ(log.Count(u"M.VZM is not a valid mesh"), 1u) << c.what;
    }
    // Huge counts and a file cut anywhere are refused without reading past the end.
    const std::string whole = Bytes(Minimal(4));
    // Starts at 10 because shorter files already fail the magic test, and stops one byte before
    // the full size, which is valid. Only emptiness is checked here, not the logged text.
    for (size_t cut = 10; cut < whole.size(); ++cut) {
        LogLines log;
        EXPECT_TRUE(Load(whole.substr(0, cut))->IsEmpty()) << cut;
    }
    std::string huge = whole;
    // With 0x7F on top, the count of 1 becomes 0x7F000001. That is still positive as a signed
    // number, so a check for negative counts alone would let it through.
    huge[26] = '\x7F';  // the geometry count's high byte
    EXPECT_TRUE(Load(huge)->IsEmpty());
}

class MeshTextureTest : public MeshDevice {};

TEST_F(MeshTextureTest, SuffixesPickSkinsAndShininessTexturesAreFound) {
    // The files hold a single "x", not a picture: the test looks only at which name each texture
    // ends up with.
    folder.Put("Textures/Body_Blue.VZT", "x");
    folder.Put("Textures/Body_S.VZT", "x");
    vzMeshFile file = Minimal(4);
    // Three texture parameters replace those of Minimal. "a.b" is shorter than a usual name with
    // its extension, so cutting a fixed length off its end would go wrong.
    file.materials[0].params = {
        {u"DiffuseTex", 1, u"Body.TGA", {}}, {u"Other", 1, u"Dull.TGA", {}}, {u"Short", 1, u"a.b", {}}};
    PutMesh("Models/Body.VZM", file);
    // With _Blue the skin file exists, and the texture takes its full upper-case path. There is no
    // Body_Red, nor a plain Body, in the folder, so the other two keep the name as the mesh file
    // spells it.
    struct Case {
        const char16_t* suffix;
        const char16_t* diffuse;
    } cases[] = {{u"_Blue", u"TEXTURES\\BODY_BLUE.VZT"}, {u"_Red", u"Body.TGA"}, {u"", u"Body.TGA"}};
    for (const Case& c : cases) {
        vzMesh mesh(&video);
        mesh.Load(u"Models\\Body.VZM", c.suffix);
        // The suffix is part of the mesh's name, so one model with two skins gives two distinct
        // names.
        EXPECT_EQ(mesh.name, vzString(u"Models\\Body.VZM") + c.suffix);
        ASSERT_EQ(mesh.materials.size(), 1u);
        const vzMaterial& m = *mesh.materials[0];
        // Body: the skin, then "ShininessTex" from Body_S whatever the suffix; Dull; the short name.
        ASSERT_EQ(m.textures.size(), 4u);
        EXPECT_EQ(m.textures[0]->name, c.diffuse);
        EXPECT_EQ(m.textures[1]->name, u"TEXTURES\\BODY_S.VZT");
        EXPECT_EQ(m.textures[2]->name, u"Dull.TGA");
        EXPECT_EQ(m.textures[3]->name, u"a.b");
        // The mesh file has no ShininessTex parameter: the loader adds the variable to the
        // material's own shader when it finds the _S file, which is why three parameters give four
        // textures.
        const vzShaderVariable* shiny = m.shader->FindOwn(ShaderVarId(u"ShininessTex"));
        ASSERT_NE(shiny, nullptr);
        EXPECT_EQ(shiny->Texture(), m.textures[1]);
        EXPECT_EQ(m.shader->FindOwn(ShaderVarId(u"DiffuseTex"))->Texture(), m.textures[0]);
    }
}

}  // namespace
