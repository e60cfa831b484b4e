// The engine's one 2D drawer: textured sprites, solid rectangles and text, drawn over the scene.
// Quads are written into a dynamic vertex ring and a dynamic index ring (round-robin: a batch
// is appended behind the previous one with a no-overwrite lock; one that would reach the end
// restarts the ring with a discarding lock) already in clip space, so the "World" matrix is the
// identity, and drawn with one of the three sprite shaders.
//
// Callers work in caller units: the virtual screen (SetVirtualSize(800, 600) ... ResetScale())
// mapped onto the current viewport, or viewport pixels while it is off. Texel coordinates get
// half a texel added on every corner, u = (tx + 0.5) / allocated width, so that a sprite drawn at
// whole pixels samples texel centres under Direct3D 9's pixel-centre convention.
//
// Text: one batch per glyph; a caret and a digit 0..7 selects a colour of ColorTable (^0 black,
// ^1 red, ^2 green, ^3 yellow, ^4 blue, ^5 cyan, ^6 magenta, ^7 white), two carets draw one, a
// caret and any other character are hidden, a caret ending the range is drawn and a character 0
// ends the text.
#pragma once

#include <cstdint>

#include "engine/core/math.h"
#include "engine/core/string.h"
#include "engine/render/shader_vars.h"

class vzBufferRing;
class vzFont;
class vzShader;
class vzTexture;
class vzVertexDeclaration;
class vzVideo;

// 2D alignment flags (combinable; top and left move nothing; 2 beats 4, 0x10 beats 0x20).
enum : uint32_t {
    AlignTop = 1,
    AlignVCenter = 2,
    AlignBottom = 4,
    AlignLeft = 8,
    AlignHCenter = 0x10,
    AlignRight = 0x20,
};

// Twelve process-wide named colours; the text escapes index them.
extern vzColour ColorTable[12];

// The sprite shaders ("vzSprite_Solid.VZS", "vzSprite_Alpha.VZS", "vzSprite_Add.VZS"), loaded by
// the first renderer made.
extern vzShader* SpriteShaderSolid;
extern vzShader* SpriteShaderAlpha;
extern vzShader* SpriteShaderAdd;

// 20 bytes: clip-space position, colour 0xAARRGGBB, texture coordinates.
struct vzSpriteVertex {
    float x;
    float y;
    uint32_t colour;
    float u;
    float v;
};
static_assert(sizeof(vzSpriteVertex) == 20);

// Colour components x 255, truncated, the low 8 bits of each, as 0xAARRGGBB.
uint32_t PackSpriteColour(const vzColour& colour);
// The component-wise product.
vzColour MultiplyColor(const vzColour& a, const vzColour& b);

class vzSpriteRenderer : public vzShaderVars {
public:
    static constexpr int32_t kRingVertices = 65536;
    static constexpr int32_t kRingIndices = 65536;

    explicit vzSpriteRenderer(vzVideo* video);
    // Frees the rings, the declaration, the white texture and the sprite shaders it loaded.
    // Must go before its video driver.
    ~vzSpriteRenderer() override;

    void SetVirtualSize(float width, float height);
    void ResetScale();
    // The viewport in caller units (scaled to back-buffer pixels while the virtual screen is on).
    void SetViewport(vzShaderVars* block, const vzRect& rect, float minZ, float maxZ);

    // Batch primitives: Begin, up to n quads, Flush(n). Every drawing call takes a shader; without
    // one (null) it draws with the default 2-D shader, SpriteShaderAlpha.
    void Begin(int32_t n, vzTexture* texture, vzShader* shader);
    void AddQuad(const vzRect& source, const vzVec2& position, const vzColour& colour);
    void AddQuadStretched(const vzRect& source, const vzRect& destination, const vzColour& colour);
    void AddSolidQuad(const vzRect& destination, const vzColour& colour);
    void AddQuadAligned(const vzRect& source, uint32_t spriteFlags, const vzVec2& position, uint32_t screenFlags,
                        const vzColour& colour);
    // m: the 2x2 matrix m0 m1 / m2 m3 applied to the corner offsets (row vectors).
    void AddQuadRotated(const vzRect& source, const vzVec2& centre, const float m[4], const vzColour& colour);
    void Flush(int32_t n);

    // One quad each.
    void DrawSpriteAt(vzTexture* texture, const vzRect& source, const vzVec2& position, const vzColour& colour,
                      vzShader* shader);
    void DrawSpriteStretched(vzTexture* texture, const vzRect& source, const vzRect& destination,
                             const vzColour& colour, vzShader* shader);
    void DrawRect(const vzRect& rect, const vzColour& colour, vzShader* shader);
    void DrawSprite(vzTexture* texture, const vzRect& source, uint32_t spriteFlags, const vzVec2& position,
                    uint32_t screenFlags, const vzColour& colour, vzShader* shader);
    void DrawRectAligned(const vzRect& rect, uint32_t screenFlags, const vzColour& colour, vzShader* shader);
    void DrawSpriteRotated(vzTexture* texture, const vzRect& source, uint32_t spriteFlags, const vzVec2& position,
                           const float m[4], uint32_t screenFlags, const vzColour& colour, vzShader* shader);

    // Text. The range is cut to the string; the text flags have no effect.
    void DrawTextRange(const vzString& text, int32_t start, int32_t count, vzFont* font, const vzVec2& position,
                       const vzColour& colour, vzShader* shader, bool shadow);
    void DrawTextAt(const vzString& text, vzFont* font, const vzVec2& position, const vzColour& colour,
                    vzShader* shader, bool shadow);
    void DrawTextRangeAligned(const vzString& text, int32_t start, int32_t count, vzFont* font, uint32_t textFlags,
                              const vzVec2& position, uint32_t screenFlags, const vzColour& colour, vzShader* shader,
                              bool shadow);
    void DrawText(const vzString& text, vzFont* font, uint32_t textFlags, const vzVec2& position, uint32_t screenFlags,
                  const vzColour& colour, vzShader* shader, bool shadow);

    vzVideo* video = nullptr;
    vzBufferRing* vertexRing = nullptr;
    vzBufferRing* indexRing = nullptr;
    vzVertexDeclaration* declaration = nullptr;
    vzMatrix world;
    uint16_t* indexCursor = nullptr;
    vzSpriteVertex* vertexCursor = nullptr;
    int32_t quadCount = 0;
    vzTexture* texture = nullptr;
    vzShader* shader = nullptr;
    float textureWidth = 0.0f;
    float textureHeight = 0.0f;
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    int32_t worldId = -1;
    int32_t tex0Id = -1;
    vzTexture* whiteTexture = nullptr;
    float virtualWidth = 0.0f;
    float virtualHeight = 0.0f;
    uint8_t virtualOn = 0;

private:
    // Writes quad `quadCount` from four corners (top-left, bottom-left, bottom-right, top-right)
    // in caller units and four texel corners (null: u and v left alone).
    void WriteQuad(const vzVec2 corners[4], const vzVec2* texels, const vzColour& colour);
    vzVec2 ScreenAligned(vzVec2 p, uint32_t screenFlags) const;
    void DrawTextImpl(const vzString& text, int32_t start, int32_t count, vzFont* font, const vzVec2& position,
                      uint32_t screenFlags, const vzColour& colour, vzShader* shader, bool shadow);

    int32_t batchQuads = 0;  // quads Begin locked room for
    uint8_t loadedShaders[3] = {};  // which sprite shaders this renderer loaded
};
