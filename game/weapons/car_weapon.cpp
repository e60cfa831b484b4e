// The car weapon base: the firing rule, the creators and pools, the fire messages' layouts, and
// the hooks that join the weapons to the car, the AI driver and the console commands.
#include "game/weapons/car_weapon.h"

#include <cmath>
#include <cstring>

#include "engine/audio/audio.h"
#include "engine/core/logger.h"
#include "engine/core/rand.h"
#include "engine/main/engine.h"
#include "engine/net/net_router.h"
#include "engine/render/model_instance.h"
#include "engine/render/shader_vars.h"
#include "engine/render/video.h"
#include "game/drivers/ai_rules.h"
#include "game/drivers/driver.h"
#include "game/drivers/player.h"
#include "game/drivers/weapon_display.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_math.h"
#include "game/vehicles/car_special.h"
#include "game/weapons/bonus.h"
#include "game/weapons/weapon_kinds.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "game/world/world.h"

namespace {

// Each weapon class gets its own static vector, built at first use. The pools own the weapons
// waiting in them.
template <class T>
std::vector<T*>& PoolOf() {
    static std::vector<T*> pool;
    return pool;
}

// The pool is emptied by the swap before anything is deleted. The kinds' destructors can reach
// their pool, and changing it during the loop would otherwise break the iteration.
template <class T>
void DeletePool() {
    std::vector<T*> released;
    released.swap(PoolOf<T>());
    for (T* weapon : released) delete weapon;
}

// The weapon from its kind's pool (or new), registered and fitted as the creators do.
template <class T>
T* CreateFromPool(vzCar* car, uint8_t giveFlag, int32_t handle) {
    vzGameMLP* game = GameModule();
    // Tested before the pool is touched, so a failed call neither takes nor creates a weapon.
    if (game == nullptr || game->container == nullptr) return nullptr;
    std::vector<T*>& pool = PoolOf<T>();
    T* weapon = nullptr;
    if (!pool.empty()) {
        // The weapon released last is reused first.
        weapon = pool.back();
        pool.pop_back();
    } else {
        weapon = new T;
    }
    // Flag and owner are set before the weapon enters the container, so they are in place from the
    // moment it can be found there.
    weapon->giveFlag = giveFlag;
    weapon->owner = car;
    if (!game->container->AddWithId(weapon, handle)) {
        // The handle is taken: the weapon goes back to its pool unused.
        weapon->owner = nullptr;
        pool.push_back(weapon);
        LogPrint("weapon handle %d is taken", handle);
        return nullptr;
    }
    // Fitting comes last, when the weapon already has its handle. With a null car it stays in the
    // container unfitted.
    if (car != nullptr) car->SetWeapon(weapon);
    return weapon;
}

// Without a game the result is 0, which does no harm because CreateFromPool then returns null
// anyway.
int32_t FreshHandle() {
    vzGameMLP* game = GameModule();
    return game != nullptr && game->container != nullptr ? game->container->NewId() : 0;
}

// Writes the values in list order and moves the caller's pointer past them, so calls can be
// chained. The buffer needs 4 bytes for each value; memcpy lets it have any alignment. Bytes keep
// the machine's own order.
void PutFloats(uint8_t*& at, std::initializer_list<float> values) {
    for (float v : values) {
        std::memcpy(at, &v, 4);
        at += 4;
    }
}

// The counterpart of PutFloats. It does not know the payload's end, so the decoders check the size
// before the first read.
float TakeFloat(const uint8_t*& at) {
    float v = 0.0f;
    std::memcpy(&v, at, 4);
    at += 4;
    return v;
}

vzVec3 TakeVec(const uint8_t*& at) {
    vzVec3 v;
    // Three separate statements fix the reading order. As arguments of one function call the reads
    // could run in any order and mix up the axes.
    v.x = TakeFloat(at);
    v.y = TakeFloat(at);
    v.z = TakeFloat(at);
    return v;
}

// One NaN or infinite part makes the whole vector unusable.
bool Finite(const vzVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// -- Wire layouts --------------------------------------------------------------------------------

namespace weaponwire {

void EncodeLaunchFire(const LaunchFire& in, uint8_t out[kLaunchFireSize]) {
    uint8_t* at = out;
    // Fourteen floats and the 4-byte target make 60 bytes. DecodeLaunchFire reads the same order,
    // so both must change together. The aim's y is held at -0.01 or above: -0.5 is sent as -0.01,
    // and the direction is not normalised again afterwards.
    PutFloats(at, {in.position.x, in.position.y, in.position.z, in.orientation.x, in.orientation.y, in.orientation.z,
                   in.orientation.w, in.speed, in.aimOrigin.x, in.aimOrigin.y, in.aimOrigin.z, in.aimDirection.x,
                   std::max(in.aimDirection.y, -0.01f), in.aimDirection.z});
    std::memcpy(at, &in.target, 4);
}

bool DecodeLaunchFire(const void* payload, int32_t size, LaunchFire& out) {
    // A longer payload is accepted and its tail ignored.
    if (payload == nullptr || size < kLaunchFireSize) return false;
    const auto* at = static_cast<const uint8_t*>(payload);
    out.position = TakeVec(at);
    out.orientation.x = TakeFloat(at);
    out.orientation.y = TakeFloat(at);
    out.orientation.z = TakeFloat(at);
    out.orientation.w = TakeFloat(at);
    out.speed = TakeFloat(at);
    out.aimOrigin = TakeVec(at);
    out.aimDirection = TakeVec(at);
    std::memcpy(&out.target, at, 4);
    const vzQuat& q = out.orientation;
    // The values are checked after out has been filled, so on false the caller must not use out.
    // The test also has to come before normalising, which cannot mend a NaN.
    if (!Finite(out.position) || !Finite(out.aimOrigin) || !Finite(out.aimDirection) || !std::isfinite(out.speed) ||
        !std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
        return false;
    // A quaternion that is not of unit length would scale what it rotates.
    out.orientation = carmath::Normalised(q);
    return true;
}

void EncodeMineFire(const MineFire& in, uint8_t out[kMineFireSize]) {
    uint8_t* at = out;
    PutFloats(at, {in.start.x, in.start.y, in.start.z});
    // Three start values, then velocity and fuse for each of the three mines: 15 floats, 60 bytes.
    for (int32_t i = 0; i < 3; ++i) PutFloats(at, {in.velocity[i].x, in.velocity[i].y, in.velocity[i].z, in.fuse[i]});
}

bool DecodeMineFire(const void* payload, int32_t size, MineFire& out) {
    if (payload == nullptr || size < kMineFireSize) return false;
    const auto* at = static_cast<const uint8_t*>(payload);
    out.start = TakeVec(at);
    // The result is gathered over all fields and returned at the end, so out is filled even when
    // the answer is false.
    bool finite = Finite(out.start);
    for (int32_t i = 0; i < 3; ++i) {
        out.velocity[i] = TakeVec(at);
        out.fuse[i] = TakeFloat(at);
        finite = finite && Finite(out.velocity[i]) && std::isfinite(out.fuse[i]);
    }
    return finite;
}

}  // namespace weaponwire

// Linear between the ends: with a = 2 and b = 6 a draw of 0 gives 2 and a draw of 32767 gives 6.
float WeaponRandom(float a, float b) { return a + static_cast<float>(vzRand()) * (b - a) / 32767.0f; }

// The rotated axes fill the first three rows and the position the fourth, so points multiply from
// the left and in a product the left matrix applies first. The last column is not written here and
// keeps what vzMatrix starts with.
vzMatrix PoseMatrix(const vzQuat& rotation, const vzVec3& position) {
    const vzVec3 x = carmath::Rotate({1.0f, 0.0f, 0.0f}, rotation);
    const vzVec3 y = carmath::Rotate({0.0f, 1.0f, 0.0f}, rotation);
    const vzVec3 z = carmath::Rotate({0.0f, 0.0f, 1.0f}, rotation);
    vzMatrix m;
    m.m[0][0] = x.x, m.m[0][1] = x.y, m.m[0][2] = x.z;
    m.m[1][0] = y.x, m.m[1][1] = y.y, m.m[1][2] = y.z;
    m.m[2][0] = z.x, m.m[2][1] = z.y, m.m[2][2] = z.z;
    m.m[3][0] = position.x, m.m[3][1] = position.y, m.m[3][2] = position.z;
    return m;
}

vzMountedProjectile::vzMountedProjectile() = default;
// Defined in this source file because the model's unique_ptr needs the complete vzModelInstance
// type to delete it.
vzMountedProjectile::~vzMountedProjectile() = default;

void vzMountedProjectile::Load(const char16_t* file) {
    // Loading again replaces the earlier model. The fader index below comes from this very model,
    // so the two must be set together.
    model = std::make_unique<vzModelInstance>(file, vzString());
    model->SetParent(GameWorld());
    fader = model->Declare(u"AlphaFader", kShaderVarFloat, true);
}

bool vzMountedProjectile::DrawsIn(const vzRenderInfo& info) {
    // Refreshes the model for the style and tests whether it has anything to draw in the wanted
    // passes. Draw uses the model without a test, so call it only after this has returned true.
    if (model == nullptr || (model->Update(info.style) & info.mask) == 0) return false;
    model->SetFloat(fader, 0.0f);
    return true;
}

void vzMountedProjectile::Draw(const vzVec3& point, const vzVec3& direction, const vzMatrix& car,
                               const vzRenderInfo& info) {
    // Point and direction are in the car's own space. The mount's pose is applied first and the
    // car's matrix then carries it into the world.
    const vzMatrix local = PoseMatrix(carmath::LookRotation(direction, {0.0f, 1.0f, 0.0f}), point);
    model->Draw(local * car, info.pass, info.style);
}

// -- The base ------------------------------------------------------------------------------------

vzCarWeapon::~vzCarWeapon() {
    // A weapon deleted while fitted leaves no dangling pointer in its car.
    if (owner != nullptr && owner->weapon == this) owner->weapon = nullptr;
    delete hudIcon;
}

float vzCarWeapon::DisplayedAmmo() const { return std::clamp(GetAmmoFraction(), 0.0f, 1.0f); }

void vzCarWeapon::SetHudIcon(const vzString& file) {
    vzVideo* video = Engine().video;
    // The old icon goes first, since the weapon owns it. Without video the pointer becomes null,
    // so the destructor never deletes an icon twice.
    delete hudIcon;
    hudIcon = video != nullptr ? video->GetTexture(file) : nullptr;
}

void vzCarWeapon::SendFire(int32_t messageId, const void* payload, int32_t size) {
    vzGameMLP* game = GameModule();
    // Peers find the weapon by its handle, so one with id 0 acts on this machine alone.
    if (game != nullptr && game->IsNetworkHost() && id != 0)
        game->netServerRouter->Send(id, messageId, payload, size, 0);
    // Flags 0 mark the message as local, which TakesFire lets through on any machine. The cast is
    // there for the handler's parameter type.
    HandleMessage(messageId, const_cast<void*>(payload), size, 0);
}

bool vzCarWeapon::TakesFire(int32_t size, int32_t needed, uint32_t flags) const {
    // The length is checked for local messages too, because the handlers read the payload up to
    // the needed size.
    if (size < needed) return false;
    if (flags == 0) return true;
    vzGameMLP* game = GameModule();
    // A machine that is host and client at once refuses, as its own SendFire has already handled
    // the shot.
    return game != nullptr && game->IsNetworkClient() && !game->IsNetworkHost();
}

bool vzCarWeapon::RunsGameLogic() {
    vzGameMLP* game = GameModule();
    return game == nullptr || game->RunsScripts();
}

vzGeom* vzCarWeapon::Shooter() const { return owner != nullptr ? owner->GetChassisBox() : nullptr; }

vzDriver* vzCarWeapon::Driver() const { return owner != nullptr ? DriverOfCar(owner) : nullptr; }

void vzCarWeapon::SendLaunch(int32_t messageId, bool lockedFirst) {
    vzDriver* driver = Driver();
    // Driver returns null without an owner, so this one test also covers the reads of owner below.
    if (driver == nullptr) return;
    weaponwire::LaunchFire fire;
    fire.position = owner->GetPosition();
    fire.orientation = owner->GetOrientation();
    // Just the amount of speed is sent; the direction of travel is not part of the message.
    fire.speed = owner->GetVelocity().Length();
    fire.aimOrigin = driver->aimOrigin;
    fire.aimDirection = driver->aimDirection;
    // A locked target of 0 means none, and the aim target is then used even when lockedFirst is
    // set.
    fire.target = lockedFirst && driver->lockedTarget != 0 ? driver->lockedTarget : driver->aimTarget;
    uint8_t wire[weaponwire::kLaunchFireSize];
    // The local launch also goes through the encoded bytes, so the limit on the aim's y applies
    // here just as on the peers.
    weaponwire::EncodeLaunchFire(fire, wire);
    SendFire(messageId, wire, weaponwire::kLaunchFireSize);
}

void vzCarWeapon::PlayAtCar(const char16_t* file, float nearDistance, float farDistance) const {
    vzAudio* audio = Audio();
    // The body is tested before the position is asked for; without one no sound is played.
    if (audio == nullptr || owner == nullptr || owner->body == nullptr) return;
    audio->PlaySound3D(file, owner->GetPosition(), nearDistance, farDistance, EffectsVolume(), nullptr);
}

// -- Creators ------------------------------------------------------------------------------------

vzCarMiniGun* CreateCarMiniGun(vzCar* car, uint8_t giveFlag, int32_t handle) {
    // This and the next five creators differ in the class alone; pool, handle and fitting are
    // handled by CreateFromPool.
    return CreateFromPool<vzCarMiniGun>(car, giveFlag, handle);
}
vzCarMissile* CreateCarMissile(vzCar* car, uint8_t giveFlag, int32_t handle) {
    return CreateFromPool<vzCarMissile>(car, giveFlag, handle);
}
vzCarRocket* CreateCarRocket(vzCar* car, uint8_t giveFlag, int32_t handle) {
    return CreateFromPool<vzCarRocket>(car, giveFlag, handle);
}
vzCarAirStrike* CreateCarAirStrike(vzCar* car, uint8_t giveFlag, int32_t handle) {
    return CreateFromPool<vzCarAirStrike>(car, giveFlag, handle);
}
vzCarMine* CreateCarMine(vzCar* car, uint8_t giveFlag, int32_t handle) {
    return CreateFromPool<vzCarMine>(car, giveFlag, handle);
}
vzCarFlamer* CreateCarFlamer(vzCar* car, uint8_t giveFlag, int32_t handle) {
    return CreateFromPool<vzCarFlamer>(car, giveFlag, handle);
}

// The Give functions draw a new handle, while the Create functions take one from the caller, as
// needed when a weapon must carry the handle it has on another machine.
vzCarMiniGun* GiveCarMiniGun(vzCar* car, uint8_t giveFlag) { return CreateCarMiniGun(car, giveFlag, FreshHandle()); }
vzCarMissile* GiveCarMissile(vzCar* car, uint8_t giveFlag) { return CreateCarMissile(car, giveFlag, FreshHandle()); }
vzCarRocket* GiveCarRocket(vzCar* car, uint8_t giveFlag) { return CreateCarRocket(car, giveFlag, FreshHandle()); }
vzCarAirStrike* GiveCarAirStrike(vzCar* car, uint8_t giveFlag) {
    return CreateCarAirStrike(car, giveFlag, FreshHandle());
}
vzCarMine* GiveCarMine(vzCar* car, uint8_t giveFlag) { return CreateCarMine(car, giveFlag, FreshHandle()); }
vzCarFlamer* GiveCarFlamer(vzCar* car, uint8_t giveFlag) { return CreateCarFlamer(car, giveFlag, FreshHandle()); }

vzCarWeapon* CreateCarWeaponOfClass(vzCar* car, int32_t classId, int32_t handle) {
    // Each class id leads to the creator with its own pool. A new kind needs a line here, or its
    // id yields null.
    if (classId == names::vzCarFlamer.id) return CreateCarFlamer(car, 0, handle);
    if (classId == names::vzCarMine.id) return CreateCarMine(car, 0, handle);
    if (classId == names::vzCarMiniGun.id) return CreateCarMiniGun(car, 0, handle);
    if (classId == names::vzCarMissile.id) return CreateCarMissile(car, 0, handle);
    if (classId == names::vzCarRocket.id) return CreateCarRocket(car, 0, handle);
    if (classId == names::vzCarAirStrike.id) return CreateCarAirStrike(car, 0, handle);
    return nullptr;
}

bool GiveCarWeaponByName(vzCar* car, const vzString& name) {
    if (car == nullptr) return false;
    // Names must match exactly, in capitals. True means that the name is known, even if the
    // creator returned null.
    if (name == u"AIRSTRIKE") {
        // Set after the creator has returned, because fitting the weapon to the car resets its
        // state. The air strike from a pickup does not get this mark.
        if (vzCarAirStrike* strike = GiveCarAirStrike(car, 1)) strike->spare = 1;
    } else if (name == u"MISSILE") {
        GiveCarMissile(car, 1);
    } else if (name == u"ROCKET") {
        GiveCarRocket(car, 1);
    } else if (name == u"MINE") {
        GiveCarMine(car, 1);
    } else if (name == u"FLAMER") {
        GiveCarFlamer(car, 1);
    } else if (name == u"MINIGUN") {
        GiveCarMiniGun(car, 1);
    } else if (name == u"ROCK") {
        // The rock is a separate device and does not come from the pools here.
        GiveCarRock(car, 1);
    } else {
        return false;
    }
    return true;
}

vzCarWeapon* CarWeaponOf(const vzCar* car) {
    if (car == nullptr || car->weapon == nullptr) return nullptr;
    // The car's pointer has a wider type, so the cast is made only after the class id matches one
    // of the six kinds. Any other object gives null, and a new kind must be added to the list.
    const int32_t id = car->weapon->GetClassId();
    for (int32_t kind : {names::vzCarMiniGun.id, names::vzCarMissile.id, names::vzCarRocket.id,
                         names::vzCarAirStrike.id, names::vzCarMine.id, names::vzCarFlamer.id})
        if (id == kind) return static_cast<vzCarWeapon*>(car->weapon);
    return nullptr;
}

// Deletes what waits in the pools; weapons still fitted to a car or held by the container are not
// touched.
void FreeCarWeapons() {
    DeletePool<vzCarMiniGun>();
    DeletePool<vzCarMissile>();
    DeletePool<vzCarRocket>();
    DeletePool<vzCarAirStrike>();
    DeletePool<vzCarMine>();
    DeletePool<vzCarFlamer>();
    FreeFlamerModel();
    // The rock devices given with the weapons wait in the vehicles' pool.
    std::vector<vzCarRock*> rocks;
    // Swapped out first for the same reason as in DeletePool.
    rocks.swap(CarRockPool());
    for (vzCarRock* rock : rocks) delete rock;
}

// The kinds' pools, reached by the kinds' SetOwner and destructors.
template <class T>
std::vector<T*>& CarWeaponPool() {
    // Gives the other source files access to the pools, which are otherwise visible in this file
    // alone.
    return PoolOf<T>();
}
// The template's body is in this file, so each kind must be instantiated here; a kind left out
// would fail to link where it is used.
template std::vector<vzCarMiniGun*>& CarWeaponPool<vzCarMiniGun>();
template std::vector<vzCarMissile*>& CarWeaponPool<vzCarMissile>();
template std::vector<vzCarRocket*>& CarWeaponPool<vzCarRocket>();
template std::vector<vzCarAirStrike*>& CarWeaponPool<vzCarAirStrike>();
template std::vector<vzCarMine*>& CarWeaponPool<vzCarMine>();
template std::vector<vzCarFlamer*>& CarWeaponPool<vzCarFlamer>();

// -- Hooks ---------------------------------------------------------------------------------------
