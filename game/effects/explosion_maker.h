// The fireballs of explosions and what each kind of blast looks and sounds like.
//
// The explosion kind table holds one record per kind (0 plain, 1 rocket, 2 mine and grenade,
// 3 homing missile, 4 air strike): the flipbooks made from every frame folder
// "Textures\FX\Explosion*" that holds frames (each folder's "*.VZT" frames in name order, 20
// frames a second; a folder without frames is skipped) and
// the kind's blast sounds ("Audio\Explosion*.WAV", "Audio\Rocket_Explosion*.WAV",
// "Audio\Mine_Explosion*.WAV", "Audio\Missile_Explosion*.WAV", "Audio\Airstrike_Explosion*.WAV",
// or the pattern itself when no file matches). The game's effects build it once per game module
// (PreloadExplosionResources) and free it with the module, since the frames belong to the video
// driver's texture manager.
//
// vzExplosionMaker is the particle group of the fireballs: each fireball owns a private copy of
// a flipbook and is freed at the first update after its animation ran past the last frame. The
// fireballs draw in every pass of the particle renderer's additive shader. It has no reset
// handler: fireballs alive at a game reset finish their animation.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/string.h"
#include "engine/render/texture.h"
#include "game/effects/particles.h"

namespace names {
VZ_REGNAME(vzExplosionMaker);
}  // namespace names

// A flipbook of explosion frames. The first kind's flipbooks own their frames (the texture
// manager's users, deleted with them); the other kinds' flipbooks and all copies share them. A frame is null when there was no
// video driver to load it, but still counts. Every texture query answers for the current frame.
class vzExplosionFlipbook : public vzAnimatedTexture {
public:
    static constexpr float kFrameRate = 20.0f;
    // Where the sprite sits, as a fraction of its size.
    static constexpr float kAnchorX = 0.078125f;
    static constexpr float kAnchorY = -0.1796875f;

    vzExplosionFlipbook();
    ~vzExplosionFlipbook() override;

    // A new flipbook (the caller owns it) over the same frames, at frame 0, not finished, with
    // the same duration and anchor.
    vzTexture* Clone() override;
    // elapsed += dt; the frame is elapsed x 20 truncated; from the frame count on it stays at
    // the last frame, and once past it the flipbook is finished.
    void Advance(float dt) override;
    int32_t FrameCount() const { return static_cast<int32_t>(frames.size()); }

    float elapsed = 0.0f;
    float duration = 0.0f;
    bool finished = false;
    float anchorX = kAnchorX;
    float anchorY = kAnchorY;
    // Set on the table's flipbooks: the frames are deleted with this flipbook.
    bool ownsFrames = false;
};

struct vzExplosionKind {
    static constexpr float kSpriteSize = 100.0f;

    int32_t kind = 0;
    std::vector<std::unique_ptr<vzExplosionFlipbook>> flipbooks;
    std::vector<vzString> soundNames;
    float spriteSize = kSpriteSize;
};

// The kinds the table is built for, with their sound patterns.
constexpr int32_t kExplosionKindCount = 5;
extern const char16_t* const kExplosionSoundPatterns[kExplosionKindCount];

std::vector<vzExplosionKind>& ExplosionKinds();
// Builds the kind table once; nothing when it has records.
void PreloadExplosionResources();
// The first record of the kind, else the first record; null while the table is empty.
vzExplosionKind* FindExplosionKind(int32_t kind);
// Empties the kind table (the game module's end).
void FreeExplosionResources();

class vzExplosionMaker : public vzParticleGroup {
    VZ_CLASS(vzExplosionMaker, vzParticleGroup, names::vzExplosionMaker)
public:
    // A fireball: its own flipbook, which is its texture.
    struct Fireball : vzParticle {
        void Reset() override;
        std::unique_ptr<vzExplosionFlipbook> flipbook;
    };

    vzExplosionMaker();
    ~vzExplosionMaker() override;

    vzParticle* CreateParticle() override;
    // The group update (no gravity), then every fireball's flipbook advances by dt; a finished
    // one is freed.
    void Update(float* dt) override;
    // vzRender: the fireballs draw in every pass the renderer's additive shader draws in.
    void Render(vzRenderInfo* info);

    // A fireball of the kind at the position: a copy of one of the kind's flipbooks chosen at
    // random, sized to the kind's sprite size about its anchor, drawn additively. Null (nothing
    // spawned) when the kind has no flipbook.
    vzParticle* SpawnFireball(const vzExplosionKind& kind, const vzVec3& position);
};

// The game's explosion maker; null when there is none.
vzExplosionMaker*& ExplosionMaker();
