/*
 * Translates effects from DirectInput terms into SDL haptic ones and drives an SDL haptic device
 * behind the ForceFeedbackActuator interface. SdlEffectFromDirectInput does the translation
 * without touching a device, and its result has the form that New and Update take. Levels go from
 * a 10000 scale to SDL's integer ranges, and times from microseconds to milliseconds.
 * MakeForceFeedbackActuator opens the joystick's haptic device unless a factory has been set, and
 * that factory pointer is the only state shared here.
 */
#include "platform/dinput/force_feedback.h"

#include <algorithm>
#include <atomic>

namespace {

int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return std::min(std::max(v, lo), hi); }

// A signed DirectInput level (-10000..10000) times gain, as SDL's -32767..32767.
Sint16 SignedLevel(int64_t value, DWORD gain) {
    // The value is clamped before the gain applies, and 64-bit arithmetic keeps the sign despite
    // the unsigned gain. Level 5000 at gain 5000 gives 2500, then 2500 * 32767 / 10000 = 8191. The
    // result fits Sint16 only while gain is at most 10000, which ReadFfe ensures.
    const int64_t scaled = Clamp(value, -10000, 10000) * gain / 10000;
    return static_cast<Sint16>(scaled * 32767 / 10000);
}
// An unsigned DirectInput level (0..10000) times gain, as 0..max.
uint32_t UnsignedLevel(uint32_t value, DWORD gain, uint32_t max) {
    const int64_t scaled = Clamp(value, 0, 10000) * gain / 10000;
    return static_cast<uint32_t>(scaled * max / 10000);
}
// Rounds down and caps: 999 microseconds become 0, and 70 seconds become 65535.
Uint16 Milliseconds16(DWORD micros) { return static_cast<Uint16>(std::min<DWORD>(micros / 1000, 0xFFFF)); }
// INFINITE is a marker, not a time, so it must be mapped before the division.
Uint32 Length(DWORD micros) { return micros == INFINITE ? SDL_HAPTIC_INFINITY : micros / 1000; }

SDL_HapticDirection Direction(const FfeEffect& e) {
    SDL_HapticDirection d{};
    // A single axis is settled before the coordinate flags are looked at, and dir stays zero.
    if (e.axes.size() == 1) {
        d.type = SDL_HAPTIC_STEERING_AXIS;
        return d;
    }
    if (e.flags & DIEFF_POLAR) {
        d.type = SDL_HAPTIC_POLAR;
        d.dir[0] = e.directions.empty() ? 0 : e.directions[0];
    } else if (e.flags & DIEFF_SPHERICAL) {
        d.type = SDL_HAPTIC_SPHERICAL;
        // Spherical directions are angles, one fewer than the axes, so the last entry is skipped:
        // three axes give two angles.
        for (size_t i = 0; i + 1 < e.directions.size() && i < 2; ++i) d.dir[i] = e.directions[i];
    } else {
        d.type = SDL_HAPTIC_CARTESIAN;
        for (size_t i = 0; i < e.directions.size() && i < 3; ++i) d.dir[i] = e.directions[i];
    }
    return d;
}

// A template because SDL's constant and periodic structures share these field names without a
// common base. Springs have no envelope fields. With no envelope, the zeros set by the caller
// remain.
template <typename T>
void Envelope(const FfeEffect& e, T* out) {
    if (!e.hasEnvelope) return;
    out->attack_length = Milliseconds16(e.envelope.dwAttackTime);
    out->attack_level = static_cast<Uint16>(UnsignedLevel(e.envelope.dwAttackLevel, e.gain, 32767));
    out->fade_length = Milliseconds16(e.envelope.dwFadeTime);
    out->fade_level = static_cast<Uint16>(UnsignedLevel(e.envelope.dwFadeLevel, e.gain, 32767));
}

template <typename T>
void Common(const FfeEffect& e, T* out) {
    out->direction = Direction(e);
    out->length = Length(e.duration);
    out->delay = Milliseconds16(e.startDelay);
}

// Reads a stored word as signed. There is no bounds check, so the block size must have been
// verified first.
LONG Word(const FfeEffect& e, size_t i) { return static_cast<LONG>(e.typeSpecific[i]); }

// Owns the haptic device and closes it on destruction; the joystick it came from is left open.
class SdlActuator final : public ForceFeedbackActuator {
public:
    explicit SdlActuator(SDL_Haptic* haptic) : haptic_(haptic) {}
    ~SdlActuator() override { SDL_HapticClose(haptic_); }
    int Axes() const override { return SDL_HapticNumAxes(haptic_); }
    int New(const SDL_HapticEffect& effect) override {
        // SDL takes a non-const pointer, so it gets a copy and the caller's effect stays
        // untouched.
        SDL_HapticEffect copy = effect;
        return SDL_HapticNewEffect(haptic_, &copy);
    }
    bool Update(int id, const SDL_HapticEffect& effect) override {
        SDL_HapticEffect copy = effect;
        return SDL_HapticUpdateEffect(haptic_, id, &copy) == 0;
    }
    bool Run(int id, uint32_t iterations) override { return SDL_HapticRunEffect(haptic_, id, iterations) == 0; }
    bool Stop(int id) override { return SDL_HapticStopEffect(haptic_, id) == 0; }
    void Destroy(int id) override { SDL_HapticDestroyEffect(haptic_, id); }

private:
    SDL_Haptic* haptic_;
};

std::unique_ptr<ForceFeedbackActuator> OpenSdlHaptic(SDL_Joystick* joystick) {
    // SDL_JoystickIsHaptic gives 0 for no and -1 for an error, so only 1 counts. The haptic
    // subsystem must already be initialised, as it is not started here.
    if (!joystick || SDL_WasInit(SDL_INIT_HAPTIC) == 0 || SDL_JoystickIsHaptic(joystick) != 1) return nullptr;
    SDL_Haptic* haptic = SDL_HapticOpenFromJoystick(joystick);
    if (!haptic) return nullptr;
    return std::make_unique<SdlActuator>(haptic);
}

std::atomic<ForceFeedbackFactory> g_factory{nullptr};

}  // namespace

void SetForceFeedbackFactory(ForceFeedbackFactory factory) { g_factory = factory; }

std::unique_ptr<ForceFeedbackActuator> MakeForceFeedbackActuator(SDL_Joystick* joystick) {
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // replaces it.
    ForceFeedbackFactory factory = g_factory.load();
    return factory ? factory(joystick) : OpenSdlHaptic(joystick);
}

bool SdlEffectFromDirectInput(const FfeEffect& e, SDL_HapticEffect* out) {
    *out = SDL_HapticEffect{};
    // This check makes the fixed word indices below valid, and it guarantees at least one block
    // for a spring, so blocks - 1 cannot wrap.
    if (e.axes.empty() || !TypeSpecificSizeFits(e.type, e.typeSpecific.size() * 4, e.axes.size())) return false;
    if (e.type == GUID_ConstantForce) {
        SDL_HapticConstant& c = out->constant;
        c.type = SDL_HAPTIC_CONSTANT;
        Common(e, &c);
        c.level = SignedLevel(Word(e, 0), e.gain);
        Envelope(e, &c);
        return true;
    }
    if (e.type == GUID_Spring) {
        SDL_HapticCondition& c = out->condition;
        c.type = SDL_HAPTIC_SPRING;
        Common(e, &c);
        const size_t blocks = e.typeSpecific.size() / 6;
        for (size_t axis = 0; axis < 3; ++axis) {
            // Axes beyond the last block reuse it. One block serves all three axes; with two, axis
            // 2 reads from word 6 again.
            const size_t b = std::min(axis, blocks - 1) * 6;
            // Centre and deadband are positions rather than forces, so they take the nominal gain,
            // which leaves them unscaled.
            c.center[axis] = SignedLevel(Word(e, b + 0), DI_FFNOMINALMAX);
            c.right_coeff[axis] = SignedLevel(Word(e, b + 1), e.gain);
            c.left_coeff[axis] = SignedLevel(Word(e, b + 2), e.gain);
            c.right_sat[axis] = static_cast<Uint16>(UnsignedLevel(e.typeSpecific[b + 3], e.gain, 0xFFFF));
            c.left_sat[axis] = static_cast<Uint16>(UnsignedLevel(e.typeSpecific[b + 4], e.gain, 0xFFFF));
            // Negative values are cut to 0 before the cast; otherwise -1 would turn into a huge
            // unsigned number and clamp to the full deadband.
            c.deadband[axis] = static_cast<Uint16>(
                UnsignedLevel(static_cast<uint32_t>(std::max<LONG>(Word(e, b + 5), 0)), DI_FFNOMINALMAX, 0xFFFF));
        }
        return true;
    }
    SDL_HapticPeriodic& p = out->periodic;
    if (e.type == GUID_Sine)
        p.type = SDL_HAPTIC_SINE;
    else if (e.type == GUID_Triangle)
        p.type = SDL_HAPTIC_TRIANGLE;
    else if (e.type == GUID_SawtoothUp)
        p.type = SDL_HAPTIC_SAWTOOTHUP;
    else if (e.type == GUID_SawtoothDown)
        p.type = SDL_HAPTIC_SAWTOOTHDOWN;
    else
        return false;
    Common(e, &p);
    // The magnitude is unsigned, so it is widened directly instead of going through Word; a word
    // with the top bit set clamps to 10000, not -10000.
    p.magnitude = SignedLevel(static_cast<int64_t>(e.typeSpecific[0]), e.gain);
    p.offset = SignedLevel(Word(e, 1), DI_FFNOMINALMAX);
    // Phase is in hundredths of a degree and wraps at a full turn: 45000 becomes 9000.
    p.phase = static_cast<Uint16>(e.typeSpecific[2] % 36000);
    // Periods under a millisecond round down to 0, so 1 is the floor: 500 microseconds become 1
    // ms.
    p.period = std::max<Uint16>(Milliseconds16(e.typeSpecific[3]), 1);
    Envelope(e, &p);
    return true;
}
