// Writes ".VZM" model files (mesh.h) for the demo data and the tests.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/string.h"
#include "engine/render/mesh.h"

class vzOutStream;

struct vzMeshFileStream {
    bool dynamic = false;
    int32_t stride = 0;
    std::vector<uint8_t> bytes;  // stride x vertex count
};

struct vzMeshFileGeometry {
    std::vector<vzVertexElement> elements;
    int32_t vertexCount = 0;
    std::vector<vzMeshFileStream> streams;
    std::vector<int32_t> indices;
};

struct vzMeshFileParam {
    vzString name;
    int32_t type = 1;
    vzString texture;  // type 1
    std::vector<uint8_t> bytes;  // other types
};

struct vzMeshFileMaterial {
    vzString effect;
    std::vector<vzMeshFileParam> params;
};

struct vzMeshFileBatch {
    int32_t geometry = 0;
    int32_t material = 0;  // -1: none
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    int32_t firstIndex = 0;
    int32_t indexCount = 0;
};

struct vzMeshFilePart {
    vzBox box;
    vzString name;
    std::vector<vzMeshFileBatch> batches;
};

struct vzMeshFileNode {
    vzString name;
    vzVec3 position;
    vzQuat rotation;
    vzVec3 thirdVector;
    vzString secondName;
    int32_t part = 0;
};

struct vzMeshFile {
    int32_t version = 4;
    // The skinned readers' older orders: version 0 writes node i followed by part i's batches
    // (no part list); version 1 writes nodes without their trailing int.
    bool skinnedOrder = false;
    std::vector<vzMeshFileGeometry> geometry;
    std::vector<vzMeshFileMaterial> materials;
    std::vector<vzMeshFilePart> parts;
    std::vector<vzMeshFileNode> nodes;
    std::vector<vzMeshPoint> points;
};

void WriteMesh(vzOutStream& out, const vzMeshFile& file);
// False when the file could not be created.
bool WriteMeshFile(const vzString& fileName, const vzMeshFile& file);

// Little-endian values appended to a stream's bytes.
void AppendFloats(std::vector<uint8_t>& bytes, std::initializer_list<float> values);
// The 36-byte record of a skinned vertex: position, bone index (as a float), normal, uv.
void AppendSkinVertex(std::vector<uint8_t>& bytes, const vzVec3& position, float bone, const vzVec3& normal,
                      const vzVec2& uv);
