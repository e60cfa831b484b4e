// vzWorldRender: the render sections' buffers, materials and meshes, the visible sets' batches,
// the streamed pool parts, the render passes, the frame's shader constants and the handlers of
// the moving dynamic objects.
#include "game/world/world_render.h"

#include <algorithm>
#include <cstring>

#include "engine/core/logger.h"
#include "engine/core/rand.h"
#include "engine/physics/body.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/quad_tree_space.h"
#include "engine/render/camera.h"
#include "engine/render/shader.h"
#include "engine/render/video.h"
#include "game/world/game_mlp.h"
#include "game/world/world_object.h"

namespace {

constexpr int32_t kPoolStride = 32;  // position, normal, texture coordinates
// Three floats, three floats and two floats make the pool vertex 12 + 12 + 8 = 32 bytes; two more
// floats make 40. MakePart writes its random pair at byte 32, right behind the pool vertex.
constexpr int32_t kLeafStride = 40;  // the pool vertex and a second pair of texture coordinates
// Direct3D 9 declaration codes of the leaf layout.
constexpr uint8_t kDeclFloat2 = 1;
constexpr uint8_t kDeclFloat3 = 2;
constexpr uint8_t kUsagePosition = 0;
constexpr uint8_t kUsageNormal = 3;
constexpr uint8_t kUsageTexcoord = 5;
// Shader variable type codes of the vector constants.
constexpr int32_t kVector3 = 1;
constexpr int32_t kVector4 = 2;
// A moving object rests once its speed stays below this (squared, units per second) this long.
constexpr float kRestSpeedSq = 250.0f;
// A squared speed of 250 is about 15.8 units per second. At 60 frames a second the object has to
// stay slower than that for about 45 frames in a row, as one faster frame sets the timer back to
// zero.
constexpr float kRestTime = 0.75f;
// Out of range beyond this many times the view distance of the mesh's size class.
constexpr float kRangeFactor = 1.25f;
// The dynamic space's collisions are tested within this distance (squared) of the camera and
// the players.
constexpr float kCullDistanceSq = 4000000.0f;
// The dynamic-object space: depth, category and collide bits.
constexpr int32_t kDynamicSpaceDepth = 8;
constexpr uint32_t kDynamicSpaceCategory = 8;
// 0x6C0 is 0x400 + 0x200 + 0x80 + 0x40; the last three are bits that vzDynamicObject::OnCollision
// takes as breaking. The space's own bit, 8, is not among them: hits between dynamic objects come
// from the TestPair call made there.
constexpr uint32_t kDynamicSpaceCollide = 0x6C0;
// The pass in which "FINDTEXTURE" reports.
constexpr int32_t kFindTexturePass = 3;

const vzMatrix kIdentity;

// Copies the file's element records into the renderer's own struct. The braces fill the fields by
// position, so the order here has to follow vzVertexElement.
std::vector<vzVertexElement> ToElements(const std::vector<vzWorldVertexElement>& in) {
    std::vector<vzVertexElement> out(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = {in[i].stream, in[i].offset, in[i].type, in[i].method, in[i].usage, in[i].usageIndex};
    return out;
}

// Alpha is scaled along with the colour, which also shows in the summed ambient alpha of
// SetShaderConstants.
vzColour Scaled(const vzColour& c, float k) { return {c.r * k, c.g * k, c.b * k, c.a * k}; }

// The third row of the rotation: where the light shines.
vzVec3 LightDirection(const vzQuat& q) {
    vzMatrix m;
    m.FromQuat(q);
    return {m.m[2][0], m.m[2][1], m.m[2][2]};
}

// The world's own camera comes first, then the game's. The result is null when neither exists, and
// both callers test for that.
vzCamera* GameCamera(const vzWorld* world) {
    if (world != nullptr && world->camera != nullptr) return world->camera;
    vzGameMLP* game = GameModule();
    return game != nullptr ? game->camera : nullptr;
}

void DrawBox(vzVideo* video, const vzBox& box) {
    vzVec3 corners[8];
    uint16_t edges[24];
    box.GetEdges(corners, edges);
    // The 24 entries are 12 pairs of corner numbers, one pair for each edge of the box.
    for (int32_t i = 0; i < 24; i += 2) video->DrawDebugLine(corners[edges[i]], corners[edges[i + 1]], ColourWhite);
}

}  // namespace

// An empty list switches the texture search in RenderPass off.
std::vector<vzString>& FindTextureNames() {
    static std::vector<vzString> names;
    return names;
}

vzWorldRender::vzWorldRender(vzWorld* world_, vzVideo* video_) : world(world_), video(video_) {
    VZ_ON(msg::vzGameReset, ResetDynamicObjects);
    VZ_ON(msg::vzUpdate, UpdateDynamicObjects);
    VZ_ON(msg::vzCollisionCull, CullDynamicSpace);
    // Without a video device no rings are made. StreamPoolParts then leaves empty ranges and
    // RenderPass skips the streamed draws.
    if (video != nullptr) {
        vertexRing = video->CreateVertexRing(kPoolStride, kRingVertices, true);
        indexRing = video->CreateIndexRing(kRingIndices, kRingVertices, true);
    }
}

vzWorldRender::~vzWorldRender() {
    // The game's container may delete the renderer before the world: the world makes a new one
    // when it needs one.
    if (world != nullptr && world->renderer == this) world->renderer = nullptr;
    // Clear has to run before the pool is emptied: it moves the bodies still held by dynamic
    // objects into bodyPool, and the loop after it frees them all.
    Clear();
    for (vzOffsetBody* body : bodyPool) delete body;
    bodyPool.clear();
    delete vertexRing;
    delete indexRing;
}

void vzWorldRender::Clear() {
    activeObjects.clear();
    pendingHits.clear();
    // Works on a copy of the pointers with the member lists already empty, so nothing that runs
    // during the deletions can meet a half-deleted list.
    std::vector<vzWorldObject*> all(staticObjects.begin(), staticObjects.end());
    all.insert(all.end(), dynamicObjects.begin(), dynamicObjects.end());
    staticObjects.clear();
    dynamicObjects.clear();
    for (vzWorldObject* object : all) {
        if (auto* d = dynamic_cast<vzDynamicObject*>(object)) {
            if (d->body != nullptr) {
                d->body->SetGeom(nullptr);
                d->body->Disable();
                bodyPool.push_back(d->body);
                d->body = nullptr;
            }
            // This has to happen here. The object's renderer is set to null below, and its
            // destructor removes the box from the space just when it still has a renderer.
            if (dynamicSpace != nullptr) dynamicSpace->Remove(d->box.get());
        }
        // The object may outlive this call (a container deletes late during a broadcast): it
        // keeps no reference to what goes now.
        object->renderer = nullptr;
        object->mesh = nullptr;
        // An object in a scene is deleted through that scene, which holds it; one without a scene
        // belongs to nobody else and is deleted directly.
        if (object->scene != nullptr)
            object->scene->Delete(object);
        else
            delete object;
    }
    dynamicSpace.reset();
    // The batches carry shader pointers of the materials deleted below. With the count back at
    // zero, the next use of a set finds a mismatch and calls PrepareVisibleSet again.
    for (vzVisibleSet* set : vzVisibleSet::All()) set->batches.clear();
    for (vzWorldMesh& mesh : meshes)
        for (vzWorldMeshPart& part : mesh.parts) {
            // Leaf buffers and declarations are plain pointers made in MakePart, so they are freed
            // before the meshes that hold them are cleared.
            delete part.leafBuffer;
            delete part.leafDeclaration;
        }
    meshes.clear();
    for (vzWorldMaterial& material : materials) {
        for (vzTexture* texture : material.textures) delete texture;
        delete material.shaderObject;
    }
    materials.clear();
    vertexPool.clear();
    indexPool.clear();
    poolElements.clear();
    delete poolDeclaration;
    poolDeclaration = nullptr;
    chunkBuffers.clear();
    chunks.clear();
}

// -- Loading ------------------------------------------------------------------------------------

void vzWorldRender::MakePoolDeclaration() {
    // Frees the former declaration, so this can be called again after a new pool is loaded. With
    // no elements the pointer stays null and RenderPass leaves the streamed ranges out.
    delete poolDeclaration;
    poolDeclaration = nullptr;
    if (video != nullptr && !poolElements.empty())
        poolDeclaration = video->CreateVertexDeclaration(ToElements(poolElements));
}

void vzWorldRender::MakeChunkBuffers(int32_t c) {
    if (c < 0 || c >= static_cast<int32_t>(chunks.size())) return;
    // Grows the list to one slot per chunk and keeps the slots already filled, so chunks can be
    // made one at a time and in whatever order.
    if (chunkBuffers.size() < chunks.size()) chunkBuffers.resize(chunks.size());
    const vzWorldChunk& record = chunks[c];
    auto buffers = std::make_unique<vzMeshBuffers>();
    buffers->vertexCount = record.vertexCount;
    buffers->indexCount = static_cast<int32_t>(record.indices.size());
    if (video != nullptr) {
        if (!record.elements.empty())
            buffers->declaration = video->CreateVertexDeclaration(ToElements(record.elements));
        for (const vzWorldChunkStream& stream : record.streams) {
            vzVertexBuffer* vb = record.vertexCount > 0 ? video->CreateVertexBuffer(stream.stride, record.vertexCount,
                                                                                    stream.dynamic, true)
                                                        : nullptr;
            if (vb != nullptr) {
                if (void* data = vb->Lock(0, record.vertexCount, 0)) {
                    // The bytes are copied whole, so a stream must not hold more than stride times
                    // vertexCount: at stride 32 and 100 vertices, 3200 bytes.
                    std::memcpy(data, stream.bytes.data(), stream.bytes.size());
                    vb->Unlock();
                }
            }
            // A stream without a buffer is stored as null all the same. Bind uses the place in
            // this list as the stream number, and leaving one out would shift those after it.
            buffers->streams.push_back(vb);
        }
        if (buffers->indexCount > 0) {
            buffers->indices = video->CreateIndexBuffer(buffers->indexCount, record.vertexCount, false, true);
            // The pointer from Lock is just tested; the values are written through Element, and a
            // null slot is skipped.
            if (buffers->indices != nullptr && buffers->indices->Lock(0, buffers->indexCount, 0) != nullptr) {
                for (int32_t i = 0; i < buffers->indexCount; ++i)
                    if (uint32_t* slot = buffers->indices->Element(i)) *slot = static_cast<uint32_t>(record.indices[i]);
                buffers->indices->Unlock();
            }
        }
    }
    // Stored as the last step, so former buffers of this chunk stay in place until the new ones
    // are complete.
    chunkBuffers[c] = std::move(buffers);
}

void vzWorldRender::MakeMaterial(vzWorldMaterial& material) {
    vzShader* shader = video != nullptr ? video->CreateShader(material.shader) : nullptr;
    material.shaderObject = shader;
    // The world becomes the parent block of the shader; it is the block on which
    // SetShaderConstants declares and sets the frame's constants.
    if (shader != nullptr) shader->SetParent(world);
    for (vzWorldMaterialParam& param : material.params) {
        // Type 1 is a texture parameter, and the other types are handed over as raw bytes under
        // their name.
        if (param.type == 1) {
            const int32_t id = shader != nullptr ? shader->Declare(param.name, kShaderVarTexture, false) : -1;
            // The name is kept even when the texture cannot be had, so the texture search still
            // finds the material. For the same reason textureNames and textures may differ in
            // length and must not be matched by index.
            material.textureNames.push_back(param.texture);
            vzTexture* texture = video != nullptr ? video->GetTexture(param.texture) : nullptr;
            if (texture != nullptr) material.textures.push_back(texture);
            if (shader != nullptr && texture != nullptr) shader->SetTexture(id, texture);
        } else if (shader != nullptr) {
            const int32_t id = shader->Declare(param.name, kShaderVarBytes, false);
            // An empty value is passed as a null pointer with size 0.
            shader->SetValue(id, param.bytes.empty() ? nullptr : param.bytes.data(),
                             static_cast<uint32_t>(param.bytes.size()));
        }
    }
}

void vzWorldRender::MakePart(vzWorldMesh&, vzWorldMeshPart& part) {
    // Materials have to be made before parts, because the shader pointer is copied here. A
    // material number out of range gives a null shader, and DrawObjectPart skips such a part.
    part.shader = part.material >= 0 && part.material < static_cast<int32_t>(materials.size())
                      ? materials[part.material].shaderObject
                      : nullptr;
    if (!part.leaf) return;
    if (part.shader != nullptr) part.shader->Declare(u"FallTimer", kShaderVarFloat, false);
    if (video != nullptr) {
        // Offsets 0, 12, 24 and 32 with sizes 12, 12, 8 and 8 fill the 40 bytes of kLeafStride.
        // The second texture pair has usage index 1 and carries the random values.
        const std::vector<vzVertexElement> layout = {{0, 0, kDeclFloat3, 0, kUsagePosition, 0},
                                                     {0, 12, kDeclFloat3, 0, kUsageNormal, 0},
                                                     {0, 24, kDeclFloat2, 0, kUsageTexcoord, 0},
                                                     {0, 32, kDeclFloat2, 0, kUsageTexcoord, 1}};
        part.leafDeclaration = video->CreateVertexDeclaration(layout);
    }
    // Pool leaves are flagged on the mesh by the loader; only chunk parts are baked.
    if (part.chunk < 0 || part.chunk >= static_cast<int32_t>(chunks.size()) || part.indexCount <= 0) return;
    const vzWorldChunk& chunk = chunks[part.chunk];
    // The loader checked the first stream's stride (at most 40 bytes) and that every index of
    // that mesh part lies in its vertex range.
    if (chunk.streams.empty()) return;
    const vzWorldChunkStream& source = chunk.streams[0];
    if (source.stride <= 0 || source.stride > kLeafStride) return;
    // One vertex for each index, since a corner shared by two triangles needs a different random
    // pair in each. A part with 300 indices takes 12000 bytes, and the zero fill covers what is
    // not written below.
    std::vector<uint8_t> baked(static_cast<size_t>(part.indexCount) * kLeafStride, 0);
    float r[2] = {0.0f, 0.0f};
    for (int32_t j = 0; j < part.indexCount; ++j) {
        // One random pair per triangle.
        if (j % 3 == 0) {
            // Drawn at the first corner and held in r for the next two, so the three corners of a
            // triangle carry the same pair and can move as one.
            r[0] = RandomRange(0.0f, 1.0f);
            r[1] = RandomRange(0.0f, 1.0f);
        }
        const int32_t v = chunk.indices[part.firstIndex + j];
        const size_t from = static_cast<size_t>(v) * static_cast<size_t>(source.stride);
        // A vertex that would run past the stream's bytes is left as zeros.
        if (from + static_cast<size_t>(source.stride) > source.bytes.size()) continue;
        uint8_t* out = &baked[static_cast<size_t>(j) * kLeafStride];
        // Copies as many bytes as the source has. A stride of 24 leaves the texture coordinates
        // zero; with a stride of 40 the last 8 bytes are replaced by the random pair.
        std::memcpy(out, &source.bytes[from], static_cast<size_t>(source.stride));
        std::memcpy(out + 32, r, sizeof(r));
    }
    if (video == nullptr) return;
    part.leafBuffer = video->CreateVertexBuffer(kLeafStride, part.indexCount, false, true);
    // If the buffer cannot be made the part keeps a null leafBuffer, and DrawObjectPart draws it
    // with the indices of its chunk instead.
    if (part.leafBuffer != nullptr) {
        if (void* data = part.leafBuffer->Lock(0, part.indexCount, 0)) {
            std::memcpy(data, baked.data(), baked.size());
            part.leafBuffer->Unlock();
        }
    }
}

void vzWorldRender::AddStatic(vzWorldObject* object) {
    // The back pointer lets the object's destructor call Forget; without it the list would keep a
    // dangling pointer.
    object->renderer = this;
    staticObjects.push_back(object);
}

void vzWorldRender::AddDynamic(vzDynamicObject* object) {
    object->renderer = this;
    // Just the list entry is made: the object's box is not put into dynamicSpace here.
    dynamicObjects.push_back(object);
}

void vzWorldRender::Forget(vzWorldObject* object) {
    // Compared as world objects: a static object is no dynamic one.
    auto same = [object](const vzWorldObject* o) { return o == object; };
    // Called from the base destructor, when the dynamic part of the object is gone. The lists are
    // searched by pointer value and nothing is read from the object.
    std::erase(staticObjects, object);
    std::erase_if(dynamicObjects, same);
    std::erase_if(activeObjects, same);
    std::erase_if(pendingHits, same);
}

void vzWorldRender::MakeDynamicSpace(const vzVec3& centre, const vzVec3& extents) {
    // Replaces a former space together with its contents, so boxes have to be inserted after this
    // call.
    dynamicSpace = std::make_unique<vzQuadTreeSpace>(centre, extents, kDynamicSpaceDepth);
    dynamicSpace->SetCategoryBits(kDynamicSpaceCategory);
    dynamicSpace->SetCollideBits(kDynamicSpaceCollide);
    // As the space's owner the renderer is the one whose CullDynamicSpace answers for it.
    dynamicSpace->SetOwner(this);
}

vzOffsetBody* vzWorldRender::TakeBody() {
    if (!bodyPool.empty()) {
        vzOffsetBody* body = bodyPool.back();
        bodyPool.pop_back();
        // A pooled body still has the speed it was disabled with. Mass, offset, pose and inertia
        // are set by vzDynamicObject::TakeBody, so the velocities are all that is cleared here.
        body->SetLinearVelocity({});
        body->SetAngularVelocity({});
        return body;
    }
    // The pool grows on demand and its bodies are freed in the destructor. world must not be null
    // here; OnCollision checks it before it queues an object.
    return new vzOffsetBody(&world->physics);
}

void vzWorldRender::ReturnBody(vzOffsetBody* body) {
    // The caller has to take the geom off and disable the body first, or a body lying in the pool
    // would still move a box.
    if (body != nullptr) bodyPool.push_back(body);
}

// There is no check for duplicates. The callers see to it through hitPending, body and touchTimer;
// an object entered twice would have its timers advanced twice a frame.
void vzWorldRender::Activate(vzDynamicObject* object) { activeObjects.push_back(object); }

void vzWorldRender::AttachPendingBodies() {
    std::vector<vzDynamicObject*> hits;
    // Swapped out before the loop, so the queue is empty again while bodies are handed out, and a
    // hit that comes in meanwhile waits for the next call.
    hits.swap(pendingHits);
    for (vzDynamicObject* object : hits) object->TakeBody();
}

// -- Visible sets -------------------------------------------------------------------------------

void vzWorldRender::PrepareVisibleSet(vzVisibleSet& set) {
    // Batch i belongs to material i, the rule AddToBatches relies on when it files a part. The
    // entries collected so far are thrown away.
    set.batches.assign(materials.size(), vzBatch());
    for (size_t i = 0; i < materials.size(); ++i) set.batches[i].shader = materials[i].shaderObject;
}

void vzWorldRender::StreamPoolParts() {
    vzVisibleSet* set = CurrentVisibleSet();
    if (set == nullptr) return;
    if (set->batches.size() != materials.size()) PrepareVisibleSet(*set);
    // Gives the part of an entry when it lives in the pool, else null. Counting and writing both
    // go through this one filter, so what is written matches the sizes that were locked.
    auto poolPart = [](const vzBatchEntry& e) -> const vzWorldMeshPart* {
        if (e.object == nullptr || e.object->mesh == nullptr) return nullptr;
        const std::vector<vzWorldMeshPart>& parts = e.object->mesh->parts;
        if (e.part < 0 || e.part >= static_cast<int32_t>(parts.size())) return nullptr;
        return parts[e.part].chunk < 0 ? &parts[e.part] : nullptr;
    };
    // Summed in 64 bits, so a very large total cannot wrap round and slip under the ring limits
    // tested below.
    int64_t indexTotal = 0;
    int64_t vertexTotal = 0;
    for (const vzBatch& batch : set->batches)
        for (const vzBatchEntry& e : batch.entries)
            if (const vzWorldMeshPart* part = poolPart(e)) {
                indexTotal += part->indexCount;
                vertexTotal += part->vertexCount;
            }
    auto emptyRanges = [&] {
        for (vzBatch& batch : set->batches)
            batch.firstIndex = batch.indexCount = batch.firstVertex = batch.vertexCount = 0;
    };
    // Nothing to stream, more than the rings hold, or no rings: this frame draws no streamed
    // range (last frame's ranges would address what the rings hold now).
    if (indexTotal == 0 || indexTotal > kRingIndices || vertexTotal > kRingVertices || vertexRing == nullptr ||
        indexRing == nullptr || vertexRing->buffer == nullptr || indexRing->buffer == nullptr) {
        emptyRanges();
        return;
    }
    const int32_t vCount = static_cast<int32_t>(vertexTotal);
    const int32_t iCount = static_cast<int32_t>(indexTotal);
    auto* vertices = static_cast<vzPoolVertex*>(vertexRing->LockNext(vCount));
    void* indices = vertices != nullptr ? indexRing->LockNext(iCount) : nullptr;
    if (vertices == nullptr || indices == nullptr) {
        // The vertex ring is locked already when the index ring fails, so it has to be unlocked
        // before leaving.
        if (vertices != nullptr) vertexRing->buffer->Unlock();
        emptyRanges();
        return;
    }
    auto* ib = static_cast<vzIndexBuffer*>(indexRing->buffer);
    const bool narrow = ib->Is16Bit();
    int32_t written = 0;
    int32_t writtenIndices = 0;
    for (vzBatch& batch : set->batches) {
        batch.firstVertex = written;
        batch.firstIndex = writtenIndices;
        // Entries are written from the last added to the first, so the latest one is drawn first
        // within its batch.
        for (auto it = batch.entries.rbegin(); it != batch.entries.rend(); ++it) {
            const vzWorldMeshPart* part = poolPart(*it);
            if (part == nullptr) continue;
            vzWorldObject* object = it->object;
            const vzPoolVertex* from = &vertexPool[part->firstVertex];
            vzPoolVertex* to = vertices + written;
            // These vertices are in world space already and are copied as they are. The others go
            // through the pose first, because RenderPass draws the whole ring with an identity
            // matrix.
            if (object->mesh->worldSpace == 1) {
                std::memcpy(to, from, static_cast<size_t>(part->vertexCount) * sizeof(vzPoolVertex));
            } else {
                vzMatrix pose;
                pose.FromQuatAndPosition(object->GetOrientation(), object->GetPosition());
                vzMatrix rotation = pose;
                // Normals are turned but not moved, so the position row is cleared in their copy
                // of the matrix.
                rotation.m[3][0] = rotation.m[3][1] = rotation.m[3][2] = 0.0f;
                for (int32_t k = 0; k < part->vertexCount; ++k) {
                    to[k].position = from[k].position.Transform(pose);
                    to[k].normal = from[k].normal.Transform(rotation);
                    to[k].u = from[k].u;
                    to[k].v = from[k].v;
                }
            }
            // The loader checked that each pool index of this mesh part lies in its vertex range.
            for (int32_t k = 0; k < part->indexCount; ++k) {
                // Makes a pool index relative to this frame's locked range. With firstVertex 1000,
                // a pool index of 1005 and 40 vertices written so far, the value is 45.
                const int32_t value = (indexPool[part->firstIndex + k] & 0xFFFF) - part->firstVertex + written;
                if (narrow)
                    static_cast<uint16_t*>(indices)[writtenIndices + k] = static_cast<uint16_t>(value);
                else
                    static_cast<uint32_t*>(indices)[writtenIndices + k] = static_cast<uint32_t>(value);
            }
            written += part->vertexCount;
            writtenIndices += part->indexCount;
        }
        // The range of a batch is what was added since its start. A batch without pool parts gets
        // a count of 0 and RenderPass passes over it.
        batch.vertexCount = written - batch.firstVertex;
        batch.indexCount = writtenIndices - batch.firstIndex;
    }
    vertexRing->buffer->Unlock();
    indexRing->buffer->Unlock();
    // The indices count from the start of the range just written, so the base is taken from
    // position before it is moved on. The other order would point the draws behind this frame's
    // data.
    vertexRing->buffer->SetBase(vertexRing->position);
    indexRing->buffer->SetBase(indexRing->position);
    vertexRing->position += written;
    indexRing->position += writtenIndices;
    // The collision geometry's decal marks are queued by the world's frame constants
    // (vzWorldGeometry::DrawDecalMarks), once a frame.
}

// -- Drawing ------------------------------------------------------------------------------------

bool vzWorldRender::Bind(vzMeshBuffers& buffers) {
    // Null streams are bound too, so a buffer of the former draw does not stay in that slot. The
    // result tells whether enough is there to draw.
    for (size_t i = 0; i < buffers.streams.size(); ++i)
        video->SetStreamSource(static_cast<int32_t>(i), buffers.streams[i]);
    video->SetIndices(buffers.indices);
    video->SetVertexDeclaration(buffers.declaration);
    return !buffers.streams.empty() && buffers.streams[0] != nullptr && buffers.indices != nullptr &&
           buffers.declaration != nullptr;
}

void vzWorldRender::DrawObjectPart(int32_t index, vzWorldObject* object, int32_t pass, uint32_t style) {
    if (video == nullptr || object == nullptr || object->mesh == nullptr) return;
    if (index < 0 || index >= static_cast<int32_t>(object->mesh->parts.size())) return;
    const vzWorldMeshPart& part = object->mesh->parts[index];
    // Pool parts were streamed; parts without a material have no shader.
    if (part.chunk < 0 || part.chunk >= static_cast<int32_t>(chunkBuffers.size()) || part.shader == nullptr) return;
    vzMeshBuffers* buffers = chunkBuffers[part.chunk].get();
    if (buffers == nullptr) return;
    // drawBounds receives the box as a raw copy, so both have to be of the same size.
    static_assert(sizeof(video->drawBounds) == sizeof(vzBox));
    std::memcpy(video->drawBounds, &object->worldBox, sizeof(vzBox));
    if (world != nullptr) world->SetMatrix(WorldVarId(), &object->worldMatrix.m[0][0]);
    if (part.leafBuffer != nullptr && part.leafDeclaration != nullptr) {
        // A falling-leaf part draws its baked vertices, one per index of that mesh part.
        video->SetStreamSource(0, part.leafBuffer);
        video->SetVertexDeclaration(part.leafDeclaration);
        video->SetShader(part.shader, pass, style);
        video->Draw(0, part.indexCount, kTriangleList);
        return;
    }
    // The leaf branch has set its own stream and layout and returned, so the chunk's buffers are
    // bound for ordinary parts alone.
    if (!Bind(*buffers)) return;
    video->SetShader(part.shader, pass, style);
    video->DrawIndexed(part.firstIndex, part.indexCount, part.firstVertex, part.vertexCount, kTriangleList);
}

void vzWorldRender::RenderPass(vzRenderInfo& info, vzVisibleSet& set) {
    if (video == nullptr) return;
    const bool rings = vertexRing != nullptr && indexRing != nullptr && poolDeclaration != nullptr;
    // Bound once, since the streamed batches all share the rings. They are drawn before the object
    // parts because DrawObjectPart binds other buffers and another world matrix.
    if (rings) {
        video->SetStreamSource(0, static_cast<vzVertexBuffer*>(vertexRing->buffer));
        video->SetIndices(static_cast<vzIndexBuffer*>(indexRing->buffer));
        video->SetVertexDeclaration(poolDeclaration);
    }
    if (world != nullptr) world->SetMatrix(WorldVarId(), &kIdentity.m[0][0]);
    video->drawCamera = info.camera;
    auto accepts = [&](const vzBatch& batch) {
        // Pass masks belong to a style: a batch is drawn when its shader has a bit of info.mask in
        // the style being rendered.
        return batch.shader != nullptr &&
               (batch.shader->GetPassMask(static_cast<int32_t>(info.style)) & info.mask) != 0;
    };
    if (rings)
        for (const vzBatch& batch : set.batches) {
            if (batch.indexCount <= 0 || !accepts(batch)) continue;
            video->SetShader(batch.shader, info.pass, info.style);
            video->DrawIndexed(batch.firstIndex, batch.indexCount, batch.firstVertex, batch.vertexCount, kTriangleList);
            ++info.drawCount;
        }
    for (const vzBatch& batch : set.batches) {
        if (batch.entries.empty() || !accepts(batch)) continue;
        for (const vzBatchEntry& e : batch.entries) {
            DrawObjectPart(e.part, e.object, info.pass, info.style);
            ++info.drawCount;
        }
    }
    if (info.pass != kFindTexturePass || FindTextureNames().empty()) return;
    // The texture search: materials with a texture whose upper-cased name begins with a listed
    // name, and the objects drawing with them.
    std::vector<bool> found(materials.size(), false);
    int32_t foundMaterials = 0;
    for (size_t m = 0; m < materials.size(); ++m) {
        for (const vzString& texture : materials[m].textureNames) {
            // Both sides are upper-cased, so the case does not matter: the listed name "road"
            // finds a texture called "Road_01".
            const vzString upper = texture.Upper();
            for (const vzString& name : FindTextureNames())
                if (upper.StartsWith(name.Upper())) found[m] = true;
        }
        foundMaterials += found[m] ? 1 : 0;
    }
    LogPrint("Found %d materials", foundMaterials);
    // Takes the list as auto because the static and the dynamic list hold different pointer types.
    auto report = [&](const auto& objects, const char* line) {
        int32_t count = 0;
        for (vzWorldObject* object : objects) {
            if (object->mesh == nullptr) continue;
            bool uses = false;
            for (const vzWorldMeshPart& part : object->mesh->parts)
                uses = uses || (part.material >= 0 && part.material < static_cast<int32_t>(found.size()) &&
                                found[part.material]);
            if (!uses) continue;
            DrawBox(video, object->worldBox);
            ++count;
        }
        LogPrint(line, count);
    };
    report(staticObjects, "Found %d static objects");
    report(dynamicObjects, "Found %d dynamic objects");
}

void vzWorldRender::SetLightVariables(vzShaderVars& block, const LightSet& set) {
    // Light 0 goes under the bare name and the other two under [1] and [2]. The names have to be
    // declared in the block beforehand, which SetShaderConstants does before it calls this.
    auto put = [&](const char16_t* name, const void* data, uint32_t bytes) {
        block.SetValue(ShaderVarId(name), data, bytes);
    };
    put(u"LightDir", &set.directions[0], sizeof(vzVec3));
    put(u"LightDir[1]", &set.directions[1], sizeof(vzVec3));
    put(u"LightDir[2]", &set.directions[2], sizeof(vzVec3));
    put(u"LightAmbient", &set.ambient, sizeof(vzColour));
    put(u"LightDiffuse", &set.diffuse[0], sizeof(vzColour));
    put(u"LightDiffuse[1]", &set.diffuse[1], sizeof(vzColour));
    put(u"LightDiffuse[2]", &set.diffuse[2], sizeof(vzColour));
    put(u"LightSpecular", &set.specular[0], sizeof(vzColour));
    put(u"LightSpecular[1]", &set.specular[1], sizeof(vzColour));
    put(u"LightSpecular[2]", &set.specular[2], sizeof(vzColour));
}

void vzWorldRender::SetShaderConstants(vzCamera* camera, const vzSkyLighting& sky, vzShaderVars* globals) {
    if (world == nullptr) return;
    struct Name {
        const char16_t* name;
        int32_t type;
    };
    static constexpr Name kNames[] = {
        {u"FogNear", kShaderVarFloat},
        {u"FogFar", kShaderVarFloat},
        {u"InvFogRange", kShaderVarFloat},
        {u"Timer", kShaderVarFloat},
        {u"LightDir", kVector3},
        {u"LightDir[0]", kVector3},
        {u"LightDir[1]", kVector3},
        {u"LightDir[2]", kVector3},
        {u"LightDiffuse", kVector3},
        {u"CamPos", kVector3},
        {u"FogColor", kVector4},
        {u"LightDiffuse[0]", kVector4},
        {u"LightDiffuse[1]", kVector4},
        {u"LightDiffuse[2]", kVector4},
        {u"LightSpecular", kVector4},
        {u"LightSpecular[1]", kVector4},
        {u"LightSpecular[2]", kVector4},
        {u"LightAmbient", kVector4},
        {u"Half", kVector4},
    };
    // Declared on the first call and remembered, since this function runs again for later frames.
    if (!constantsDeclared) {
        for (const Name& n : kNames) world->Declare(n.name, n.type, false);
        constantsDeclared = true;
    }
    // The global block gets the static lights in variables of its own (declared once per block).
    if (globals != nullptr && globals->FindOwn(ShaderVarId(u"LightAmbient")) == nullptr)
        for (const Name& n : kNames)
            if (vzString(n.name).StartsWith(u"Light")) globals->Declare(n.name, n.type, false);

    auto fill = [](const vzLightRecord(&lights)[3], LightSet& out) {
        out.ambient = {0.0f, 0.0f, 0.0f, 1.0f};
        for (int32_t i = 0; i < 3; ++i) {
            const vzLightRecord& light = lights[i];
            // Intensity is cut off at 1, so 1.5 counts as 1 while 0.5 halves the colours.
            const float k = std::min(light.intensity, 1.0f);
            out.directions[i] = LightDirection(light.orientation);
            const vzColour a = Scaled(light.ambient, k);
            // The three ambients add up to a single one: red 0.2 in each light, with intensities
            // 1, 0.5 and 2, gives 0.2 + 0.1 + 0.2 = 0.5.
            out.ambient = {out.ambient.r + a.r, out.ambient.g + a.g, out.ambient.b + a.b, out.ambient.a + a.a};
            out.diffuse[i] = Scaled(light.diffuse, k);
            out.specular[i] = Scaled(light.specular, k);
        }
    };
    fill(sky.staticLights, staticLights);
    fill(sky.dynamicLights, dynamicLights);
    // The static lights go to the global block and the dynamic lights to the world's. The names
    // are the same, so the block a shader reads from decides how it is lit.
    if (globals != nullptr) SetLightVariables(*globals, staticLights);
    SetLightVariables(*world, dynamicLights);

    half = {-0.5f, -0.5f, -0.5f, -0.5f};
    fogNear = sky.fogNear;
    fogFar = camera != nullptr ? camera->viewDistances[0] * camera->viewDistances[0] : 0.0f;
    const float range = sky.fogFar - sky.fogNear;
    // Equal distances would divide by zero, so they give 0. With fog from 100 to 600 the value is
    // 1 / 500 = 0.002.
    invFogRange = range != 0.0f ? 1.0f / range : 0.0f;
    fogColour = Scaled(sky.fogColour, sky.fogIntensity);
    // Without a camera the last known position stays in use.
    if (camera != nullptr) cameraPosition = camera->Position();
    world->SetValue(ShaderVarId(u"Half"), &half, sizeof(half));
    // The clock is advanced by UpdateDynamicObjects, so the shaders' timer stands still when no
    // update message comes.
    world->SetFloat(ShaderVarId(u"Timer"), clock);
    world->SetValue(ShaderVarId(u"CamPos"), &cameraPosition, sizeof(cameraPosition));
    world->SetFloat(ShaderVarId(u"FogNear"), fogNear);
    world->SetFloat(ShaderVarId(u"FogFar"), fogFar);
    world->SetFloat(ShaderVarId(u"InvFogRange"), invFogRange);
    world->SetValue(ShaderVarId(u"FogColor"), &fogColour, sizeof(fogColour));
}

// -- Dynamic objects ----------------------------------------------------------------------------

void vzWorldRender::ResetDynamicObjects() { activeObjects.clear(); }

void vzWorldRender::UpdateDynamicObjects(float* hp, int32_t size, uint32_t) {
    if (hp == nullptr || size < static_cast<int32_t>(sizeof(float))) return;
    const float h = *hp;
    clock += h;
    vzCamera* camera = GameCamera(world);
    // i is advanced by hand, because erasing an object moves the next one into its place.
    for (size_t i = 0; i < activeObjects.size();) {
        vzDynamicObject* object = activeObjects[i];
        if (object->kind == vzDynamicObject::kTouchTimed) {
            // A touch-timed object just collects time: it has no body to follow and skips the
            // range test, so it stays in the list until a reset clears it or it is destroyed.
            object->touchTimer += h;
            ++i;
            continue;
        }
        vzOffsetBody* body = object->body;
        if (body != nullptr && body->IsEnabled()) {
            // Just the matrix for drawing follows the body. position, orientation and worldBox
            // keep the home pose that the tests below and ResetToStatic need.
            body->GetTransform().Transpose(object->worldMatrix);
            if (object->kind != vzDynamicObject::kBreakableNoGround && world != nullptr &&
                world->collisionGeometry != nullptr)
                vzPhysicsWorld::TestPair(&world->physics, object->box.get(), world->collisionGeometry);
            if (body->GetLinearVelocity().LengthSquared() < kRestSpeedSq) {
                object->restTimer += h;
                if (object->restTimer > kRestTime) {
                    // A resting object keeps its disabled body and its place in the list. It lies
                    // where it fell until the range test below sends it home.
                    body->Disable();
                    object->restTimer = 0.0f;
                }
            } else {
                object->restTimer = 0.0f;
            }
        }
        if (camera != nullptr && object->mesh != nullptr) {
            // viewDistances is read with this number, so it is held within 0 to 4. A view distance
            // of 200 gives a limit of 250, compared as 62500 to save the square root.
            const int32_t sizeClass = std::clamp(object->mesh->sizeClass, 0, 4);
            const float d = camera->viewDistances[sizeClass] * kRangeFactor;
            const float dSq = d * d;
            // The world box and the stored position stay at the home place while the body moves.
            if (!object->hidden && (object->worldBox.centre - camera->Position()).LengthSquared() > dSq) {
                // Makes OnVisTest refuse the object from now on, and the flag stays until
                // ResetToStatic clears it.
                object->outOfRange = 1;
                if (object->body != nullptr) object->body->Disable();
            }
            // Measured at the home place, so the object does not appear there while the camera is
            // near enough to see it happen.
            if (object->outOfRange && (object->position - camera->Position()).LengthSquared() > dSq) {
                object->ResetToStatic();
                // ResetToStatic does not touch this list, so index i still names the same object
                // and can be erased.
                activeObjects.erase(activeObjects.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
        }
        ++i;
    }
}

void vzWorldRender::CullDynamicSpace(vzCollisionData* data, int32_t size, uint32_t) {
    if (data == nullptr || size < static_cast<int32_t>(sizeof(vzCollisionData))) return;
    vzGeom* other = data->other;
    if (other == nullptr) return;
    // Geoms with this flag are tested at whatever distance, so the answer is left as it came.
    if ((other->flags & vzGeom::AlwaysTest) != 0) return;
    const vzVec3 p = other->GetPosition();
    // The limit is 2000 units squared. Being near the camera is enough, and the players are then
    // not asked for.
    if (vzCamera* camera = GameCamera(world);
        camera != nullptr && (p - camera->Position()).LengthSquared() < kCullDistanceSq)
        return;
    if (PlayerPositionsHook()) {
        std::vector<vzVec3> players;
        PlayerPositionsHook()(players);
        for (const vzVec3& q : players)
            if ((p - q).LengthSquared() < kCullDistanceSq) return;
    }
    // Reached when the other geom is far from the camera and from each player. With neither a
    // camera nor a player hook it is refused as well.
    data->accept = 0;
}
