// The ".VZM" model file writer.
#include "engine/render/mesh_writer.h"

#include <cstring>

#include "engine/core/stream.h"
#include "engine/render/render_file_io.h"

namespace {

// Writes a model description as the byte layout that the mesh loader reads back. WriteMesh goes
// through the sections in the loader's order, each list preceded by its count, and the version and
// skinned order decide which optional fields appear. WriteBatches and WriteNodeFields serve both
// node orders, so the two differ only in how parts and nodes are interleaved. Nothing is checked
// on the way out: counts, strides and indices must already agree. AppendFloats and
// AppendSkinVertex help callers build the raw vertex bytes beforehand.
void WriteBatches(vzOutStream& out, const vzMeshFilePart& part) {
    out.WriteInt(static_cast<int32_t>(part.batches.size()));
    for (const vzMeshFileBatch& b : part.batches) {
        out.WriteInt(b.geometry);
        out.WriteInt(b.material);
        out.WriteInt(b.firstVertex);
        out.WriteInt(b.vertexCount);
        out.WriteInt(b.firstIndex);
        out.WriteInt(b.indexCount);
    }
}

// Field order and sizes must match ReadNodeFields. The part index is left to the caller, because
// the oldest skinned order has none.
void WriteNodeFields(vzOutStream& out, const vzMeshFileNode& node) {
    out.WriteString(node.name);
    vzrender::WriteVec3(out, node.position);
    out.WriteFloat(node.rotation.x);
    out.WriteFloat(node.rotation.y);
    out.WriteFloat(node.rotation.z);
    out.WriteFloat(node.rotation.w);
    vzrender::WriteVec3(out, node.thirdVector);
    out.WriteInt(0);  // not used
    out.WriteString(node.secondName);
}

}  // namespace

// Shifting out the bits gives the same byte order on any host: 1.0f is 0x3F800000 and is appended
// as 00 00 80 3F.
void AppendFloats(std::vector<uint8_t>& bytes, std::initializer_list<float> values) {
    for (float f : values) {
        uint32_t u = 0;
        std::memcpy(&u, &f, 4);
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
    }
}

// Nine floats in a row: position at offset 0, bone at 12, normal at 16, uv at 28. The vertex
// elements and the stride of 36 must describe the same layout.
void AppendSkinVertex(std::vector<uint8_t>& bytes, const vzVec3& p, float bone, const vzVec3& n, const vzVec2& uv) {
    AppendFloats(bytes, {p.x, p.y, p.z, bone, n.x, n.y, n.z, uv.x, uv.y});
}

void WriteMesh(vzOutStream& out, const vzMeshFile& file) {
    const int32_t version = file.version;
    // Three bare characters with no count, so the ints after them start at offset 3.
    out.Write("VZ2", 3);
    out.WriteInt(0);  // not used
    out.WriteInt(3);  // kind: mesh
    out.WriteInt(version);
    out.WriteInt(0);  // not used
    out.WriteString(u"");  // not used

    out.WriteInt(static_cast<int32_t>(file.geometry.size()));
    for (const vzMeshFileGeometry& g : file.geometry) {
        out.WriteInt(static_cast<int32_t>(g.elements.size()));
        for (const vzVertexElement& e : g.elements) {
            out.WriteShort(e.stream);
            out.WriteShort(e.offset);
            out.WriteByte(e.type);
            out.WriteByte(e.method);
            out.WriteByte(e.usage);
            out.WriteByte(e.usageIndex);
        }
        out.WriteInt(g.vertexCount);
        out.WriteInt(static_cast<int32_t>(g.streams.size()));
        for (const vzMeshFileStream& s : g.streams) {
            out.WriteByte(s.dynamic ? 1 : 0);
            out.WriteInt(s.stride);
            // No byte count is stored. The reader works it out as stride times vertex count, so 3
            // vertices of stride 36 need exactly 108 bytes here.
            if (!s.bytes.empty()) out.Write(s.bytes.data(), static_cast<int32_t>(s.bytes.size()));
        }
        out.WriteInt(static_cast<int32_t>(g.indices.size()));
        for (int32_t i : g.indices) out.WriteInt(i);
    }

    out.WriteInt(static_cast<int32_t>(file.materials.size()));
    for (const vzMeshFileMaterial& m : file.materials) {
        out.WriteString(m.effect);
        out.WriteInt(static_cast<int32_t>(m.params.size()));
        for (const vzMeshFileParam& p : m.params) {
            out.WriteString(p.name);
            out.WriteInt(p.type);
            // Must be the same test as in ReadMaterial: type 1 is followed by a texture name, any
            // other type by a byte count and the bytes.
            if (p.type == 1) {
                out.WriteString(p.texture);
            } else {
                out.WriteInt(static_cast<int32_t>(p.bytes.size()));
                if (!p.bytes.empty()) out.Write(p.bytes.data(), static_cast<int32_t>(p.bytes.size()));
            }
        }
    }

    if (file.skinnedOrder && version == 0) {
        out.WriteInt(static_cast<int32_t>(file.nodes.size()));
        for (size_t i = 0; i < file.nodes.size(); ++i) {
            WriteNodeFields(out, file.nodes[i]);
            // A node without a matching part still gets a batch count of 0, which the reader
            // expects. The node's own part field is not written in this order; the reader gives
            // node i part i.
            WriteBatches(out, i < file.parts.size() ? file.parts[i] : vzMeshFilePart{});
        }
    } else {
        out.WriteInt(static_cast<int32_t>(file.parts.size()));
        for (const vzMeshFilePart& part : file.parts) {
            // Version 4 adds the box and version 3 the name; below that a part is only its
            // batches.
            if (version >= 4) {
                vzrender::WriteVec3(out, part.box.centre);
                vzrender::WriteVec3(out, part.box.halfExtents);
            }
            if (version >= 3) out.WriteString(part.name);
            WriteBatches(out, part);
        }
        out.WriteInt(static_cast<int32_t>(file.nodes.size()));
        for (const vzMeshFileNode& node : file.nodes) {
            WriteNodeFields(out, node);
            out.WriteInt(node.part);
            // The opposite of this condition, skinned order at version 1, ends a node at its part
            // index, as the reader's trailing test expects.
            if (!file.skinnedOrder || version >= 2) out.WriteInt(0);  // not used
        }
    }

    out.WriteInt(static_cast<int32_t>(file.points.size()));
    for (const vzMeshPoint& p : file.points) {
        out.WriteString(p.name);
        vzrender::WriteVec3(out, p.position);
        vzrender::WriteVec3(out, p.direction);
    }
}

bool WriteMeshFile(const vzString& fileName, const vzMeshFile& file) {
    vzFileWriter writer(fileName);
    if (!writer.IsOpen()) return false;
    WriteMesh(writer, file);
    return true;
}
