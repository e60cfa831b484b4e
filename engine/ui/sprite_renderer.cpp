/*
 * Sprites, solid rectangles and text all become coloured quads here, written into shared vertex
 * and index rings and drawn through the video. A batch runs in a fixed order: Begin picks texture
 * and shader, reads the viewport and locks room for n quads, the Add functions compute corners and
 * texels for WriteQuad, and Flush unlocks the rings and issues the draw. The Draw functions wrap
 * that sequence for a single sprite or rectangle, and text repeats it for each glyph. The members
 * set by Begin are the only link between the steps, so batches cannot be nested.
 */
#include "engine/ui/sprite_renderer.h"

#include <algorithm>
#include <cstring>

#include "engine/core/logger.h"
#include "engine/render/render_device.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/render/texture_file.h"
#include "engine/render/video.h"
#include "engine/ui/font.h"

// The order matters because kEscapeColours refers to these entries by index: ^3 picks entry 8,
// yellow. Entry 0 has to stay white, since text starts with it and multiplies it by the caller's
// colour.
vzColour ColorTable[12] = {
    {1.0f, 1.0f, 1.0f, 1.0f}, {0.75f, 0.75f, 0.75f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}, {0.25f, 0.25f, 0.25f, 1.0f},
    {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f},    {0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f},
    {1.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.0f, 1.0f},    {0.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f},
};

// These handles are shared by all renderers. The constructor that finds one null loads it and
// becomes its owner. SpriteShaderAlpha also serves as the default in Begin.
vzShader* SpriteShaderSolid = nullptr;
vzShader* SpriteShaderAlpha = nullptr;
vzShader* SpriteShaderAdd = nullptr;

namespace {

constexpr char16_t kCaret = u'^';
// ColorTable entries of the escapes ^0..^7.
constexpr int32_t kEscapeColours[8] = {4, 5, 6, 8, 7, 10, 9, 0};

// Scales 0..1 to a byte, dropping the fraction: 0.5 gives 127. Values outside that range wrap
// instead of saturating, so 2.0 becomes 510 and leaves 254.
uint32_t ComponentBits(float c) {
    // The bounds keep the conversion to int32_t defined; the upper one is the largest float below
    // 2^31.
    const float v = std::clamp(c * 255.0f, -2147483648.0f, 2147483520.0f);
    return static_cast<uint32_t>(static_cast<int32_t>(v)) & 0xFFu;
}

// Pointers to the globals let the constructor fill them and the destructor clear them by index.
// This array, the file names and loadedShaders must keep the same order.
vzShader** const kSpriteShaders[3] = {&SpriteShaderSolid, &SpriteShaderAlpha, &SpriteShaderAdd};
const char16_t* const kSpriteShaderFiles[3] = {u"vzSprite_Solid.VZS", u"vzSprite_Alpha.VZS", u"vzSprite_Add.VZS"};

}  // namespace

// Alpha goes in the top byte, then red, green and blue: opaque red packs to 0xFFFF0000.
uint32_t PackSpriteColour(const vzColour& c) {
    return (ComponentBits(c.a) << 24) | (ComponentBits(c.r) << 16) | (ComponentBits(c.g) << 8) | ComponentBits(c.b);
}

// Multiplies component by component, alpha included, so white leaves the other colour unchanged.
vzColour MultiplyColor(const vzColour& a, const vzColour& b) {
    return vzColour{a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// ---------------------------------------------------------------------------------------------

vzSpriteRenderer::vzSpriteRenderer(vzVideo* video_) : video(video_) {
    // Without a video nothing is created. Begin then leaves both cursors null, which turns
    // WriteQuad and Flush into no-ops.
    if (video == nullptr) {
        return;
    }
    const bool hardware = (video->flags & vzVideo::FlagHardwareVertexProcessing) != 0;
    vertexRing = video->CreateVertexRing(static_cast<int32_t>(sizeof(vzSpriteVertex)), kRingVertices, hardware);
    indexRing = video->CreateIndexRing(kRingIndices, kRingVertices, hardware);
    if (vertexRing == nullptr || vertexRing->buffer == nullptr || indexRing == nullptr ||
        indexRing->buffer == nullptr) {
        LogPrintLevel1("vzSpriteRenderer: no vertex or index ring");
    }
    // The byte offsets 0, 8 and 12 have to match the layout of vzSpriteVertex, so a change to that
    // struct needs a change here.
    declaration = video->CreateVertexDeclaration(
        {vzVertexElement{0, 0, 1, 0, 0, 0}, vzVertexElement{0, 8, 4, 0, 10, 0}, vzVertexElement{0, 12, 1, 0, 5, 0}});
    world = IdentityMatrix;

    for (int32_t i = 0; i < 3; ++i) {
        vzShader*& handle = *kSpriteShaders[i];
        if (handle == nullptr) {
            handle = video->CreateShader(kSpriteShaderFiles[i]);
            if (handle != nullptr) {
                handle->SetParent(this);
                // Marks this renderer as the owner; a handle that was already set stays unmarked
                // and is left alone by this destructor.
                loadedShaders[i] = 1;
            }
        }
    }

    worldId = Declare(u"World", kShaderVarMatrix, false);
    tex0Id = Declare(u"Tex0", kShaderVarTexture, false);

    // A single white texel gives solid rectangles something to sample, so they take the same path
    // as sprites.
    vzTextureDesc desc;
    desc.format = kPixelR8G8B8;
    desc.kind = 0;
    desc.width = desc.height = desc.allocWidth = desc.allocHeight = 1;
    desc.mipLevels = 1;
    whiteTexture = video->CreateTexture(desc);
    if (whiteTexture != nullptr) {
        const uint8_t white[3] = {255, 255, 255};
        whiteTexture->UpdateFromMemory(vzIntRect{0, 0, 1, 1}, 0, white, 3, kPixelR8G8B8);
    }
    virtualOn = 0;
}

vzSpriteRenderer::~vzSpriteRenderer() {
    for (int32_t i = 0; i < 3; ++i) {
        vzShader*& handle = *kSpriteShaders[i];
        // Only shaders loaded by this object are deleted. Clearing the global lets a renderer
        // created later load the file again.
        if (loadedShaders[i] != 0 && handle != nullptr) {
            delete handle;
            handle = nullptr;
        }
    }
    delete whiteTexture;
    delete declaration;
    delete vertexRing;
    delete indexRing;
}

// The new size is picked up by the next Begin or SetViewport; a batch already begun keeps the half
// sizes it computed.
void vzSpriteRenderer::SetVirtualSize(float width, float height) {
    virtualWidth = width;
    virtualHeight = height;
    virtualOn = 1;
}

void vzSpriteRenderer::ResetScale() { virtualOn = 0; }

void vzSpriteRenderer::SetViewport(vzShaderVars* block, const vzRect& rect, float minZ, float maxZ) {
    if (video == nullptr) return;
    vzRect r = rect;
    // The rectangle is in virtual units and is scaled to pixels: with a video 1920 wide and a
    // virtual width of 640, left 100 becomes 300. A zero virtual size skips the scaling, which
    // would divide by it.
    if (virtualOn != 0 && virtualWidth != 0.0f && virtualHeight != 0.0f) {
        const float sx = static_cast<float>(video->width) / virtualWidth;
        const float sy = static_cast<float>(video->height) / virtualHeight;
        r.left *= sx;
        r.right *= sx;
        r.top *= sy;
        r.bottom *= sy;
    }
    video->SetViewport(block, r, minZ, maxZ);
}

// ---------------------------------------------------------------------------------------------

void vzSpriteRenderer::Begin(int32_t n, vzTexture* textureObject, vzShader* shader_) {
    texture = textureObject != nullptr ? textureObject->GetBaseTexture() : nullptr;
    // The device draws nothing without a shader: a caller that names none gets the default one.
    shader = shader_ != nullptr ? shader_ : SpriteShaderAlpha;
    // WriteQuad divides texel coordinates by these sizes. They are 0 without a texture, so such a
    // batch may only take solid quads.
    textureWidth = texture != nullptr ? texture->GetWidth() : 0.0f;
    textureHeight = texture != nullptr ? texture->GetHeight() : 0.0f;
    // Cleared before the early return below, so a batch that fails to lock cannot write through
    // old pointers.
    indexCursor = nullptr;
    vertexCursor = nullptr;
    quadCount = 0;
    batchQuads = 0;
    if (video == nullptr) {
        return;
    }

    // The viewport is read once per batch, so it has to be set before Begin.
    const vzRect& vp = video->viewport;
    halfWidth = (vp.right - vp.left) * 0.5f;
    halfHeight = (vp.bottom - vp.top) * 0.5f;
    if (virtualOn != 0) {
        // Converts half the viewport from pixels to virtual units: 640 virtual on 1920 real with a
        // viewport 960 wide gives 640 / 1920 * 480 = 160.
        halfWidth = video->width != 0 ? virtualWidth / static_cast<float>(video->width) * halfWidth : 0.0f;
        halfHeight = video->height != 0 ? virtualHeight / static_cast<float>(video->height) * halfHeight : 0.0f;
    }

    batchQuads = std::max(n, 0);
    if (batchQuads > 0 && indexRing != nullptr && vertexRing != nullptr) {
        indexCursor = static_cast<uint16_t*>(indexRing->LockNext(6 * batchQuads));
        vertexCursor = static_cast<vzSpriteVertex*>(vertexRing->LockNext(4 * batchQuads));
    }
    quadCount = 0;
}

// Corners and texels come in the same order: top left, bottom left, bottom right, top right. The
// two triangles are 0-2-1 and 0-3-2, sharing the diagonal from corner 0 to corner 2.
void vzSpriteRenderer::WriteQuad(const vzVec2 corners[4], const vzVec2* texels, const vzColour& colour) {
    // Quads beyond the number reserved in Begin are dropped, because the locked range has no room
    // for them.
    if (indexCursor == nullptr || vertexCursor == nullptr || quadCount >= batchQuads) {
        return;
    }
    const int32_t k = quadCount++;
    // Indices restart at 0 in each batch, which is why Flush passes the ring position to SetBase.
    // Being 16 bits wide, they can address at most 16384 quads per batch.
    const uint16_t base = static_cast<uint16_t>(4 * k);
    uint16_t* idx = indexCursor + 6 * k;
    idx[0] = base;
    idx[1] = static_cast<uint16_t>(base + 2);
    idx[2] = static_cast<uint16_t>(base + 1);
    idx[3] = base;
    idx[4] = static_cast<uint16_t>(base + 3);
    idx[5] = static_cast<uint16_t>(base + 2);
    const uint32_t packed = PackSpriteColour(colour);
    vzSpriteVertex* v = vertexCursor + 4 * k;
    for (int32_t i = 0; i < 4; ++i) {
        // Maps viewport units to -1..1 with y pointing up. With halfWidth 400, x = 0, 400 and 800
        // become -1, 0 and 1.
        v[i].x = corners[i].x / halfWidth - 1.0f;
        v[i].y = 1.0f - corners[i].y / halfHeight;
        v[i].colour = packed;
        if (texels != nullptr) {
            // The half texel puts whole texel coordinates on texel centres: texel 10 of a texture
            // 256 wide becomes 10.5 / 256.
            v[i].u = (texels[i].x + 0.5f) / textureWidth;
            v[i].v = (texels[i].y + 0.5f) / textureHeight;
        } else {
            // Solid quads sample the middle of the texture, which is the centre of the only texel
            // in whiteTexture.
            v[i].u = 0.5f;
            v[i].v = 0.5f;
        }
    }
}

// Draws at natural size: one source texel covers one unit, so the quad takes its width and height
// from the source rectangle.
void vzSpriteRenderer::AddQuad(const vzRect& s, const vzVec2& p, const vzColour& colour) {
    const float w = s.right - s.left;
    const float h = s.bottom - s.top;
    const vzVec2 corners[4] = {{p.x, p.y}, {p.x, p.y + h}, {p.x + w, p.y + h}, {p.x + w, p.y}};
    const vzVec2 texels[4] = {{s.left, s.top}, {s.left, s.bottom}, {s.right, s.bottom}, {s.right, s.top}};
    WriteQuad(corners, texels, colour);
}

void vzSpriteRenderer::AddQuadStretched(const vzRect& s, const vzRect& d, const vzColour& colour) {
    const vzVec2 corners[4] = {{d.left, d.top}, {d.left, d.bottom}, {d.right, d.bottom}, {d.right, d.top}};
    const vzVec2 texels[4] = {{s.left, s.top}, {s.left, s.bottom}, {s.right, s.bottom}, {s.right, s.top}};
    WriteQuad(corners, texels, colour);
}

void vzSpriteRenderer::AddSolidQuad(const vzRect& d, const vzColour& colour) {
    const vzVec2 corners[4] = {{d.left, d.top}, {d.left, d.bottom}, {d.right, d.bottom}, {d.right, d.top}};
    WriteQuad(corners, nullptr, colour);
}

// Moves a position from the chosen viewport edge or centre to top-left coordinates. In a viewport
// 800 wide, x = -20 with AlignRight gives 780. Centre wins if both flags of an axis are set; left
// and top add nothing.
vzVec2 vzSpriteRenderer::ScreenAligned(vzVec2 p, uint32_t flags) const {
    if (flags & AlignVCenter) {
        p.y += halfHeight;
    } else if (flags & AlignBottom) {
        p.y += 2.0f * halfHeight;
    }
    if (flags & AlignHCenter) {
        p.x += halfWidth;
    } else if (flags & AlignRight) {
        p.x += 2.0f * halfWidth;
    }
    return p;
}

namespace {
// Turns an anchor point on the sprite into its top-left corner. Together with ScreenAligned, a
// sprite 64 wide centred both ways at x = 0 in a viewport 800 wide starts at 0 - 32 + 400 = 368.
vzVec2 SpriteAligned(vzVec2 p, uint32_t flags, float w, float h) {
    if (flags & AlignVCenter) {
        p.y -= h * 0.5f;
    } else if (flags & AlignBottom) {
        p.y -= h;
    }
    if (flags & AlignHCenter) {
        p.x -= w * 0.5f;
    } else if (flags & AlignRight) {
        p.x -= w;
    }
    return p;
}
}  // namespace

void vzSpriteRenderer::AddQuadAligned(const vzRect& s, uint32_t spriteFlags, const vzVec2& position,
                                      uint32_t screenFlags, const vzColour& colour) {
    const vzVec2 p =
        ScreenAligned(SpriteAligned(position, spriteFlags, s.right - s.left, s.bottom - s.top), screenFlags);
    AddQuad(s, p, colour);
}

// The quad is centred on c and sized by the texture's image; s only selects the texels. Offsets
// are multiplied as row vectors, so m = {0, 1, -1, 0} sends (10, 0) to (0, 10), a clockwise
// quarter turn on screen.
void vzSpriteRenderer::AddQuadRotated(const vzRect& s, const vzVec2& c, const float m[4], const vzColour& colour) {
    const float w = texture != nullptr ? texture->GetImageWidth() : 0.0f;
    const float h = texture != nullptr ? texture->GetImageHeight() : 0.0f;
    const vzVec2 offsets[4] = {{-w / 2, -h / 2}, {-w / 2, h / 2}, {w / 2, h / 2}, {w / 2, -h / 2}};
    vzVec2 corners[4];
    for (int32_t i = 0; i < 4; ++i) {
        const vzVec2& o = offsets[i];
        corners[i] = vzVec2{c.x + o.x * m[0] + o.y * m[2], c.y + o.x * m[1] + o.y * m[3]};
    }
    const vzVec2 texels[4] = {{s.left, s.top}, {s.left, s.bottom}, {s.right, s.bottom}, {s.right, s.top}};
    WriteQuad(corners, texels, colour);
}

// n must be the number of quads really written: it is limited to what Begin reserved, not to
// quadCount.
void vzSpriteRenderer::Flush(int32_t n) {
    n = std::clamp(n, 0, batchQuads);
    // Remembered now because the cursors are cleared before the decision to draw.
    const bool locked = indexCursor != nullptr && vertexCursor != nullptr;
    if (indexRing != nullptr && indexRing->buffer != nullptr && indexCursor != nullptr) {
        indexRing->buffer->Unlock();
        // SetBase needs the start of this batch, so it comes before the position moves on. The
        // position advances by the n quads used, not by the number reserved.
        indexRing->buffer->SetBase(indexRing->position);
        indexRing->position += 6 * n;
    }
    if (vertexRing != nullptr && vertexRing->buffer != nullptr && vertexCursor != nullptr) {
        vertexRing->buffer->Unlock();
        vertexRing->buffer->SetBase(vertexRing->position);
        vertexRing->position += 4 * n;
    }
    indexCursor = nullptr;
    vertexCursor = nullptr;
    batchQuads = 0;
    // This test comes after the unlocking, so an empty batch still releases its buffers.
    if (!locked || n == 0) {
        return;
    }
    SetTexture(tex0Id, texture);
    SetMatrix(worldId, &world.m[0][0]);
    video->SetStreamSource(0, static_cast<vzVertexBuffer*>(vertexRing->buffer));
    video->SetIndices(static_cast<vzIndexBuffer*>(indexRing->buffer));
    video->SetVertexDeclaration(declaration);
    video->SetShader(shader, 0, 0);
    video->DrawIndexed(0, 6 * n, 0, 4 * n, 4);
}

// ---------------------------------------------------------------------------------------------

void vzSpriteRenderer::DrawSpriteAt(vzTexture* t, const vzRect& source, const vzVec2& position, const vzColour& colour,
                                    vzShader* s) {
    // With no texture the cached size would be 0 and WriteQuad would divide by it.
    if (t == nullptr) return;
    Begin(1, t, s);
    AddQuad(source, position, colour);
    Flush(1);
}

void vzSpriteRenderer::DrawSpriteStretched(vzTexture* t, const vzRect& source, const vzRect& destination,
                                           const vzColour& colour, vzShader* s) {
    if (t == nullptr) return;
    Begin(1, t, s);
    AddQuadStretched(source, destination, colour);
    Flush(1);
}

void vzSpriteRenderer::DrawRect(const vzRect& rect, const vzColour& colour, vzShader* s) {
    Begin(1, whiteTexture, s);
    AddSolidQuad(rect, colour);
    Flush(1);
}

void vzSpriteRenderer::DrawSprite(vzTexture* t, const vzRect& source, uint32_t spriteFlags, const vzVec2& position,
                                  uint32_t screenFlags, const vzColour& colour, vzShader* s) {
    if (t == nullptr) return;
    Begin(1, t, s);
    AddQuadAligned(source, spriteFlags, position, screenFlags, colour);
    Flush(1);
}

void vzSpriteRenderer::DrawRectAligned(const vzRect& rect, uint32_t screenFlags, const vzColour& colour, vzShader* s) {
    Begin(1, whiteTexture, s);
    // Both corners get the same shift, so the rectangle keeps its size.
    const vzVec2 a = ScreenAligned(vzVec2{rect.left, rect.top}, screenFlags);
    const vzVec2 b = ScreenAligned(vzVec2{rect.right, rect.bottom}, screenFlags);
    AddSolidQuad(vzRect{a.x, a.y, b.x, b.y}, colour);
    Flush(1);
}

void vzSpriteRenderer::DrawSpriteRotated(vzTexture* t, const vzRect& source, uint32_t spriteFlags,
                                         const vzVec2& position, const float m[4], uint32_t screenFlags,
                                         const vzColour& colour, vzShader* s) {
    if (t == nullptr) return;
    Begin(1, t, s);
    // Read after Begin, which has replaced the member texture with the base texture that
    // AddQuadRotated also measures.
    const float w = texture != nullptr ? texture->GetImageWidth() : 0.0f;
    const float h = texture != nullptr ? texture->GetImageHeight() : 0.0f;
    const vzVec2 p = ScreenAligned(SpriteAligned(position, spriteFlags, w, h), screenFlags);
    AddQuadRotated(source, p, m, colour);
    Flush(1);
}

// ---------------------------------------------------------------------------------------------

void vzSpriteRenderer::DrawTextImpl(const vzString& text, int32_t start, int32_t count, vzFont* font,
                                    const vzVec2& position, uint32_t screenFlags, const vzColour& colour, vzShader* s,
                                    bool shadow) {
    if (count == 0 || font == nullptr) {
        return;
    }
    // The range is cut to the string, so no text can read past its end.
    const int64_t length = static_cast<int64_t>(text.size());
    const int64_t first = std::clamp<int64_t>(start, 0, length);
    // The sum is done in 64 bits so it cannot overflow. Start -2 with count 5 gives the range 0 to
    // 3, and a negative count gives an empty one.
    const int64_t end = std::clamp<int64_t>(static_cast<int64_t>(start) + std::max(count, 0), first, length);
    // Glyph rectangles include the margin, so the pen starts that much earlier to bring the
    // visible character to the requested position.
    vzVec2 pen{position.x - font->marginX, position.y - font->marginY};
    vzColour current = ColorTable[0];
    // The shadow ignores the escape colours but fades with the caller's alpha.
    const vzColour shadowColour{0.0f, 0.0f, 0.0f, colour.a * 0.5f};
    for (int64_t i = first; i < end;) {
        char16_t c = text[static_cast<size_t>(i)];
        if (c == 0) {
            break;
        }
        // A caret at the very end of the range has no partner and is drawn as an ordinary
        // character.
        if (c == kCaret && i + 1 < end) {
            const char16_t next = text[static_cast<size_t>(i + 1)];
            i += 2;
            if (next >= u'0' && next <= u'7') {
                current = ColorTable[kEscapeColours[next - u'0']];
                continue;
            }
            // An unknown escape hides both characters: a^zb shows ab. For ^^ the loop falls
            // through with c still a caret, so one caret is drawn.
            if (next != kCaret) {
                continue;
            }
        } else {
            ++i;
        }
        float r[4];
        float advance = 0.0f;
        vzTexture* glyphTexture = nullptr;
        font->GetGlyph(c, r, advance, glyphTexture);
        // A character without a texture still moves the pen, keeping the spacing of what follows.
        if (glyphTexture == nullptr) {
            pen.x += advance;
            continue;
        }
        const vzRect source{
            static_cast<float>(static_cast<int32_t>(r[0])), static_cast<float>(static_cast<int32_t>(r[1])),
            static_cast<float>(static_cast<int32_t>(r[2])), static_cast<float>(static_cast<int32_t>(r[3]))};
        const int32_t n = shadow ? 2 : 1;
        // Each glyph gets its own batch because glyphs may live in different textures and a batch
        // binds only one.
        Begin(n, glyphTexture, s);
        if (shadow) {
            // Written before the glyph so that the glyph is drawn over its shadow.
            AddQuadAligned(source, AlignTop | AlignLeft, vzVec2{pen.x + 5.0f, pen.y + 2.0f}, screenFlags, shadowColour);
        }
        AddQuadAligned(source, AlignTop | AlignLeft, pen, screenFlags, MultiplyColor(current, colour));
        pen.x += advance;
        Flush(n);
    }
}

void vzSpriteRenderer::DrawTextRange(const vzString& text, int32_t start, int32_t count, vzFont* font,
                                     const vzVec2& position, const vzColour& colour, vzShader* s, bool shadow) {
    // Passing 0 as screen flags makes ScreenAligned return the position unchanged, measured from
    // the viewport's top left.
    DrawTextImpl(text, start, count, font, position, 0, colour, s, shadow);
}

void vzSpriteRenderer::DrawTextAt(const vzString& text, vzFont* font, const vzVec2& position, const vzColour& colour,
                                  vzShader* s, bool shadow) {
    DrawTextImpl(text, 0, static_cast<int32_t>(text.size()), font, position, 0, colour, s, shadow);
}

void vzSpriteRenderer::DrawTextRangeAligned(const vzString& text, int32_t start, int32_t count, vzFont* font,
                                            uint32_t /*textFlags*/, const vzVec2& position, uint32_t screenFlags,
                                            const vzColour& colour, vzShader* s, bool shadow) {
    DrawTextImpl(text, start, count, font, position, screenFlags, colour, s, shadow);
}

void vzSpriteRenderer::DrawText(const vzString& text, vzFont* font, uint32_t textFlags, const vzVec2& position,
                                uint32_t screenFlags, const vzColour& colour, vzShader* s, bool shadow) {
    // The screen flags shift the starting point by the viewport size only; the width of the text
    // plays no part.
    DrawTextRangeAligned(text, 0, static_cast<int32_t>(text.size()), font, textFlags, position, screenFlags, colour, s,
                         shadow);
}
