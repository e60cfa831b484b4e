// A video driver that records what the 2D layer asks of it: textures keep the bytes they are
// given, buffers are plain memory with their locks logged, and every indexed draw keeps a copy
// of the vertices and indices it would read.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "engine/render/shader.h"
#include "engine/render/video.h"
#include "tests/support/quiet_video.h"

namespace fakevideo {

// Textures, buffers and shaders here live in plain memory, and the driver hands them out while
// keeping pointers to what it made. A test lets the 2D layer create its resources, bind stream,
// indices and shader, and draw. Each draw then copies what that bound state refers to at that
// moment into a DrawRecord, so a record stays valid after the buffers are refilled or the shader
// gets another texture. The binding calls must therefore come before the draw that depends on
// them.
struct Texture : vzTexture {
    Texture(const vzTextureDesc& d) : desc(d) {}
    float GetWidth() const override { return static_cast<float>(desc.allocWidth); }
    float GetHeight() const override { return static_cast<float>(desc.allocHeight); }
    float GetImageWidth() const override { return static_cast<float>(desc.width); }
    float GetImageHeight() const override { return static_cast<float>(desc.height); }
    int32_t GetFormat() const override { return desc.format; }
    bool UpdateFromMemory(const vzIntRect& r, int32_t level, const void* source, int32_t pitch,
                          int32_t format) override {
        rect = r;
        updateLevel = level;
        updatePitch = pitch;
        updateFormat = format;
        const auto* bytes = static_cast<const uint8_t*>(source);
        // The length is pitch times rows, so the source must hold a full pitch for the last row
        // too. An upload replaces the previous one: pitch 8192 with 32 rows keeps 262144 bytes.
        data.assign(bytes, bytes + static_cast<size_t>(pitch) * static_cast<size_t>(r.bottom - r.top));
        return true;
    }
    // Bytes of pixel (x, y) of a 4-byte-per-pixel upload.
    const uint8_t* Pixel(int32_t x, int32_t y) const {
        // Rows count from the top of the last uploaded rectangle, not of the texture, and x and y
        // must lie inside that upload.
        return &data[static_cast<size_t>(y) * static_cast<size_t>(updatePitch) + static_cast<size_t>(x) * 4];
    }
    vzTextureDesc desc;
    vzIntRect rect;
    // Level and format start at -1 because 0 is a legitimate value for both, so a texture that was
    // never filled can be told apart.
    int32_t updateLevel = -1, updatePitch = 0, updateFormat = -1;
    std::vector<uint8_t> data;
};

using LockRecord = testsupport::LockRecord;
using VertexBuffer = testsupport::MemoryVertexBuffer;
using IndexBuffer = testsupport::MemoryIndexBuffer;
using Declaration = testsupport::ElementsDeclaration;

using Shader = testsupport::QuietShader;

// Six consecutive 4-byte groups would not fit: the five fields make exactly 20 bytes, the size
// DrawIndexed copies per vertex, so fields and vertex layout must change together.
struct SpriteVertex {
    float x, y;
    uint32_t colour;
    float u, v;
};

struct DrawRecord {
    int32_t firstIndex, indexCount, firstVertex, vertexCount, type;
    vzShader* shader;
    vzTexture* texture;  // "Tex0" as the shader sees it
    // The 16 floats of the matrix, or empty when the shader has no "World" variable or that
    // variable points at nothing.
    std::vector<float> world;
    std::vector<SpriteVertex> vertices;
    std::vector<uint16_t> indices;
};

class Video : public testsupport::QuietVideo {
public:
    Video(int32_t w, int32_t h) {
        width = w;
        height = h;
        // Going through the override keeps the viewport rectangle and its integer width and height
        // in step from the start.
        SetViewport(nullptr, vzRect{0, 0, static_cast<float>(w), static_cast<float>(h)}, 0, 1);
    }
    // The shaders belong to whoever asked for them (the sprite renderer frees its own).
    vzTexture* CreateTexture(const vzTextureDesc& desc) override {
        auto* t = new Texture(desc);
        // The list only observes: nothing here deletes the textures, and an entry is usable only
        // while its owner keeps the texture.
        created.push_back(t);
        return t;
    }
    vzShader* CreateShader(const vzString& fileName) override {
        auto* s = new Shader(fileName);
        shaders.push_back(s);
        return s;
    }
    vzVertexBuffer* CreateVertexBuffer(int32_t stride, int32_t count, bool, bool) override {
        // Only the latest vertex buffer is remembered; creating another one replaces the pointer.
        return vb = new VertexBuffer(stride, count);
    }
    vzIndexBuffer* CreateIndexBuffer(int32_t count, int32_t, bool, bool) override {
        return ib = new IndexBuffer(count);
    }
    void SetViewport(vzShaderVars*, const vzRect& rect, float, float) override {
        viewport = rect;
        viewportWidth = static_cast<int32_t>(rect.right - rect.left);
        viewportHeight = static_cast<int32_t>(rect.bottom - rect.top);
    }
    void SetStreamSource(int32_t, vzVertexBuffer* b) override { stream = b; }
    void SetIndices(vzIndexBuffer* b) override { indices = b; }
    void SetVertexDeclaration(vzVertexDeclaration* d) override { declaration = d; }
    void SetShader(vzShader* s, int32_t, uint32_t) override { shader = s; }
    void DrawIndexed(int32_t firstIndex, int32_t indexCount, int32_t firstVertex, int32_t vertexCount,
                     int32_t type) override {
        DrawRecord r{firstIndex, indexCount, firstVertex, vertexCount, type, shader, nullptr, {}, {}, {}};
        const vzShaderVariable* tex = FindShaderVar(shader, ShaderVarId(u"Tex0"));
        r.texture = tex != nullptr ? tex->Texture() : nullptr;
        const vzShaderVariable* world = FindShaderVar(shader, ShaderVarId(u"World"));
        if (world != nullptr && world->pointer != nullptr) {
            const auto* m = static_cast<const float*>(world->pointer);
            r.world.assign(m, m + 16);
        }
        // The casts hold only for buffers made by this driver's own create methods, and both must
        // be bound by now.
        auto* v = static_cast<VertexBuffer*>(stream);
        auto* i = static_cast<IndexBuffer*>(indices);
        for (int32_t k = 0; k < vertexCount; ++k) {
            SpriteVertex sv;
            // The buffer's base is added to the draw's first vertex: base 4, firstVertex 8 and k 1
            // read vertex 13, at byte 260.
            std::memcpy(&sv, &v->memory[static_cast<size_t>(v->base + firstVertex + k) * 20], 20);
            r.vertices.push_back(sv);
        }
        for (int32_t k = 0; k < indexCount; ++k)
            r.indices.push_back(i->memory[static_cast<size_t>(i->base + firstIndex + k)]);
        draws.push_back(r);
    }

    std::vector<Texture*> created;
    std::vector<vzShader*> shaders;
    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
    vzVertexBuffer* stream = nullptr;
    vzIndexBuffer* indices = nullptr;
    vzVertexDeclaration* declaration = nullptr;
    vzShader* shader = nullptr;
    std::vector<DrawRecord> draws;
};

}  // namespace fakevideo
