// A force-feedback effect file played on one game controller: every DirectInput effect of the
// file, created on the controller, started and stopped together, with two parameter setters
// that the game uses for strength and offset.
#pragma once

#include <vector>

#include "engine/core/string.h"
#include "platform/dinput/dinput.h"

class vzForceEffect {
public:
    // controller: the controller's device, or null (then every operation does nothing). The
    // object keeps its own reference on the device.
    explicit vzForceEffect(IDirectInputDevice8* controller);
    // Stops and releases every effect.
    virtual ~vzForceEffect();
    vzForceEffect(const vzForceEffect&) = delete;
    vzForceEffect& operator=(const vzForceEffect&) = delete;

    // With a controller and not started yet: starts every effect, playing until stopped.
    virtual void Start();
    // When started: stops every effect.
    virtual void Stop();
    // The first 32-bit value of each effect's type-specific parameters (a constant force's
    // magnitude, a periodic effect's magnitude, a condition's offset) = value x 10000, clamped to
    // -10000..10000. applyNow: write to the device now; otherwise at the next start.
    virtual void SetForce(float value, bool applyNow);
    // Each effect's gain = value x 10000, clamped to 0..10000.
    virtual void SetGain(float value, bool applyNow);

    // Loads every effect of an effect file ("Misc\Boost.FFE") and creates it on the controller,
    // keeping those that could be created.
    void LoadFile(const vzString& fileName);

    bool HasController() const { return controller_ != nullptr; }
    size_t EffectCount() const { return effects_.size(); }
    bool IsStarted() const { return started_; }
    float Gain() const { return gain_; }
    float Force() const { return force_; }

private:
    IDirectInputDevice8* controller_ = nullptr;
    std::vector<IDirectInputEffect*> effects_;
    bool started_ = false;
    float gain_ = 10.0f;
    float force_ = 10.0f;
};
