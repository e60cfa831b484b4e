// Everything the engine's frame, the console and the program entry draw or measure with the
// default font and the sprite renderer goes through these few functions (ui_draw.cpp), so the
// frame logic stays testable without a device. Every function accepts null pointers and then
// does nothing (or answers 0).
#pragma once

#include <cstdint>

#include "engine/core/math.h"
#include "engine/core/string.h"

class vzEngine;
class vzFont;
class vzGUIConsole;
class vzSpriteRenderer;
class vzTexture;
class vzVideo;

// The 2D renderer over the video driver; null without a video driver.
vzSpriteRenderer* CreateSpriteRenderer(vzVideo* video);
void DestroySpriteRenderer(vzSpriteRenderer* renderer);

// Registers "Fonts\HUD Font.TTF" and makes the default font: character sets 31, the face of
// language key 555662, size 12, bold, blur 0.25, outline 2, white over black.
vzFont* CreateDefaultFont(vzVideo* video);
void DestroyFont(vzFont* font);
// Width of the text in the font's pixels and the font's line height; 0 without a font.
float MeasureText(vzFont* font, const vzString& text);
float FontHeight(vzFont* font);
// The index of the first character of [start, start + count) that no longer fits in width.
int32_t CharsInWidth(vzFont* font, const vzString& text, float width, int32_t start, int32_t count);

// A texture by name through the video driver's texture manager; null when there is none.
vzTexture* LoadTexture(vzVideo* video, const vzString& name);
void ReleaseTexture(vzTexture* texture);

// One statistics overlay line at (-180, y): text and screen alignment 0x21, white, alpha shader.
void DrawOverlayText(vzEngine& engine, const vzString& text, float y);
// The console's background, prompt, cursor and lines (the logger's lock is held by the caller).
void DrawConsole(vzEngine& engine, vzGUIConsole& console);
// Text in the virtual 800x600 screen with the default font (alignment flags of the sprite
// renderer), for the simple screens of the program entry.
void DrawScreenText(vzEngine& engine, const vzString& text, float x, float y, uint32_t align, const vzColour& colour);
// One movie picture (R G B A bytes, top row first) stretched over the viewport and presented.
// `texture` keeps the picture's texture from one call to the next (the caller deletes it).
void DrawMovieFrame(vzEngine& engine, const uint8_t* rgba, int32_t width, int32_t height, vzTexture*& texture);
