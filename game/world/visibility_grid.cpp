// The visibility grid: container listening, grid build, the ".VZV" file, the per-camera query,
// the block debug view and the compiler with its settings.
#include "game/world/visibility_grid.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <unordered_set>

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/core/module.h"
#include "engine/core/stream.h"
#include "engine/physics/geom.h"
#include "engine/physics/physics_messages.h"
#include "engine/render/camera.h"
#include "engine/render/model_instance.h"
#include "engine/render/texture_file.h"
#include "engine/render/video.h"
#include "game/world/game_mlp.h"
#include "game/world/path_graph.h"
#include "game/world/world.h"
#include "game/world/world_file.h"

namespace {

// The visibility file's magic and the version Save writes.
constexpr int32_t kWrittenVersion = 3;
// The block record's fixed part: centre and half extents, then the entity count.
constexpr int64_t kBlockBytes = 28;
// Up to 100 flushing polls, 1 ms apart, wait for a block's query results.
constexpr int32_t kMaxPolls = 100;
// The probe box reaches this far above and below a block.
constexpr float kProbeReach = 10000.0f;
// Node boxes of the compiler are the unit box scaled by 20.
constexpr float kNodeBoxScale = 20.0f;

// -- Settings and command -------------------------------------------------------------------------

class vzIntSetting : public vzConsoleCommand {
public:
    // Only a reference is kept, so the value must outlive the setting; the settings below are
    // bound to function-level statics, which last as long as the process.
    vzIntSetting(const char16_t* settingName, int32_t& value) : vzConsoleCommand(settingName), value_(value) {}
    // The number is stored unchecked and has no effect on the present blocks. A split count of 0
    // or less makes the next BuildGrid produce no blocks, because Dimensions refuses it.
    void Execute(const vzString& arguments) override { value_ = arguments.TrimLeft().ToInt(); }

private:
    int32_t& value_;
};

class vzFloatSetting : public vzConsoleCommand {
public:
    vzFloatSetting(const char16_t* settingName, float& value) : vzConsoleCommand(settingName), value_(value) {}
    void Execute(const vzString& arguments) override { value_ = arguments.TrimLeft().ToFloat(); }

private:
    float& value_;
};

class vzVisCompileCommand : public vzConsoleCommand {
public:
    vzVisCompileCommand() : vzConsoleCommand(u"VISCOMPILE") {}
    void Execute(const vzString&) override {
        vzGameMLP* game = GameModule();
        if (game == nullptr) return;
        game->world.grid.Compile(game->world, game->world.Video());
        // The unmerged file must be written first: saving with merge changes the grid's own
        // blocks, so in the other order both files would hold the merged lists.
        game->world.grid.Save(u"Maps\\PreFuckWorld.VZV", false);
        game->world.grid.Save(u"Maps\\World.VZV", true);
    }
};

vzIntSetting& SplitCountSetting() {
    // The command is a static because the game is given its address in AddSettings and the object
    // has to stay in place after that call.
    static vzIntSetting setting(u"SPLITCOUNT", GridSplitCount());
    return setting;
}
vzFloatSetting& ViewDistanceSetting() {
    static vzFloatSetting setting(u"VIEWDISTANCE", GridViewDistance());
    return setting;
}
vzFloatSetting& OffsetScaleSetting() {
    static vzFloatSetting setting(u"OFFSETSCALE", GridOffsetScale());
    return setting;
}
vzVisCompileCommand& VisCompileCommand() {
    static vzVisCompileCommand command;
    return command;
}

void WriteVec3(vzOutStream& out, const vzVec3& v) {
    out.WriteFloat(v.x);
    out.WriteFloat(v.y);
    out.WriteFloat(v.z);
}

// Appends the entity unless the list holds it.
void AppendOnce(std::vector<vzObject*>& list, vzObject* entity) {
    // The search is linear and keeps the order of first insertion, so the cost grows with the
    // length of the list.
    if (std::find(list.begin(), list.end(), entity) == list.end()) list.push_back(entity);
}

// Collects the written bytes.
class ByteWriter : public vzOutStream {
public:
    int32_t Tell() override { return static_cast<int32_t>(bytes.size()); }
    // The writer can only append: a seek moves nothing and reports the end. SaveBytes therefore
    // has to know each count before it writes the items.
    int32_t Seek(int32_t) override { return static_cast<int32_t>(bytes.size()); }
    void Write(const void* buffer, int32_t count) override {
        const uint8_t* p = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + count);
    }
    std::vector<uint8_t> bytes;
};

// -- Compiler records -----------------------------------------------------------------------------

struct CompileRecord {
    // Forget sets this to null when the entity goes, so each loop over the records has to test it
    // first.
    vzObject* entity = nullptr;
    vzVec3 centre;
    vzVec3 halfExtents;
    // The centre after the entity's world matrix, used by the distance tests; centre and
    // halfExtents stay in the entity's own space.
    vzVec3 worldCentre;
    float radius = 0.0f;
    vzMatrix world;
    // A factor on the view distance, not a distance: with the default 10000, a range of 0.5
    // reaches 5000 before the radius is added.
    float range = 0.0f;
};

// One question put to the device for one block. CompileBlock sets the block and either an entity
// or a node index, and a visible result adds whichever is set. CompileBlock waits for received, so
// it is set for occluded results and for a cleared block too.
class CompileQuery : public vzOcclusionQuery {
public:
    void OnResult(bool occluded) override {
        if (!occluded && block != nullptr) {
            if (entity != nullptr) {
                // Each of the four views may see the same entity; erasing it before appending
                // keeps it in the block once.
                std::erase(block->entities, entity);
                block->entities.push_back(entity);
                // The entity is a compile entity, so the grid already lists it.
            } else if (node >= 0) {
                block->nodes.push_back(node);
            }
        }
        if (video != nullptr) video->ReleaseQuery(this);
        received = 1;
    }

    vzGridBlock* block = nullptr;
    vzObject* entity = nullptr;
    int32_t node = -1;
    uint8_t received = 0;
};

// The compiler's queries and kept records live for the process and are reused by every block.
std::vector<std::unique_ptr<CompileQuery>>& CompileQueries() {
    // The video is given plain pointers to the queries. Holding them by unique_ptr keeps those
    // addresses valid when the vector grows.
    static std::vector<std::unique_ptr<CompileQuery>> queries;
    return queries;
}
std::vector<CompileRecord>& RenderedRecords() {
    static std::vector<CompileRecord> records;
    return records;
}
std::vector<CompileRecord>& AllRecords() {
    static std::vector<CompileRecord> records;
    return records;
}

void ReleaseQueries(vzVideo* video) {
    // Queries that still have a video are handed back before the objects are destroyed, so that
    // the video is not left with pointers to dead queries.
    for (std::unique_ptr<CompileQuery>& q : CompileQueries())
        if (q->video != nullptr && video != nullptr) video->ReleaseQuery(q.get());
    CompileQueries().clear();
}

// Whether a box (half extents, at a centre, turned by the rotation rows of m) and an axis-aligned
// box overlap: separating axes of both boxes and their cross products.
bool OrientedBoxHitsBox(const vzVec3& centre, const vzVec3& half, const vzMatrix& m, const vzVec3& boxCentre,
                        const vzVec3& boxHalf) {
    const vzVec3 axesA[3] = {
        {m.m[0][0], m.m[0][1], m.m[0][2]}, {m.m[1][0], m.m[1][1], m.m[1][2]}, {m.m[2][0], m.m[2][1], m.m[2][2]}};
    const float ha[3] = {half.x, half.y, half.z};
    const vzVec3 axesB[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const float hb[3] = {boxHalf.x, boxHalf.y, boxHalf.z};
    const vzVec3 d = centre - boxCentre;
    // Projects both boxes on the axis and compares the distance of the centres with the sum of
    // their reaches. Two boxes of half size 1 whose centres lie 3 apart along x give 3 > 1 + 1, so
    // x separates them. The axis need not be of unit length, since both sides scale alike.
    auto separated = [&](const vzVec3& axis) {
        // The cross product of two parallel edges is almost zero and says nothing; the face axes
        // already cover that case.
        if (axis.LengthSquared() < 1.0e-10f) return false;
        float ra = 0.0f, rb = 0.0f;
        for (int i = 0; i < 3; ++i) {
            ra += ha[i] * std::fabs(vzVec3::Dot(axesA[i], axis));
            rb += hb[i] * std::fabs(vzVec3::Dot(axesB[i], axis));
        }
        return std::fabs(vzVec3::Dot(d, axis)) > ra + rb;
    };
    // One separating axis is enough to rule out an overlap. The three face axes of each box come
    // first, then the nine edge pairs; only when all fifteen fail do the boxes overlap.
    for (const vzVec3& a : axesA)
        if (separated(a)) return false;
    for (const vzVec3& b : axesB)
        if (separated(b)) return false;
    for (const vzVec3& a : axesA)
        for (const vzVec3& b : axesB)
            if (separated(vzVec3::Cross(a, b))) return false;
    return true;
}

// Asks every compile entity for its occluder box.
void CollectRecords(const std::vector<vzObject*>& entities) {
    std::vector<CompileRecord>& records = AllRecords();
    // The records are a snapshot taken once for a whole compile, so an entity that moves during it
    // is still tested at its old place.
    records.clear();
    for (vzObject* entity : entities) {
        if (entity == nullptr) continue;
        vzOcclusionDataInfo data;
        // A zero answer means that the entity gives no occluder box; it gets no record and the
        // compiler lists it in no block.
        if (entity->HandleMessage(msg::vzOcclusionData.id, &data, sizeof(data), 0) == 0) continue;
        CompileRecord r;
        r.entity = entity;
        r.centre = data.centre;
        r.halfExtents = data.halfExtents;
        r.worldCentre = data.centre.Transform(data.world);
        r.radius = data.halfExtents.Length();
        r.world = data.world;
        r.range = data.range;
        records.push_back(r);
    }
}

// The ground probe of a block against the world's collision mesh.
bool BlockHasGround(vzWorld& world, const vzGridBlock& block) {
    if (world.collisionGeometry == nullptr) return false;
    vzCollisionCallback sink;
    // The box spans the block's width and depth and reaches 10000 beyond it both ways, so ground
    // far above or below the block's centre counts as well.
    vzGeomBox probe(vzVec3{block.halfExtents.x, block.halfExtents.y + kProbeReach, block.halfExtents.z});
    probe.owner = &sink;
    probe.SetPosition(block.centre);
    // The contacts arrive at the probe's owner, which only notes that there was one; the probe is
    // a local and never becomes a lasting body of the world.
    vzPhysicsWorld::TestPair(&world.physics, &probe, world.collisionGeometry);
    return sink.hit != 0;
}

}  // namespace

// Returns a reference on purpose: the console setting writes through it and BuildGrid copies the
// value into the grid, so the two can differ until the next build.
int32_t& GridSplitCount() {
    static int32_t value = 80;
    return value;
}
float& GridViewDistance() {
    static float value = 10000.0f;
    return value;
}
float& GridOffsetScale() {
    static float value = 0.8f;
    return value;
}
int32_t& VisibilityFileState() {
    static int32_t state = -1;
    return state;
}

// -- Collision callback -------------------------------------------------------------------------

vzCollisionCallback::vzCollisionCallback() { VZ_ON(msg::vzContact, OnContact); }

void vzCollisionCallback::OnContact(vzContactData* contact) {
    hit = 1;
    // Clearing accept turns the contact down: the test needs only a yes or no, and nothing should
    // be pushed by the probe.
    if (contact != nullptr) contact->accept = 0;
}

// -- Listening ----------------------------------------------------------------------------------

void vzOcclusionGrid::OnAdded(vzObject* object) {
    // Occluders are left out here, since they are reached through the blocks and the compile list.
    // Of the rest, one that answers vzVisTest is asked for each query, one that only handles
    // vzRender counts as always drawn, and one with neither is ignored.
    if (object == nullptr || object->CanHandle(msg::vzOcclusionData.id)) return;
    if (object->CanHandle(msg::vzVisTest.id))
        AppendOnce(tested, object);
    else if (object->CanHandle(msg::vzRender.id))
        AppendOnce(alwaysDrawn, object);
}

void vzOcclusionGrid::OnRemoved(vzObject* object) {
    std::erase(tested, object);
    std::erase(alwaysDrawn, object);
    // An entity that leaves the container is deleted or cannot be found by its id any more: it
    // leaves the blocks too. Only occluders (or what the grid listed itself) can be in them.
    if (listed_.count(object) != 0 || object->CanHandle(msg::vzOcclusionData.id)) Forget(object);
}

void vzOcclusionGrid::OnDestroyed(vzObject* object) {
    // Called while the object is being destroyed: no question may be asked of it.
    std::erase(tested, object);
    std::erase(alwaysDrawn, object);
    Forget(object);
}

// Empties every entity list but keeps the blocks with their bounds and nodes, so the grid can be
// filled again without a new build.
void vzOcclusionGrid::OnClear() {
    tested.clear();
    alwaysDrawn.clear();
    compileEntities.clear();
    listed_.clear();
    for (vzGridBlock& block : blocks) block.entities.clear();
}

void vzOcclusionGrid::Forget(vzObject* object) {
    // Every list: a destroyed world object must not stay behind in a block or the compile list.
    listed_.erase(object);
    std::erase(compileEntities, object);
    for (vzGridBlock& block : blocks) std::erase(block.entities, object);
    // The rendered records are copies of these, so both lists need the same treatment. The entity
    // is set to null instead of erasing the record, because erasing would upset a loop that is
    // walking the list.
    for (CompileRecord& r : AllRecords())
        if (r.entity == object) r.entity = nullptr;
    for (CompileRecord& r : RenderedRecords())
        if (r.entity == object) r.entity = nullptr;
    // A query still waiting for its result stays alive but loses its block, so OnResult adds
    // nothing for the object.
    for (std::unique_ptr<CompileQuery>& q : CompileQueries())
        if (q->entity == object) q->block = nullptr;
}

void vzOcclusionGrid::ListInBlock(int32_t index, vzObject* entity) {
    if (entity == nullptr || index < 0 || index >= static_cast<int32_t>(blocks.size())) return;
    AppendOnce(blocks[index].entities, entity);
    // Remembering the entity lets OnRemoved know that it may sit in a block even when it does not
    // handle vzOcclusionData.
    listed_.insert(entity);
}

void vzOcclusionGrid::AddCompileEntity(vzObject* entity) {
    if (entity == nullptr) return;
    compileEntities.push_back(entity);
    listed_.insert(entity);
    // The lowest id among the compile entities is the base that Save writes and Load uses to shift
    // the stored ids.
    if (entity->id < baseId) baseId = entity->id;
}

void vzOcclusionGrid::AddTestedEntity(vzObject* entity) {
    if (entity != nullptr) AppendOnce(tested, entity);
}

void vzOcclusionGrid::RemoveTestedEntity(vzObject* entity) { std::erase(tested, entity); }

// -- Grid ---------------------------------------------------------------------------------------

void vzOcclusionGrid::Dimensions(int32_t& n, int32_t& m) const {
    n = m = 0;
    const float hx = halfExtents.x;
    const float hz = halfExtents.z;
    // The negated comparisons also turn away NaN extents, which a plain "<= 0" would let through.
    if (!(hx > 0.0f) || !(hz > 0.0f) || splitCount <= 0) return;
    const float c = std::min(hx, hz);
    n = TruncateToInt(static_cast<float>(splitCount) * hx / c);
    m = TruncateToInt(static_cast<float>(splitCount) * hz / c);
    // A world far longer than wide would ask for more blocks than memory holds.
    constexpr int64_t kMaxBlocks = 1 << 22;
    if (n <= 0 || m <= 0 || static_cast<int64_t>(n) * m > kMaxBlocks) n = m = 0;
}

void vzOcclusionGrid::AddSettings() {
    // The flag is set only once the commands are really added, so a build that comes before the
    // game module exists leaves the next one to try again.
    if (settingsAdded_) return;
    vzGameMLP* game = GameModule();
    if (game == nullptr || !game->testStart) return;
    settingsAdded_ = true;
    game->AddCommand(&SplitCountSetting());
    game->AddCommand(&ViewDistanceSetting());
    game->AddCommand(&OffsetScaleSetting());
    game->AddCommand(&VisCompileCommand());
}

void vzOcclusionGrid::SetBounds(const vzVec3& c, const vzVec3& h) {
    centre = c;
    halfExtents = h;
}

void vzOcclusionGrid::BuildGrid(const vzVec3& c, const vzVec3& h) {
    AddSettings();
    SetBounds(c, h);
    // The split count and the bounds must be stored before Dimensions is called, since it reads
    // the members and not the arguments.
    splitCount = GridSplitCount();
    int32_t n = 0, m = 0;
    Dimensions(n, m);
    blocks.assign(static_cast<size_t>(n) * static_cast<size_t>(m), vzGridBlock());
    if (n == 0) return;
    // These are half sizes: a half extent of 4000 over 160 blocks gives e = 25, so blocks are 50
    // wide and the first centre lies 25 inside the edge.
    const float e = h.x / static_cast<float>(n);
    const float d = h.z / static_cast<float>(m);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < m; ++j) {
            // Blocks are stored by x first and then z, at i * m + j; BlockAt and Merge rely on the
            // same order.
            vzGridBlock& block = blocks[static_cast<size_t>(i) * m + j];
            block.centre = vzVec3{c.x - h.x + e + 2.0f * e * static_cast<float>(i), kBlockCentreY,
                                  c.z - h.z + d + 2.0f * d * static_cast<float>(j)};
            block.halfExtents = vzVec3{e, kBlockHalfHeight, d};
        }
}

// Height plays no part. With the centre at 0, half extents 4000 by 2000 and 160 by 80 blocks, an
// eye at x 130, z -1990 gives fx = 4130 / 50 = 82.6 and fz = 10 / 50 = 0.2, so block 82 * 80 + 0 =
// 6560.
int32_t vzOcclusionGrid::BlockAt(const vzVec3& eye) const {
    int32_t n = 0, m = 0;
    Dimensions(n, m);
    if (n == 0) return -1;
    const vzVec3 r = eye - (centre - halfExtents);
    const float fx = r.x / (2.0f * halfExtents.x / static_cast<float>(n));
    const float fz = r.z / (2.0f * halfExtents.z / static_cast<float>(m));
    // The range is tested before truncation, because -0.5 would truncate to 0 and pass for the
    // first block. The far edge is already outside, and NaN fails the negated tests.
    if (!(fx >= 0.0f) || fx >= static_cast<float>(n) || !(fz >= 0.0f) || fz >= static_cast<float>(m)) return -1;
    const int64_t index = static_cast<int64_t>(TruncateToInt(fx)) * m + TruncateToInt(fz);
    // A file made for another world may hold fewer blocks: past its count is no block.
    return index < static_cast<int64_t>(blocks.size()) ? static_cast<int32_t>(index) : -1;
}

// The set is filled from two sources: the entities listed in the camera's block, and the tested
// and compile entities, which are asked wherever the camera stands. Each entity answers by filling
// in the test record. Outside the grid only the second source is used.
void vzOcclusionGrid::QueryVisible(vzCamera* camera, int32_t firstPass, int32_t lastPass, vzVisibleSet& set) {
    int32_t block = camera != nullptr ? BlockAt(camera->Position()) : -1;
    if (block >= 0) {
        // An empty block keeps the last block that had entities.
        if (blocks[block].entities.empty())
            block = set.lastBlock;
        else
            set.lastBlock = block;
    }
    // The remembered block belongs to the caller's set and may come from a larger grid than the
    // present one, so it is checked again before use.
    if (block >= static_cast<int32_t>(blocks.size())) block = -1;
    set.visibleEntities.clear();
    set.entities.clear();

    auto ask = [&](vzObject* entity) {
        vzVisTestInfo test;
        test.camera = camera;
        test.firstPass = firstPass;
        test.lastPass = lastPass;
        entity->HandleMessage(msg::vzVisTest.id, &test, sizeof(test), 0);
        return test;
    };
    if (block >= 0) {
        // Walk a copy: an entity may leave the lists while it answers.
        const std::vector<vzObject*> listed = blocks[block].entities;
        for (vzObject* entity : listed) {
            if (entity == nullptr) continue;
            const vzVisTestInfo test = ask(entity);
            if (test.visible == 0) continue;
            // Here the two lists exclude each other: an entity that asks for a render call goes
            // into entities alone. In the loop further down such an entity goes into both.
            if (test.renderCall != 0)
                set.entities.push_back(entity);
            else
                set.visibleEntities.push_back(entity);
        }
    }
    for (const std::vector<vzObject*>* list : {&tested, &compileEntities}) {
        const std::vector<vzObject*> copy = *list;
        for (vzObject* entity : copy) {
            if (entity == nullptr) continue;
            const vzVisTestInfo test = ask(entity);
            if (test.visible == 0) continue;
            set.visibleEntities.push_back(entity);
            if (test.renderCall != 0) set.entities.push_back(entity);
        }
    }
}

void vzOcclusionGrid::DrawBlocks(vzVideo* video, vzCamera* camera) {
    if (video == nullptr || camera == nullptr) return;
    for (const vzGridBlock& block : blocks) {
        const vzBox box{block.centre, block.halfExtents};
        if (!camera->frustum.IsBoxVisible(box)) continue;
        vzVec3 corners[8];
        uint16_t edges[24];
        box.GetEdges(corners, edges);
        const vzColour colour =
            block.entities.empty() ? vzColour{1.0f, 0.0f, 0.0f, 1.0f} : vzColour{1.0f, 1.0f, 1.0f, 1.0f};
        // The 24 indices are 12 edges of two corners each. Red marks a block without entities,
        // white one that has some.
        for (int32_t k = 0; k < 24; k += 2) video->DrawDebugLine(corners[edges[k]], corners[edges[k + 1]], colour);
    }
}

// -- The file -----------------------------------------------------------------------------------

bool vzOcclusionGrid::Load(const vzString& fileName) {
    vzStreamPtr stream = OpenFile(fileName);
    vzStream* s = stream.get();
    if (s == nullptr || s->size < 10) return false;
    char magic[3] = {};
    for (char& c : magic) c = static_cast<char>(s->ReadByte());
    if (magic[0] != 'V' || magic[1] != 'Z' || magic[2] != '2') return false;
    vzWorldReader r(s);
    const int32_t version = r.Int();
    if (r.Failed() || version < 0 || version > kWrittenVersion) return false;
    if (version == 0) LogPrint("%s is obsolete", fileName);
    // The present values are the defaults: a version 0 file carries no split count or bounds and
    // leaves the grid's own in force.
    int32_t fileSplit = splitCount;
    vzVec3 fileCentre = centre, fileHalf = halfExtents;
    int32_t fileBase = baseId;
    if (version >= 1) {
        fileSplit = r.Int();
        fileCentre = r.Vec3();
        fileHalf = r.Vec3();
    }
    if (version >= 2) fileBase = r.Int();
    // Each count must fit in what is left of the file, so a damaged count allocates nothing.
    const int32_t count = r.Count(kBlockBytes);
    if (count < 0) return false;
    // Ids are stored relative to the base of the world that wrote them. With 1000 in the file and
    // 1200 here, a stored 1005 is looked up as 1205. The compile entities must therefore have been
    // added before loading. Files below version 2 have no base and are taken as they are.
    const int64_t offset = version >= 2 ? static_cast<int64_t>(baseId) - fileBase : 0;
    // Everything is read into locals and moved into the grid only at the end, so a file that fails
    // halfway leaves the old blocks and bounds untouched.
    std::vector<vzGridBlock> read(static_cast<size_t>(count));
    std::vector<vzObject*> found;
    for (vzGridBlock& block : read) {
        block.centre = r.Vec3();
        block.halfExtents = r.Vec3();
        const int32_t e = r.Count(4);
        if (e < 0) return false;
        block.entities.reserve(static_cast<size_t>(e));
        for (int32_t k = 0; k < e; ++k) {
            const int64_t id = static_cast<int64_t>(r.Int()) + offset;
            vzObject* entity = nullptr;
            // The shifted id is kept in 64 bits until it is known to fit, so a wild value cannot
            // wrap round to some other object's id. The objects must already be in the scene, or
            // their entries are lost.
            if (scene != nullptr && id >= INT32_MIN && id <= INT32_MAX) entity = scene->Find(static_cast<int32_t>(id));
            // Ids without an object are dropped rather than kept as null entries.
            if (entity != nullptr) block.entities.push_back(entity);
            if (entity != nullptr) found.push_back(entity);
        }
        // Node lists came with version 3; blocks from older files simply have none.
        if (version >= 3) {
            const int32_t nodes = r.Count(4);
            if (nodes < 0) return false;
            block.nodes.resize(static_cast<size_t>(nodes));
            for (int32_t& node : block.nodes) node = r.Int();
        }
        if (r.Failed()) return false;
    }
    blocks = std::move(read);
    listed_.insert(found.begin(), found.end());
    splitCount = fileSplit;
    centre = fileCentre;
    halfExtents = fileHalf;
    (void)fileBase;
    return true;
}

// Gives each block the entities of its up to eight neighbours as well, so nothing is missing just
// across a block's border. Each call widens the lists by one more block. The node lists are not
// merged.
void vzOcclusionGrid::Merge() {
    int32_t n = 0, m = 0;
    Dimensions(n, m);
    // The neighbours are found by position in the array, which only works when the block count
    // agrees with the dimensions worked out from the bounds.
    if (n == 0 || static_cast<int64_t>(n) * m != static_cast<int64_t>(blocks.size())) return;
    // The lists are copied first because the loop changes them as it goes; reading the changed
    // ones would carry an entity on from block to block instead of one step.
    std::vector<std::vector<vzObject*>> before(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) before[i] = blocks[i].entities;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < m; ++j) {
            std::vector<vzObject*>& list = blocks[static_cast<size_t>(i) * m + j].entities;
            for (int32_t di = -1; di <= 1; ++di)
                for (int32_t dj = -1; dj <= 1; ++dj) {
                    const int32_t a = i + di, b = j + dj;
                    if ((di == 0 && dj == 0) || a < 0 || a >= n || b < 0 || b >= m) continue;
                    for (vzObject* entity : before[static_cast<size_t>(a) * m + b]) AppendOnce(list, entity);
                }
        }
}

std::vector<uint8_t> vzOcclusionGrid::SaveBytes(bool merge) {
    if (merge) Merge();
    ByteWriter out;
    out.Write("VZ2", 3);
    out.WriteInt(kWrittenVersion);
    out.WriteInt(splitCount);
    WriteVec3(out, centre);
    WriteVec3(out, halfExtents);
    out.WriteInt(baseId);
    out.WriteInt(static_cast<int32_t>(blocks.size()));
    for (const vzGridBlock& block : blocks) {
        WriteVec3(out, block.centre);
        WriteVec3(out, block.halfExtents);
        int32_t count = 0;
        // Null entries are not written, so the count must leave them out too; otherwise a reader
        // would take the next field for an id.
        for (vzObject* entity : block.entities) count += entity != nullptr ? 1 : 0;
        out.WriteInt(count);
        for (vzObject* entity : block.entities)
            if (entity != nullptr) out.WriteInt(entity->id);
        out.WriteInt(static_cast<int32_t>(block.nodes.size()));
        for (int32_t node : block.nodes) out.WriteInt(node);
    }
    return std::move(out.bytes);
}

bool vzOcclusionGrid::Save(const vzString& fileName, bool merge) {
    const std::vector<uint8_t> bytes = SaveBytes(merge);
    vzFileWriter writer(fileName);
    if (!writer.IsOpen()) return false;
    writer.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    writer.Flush();
    return true;
}

// -- Compiler -----------------------------------------------------------------------------------

void vzOcclusionGrid::Compile(vzWorld& world, vzVideo* video) {
    // The grid is rebuilt from the world's bounds before anything else, which drops the old blocks
    // and puts the current console settings to use.
    BuildGrid(world.boundsCentre, world.boundsExtents);
    if (video == nullptr) {
        CompileWithoutDevice(world);
        return;
    }
    vzTextureDesc desc;
    desc.format = kPixelX8R8G8B8;
    desc.width = desc.allocWidth = kCompileTargetSize;
    desc.height = desc.allocHeight = kCompileTargetSize;
    desc.mipLevels = 1;
    desc.renderTarget = 1;
    std::unique_ptr<vzTexture> target(video->CreateTexture(desc));
    std::unique_ptr<vzDepthStencil> depth(
        video->CreateDepthStencil(kCompileTargetSize, kCompileTargetSize, kPixelD32, true, target.get()));
    video->SetRenderTarget(target.get());
    video->SetDepthStencil(depth.get());
    CollectRecords(compileEntities);
    const int32_t count = static_cast<int32_t>(blocks.size());
    for (int32_t i = 0; i < count; ++i) CompileBlock(world, video, i);
    ReleaseQueries(video);
    // The targets are taken off the device before the unique_ptrs destroy them at the end of the
    // method.
    video->SetRenderTarget(nullptr);
    video->SetDepthStencil(nullptr);
}

// Stands in for the queries with distance alone: a block over ground lists each entity whose range
// can reach it, hidden or not. The node lists stay empty.
void vzOcclusionGrid::CompileWithoutDevice(vzWorld& world) {
    CollectRecords(compileEntities);
    const float far = GridViewDistance();
    for (vzGridBlock& block : blocks) {
        block.entities.clear();
        if (!BlockHasGround(world, block)) continue;
        const float blockRadius = block.halfExtents.Length();
        for (const CompileRecord& r : AllRecords()) {
            if (r.entity == nullptr) continue;
            // With range 0.1, view distance 10000, entity radius 50 and block radius 100 the reach
            // is 1150. Both radii are added so that the nearest points count, not the centres.
            const float reach = r.range * far + r.radius + blockRadius;
            if ((r.worldCentre - block.centre).LengthSquared() <= reach * reach) {
                AppendOnce(block.entities, r.entity);
                listed_.insert(r.entity);
            }
        }
    }
}

// Fills one block in three steps: entities touching it are listed at once, the others are drawn
// and queried from four cameras near its corners, and the results are then waited for. Compile
// must have collected the records and set the render target.
void vzOcclusionGrid::CompileBlock(vzWorld& world, vzVideo* video, int32_t index) {
    vzGridBlock& block = blocks[index];
    block.entities.clear();
    // A block without ground stays empty, and QueryVisible then goes on using the last block that
    // had entities.
    if (!BlockHasGround(world, block)) {
        LogPrint("Ignoring block");
        return;
    }
    const vzVec3 probeHalf{block.halfExtents.x, block.halfExtents.y + kProbeReach, block.halfExtents.z};
    const float blockRadius = block.halfExtents.Length();
    std::vector<CompileRecord>& rendered = RenderedRecords();
    rendered.clear();
    for (const CompileRecord& r : AllRecords()) {
        if (r.entity == nullptr) continue;
        // The cheap sphere test comes first and spares most distant entities the box test.
        const float reach = r.radius + blockRadius;
        if ((r.worldCentre - block.centre).LengthSquared() <= reach * reach &&
            OrientedBoxHitsBox(r.worldCentre, r.halfExtents, r.world, block.centre, probeHalf)) {
            // An entity that touches the block is visible from it by rule. It is also kept out of
            // the rendered records, so it hides nothing from the cameras that may stand inside it.
            AppendOnce(block.entities, r.entity);
            listed_.insert(r.entity);
            continue;
        }
        rendered.push_back(r);
    }

    // Drops the previous block's queries, including those that never got a result, so that none of
    // them can add to this block's count.
    ReleaseQueries(video);
    std::vector<std::unique_ptr<CompileQuery>>& queries = CompileQueries();
    const std::vector<PathNode>& nodes = FirstPathGraph();
    queries.reserve(rendered.size() * 4 + nodes.size());
    const float far = GridViewDistance();
    const float offset = GridOffsetScale();
    const float corners[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};
    vzGameMLP* game = GameModule();
    vzModelInstance* unitBox = game != nullptr ? game->unitBox.get() : nullptr;
    for (int32_t k = 0; k < 4; ++k) {
        vzCamera camera;
        // With the default offset of 0.8 and a half extent of 25 the camera stands 20 from the
        // centre on each axis, a little inside the corner.
        camera.SetPosition(block.centre + vzVec3{offset * corners[k][0] * block.halfExtents.x, 0.0f,
                                                 offset * corners[k][1] * block.halfExtents.z});
        vzQuat yaw;
        // The yaws are -45, 45, 135 and 225 degrees. Counted from +z toward +x they point at the
        // four corners in the order of the table, so the views look outward and together go round
        // the block.
        yaw.RotateY((static_cast<float>(k) * 90.0f - 45.0f) * 3.14159265f / 180.0f);
        camera.orientation = yaw.Conjugate();
        camera.SetNearClip(1.0f);
        camera.SetFarClip(far);
        camera.SetFOV(kCompileFov * 3.14159265f / 180.0f);
        camera.SetViewport(vzIntRect{0, 0, 1, 1});
        // Update follows all the setters, since the frustum used by inView has to match the
        // finished camera.
        camera.Update();
        world.SetViewProjection(&camera);
        video->BeginScene();
        // Each view starts with fresh depth, or occluders drawn for the previous camera would hide
        // things in this one. Colour is left alone, as the queries depend on the depth test.
        video->Clear(vzVideo::ClearDepth | vzVideo::ClearStencil, vzColour{}, 1.0f, 0);
        auto inView = [&](const CompileRecord& r) {
            // Beyond its own range an entity neither hides anything nor is asked about. With range
            // 0.5, view distance 10000 and radius 100 the limit is 5100 from the camera.
            if ((camera.Position() - r.worldCentre).Length() > r.range * far + r.radius) return false;
            vzBox box;
            TransformBox(vzBox{r.centre, r.halfExtents}, r.world, box);
            return camera.frustum.IsBoxVisible(box);
        };
        // All occluders are drawn before the first query begins; otherwise the results would
        // depend on the order of the records.
        for (const CompileRecord& r : rendered) {
            if (r.entity == nullptr || !inView(r)) continue;
            vzOcclusionRenderInfo draw{&camera, 0, 1};
            r.entity->HandleMessage(msg::vzOcclusionRender.id, &draw, sizeof(draw), 0);
        }
        for (const CompileRecord& r : rendered) {
            if (r.entity == nullptr || !inView(r)) continue;
            auto query = std::make_unique<CompileQuery>();
            // The query points into blocks, so that vector must not change size while results are
            // outstanding. BuildGrid, which replaces it, has run before the first query is made.
            query->block = &block;
            query->entity = r.entity;
            video->CreateQuery(query.get());
            video->BeginQuery(query.get());
            vzOcclusionRenderInfo draw{&camera, 1, 2};
            r.entity->HandleMessage(msg::vzOcclusionRender.id, &draw, sizeof(draw), 0);
            video->EndQuery(query.get());
            queries.push_back(std::move(query));
        }
        for (size_t n = 0; n < nodes.size(); ++n) {
            const float dSq = (nodes[n].position - camera.Position()).LengthSquared();
            // Only nodes between the two distances are asked about, and the limits are squared to
            // match dSq. The negated test rejects a NaN distance as well.
            if (!(dSq > kNodeNearSq && dSq < kNodeFarSq)) continue;
            auto query = std::make_unique<CompileQuery>();
            query->block = &block;
            query->node = static_cast<int32_t>(n);
            video->CreateQuery(query.get());
            video->BeginQuery(query.get());
            if (unitBox != nullptr) {
                vzMatrix m;
                m.Scale(vzVec3{kNodeBoxScale, kNodeBoxScale, kNodeBoxScale});
                m.Translate(nodes[n].position);
                unitBox->Draw(m, 1, 0);
            }
            video->EndQuery(query.get());
            queries.push_back(std::move(query));
        }
        video->EndScene();
        // Picks up results that are ready without forcing the rest, while the next view is being
        // prepared.
        video->PollQueries(false);
        LogPrint("Sector %d / %d", index + 1, static_cast<int32_t>(blocks.size()));
    }
    for (int32_t poll = 1; poll <= kMaxPolls; ++poll) {
        video->PollQueries(true);
        // With no queries at all this is true at once, so a block with nothing to ask ends after
        // the first poll.
        const bool complete = std::all_of(queries.begin(), queries.end(),
                                          [](const std::unique_ptr<CompileQuery>& q) { return q->received != 0; });
        if (complete) {
            LogPrint("Occlusion completed after %d runs", poll);
            break;
        }
        // After the last poll the compiler moves on. A query without a result adds nothing to the
        // block and is released when the next block starts or the compile ends.
        if (poll == kMaxPolls) {
            LogPrint("Occlusion test missed!!");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    LogPrint("Block has %d visible entities", static_cast<int32_t>(block.entities.size()));
    LogPrint("Block has %d visible nodes", static_cast<int32_t>(block.nodes.size()));
}
