// The world file writer ("Maps\World.VZW") and the demo city it is used for. Tests describe
// their own worlds with WorldSpec and write them through WriteWorldFile.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/stream.h"
#include "tools/demodata/demo_set.h"

namespace demodata {

struct WorldNode {
    int32_t id = 0;
    vzVec3 position;
    float value = 1.0f;
    std::vector<int32_t> links;
};

struct WorldPlacement {
    vzVec3 position;
    std::vector<int32_t> links;
};

struct WorldDecoPoint {
    vzVec3 position;
    float speed = 0.0f;
    std::vector<int32_t> links;
};

struct WorldDeco {
    int32_t model = 0;
    std::vector<int32_t> points;
};

// A vertex element in the file's layout: stream, offset, type, method, usage, usage index.
using WorldElement = std::array<int32_t, 6>;
// Position (float3 at 0), normal (float3 at 12), texture coordinates (float2 at 24).
std::vector<WorldElement> StandardElements();

struct WorldStream {
    uint8_t dynamic = 0;
    int32_t stride = 32;
    std::vector<uint8_t> bytes;
};

struct WorldChunk {
    std::vector<WorldElement> elements;
    int32_t vertexCount = 0;
    std::vector<WorldStream> streams;
    std::vector<int32_t> indices;
};

struct WorldParam {
    std::string name;
    int32_t type = 1;
    std::string texture;  // type 1
    std::vector<uint8_t> bytes;  // other types
};

struct WorldMaterial {
    std::string shader;
    std::vector<WorldParam> params;
};

struct WorldPart {
    int32_t chunk = 0;
    int32_t material = 0;
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    int32_t firstIndex = 0;
    int32_t indexCount = 0;
};

struct WorldMesh {
    vzVec3 centre;
    vzVec3 halfExtents;
    int32_t worldSpace = 0;
    std::vector<WorldPart> parts;
};

struct WorldObject {
    std::string name;
    std::string text;
    vzVec3 position;
    vzQuat orientation;
    int32_t mesh = 0;
    int32_t collisionClass = 0;  // dynamic objects
    vzVec3 halfExtents;  // dynamic objects with a collision class
    int32_t behaviour = 0;
};

struct WorldHelper {
    std::string name;
    vzVec3 position;
    vzVec3 second;
};

struct WorldSpec {
    int32_t kind = 4;
    std::vector<vzVec3> collisionVertices;
    std::vector<std::array<int32_t, 4>> collisionTriangles;  // three indices and a word
    vzVec3 boundsCentre;
    vzVec3 boundsExtents{1000.0f, 500.0f, 1000.0f};
    std::vector<WorldNode> firstGraph;
    std::vector<WorldNode> secondGraph;
    std::vector<WorldPlacement> pedestrians;
    std::vector<WorldDecoPoint> decoPath;
    std::vector<WorldDeco> decoObjects;
    std::vector<WorldElement> poolElements = StandardElements();
    std::vector<uint8_t> poolVertices;  // 32 bytes each
    std::vector<int32_t> poolIndices;
    std::vector<WorldChunk> chunks;
    std::vector<WorldMaterial> materials;
    std::vector<WorldMesh> meshes;
    std::vector<WorldObject> staticObjects;
    std::vector<WorldObject> dynamicObjects;
    std::vector<WorldHelper> helpers;
};

void WriteWorldFile(vzOutStream& out, const WorldSpec& world);
std::vector<uint8_t> WorldFileBytes(const WorldSpec& world);

// A box chunk: 24 vertices (4 a face, normals outward), 36 indices, stride 32.
WorldChunk BoxChunk(const vzVec3& halfExtents, float yOffset);
// The smallest drivable world: a ground square of +-1000, a ring of four linked nodes in both
// traffic graphs, one chunk, material, mesh and static object.
WorldSpec SmallestWorld();
// The demo city: a street grid of blocks with buildings, paths, lights and props.
WorldSpec DemoCity();

// Writes "Maps\World.VZW" (the demo city).
void WriteWorld(Output& out);

}  // namespace demodata
