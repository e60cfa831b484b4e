// The car's network side: snapshots built and sent by the host, snapshots applied and corrected
// towards on clients, driver input, the horn's handle and weapon changes. Frames from peers are
// checked for size, their values clamped, and input is taken only from the peer that owns the car.
// Snapshots, horn handles and weapon changes go from the host to its clients only: on a host a
// frame from a peer arrives with the peer's id as flags and is refused (on a client the host's
// frames arrive with flags 0).
#include <algorithm>
#include <cmath>

#include "engine/core/scene.h"
#include "engine/net/net_router.h"
#include "game/vehicles/car.h"
#include "engine/render/camera.h"
#include "game/vehicles/car_math.h"
#include "game/vehicles/car_special.h"
#include "game/world/game_mlp.h"

namespace {

float Clean(float v, float lo, float hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : 0.0f; }

// The gap below which the correction closes at once: a hundredth of a unit, and a rotation whose
// quaternion's vector part is below sin(0.005 degrees) (a turn of about a hundredth of a degree).
constexpr float kCorrectionSnapDistance = 0.01f;
constexpr float kCorrectionSnapSine = 8.7e-5f;

bool IsLocalPlayerCar(const vzCar* car) { return CarHooks().isLocalPlayerCar && CarHooks().isLocalPlayerCar(car); }

}  // namespace

vzCarDataRecord vzCar::BuildSnapshot() {
    vzCarDataRecord r;
    r.position = body->GetPosition();
    r.rotation = body->GetOrientation();
    r.velocity = body->GetLinearVelocity();
    r.spin = body->GetAngularVelocity();
    r.throttle = EncodeUnitByte(throttle);
    r.brake = EncodeUnitByte(brake);
    r.handbrake = EncodeUnitByte(handbrake);
    r.steering = EncodeSteeringByte(steering);
    r.gear = static_cast<int8_t>(std::clamp(gear, -128, 127));
    r.engine = EncodeEngineWord(rpmTarget, directSteering != 0);
    r.health = EncodeHealthByte(health, maxHealth, lightsOn != 0);
    const float charge = boost ? std::clamp(boost->charge, 0.0f, 1.0f) : 0.0f;
    r.boost = static_cast<uint8_t>(((boost && boost->boosting) ? 1 : 0) | (static_cast<int32_t>(charge * 127.0f) << 1));
    r.damageShown = EncodeUnitByte(damageShown);
    r.fuelUsed = EncodeFuelUsedByte(fuelUsed);
    r.place = static_cast<uint8_t>(placeCounter & 0x7F);
    r.ghost = ghost ? 1 : 0;
    return r;
}

void vzCar::SendSnapshot(int32_t peer) {
    vzGameMLP* game = GameModule();
    if (game != nullptr && game->netServerRouter != nullptr) {
        uint8_t wire[kCarDataSize];
        EncodeCarData(BuildSnapshot(), wire);
        game->netServerRouter->SendSecondary(id, msg::vzCarData.id, wire, kCarDataSize, peer);
    }
    if (placeCounter > 0) --placeCounter;
}

void vzCar::ApplyInput(const vzCarInputRecord& r) {
    if (!acceptsInput) return;
    // 1. Controls, clamped: a peer's NaN or out-of-range values must not stick.
    throttle = Clean(r.throttle, 0.0f, 1.0f);
    brake = Clean(r.brake, 0.0f, 1.0f);
    steering = Clean(r.steering, -1.0f, 1.0f);
    handbrake = Clean(r.handbrake, 0.0f, 1.0f);
    // 2. A gear the car does not have becomes the nearest it has.
    const int32_t newGear = std::clamp(r.gear, -1, std::max(definition->forwardGears, 0));
    if (newGear != gear) {
        if (gearSound != nullptr && !silent) {
            gearSound->StopAndRewind();
            gearSound->Play(false);
        }
        gear = newGear;
    }
    // 3.-6.
    if (boost) boost->SetBoosting((r.flags & kCarInputBoost) != 0);
    if (horn != nullptr) horn->Trigger((r.flags & kCarInputHorn1) != 0, (r.flags & kCarInputHorn2) != 0);
    if (r.flags & kCarInputToggleLights) lightsOn = lightsOn ? 0 : 1;
    directSteering = (r.flags & kCarInputDirectSteering) ? 1 : 0;
}

void vzCar::OnCarInput(void* payload, int32_t size, uint32_t flags) {
    vzCarInputRecord r;
    if (!DecodeCarInput(static_cast<const uint8_t*>(payload), size, r)) return;
    // A frame from the network carries its sender's peer id as flags: a peer drives only the car
    // it owns (local drivers send with flags 0). A car without an owner (AI, traffic) is driven
    // on the host alone.
    if (flags != 0 && static_cast<int32_t>(flags) != ownerPeer) return;
    ApplyInput(r);
}

void vzCar::ApplySnapshot(const vzCarDataRecord& r) {
    // A record with a non-finite pose or velocity is dropped whole.
    if (!CarDataIsFinite(r)) return;
    const vzQuat snapRotation = carmath::Normalised(r.rotation);
    // 1.-2.
    if (r.place != 0) {
        positionError = {};
        rotationError = {};
        body->SetPosition(r.position);
        body->SetOrientation(snapRotation);
    } else {
        const vzQuat now = body->GetOrientation();
        positionError = r.position - body->GetPosition();
        const float upNow = carmath::Rotate({0.0f, 1.0f, 0.0f}, now).y;
        const float upSnap = carmath::Rotate({0.0f, 1.0f, 0.0f}, snapRotation).y;
        if (Sign(upNow) == Sign(upSnap)) {
            rotationError = carmath::Normalised(carmath::Then(snapRotation, now.Conjugate()));
        } else {
            body->SetOrientation(snapRotation);
            rotationError = {};
        }
    }
    // 3. The host sends snapshots of awake cars only: a copy asleep here wakes, or it would
    // neither move nor ease towards the host's pose.
    body->Enable();
    body->SetLinearVelocity(r.velocity);
    body->SetAngularVelocity(r.spin);
    const bool local = IsLocalPlayerCar(this);
    // 4.-5.
    if (!local) {
        throttle = static_cast<float>(r.throttle) / 255.0f;
        brake = static_cast<float>(r.brake) / 255.0f;
        handbrake = static_cast<float>(r.handbrake) / 255.0f;
        steering = std::max(-1.0f, static_cast<float>(r.steering) / 127.0f);
        gear = std::clamp(static_cast<int32_t>(r.gear), -1, std::max(definition->forwardGears, 0));
    }
    rpmTarget = static_cast<float>(r.engine & 0x7FFF);
    directSteering = (r.engine & 0x8000) ? 1 : 0;
    // 6. Health; a snapshot that takes a living car to 0 wrecks it here too (its effects only: the
    // host told the listeners).
    const float oldHealth = health;
    health = static_cast<float>(r.health & 0x7F) / 127.0f * maxHealth;
    if (!local) lightsOn = (r.health & 0x80) ? 1 : 0;
    // 7.-8.
    if (boost) {
        boost->charge = static_cast<float>(r.boost >> 1) / 127.0f;
        if (!local) boost->SetBoosting((r.boost & 1) != 0);
    }
    damageShown = static_cast<float>(r.damageShown) / 255.0f;
    fuelUsed = DecodeFuelUsedByte(r.fuelUsed);
    ghost = r.ghost != 0 ? 1 : 0;
    if (oldHealth > 0.0f && health == 0.0f) {
        health = oldHealth;
        Wreck(nullptr, false);
    } else if (oldHealth == 0.0f && health > 0.0f) {
        // The host brought the wreck back, its tank filled (the wreck spent it here as there):
        // the records carry the fuel used, not the tank.
        fuel = fuelCapacity;
    }
    lastSnapshot.data = r;
    lastSnapshot.valid = true;
}

void vzCar::OnCarData(void* payload, int32_t size, uint32_t flags) {
    if (flags != 0) return;  // the host's record: a peer never moves, heals or wrecks a car
    vzCarDataRecord r;
    if (!DecodeCarData(static_cast<const uint8_t*>(payload), size, r)) return;
    ApplySnapshot(r);
}

void vzCar::ApplyCorrection(float dt) {
    // Without errors (a game without network, a client between corrections) nothing moves.
    if (positionError == vzVec3{} && rotationError == vzQuat{}) return;
    // The easing never ends by itself: a gap below a hundredth of a unit and a turn below a
    // hundredth of a degree close at once, so that a copy at rest lies exactly on the host's pose.
    const float turn = std::sqrt(rotationError.x * rotationError.x + rotationError.y * rotationError.y +
                                 rotationError.z * rotationError.z);
    if (positionError.Length() < kCorrectionSnapDistance && turn < kCorrectionSnapSine) {
        body->SetPosition(body->GetPosition() + positionError);
        body->SetOrientation(carmath::Normalised(carmath::Then(rotationError, body->GetOrientation())));
        positionError = {};
        rotationError = {};
        return;
    }
    const vzVec3 step = vzVec3::Lerp({}, positionError, std::clamp(dt, 0.0f, 1.0f));
    positionError -= step;
    body->SetPosition(body->GetPosition() + step);
    vzQuat r;
    QuaternionSlerpClamped({}, rotationError, 4.0f * dt, r);
    rotationError = carmath::Normalised(carmath::Then(rotationError, r.Conjugate()));
    body->SetOrientation(carmath::Normalised(carmath::Then(r, body->GetOrientation())));
}

void vzCar::OnCarInit(void* payload, int32_t size, uint32_t flags) {
    if (flags != 0) return;  // the host's record: a peer never re-keys a horn
    if (payload == nullptr || size < kCarInitSize) return;
    const uint8_t* b = static_cast<const uint8_t*>(payload);
    const int32_t handle = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    // The horn takes the host's handle unless another object holds it already.
    if (horn == nullptr || horn->scene == nullptr || handle == 0) return;
    if (horn->scene->Find(handle) != nullptr) return;
    horn->scene->ChangeId(horn, handle);
}

void vzCar::OnCarSetWeapon(void* payload, int32_t size, uint32_t flags) {
    if (flags != 0) return;  // the host's record: a peer never arms or disarms a car
    vzCarSetWeaponRecord r;
    if (!DecodeCarSetWeapon(static_cast<const uint8_t*>(payload), size, r)) return;
    if (r.classId == -1) {
        SetWeapon(nullptr);
        return;
    }
    static const int32_t kWeaponClasses[] = {names::vzCarFlamer.id,  names::vzCarMine.id,   names::vzCarMiniGun.id,
                                             names::vzCarMissile.id, names::vzCarRocket.id, names::vzCarAirStrike.id};
    if (std::find(std::begin(kWeaponClasses), std::end(kWeaponClasses), r.classId) == std::end(kWeaponClasses)) return;
    // A handle another object holds is not taken over.
    if (r.handle != 0 && scene != nullptr && scene->Find(r.handle) != nullptr) return;
    if (CarHooks().createWeapon) CarHooks().createWeapon(this, r.classId, r.handle);
}
