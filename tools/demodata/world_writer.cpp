// The world file writer and the demo city: a street grid of blocks with buildings, a collision
// mesh of the ground, the buildings and the edge walls, traffic and pedestrian paths, lights,
// props, pickups and mission helpers.
#include "tools/demodata/world_writer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace demodata {

namespace {

// Vertex element types and usages of the layout (the renderer's own numbers).
constexpr int32_t kFloat2 = 1;
constexpr int32_t kFloat3 = 2;
constexpr int32_t kUsagePosition = 0;
constexpr int32_t kUsageNormal = 3;
constexpr int32_t kUsageTexcoord = 5;

void WriteVec3(vzOutStream& out, const vzVec3& v) {
    out.WriteFloat(v.x);
    out.WriteFloat(v.y);
    out.WriteFloat(v.z);
}

void WriteText(vzOutStream& out, const std::string& text) { out.WriteString(WideFromNarrow(text.c_str())); }

void WriteElements(vzOutStream& out, const std::vector<WorldElement>& elements) {
    out.WriteInt(static_cast<int32_t>(elements.size()));
    for (const WorldElement& e : elements) {
        out.WriteShort(e[0]);
        out.WriteShort(e[1]);
        for (int32_t k = 2; k < 6; ++k) out.WriteByte(e[k]);
    }
}

void WriteLinks(vzOutStream& out, const std::vector<int32_t>& links) {
    out.WriteInt(static_cast<int32_t>(links.size()));
    for (int32_t link : links) out.WriteInt(link);
}

void WriteGraph(vzOutStream& out, const std::vector<WorldNode>& graph) {
    out.WriteInt(static_cast<int32_t>(graph.size()));
    for (const WorldNode& node : graph) {
        out.WriteInt(node.id);
        WriteVec3(out, node.position);
        out.WriteFloat(node.value);
        WriteLinks(out, node.links);
        out.WriteInt(0);  // not used
    }
}

void WriteObject(vzOutStream& out, const WorldObject& o, bool dynamic) {
    WriteText(out, o.name);
    WriteText(out, o.text);
    WriteVec3(out, o.position);
    out.WriteFloat(o.orientation.x);
    out.WriteFloat(o.orientation.y);
    out.WriteFloat(o.orientation.z);
    out.WriteFloat(o.orientation.w);
    for (int32_t k = 0; k < 3; ++k) out.WriteInt(0);  // not used
    out.WriteInt(o.mesh);
    if (!dynamic) {
        out.WriteInt(0);  // 8 bytes kept with the object
        out.WriteInt(0);
        return;
    }
    out.WriteInt(o.collisionClass);
    if (o.collisionClass != 0) {
        WriteVec3(out, vzVec3());
        WriteVec3(out, o.halfExtents);
        out.WriteInt(o.behaviour);
    }
}

void PutFloat(std::vector<uint8_t>& bytes, float v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    bytes.insert(bytes.end(), b, b + 4);
}

void PutVertex(std::vector<uint8_t>& bytes, const vzVec3& p, const vzVec3& n, float u, float v) {
    for (float f : {p.x, p.y, p.z, n.x, n.y, n.z, u, v}) PutFloat(bytes, f);
}

WorldChunk QuadChunk(float half, float y) {
    WorldChunk chunk;
    chunk.elements = StandardElements();
    chunk.vertexCount = 4;
    WorldStream stream;
    const vzVec3 up{0.0f, 1.0f, 0.0f};
    PutVertex(stream.bytes, {-half, y, -half}, up, 0.0f, 0.0f);
    PutVertex(stream.bytes, {-half, y, half}, up, 0.0f, 8.0f);
    PutVertex(stream.bytes, {half, y, half}, up, 8.0f, 8.0f);
    PutVertex(stream.bytes, {half, y, -half}, up, 8.0f, 0.0f);
    chunk.streams.push_back(std::move(stream));
    chunk.indices = {0, 1, 2, 0, 2, 3};
    return chunk;
}

WorldMesh OnePartMesh(const vzVec3& centre, const vzVec3& half, int32_t chunk, int32_t material, int32_t vertices,
                      int32_t indices) {
    WorldMesh mesh;
    mesh.centre = centre;
    mesh.halfExtents = half;
    mesh.parts.push_back({chunk, material, 0, vertices, 0, indices});
    return mesh;
}

// The static world's effect (pass 1) with the texture its pixel program samples.
WorldMaterial TexturedMaterial(const char* texture) {
    WorldMaterial m;
    m.shader = "Shaders\\vzWorld_Static.VZS";
    m.params.push_back({"DiffuseTex", 1, texture, {}});
    return m;
}

// Both traffic graphs over a ring of linked nodes with links both ways.
void AddRing(WorldSpec& w, const std::vector<vzVec3>& points, int32_t firstId) {
    const int32_t n = static_cast<int32_t>(points.size());
    for (int32_t i = 0; i < n; ++i) {
        WorldNode node;
        node.id = firstId + i;
        node.position = points[i];
        node.links = {(i + 1) % n, (i + n - 1) % n};
        w.firstGraph.push_back(node);
    }
    w.secondGraph = w.firstGraph;
}

// A solid box from lo to hi in the collision mesh: two triangles per face, each facing outward
// ((v1 - v0) x (v2 - v0) points away from the box).
void AddCollisionBox(WorldSpec& w, const vzVec3& lo, const vzVec3& hi) {
    const int32_t base = static_cast<int32_t>(w.collisionVertices.size());
    for (int32_t k = 0; k < 8; ++k)
        w.collisionVertices.push_back({(k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z});
    // Per face: four corners in order around it, as seen from outside.
    const int32_t faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (const auto& f : faces) {
        w.collisionTriangles.push_back({base + f[0], base + f[1], base + f[2], 0});
        w.collisionTriangles.push_back({base + f[0], base + f[2], base + f[3], 0});
    }
}

// A level floor from lo to hi (lo.y = hi.y) in the collision mesh, facing up.
void AddCollisionFloor(WorldSpec& w, const vzVec3& lo, const vzVec3& hi) {
    const int32_t base = static_cast<int32_t>(w.collisionVertices.size());
    w.collisionVertices.push_back({lo.x, lo.y, lo.z});
    w.collisionVertices.push_back({lo.x, lo.y, hi.z});
    w.collisionVertices.push_back({hi.x, lo.y, hi.z});
    w.collisionVertices.push_back({hi.x, lo.y, lo.z});
    w.collisionTriangles.push_back({base, base + 1, base + 2, 0});
    w.collisionTriangles.push_back({base, base + 2, base + 3, 0});
}

}  // namespace

std::vector<WorldElement> StandardElements() {
    return {{0, 0, kFloat3, 0, kUsagePosition, 0},
            {0, 12, kFloat3, 0, kUsageNormal, 0},
            {0, 24, kFloat2, 0, kUsageTexcoord, 0}};
}

void WriteWorldFile(vzOutStream& out, const WorldSpec& w) {
    out.Write("VZ2", 3);
    out.WriteInt(0);
    out.WriteInt(w.kind);
    out.WriteInt(0);
    // Collision.
    out.WriteInt(static_cast<int32_t>(w.collisionVertices.size()));
    for (const vzVec3& v : w.collisionVertices) WriteVec3(out, v);
    out.WriteInt(static_cast<int32_t>(w.collisionTriangles.size()));
    for (const auto& t : w.collisionTriangles)
        for (int32_t v : t) out.WriteInt(v);
    WriteVec3(out, w.boundsCentre);
    WriteVec3(out, w.boundsExtents);
    // Paths.
    WriteGraph(out, w.firstGraph);
    WriteGraph(out, w.secondGraph);
    out.WriteInt(static_cast<int32_t>(w.pedestrians.size()));
    for (const WorldPlacement& p : w.pedestrians) {
        WriteVec3(out, p.position);
        WriteLinks(out, p.links);
    }
    out.WriteInt(static_cast<int32_t>(w.decoPath.size()));
    for (const WorldDecoPoint& p : w.decoPath) {
        WriteVec3(out, p.position);
        out.WriteFloat(p.speed);
        WriteLinks(out, p.links);
    }
    out.WriteInt(static_cast<int32_t>(w.decoObjects.size()));
    for (const WorldDeco& d : w.decoObjects) {
        out.WriteInt(d.model);
        WriteLinks(out, d.points);
    }
    // Render geometry.
    WriteElements(out, w.poolElements);
    out.WriteInt(static_cast<int32_t>(w.poolVertices.size() / 32));
    out.Write(w.poolVertices.data(), static_cast<int32_t>(w.poolVertices.size() / 32 * 32));
    out.WriteInt(static_cast<int32_t>(w.poolIndices.size()));
    for (int32_t i : w.poolIndices) out.WriteInt(i);
    out.WriteInt(static_cast<int32_t>(w.chunks.size()));
    for (const WorldChunk& c : w.chunks) {
        WriteElements(out, c.elements);
        out.WriteInt(c.vertexCount);
        out.WriteInt(static_cast<int32_t>(c.streams.size()));
        for (const WorldStream& s : c.streams) {
            out.WriteByte(s.dynamic);
            out.WriteInt(s.stride);
            out.Write(s.bytes.data(), static_cast<int32_t>(s.bytes.size()));
        }
        out.WriteInt(static_cast<int32_t>(c.indices.size()));
        for (int32_t i : c.indices) out.WriteInt(i);
    }
    // Materials.
    out.WriteInt(static_cast<int32_t>(w.materials.size()));
    for (const WorldMaterial& m : w.materials) {
        WriteText(out, m.shader);
        out.WriteInt(static_cast<int32_t>(m.params.size()));
        for (const WorldParam& p : m.params) {
            WriteText(out, p.name);
            out.WriteInt(p.type);
            if (p.type == 1) {
                WriteText(out, p.texture);
            } else {
                out.WriteInt(static_cast<int32_t>(p.bytes.size()));
                out.Write(p.bytes.data(), static_cast<int32_t>(p.bytes.size()));
            }
        }
    }
    // World meshes.
    out.WriteInt(static_cast<int32_t>(w.meshes.size()));
    for (const WorldMesh& m : w.meshes) {
        WriteVec3(out, m.centre);
        WriteVec3(out, m.halfExtents);
        out.WriteInt(m.worldSpace);
        out.WriteInt(static_cast<int32_t>(m.parts.size()));
        for (const WorldPart& p : m.parts)
            for (int32_t v : {p.chunk, p.material, p.firstVertex, p.vertexCount, p.firstIndex, p.indexCount})
                out.WriteInt(v);
    }
    out.WriteInt(static_cast<int32_t>(w.staticObjects.size()));
    for (const WorldObject& o : w.staticObjects) WriteObject(out, o, false);
    out.WriteInt(static_cast<int32_t>(w.dynamicObjects.size()));
    for (const WorldObject& o : w.dynamicObjects) WriteObject(out, o, true);
    out.WriteInt(static_cast<int32_t>(w.helpers.size()));
    for (const WorldHelper& h : w.helpers) {
        WriteText(out, h.name);
        WriteVec3(out, h.position);
        WriteVec3(out, h.second);
    }
}

std::vector<uint8_t> WorldFileBytes(const WorldSpec& world) {
    MemoryWriter writer;
    WriteWorldFile(writer, world);
    return writer.Bytes();
}

WorldChunk BoxChunk(const vzVec3& h, float yOffset) {
    WorldChunk chunk;
    chunk.elements = StandardElements();
    WorldStream stream;
    // Each face: its normal axis, the sign and the two axes spanning it.
    for (int32_t axis = 0; axis < 3; ++axis) {
        for (float sign : {-1.0f, 1.0f}) {
            const int32_t u = (axis + 1) % 3;
            const int32_t v = (axis + 2) % 3;
            const float half[3] = {h.x, h.y, h.z};
            const int32_t base = static_cast<int32_t>(stream.bytes.size() / 32);
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& c : corners) {
                float p[3];
                p[axis] = sign * half[axis];
                p[u] = c[0] * half[u];
                p[v] = c[1] * half[v];
                float n[3] = {0, 0, 0};
                n[axis] = sign;
                PutVertex(stream.bytes, {p[0], p[1] + yOffset, p[2]}, {n[0], n[1], n[2]}, c[0] * 0.5f + 0.5f,
                          c[1] * 0.5f + 0.5f);
            }
            // Outward winding on either side of the axis.
            if (sign > 0.0f)
                chunk.indices.insert(chunk.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
            else
                chunk.indices.insert(chunk.indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
        }
    }
    chunk.vertexCount = static_cast<int32_t>(stream.bytes.size() / 32);
    chunk.streams.push_back(std::move(stream));
    return chunk;
}

WorldSpec SmallestWorld() {
    WorldSpec w;
    w.collisionVertices = {{-1000, 0, -1000}, {-1000, 0, 1000}, {1000, 0, 1000}, {1000, 0, -1000}};
    // (v1 - v0) x (v2 - v0) points up.
    w.collisionTriangles = {{0, 1, 2, 0}, {0, 2, 3, 0}};
    AddRing(w, {{-200, 0, -200}, {-200, 0, 200}, {200, 0, 200}, {200, 0, -200}}, 1);
    w.chunks.push_back(QuadChunk(1000.0f, 0.0f));
    w.materials.push_back(TexturedMaterial("Textures\\Street.VZT"));
    w.meshes.push_back(OnePartMesh({0, 0, 0}, {1000, 1, 1000}, 0, 0, 4, 6));
    w.staticObjects.push_back({"Ground", "", {}, {}, 0, 0, {}, 0});
    return w;
}

WorldSpec DemoCity() {
    WorldSpec w = SmallestWorld();
    w.firstGraph.clear();
    // The streets: lines at x, z = -600, -200, 200, 600 around 3 x 3 blocks of 400 units; the
    // car graph's nodes sit on the 16 crossings, linked both ways to their neighbours.
    const float lines[4] = {-600.0f, -200.0f, 200.0f, 600.0f};
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t j = 0; j < 4; ++j) {
            WorldNode node;
            node.id = 10 + i * 4 + j;  // the traffic lights name ids 17 and 20
            node.position = {lines[i], 0.0f, lines[j]};
            if (i > 0) node.links.push_back((i - 1) * 4 + j);
            if (i < 3) node.links.push_back((i + 1) * 4 + j);
            if (j > 0) node.links.push_back(i * 4 + j - 1);
            if (j < 3) node.links.push_back(i * 4 + j + 1);
            w.firstGraph.push_back(node);
        }
    w.secondGraph = w.firstGraph;
    // Pavement around the middle block for pedestrians.
    const vzVec3 corners[4] = {{-180, 0, -180}, {-180, 0, 180}, {180, 0, 180}, {180, 0, -180}};
    for (int32_t i = 0; i < 4; ++i) w.pedestrians.push_back({corners[i], {(i + 1) % 4, (i + 3) % 4}});
    for (int32_t i = 0; i < 4; ++i) {
        vzVec3 p = corners[i];
        p.y = 200.0f;
        w.decoPath.push_back({p, 20.0f, {(i + 1) % 4}});
    }
    // One decoration ("Models\A.VZM") circles the middle block on the path.
    w.decoObjects.push_back({0, {0, 1, 2, 3}});

    // Chunks: 0 ground, 1 building, 2 crate; the pools hold a road-marking quad in world space.
    // A building is a block 160 across and 150 high standing on the ground.
    constexpr vzVec3 kBuildingHalf{80.0f, 75.0f, 80.0f};
    w.chunks.push_back(BoxChunk(kBuildingHalf, kBuildingHalf.y));
    w.chunks.push_back(BoxChunk({5.0f, 5.0f, 5.0f}, 5.0f));
    const vzVec3 up{0.0f, 1.0f, 0.0f};
    PutVertex(w.poolVertices, {-10, 0.5f, -200}, up, 0, 0);
    PutVertex(w.poolVertices, {-10, 0.5f, 200}, up, 0, 1);
    PutVertex(w.poolVertices, {10, 0.5f, 200}, up, 1, 1);
    PutVertex(w.poolVertices, {10, 0.5f, -200}, up, 1, 0);
    w.poolIndices = {0, 1, 2, 0, 2, 3};
    // Materials: 0 street, 1 building walls, 2 props.
    w.materials.push_back(TexturedMaterial("Textures\\Building.VZT"));
    w.materials.push_back(TexturedMaterial("Textures\\Prop.VZT"));
    w.meshes.push_back(OnePartMesh({0, kBuildingHalf.y, 0}, kBuildingHalf, 1, 1, 24, 36));
    w.meshes.push_back(OnePartMesh({0, 5, 0}, {5, 5, 5}, 2, 2, 24, 36));
    WorldMesh marking = OnePartMesh({0, 0.5f, 0}, {10, 1, 200}, -1, 0, 4, 6);
    marking.worldSpace = 1;
    w.meshes.push_back(marking);

    // Buildings: one per block. Each is solid in the collision mesh as well, so that it stops
    // the cars, the shots and the camera's wall ray as the edge walls do; its walls reach a
    // little under the ground, where its bottom face lies out of every car's reach.
    const float blocks[3] = {-400.0f, 0.0f, 400.0f};
    constexpr float kBuildingFoot = -20.0f;
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j) {
            const vzVec3 at{blocks[i], 0.0f, blocks[j]};
            w.staticObjects.push_back(
                {"Building_" + std::to_string(i * 3 + j), "HP 100\n; a block", at, {}, 1, 0, {}, 0});
            AddCollisionBox(w, {at.x - kBuildingHalf.x, kBuildingFoot, at.z - kBuildingHalf.z},
                            {at.x + kBuildingHalf.x, 2.0f * kBuildingHalf.y, at.z + kBuildingHalf.z});
        }
    w.staticObjects.push_back({"RoadMarking", "", {}, {}, 3, 0, {}, 0});

    // Props, pickups, traffic lights and street lights.
    auto prop = [&](const std::string& name, const std::string& text, vzVec3 at, int32_t cls, int32_t kind) {
        w.dynamicObjects.push_back({name, text, at, {}, 2, cls, {5, 5, 5}, kind});
    };
    prop("DYNAMIC_CRATE_01", "HP 20", {-250, 0, -100}, 1, 2);
    prop("DYNAMIC_CRATE_02", "HP 20", {-250, 0, -80}, 1, 2);
    prop("DYNAMIC_BARREL_WOOD_01", "EXPLOSIVE 1", {250, 0, 100}, 1, 2);
    prop("DYNAMIC_BARREL_WOOD_02", "", {250, 0, 120}, 1, 2);
    prop("BONUS_A", "", {-200, 5, 0}, 0, 0);
    prop("BONUS_B", "", {200, 5, 0}, 0, 0);
    prop("BONUS_H", "", {0, 5, -200}, 0, 0);
    // Traffic lights: group AB1 lets the crossing at (-200, -200) (node id 15) and the one at
    // (200, -200) (node id 19) go in turn. The pole's origin sits 20 up, so the bulbs hang at
    // 21.3 +- 5.5 beside the crossing and their pools fall on the street.
    w.chunks.push_back(BoxChunk({1.5f, 13.0f, 1.5f}, -7.0f));
    const int32_t poleMesh = static_cast<int32_t>(w.meshes.size());
    w.meshes.push_back(OnePartMesh({0, -7, 0}, {1.5f, 13, 1.5f}, static_cast<int32_t>(w.chunks.size()) - 1, 2, 24, 36));
    w.dynamicObjects.push_back(
        {"TRAFFICLITEAB1_STATE00_BOX015", "", {-215, 20, -215}, {}, poleMesh, 2, {1.5f, 13, 1.5f}, 3});
    w.dynamicObjects.push_back(
        {"TRAFFICLITEAB1_STATE01_BOX019", "", {215, 20, -215}, {}, poleMesh, 2, {1.5f, 13, 1.5f}, 3});
    // Street lights: lamp posts standing on the kerbs of the west street where the cars set out,
    // along the block fronts south of the crossing (x -320 and -80 are the blocks' faces), clear
    // of the lanes. Each is a grey post with a pale lantern on top, its origin at its foot; its
    // light lies 20 up the post (the "-LIGHTDECAL" point), so its pool falls round its foot.
    // Breakable lamps (class 1, kind 1): a car knocks one over; a lamp that never moves (kind 0)
    // would not show its pool. Lamps on one side stand 80 apart, so no lamp has more than three
    // neighbours within 75 and every one keeps its pool.
    constexpr float kPostHalf = 0.8f;
    constexpr float kPostHeight = 42.0f;
    constexpr vzVec3 kLanternHalf{3.0f, 1.5f, 3.0f};
    constexpr float kLampTop = kPostHeight + 2.0f * kLanternHalf.y;
    const int32_t postChunk = static_cast<int32_t>(w.chunks.size());
    w.chunks.push_back(BoxChunk({kPostHalf, kPostHeight * 0.5f, kPostHalf}, kPostHeight * 0.5f));
    w.chunks.push_back(BoxChunk(kLanternHalf, kPostHeight + kLanternHalf.y));
    const int32_t lanternMaterial = static_cast<int32_t>(w.materials.size());
    w.materials.push_back(TexturedMaterial("Textures\\Lantern.VZT"));
    WorldMesh lamp =
        OnePartMesh({0, kLampTop * 0.5f, 0}, {kLanternHalf.x, kLampTop * 0.5f, kLanternHalf.z}, postChunk, 0, 24, 36);
    lamp.parts.push_back({postChunk + 1, lanternMaterial, 0, 24, 0, 36});
    const int32_t lampMesh = static_cast<int32_t>(w.meshes.size());
    w.meshes.push_back(lamp);
    const vzVec3 lamps[4] = {{-312, 0, -460}, {-312, 0, -380}, {-88, 0, -420}, {-88, 0, -340}};
    for (int32_t k = 0; k < 4; ++k)
        w.dynamicObjects.push_back({"BULB_" + std::to_string(k),
                                    "-LIGHTDECAL",
                                    lamps[k],
                                    {},
                                    lampMesh,
                                    1,
                                    {kPostHalf * 1.5f, kLampTop * 0.5f, kPostHalf * 1.5f},
                                    1});
    // The harbour: a sea east of the city at the water plane's height (y = -65), drawn with the
    // water effect and deadly to what falls in.
    w.chunks.push_back(QuadChunk(500.0f, 0.0f));
    WorldMaterial sea;
    sea.shader = "Shaders\\vzWater.VZS";
    sea.params.push_back({"DiffuseTex", 1, "Textures\\Water.VZT", {}});
    w.materials.push_back(sea);
    const int32_t seaMesh = static_cast<int32_t>(w.meshes.size());
    w.meshes.push_back(OnePartMesh({0, 0, 0}, {500, 1, 500}, static_cast<int32_t>(w.chunks.size()) - 1,
                                   static_cast<int32_t>(w.materials.size()) - 1, 4, 6));
    w.dynamicObjects.push_back({"DYNAMIC_WATER_SEA", "", {1500, -65, 0}, {}, seaMesh, 3, {500, 5, 500}, 4});

    // The city's edges are closed to cars: a solid wall along each side of the ground, a box in
    // the collision mesh with a thickness a car cannot be pushed through, drawn as a long low box.
    // The collision wall reaches far above the drawn one: a blast throws a car higher than any
    // drawn wall. Beyond the walls a car that still gets over lands on a floor, closed by a rim, or
    // falls into the harbour's sea, whose bed holds the wreck above the kill plane.
    constexpr float kEdge = 1000.0f;
    constexpr float kWallHeight = 30.0f;
    constexpr float kWallCollisionHeight = 1000.0f;
    constexpr float kWallThickness = 40.0f;
    constexpr float kWallInner = kEdge - 5.0f;
    constexpr float kWallOuter = kWallInner + kWallThickness;
    constexpr float kApron = 500.0f;
    constexpr float kRimInner = kWallOuter + kApron;
    constexpr float kRimOuter = kRimInner + kWallThickness;
    constexpr float kRimHeight = 200.0f;
    constexpr float kSeaHalfWidth = 500.0f;
    constexpr float kSeaFar = 2000.0f;
    constexpr float kSeaBed = -200.0f;
    constexpr float kFoot = -20.0f;
    for (float sign : {-1.0f, 1.0f}) {
        const float lo = sign < 0.0f ? -kWallOuter : kWallInner;
        const float hi = sign < 0.0f ? -kWallInner : kWallOuter;
        AddCollisionBox(w, {-kWallOuter, kFoot, lo}, {kWallOuter, kWallCollisionHeight, hi});
        AddCollisionBox(w, {lo, kFoot, -kWallOuter}, {hi, kWallCollisionHeight, kWallOuter});
        const float rimLo = sign < 0.0f ? -kRimOuter : kRimInner;
        const float rimHi = sign < 0.0f ? -kRimInner : kRimOuter;
        AddCollisionBox(w, {-kRimOuter, kFoot, rimLo}, {kRimOuter, kRimHeight, rimHi});
        if (sign < 0.0f) {
            AddCollisionBox(w, {rimLo, kFoot, -kRimOuter}, {rimHi, kRimHeight, kRimOuter});
        } else {
            // The east rim leaves the sea open.
            AddCollisionBox(w, {rimLo, kFoot, -kRimOuter}, {rimHi, kRimHeight, -kSeaHalfWidth});
            AddCollisionBox(w, {rimLo, kFoot, kSeaHalfWidth}, {rimHi, kRimHeight, kRimOuter});
        }
        // The floor strips north and south of the city, and west of it.
        AddCollisionFloor(w, {-kRimInner, 0.0f, sign < 0.0f ? -kRimInner : kWallOuter},
                          {kRimInner, 0.0f, sign < 0.0f ? -kWallOuter : kRimInner});
    }
    AddCollisionFloor(w, {-kRimInner, 0.0f, -kWallOuter}, {-kWallOuter, 0.0f, kWallOuter});
    // East of the city the floor stops at the sea.
    AddCollisionFloor(w, {kWallOuter, 0.0f, -kWallOuter}, {kRimInner, 0.0f, -kSeaHalfWidth});
    AddCollisionFloor(w, {kWallOuter, 0.0f, kSeaHalfWidth}, {kRimInner, 0.0f, kWallOuter});
    AddCollisionFloor(w, {kEdge, kSeaBed, -kSeaHalfWidth}, {kSeaFar, kSeaBed, kSeaHalfWidth});
    constexpr float kWallHalf = kWallThickness * 0.5f;
    constexpr float kWallMiddle = kWallInner + kWallHalf;
    for (int32_t axis = 0; axis < 2; ++axis) {
        const vzVec3 half = axis == 0 ? vzVec3{kWallOuter, kWallHeight * 0.5f, kWallHalf}
                                      : vzVec3{kWallHalf, kWallHeight * 0.5f, kWallOuter};
        w.chunks.push_back(BoxChunk(half, kWallHeight * 0.5f));
        const int32_t wallMesh = static_cast<int32_t>(w.meshes.size());
        w.meshes.push_back(
            OnePartMesh({0, kWallHeight * 0.5f, 0}, half, static_cast<int32_t>(w.chunks.size()) - 1, 1, 24, 36));
        for (float sign : {-1.0f, 1.0f}) {
            const vzVec3 at = axis == 0 ? vzVec3{0, 0, sign * kWallMiddle} : vzVec3{sign * kWallMiddle, 0, 0};
            w.staticObjects.push_back(
                {"EdgeWall_" + std::to_string(axis * 2 + (sign > 0 ? 1 : 0)), "", at, {}, wallMesh, 0, {}, 0});
        }
    }

    // Mission helpers: start points, checkpoints, a parked car, an ambient sound and a hooker.
    w.helpers.push_back({"START_1", {-200, 5, -400}, {-200, 5, -300}});
    w.helpers.push_back({"START_2", {-180, 5, -400}, {-180, 5, -300}});
    w.helpers.push_back({"CHECKPOINT_1", {-200, 5, 200}, {-200, 5, 260}});
    w.helpers.push_back({"CHECKPOINT_2", {200, 5, 200}, {260, 5, 200}});
    w.helpers.push_back({"CHECKPOINT_3", {200, 5, -200}, {200, 5, -260}});
    w.helpers.push_back({"PARKED_1", {600, 5, 0}, {600, 5, 40}});
    w.helpers.push_back({"SOUND_City", {0, 20, 0}, {0, 20, 300}});
    // A hooker on the pavement of the middle block's west side, facing the street.
    w.helpers.push_back({"HOOKER_1", {-185, 0, 60}, {-200, 0, 60}});
    return w;
}

void WriteWorld(Output& out) {
    if (mkdir("Maps", 0755) != 0 && errno != EEXIST) {
        out.errors.push_back("cannot create Maps");
        return;
    }
    vzFileWriter writer(u"Maps\\World.VZW");
    if (!writer.IsOpen()) {
        out.errors.push_back("cannot write Maps/World.VZW");
        return;
    }
    WriteWorldFile(writer, DemoCity());
}

}  // namespace demodata
