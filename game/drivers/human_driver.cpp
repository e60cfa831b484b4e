// vzHumanDriver: the input step (bindings to car input, camera keys, look-back, respawn, kick,
// the HUD toggle), the respawn that re-seats the player, and the force-feedback effects.
#include "game/drivers/human_driver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/scene.h"
#include "engine/input/force_effect.h"
#include "engine/render/model_instance.h"
#include "engine/input/input.h"
#include "engine/main/engine.h"
#include "engine/net/net_router.h"
#include "settings/controls.h"
#include "settings/profile.h"
#include "game/drivers/player.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_math.h"
#include "game/world/entity_camera.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"

namespace {

// The forward speed of the car: its velocity along its forward axis (the car's -z).
float ForwardSpeed(vzCar& car) { return -carmath::RotateInverse(car.GetVelocity(), car.GetOrientation()).z; }

// The records are compared in their wire form, so padding bytes play no part, and a difference
// that the encoding does not carry counts as no change and causes no message.
bool SameRecord(const vzCarInputRecord& a, const vzCarInputRecord& b) {
    uint8_t wa[kCarInputSize], wb[kCarInputSize];
    EncodeCarInput(a, wa);
    EncodeCarInput(b, wb);
    return std::memcmp(wa, wb, kCarInputSize) == 0;
}

}  // namespace

bool HudVisible() {
    vzGameMLP* game = GameModule();
    // Without a game or a script game the display counts as visible, while ToggleHud then has
    // nothing to switch.
    return game == nullptr || game->scriptGame == nullptr || game->scriptGame->hudVisible != 0;
}

void ToggleHud() {
    vzGameMLP* game = GameModule();
    if (game != nullptr && game->scriptGame != nullptr) game->scriptGame->hudVisible ^= 1;
}

vzHumanDriver::vzHumanDriver() {
    VZ_ON(msg::vzSceneAdd, OnSceneAdd);
    VZ_ON(msg::vzSceneDel, OnSceneDel);
    VZ_ON(msg::vzUserInput, OnUserInput);
    VZ_ON(msg::vzUpdate, Update);
    VZ_ON(msg::vzRender, Render);
    personDriven = 1;
    MakeForceEffects();
    LoadDisplay();
}

vzHumanDriver::~vzHumanDriver() { FreeDisplay(); }

// The result points into the profile's own list, so it is fetched anew at each use rather than
// kept. It is null when the selected index is out of range; the callers then fall back to no
// bindings, strength 0 and joystick -1.
const vzControlProfile* vzHumanDriver::Controls() const {
    const vzProfile& profile = Profile();
    const int32_t index = profile.selectedControlProfile;
    if (index < 0 || index >= static_cast<int32_t>(profile.controlProfiles.size())) return nullptr;
    return &profile.controlProfiles[static_cast<size_t>(index)];
}

float vzHumanDriver::ForceStrength() const {
    const vzControlProfile* controls = Controls();
    return controls != nullptr ? controls->strength : 0.0f;
}

namespace {

// A binding holds two codes, either of which works the control. A missing profile or a binding
// beyond its list yields two empty codes, so the readers below need no test of their own.
std::pair<int32_t, int32_t> CodesOf(const vzControlProfile* controls, HumanBinding binding) {
    if (controls == nullptr || binding < 0 || static_cast<size_t>(binding) >= controls->bindings.size())
        return {kKeyNone, kKeyNone};
    return controls->bindings[static_cast<size_t>(binding)];
}

}  // namespace

float vzHumanDriver::Analog(vzInput& input, HumanBinding binding) const {
    const auto [first, second] = CodesOf(Controls(), binding);
    // The two codes add up, capped at full: 0.6 on one and 0.7 on the other give 1.
    return std::clamp(GetControlValue(input, first) + GetControlValue(input, second), 0.0f, 1.0f);
}

bool vzHumanDriver::Held(vzInput& input, HumanBinding binding) const {
    const auto [first, second] = CodesOf(Controls(), binding);
    return IsControlActive(input, first) || IsControlActive(input, second);
}

bool vzHumanDriver::Pressed(vzInput& input, HumanBinding binding) const {
    const auto [first, second] = CodesOf(Controls(), binding);
    return WasControlPressed(input, first) || WasControlPressed(input, second);
}

void vzHumanDriver::MakeForceEffects() {
    vzInput* input = Engine().input;
    // Without an input object the effects stay null, which is why each use tests its pointer
    // first.
    if (input == nullptr) return;
    // The profile numbers its device from 1 (0 is the keyboard): the joystick index is one less.
    const vzControlProfile* controls = Controls();
    const int32_t joystick = controls != nullptr ? controls->deviceNumber - 1 : -1;
    auto make = [&](const char16_t* file) {
        return std::unique_ptr<vzForceEffect>(input->CreateForceEffect(joystick, file));
    };
    steerSpring = make(u"Misc\\SteerSpring.FFE");
    boostEffect = make(u"Misc\\Boost.FFE");
    hitLeft = make(u"Misc\\CollisionL.FFE");
    hitRight = make(u"Misc\\CollisionR.FFE");
    hitFront = make(u"Misc\\CollisionF.FFE");
    hitBack = make(u"Misc\\CollisionB.FFE");
    if (steerSpring) {
        // The spring runs from the start but at gain 0, so the wheel feels nothing until
        // UpdateSteerSpring sets a force.
        steerSpring->SetGain(0.0f, true);
        steerSpring->Start();
    }
}

void vzHumanDriver::UpdateSteerSpring(vzInput& input, vzCar& car) {
    if (!steerSpring) return;
    const vzControlProfile* controls = Controls();
    const int32_t joystick = controls != nullptr ? controls->deviceNumber - 1 : -1;
    const float x = input.GetJoystickAxes(joystick).x;
    // Inside the threshold the stick gives no force; beyond it the force grows four times as fast
    // as the deflection and is full 0.25 past the threshold.
    const float k = std::clamp((std::fabs(x) - kControlActiveThreshold) * 4.0f, 0.0f, 1.0f);
    const float s = x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
    const float strength = ForceStrength();
    // The profile's strength scales the offset only; the gain below does not depend on it.
    const float offset = (s * k + car.shake.x) * strength;
    float magnitude = std::max(std::fabs(car.shake.x), 0.1f);
    // On the ground the gain moves with speed from the shake's value to one set by the throttle,
    // reaching it at speed 150. With no shake, full throttle and speed 75 it is halfway from 0.1
    // to 1, that is 0.55.
    if (car.WheelsOnGround())
        magnitude = Lerp(magnitude, Lerp(0.5f, 1.0f, car.throttle), car.GetVelocity().Length() * 0.006666667f);
    steerSpring->SetForce(offset, true);
    steerSpring->SetGain(magnitude, true);
}

void vzHumanDriver::ChoosePedals(vzCar& car, bool automatic, bool active, float accelerate, bool accelerateHeld,
                                 float brake, bool brakeHeld, bool gearUp, bool gearDown, vzCarInputRecord& out) {
    // With a manual gearbox the pedals pass straight through, even while the driver is inactive;
    // only the gear changes wait for it to be active.
    if (!automatic) {
        out.throttle = accelerate;
        out.brake = brake;
        out.gear = car.gear;
        if (active) {
            if (gearUp) ++out.gear;
            if (gearDown) --out.gear;
            const int32_t top = car.definition != nullptr ? car.definition->forwardGears : 0;
            // Shifting up in the top gear or down in reverse changes nothing. The inner max keeps
            // the upper bound from falling below the lower one, which std::clamp requires.
            out.gear = std::clamp(out.gear, -1, std::max(top, -1));
        }
        return;
    }
    // An inactive driver with an automatic gearbox leaves the record's pedals and gear as the
    // caller passed them.
    if (!active) return;
    out.gear = car.gear;
    // Negative while the car rolls backwards; this sign decides whether a pedal drives or brakes.
    const float f = ForwardSpeed(car);
    if (accelerateHeld) {
        if (car.WheelsOnGround()) {
            if (f <= -kReverseSpeed) {
                out.brake = accelerate;  // rolling backwards: accelerating brakes first
            } else if (accelerate > brake) {
                out.gear = car.ChooseGear(0.45f);
                out.throttle = accelerate;
            } else {
                // Brake pressed at least as hard as the accelerator: the accelerator adds no
                // drive, and the block below may still overwrite this.
                out.brake = accelerate;
            }
        } else if (out.gear != -1) {
            out.gear = car.ChooseGear(0.45f);
            out.throttle = accelerate;
        } else {
            out.brake = accelerate;
        }
    }
    // This runs after the accelerator's block and overwrites what it sets. With accelerate 0.3 and
    // brake 0.8 on the ground and f below kReverseSpeed, the result is gear -1 and throttle 0.8,
    // while brake 0.3 stays from above.
    if (brakeHeld) {
        // The brake pedal doubles as the reverse pedal once the car is slow enough; two pedals
        // pressed equally hard brake instead.
        if (f < kReverseSpeed && accelerate < brake) {
            out.gear = -1;
            out.throttle = brake;
        } else {
            out.gear = car.ChooseGear(0.45f);
            out.brake = brake;
        }
    }
}

void vzHumanDriver::SendIfChanged(vzCar& car, const vzCarInputRecord& record, bool toHost) {
    // Input goes out only when it changes, so the car has to hold the last record until the next
    // one arrives.
    if (SameRecord(record, lastInput)) return;
    lastInput = record;
    uint8_t wire[kCarInputSize];
    EncodeCarInput(record, wire);
    ++inputsSent;
    // The local car is given the same bytes that go over the network, so both ends decode
    // identical input.
    car.HandleMessage(msg::vzCarInput.id, wire, kCarInputSize, 0);
    vzGameMLP* game = GameModule();
    // Only a pure client sends; on a host the local message above has already reached the car.
    if (toHost && game != nullptr && game->IsNetworkClient() && !game->IsNetworkHost())
        game->netClientRouter->Send(car.id, msg::vzCarInput.id, wire, kCarInputSize);
}

void vzHumanDriver::OnUserInput(float*) {
    vzCar* car = GetCar();
    vzObject* character = GetCharacter();
    // A player on foot still passes, as the dead branch and the display key also serve a character
    // without a car.
    if (car == nullptr && character == nullptr) return;
    vzInput* device = Engine().input;
    if (device == nullptr || player == nullptr) return;
    vzInput& input = *device;
    vzGameMLP* game = GameModule();
    vzEntityCamera* view = GetCamera();

    // 2. The player lies dead: the car brakes, the character stops, the camera opens up.
    if (player->IsDead()) {
        if (car != nullptr) {
            // Full brake, all else at its defaults. The record is the same at each step, so it
            // goes out once, and it is not sent to the host.
            vzCarInputRecord record;
            record.brake = 1.0f;
            record.flags = kCarInputDirectSteering;
            SendIfChanged(*car, record, false);
        }
        if (character != nullptr) {
            if (CharacterHooks().stopMoving) CharacterHooks().stopMoving(character);
            inputFlags[0] = inputFlags[1] = 0;
            // The view widens by 4 times the frame time per step, so the pace does not hang on the
            // frame rate, and it stops at the limit.
            if (view != nullptr) view->SetFOV(std::min(Engine().frameTime * 4.0f + view->fov, kDeadFovLimit));
        }
        return;
    }

    // 3.-11. Only while the player sits in a car that exists.
    if (player->inCar && car != nullptr) {
        // The view the player had at this step's start: a change of it shows the new view at once.
        const int32_t modeBefore = view != nullptr ? view->mode : 0;
        const uint8_t reverseBefore = view != nullptr ? view->reverse : 0;
        // 4. View modes: F1..F8, or the next one.
        if (view != nullptr) {
            // DirectInput numbers F1 to F10 consecutively, so adding n works only for up to ten
            // view modes.
            for (int32_t n = 0; n < kDriverViewModes; ++n)
                if (input.IsDown(DIK_F1 + n)) view->mode = n;
            // The remainder wraps the last mode to the first and also brings a mode beyond the
            // driver's range back into it.
            if (Pressed(input, kBindCameraView)) view->mode = (view->mode + 1) % kDriverViewModes;
        }
        // 5.
        if (steerSpringTimer < 0.0f) {
            UpdateSteerSpring(input, *car);
            // Restarting the timer limits how often forces go to the device.
            steerSpringTimer = kSteerSpringInterval;
        }
        // 6.-9.
        vzCarInputRecord record;
        const vzControlProfile* controls = Controls();
        // This assigns the flags, so it has to stay ahead of the lines that add to them.
        if (controls != nullptr && controls->optionFlag) record.flags = kCarInputDirectSteering;
        ChoosePedals(*car, car->automaticGearbox != 0, active != 0, Analog(input, kBindAccelerate),
                     Held(input, kBindAccelerate), Analog(input, kBindBrake), Held(input, kBindBrake),
                     Pressed(input, kBindGearUp), Pressed(input, kBindGearDown), record);
        // Left and right pressed together cancel out; the result runs from -1 to 1.
        record.steering = Analog(input, kBindSteerRight) - Analog(input, kBindSteerLeft);
        record.handbrake = Analog(input, kBindHandbrake);
        if (Held(input, kBindHorn)) record.flags |= kCarInputHorn1;
        // Flags taken from a press last one step. The next record lacks them, so it differs and is
        // sent too, which lets a later press count as a change again.
        if (Pressed(input, kBindHorn)) record.flags |= kCarInputHorn2;
        if (active && Held(input, kBindBoost)) record.flags |= kCarInputBoost;
        if (Pressed(input, kBindLights)) record.flags |= kCarInputToggleLights;
        // 10. The boost effect follows the car's boost.
        if (boostEffect) {
            // This reads the boost as the car has it before this step's record reaches it, so the
            // effect follows the car's real state and not the key.
            if (car->boost && car->boost->boosting) {
                boostEffect->SetGain(ForceStrength(), true);
                boostEffect->Start();
            } else {
                boostEffect->Stop();
            }
        }
        // 11.
        SendIfChanged(*car, record, true);
        if (view != nullptr) {
            // Looking back lasts only while the key is held; the value is written anew at each
            // step.
            view->reverse = Held(input, kBindLookBack) ? 1 : 0;
            // The chase camera eases toward its set-up's place; from the other view's place (the
            // other end of the car when looking back or ahead again, or a mount on its body) its
            // way runs through the car, and the frames on the way show the inside of the body.
            if (view->mode != modeBefore || view->reverse != reverseBefore) view->Snap();
        }
        // The factor 0.36 makes km/h of a velocity counted in tenths of a metre per second: a
        // length of 100 is 36 km/h.
        if (Pressed(input, kBindRespawnCar) && car->GetVelocity().Length() * 0.36f < kRespawnSpeedKmh &&
            game != nullptr && game->scriptGame != nullptr)
            game->scriptGame->RequestRespawn(car);
        // A network client does not kick. The passenger is kept as a handle and looked up in the
        // car's scene, so one that has gone is simply skipped.
        if (game != nullptr && !game->IsNetworkClient() && Pressed(input, kBindKick) && car->passenger != 0 &&
            car->scene != nullptr) {
            if (vzObject* passenger = car->scene->Find(car->passenger)) {
                uint8_t kick = 0;
                passenger->HandleMessage(msg::vzKickMessage.id, &kick, 1, 0);
            }
        }
    }

    // 12. Scroll Lock shows or hides the display.
    if (input.WasPressed(DIK_SCROLL)) ToggleHud();
}

void vzHumanDriver::Respawn(const vzVec3& position, const vzQuat& rotation) {
    // The car is placed first, also for a player without a character, who then needs nothing more.
    vzDriver::Respawn(position, rotation);
    vzObject* character = GetCharacter();
    if (character == nullptr || player == nullptr) return;
    // This must be asked before inCar is set below, or a character on foot would not be taken off
    // the street.
    if (!player->inCar && CharacterHooks().leaveStreet) CharacterHooks().leaveStreet(character);
    player->inCar = 1;
    if (CharacterHooks().restoreHealth) CharacterHooks().restoreHealth(character);
}

// Flashes add up but stop at full: 0.7 and then 0.5 give 1.
void vzHumanDriver::AddDamageFlash(float amount) { damageFlash = std::min(damageFlash + amount, 1.0f); }
