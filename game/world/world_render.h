// vzWorldRender: draws the static city and runs its moving dynamic objects. It holds what the
// world file's render sections load (the geometry chunks, a vertex and an index pool for
// geometry streamed every frame, the materials, the world meshes) and the lists of static and
// dynamic objects. Visibility is not decided here: each visible world object appends its parts
// to the per-material batches of the current visible set (world.h). Per frame the pool parts of
// those batches are streamed into two rings (65536 vertices, 131072 indices); per pass the
// streamed ranges are drawn one call per batch, then every listed chunk part with its material's
// shader; once per frame the sky's lights and fog and the camera become the world's constants.
//
// Without a video driver the renderer keeps every record and draws nothing, so the loading steps
// and the objects run headless.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/physics_messages.h"
#include "engine/render/mesh.h"
#include "game/world/game_names.h"
#include "game/world/world.h"
#include "game/world/world_file.h"

class vzBufferRing;
class vzCamera;
class vzDynamicObject;
class vzOffsetBody;
class vzQuadTreeSpace;
class vzVideo;
class vzWorldObject;

// The texture-search names of the "FINDTEXTURE" console command: while the list is not empty,
// pass 3 reports the materials and objects using textures that begin with one of them.
std::vector<vzString>& FindTextureNames();

class vzWorldRender : public vzObject {
    VZ_CLASS(vzWorldRender, vzObject, names::vzWorldRender)
public:
    // Ring sizes: one frame's pool geometry is bounded by these.
    static constexpr int32_t kRingVertices = 65536;
    static constexpr int32_t kRingIndices = 131072;
    static constexpr int32_t kTriangleList = 4;  // D3DPT_TRIANGLELIST

    vzWorldRender(vzWorld* world, vzVideo* video);
    ~vzWorldRender() override;

    // Back to an empty city: objects deleted (through their container when they are in one),
    // meshes, materials, pools and chunks freed, every visible set's batches dropped.
    void Clear();

    // The message handlers of the moving dynamic objects.
    virtual void ResetDynamicObjects();
    virtual void UpdateDynamicObjects(float* h, int32_t size, uint32_t flags);
    virtual void CullDynamicSpace(vzCollisionData* data, int32_t size, uint32_t flags);

    // One batch per material, each empty, with the material's shader.
    void PrepareVisibleSet(vzVisibleSet& set);
    // The pool parts of the current set's batches into the rings.
    void StreamPoolParts();
    void RenderPass(vzRenderInfo& info, vzVisibleSet& set);
    void DrawObjectPart(int32_t part, vzWorldObject* object, int32_t pass, uint32_t style);
    // The frame's lights, fog, clock and camera: the static lights on the global block (when
    // there is one), the dynamic lights and the rest on the world.
    void SetShaderConstants(vzCamera* camera, const vzSkyLighting& sky, vzShaderVars* globals);

    // Loading. The pool's layout and the chunks' buffers are made from their records; false
    // when the device refuses a buffer the records need.
    void MakePoolDeclaration();
    void MakeChunkBuffers(int32_t chunk);
    // The material's shader and variables.
    void MakeMaterial(vzWorldMaterial& material);
    // The mesh part's shader, and the leaf layout and baked vertices of a falling-leaf chunk part.
    void MakePart(vzWorldMesh& mesh, vzWorldMeshPart& part);
    // Registers a made object in the lists.
    void AddStatic(vzWorldObject* object);
    void AddDynamic(vzDynamicObject* object);
    // An object going away.
    void Forget(vzWorldObject* object);
    // The dynamic-object space over the world bounds (once per level).
    void MakeDynamicSpace(const vzVec3& centre, const vzVec3& extents);
    // A body for a dynamic object: the last of the pool (velocities zeroed) or a new one.
    vzOffsetBody* TakeBody();
    void ReturnBody(vzOffsetBody* body);
    void Activate(vzDynamicObject* object);
    // Gives the objects hit during the collision pass their bodies (after the pass: geometry in
    // a space being traversed must not change).
    void AttachPendingBodies();

    vzWorld* world = nullptr;
    vzVideo* video = nullptr;
    vzBufferRing* vertexRing = nullptr;
    vzBufferRing* indexRing = nullptr;
    std::vector<vzWorldChunk> chunks;  // records; the vertex bytes go once the meshes are made
    std::vector<std::unique_ptr<vzMeshBuffers>> chunkBuffers;  // parallel to chunks
    std::vector<vzWorldVertexElement> poolElements;
    vzVertexDeclaration* poolDeclaration = nullptr;
    std::vector<vzPoolVertex> vertexPool;
    std::vector<int32_t> indexPool;  // low 16 bits used
    std::vector<vzWorldMaterial> materials;
    std::vector<vzWorldMesh> meshes;
    std::vector<vzWorldObject*> staticObjects;
    std::vector<vzDynamicObject*> dynamicObjects;

    // The last SetShaderConstants values (the variables point at these).
    struct LightSet {
        vzColour ambient;
        vzVec3 directions[3];
        vzColour diffuse[3];
        vzColour specular[3];
    };
    float fogNear = 0.0f;
    float fogFar = 1.0f;
    float invFogRange = 1.0f;
    vzColour half{1.0f, 1.0f, 1.0f, 1.0f};
    LightSet staticLights;
    LightSet dynamicLights;
    vzVec3 cameraPosition{1.0f, 1.0f, 1.0f};
    vzColour fogColour{1.0f, 1.0f, 1.0f, 1.0f};
    float clock = 0.0f;
    bool constantsDeclared = false;

    // The moving dynamic objects, in order of activation; the bodies of objects gone home; the
    // nesting depth of chained hits; the space of the dynamic objects' boxes.
    std::vector<vzDynamicObject*> activeObjects;
    std::vector<vzDynamicObject*> pendingHits;
    std::vector<vzOffsetBody*> bodyPool;
    int32_t hitDepth = 0;
    std::unique_ptr<vzQuadTreeSpace> dynamicSpace;

private:
    void SetLightVariables(vzShaderVars& block, const LightSet& set);
    bool Bind(vzMeshBuffers& buffers);
};
