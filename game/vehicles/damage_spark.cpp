// The loose pieces a crash throws off a car, pooled.
#include "game/vehicles/damage_spark.h"

#include <algorithm>

#include "engine/core/rand.h"
#include "engine/core/scene.h"
#include "engine/render/camera.h"
#include "engine/render/model_instance.h"
#include "game/vehicles/car.h"
#include "game/world/game_mlp.h"

// Throws loose car pieces into the world and recycles them. SpawnDamageSpark takes a piece from
// the pool or makes one, sets all of its flight state and hands it to the game's container. Update
// and render messages then move and draw it until its time runs out or its car is gone.
// ReleaseDamageSpark moves it from the container back to the pool, so a piece is meant to be in
// one or the other.
std::vector<vzDamageSpark*>& DamageSparkPool() {
    // The pieces hold no resources: the pool and what it keeps last as long as the program.
    static auto* pool = new std::vector<vzDamageSpark*>;
    return *pool;
}

vzDamageSpark::vzDamageSpark() {
    VZ_ON(msg::vzGameReset, OnGameReset);
    VZ_ON(msg::vzUpdate, Update);
    VZ_ON(msg::vzRender, Render);
}

// A deleted piece must not stay in the pool, or a later spawn would hand it out.
vzDamageSpark::~vzDamageSpark() { std::erase(DamageSparkPool(), this); }

vzDamageSpark* SpawnDamageSpark(int32_t owner, int32_t model, const vzVec3& position, const vzVec3& velocity) {
    std::vector<vzDamageSpark*>& pool = DamageSparkPool();
    vzDamageSpark* piece = nullptr;
    if (!pool.empty()) {
        piece = pool.back();
        pool.pop_back();
    } else {
        piece = new vzDamageSpark;
    }
    piece->owner = owner;
    piece->model = model;
    piece->position = position;
    piece->velocity = velocity;
    // A reused piece still has the rotation of its last flight, so it starts afresh before the
    // random turns.
    piece->rotation = vzQuat{};
    piece->rotation.RotateY(RandomRange(0.0f, 1.0f));
    piece->rotation.RotateZ(RandomRange(0.0f, 1.0f));
    piece->rotation.RotateNegX(RandomRange(0.0f, 1.0f));
    piece->life = vzDamageSpark::kLife;
    vzVec3 spin;
    spin.x = RandomRange(-0.5f, 0.5f);
    spin.y = RandomRange(-0.5f, 0.5f);
    spin.z = RandomRange(-0.5f, 0.5f);
    spin.Normalize();
    piece->spin = spin;
    vzGameMLP* game = GameModule();
    if (game != nullptr && game->container != nullptr)
        game->container->Add(piece);
    else
        pool.push_back(piece);  // nowhere to fly
    return piece;
}

void ReleaseDamageSpark(vzDamageSpark* piece) {
    // A piece without a container counts as released already; pushing it twice would let two
    // spawns share it.
    if (piece == nullptr || piece->scene == nullptr) return;
    piece->scene->Remove(piece);
    DamageSparkPool().push_back(piece);
}

vzCar* vzDamageSpark::Owner() const { return scene != nullptr ? FindCar(scene, owner) : nullptr; }

void vzDamageSpark::OnGameReset() { ReleaseDamageSpark(this); }

void vzDamageSpark::Update(float* dt) {
    if (dt == nullptr) return;
    const float h = *dt;
    // With h = 0.02 the drag takes 0.1 * 0.02 = 0.2 % off the velocity, then gravity takes 1.962
    // off y.
    velocity -= velocity * (kDrag * h);
    velocity.y -= kGravity * h;
    position += velocity * h;
    rotation.RotateY(spin.x * h * kSpinRate);
    rotation.RotateZ(spin.y * h * kSpinRate);
    rotation.RotateNegX(spin.z * h * kSpinRate);
    life -= h;
    // The release comes last, since the piece is free for reuse from then on.
    if (life < 0.0f || Owner() == nullptr) ReleaseDamageSpark(this);
}

void vzDamageSpark::Render(vzRenderInfo* info) {
    if (info == nullptr) return;
    const vzCar* car = Owner();
    // The spawn stores the index unchecked, so it is held against the car's list here.
    if (car == nullptr || model < 0 || model >= static_cast<int32_t>(car->debrisModels.size())) return;
    vzModelInstance* instance = car->debrisModels[static_cast<size_t>(model)];
    if (instance == nullptr) return;
    vzMatrix world;
    world.FromQuatAndPosition(rotation, position);
    instance->Draw(world, info->pass, 0);
}
