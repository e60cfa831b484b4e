// The blood, fire, smoke and spark emitters.
#include "game/effects/emitters.h"

#include <cmath>

#include "engine/core/rand.h"
#include "engine/main/engine.h"
#include "engine/render/texture.h"
#include "engine/render/video.h"
#include "game/world/game_names.h"

namespace {

// The emitters' gravity comes from the game's world when they are made.
vzVec3 WorldGravity() { return GameWorld() != nullptr ? GameWorld()->physics.GetGravity() : vzVec3{}; }

// Each type T gets a static pointer of its own, which backs the accessor of that maker.
template <class T>
T*& Global() {
    static T* pointer = nullptr;
    return pointer;
}

// Clears the pointer only if it still names this maker: when a second one has been made since,
// destroying the first leaves the second in place.
template <class T>
void Forget(T* self) {
    if (Global<T>() == self) Global<T>() = nullptr;
}

}  // namespace

vzBloodMaker*& BloodMaker() { return Global<vzBloodMaker>(); }
vzFireMaker*& FireMaker() { return Global<vzFireMaker>(); }
vzSmokeMaker*& SmokeMaker() { return Global<vzSmokeMaker>(); }
vzSparkMaker*& SparkMaker() { return Global<vzSparkMaker>(); }

// -- vzEmitter ------------------------------------------------------------------------------------

vzEmitter::vzEmitter(const vzString& textureName) {
    vzVideo* video = Engine().video;
    if (video != nullptr) texture = video->GetTexture(textureName);
}

// The emitter owns its texture; the particles made through Adopt only borrow the pointer.
vzEmitter::~vzEmitter() { delete texture; }

vzParticle* vzEmitter::Adopt(std::unique_ptr<vzParticle> particle) {
    vzParticle* p = Own(std::move(particle));
    // Reset runs before the texture is set, so nothing it does can undo that assignment.
    p->Reset();
    p->texture = texture;
    return p;
}

// -- Blood ----------------------------------------------------------------------------------------

void vzBloodMaker::Drop::Reset() {
    vzParticle::Reset();
    // Corner, then size: from -0.625 a side of 1.25 reaches 0.625, which centres the square on the
    // particle.
    SetQuad(-0.625f, -0.625f, 1.25f, 1.25f);
    life = 1.0f;
}

vzBloodMaker::vzBloodMaker() : vzEmitter(u"Blood.VZT") {
    VZ_ON(msg::vzGameReset, OnGameReset);
    SetGravity(WorldGravity() * (1.0f / 6.0f));
    // The splat type is registered only if the decal renderer already exists when this maker is
    // built.
    if (vzDecalRenderer* decals = DecalRenderer()) {
        decalType.shader = decals->LoadShader(u"vzDecal_Mod.VZS");
        if (decals->video != nullptr) decalType.texture = decals->video->GetTexture(u"BloodSplat.VZT");
        decals->AddDecalType(&decalType);
    }
    BloodMaker() = this;
}

vzBloodMaker::~vzBloodMaker() {
    // The renderer holds the address of a member of this object, so the type has to be taken out
    // before the member goes. The shader is left alone because the renderer owns it; the texture
    // belongs to this maker.
    if (DecalRenderer() != nullptr) DecalRenderer()->RemoveDecalType(&decalType);
    delete decalType.texture;
    Forget(this);
}

vzParticle* vzBloodMaker::CreateParticle() { return Adopt(std::make_unique<Drop>()); }

void vzBloodMaker::Update(float* dt) {
    vzParticleGroup::Update(dt);
    if (dt == nullptr) return;
    for (size_t i = 0; i < live.size();) {
        auto* p = static_cast<Drop*>(live[i]);
        p->life -= *dt;
        // The square root keeps the drop dense for long and drops off at the end: with 0.25 of its
        // life left, alpha is still 0.5. The clamp keeps a negative life out of the root.
        p->colour.a = std::sqrt(std::max(p->life, 0.0f));
        if (p->life <= 0.0f) {
            // The loop counts on this call taking the entry out of live, so i stays put and the
            // next pass looks at whatever stands there now.
            FreeLiveAt(i);
            continue;
        }
        ++i;
    }
}

// -- Fire -----------------------------------------------------------------------------------------

void vzFireMaker::Flame::Reset() {
    vzParticle::Reset();
    // For a non-negative random number n is 2, 3 or 4, giving rates of 0.75, 0.5 or 0.375 a
    // second. From an alpha of 1 the flame lasts about 1.3, 2 or 2.7 seconds.
    const int32_t n = vzRand() % 3 + 2;
    fadeRate = 1.5f / static_cast<float>(n);
    spin = static_cast<int8_t>(vzRand() % 20 - 10);
    SetQuad(-5.0f, -5.0f, 10.0f, 10.0f);
    blend = kBlendAdditive;
}

vzFireMaker::vzFireMaker() : vzEmitter(u"Fire.VZT") {
    VZ_ON(msg::vzGameReset, OnGameReset);
    FireMaker() = this;
}

vzFireMaker::~vzFireMaker() { Forget(this); }

vzParticle* vzFireMaker::CreateParticle() { return Adopt(std::make_unique<Flame>()); }

void vzFireMaker::Update(float* dt) {
    vzParticleGroup::Update(dt);
    if (dt == nullptr) return;
    for (size_t i = 0; i < live.size();) {
        auto* p = static_cast<Flame*>(live[i]);
        // The clamp makes the fade end at exactly 0, which the equality test below depends on.
        p->colour.a = std::max(0.0f, p->colour.a - p->fadeRate * *dt);
        p->rotation += static_cast<float>(p->spin) * *dt;
        if (p->colour.a == 0.0f) {
            FreeLiveAt(i);
            continue;
        }
        ++i;
    }
}

// -- Smoke ----------------------------------------------------------------------------------------

vzSmokeMaker::Puff::Puff() {
    // Chosen in the constructor and not in Reset, so a puff keeps its fade and spin when it is
    // reset, whereas a flame draws new ones.
    lifeSteps = static_cast<uint8_t>(vzRand() % 3 + 2);
    spin = static_cast<int8_t>(vzRand() % 20 - 10);
}

void vzSmokeMaker::Puff::Reset() {
    vzParticle::Reset();
    // Zero means a constant size; whoever wants a growing puff sets this after the reset.
    growth = 0.0f;
    SetQuad(-5.0f, -5.0f, 10.0f, 10.0f);
}

vzSmokeMaker::vzSmokeMaker(const vzString& textureName) : vzEmitter(textureName) {
    VZ_ON(msg::vzGameReset, OnGameReset);
    SmokeMaker() = this;
}

vzSmokeMaker::~vzSmokeMaker() { Forget(this); }

vzParticle* vzSmokeMaker::CreateParticle() { return Adopt(std::make_unique<Puff>()); }

void vzSmokeMaker::Update(float* dt) {
    vzParticleGroup::Update(dt);
    if (dt == nullptr) return;
    const float t = *dt;
    for (size_t i = 0; i < live.size();) {
        auto* p = static_cast<Puff*>(live[i]);
        // With 2, 3 or 4 steps the fade is 1.5, 1 or 0.75 a second, so from an alpha of 1 a puff
        // reaches the 0.01 limit after about 0.66, 0.99 or 1.32 seconds.
        p->colour.a -= 3.0f * t / static_cast<float>(p->lifeSteps);
        p->rotation += static_cast<float>(p->spin) * t;
        if (p->growth != 0.0f) {
            const float g = t * p->growth;
            for (vzParticleQuad& q : p->quads) {
                // Corner and size grow by the same factor, so a centred quad stays centred. With
                // growth 2 and a step of 0.1, g is 0.2: the corner goes from -5 to -6 and the
                // width from 10 to 12.
                q.x0 += q.x0 * g;
                q.y0 += q.y0 * g;
                q.w += q.w * g;
                q.h += q.h * g;
            }
        }
        if (p->colour.a <= 0.01f) {
            FreeLiveAt(i);
            continue;
        }
        ++i;
    }
}

// -- Sparks ---------------------------------------------------------------------------------------

void vzSparkMaker::Spark::Reset() {
    vzParticle::Reset();
    // A random side between 0.25 and 0.75; starting at minus half of it centres the quad.
    const float s = RandomRange(0.0f, 1.0f) * 0.5f + 0.25f;
    SetQuad(-s / 2.0f, -s / 2.0f, s, s);
    life = 1.0f;
    blend = kBlendAdditive;
}

vzSparkMaker::vzSparkMaker(const vzString& textureName) : vzEmitter(textureName) {
    VZ_ON(msg::vzGameReset, OnGameReset);
    SetGravity(WorldGravity());
    SparkMaker() = this;
}

vzSparkMaker::~vzSparkMaker() { Forget(this); }

vzParticle* vzSparkMaker::CreateParticle() { return Adopt(std::make_unique<Spark>()); }

void vzSparkMaker::Update(float* dt) {
    vzParticleGroup::Update(dt);
    if (dt == nullptr) return;
    for (size_t i = 0; i < live.size();) {
        auto* p = static_cast<Spark*>(live[i]);
        p->life -= *dt;
        // The square fades fast at first: at half its life a spark has an alpha of 0.25. A life
        // below zero would give a positive square again, but the test below frees such a spark in
        // the same step.
        p->colour.a = p->life * p->life;
        if (p->life <= 0.0f) {
            FreeLiveAt(i);
            continue;
        }
        ++i;
    }
}
