/*
 * Creates, binds and deletes the driver objects behind effects that write their own geometry. The
 * owner calls Create once, asks DrawsIn before laying or drawing anything, and then calls Draw for
 * each range.
 */
#include "game/effects/strip_buffers.h"

#include "engine/render/shader.h"
#include "engine/render/shader_vars.h"
#include "engine/render/texture.h"
#include "game/effects/vertex_layout.h"

vzStripBuffers::~vzStripBuffers() {
    delete shader;
    delete texture;
    delete indices;
    delete vertices;
    delete declaration;
}

void vzStripBuffers::Create(vzVideo* driver, vzShaderVars& vars, int32_t tex0Id,
                            const std::vector<vzVertexElement>& elements, int32_t vertexSize, int32_t vertexCount,
                            int32_t indexCount, const vzString& textureName, const vzString& shaderName) {
    video = driver;
    // Without a driver every pointer stays null, so DrawsIn returns false and the destructor has
    // nothing to delete.
    if (video == nullptr) return;
    const bool hardware = (video->flags & vzVideo::FlagHardwareVertexProcessing) != 0;
    declaration = video->CreateVertexDeclaration(elements);
    vertices = video->CreateVertexBuffer(vertexSize, vertexCount, true, hardware);
    indices = video->CreateIndexBuffer(indexCount, vertexCount, true, hardware);
    texture = video->GetTexture(textureName);
    vars.SetTexture(tex0Id, texture);
    shader = video->CreateShader(shaderName);
    if (shader != nullptr) shader->SetParent(&vars);
}

// Asks about style 0, the same style Draw passes to SetShader.
bool vzStripBuffers::DrawsIn(uint32_t passMask) const {
    return shader != nullptr && (shader->GetPassMask(0) & passMask) != 0;
}

// Tests nothing itself. A true DrawsIn is enough for the driver pointer, since a shader exists
// only if Create had a driver.
void vzStripBuffers::Draw(int32_t pass, int32_t indexStart, int32_t indexCount, int32_t vertexStart,
                          int32_t vertexCount) const {
    video->SetStreamSource(0, vertices);
    video->SetIndices(indices);
    video->SetVertexDeclaration(declaration);
    video->SetShader(shader, pass, 0);
    video->DrawIndexed(indexStart, indexCount, vertexStart, vertexCount, vzvertex::kTriangleList);
}
