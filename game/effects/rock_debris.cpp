// vzRockDebris: spawning bursts with the random draws in their fixed order, tumbling and falling,
// frustum-culled drawing and the burst pool.
#include "game/effects/projectile_common.h"
#include "game/effects/rock_debris.h"

#include <algorithm>

#include "engine/audio/audio.h"
#include "engine/core/file_sources.h"
#include "engine/core/rand.h"
#include "engine/core/scene.h"
#include "engine/main/engine.h"
#include "engine/render/camera.h"
#include "engine/render/model_instance.h"
#include "game/effects/game_effects.h"
#include "game/world/game_mlp.h"

namespace {
// Kept apart from the model list, because an empty list cannot tell "not searched yet" from
// "nothing found". It is set before the search, so a search without matches is not repeated for
// every burst.
bool g_modelsLoaded = false;

void LoadDebrisModels() {
    if (g_modelsLoaded) return;
    g_modelsLoaded = true;
    for (const vzString& name : FindFiles(u"Models\\Debris*.vzm")) {
        auto model = std::make_unique<vzModelInstance>(vzString(u"Models\\") + name, vzString());
        model->SetParent(GameWorld());
        DebrisModels().push_back(std::move(model));
    }
}

// Four (or three) values RandomRange(0, 1) - 0.5, normalised.
vzQuat RandomOrientation() {
    // One statement for each component keeps the draws in the order x, y, z, w. As arguments of a
    // single call their order would be left to the compiler.
    vzQuat q;
    q.x = RandomRange(0.0f, 1.0f) - 0.5f;
    q.y = RandomRange(0.0f, 1.0f) - 0.5f;
    q.z = RandomRange(0.0f, 1.0f) - 0.5f;
    q.w = RandomRange(0.0f, 1.0f) - 0.5f;
    q.Normalize();
    return q;
}
}  // namespace

std::vector<std::unique_ptr<vzModelInstance>>& DebrisModels() {
    static std::vector<std::unique_ptr<vzModelInstance>> models;
    return models;
}

std::vector<vzRockDebris*>& DebrisPool() {
    static std::vector<vzRockDebris*> pool;
    return pool;
}

void FreeDebris() {
    std::vector<vzRockDebris*> pool;
    // Each destructor erases its burst from DebrisPool(), so the list is swapped out first;
    // otherwise the loop would run over a vector that is shrinking under it.
    pool.swap(DebrisPool());
    for (vzRockDebris* burst : pool) delete burst;
    DebrisModels().clear();
    g_modelsLoaded = false;
}

vzRockDebris::vzRockDebris() {
    VZ_ON(msg::vzGameReset, OnGameReset);
    VZ_ON(msg::vzUpdate, Update);
    VZ_ON(msg::vzRender, Render);
    LoadDebrisModels();
}

vzRockDebris::~vzRockDebris() {
    std::vector<vzRockDebris*>& pool = DebrisPool();
    pool.erase(std::remove(pool.begin(), pool.end(), this), pool.end());
}

// The returned burst releases itself when its lifetime ends and may then be reused for another
// explosion, so the pointer should not be kept beyond that.
vzRockDebris* SpawnDebris(const vzVec3& position, float lifetime, int32_t minimum, int32_t maximum, float speed,
                          bool playSound, const vzString& soundName) {
    LoadDebrisModels();
    vzRockDebris* burst = TakeFromPool<vzRockDebris>(DebrisPool());
    const int32_t models = static_cast<int32_t>(DebrisModels().size());
    if (models == 0) {
        // The unused burst goes back to the pool, where the next call finds it instead of making
        // another.
        DebrisPool().push_back(burst);
        return nullptr;
    }
    if (vzGameMLP* game = GameModule(); game != nullptr && game->container != nullptr) game->container->Add(burst);
    burst->pieces.clear();
    // Truncation makes the upper bound rare at best: 3 to 6 gives 3, 4 or 5 pieces, and 6 only if
    // the draw hits the bound itself. A count of zero or less leaves a burst without pieces that
    // still runs out its lifetime.
    const int32_t count = TruncateToInt(RandomRange(static_cast<float>(minimum), static_cast<float>(maximum)));
    for (int32_t i = 0; i < count; ++i) {
        vzRockDebris::Piece piece;
        piece.model = vzRand() % models;
        piece.position = position;
        piece.orientation = RandomOrientation();
        vzVec3 v;
        // Drawn in the order z, y, x; another order would give different bursts from the same
        // random sequence. The y range is positive, so every piece starts upward when the speed is
        // positive.
        v.z = RandomRange(-0.25f, 0.25f);
        v.y = RandomRange(0.02f, 0.2f);
        v.x = RandomRange(-0.25f, 0.25f);
        v.Normalize();
        // The direction was made a unit vector, so all pieces leave equally fast and only their
        // headings differ. A draw of (0.25, 0.02, 0.25) at speed 10 rises at about 0.56.
        piece.velocity = v * speed;
        vzVec3 spin;
        spin.x = RandomRange(0.0f, 1.0f) - 0.5f;
        spin.y = RandomRange(0.0f, 1.0f) - 0.5f;
        spin.z = RandomRange(0.0f, 1.0f) - 0.5f;
        spin.Normalize();
        piece.spin = spin;
        burst->pieces.push_back(piece);
    }
    burst->lifetime = lifetime;
    if (playSound) {
        if (vzAudio* audio = Audio()) audio->PlaySound2D(soundName, GameEffectsGroup().GetVolume(), nullptr);
    }
    return burst;
}

void ReleaseDebris(vzRockDebris* burst) {
    // A burst outside any scene is ignored, so one already waiting in the pool is not added again.
    if (burst == nullptr || burst->scene == nullptr) return;
    burst->scene->Remove(burst);
    DebrisPool().push_back(burst);
}

vzVec3 vzRockDebris::Gravity() const {
    vzWorld* world = GameWorld();
    const vzVec3 g = world != nullptr ? world->physics.GetGravity() : vzVec3{0.0f, vzWorld::kGravity, 0.0f};
    return g * kGravityScale;
}

void vzRockDebris::Update(float* dt) {
    if (dt == nullptr) return;
    const float h = *dt;
    const vzVec3 g = Gravity();
    for (Piece& p : pieces) {
        p.orientation.RotateY(p.spin.x * h * kSpinRate);
        p.orientation.RotateZ(p.spin.y * h * kSpinRate);
        p.orientation.RotateNegX(p.spin.z * h * kSpinRate);
        // Velocity changes before position, so a step already moves by its new velocity: with a
        // scaled gravity of -2.5, an upward 4 and a step of 0.1, the velocity becomes 3.75 and the
        // piece rises 0.375.
        p.velocity += g * h;
        p.position += p.velocity * h;
    }
    lifetime -= h;
    // This comes last because the burst is in the pool afterwards and may be handed out again.
    if (lifetime <= 0.0f) ReleaseDebris(this);
}

void vzRockDebris::Render(vzRenderInfo* info) {
    if (info == nullptr || info->camera == nullptr) return;
    const auto& models = DebrisModels();
    for (const Piece& p : pieces) {
        // FreeDebris can empty the model list while a burst is still in a scene, so the stored
        // index is checked against the present size.
        if (p.model < 0 || p.model >= static_cast<int32_t>(models.size())) continue;
        vzModelInstance* model = models[static_cast<size_t>(p.model)].get();
        vzBox box = model->box;
        // Only a copy of the box is moved, since the model is shared by all pieces. It is not
        // turned with the piece, and its centre is the same point the model is drawn at below.
        box.centre += p.position;
        if (!info->camera->frustum.IsBoxVisible(box)) continue;
        vzMatrix world;
        world.FromQuatAndPosition(p.orientation, p.position + model->box.centre);
        model->Draw(world, info->pass, 0);
    }
}

void vzRockDebris::OnGameReset() { ReleaseDebris(this); }
