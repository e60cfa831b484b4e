// The city's pickups: the sphere on the world object, taking and respawning, and each kind's
// effect (boost, repair, weapons, rock, booby trap, empty and random).
#include "game/weapons/bonus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/language.h"
#include "engine/core/logger.h"
#include "engine/core/rand.h"
#include "engine/main/engine.h"
#include "settings/profile.h"
#include "game/effects/explosion.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_hooks.h"
#include "game/vehicles/car_math.h"
#include "game/vehicles/car_special.h"
#include "game/weapons/car_weapon.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "game/world/world_object.h"

namespace {

// True without a game module, in a game without network and on the host, even a host that is also
// a client; false on a pure client. Gifts and repairs ask this, while sounds and respawn timers
// run on every machine.
bool RunsGameLogic() {
    vzGameMLP* game = GameModule();
    return game == nullptr || !game->IsNetworkClient() || game->IsNetworkHost();
}

// The hook may be unset; then no car counts as local, so Repair takes nothing from the profile and
// shows no charge line.
bool IsLocalPlayerCar(const vzCar* car) { return CarHooks().isLocalPlayerCar && CarHooks().isLocalPlayerCar(car); }

// Random pickups: what rand() % 10 draws.
struct RandomKind {
    vzPickupKind kind;
    // Read for the Weapon kind alone, as the case number in ApplyKind's inner switch; the other
    // kinds carry 0.
    int32_t weapon;
};
// Every entry is equally likely, so six draws in ten give a weapon and boost, repair, rock and
// bomb get one each. The table holds no Random entry, so a draw never leads to another draw. Its
// length must match the modulo in Apply.
constexpr RandomKind kRandomKinds[10] = {
    {vzPickupKind::Boost, 0},  {vzPickupKind::Repair, 0}, {vzPickupKind::Weapon, 0}, {vzPickupKind::Rock, 0},
    {vzPickupKind::Weapon, 1}, {vzPickupKind::Weapon, 2}, {vzPickupKind::Weapon, 3}, {vzPickupKind::Weapon, 4},
    {vzPickupKind::Bomb, 0},   {vzPickupKind::Weapon, 5}};

}  // namespace

vzString FormatRepairText(const vzString& text, double cost) {
    std::string out;
    bool used = false;
    const std::string narrow = NarrowFromWide(text);
    // Copies the text character by character and handles each '%' on its own. With cost 12.34,
    // "Paid %.1f" becomes "Paid 12.3".
    for (size_t i = 0; i < narrow.size(); ++i) {
        if (narrow[i] != '%') {
            out += narrow[i];
            continue;
        }
        // An escaped "%%" becomes a single '%', and the extra step keeps its second half from
        // starting a field.
        if (i + 1 < narrow.size() && narrow[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // Flags, width and precision, then the conversion; only one floating-point field is
        // formatted, everything else is kept as written.
        size_t j = i + 1;
        while (j < narrow.size() && std::strchr("-+ #0123456789.", narrow[j]) != nullptr && j - i < 12) ++j;
        // The scan before this accepts no '*' or length letters, so the field passed to snprintf
        // needs exactly the one double it is given. A second floating-point field fails the test
        // on used and stays as text.
        if (!used && j < narrow.size() && std::strchr("fFgGeE", narrow[j]) != nullptr) {
            char buffer[64];
            const std::string field = narrow.substr(i, j - i + 1);
            // The text may ask for a large width; snprintf cuts the result to the buffer.
            std::snprintf(buffer, sizeof(buffer), field.c_str(), cost);
            out += buffer;
            used = true;
            i = j;
        } else {
            // Just the '%' is written here. The loop goes on with the next character, so a field
            // such as "%d" comes out unchanged.
            out += '%';
        }
    }
    // Without a field the cost follows a space, rounded to a whole number: an empty text with cost
    // 12.6 gives " 13".
    if (!used) {
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), " %.0f", cost);
        out += buffer;
    }
    return WideFromNarrow(out.c_str(), static_cast<int32_t>(out.size()));
}

vzBonus::vzBonus(const vzPickupRule& pickup, vzWorldObject* object)
    : rule(pickup), worldObject(object != nullptr ? object->id : 0) {
    VZ_ON(msg::vzGameReset, OnGameReset);
    VZ_ON(msg::vzSceneAdd, OnSceneAdd);
    VZ_ON(msg::vzSceneDel, OnSceneDel);
    VZ_ON(msg::vzUpdate, Update);
    VZ_ON(msg::vzCollision, OnCollision);
    sphere.flags |= vzGeom::Yielding | vzGeom::Active;
    sphere.SetCategoryBits(kCategory);
    sphere.SetCollideBits(kCollide);
    sphere.SetOwner(this);
    // The booby trap and the empty marker stand still.
    spins = rule.kind == vzPickupKind::Empty || rule.kind == vzPickupKind::Bomb ? 0 : 1;
}

vzBonus::~vzBonus() { sphere.RemoveFromSpace(); }

vzWorldObject* vzBonus::Object() const {
    // Looked up at every call, because the object can leave the scene before the pickup does.
    // Handle 0 means no object, and the cast gives null if the handle leads to another type.
    vzObject* found = scene != nullptr && worldObject != 0 ? scene->Find(worldObject) : nullptr;
    return dynamic_cast<vzWorldObject*>(found);
}

// Switches the object's visibility and the sphere together. The sphere is switched even when the
// world object is gone.
void vzBonus::Show(bool live) {
    if (vzWorldObject* object = Object()) object->hidden = live ? 0 : 1;
    if (live)
        sphere.Enable();
    else
        sphere.Disable();
}

void vzBonus::OnSceneAdd() {
    respawnTimer = 0.0f;
    vzWorldObject* object = Object();
    if (object == nullptr) return;
    object->hiddenOnFoot = 1;
    // This is the object's origin, not the middle of its mesh; the booby trap's explosion is
    // placed here.
    position = object->position;
    vzVec3 centre;
    float radius = 1.0f;
    if (object->mesh != nullptr) {
        // The length of the half extents is half the box diagonal, so the sphere encloses the mesh
        // at any rotation: half extents 1, 2, 2 give radius 3. Tiny meshes still get radius 1.
        radius = std::max(object->mesh->halfExtents.Length(), 1.0f);
        // The mesh centre is in the mesh's own axes and must be turned with the object before it
        // is added to the world position.
        centre = carmath::Rotate(object->mesh->centre, object->orientation);
    }
    sphere.SetRadius(radius);
    sphere.SetPosition(position + centre);
    JoinSpace();
}

void vzBonus::JoinSpace() {
    vzGameMLP* game = GameModule();
    // Update calls this at every step, so inSpace keeps the sphere from being added twice.
    if (inSpace || game == nullptr || game->world.physics.GetSpace() == nullptr) return;
    sphere.AddToSpace(&game->world.physics);
    inSpace = true;
}

void vzBonus::OnSceneDel() {
    sphere.RemoveFromSpace();
    // Cleared so that a pickup added to a scene again can join the space again.
    inSpace = false;
}

void vzBonus::OnGameReset() {
    respawnTimer = 0.0f;
    Show(true);
}

void vzBonus::Update(float* dt) {
    if (dt == nullptr) return;
    const float step = *dt;
    // Made while the world loads, the sphere joins the physics space once that exists.
    JoinSpace();
    // Taking a pickup sets the timer to -20, and it climbs back to 0 in 20 s. It keeps growing
    // while the pickup is live.
    respawnTimer += step;
    messageTimer -= step;
    // Runs at every update while live. This is what brings back a pickup whose effect left the
    // timer alone, such as the repair station.
    if (respawnTimer >= 0.0f) Show(true);
    vzWorldObject* object = Object();
    if (spins && object != nullptr) {
        vzQuat turned = object->orientation;
        turned.RotateY(kSpinRate * step);
        // Each turn builds on the last one, so normalising keeps rounding errors from piling up in
        // the quaternion.
        turned.Normalize();
        object->SetOrientation(turned);
        object->UpdatePose();
    }
}

void vzBonus::OnCollision(vzCollisionData* data) {
    if (data == nullptr) return;
    // The sphere never pushes anything.
    data->accept = 0;
    if (respawnTimer < 0.0f || data->other == nullptr) return;
    vzObject* other = data->other->GetOwner();
    // The class test is what makes the static_cast below valid.
    if (other == nullptr || !IsCarClass(other->GetClassId())) return;
    Apply(static_cast<vzCar*>(other));
    // Hides every kind, whatever its timer says. For the repair station this limits charging to
    // one step between two updates.
    Show(false);
}

void vzBonus::Apply(vzCar* car) {
    if (car == nullptr) return;
    if (rule.kind == vzPickupKind::Random) {
        // A draw of 37 picks entry 7, weapon 4, the flamer.
        const RandomKind& pick = kRandomKinds[static_cast<size_t>(vzRand()) % 10];
        ApplyKind(pick.kind, pick.weapon, car);
        // Set after the effect because Repair does not touch the timer; a random pickup that turns
        // out to be a repair still stays away for 20 s.
        respawnTimer = -kRespawnTime;
        return;
    }
    ApplyKind(rule.kind, rule.weapon, car);
}

void vzBonus::ApplyKind(vzPickupKind kind, int32_t weapon, vzCar* car) {
    vzGameMLP* game = GameModule();
    switch (kind) {
    case vzPickupKind::Boost:
        if (vzAudio* audio = Audio(); audio != nullptr && car->body != nullptr)
            audio->PlaySound3D(u"Audio\\Fuel.WAV", car->GetPosition(), 100.0f, 250.0f, EffectsVolume(), nullptr);
        if (RunsGameLogic() && car->boost) car->boost->AddBoost(0.25f);
        // Outside the game logic test, so a client hides the pickup for the full time although it
        // gives nothing itself.
        respawnTimer = -kRespawnTime;
        break;
    case vzPickupKind::Repair: Repair(car); break;
    case vzPickupKind::Weapon:
        if (RunsGameLogic()) {
            switch (weapon) {
            case 0: GiveCarMine(car, 0); break;
            case 1: GiveCarMissile(car, 0); break;
            case 2: GiveCarRocket(car, 0); break;
            case 3: GiveCarMiniGun(car, 0); break;
            case 4: GiveCarFlamer(car, 0); break;
            case 5: GiveCarAirStrike(car, 0); break;
            default: LogPrint("Unknown weapon!"); break;
            }
        }
        respawnTimer = -kRespawnTime;
        break;
    case vzPickupKind::Rock:
        if (RunsGameLogic()) {
            const int32_t handle = game != nullptr && game->container != nullptr ? game->container->NewId() : 0;
            // The rock is activated as soon as it is made.
            if (vzCarRock* rock = CreateCarRock(car, 0, handle)) rock->OnActivate();
        }
        respawnTimer = -kRespawnTime;
        break;
    case vzPickupKind::Bomb:
        // Not tied to the game logic test: each machine that sees the touch creates the explosion,
        // with the car's id passed along.
        CreateExplosion(nullptr, position, {0.0f, 1.0f, 0.0f}, 0, 0, car->id);
        respawnTimer = -kRespawnTime;
        break;
    case vzPickupKind::Empty:
        // On a network client the timer stays as it is, so the marker returns at the next update.
        if (game == nullptr || !game->IsNetworkClient()) respawnTimer = -kRespawnTime;
        break;
    case vzPickupKind::Random:
    case vzPickupKind::None: break;
    }
}

void vzBonus::Repair(vzCar* car) {
    vzGameMLP* game = GameModule();
    // A car with zero health is not repaired.
    if (car->health == 0.0f || car->body == nullptr) return;
    // With this factor the 10 km/h limit lies near 27.8 world units a second.
    if (car->GetVelocity().Length() * 0.36f >= kRepairSpeedKmh) return;
    if (!RunsGameLogic()) return;
    // The missing share of the full value, capped at one step. With 150 of 200 health the share
    // 0.25 is cut to 0.001, which restores 0.2 health.
    const float h = std::min((car->maxHealth - car->health) / car->maxHealth, kRepairStep);
    const float f = std::min((car->fuelCapacity - car->fuel) / car->fuelCapacity, kRepairStep);
    const float charge = car->boost ? car->boost->charge : 1.0f;
    const float b = std::min(1.0f - charge, kRepairStep);
    car->fuelUsed -= f;
    const float healthAmount = h * car->maxHealth;
    const float fuelAmount = f * car->fuelCapacity;
    // Health is priced by share and fuel by amount; boost is free. A full step on a 50-unit tank
    // costs 0.25 + 0.1 = 0.35.
    const float cost = 250.0f * h + 2.0f * fuelAmount;
    const bool local = IsLocalPlayerCar(car);
    if (game != nullptr && game->IsNetworkClient()) {
        car->cash -= static_cast<int32_t>(cost);
    } else if (local) {
        vzProfile& profile = Profile();
        profile.cash = std::max(profile.cash - cost, 0.0f);
        // Payment comes before the repair, and a player left with no cash gets no health, fuel or
        // boost from this step.
        if (profile.cash == 0.0f) return;
    }
    car->health = std::min(car->health + healthAmount, car->maxHealth);
    car->fuel = std::min(car->fuel + fuelAmount, car->fuelCapacity);
    if (car->boost) car->boost->charge = std::min(charge + b, 1.0f);
    // The charge line of the local player while it is still short of health or fuel.
    if (!local || (car->health >= 0.999999f * car->maxHealth && car->fuel >= 0.999999f * car->fuelCapacity)) return;
    // A different car, or a gap of more than a second since the last charge, starts a new sum;
    // otherwise the steps add up into one line. chargedCar is compared here and never read
    // through.
    if (chargedCar != car || messageTimer <= 0.0f) {
        chargedCar = car;
        messageTimer = 1.0f;
        shownCost = cost;
        messageFade = 1.0f;
    } else {
        messageTimer = 1.0f;
        shownCost += cost;
        messageFade = std::max(messageFade, 0.9f);
    }
    const vzString* text = vzLanguages::Instance().Get(kRepairTextKey);
    // A missing language text counts as empty, so the line then shows just the cost.
    messageText = FormatRepairText(text != nullptr ? *text : vzString(), shownCost);
    if (vzScriptGame* entity = game != nullptr ? game->scriptGame : nullptr) {
        entity->bannerText = messageText;
        entity->bannerFont = Engine().defaultFont;
        entity->bannerScale = messageFade;
    }
}
