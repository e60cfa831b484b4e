// vzScriptPed: the pedestrian that mission scripts create and command with vzPedScript. It walks,
// runs, shoots from the gun, pistol and bazooka points of its model, kicks and punches at close
// range, prays or plays a given clip, and answers the targeting messages. Its listeners hear of its
// death once (a death ordered by a command tells nobody); it removes itself when dead and more
// than 4000 units from the game camera. It never takes fright.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/characters/smart_ped.h"
#include "game/effects/detector.h"

class vzAnimation;
class vzModelInstance;
class vzSound;

// The vzPedScript command (local only: it holds a clip pointer).
struct vzPedScript {
    uint8_t setMode = 0;
    int32_t mode = 0;  // vzScriptPed::Mode
    uint8_t setAnimation = 0;
    vzAnimation* animation = nullptr;
    uint8_t setHealth = 0;
    float health = 0.0f;
    // The nodes' "Max HP" setting, applied after the health pair to the current health.
    uint8_t setMaxHealth = 0;
    float maxHealth = 0.0f;
    int32_t target = 0;  // 0 keeps the target
};

class vzScriptPed : public vzSmartPed {
    VZ_CLASS(vzScriptPed, vzSmartPed, names::vzScriptPed)
public:
    // The command's modes by what they do (the editor lists them as "Idle", "Walk", "Run",
    // "Dead", "Stand Fire", "Walk Fire", "Run Fire", "Fire", "Launch", "Pray").
    enum Mode : int32_t {
        kModeIdle = 0,  // stands; plays the command's clip
        kModeWalk = 1,  // walks to the target
        kModeRun = 2,  // runs to the target
        kModeDead = 3,  // dies where it stands
        kModeStandFire = 4,
        kModeWalkFire = 5,
        kModeRunFire = 6,
        kModeFight = 7,  // stands, fights in reach
        kModePray = 8,  // prays out of reach
        kModeHunt = 9,  // chooses its own way by the line of fire
    };
    // The gunfire volume: an alarm for ambient pedestrians while a burst is on.
    static constexpr float kGunfireRadius = 200.0f;
    static constexpr uint32_t kGunfireCategory = 0x6010;
    static constexpr uint32_t kGunfireCollide = 0x1000;
    // Dead and farther than this from the game camera: gone.
    static constexpr float kRemoveDistanceSq = 16000000.0f;
    static constexpr float kSightInterval = 0.25f;
    static constexpr float kSightLength = 10000.0f;
    // The first pistol shot of a cycle, as a fraction of the clip.
    static constexpr float kPistolCue = 0.1725f;
    static constexpr float kGunDamageScale = 0.25f;

    vzScriptPed(vzPedType* pedType, int32_t clothing);
    ~vzScriptPed() override;

    void OnSceneAdd() override;
    void OnSceneDel() override;
    void SetState(int32_t newState) override;
    void OnWorldContact(const ContactPlane& plane) override;
    void Update(float* dt) override;
    void OnVisTest(vzVisTestInfo* info) override;
    void Render(vzRenderInfo* info) override;
    void OnDamage(vzDamageMessage* damage) override;

    virtual void OnPedScript(vzPedScript* command);
    virtual void OnOrientation(vzOrientation* orientation);
    virtual void OnGetGeometry(vzGetGeometry* geometry);
    virtual void OnTargetMessage(vzTargetMessage* target);
    virtual void OnCamModeOverride() {}
    virtual void OnCamMode() {}
    virtual void OnAddEntityListener(int32_t* handle);
    virtual void OnDelEntityListener(int32_t* handle);
    virtual void OnCollision(vzCollisionData* data);

    // Fires along the aim; a new round of fire sets the pistol and bazooka cues.
    void StartFiring(const vzVec3& aim);
    // The muzzle of a weapon point in the world.
    void MuzzleOf(const BonePoint& point, vzVec3& position, vzVec3& direction);

    vzDetector gunfireVolume;
    uint8_t firstEngage = 1;
    uint8_t shoutPlayed = 0;
    float gunAccumulator = 0.0f;
    float burstTimer = 0.0f;
    uint8_t burstOn = 0;
    uint8_t firing = 0;
    uint8_t firingSeen = 0;
    std::unique_ptr<vzModelInstance> flameModel;
    int32_t flameAlpha = -1;
    vzSound* gunSound = nullptr;
    int32_t mode = kModeIdle;
    uint8_t animationFlag = 0;
    vzAnimation* animation = nullptr;
    vzVec3 prayPoint;
    uint8_t closeCombat = 0;
    vzDecal fireGlow;
    float priority = 0.1f;
    std::vector<int32_t> listeners;
    vzPlacement ownNode;
    vzPlacement targetNode;

private:
    void Engage(float dt);
    void Shoot(float dt);
    void PlayCommandClip();

    // The command clips already bound to the skeleton.
    std::vector<vzAnimation*> boundClips_;
};

// The fire glow's decal type, shared by every script pedestrian.
vzDecalType* PedFireGlowType();
