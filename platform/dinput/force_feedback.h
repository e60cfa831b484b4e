// Force feedback under the DirectInput effect objects: an actuator that plays SDL haptic effects
// (SDL_Haptic opened from the joystick in the program; a recording fake in tests) and the
// translation of DirectInput effect parameters into SDL's.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>

#include "platform/dinput/ffe_file.h"

class ForceFeedbackActuator {
public:
    virtual ~ForceFeedbackActuator() = default;
    virtual int Axes() const = 0;
    // The new effect's id, or -1 when the device cannot play it.
    virtual int New(const SDL_HapticEffect& effect) = 0;
    virtual bool Update(int id, const SDL_HapticEffect& effect) = 0;
    // iterations: a count or SDL_HAPTIC_INFINITY.
    virtual bool Run(int id, uint32_t iterations) = 0;
    virtual bool Stop(int id) = 0;
    virtual void Destroy(int id) = 0;
};

// Makes the actuator of a joystick; null when it has none. The default opens SDL_Haptic.
using ForceFeedbackFactory = std::unique_ptr<ForceFeedbackActuator> (*)(SDL_Joystick* joystick);
// Replaces the factory for joystick devices created from now on (null restores SDL_Haptic).
void SetForceFeedbackFactory(ForceFeedbackFactory factory);

// The actuator for a joystick device, made by the current factory.
std::unique_ptr<ForceFeedbackActuator> MakeForceFeedbackActuator(SDL_Joystick* joystick);

// SDL's form of a DirectInput effect: levels scale from DirectInput's -10000..10000 to SDL's
// 16-bit ranges and the effect's gain (0..10000) scales every magnitude, envelope level,
// coefficient and saturation; times go from microseconds to milliseconds; a one-axis effect
// acts on the steering axis. False for an effect type or parameter block SDL cannot play.
bool SdlEffectFromDirectInput(const FfeEffect& effect, SDL_HapticEffect* out);
