// The explosion kind table, the fireball flipbooks and the explosion maker.
#include "game/effects/explosion_maker.h"

#include <algorithm>

#include "engine/core/file_sources.h"
#include "engine/core/rand.h"
#include "engine/main/engine.h"
#include "engine/render/shader.h"
#include "engine/render/video.h"
#include "game/world/game_names.h"

// Keeps the table of explosion kinds and plays the fireballs. PreloadExplosionResources fills the
// table once; the first kind's flipbooks own the frame textures and the other kinds point to the
// same ones. SpawnFireball gives each particle its own clone of a flipbook, so fireballs keep
// separate time over shared frames, and Update advances the clones and frees the particles whose
// book has finished. Clones hold plain frame pointers, so the table has to outlive the fireballs
// in play.
const char16_t* const kExplosionSoundPatterns[kExplosionKindCount] = {
    u"Audio\\Explosion*.WAV", u"Audio\\Rocket_Explosion*.WAV", u"Audio\\Mine_Explosion*.WAV",
    u"Audio\\Missile_Explosion*.WAV", u"Audio\\Airstrike_Explosion*.WAV"};

// -- Flipbook -------------------------------------------------------------------------------------

vzExplosionFlipbook::vzExplosionFlipbook() { framesPerSecond = kFrameRate; }

vzExplosionFlipbook::~vzExplosionFlipbook() {
    // Several books hold the same frame pointers, so only the owning one may delete them;
    // otherwise a texture would be deleted more than once.
    if (!ownsFrames) return;
    for (vzTexture* frame : frames) delete frame;
}

vzTexture* vzExplosionFlipbook::Clone() {
    auto* copy = new vzExplosionFlipbook;
    // Copies the frame pointers but neither ownsFrames nor elapsed, so the clone does not take
    // over the textures and starts its playback from the beginning.
    copy->frames = frames;
    copy->name = name;
    copy->framesPerSecond = framesPerSecond;
    copy->duration = duration;
    copy->anchorX = anchorX;
    copy->anchorY = anchorY;
    return copy;
}

void vzExplosionFlipbook::Advance(float dt) {
    elapsed += dt;
    const int32_t count = FrameCount();
    const float f = elapsed * framesPerSecond;
    // Far beyond the last frame the float would not fit an int: one past is all that counts.
    const int32_t frame = f >= static_cast<float>(count) + 1.0f ? count + 1 : static_cast<int32_t>(f);
    current = frame;
    // The last frame is held for one extra frame time before the book finishes. With 10 frames, a
    // position of 10.4 shows frame 9 and goes on; from 11 it is finished. An empty book stays at
    // index 0 and finishes from position 1.
    if (frame >= count) {
        if (frame > count) finished = true;
        current = std::max(count - 1, 0);
    }
}

// -- Kind table -----------------------------------------------------------------------------------

std::vector<vzExplosionKind>& ExplosionKinds() {
    static std::vector<vzExplosionKind> kinds;
    return kinds;
}

void PreloadExplosionResources() {
    std::vector<vzExplosionKind>& kinds = ExplosionKinds();
    // A filled table is left alone, so another call loads nothing until FreeExplosionResources has
    // emptied it.
    if (!kinds.empty()) return;
    vzVideo* video = Engine().video;
    std::vector<vzString> folders;
    CollectFiles(folders, u"Textures\\FX\\Explosion*.", true, false);
    for (int32_t k = 0; k < kExplosionKindCount; ++k) {
        // This reference is good for one pass only, since the next emplace_back may move the
        // records.
        vzExplosionKind& record = kinds.emplace_back();
        record.kind = k;
        if (k == 0) {
            // The first kind loads the frames and owns them; a folder without frames has nothing
            // to show and gets no flipbook.
            for (const vzString& folder : folders) {
                std::vector<vzString> frameNames;
                CollectFiles(frameNames, folder + u"\\*.VZT", true, true);
                if (frameNames.empty()) continue;
                auto book = std::make_unique<vzExplosionFlipbook>();
                book->name = folder;
                book->ownsFrames = true;
                // Without a video driver each file still adds a null entry, so the frame count and
                // the duration stay the same.
                for (const vzString& frame : frameNames)
                    book->frames.push_back(video != nullptr ? video->GetTexture(frame) : nullptr);
                book->duration = static_cast<float>(book->frames.size()) / vzExplosionFlipbook::kFrameRate;
                record.flipbooks.push_back(std::move(book));
            }
        } else {
            // The other kinds share the first kind's frames.
            for (const auto& first : kinds.front().flipbooks) {
                auto book = std::make_unique<vzExplosionFlipbook>();
                book->name = first->name;
                book->frames = first->frames;
                book->duration = first->duration;
                record.flipbooks.push_back(std::move(book));
            }
        }
        record.spriteSize = vzExplosionKind::kSpriteSize;
        CollectFiles(record.soundNames, kExplosionSoundPatterns[k], true, true);
        // With no matching file the pattern itself becomes the one entry, so the random pick in
        // CreateExplosion has a name to choose.
        if (record.soundNames.empty()) record.soundNames.emplace_back(kExplosionSoundPatterns[k]);
    }
}

vzExplosionKind* FindExplosionKind(int32_t kind) {
    std::vector<vzExplosionKind>& kinds = ExplosionKinds();
    for (vzExplosionKind& record : kinds)
        if (record.kind == kind) return &record;
    // The pointer leads into the table's vector and is good only until the table is cleared.
    return kinds.empty() ? nullptr : &kinds.front();
}

// Each frame is deleted through the first kind's books; the sharing books never touch their frames
// on destruction, so the order in which the records go does not matter.
void FreeExplosionResources() { ExplosionKinds().clear(); }

// -- Explosion maker ------------------------------------------------------------------------------

vzExplosionMaker*& ExplosionMaker() {
    static vzExplosionMaker* maker = nullptr;
    return maker;
}

void vzExplosionMaker::Fireball::Reset() {
    vzParticle::Reset();
    SetQuad(-50.0f, -50.0f, 100.0f, 100.0f);
    blend = kBlendAdditive;
}

vzExplosionMaker::vzExplosionMaker() {
    VZ_ON(msg::vzUpdate, Update);
    VZ_ON(msg::vzRender, Render);
    ExplosionMaker() = this;
}

vzExplosionMaker::~vzExplosionMaker() {
    // A newer maker may have taken the global pointer; destroying an older one must not clear it.
    if (ExplosionMaker() == this) ExplosionMaker() = nullptr;
}

vzParticle* vzExplosionMaker::CreateParticle() {
    vzParticle* p = Own(std::make_unique<Fireball>());
    p->Reset();
    return p;
}

void vzExplosionMaker::Update(float* dt) {
    vzParticleGroup::Update(dt);
    if (dt == nullptr) return;
    for (size_t i = 0; i < live.size();) {
        auto* fireball = static_cast<Fireball*>(live[i]);
        if (fireball->flipbook != nullptr) fireball->flipbook->Advance(*dt);
        if (fireball->flipbook == nullptr || fireball->flipbook->finished) {
            // The texture points into the flipbook this particle owns, so it is cleared before the
            // flipbook is deleted.
            fireball->texture = nullptr;
            fireball->flipbook.reset();
            FreeLiveAt(i);
            // FreeLiveAt changes the list at i, so the index stays and the same slot is looked at
            // again.
            continue;
        }
        ++i;
    }
}

void vzExplosionMaker::Render(vzRenderInfo* info) {
    vzParticleRenderer* renderer = ParticleRenderer();
    if (info == nullptr || renderer == nullptr) return;
    vzShader* additive = renderer->shaders[kBlendAdditive];
    if (additive == nullptr) return;
    const uint32_t bit = 1u << (static_cast<uint32_t>(info->pass) % 32u);
    // Fireballs are all additive, so that one shader's pass mask decides, and no batches are built
    // for a pass it does not draw in.
    if ((additive->GetPassMask(0) & bit) == 0) return;
    renderer->BuildBatches(info->camera, live);
    renderer->DrawBatches(*info);
}

vzParticle* vzExplosionMaker::SpawnFireball(const vzExplosionKind& kind, const vzVec3& position) {
    // A kind without flipbooks has nothing to show (no frame folder was found).
    if (kind.flipbooks.empty()) return nullptr;
    auto* fireball = static_cast<Fireball*>(NewParticle(ModeAlways));
    const size_t pick = static_cast<size_t>(vzRand()) % kind.flipbooks.size();
    fireball->flipbook.reset(static_cast<vzExplosionFlipbook*>(kind.flipbooks[pick]->Clone()));
    // The clone is itself the texture that gets drawn, while flipbook keeps ownership of it; the
    // two are set and cleared together.
    fireball->texture = fireball->flipbook.get();
    const float size = kind.spriteSize;
    const vzExplosionFlipbook& book = *fireball->flipbook;
    // Anchors shift the quad by a share of its size: with size 100, anchor 0 spans -50 to 50 and
    // anchor 0.5 spans 0 to 100.
    fireball->SetQuad(-size * 0.5f + book.anchorX * size, -size * 0.5f + book.anchorY * size, size, size);
    fireball->blend = kBlendAdditive;
    fireball->position = position;
    return fireball;
}
