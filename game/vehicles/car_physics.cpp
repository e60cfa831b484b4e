// The car's physics step (vzCar::Update), its engine, gearbox and steering helpers, the upright
// recovery and the wheel half of the contact handler.
#include <algorithm>
#include <cmath>

#include "engine/core/rand.h"
#include "game/effects/emitters.h"
#include "game/effects/skid_marks.h"
#include "game/effects/speed_trail.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_light.h"
#include "game/vehicles/car_math.h"
#include "game/vehicles/car_payloads.h"
#include "game/world/game_mlp.h"
#include "game/world/world.h"

namespace {

// Runs one step of the car: Update turns controls and recent ground contact into velocity, pose,
// wheel motion, sound, network traffic and fuel use. It works in a travel frame, the body's
// rotation with the drift angle taken out, where velocity is shaped by grip, brakes and steering
// before it is turned back. Contacts arrive through OnContact, which hands them to WheelContact or
// ChassisContact. Those set contact ages to 0, Update lets the ages grow, and WheelsOnGround reads
// them to decide whether the car may grip, turn and drive. Much of the motion code is skipped
// while the body sleeps.
constexpr float kTwoPi = 6.2831855f;
constexpr float kDegrees = 3.14159265f / 180.0f;
const vzVec3 kUp{0.0f, 1.0f, 0.0f};

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// What every gear's engine speed is made of: -v / r for each wheel with a size, v the speed of its
// mount along the car and r its radius. Returns how many wheels count.
int32_t WheelTurns(vzBody& body, const vzCarWheel (&wheels)[4], float (&turns)[4]) {
    // The conjugate rotation brings world velocities into the car's frame. The car drives towards
    // its negative z, hence the minus sign below: 100 units a second forwards on a radius of 4
    // gives 25 radians a second.
    vzMatrix toCar;
    toCar.FromQuat(body.GetOrientation().Conjugate());
    int32_t count = 0;
    for (const vzCarWheel& w : wheels) {
        const float r = w.sphere->GetRadius();
        if (!(r > 0.0f)) continue;  // a wheel without size turns no engine
        const float v = body.GetPointVelocity(w.mount).RotateByMatrix(toCar).z;
        turns[count++] = -v / r;
    }
    return count;
}

float RpmFromTurns(const float (&turns)[4], int32_t count, float ratio, float differentialRatio, int32_t forGear) {
    float sum = 0.0f;
    // Only the first count entries are filled. The sum is divided by four whatever the count, so a
    // wheel without size weighs in as standing still. Four wheels at 25 radians a second with
    // ratios of 3 and 3 give about 2149 rpm.
    for (int32_t i = 0; i < count; ++i) sum += turns[i] * ratio * differentialRatio * 60.0f / kTwoPi;
    float result = sum * 0.25f;
    // First and reverse gear idle at 1000 or more, so the engine has the torque of that speed when
    // the car starts from rest. Higher gears may give a negative speed, which Update answers with
    // full braking.
    if ((forGear == 1 || forGear == -1) && result < 1000.0f) result = 1000.0f;
    return result;
}

}  // namespace

float vzCar::GearRatio(int32_t forGear) const {
    // The table starts with reverse: gear -1 reads entry 0, neutral entry 1 and first gear entry
    // 2. The wider type keeps the addition from overflowing, and a gear outside the table gets
    // ratio 0, which means no drive.
    const int64_t index = static_cast<int64_t>(forGear) + 1;
    if (index < 0 || index >= static_cast<int64_t>(definition->gearRatios.size())) return 0.0f;
    return definition->gearRatios[static_cast<size_t>(index)];
}

bool vzCar::WheelsOnGround() const {
    // A wreck does not count as grounded, which also switches off its steering, brakes and drive.
    // For others three wheels are enough, and a contact counts for 0.15 seconds, so short hops
    // over bumps do not cut the grip.
    if (health == 0.0f) return false;
    int32_t touching = 0;
    for (const vzCarWheel& w : wheels)
        if (w.contactAge <= 0.15f) ++touching;
    return touching >= 3;
}

float vzCar::GripFactor(const vzVec3& localVelocity) const {
    const float s = localVelocity.Length();
    // Above 30 the grip falls with speed. With balanced pedals it is 0.6 at 167.5 and 0.15 from
    // 305 on; full throttle takes another 0.05 and full braking gives 0.05 back.
    if (s < 30.0f) return 1.0f;
    // 275 is the reciprocal of 0.0036363637.
    return std::clamp(1.05f - 0.9f * Clamp01((s - 30.0f) / 275.0f) - 0.05f * pedalBalance, 0.1f, 1.0f);
}

float vzCar::EngineRpm(int32_t forGear) {
    float turns[4];
    const int32_t count = WheelTurns(*body, wheels, turns);
    return RpmFromTurns(turns, count, GearRatio(forGear), definition->differentialRatio, forGear);
}

float vzCar::EngineTorque(float atRpm) const {
    const std::vector<float>& curve = definition->torqueCurve;
    const int32_t n = static_cast<int32_t>(curve.size());
    if (n == 0) return 0.0f;
    // The curve has a point every 500 rpm. At 1250 rpm this is 2.5, so the torque lies halfway
    // between points 2 and 3. Beyond the last point both indices are the same and the last value
    // holds.
    const float scaled = atRpm * 0.002f;
    int32_t i = std::isfinite(scaled) ? static_cast<int32_t>(std::clamp(scaled, 0.0f, static_cast<float>(n - 1))) : 0;
    i = std::clamp(i, 0, n - 1);
    const int32_t j = std::min(i + 1, n - 1);
    const float f = Clamp01((atRpm - 500.0f * static_cast<float>(i)) * 0.002f);
    return definition->torqueScale *
           (curve[static_cast<size_t>(i)] + f * (curve[static_cast<size_t>(j)] - curve[static_cast<size_t>(i)]));
}

int32_t vzCar::ChooseGear(float hysteresis) {
    // Off the ground the speed of the wheel mounts says nothing about the load on the engine, so
    // the gear stays.
    if (!WheelsOnGround()) return gear;
    // The wheels turn as they do whatever the gear: measured once for all of them.
    float turns[4];
    const int32_t count = WheelTurns(*body, wheels, turns);
    float best = -100000.0f;
    int32_t choice = 1;
    for (int32_t g = 1; g <= definition->forwardGears; ++g) {
        const float rpm = RpmFromTurns(turns, count, GearRatio(g), definition->differentialRatio, g);
        const float d =
            EngineTorque(rpm) * GearRatio(g) * definition->transmissionEfficiency * definition->differentialRatio;
        // The gear with the strongest pull wins, and a tie goes to the higher one. The current
        // gear's pull is raised to prevent hunting: with a hysteresis of 0.1, a pull of 100 counts
        // as 110, and a higher gear must reach that to take over. The gear just below the top gets
        // no such bonus.
        if (d >= best) {
            choice = g;
            best = (g == gear && g != definition->forwardGears - 1) ? d * (1.0f + hysteresis) : d;
        }
    }
    return choice;
}

float vzCar::AngleTo(const vzVec3& direction) {
    const vzVec3 d = carmath::RotateInverse(direction, body->GetOrientation());
    // The arctangent tells the side correctly only for positive z, so other directions get one
    // radian towards their side. A direction of (1, 0, 1) in the car's frame gives pi/4. Reverse
    // flips the sign and neutral gives 0.
    float a = d.z > 0.0f ? std::atan(d.x / d.z) : Sign(d.x);
    if (gear >= 1) return a;
    return gear < 0 ? -a : 0.0f;
}

float vzCar::SteerToward(const vzVec3& direction, bool respectBump) {
    const float a = AngleTo(direction);
    // OnContact starts this half second after a touch with another car, during which the wheels
    // are held straight.
    if (respectBump && steerRecover > 0.0f && bumpBlocksSteering) {
        steering = 0.0f;
        steerAngle = 0.0f;
        return 0.0f;
    }
    const float g = grip > 0.0f ? grip : 1.0f;
    // Less grip asks for more steering, because the car turns by grip * steerAngle. The return
    // value is the part that full lock cannot give: an angle of 0.6 at grip 0.5 wants 1.2, so
    // steering becomes 1 and 0.2 is returned.
    steering = std::clamp(a / g, -1.0f, 1.0f);
    steerAngle = steering * definition->steeringAngle;
    return std::fabs(a / g) - std::fabs(steering);
}

void vzCar::FlipUpright() {
    // Only the heading survives: the car's z axis is laid flat and the other axes are rebuilt
    // around straight up. A car standing on its nose or tail has no heading to keep and gets a
    // fixed one.
    const vzVec3 f = carmath::Rotate({0.0f, 0.0f, 1.0f}, body->GetOrientation());
    vzVec3 x = vzVec3::Cross(kUp, f);
    if (x.LengthSquared() < 1e-12f) x = {1.0f, 0.0f, 0.0f};
    x.Normalize();
    vzVec3 z = vzVec3::Cross(x, kUp);
    z.Normalize();
    body->SetOrientation(carmath::FromRows(x, kUp, z));
    upsideDownTime = 0.0f;
}

bool vzCar::Sliding(float steerMeasure, float speed, float rpmTargetNow) const {
    // Any one of five signs is enough: hard steering with little grip, braking or handbrake at
    // speed, throttle in a drift, or an engine speed over 1000 rpm away from what the wheels ask
    // for. Full braking counts from a speed of 100.
    return std::fabs(steerMeasure) * (1.0f - grip) > 0.25f || speed * brake > 100.0f || speed * handbrake > 100.0f ||
           std::fabs(driftAngle) * throttle > 0.5f || std::fabs(rpmTargetNow - rpm) > 1000.0f;
}

void vzCar::Update(float* dtPayload, int32_t size, uint32_t) {
    if (dtPayload == nullptr || size < static_cast<int32_t>(sizeof(float))) return;
    const float dt = *dtPayload;
    // The step divides by dt, so 0 must not get through, and writing the test as a negation also
    // stops NaN.
    if (!(dt > 0.0f) || !std::isfinite(dt)) return;
    const vzVehicleDef& def = *definition;
    vzGameMLP* game = GameModule();
    vzCarHooks& hooks = CarHooks();

    // 1. Any control wakes the body.
    if (throttle != 0.0f || steering != 0.0f || handbrake != 0.0f || (boost && boost->boosting)) body->Enable();
    // 2.-3.
    disabledTime = (health == 0.0f || fuel <= 0.0f) ? disabledTime + dt : 0.0f;
    fade = fadeTime > 0.0f ? std::min(1.0f, fade + dt / fadeTime) : 1.0f;
    if (passengerDoorTime < passengerDoorLength)
        passengerDoorTime = std::min(passengerDoorLength, passengerDoorTime + dt);
    // 4. Ghost.
    if (ghost) {
        // The chassis keeps colliding for half a second before its bits are cleared. The other
        // branch sets them again in each step, so a car that is no longer a ghost becomes solid at
        // once.
        ghostTime += dt;
        if (ghostTime > 0.5f) {
            chassisBox->SetCategoryBits(0);
            chassisBox->SetCollideBits(0);
        }
    } else {
        ghostTime = 0.0f;
        chassisBox->SetCategoryBits(kChassisCategory);
        chassisBox->SetCollideBits(body->IsEnabled() ? kChassisCollide : 4);
    }
    // 5. The travel frame.
    const float startDrift = driftAngle;
    vzVec3 position = body->GetPosition();
    // The drift leaves the rotation here and step 22 puts the same angle back. Using the angle
    // that step 14 has changed by then would also turn the body by that change.
    vzQuat travel = carmath::Then(carmath::RotationY(-driftAngle), body->GetOrientation());
    const vzVec3 vStart = body->GetLinearVelocity();
    vzVec3 local = carmath::RotateInverse(vStart, travel);
    const bool grounded = WheelsOnGround();
    // A car on its roof has no wheel on the ground, so a fresh chassis contact counts as well for
    // the upside-down timer.
    const bool nearlyGrounded = grounded || chassisContactAge <= 0.05f;
    float targetSteer = steering * def.steeringAngle;
    const bool boosting = boost && boost->boosting;
    const float boostMultiplier = boosting ? boost->forceMultiplier : 1.0f;

    if (body->IsEnabled()) {
        // 7.
        body->SetMass(def.mass);
        // 8. Side grip.
        if (grounded) {
            // Two ways to lose sideways speed are mixed by the handbrake. With dt 0.01 and 100
            // sideways, normal grip leaves 90, while the handbrake's bounded grip leaves 97.5, so
            // the car slides on. Up to 25 the two are equal.
            const float x = local.x;
            const float a = Lerp(x, 0.0f, 10.0f * dt);
            const float b = x - std::clamp(x, -25.0f, 25.0f) * 10.0f * dt;
            local.x = Lerp(a, b, handbrake);
        }
        // 9.-10.
        vzVec3 w = body->GetAngularVelocity();
        // This is the previous velocity minus the present one, so it points against the change,
        // the way loose things in the car are thrown. UpdateDamageParts swings the doors and
        // panels with it.
        const vzVec3 acc = (previousLocalVelocity - local) * (1.0f / dt);
        pitchTilt = Lerp(pitchTilt, std::clamp(acc.z * 0.00025f, -0.05f, 0.025f), 10.0f * dt);
        previousLocalVelocity = local;
        // 11.
        if (boosting && gear != -1) throttle = 1.0f;
        // 12.
        targetSteer = steering * def.steeringAngle;
        grip = GripFactor(local);
        pedalBalance = Lerp(pedalBalance, throttle - brake, 3.0f * dt);
        // 13.
        if (directSteering) {
            steerAngle = targetSteer;
        } else {
            // The wheels return to a smaller angle three times as fast as they build a larger one:
            // 15% against 5% of the gap at a dt of 0.01.
            const float r = std::fabs(steerAngle) >= std::fabs(targetSteer) ? 15.0f : 5.0f;
            steerAngle = Lerp(steerAngle, targetSteer, r * dt);
        }
        // 14. Drift; a steering angle of 0 builds none.
        if (grounded) {
            const float limit = std::max(def.steeringAngle, 0.0f);
            // The twelfth power keeps drift for nearly full lock: 90% of the angle gives about
            // 0.28, half of it almost nothing. With grip above 0.5 the handbrake is needed as
            // well.
            float p = limit > 0.0f ? std::pow(Clamp01(std::fabs(steerAngle) / limit), 12.0f) : 0.0f;
            if (grip > 0.5f) p *= Clamp01(handbrake);
            // After a bump steerRecover is 0.5, which makes this factor 0; steering regains its
            // say over the drift as the time runs out.
            p *= 1.0f - Clamp01(2.0f * steerRecover);
            // With the handbrake on, the target is twice the present drift, so a slide feeds
            // itself up to the steering limit. Once released, that term vanishes and the drift
            // falls back to what steering holds.
            const float target = std::clamp(2.0f * driftAngle, -limit, limit) * handbrake + p * steerAngle;
            if (std::fabs(driftAngle) > std::fabs(target) && Sign(driftAngle) == Sign(target))
                driftAngle = Lerp(driftAngle, target, Lerp(1.0f, 0.1f, handbrake) * 10.0f * dt);
            else
                driftAngle = Lerp(driftAngle, target, 5.0f * dt);
        }
        // 15.
        rollTilt = Lerp(rollTilt, std::pow(1.0f - grip, 0.4f) * targetSteer * 0.1f, 2.0f * dt);
        // 16. Turning about the rear axle.
        if (grounded) {
            // Both axles are moved by this step's travel, the front one turned by the steering
            // angle times grip. The line between their new places is the new heading, so a
            // standing car does not turn.
            const vzVec3 d = local * dt;
            const vzVec3 front = carmath::Rotate(d, carmath::RotationY(grip * steerAngle)) + def.frontAxle;
            const vzVec3 back = d + def.rearAxle;
            vzVec3 z = back - front;
            if (z.LengthSquared() > 1e-12f) {
                z.Normalize();
                vzVec3 x = vzVec3::Cross(kUp, z);
                x.Normalize();
                const vzQuat turn = carmath::FromRows(x, kUp, z);
                // Adding the rear axle's offset in the old frame and removing it in the new one
                // keeps that axle in place while the car turns about it.
                position += carmath::Rotate(def.rearAxle, travel);
                travel = carmath::Normalised(carmath::Then(turn, travel));
                position -= carmath::Rotate(def.rearAxle, travel);
            }
        }
        // 17. Engine speed.
        const float revLimit = std::max(1000.0f, 500.0f * static_cast<float>(def.torqueCurve.size()));
        if (gear != 0 && grounded) {
            rpmTarget = EngineRpm(gear);
            // The shown speed trails the wheels' speed, and the gap between the two is what
            // Sliding takes for spinning wheels.
            rpm = Lerp(rpm, rpmTarget, 3.0f * dt);
        } else {
            // In neutral the engine gains 6000 rpm a second at full throttle and loses 4000
            // without any. In gear but off the ground it is 2000 either way.
            const float rate = gear == 0 ? Lerp(-2.0f, 3.0f, throttle) : Lerp(-1.0f, 1.0f, throttle);
            rpmTarget = std::clamp(rpm + rate * 2000.0f * dt, 1000.0f, revLimit);
            rpm = rpmTarget;
        }
        // 18. Brakes and rolling.
        vzVec3 force;
        if (grounded) {
            // A negative engine speed means the wheels turn against the gear, which brakes fully.
            const float b = rpmTarget < 0.0f ? 1.0f : brake;
            const float s = std::min(1.0f, (1.0f - grip) * std::fabs(targetSteer) * 0.5f + b +
                                               (1.0f - throttle) * 0.125f + Clamp01(handbrake) * 0.125f);
            // Below a speed of 10 a fixed braking force could overshoot and push the car back and
            // forth, so the speed itself is eased to 0 instead.
            if (std::fabs(local.z) > 10.0f)
                force.z = -Sign(local.z) * def.brakePower * s * 200000.0f;
            else
                local.z = Lerp(local.z, 0.0f, s);
        }
        // 19. Drag.
        const float speed = local.Length();
        const float k = def.aeroFriction;
        const float roll = grounded ? -local.z * def.rollFriction : 0.0f;
        force += vzVec3{-k * speed * local.x, -k * speed * local.y, -k * speed * local.z + roll};
        body->AddRelForce(force);
        // 20. Spin damping.
        w -= w * (def.rotationalFriction * dt);
        w = {std::clamp(w.x, -8.0f, 8.0f), std::clamp(w.y, -8.0f, 8.0f), std::clamp(w.z, -8.0f, 8.0f)};
        // 21. Drive.
        if (grounded && fuel > 0.0f && throttle != 0.0f) {
            float t = throttle;
            if (passenger != 0) t *= (game != nullptr && game->IsNetworkClient()) ? 0.6f : 0.8f;
            const float torque = EngineTorque(rpmTarget);
            const vzVec3 axis = carmath::Rotate({0.0f, 0.0f, 1.0f}, travel);
            // Torque through the gears divided by the wheel radius gives the force of a wheel. The
            // minus sign below points it forwards, along negative z, and a negative ratio drives
            // the car backwards.
            const float common = boostMultiplier * t * GearRatio(gear) * def.transmissionEfficiency *
                                 def.differentialRatio * torque * 35.0f;
            for (const vzCarWheel& wheel : wheels) {
                const float r = wheel.sphere->GetRadius();
                if (r > 0.0f) body->AddForce(axis * (-common / r));
            }
        }
        // 22. Write back, the drift taken out again.
        body->SetLinearVelocity(carmath::Rotate(local, travel));
        body->SetAngularVelocity(w);
        body->SetOrientation(carmath::Normalised(carmath::Then(carmath::RotationY(startDrift), travel)));
        body->SetPosition(position);
        // 23.-24.
        for (vzCarWheel& wheel : wheels) wheel.shownOffset = std::max(wheel.restOffset, wheel.shownOffset - 5.0f * dt);
        UpdateDamageParts(dt, acc);
        // 25. Wheels follow the body.
        const vzMatrix bodyMatrix = body->GetTransform();
        const float torque = EngineTorque(rpmTarget);
        for (int32_t i = 0; i < 4; ++i) {
            vzCarWheel& wheel = wheels[i];
            vzMatrix localMatrix;
            if (i < 2) MatrixRotateAxisPre(localMatrix, kUp, steerAngle);
            localMatrix.m[3][0] = wheel.mount.x;
            localMatrix.m[3][1] = wheel.mount.y + wheel.shownOffset;
            localMatrix.m[3][2] = wheel.mount.z;
            const vzMatrix world = localMatrix * bodyMatrix;
            const vzVec3 wp{world.m[3][0], world.m[3][1], world.m[3][2]};
            const float r = wheel.sphere->GetRadius();
            if (grounded) {
                const vzQuat wheelRotation = QuaternionFromMatrix(world);
                // The rolling speed comes from the distance the mount really moved since the last
                // step, so the wheels also turn when the car is pushed or coasts.
                const float u = carmath::RotateInverse((wheel.lastPosition - wp) * (1.0f / dt), wheelRotation).z;
                wheel.spinRate = r > 0.0f ? u / r : 0.0f;
                wheel.spinAngle -= wheel.spinRate * dt;
            } else {
                const float drive = r > 0.0f ? GearRatio(gear) / r * def.transmissionEfficiency *
                                                   def.differentialRatio * boostMultiplier * torque * throttle
                                             : 0.0f;
                wheel.spinRate = Lerp(wheel.spinRate, drive, dt / 3.0f);
                wheel.spinAngle -= wheel.spinRate * dt / 30.0f;
            }
            // The angle is a running sum, so one bad value would stay in it for good.
            if (!std::isfinite(wheel.spinAngle)) wheel.spinAngle = 0.0f;
            wheel.lastPosition = wp;
            // The collision spheres are moved by hand; left behind, they would report contacts
            // where the car was.
            wheel.sphere->SetPosition(wp);
        }
        // 26. Speed trails.
        const float trailSpeed = local.Length();
        if (trailSpeed > 400.0f) {
            // The trail fades in from nothing at 400 to full strength at 500; a speed of 450 gives
            // 0.5.
            const float strength = std::min(1.0f, (trailSpeed - 400.0f) * 0.01f);
            vzMatrix m;
            GetBodyMatrix(m, true);
            const vzVec3 axis{m.m[2][0], m.m[2][1], m.m[2][2]};
            for (size_t i = 0; i < def.trailPoints.size() && i < speedTrails.size(); ++i) {
                if (speedTrails[i] == nullptr) speedTrails[i] = AcquireSpeedTrail();
                speedTrails[i]->AddRing(def.trailPoints[i].Transform(m), axis, 2.0f, strength);
            }
        } else {
            ReleaseSpeedTrails();
        }
        // 27. Timers.
        for (vzCarWheel& wheel : wheels) wheel.contactAge += dt;
        chassisContactAge += dt;
        impactCooldown -= dt;
        steerRecover -= dt;
        // 28.-29.
        CrashSound();
        shake = vzVec3::Lerp(shake, {}, 5.0f * dt);
        // 30. Spark budget.
        const float speedNow = body->GetLinearVelocity().Length();
        // No sparks below a speed of about 83. Halfway up, near 181, the budget is 8 + 4 = 12, and
        // from about 278 on it stays at 20.
        const float e = (speedNow * 0.36f - 30.0f) / 70.0f;
        sparkBudget = e > 0.0f ? static_cast<int32_t>(std::min(e, 1.0f) * 16.0f) + 4 : 0;
        // 31. Tyre smoke.
        if (Sliding(targetSteer, speedNow, rpmTarget)) {
            if (effectsOn) {
                smokeTime += dt;
                // A long step can emit several batches to keep the rate. Starting from 0, a new
                // slide smokes in its first step.
                while (smokeTime >= 0.0f) {
                    for (const vzCarWheel& wheel : wheels) {
                        if (wheel.contactAge > 0.05f) continue;
                        const vzVec3 offset{RandomRange(-0.5f, 0.5f), RandomRange(0.0f, 1.0f),
                                            RandomRange(-0.5f, 0.5f)};
                        const vzVec3 velocity{RandomRange(-12.5f, 12.5f), 25.0f * RandomRange(0.0f, 1.0f),
                                              RandomRange(-12.5f, 12.5f)};
                        EmitSmoke(wheel.sphere->GetPosition() + offset, velocity, 1.0f, 1.0f, 7.0f);
                    }
                    smokeTime -= 0.025f;  // 40 batches a second
                }
            }
        } else {
            smokeTime = 0.0f;
        }
    }

    // 33. A sudden change of velocity hurts the car itself.
    const vzVec3 dv = previousVelocity - vStart;
    // The velocities at the start of two successive steps are compared, so whatever happened
    // between them counts, collisions above all.
    const float change = dv.Length();
    if (change > 30.0f) {
        vzDamageMessage damage;
        damage.source = this;
        damage.direction = dv * (1.0f / change);
        // A change of 430 gives 400 * 0.00125 = 0.5 and so 250 damage; from 830 on it stays at
        // 500.
        damage.amount = 500.0f * Clamp01((change - 30.0f) * 0.00125f);
        damage.kind = kDamageBlast;
        HandleMessage(msg::vzDamageMessage.id, &damage, static_cast<int32_t>(sizeof(damage)), 0);
    }
    previousVelocity = vStart;
    // 34. The following camera's field of view.
    const float speed = body->GetLinearVelocity().Length();
    if (game != nullptr && game->camera != nullptr && id != 0 && game->camera->target == id) {
        vzEntityCamera* camera = game->camera;
        if (camera->mode <= 9) {
            // The view widens with the square of the speed: 400 gives a k of 0.576 and a target of
            // about 60 degrees, and from about 694 on it is 100.
            const float k = speed * 0.36f * 0.004f;
            camera->fov = Lerp(camera->fov, 40.0f * kDegrees + 60.0f * kDegrees * Clamp01(k * k), 2.0f * dt);
        } else {
            camera->fov = 75.0f * kDegrees;
        }
    }
    // 35. Flares and the brake glow.
    UpdateFlares(dt);
    // 36. The race clock runs while the car has checkpoints and its driver is active.
    if (!checkpoints.empty() && hooks.driverActive && hooks.driverActive(this)) raceClock -= dt;
    // 37.-38.
    topSpeed = std::max(topSpeed, std::fabs(local.z));
    smoothedVelocity =
        vzVec3::Lerp(smoothedVelocity, local, local.Length() > smoothedVelocity.Length() ? 0.25f * dt : 2.0f * dt);
    // 39.
    if (boost) boost->Update(dt);
    // 40. Upside down.
    const vzVec3 up = carmath::Rotate(kUp, body->GetOrientation());
    if (up.y < 0.1f) {
        // A car that is nearly still reaches the limit of 5 after 1.25 seconds, a moving one after
        // 5. In the air the timer neither runs nor resets.
        if (nearlyGrounded) upsideDownTime += vStart.Length() < 100.0f ? 4.0f * dt : dt;
    } else {
        upsideDownTime = 0.0f;
    }
    if (upsideDownTime > 5.0f && health != 0.0f && hooks.personDriven && hooks.personDriven(this)) FlipUpright();
    // 41. Sounds.
    if (!silent) UpdateSounds(dt, grounded);
    // 42. Body parts and the projector light.
    PlaceDamageParts();
    if (headlight != nullptr) headlight->Follow();
    // 43. The player list's records are brought to their player's body, or to their car, when the
    // list is read (CarHooks().playerPositions), so no record needs the car's pose here.
    // 44. Network. A body that falls asleep on the host sends the pose it rests in once more
    // (snapshotTimer -1 marks it sent), and a copy keeps easing towards the host's pose while
    // its own body sleeps: otherwise the copy would rest wherever the last correction left it.
    if (game != nullptr && game->IsNetworkHost()) {
        if (body->IsEnabled()) {
            // A car that slept has -1 here, so its first awake step sends a snapshot at once.
            snapshotTimer -= dt;
            if (snapshotTimer < 0.0f) {
                SendSnapshot(0);
                snapshotTimer = kSnapshotInterval;
            }
            secondTimer -= dt;
        } else if (snapshotTimer >= 0.0f) {
            SendSnapshot(0);
            snapshotTimer = -1.0f;
        }
    } else {
        ApplyCorrection(dt);
    }
    // 45. Fuel; an economy of 0 or less counts as 10.
    const float economy = def.fuelEconomy > 0.0f ? def.fuelEconomy : 10.0f;
    // Consumption per distance grows with speed up to double, and boosting doubles it again. At a
    // speed of 200 with dt 0.01 and an economy of 10 the step uses 0.002 * 1.36 / 10 = 0.000272.
    const float use = speed * dt * 0.001f * (1.0f + Clamp01(speed * 0.0018f)) * (boosting ? 2.0f : 1.0f) / economy;
    fuelUsed += use;
    fuel = std::max(0.0f, fuel - std::min(use, 1.0f));
}

void vzCar::CrashSound() {
    // While OnDamage's window is open the impact is still growing, so the sound waits for the
    // total.
    if (impactCooldown > 0.0f || impact == 0.0f) return;
    const float h = maxHealth;
    if (impact > 0.0025f * h) {
        int32_t bucket = 0;
        // With a full health of 1000, an impact up to 2.5 is silent, 12 picks bucket 2 and more
        // than 100 picks bucket 5.
        if (impact > 0.1f * h)
            bucket = 5;
        else if (impact > 0.05f * h)
            bucket = 4;
        else if (impact > 0.015f * h)
            bucket = 3;
        else if (impact > 0.01f * h)
            bucket = 2;
        else if (impact > 0.005f * h)
            bucket = 1;
        // An empty bucket (no "Audio\Crash<k>*.WAV") plays nothing.
        const std::vector<vzSound*>& list = crashSounds[bucket];
        if (!list.empty()) {
            vzSound* sound = list[static_cast<size_t>(vzRand()) % list.size()];
            sound->Set3DPosition(body->GetPosition());
            sound->Play(false);
        }
    }
    // The sum is cleared even when it was too faint to hear, or small knocks would pile up into a
    // crash.
    impact = 0.0f;
}

void vzCar::UpdateSounds(float dt, bool grounded) {
    const vzVehicleDef& def = *definition;
    const vzVec3 position = body->GetPosition();
    for (vzSound* s : {engineSound1, engineSound2, skidSound, gearSound})
        if (s != nullptr) s->Set3DPosition(position);
    if (engineSound1 != nullptr && def.accel1PitchRpm != 0.0f) engineSound1->SetPitch(1.0f + rpm / def.accel1PitchRpm);
    if (engineSound2 != nullptr && def.accel2PitchRpm != 0.0f) engineSound2->SetPitch(1.0f + rpm / def.accel2PitchRpm);
    if (health == 0.0f) {
        // The volume is set to 0 without stopping the sounds, so they are heard again once health
        // returns.
        for (vzSound* s : {engineSound1, engineSound2, skidSound})
            if (s != nullptr) s->SetVolume(0.0f);
        return;
    }
    const float span = def.accel2MaxRpm - def.accel2MinRpm;
    // The two engine sounds crossfade. With a range of 2000 to 6000 rpm and volumes from 0.2 to 1,
    // 4000 rpm gives the second sound 0.6 and the first 0.4.
    const float m = span != 0.0f ? Clamp01((rpm - def.accel2MinRpm) / span) : 0.0f;
    const float mix = def.accel2MinVolume + m * (def.accel2MaxVolume - def.accel2MinVolume);
    if (engineSound1 != nullptr) engineSound1->SetVolume(1.0f - mix);
    if (engineSound2 != nullptr) engineSound2->SetVolume(mix);
    if (engineSound1 != nullptr) {
        float lo = 0.0f, hi = 0.0f;
        engineSound1->Get3DDistances(lo, hi);
        const float t = Clamp01(throttle);
        // Throttle makes the engine carry further: the distances ease towards 10 and 250 without
        // it, and towards 100 and 500 at full.
        lo = Lerp(lo, static_cast<float>(static_cast<int32_t>(10.0f + 90.0f * t)), 2.0f * dt);
        hi = Lerp(hi, static_cast<float>(static_cast<int32_t>(250.0f + 250.0f * t)), 2.0f * dt);
        engineSound1->Set3DDistances(lo, hi);
        if (engineSound2 != nullptr) engineSound2->Set3DDistances(lo, hi);
    }
    if (skidSound != nullptr) {
        const float speed = body->GetLinearVelocity().Length();
        const bool sliding = grounded && Sliding(steerAngle, speed, rpmTarget);
        const float target = sliding ? 1.0f : 0.0f;
        // Spinning wheels switch the skid sound at once; other slides fade it in and out.
        if (std::fabs(rpmTarget - rpm) > 1000.0f)
            skidSound->SetVolume(target);
        else
            skidSound->SetVolume(Lerp(skidSound->GetVolume(), target, 5.0f * dt));
    }
}

void vzCar::WheelContact(int32_t index, vzContactData* contact) {
    vzCarWheel& wheel = wheels[index];
    // 1. The contact is the suspension spring.
    contact->softErp = definition->suspensionErp;
    contact->softCfm = definition->suspensionCfm;
    // 2.
    wheel.contactAge = 0.0f;
    // The wheel is shown pushed up by the depth of the contact, and Update lets it sink back to
    // its rest offset.
    wheel.shownOffset = std::min(wheel.shownOffset + 5.0f * contact->depth, wheel.maxOffset);
    // 3.-5. Tyre marks while sliding.
    const vzVec3 velocity = body->GetLinearVelocity();
    const float speed = velocity.Length();
    if (Sliding(steerAngle, speed, rpmTarget)) {
        if (wheel.skidMarks == nullptr) wheel.skidMarks = AcquireSkidMarks();
        // A wheel that touches down more than 10 units from its last mark starts a new strip, or
        // the mark would bridge the gap.
        if ((contact->position - wheel.markPosition).Length() > 10.0f) wheel.skidMarks->EndStrip();
        wheel.markPosition = contact->position;
        // No dt reaches a contact, so the timer counts in steps of the physics rate and lays a
        // segment about every 0.1 seconds.
        wheel.markTimer -= 1.0f / static_cast<float>(std::max(StepRate(), 1));
        if (wheel.markTimer <= 0.0f) {
            wheel.markTimer = 0.1f;
            vzVec3 direction = velocity;
            direction.Normalize();
            wheel.skidMarks->AddSegment(contact->position + contact->normal, direction, contact->normal,
                                        index < 2 ? 0.0f : speed * 0.1f);
        }
    } else if (wheel.skidMarks != nullptr) {
        wheel.skidMarks->EndStrip();
        ReleaseSkidMarks(wheel.skidMarks);
        wheel.skidMarks = nullptr;
    }
}

void vzCar::OnContact(vzContactData* contact, int32_t size, uint32_t) {
    if (contact == nullptr || size < static_cast<int32_t>(sizeof(vzContactData))) return;
    // 1.-3. Every contact moves the car's body; a wreck only rubs.
    contact->body = body.get();
    // Without friction a car on its wheels glides along walls. ChassisContact raises it to 500
    // when fewer than three wheels touch.
    contact->friction = contact->friction2 = 0.0f;
    if (health == 0.0f) {
        contact->friction = contact->friction2 = 500.0f;
        return;
    }
    // These stiff values are for the chassis; WheelContact replaces them with the suspension's
    // softer or harder ones.
    contact->softErp = 0.99f;
    contact->softCfm = 0.00000001f;
    // 4. Against another car.
    vzGeom* other = contact->other;
    if (other != nullptr && (other->GetCategoryBits() & 0x200) != 0) {
        std::vector<vzVec3> players;
        if (CarHooks().playerPositions) players = CarHooks().playerPositions();
        if (!players.empty()) {
            // Two cars touching more than 2000 units from every player (4000000 is the square)
            // pass through each other. With no players listed they collide as usual.
            bool near = false;
            for (const vzVec3& p : players)
                if ((p - contact->position).LengthSquared() < 4000000.0f) near = true;
            if (!near) {
                contact->accept = 0;
                contact->proceed = 0;
                return;
            }
        }
        // The class is checked before the cast, since the owner of the other shape need not be a
        // car.
        vzCar* otherCar = contact->otherOwner != nullptr && IsCarClass(contact->otherOwner->GetClassId())
                              ? static_cast<vzCar*>(contact->otherOwner)
                              : nullptr;
        if (!slipperyCarContact) {
            // If either car is faster than 125, high friction makes them catch on each other
            // instead of sliding past.
            const float otherSpeed = otherCar != nullptr ? otherCar->body->GetLinearVelocity().Length() : 0.0f;
            if (body->GetLinearVelocity().Length() > 125.0f || otherSpeed > 125.0f)
                contact->friction = contact->friction2 = 10000.0f;
        }
        steerRecover = 0.5f;
        bumpBlocksSteering = (otherCar != nullptr && !otherCar->noSteerBlock) ? 1 : 0;
    }
    // 5. The wheels' own half.
    for (int32_t i = 0; i < 4; ++i) {
        // A shape that is none of the four wheel spheres falls through to the chassis handler.
        if (contact->geom == wheels[i].sphere.get()) {
            WheelContact(i, contact);
            return;
        }
    }
    ChassisContact(contact);
}
