// The engine's 2D drawing and text measuring (see ui_draw.h).
#include "engine/main/ui_draw.h"

#include <algorithm>

#include "engine/core/language.h"
#include "engine/main/engine.h"
#include "engine/main/gui_console.h"
#include "engine/render/texture_file.h"
#include "engine/render/video.h"
#include "engine/ui/font.h"
#include "engine/ui/sprite_renderer.h"

vzSpriteRenderer* CreateSpriteRenderer(vzVideo* video) {
    return video != nullptr ? new vzSpriteRenderer(video) : nullptr;
}

void DestroySpriteRenderer(vzSpriteRenderer* renderer) { delete renderer; }

vzFont* CreateDefaultFont(vzVideo* video) {
    if (video == nullptr) return nullptr;
    RegisterFontFile(u"Fonts\\HUD Font.TTF");
    // The lookup can come back null for the key, so the pointer is tested before it is read.
    const vzString* face = vzLanguages::Instance().Get(555662);
    return CreateFontFromSets(video, 31, face != nullptr ? *face : vzString(), 12, true, 0.25f, 2.0f,
                              vzColour{1.0f, 1.0f, 1.0f, 1.0f}, vzColour{0.0f, 0.0f, 0.0f, 1.0f});
}

void DestroyFont(vzFont* font) { delete font; }

float MeasureText(vzFont* font, const vzString& text) { return font != nullptr ? font->MeasureText(text) : 0.0f; }

float FontHeight(vzFont* font) { return font != nullptr ? static_cast<float>(font->size) : 0.0f; }

int32_t CharsInWidth(vzFont* font, const vzString& text, float width, int32_t start, int32_t count) {
    // Without a font nothing can be measured, so the whole range counts as fitting: start 5 with
    // count 10 answers 15.
    if (font == nullptr) return start + count;
    return font->CharsInWidth(text, width, start, count);
}

vzTexture* LoadTexture(vzVideo* video, const vzString& name) {
    return video != nullptr ? video->GetTexture(name) : nullptr;
}

void ReleaseTexture(vzTexture* texture) { delete texture; }

void DrawOverlayText(vzEngine& engine, const vzString& text, float y) {
    if (engine.spriteRenderer == nullptr || engine.defaultFont == nullptr) return;
    engine.spriteRenderer->DrawText(text, engine.defaultFont, AlignTop | AlignRight, vzVec2{-180.0f, y},
                                    AlignTop | AlignRight, vzColour{1.0f, 1.0f, 1.0f, 1.0f}, SpriteShaderAlpha, true);
}

void DrawConsole(vzEngine& engine, vzGUIConsole& console) {
    vzSpriteRenderer* sprites = engine.spriteRenderer;
    vzVideo* video = engine.video;
    vzFont* font = engine.defaultFont;
    if (sprites == nullptr || video == nullptr) return;

    const float open = console.openAmount;
    const vzRect& view = video->viewport;
    // The console slides down from above the view. With a viewport from 0 to 600 and open at 0.25,
    // shift is 450 and the area runs from -450 to 150, so only its lowest quarter shows.
    const float shift = (1.0f - open) * (view.bottom - view.top);
    const vzRect area{view.left, view.top - shift, view.right, view.bottom - shift};
    if (console.background != nullptr) {
        const vzRect source{0.0f, 0.0f, console.background->GetWidth(), console.background->GetHeight()};
        // The background's alpha grows from 0.3 when closed to 1 when fully open; half open gives
        // 0.65.
        sprites->DrawSpriteStretched(console.background, source, area, vzColour{1.0f, 1.0f, 1.0f, 0.3f + 0.7f * open},
                                     SpriteShaderAlpha);
    }
    // The background is drawn even without a font; everything below depends on measured text.
    if (font == nullptr) return;

    const vzColour white{1.0f, 1.0f, 1.0f, 1.0f};
    const float height = FontHeight(font);
    // The prompt hangs two text heights above the area's lower edge, so it and the lines placed
    // from it slide with the console.
    const float promptY = area.bottom - 2.0f * height;
    vzString prompt;
    FormatString(prompt, "> %s", console.inputLine.text);
    sprites->DrawText(prompt, font, AlignTop | AlignLeft, vzVec2{10.0f, promptY}, AlignTop | AlignLeft, white,
                      SpriteShaderAlpha, true);
    // The cursor is a separate text placed by the prompt's measured width, so the prompt does not
    // move when it blinks.
    if (console.blink > 0.0f)
        sprites->DrawText(u"_", font, AlignTop | AlignLeft, vzVec2{10.0f + font->MeasureText(prompt), promptY},
                          AlignTop | AlignLeft, white, SpriteShaderAlpha, true);

    // Lines, newest first, going up from the prompt; each wrapped to the width.
    const float width = static_cast<float>(video->width - 20);
    const float lineStep = height + 2.0f;
    float bottom = promptY;
    std::vector<std::pair<int32_t, int32_t>> pieces;
    for (const vzString& line : console.lines) {
        // bottom only moves up. Once it has passed the area's top, all older lines would lie above
        // the console, so they are not even measured.
        if (bottom < area.top) break;
        pieces.clear();
        const int32_t length = line.Length();
        int32_t start = 0;
        // The body runs at least once, so an empty line still takes a row: end is forced to 1, cut
        // back to the length 0, and the piece (0, 0) is stored. Forcing one character also keeps
        // the loop moving when the width is too small for any.
        do {
            int32_t end = font->CharsInWidth(line, width, start, length - start);
            if (end <= start) end = start + 1;  // at least one character per piece
            end = std::min(end, length);
            pieces.emplace_back(start, end - start);
            start = end;
        } while (start < length);
        // The pieces are stored from the top down, so drawing starts as many rows above bottom as
        // there are pieces. With a font size of 12 the step is 14, and three pieces start 42 units
        // higher.
        float y = bottom - lineStep * static_cast<float>(pieces.size());
        for (const auto& piece : pieces) {
            sprites->DrawTextRange(line, piece.first, piece.second, font, vzVec2{10.0f, y}, white, SpriteShaderAlpha,
                                   true);
            y += lineStep;
        }
        bottom -= lineStep * static_cast<float>(pieces.size());
    }
}

void DrawScreenText(vzEngine& engine, const vzString& text, float x, float y, uint32_t align, const vzColour& colour) {
    if (engine.spriteRenderer == nullptr || engine.defaultFont == nullptr) return;
    // The virtual size is meant for this one text, so ResetScale has to follow on the way out;
    // keep the early return above this call.
    engine.spriteRenderer->SetVirtualSize(800.0f, 600.0f);
    engine.spriteRenderer->DrawText(text, engine.defaultFont, align, vzVec2{x, y}, AlignTop | AlignLeft, colour,
                                    SpriteShaderAlpha, true);
    engine.spriteRenderer->ResetScale();
}

// Uploads one picture and shows it at once. It begins, ends and presents a scene of its own, so it
// belongs outside any other scene.
void DrawMovieFrame(vzEngine& engine, const uint8_t* rgba, int32_t width, int32_t height, vzTexture*& texture) {
    vzVideo* video = engine.video;
    if (video == nullptr || rgba == nullptr || width <= 0 || height <= 0) return;
    // The texture is reused while the picture size stays the same. On a change the caller's
    // pointer is cleared right after the delete, so a failed creation below leaves it null and not
    // dangling.
    if (texture != nullptr &&
        (texture->GetWidth() != static_cast<float>(width) || texture->GetHeight() != static_cast<float>(height))) {
        delete texture;
        texture = nullptr;
    }
    if (texture == nullptr) {
        vzTextureDesc desc;
        desc.format = kPixelA8R8G8B8;
        desc.width = desc.allocWidth = width;
        desc.height = desc.allocHeight = height;
        desc.mipLevels = 1;
        texture = video->CreateTexture(desc);
        if (texture == nullptr) return;
    }
    // R G B A bytes to the A8R8G8B8 layout (B G R A in memory).
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // Swaps the first and third byte of each pixel and makes it opaque: 10 20 30 40 becomes 30 20
    // 10 255, so the movie's own alpha is dropped.
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = rgba[i + 2];
        pixels[i + 1] = rgba[i + 1];
        pixels[i + 2] = rgba[i];
        pixels[i + 3] = 255;
    }
    // The engine's renderer, made here when the loop has not begun yet (BeginLoop keeps it).
    if (engine.spriteRenderer == nullptr) engine.spriteRenderer = CreateSpriteRenderer(video);
    vzSpriteRenderer* sprites = engine.spriteRenderer;
    // The upload comes before BeginScene, so a failure can return without leaving a scene open.
    // The texture stays with the caller for the next picture.
    if (sprites == nullptr ||
        !texture->UpdateFromMemory(vzIntRect{0, 0, width, height}, 0, pixels.data(), width * 4, kPixelA8R8G8B8))
        return;
    video->BeginScene();
    video->Clear(vzVideo::ClearTarget | vzVideo::ClearDepth | vzVideo::ClearStencil, vzColour{0.0f, 0.0f, 0.0f, 1.0f},
                 1.0f, 0);
    const vzRect source{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
    // The picture fills the viewport whatever its shape, so its proportions follow the viewport
    // and not the movie.
    sprites->DrawSpriteStretched(texture, source, video->viewport, vzColour{1.0f, 1.0f, 1.0f, 1.0f}, SpriteShaderSolid);
    video->EndScene();
    PresentVideo(video);
}
