// The world's nine loading steps: the world file read section by section, in slices, with every
// count, index and range checked against the file before it is used.
#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/physics/quad_tree_space.h"
#include "engine/render/mesh.h"
#include "engine/render/model_instance.h"
#include "game/world/ambient_sound.h"
#include "game/world/deco_object.h"
#include "game/world/game_mlp.h"
#include "game/world/path_graph.h"
#include "game/world/traffic_light.h"
#include "game/world/world.h"
#include "game/world/world_geometry.h"
#include "game/world/world_object.h"
#include "game/world/world_render.h"

namespace {

// A coordinate the world's spaces can hold: finite and well inside float range (a city spans a
// few thousand units).
constexpr float kMaxWorldCoordinate = 1.0e7f;
bool BoundsInReach(const vzVec3& v) {
    for (float c : {v.x, v.y, v.z})
        if (!(std::fabs(c) <= kMaxWorldCoordinate)) return false;
    return true;
}

// Records per call of the sliced steps.
constexpr int32_t kMaterialSlice = 10;
constexpr int32_t kRecordSlice = 1000;
// The smallest record of each section, in bytes, for the count checks.
constexpr int64_t kTrafficNodeBytes = 28;  // id, position, value, link count, unused
constexpr int64_t kPedNodeBytes = 16;
constexpr int64_t kDecoPointBytes = 20;
constexpr int64_t kDecoObjectBytes = 8;
constexpr int64_t kElementBytes = 8;
constexpr int64_t kPoolVertexBytes = 32;  // position, normal, texture coordinates
constexpr int64_t kChunkBytes = 16;
constexpr int64_t kMaterialBytes = 8;
constexpr int64_t kParamBytes = 12;
constexpr int64_t kMeshBytes = 32;
constexpr int64_t kPartBytes = 24;
constexpr int64_t kStaticObjectBytes = 60;  // two strings, pose, 12 unused, mesh, 8 kept bytes
constexpr int64_t kDynamicObjectBytes = 56;  // two strings, pose, 12 unused, mesh, class 0
constexpr int64_t kHelperBytes = 28;
// Leaf vertices: the 32-byte vertex and a second pair of texture coordinates.
constexpr int32_t kLeafVertexBytes = 40;

bool ReadLinks(vzWorldReader& r, int32_t count, std::vector<int32_t>& links) {
    const int32_t n = r.Count(4);
    if (n < 0) return false;
    links.resize(static_cast<size_t>(n));
    for (int32_t& link : links) {
        link = r.Int();
        if (link < 0 || link >= count) r.Fail();
    }
    return !r.Failed();
}

// One traffic graph; the node-id list is refilled with its ids.
bool ReadTrafficGraph(vzWorldReader& r, std::vector<PathNode>& graph) {
    const int32_t count = r.Count(kTrafficNodeBytes);
    if (count < 0) return false;
    std::vector<int32_t>& ids = PathNodeIds();
    ids.assign(static_cast<size_t>(count), 0);
    graph.assign(static_cast<size_t>(count), PathNode());
    std::vector<int32_t> links;
    for (int32_t i = 0; i < count; ++i) {
        ids[i] = r.Int();
        graph[i].position = r.Vec3();
        graph[i].SetValue(r.Float());
        if (!ReadLinks(r, count, links)) return false;
        for (int32_t link : links) graph[i].links.push_back(&graph[link]);
        r.Int();  // not used
    }
    if (count == 0) graph.assign(1, DefaultPathNode());
    return !r.Failed();
}

bool InRange(int64_t first, int64_t count, int64_t size) { return first >= 0 && count >= 0 && first + count <= size; }

// The game's container when this is the game module's world (objects join it), else null.
vzScene* GameScene(const vzWorld* world) {
    vzGameMLP* game = GameModule();
    return game != nullptr && &game->world == world ? game->container.get() : nullptr;
}

// The box geoms of dynamic objects are the file's half extents made 1% larger.
constexpr float kBoxGrowth = 1.01f;
// Box geom bits: collision classes 1 and 3 collide with everything as category 12; the others
// are category 0 and meet only the dynamic space's category 8.
constexpr uint32_t kSolidBoxCategory = 12;
constexpr uint32_t kSolidBoxCollide = 0xFFFFFFFFu;
constexpr uint32_t kSoftBoxCollide = 8;

}  // namespace

void vzWorld::FailLoad() {
    if (!loadFailed) LogPrint("%s is damaged", name);
    loadFailed = true;
    loadStream.reset();
    file = vzWorldFileData();
    Renderer().Clear();
    ClearPathGraphs();
    missionHelpers.Clear();
    boundsCentre = vzVec3();
    boundsExtents = vzVec3();
    // An empty world has nothing to collide with either. A mesh not built yet is built from the
    // emptied section when the collision step ends.
    if (collisionBuilt_ && worldGeometry != nullptr) worldGeometry->BuildMesh({}, {});
}

float vzWorld::LoadHeader(int32_t&) {
    MakeImpactSoundSets();
    if (worldGeometry != nullptr) vzObject::Destroy(worldGeometry);
    worldGeometry = new vzWorldGeometry(this);
    collisionGeometry = worldGeometry;
    collisionBuilt_ = false;
    collisionReady_ = false;
    // A new level starts a new grid; the file or the build of the last step fills it.
    grid.blocks.clear();
    grid.compileEntities.clear();
    grid.baseId = vzOcclusionGrid::kInitialBaseId;
    streetLights_.clear();
    loadFailed = false;
    file = vzWorldFileData();
    Renderer().Clear();
    ClearPathGraphs();
    // A new level makes its own traffic-light groups (the old ones go with their container).
    TrafficLightGroups().clear();
    ownedGroups_.clear();
    missionHelpers.Clear();
    loadStream = OpenFile(name);
    vzStream* s = loadStream.get();
    char magic[3] = {};
    if (s == nullptr || s->size < 10) {
        LogPrint("%s is not a valid world", name);
        loadStream.reset();
        return 1.0f;
    }
    for (char& c : magic) c = static_cast<char>(s->ReadByte());
    if (magic[0] != 'V' || magic[1] != 'Z' || magic[2] != '2') {
        LogPrint("%s is not a valid world", name);
        loadStream.reset();
        return 1.0f;
    }
    s->ReadInt();
    const int32_t kind = s->ReadInt();
    s->ReadInt();
    if (kind != 4) {  // 4: a world
        LogPrint("%s is not a world", name);
        loadStream.reset();
    }
    return 1.0f;
}

void vzWorld::BuildCollision() {
    if (collisionBuilt_) return;
    collisionBuilt_ = true;
    physics.CreateSpace(boundsCentre, boundsExtents, 4);
    if (worldGeometry != nullptr) worldGeometry->BuildMesh(file.collisionVertices, file.collisionTriangles);
}

void vzWorld::FinishCollision() {
    if (collisionReady_) return;
    collisionReady_ = true;
    // Built already by the collision step's fourth call, unless the file ended or failed earlier.
    BuildCollision();
    if (worldGeometry == nullptr) return;
    worldGeometry->AddToPhysics();
    if (vzGameMLP* game = GameModule(); game != nullptr && game->container != nullptr && &game->world == this)
        game->container->Add(worldGeometry);
}

float vzWorld::LoadCollision(int32_t& counter) {
    vzStream* s = LoadStream();
    // Without a file the space and the empty geometry are made all the same: cars and probes
    // need them.
    if (s == nullptr) {
        FinishCollision();
        return 1.0f;
    }
    vzWorldReader r(s);
    const int32_t part = counter++;
    switch (part) {
    case 0: {
        const int32_t v = r.Count(12);
        if (v < 0) break;
        file.collisionVertices.resize(static_cast<size_t>(v));
        for (vzVec3& p : file.collisionVertices) p = r.Vec3();
        if (r.Failed()) break;
        return 0.1f;
    }
    case 1: {
        const int32_t t = r.Count(16);
        if (t < 0) break;
        file.collisionTriangles.resize(static_cast<size_t>(t));
        const int32_t v = static_cast<int32_t>(file.collisionVertices.size());
        for (vzWorldTriangle& tri : file.collisionTriangles) {
            for (int32_t& i : tri.index) {
                i = r.Int();
                if (i < 0 || i >= v) r.Fail();
            }
            tri.word = r.Int();
        }
        if (r.Failed()) break;
        return 0.3f;
    }
    case 2:
        boundsCentre = r.Vec3();
        boundsExtents = r.Vec3();
        // The grid and the minimap divide by the x and z extents, and the quad-tree spaces need
        // a real box: finite values, no negative height, within reach of float precision.
        if (!(boundsExtents.x > 0.0f && boundsExtents.z > 0.0f && boundsExtents.y >= 0.0f) ||
            !BoundsInReach(boundsCentre) || !BoundsInReach(boundsExtents))
            r.Fail();
        if (r.Failed()) break;
        return 0.5f;
    case 3: BuildCollision(); return 0.9f;
    default: FinishCollision(); return 1.0f;
    }
    FailLoad();
    FinishCollision();
    return 1.0f;
}

float vzWorld::LoadPaths(int32_t& counter) {
    vzStream* s = LoadStream();
    if (s == nullptr) return 1.0f;
    vzWorldReader r(s);
    const int32_t part = counter++;
    std::vector<int32_t> links;
    switch (part) {
    case 0:
        if (!ReadTrafficGraph(r, FirstPathGraph()) || !ReadTrafficGraph(r, SecondPathGraph())) break;
        return 0.4f;
    case 1: {
        const int32_t count = r.Count(kPedNodeBytes);
        if (count < 0) break;
        std::vector<vzPlacement>& graph = PedestrianPathGraph();
        graph.assign(static_cast<size_t>(count), vzPlacement());
        for (int32_t i = 0; i < count && !r.Failed(); ++i) {
            graph[i].position = r.Vec3();
            if (!ReadLinks(r, count, links)) break;
            for (int32_t link : links) graph[i].links.push_back(&graph[link]);
        }
        if (r.Failed()) break;
        return 0.5f;
    }
    case 2: {
        const int32_t count = r.Count(kDecoPointBytes);
        if (count < 0) break;
        vzDecoPath& path = DecorationPath();
        path = vzDecoPath();
        path.nodes.assign(static_cast<size_t>(count), PathNode());
        for (int32_t i = 0; i < count && !r.Failed(); ++i) {
            PathNode& node = path.nodes[i];
            node.position = r.Vec3();
            const float speed = r.Float();
            std::memcpy(&node.stop, &speed, sizeof(speed));
            if (!ReadLinks(r, count, links)) break;
            for (int32_t link : links) node.links.push_back(&path.nodes[link]);
        }
        if (r.Failed()) break;
        BuildStrideList(path);
        return 0.7f;
    }
    default: {
        const int32_t count = r.Count(kDecoObjectBytes);
        if (count < 0) break;
        const int32_t points = static_cast<int32_t>(DecorationPath().nodes.size());
        for (int32_t i = 0; i < count && !r.Failed(); ++i) {
            vzDecoObjectRecord deco;
            deco.model = r.Int();
            const int32_t k = r.Count(4);
            if (k < 0) break;
            bool usable = k >= 3;
            deco.points.resize(static_cast<size_t>(k));
            for (int32_t& p : deco.points) {
                p = r.Int();
                // A decoration travels between the path's points, so each index must name one.
                if (p < 0 || p >= points) usable = false;
            }
            // The model's name is the one character of code 65 + m: "A" for 0, "@" for -1, "[" for
            // 26, up to U+FFFF. A number that gives code 0, a surrogate code or a code past U+FFFF
            // is no model.
            const vzString modelName = DecoModelFileName(deco.model);
            if (!usable || modelName.empty()) continue;
            // The object travels in the game's scene, drawing "Models\<character>.VZM".
            if (vzScene* scene = GameScene(this)) {
                auto* object = new vzDecoObject;
                object->model = std::make_unique<vzModelInstance>(modelName, vzString());
                object->model->SetParent(this);
                object->route = deco.points;
                scene->Add(object);
            }
            file.decoObjects.push_back(std::move(deco));
        }
        if (r.Failed()) break;
        return 1.0f;
    }
    }
    FailLoad();
    return 1.0f;
}

namespace {

bool ReadElements(vzWorldReader& r, std::vector<vzWorldVertexElement>& elements) {
    const int32_t e = r.Count(kElementBytes);
    if (e < 0) return false;
    elements.resize(static_cast<size_t>(e));
    for (vzWorldVertexElement& el : elements) {
        uint8_t b[8] = {};
        if (!r.Bytes(b, 8)) return false;
        el.stream = static_cast<int16_t>(b[0] | (b[1] << 8));
        el.offset = static_cast<int16_t>(b[2] | (b[3] << 8));
        el.type = b[4];
        el.method = b[5];
        el.usage = b[6];
        el.usageIndex = b[7];
    }
    return true;
}

// Every element must lie inside a vertex of its stream.
bool ElementsFit(const std::vector<vzWorldVertexElement>& elements, const std::vector<int32_t>& strides) {
    for (const vzWorldVertexElement& el : elements) {
        const int32_t size = VertexElementTypeSize(el.type);
        if (el.stream < 0 || el.stream >= static_cast<int32_t>(strides.size()) || el.offset < 0 || size == 0 ||
            el.offset + size > strides[el.stream])
            return false;
    }
    return true;
}

bool ReadChunk(vzWorldReader& r, vzWorldChunk& chunk) {
    if (!ReadElements(r, chunk.elements)) return false;
    chunk.vertexCount = r.Count(0);
    const int32_t streams = r.Count(5);
    if (chunk.vertexCount < 0 || streams < 0) return false;
    chunk.streams.resize(static_cast<size_t>(streams));
    for (vzWorldChunkStream& st : chunk.streams) {
        uint8_t flag = 0;
        r.Bytes(&flag, 1);
        st.dynamic = flag != 0;
        st.stride = r.Int();
        const int64_t size = static_cast<int64_t>(st.stride) * chunk.vertexCount;
        if (r.Failed() || st.stride <= 0 || st.stride > 1024 || size > r.Left()) return false;
        st.bytes.resize(static_cast<size_t>(size));
        if (!r.Bytes(st.bytes.data(), size)) return false;
    }
    std::vector<int32_t> strides;
    for (const vzWorldChunkStream& st : chunk.streams) strides.push_back(st.stride);
    if (!ElementsFit(chunk.elements, strides)) return false;
    const int32_t ic = r.Count(4);
    if (ic < 0) return false;
    chunk.indices.resize(static_cast<size_t>(ic));
    for (int32_t& i : chunk.indices) {
        i = r.Int();
        if (i < 0 || i >= chunk.vertexCount) r.Fail();
    }
    return !r.Failed();
}

}  // namespace

float vzWorld::LoadRenderGeometry(int32_t& counter) {
    vzStream* s = LoadStream();
    if (s == nullptr) return 1.0f;
    vzWorldReader r(s);
    vzWorldRender& render = Renderer();
    const int32_t n = counter++;
    if (n == 0) {
        // The pool's vertices are 32 bytes in stream 0.
        if (ReadElements(r, render.poolElements) &&
            ElementsFit(render.poolElements, {static_cast<int32_t>(kPoolVertexBytes)})) {
            const int32_t vp = r.Count(kPoolVertexBytes);
            if (vp >= 0) {
                render.vertexPool.resize(static_cast<size_t>(vp));
                r.Bytes(render.vertexPool.data(), static_cast<int64_t>(vp) * kPoolVertexBytes);
            }
            const int32_t ip = r.Count(4);
            if (ip >= 0) {
                render.indexPool.resize(static_cast<size_t>(ip));
                // Only the low 16 bits address the pool.
                for (int32_t& i : render.indexPool) {
                    i = r.Int() & 0xFFFF;
                    if (i >= vp) r.Fail();
                }
            }
            sectionCount_ = r.Count(kChunkBytes);
            if (!r.Failed()) {
                render.MakePoolDeclaration();
                render.chunks.resize(static_cast<size_t>(sectionCount_));
                render.chunkBuffers.resize(static_cast<size_t>(sectionCount_));
                return 0.2f;
            }
        }
        FailLoad();
        return 1.0f;
    }
    const int32_t c = n - 1;
    const int32_t g = static_cast<int32_t>(render.chunks.size());
    if (c >= g) return 1.0f;
    if (!ReadChunk(r, render.chunks[c])) {
        FailLoad();
        return 1.0f;
    }
    render.MakeChunkBuffers(c);
    return static_cast<float>(c) / static_cast<float>(g) * 0.7f + 0.2f;
}

namespace {

// The sliced steps' shared form: the count on call 0, then up to `limit` records a call.
// Returns the progress, or -1 when a record failed.
template <class ReadOne>
float Sliced(int32_t& counter, int32_t total, int32_t limit, float lead, ReadOne readOne) {
    int32_t done = 0;
    while (done < limit && counter - 1 < total) {
        if (!readOne(counter - 1)) return -1.0f;
        ++counter;
        ++done;
    }
    if (done == limit) return (static_cast<float>(counter) + lead) / static_cast<float>(total) * 0.9f;
    return 1.0f;
}

vzString UpperShaderName(const vzString& shader) {
    const size_t slash = shader.find_last_of(u'\\');
    return vzString(shader.substr(slash == vzString::npos ? 0 : slash + 1)).Upper();
}

}  // namespace

float vzWorld::LoadMaterials(int32_t& counter) {
    vzStream* s = LoadStream();
    if (s == nullptr) return 1.0f;
    vzWorldReader r(s);
    vzWorldRender& render = Renderer();
    if (counter == 0) {
        const int32_t m = r.Count(kMaterialBytes);
        if (m < 0) {
            FailLoad();
            return 1.0f;
        }
        render.materials.resize(static_cast<size_t>(m));
        ++counter;
        return 0.0f;
    }
    const float progress =
        Sliced(counter, static_cast<int32_t>(render.materials.size()), kMaterialSlice, 0.0f, [&](int32_t i) {
            vzWorldMaterial& mat = render.materials[i];
            mat.shader = r.String();
            const int32_t q = r.Count(kParamBytes);
            if (q < 0) return false;
            mat.params.resize(static_cast<size_t>(q));
            for (vzWorldMaterialParam& p : mat.params) {
                p.name = r.String();
                p.type = r.Int();
                if (p.type == 1) {
                    p.texture = r.String();
                } else {
                    const int32_t bytes = r.Count(1);
                    if (bytes < 0) return false;
                    p.bytes.resize(static_cast<size_t>(bytes));
                    r.Bytes(p.bytes.data(), bytes);
                }
            }
            if (r.Failed()) return false;
            render.MakeMaterial(mat);
            return true;
        });
    if (progress < 0.0f) {
        FailLoad();
        return 1.0f;
    }
    if (progress == 1.0f) {
        // The default set serves from now on.
        render.PrepareVisibleSet(DefaultVisibleSet());
        CurrentVisibleSet() = &DefaultVisibleSet();
    }
    return progress;
}

float vzWorld::LoadWorldMeshes(int32_t& counter) {
    vzStream* s = LoadStream();
    if (s == nullptr) return 1.0f;
    vzWorldReader r(s);
    vzWorldRender& render = Renderer();
    if (counter == 0) {
        const int32_t w = r.Count(kMeshBytes);
        if (w < 0) {
            FailLoad();
            return 1.0f;
        }
        render.meshes.resize(static_cast<size_t>(w));
        ++counter;
        return 0.0f;
    }
    const int32_t chunks = static_cast<int32_t>(render.chunks.size());
    const int32_t materials = static_cast<int32_t>(render.materials.size());
    const float progress =
        Sliced(counter, static_cast<int32_t>(render.meshes.size()), kRecordSlice, 0.0f, [&](int32_t i) {
            vzWorldMesh& mesh = render.meshes[i];
            mesh.centre = r.Vec3();
            mesh.halfExtents = r.Vec3();
            mesh.worldSpace = r.Int();
            const int32_t k = r.Count(kPartBytes);
            if (k < 0) return false;
            mesh.parts.resize(static_cast<size_t>(k));
            for (vzWorldMeshPart& part : mesh.parts) {
                part.chunk = r.Int();
                part.material = r.Int();
                part.firstVertex = r.Int();
                part.vertexCount = r.Int();
                part.firstIndex = r.Int();
                part.indexCount = r.Int();
                if (r.Failed() || part.chunk < -1 || part.chunk >= chunks || part.material < -1 ||
                    part.material >= materials)
                    return false;
                // The ranges must lie in the buffers they address.
                const bool pools = part.chunk < 0;
                const int64_t vertices =
                    pools ? static_cast<int64_t>(render.vertexPool.size()) : render.chunks[part.chunk].vertexCount;
                const int64_t indices = pools ? static_cast<int64_t>(render.indexPool.size())
                                              : static_cast<int64_t>(render.chunks[part.chunk].indices.size());
                if (!InRange(part.firstVertex, part.vertexCount, vertices) ||
                    !InRange(part.firstIndex, part.indexCount, indices))
                    return false;
                // Streaming rebases a pool part's indices on its vertex range: each must lie in it.
                if (pools)
                    for (int32_t j = 0; j < part.indexCount; ++j) {
                        const int32_t v = render.indexPool[part.firstIndex + j];
                        if (v < part.firstVertex || v >= part.firstVertex + part.vertexCount) return false;
                    }
                // A part without a material has no shader name to test.
                part.leaf = part.material >= 0 &&
                            UpperShaderName(render.materials[part.material].shader).StartsWith(u"VZDYNAMIC_LEAF");
                if (part.leaf && pools) mesh.hasPoolLeaf = true;
                if (part.leaf && !pools) {
                    // Leaf baking copies each source vertex into a 40-byte vertex: the chunk needs a
                    // first stream no wider than that, and every index of this part must lie in the
                    // part's vertex range.
                    const vzWorldChunk& chunk = render.chunks[part.chunk];
                    if (chunk.streams.empty() || chunk.streams[0].stride > kLeafVertexBytes) return false;
                    for (int32_t j = 0; j < part.indexCount; ++j) {
                        const int32_t v = chunk.indices[part.firstIndex + j];
                        if (v < part.firstVertex || v >= part.firstVertex + part.vertexCount) return false;
                    }
                }
                render.MakePart(mesh, part);
            }
            mesh.radiusSq = mesh.halfExtents.LengthSquared();
            mesh.sizeClass = MeshSizeClass(mesh.halfExtents);
            return !r.Failed();
        });
    if (progress < 0.0f) {
        FailLoad();
        return 1.0f;
    }
    if (progress == 1.0f)
        // The chunks' vertices live in their buffers now (the leaves are baked).
        for (vzWorldChunk& chunk : render.chunks)
            for (vzWorldChunkStream& stream : chunk.streams) std::vector<uint8_t>().swap(stream.bytes);
    return progress;
}

float vzWorld::LoadStaticObjects(int32_t& counter) {
    vzStream* s = LoadStream();
    if (s == nullptr) return 1.0f;
    vzWorldReader r(s);
    if (counter == 0) {
        const int32_t o = r.Count(kStaticObjectBytes);
        if (o < 0) {
            FailLoad();
            return 1.0f;
        }
        file.staticObjects.resize(static_cast<size_t>(o));
        ++counter;
        return 0.0f;
    }
    vzWorldRender& render = Renderer();
    vzScene* scene = GameScene(this);
    const int32_t meshes = static_cast<int32_t>(render.meshes.size());
    const float progress =
        Sliced(counter, static_cast<int32_t>(file.staticObjects.size()), kRecordSlice, 0.0f, [&](int32_t i) {
            vzWorldObjectRecord& o = file.staticObjects[i];
            o.name = r.String();
            o.text = r.String();
            o.hidden = o.name.Upper().StartsWith(u"NOVIS");
            o.position = r.Vec3();
            o.orientation = r.Quat();
            r.Skip(12);
            o.mesh = r.Int();
            r.Bytes(o.kept, sizeof(o.kept));
            if (r.Failed() || o.mesh < 0 || o.mesh >= meshes) return false;
            // The property text has no effect on the object.
            auto* object = new vzWorldObject;
            object->name = o.name;
            object->hidden = o.hidden ? 1 : 0;
            object->position = o.position;
            object->orientation = o.orientation;
            object->mesh = &render.meshes[o.mesh];
            std::memcpy(object->kept, o.kept, sizeof(o.kept));
            object->UpdatePose();
            if (scene != nullptr) scene->Add(object);
            // The grid's stored ids count from the first static object's id.
            if (i == 0) grid.baseId = object->id;
            render.AddStatic(object);
            return true;
        });
    if (progress < 0.0f) {
        FailLoad();
        return 1.0f;
    }
    return progress;
}

float vzWorld::LoadDynamicObjects(int32_t& counter) {
    vzStream* s = LoadStream();
    vzWorldRender& render = Renderer();
    vzScene* scene = GameScene(this);
    if (s == nullptr) {
        // No file (or a damaged one): the empty space and the renderer join the world all the
        // same, so that what moves and draws later finds them.
        render.MakeDynamicSpace(boundsCentre, boundsExtents);
        JoinDynamicObjects(scene);
        return 1.0f;
    }
    vzWorldReader r(s);
    if (counter == 0) {
        render.MakeDynamicSpace(boundsCentre, boundsExtents);
        const int32_t y = r.Count(kDynamicObjectBytes);
        if (y < 0) {
            FailLoad();
            JoinDynamicObjects(scene);
            return 1.0f;
        }
        file.dynamicObjects.resize(static_cast<size_t>(y));
        ++counter;
        return 0.0f;
    }
    const int32_t meshes = static_cast<int32_t>(render.meshes.size());
    const float progress =
        Sliced(counter, static_cast<int32_t>(file.dynamicObjects.size()), kRecordSlice, 1.0f, [&](int32_t i) {
            vzWorldObjectRecord& o = file.dynamicObjects[i];
            o.name = r.String().Upper();
            o.text = r.String().Upper();
            o.position = r.Vec3();
            o.orientation = r.Quat();
            r.Skip(12);
            o.mesh = r.Int();
            o.collisionClass = r.Int();
            // Dynamic objects move in the physics spaces, which need real coordinates.
            if (r.Failed() || o.mesh < 0 || o.mesh >= meshes || !BoundsInReach(o.position)) return false;
            if (o.collisionClass != 0) {
                r.Vec3();  // not used
                o.boxHalfExtents = r.Vec3();
                const vzVec3& h = o.boxHalfExtents;
                if (!BoundsInReach(h) || h.x < 0.0f || h.y < 0.0f || h.z < 0.0f) return false;
                o.behaviour = r.Int();
                o.detail = (o.collisionClass == 1 && o.behaviour == 2) || (o.collisionClass == 2 && o.behaviour == 3);
                if (o.name.StartsWith(u"DYNAMIC_WATER")) {
                    o.collisionClass = 3;
                    o.behaviour = 4;  // water kills
                }
            } else {
                o.behaviour = 0;
            }
            const vzPickupRule pickup = PickupForName(o.name);
            o.hidden = o.name.StartsWith(u"NOVIS") || pickup.hidden;
            if (r.Failed()) return false;
            MakeDynamicObject(o, scene);
            return true;
        });
    if (progress < 0.0f) {
        FailLoad();
        JoinDynamicObjects(scene);
        return 1.0f;
    }
    if (progress != 1.0f) {
        if (render.dynamicSpace != nullptr) render.dynamicSpace->Clean();
        return progress;
    }
    // Street lights whose objects stand within 75 of more than three others lose their ground
    // pool.
    std::vector<vzVec3> lightPositions;
    for (const StreetLight& light : streetLights_) lightPositions.push_back(light.object->position);
    const std::vector<bool> keep = StreetLightPools(lightPositions);
    for (size_t i = 0; i < streetLights_.size(); ++i)
        if (!keep[i]) streetLights_[i].light->RemoveGroundPool();
    streetLights_.clear();
    JoinDynamicObjects(scene);
    return 1.0f;
}

void vzWorld::JoinDynamicObjects(vzScene* scene) {
    vzWorldRender& render = Renderer();
    // Without the physics world's space (no collision section made it) there is nothing to meet,
    // and a geometry waiting for that space would never be freed.
    if (render.dynamicSpace != nullptr && physics.GetSpace() != nullptr) render.dynamicSpace->AddToSpace(&physics);
    if (scene != nullptr && render.scene == nullptr) scene->Add(&render);
}

void vzWorld::MakeDynamicObject(const vzWorldObjectRecord& o, vzScene* scene) {
    vzWorldRender& render = Renderer();
    auto* object = new vzDynamicObject;
    render.AddDynamic(object);
    object->name = o.name;
    object->position = o.position;
    object->orientation = o.orientation;
    object->mesh = &render.meshes[o.mesh];
    object->UpdatePose();
    if (scene != nullptr) scene->Add(object);
    object->kind = o.behaviour;
    if (o.collisionClass != 0) {
        object->detail = o.detail ? 1 : 0;
        object->box->SetHalfExtents(o.boxHalfExtents * kBoxGrowth);
        const bool solid = o.collisionClass == 1 || o.collisionClass == 3;
        object->box->SetCategoryBits(solid ? kSolidBoxCategory : 0u);
        object->box->SetCollideBits(solid ? kSolidBoxCollide : kSoftBoxCollide);
        object->PlaceBox();
        object->AddAttachment(ImpactSoundSet(ImpactSetForName(o.name)));
        if (render.dynamicSpace != nullptr) render.dynamicSpace->Add(object->box.get());
    }
    object->hidden = o.hidden ? 1 : 0;
    // One of: a pickup, a street light, a traffic light.
    if (const vzPickupRule pickup = PickupForName(o.name); pickup.kind != vzPickupKind::None) {
        if (PickupService().create) PickupService().create(object, pickup, scene);
        return;
    }
    if (IsStreetLight(o.name, o.text)) {
        auto light = std::make_unique<vzLightDecal>();
        vzLightDecal* decal = light.get();
        object->ownedAttachments.push_back(std::move(light));
        // One light point; its halo glows with "-LIGHTFLARE" or without "-LIGHTDECAL".
        const vzVec3 local = StreetLightPoint(o.text);
        decal->halos.push_back({{}, local});
        decal->Attach(object,
                      o.text.find(u"-LIGHTFLARE") != vzString::npos || o.text.find(u"-LIGHTDECAL") == vzString::npos);
        decal->lightPoint = local.Transform(object->PoseMatrix());
        // A pool on the ground keeps the lamp's pool and halos drawn while the pool is in view.
        if (o.text.find(u"-LIGHTDECAL") != vzString::npos && decal->PlaceOnGround(*this, decal->lightPoint))
            object->groundPool = 1;
        streetLights_.push_back({object, decal});
        return;
    }
    if (!o.name.StartsWith(u"TRAFFICLITE")) return;
    const vzTrafficLightName light = ParseTrafficLightName(o.name);
    if (!light.valid) return;
    const std::vector<int32_t>& ids = PathNodeIds();
    const auto at = std::find(ids.begin(), ids.end(), light.nodeId);
    // The id is looked up among the second graph's ids but the lamp drives the first graph's
    // node at that index: an index the first graph does not have falls back to node 0 as well.
    int32_t index = at == ids.end() ? -1 : static_cast<int32_t>(at - ids.begin());
    if (index < 0 || index >= static_cast<int32_t>(FirstPathGraph().size())) {
        LogPrint("Could not find node %d for TL %s", light.nodeId, o.name);
        index = 0;
    }
    vzTLGroup* group = FindTrafficLightGroup(light.group);
    if (group == nullptr) {
        group = new vzTLGroup(light.group);
        if (scene != nullptr)
            scene->Add(group);
        else
            ownedGroups_.emplace_back(group);
    }
    auto lamp = std::make_unique<vzTrafficLight>(object, index);
    vzTrafficLight* made = lamp.get();
    object->ownedAttachments.push_back(std::move(lamp));
    group->AddLamp(light.phase, made);
    if (made->PlaceOnGround(*this)) object->groundPool = 1;
}

float vzWorld::LoadHelpers(int32_t&) {
    // Whether the level has a visibility file is found out once per process.
    const vzString visibilityName = VisibilityFileName();
    if (VisibilityFileState() < 0) VisibilityFileState() = FileExists(visibilityName) ? 1 : 0;
    vzStream* s = LoadStream();
    if (s != nullptr) {
        vzWorldReader r(s);
        const int32_t h = r.Count(kHelperBytes);
        for (int32_t i = 0; i < h && !r.Failed(); ++i) {
            vzMissionHelper helper;
            helper.name = r.String();
            helper.point = r.Vec3();
            helper.second = r.Vec3();
            if (r.Failed()) break;
            missionHelpers.Append(helper);
            // "HOOKER" helpers are the pedestrian placer's (below), never sounds.
            vzString soundName;
            vzScene* scene = GameScene(this);
            if (scene != nullptr && !helper.name.StartsWith(u"HOOKER") && SoundHelperName(helper.name, soundName)) {
                // The helper's second point gives the radius; the sound reaches twice as far.
                auto* ambient = new vzAmbientSound;
                ambient->position = helper.point;
                ambient->minDistance = (helper.second - helper.point).Length();
                ambient->maxDistance = 2.0f * ambient->minDistance;
                ambient->SetUp(soundName);
                scene->Add(ambient);
            }
        }
        if (h < 0 || r.Failed()) FailLoad();
        // The pedestrian types, then a hooker at every "HOOKER" helper.
        if (!loadFailed && PedestrianPlacer()) PedestrianPlacer()(*this);
    }
    loadStream.reset();
    physics.ApplySpaceChanges();
    if (VisibilityFileState() == 1) {
        grid.Load(visibilityName);
        grid.SetBounds(boundsCentre, boundsExtents);
    } else if (boundsExtents.x != 0.0f && boundsExtents.z != 0.0f) {
        // Every static, then every dynamic world object is an occluder of the grid.
        for (vzWorldObject* object : Renderer().staticObjects) grid.AddCompileEntity(object);
        for (vzDynamicObject* object : Renderer().dynamicObjects) grid.AddCompileEntity(object);
        grid.BuildGrid(boundsCentre, boundsExtents);
    }
    return 1.0f;
}

vzString vzWorld::VisibilityFileName() const {
    vzString base = name;
    base.resize(base.size() >= 4 ? base.size() - 4 : 0);
    return base + vzString(u".VZV");
}
