// vzHumanDriver: the local player's driver. Each input step it turns the selected control
// profile's bindings into a vzCarInput record for the player's car (sent only when it changes),
// handles the camera keys, look-back, respawn and kick, and keeps the steering wheel's spring and
// the boost effect of the joystick's force feedback up to date. Its display (damage flash,
// objective arrow, instrument panel, minimap and objective panel) draws in pass 29.
//
// Files: human_driver.cpp (controls and force feedback), human_driver_display.cpp (the display).
//
// The bindings come from the program's profile (Profile(), its selected control profile) in the
// order of HumanBinding; a profile with fewer pairs leaves the rest unbound. Each binding is read
// three ways over both its codes: analog (sum of the control values, clamped to 0..1), held
// (either value at least the 0.05 threshold) and pressed (either code went down this frame).
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/string.h"
#include "game/drivers/driver.h"
#include "game/vehicles/car_records.h"

class vzFont;
class vzForceEffect;
class vzInput;
class vzModelInstance;
class vzSound;
class vzTexture;
struct vzControlProfile;
struct vzRenderInfo;

// The driving actions in the order of a control profile's pairs.
enum HumanBinding : int32_t {
    kBindAccelerate = 0,
    kBindBrake,
    kBindSteerLeft,
    kBindSteerRight,
    kBindHandbrake,
    kBindBoost,
    kBindGearUp,
    kBindGearDown,
    kBindLights,
    kBindHorn,
    kBindCameraView,
    kBindLookBack,
    kBindRespawnCar,
    kBindKick,
    kHumanBindings
};

// The reverse gear's needs of the automatic gearbox: forward speeds (units a second) below which
// the brake pedal reverses and above which rolling backwards makes the accelerator brake.
constexpr float kReverseSpeed = 5.0f;
// A respawn is granted below this speed in km/h (speed x 0.36).
constexpr float kRespawnSpeedKmh = 5.0f;
// The widest the camera opens while the player on foot lies dead: 40 degrees.
constexpr float kDeadFovLimit = 0.6981317f;
// Camera view modes F1..F8 and the CameraView cycle.
constexpr int32_t kDriverViewModes = 8;
// Seconds between two updates of the steering spring.
constexpr float kSteerSpringInterval = 0.1f;

class vzHumanDriver : public vzDriver {
    VZ_CLASS(vzHumanDriver, vzDriver, names::vzHumanDriver)
public:
    vzHumanDriver();
    ~vzHumanDriver() override;

    // Places the car (vzDriver), then seats the player in it: a character on foot leaves the
    // street, the player is inCar and the character's health is full again.
    void Respawn(const vzVec3& position, const vzQuat& rotation) override;
    // damageFlash = min(damageFlash + amount, 1).
    void AddDamageFlash(float amount) override;

    virtual void OnSceneAdd() {}
    virtual void OnSceneDel() {}
    virtual void OnUserInput(float* stepLength);
    virtual void Update(float* dt, int32_t size, uint32_t flags);
    virtual void Render(vzRenderInfo* info, int32_t size, uint32_t flags);

    // The binding's three readings on the device (false and 0 for an unbound action).
    float Analog(vzInput& input, HumanBinding binding) const;
    bool Held(vzInput& input, HumanBinding binding) const;
    bool Pressed(vzInput& input, HumanBinding binding) const;
    // The pedals and gear of the car input for the readings (steps of the input step that depend
    // on the gearbox): accelerate and brake are analog values, held their held tests.
    static void ChoosePedals(vzCar& car, bool automatic, bool active, float accelerate, bool accelerateHeld,
                             float brake, bool brakeHeld, bool gearUp, bool gearDown, vzCarInputRecord& out);
    // Recomputes the steering spring from the joystick's first axis and the car.
    void UpdateSteerSpring(vzInput& input, vzCar& car);

    // The force-feedback strength option of the selected control profile (0 without one).
    float ForceStrength() const;
    // The selected control profile; null when the profile has none.
    const vzControlProfile* Controls() const;

    vzCarInputRecord lastInput;
    uint8_t inputFlags[2] = {0, 0};
    float damageFlash = 0.0f;
    float steerSpringTimer = 0.0f;
    std::unique_ptr<vzForceEffect> steerSpring;
    std::unique_ptr<vzForceEffect> boostEffect;
    std::unique_ptr<vzForceEffect> hitLeft;
    std::unique_ptr<vzForceEffect> hitRight;
    std::unique_ptr<vzForceEffect> hitFront;
    std::unique_ptr<vzForceEffect> hitBack;
    // Records sent to the car (tests read it; the car input handler is the receiver).
    int32_t inputsSent = 0;

    // The display (human_driver_display.cpp).
    vzSound* rideWater = nullptr;
    vzSound* hitWater = nullptr;
    vzTexture* hudMain = nullptr;
    vzTexture* hudNeedle = nullptr;
    vzTexture* hudDamage = nullptr;
    vzTexture* hudNitro = nullptr;
    std::unique_ptr<vzModelInstance> arrowModel;
    int32_t arrowColor = -1;  // the arrow model's "ArrowColor" variable
    float arrowColorValue[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    vzTexture* panelMiddle = nullptr;
    vzTexture* panelTop = nullptr;
    vzTexture* panelBottom = nullptr;
    float panelX = 106.0f;
    float panelY = kPanelHidden;
    std::vector<vzString> panelLines;

    static constexpr float kPanelHidden = -200.0f;
    // The panel is drawn only below this.
    static constexpr float kPanelDrawnBelow = -175.0f;

private:
    void LoadDisplay();
    void FreeDisplay();
    // The pieces of the display (pass 29).
    void DrawInstruments(vzCar& car);
    void DrawWeapon(const vzCar& car);
    void DrawObjectiveArrow(vzRenderInfo* info);
    void DrawMinimap();
    void DrawObjectivePanel();

    // Stores and sends the record when any of its six words differs from lastInput; to the host
    // as well when asked and this machine is a network client.
    void SendIfChanged(vzCar& car, const vzCarInputRecord& record, bool toHost);
    void MakeForceEffects();
};

// The words of the text in lines no wider than width as measure gives it: blank-separated words,
// as many as fit, one blank between them (the blank after a line is dropped). A word wider than
// the line alone takes a line of its own, so every line holds at least one word and the wrap
// always ends.
std::vector<vzString> WrapWords(const vzString& text, const std::function<float(const vzString&)>& measure,
                                float width);
// The speed text of the instrument panel: "%.0f" of the speed in km/h, "0" for a ghost or a wreck.
vzString SpeedText(vzCar& car);
// The gear text: language text 60040 for reverse, 60041 for neutral, else the number; and the
// ordinal suffix of a forward gear (language text 60041 + min(gear, 4); empty otherwise).
vzString GearText(int32_t gear);
vzString GearOrdinalText(int32_t gear);
// The revolution needle's angle (radians) at the revolutions.
float NeedleAngle(float rpm);
// The alpha of the red damage flash.
inline float DamageFlashAlpha(float flash) { return std::sqrt(flash) * 0.5f; }

// The game entity's HUD flag (the display draws only while it is set); true without a game.
bool HudVisible();
void ToggleHud();
