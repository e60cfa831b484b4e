// The flamer: the on/off message, the flame's intensity and fuel, the burning boxes at the flame
// points and the flame blades drawn there.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio/audio.h"
#include "engine/physics/geom.h"
#include "engine/physics/physics_messages.h"
#include "engine/render/model_instance.h"
#include "engine/render/shader_vars.h"
#include "game/effects/entity_messages.h"
#include "game/effects/projectile_common.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_math.h"
#include "game/weapons/weapon_kinds.h"
#include "game/world/game_mlp.h"
#include "game/world/world.h"

namespace {

// Burns fuel into a flame that hurts what it touches, with one contact box and one row of blades
// per nozzle of the car. Trigger or a control message leads to StartFlame or StopFlame, which send
// a byte and leave the flag alone; OnFlamerFire turns that byte into the on flag and the sound.
// Update then spends fuel, moves intensity toward lit or out and places or disables the boxes,
// while Render reads the same intensity for the blades. Touches of the boxes come back through
// OnCollisionCull and OnContact.
constexpr int32_t kBlades = 10;
constexpr float kBladeSpacing = 0.5f;
// The box of a blade model that failed to load.
constexpr vzVec3 kFallbackHalfExtents{2.0f, 2.0f, 10.0f};

// One model serves the flamers together, so its shader variables hold whatever the last Draw
// needed and must be set again before the next. The two indices stay -1 until LoadBlade has
// declared the variables.
struct FlameBlade {
    std::unique_ptr<vzModelInstance> model;
    int32_t fader = -1;
    int32_t timer = -1;
};

FlameBlade& Blade() {
    static FlameBlade blade;
    return blade;
}

// Loads on the first call and returns at once on later ones; after FreeFlamerModel has emptied the
// record, the next flamer built loads the model again.
void LoadBlade() {
    FlameBlade& blade = Blade();
    if (blade.model != nullptr) return;
    blade.model = std::make_unique<vzModelInstance>(u"Models\\FireBlade.VZM", vzString());
    blade.model->SetParent(GameWorld());
    blade.fader = blade.model->Declare(u"AlphaFader", kShaderVarFloat, true);
    blade.timer = blade.model->Declare(u"FlameTimer", kShaderVarFloat, true);
}

vzBox BladeBox() {
    const FlameBlade& blade = Blade();
    vzBox box{{}, kFallbackHalfExtents};
    // A loaded model whose box has no extent is treated like a missing one, so the physics boxes
    // never get a zero size from it.
    if (blade.model != nullptr && blade.model->box.halfExtents.LengthSquared() > 0.0f) box = blade.model->box;
    return box;
}

}  // namespace

void FreeFlamerModel() { Blade() = FlameBlade{}; }

vzCarFlamer::vzCarFlamer() {
    VZ_ON(msg::vzSceneAdd, OnSceneAdd);
    VZ_ON(msg::vzSceneDel, OnSceneDel);
    VZ_ON(msg::vzFlamerFire, OnFlamerFire);
    VZ_ON(msg::vzCarWeaponFire, OnCarWeaponFire);
    VZ_ON(msg::vzUpdate, Update);
    VZ_ON(msg::vzRender, Render);
    VZ_ON(msg::vzCollisionCull, OnCollisionCull);
    VZ_ON(msg::vzContact, OnContact);
    flameSound = LoadProjectileSound(u"Audio\\FlamerFire.WAV", kLaunchNear, kLaunchFar);
    LoadBlade();
    SetHudIcon(u"Hud_Flamer.VZT");
}

vzCarFlamer::~vzCarFlamer() {
    // The pool holds raw pointers, so a released flamer must leave it before its memory goes; for
    // one that is not in the pool the erase does nothing.
    std::erase(CarWeaponPool<vzCarFlamer>(), this);
    DropBoxes();
    FreeProjectileSound(flameSound);
}

void vzCarFlamer::SetOwner(vzCar* car, bool) {
    intensity = 0.0f;
    if (car == nullptr) {
        if (flameSound != nullptr) flameSound->Stop();
        on = 0;
        ReturnToPool(CarWeaponPool<vzCarFlamer>(), this);
        return;
    }
    owner = car;
    fuel = kFuel;
    PlayAtCar(u"Audio\\Flamer_Active.WAV", kActiveNear, kActiveFar);
    // Render reads one phase per nozzle, so the list follows the nozzle count of the new car.
    phases.resize(car->definition->flamerNozzles.size());
    for (float& phase : phases) phase = WeaponRandom(0.0f, 1.0f);
    on = 0;
    // A flamer fitted after it joined the container makes its boxes for this car now.
    if (scene != nullptr && boxes.size() != car->definition->flamerNozzles.size()) MakeBoxes();
}

void vzCarFlamer::Trigger(const vzFireControl& control) {
    if (fuel <= 0.0f) return;
    if (control.pressed) StartFlame();
    if (control.released) StopFlame();
}

void vzCarFlamer::StartFlame() {
    if (fuel <= 0.0f) return;
    uint8_t value = 1;
    SendFire(msg::vzFlamerFire.id, &value, 1);
}

void vzCarFlamer::StopFlame() {
    // A flame that ran dry is already off; a burning one can always be switched off.
    if (fuel <= 0.0f && !on) return;
    uint8_t value = 0;
    SendFire(msg::vzFlamerFire.id, &value, 1);
}

void vzCarFlamer::OnCarWeaponFire(void* payload, int32_t size, uint32_t flags) {
    if (!TakesFire(size, kCarWeaponFireSize, flags)) return;
    int32_t value = 0;
    std::memcpy(&value, payload, 4);
    if (value == 1)
        StartFlame();
    else
        StopFlame();
}

void vzCarFlamer::OnFlamerFire(void* payload, int32_t size, uint32_t flags) {
    if (!TakesFire(size, 1, flags)) return;
    const bool wanted = *static_cast<const uint8_t*>(payload) != 0;
    // A request to burn without fuel counts as off and so also stops the sound.
    on = wanted && fuel > 0.0f ? 1 : 0;
    if (flameSound == nullptr) return;
    if (on)
        flameSound->Play(true);
    else
        flameSound->Stop();
}

void vzCarFlamer::MakeBoxes() {
    // Dropping first keeps a second call, from the scene or from SetOwner, from doubling the
    // boxes.
    DropBoxes();
    vzGameMLP* game = GameModule();
    if (owner == nullptr || game == nullptr) return;
    const vzBox blade = BladeBox();
    for (size_t i = 0; i < owner->definition->flamerNozzles.size(); ++i) {
        auto box = std::make_unique<vzGeomBox>(blade.halfExtents);
        box->flags |= vzGeom::Yielding | vzGeom::Active;
        box->SetCategoryBits(kCategory);
        box->SetCollideBits(kCollide);
        box->SetOwner(this);
        box->AddToSpace(&game->world.physics);
        // A new box has no pose yet; Update enables it once it has placed it at a burning nozzle.
        box->Disable();
        boxes.push_back(std::move(box));
    }
}

void vzCarFlamer::DropBoxes() {
    // The boxes leave the physics space before clear destroys them, so the space is not left
    // holding a destroyed box.
    for (auto& box : boxes) box->RemoveFromSpace();
    boxes.clear();
}

void vzCarFlamer::OnSceneAdd() { MakeBoxes(); }

void vzCarFlamer::OnSceneDel() { DropBoxes(); }

void vzCarFlamer::Update(float* dt) {
    if (dt == nullptr) return;
    const float step = *dt;
    if (owner == nullptr || owner->body == nullptr) {
        for (auto& box : boxes) box->Disable();
        return;
    }
    // Fuel burns while the flame is on; a flame that runs dry goes out on every machine alike.
    if (on) {
        // Fuel is counted in seconds of flame: a full load of 15 lasts 15 seconds, however often
        // the flame is switched.
        fuel -= step;
        if (fuel <= 0.0f) {
            fuel = 0.0f;
            on = 0;
            if (flameSound != nullptr) flameSound->Stop();
        }
    }
    const float goal = on ? 1.0f : 0.0f;
    // The ramp stops exactly on its goal, which lets Render compare intensity with 0. With a step
    // of 0.05 it climbs by 0.2 an update, from 0.8 to 1.0 on the fifth, and only then passes the
    // 0.9 that the boxes need.
    if (intensity < goal)
        intensity = std::min(intensity + kIntensityRate * step, goal);
    else
        intensity = std::max(intensity - kIntensityRate * step, goal);
    if (flameSound != nullptr && on) flameSound->Set3DPosition(owner->GetPosition());

    const std::vector<vzMountRay>& nozzles = owner->definition->flamerNozzles;
    // The loop below indexes the nozzles by box number, so a differing count disables the boxes
    // instead of reading past the list.
    if (intensity <= kBurningIntensity || boxes.size() != nozzles.size()) {
        for (auto& box : boxes) box->Disable();
        return;
    }
    const vzQuat rotation = owner->GetOrientation();
    const vzVec3 position = owner->GetPosition();
    const vzBox blade = BladeBox();
    for (size_t i = 0; i < boxes.size(); ++i) {
        const vzVec3 point = nozzles[i].point;
        vzVec3 centre = blade.centre;
        if (point.x < 0.0f) centre.x = -centre.x;  // the left side's blades are mirrored
        boxes[i]->SetOrientation(rotation);
        // The mirrored centre is added in the car's frame and turned together with the nozzle
        // point: a point at x -1 with a centre at x 0.5 gives -1.5 before the rotation.
        boxes[i]->SetPosition(position + carmath::Rotate(point + centre, rotation));
        boxes[i]->Enable();
    }
}

void vzCarFlamer::Render(vzRenderInfo* info, int32_t size, uint32_t) {
    if (info == nullptr || size < static_cast<int32_t>(sizeof(vzRenderInfo))) return;
    FlameBlade& blade = Blade();
    if (intensity == 0.0f || owner == nullptr || owner->body == nullptr || blade.model == nullptr) return;
    if ((blade.model->Update(info->style) & info->mask) == 0) return;
    const vzQuat rotation = owner->GetOrientation();
    const vzVec3 back = carmath::Rotate({0.0f, 0.0f, 1.0f}, rotation);
    const vzMatrix car = PoseMatrix(rotation, {});
    const std::vector<vzMountRay>& nozzles = owner->definition->flamerNozzles;
    for (size_t i = 0; i < nozzles.size() && i < phases.size(); ++i) {
        const vzVec3 p = nozzles[i].point;
        for (int32_t j = 0; j < kBlades; ++j) {
            // Blades fade along the flame. At full intensity the first has a = 0.055 and a fader
            // of about 0.23, the tenth a fader of about 0.016.
            const float a = intensity * 0.1f * std::pow(0.55f, static_cast<float>(j + 1));
            blade.model->SetFloat(blade.fader, std::sqrt(a));
            blade.model->SetFloat(blade.timer, j == 0 ? 0.0f : static_cast<float>(j) + phases[i]);
            vzMatrix local;
            if (p.x < 0.0f) local.m[0][0] = -1.0f;
            local.m[3][0] = p.x, local.m[3][1] = p.y, local.m[3][2] = p.z;
            vzMatrix m = local * car;
            // The car matrix carries rotation only, so the position is added here, along with a
            // shift of half a unit per blade; the tenth lies 4.5 units behind the first.
            const vzVec3 at = owner->GetPosition() + back * (static_cast<float>(j) * kBladeSpacing);
            m.m[3][0] += at.x, m.m[3][1] += at.y, m.m[3][2] += at.z;
            blade.model->Draw(m, info->pass, info->style);
        }
    }
}

void vzCarFlamer::OnCollisionCull(vzCollisionData* data) {
    if (data == nullptr) return;
    // Never the own car (its chassis, wheels or parts).
    if (owner != nullptr && data->other != nullptr &&
        (data->other == owner->GetChassisBox() || data->other->GetOwner() == owner))
        data->accept = 0;
}

void vzCarFlamer::OnContact(vzContactData* contact) {
    if (contact == nullptr) return;
    // Refused before the owner tests, so touching the own car or something without an owner is
    // turned down as well.
    contact->accept = 0;
    if (contact->otherOwner == nullptr || contact->otherOwner == owner) return;
    vzExtDamageMessage damage;
    // Damage is a fixed 10 per contact message and is not scaled by time, so the total follows the
    // number of contacts reported.
    damage.Init(kDamage, 0);
    damage.damage.source = owner;
    damage.hitPoint = contact->position;
    damage.hitDirection = contact->normal;
    DeliverExtDamage(contact->otherOwner, damage);
}
