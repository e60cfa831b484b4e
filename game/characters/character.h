// vzCharacter: a person on foot, loaded from a folder under "Player": a skinned body with its run,
// jump, hit and death clips, footstep and gun sounds, a gun with muzzle flames at the body's
// "GUNPOS" points, a shadow, an alarm volume while it fires and its own camera set-up. It stands
// in the street once placed (`present`), falls under gravity and resolves its own contacts with
// the world from the planes it records.
//
// Control: SetMove (run and jump), SetAim, SetFiring, StartAttack and StartThrow are what a driver
// calls; the human driver's on-foot controls are not fixed yet, so tests and later drivers use
// these. Damage, hit reactions, death and the contact handler live in character_combat.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/geom.h"
#include "engine/physics/physics_messages.h"
#include "game/effects/decals.h"
#include "game/effects/detector.h"
#include "game/effects/entity_messages.h"
#include "game/world/entity_camera.h"
#include "game/world/game_names.h"

class vzAnimation;
class vzModelInstance;
class vzSkeleton;
class vzSound;
struct vzBone;
struct vzRenderInfo;
struct vzVisTestInfo;

class vzCharacter : public vzObject {
    VZ_CLASS(vzCharacter, vzObject, names::vzCharacter)
public:
    static constexpr float kScale = 1.61f;
    static constexpr float kHealth = 150.0f;
    static constexpr float kGravity = 275.0f;
    static constexpr float kIdleVariationTime = 3.0f;
    static constexpr float kShotInterval = 0.05f;
    static constexpr float kGrenadeSpeed = 300.0f;
    static constexpr float kGrenadeFuse = 3.0f;
    static constexpr float kAttackDamage = 500.0f;
    // The body box's half extents when the body model is missing or broken.
    static constexpr vzVec3 kMissingModelHalfExtents{4.5f, 14.5f, 2.5f};
    // The body's collision bits: met by blasts (4); tested against the static world (1), dynamic
    // objects (8) and car chassis (0x200) only in its own contact test.
    static constexpr uint32_t kBodyCategory = 0x4;
    static constexpr uint32_t kWorldCollide = 0x1 | 0x8 | 0x200;
    // The alarm volume while the gun fires.
    static constexpr float kDetectorRadius = 200.0f;
    static constexpr uint32_t kDetectorCategory = 0x6010;
    static constexpr uint32_t kDetectorCollide = 0x1000;
    // The attack volume on "Leg2_Down".
    static constexpr uint32_t kAttackCategory = 0x10;
    static constexpr uint32_t kAttackCollide = 0x11204;
    // The largest spread of the gun's shots; the spread starts over when the gun stops.
    static constexpr float kStartSpread = 0.01f;
    static constexpr float kMaxSpread = 0.15f;

    // A recorded contact plane.
    struct ContactRecord {
        vzVec3 normal;
        float distance = 0.0f;
        float depth = 0.0f;
    };
    struct AttackVolume {
        vzBone* bone = nullptr;
        vzVec3 centre;
        std::unique_ptr<vzGeomSphere> sphere;
    };

    // Loads "Player\<name>\".
    explicit vzCharacter(const vzString& name);
    ~vzCharacter() override;

    // Puts the character in the street: the body half its height above the position.
    void Place(const vzVec3& position, const vzQuat& orientation, int32_t flag);
    // Forward/back and left/right requests (-1, 0, +1); jump starts a jump. Ignored while dead,
    // jumping, attacking or in a hit reaction.
    void SetMove(float forward, float side, float unused, bool jump);
    void SetAim(float yaw, float pitch);
    void SetFiring(bool on);
    // Starts attack clip index (with its sound); false while busy or without such an attack.
    bool StartAttack(int32_t index);
    // A grenade leaves every gun position when the timer runs out.
    void StartThrow(float delay);

    virtual void OnSceneAdd();
    virtual void OnSceneDel();
    virtual void Update(float* dt);
    virtual void OnVisTest(vzVisTestInfo* info);
    virtual void Render(vzRenderInfo* info);
    virtual void OnContact(vzContactData* contact);
    virtual void OnGameReset();
    virtual void OnCamOrientation(vzCamOrientation* pose, int32_t size, uint32_t flags);
    virtual void OnOrientation(vzOrientation* orientation);
    virtual void OnGetGeometry(vzGetGeometry* geometry);
    virtual void OnTargetMessage(vzTargetMessage* target);
    virtual void OnDamage(vzDamageMessage* damage);
    virtual void OnExtDamage(vzExtDamageMessage* damage);
    virtual void OnCamModeOverride(int32_t* mode, int32_t size, uint32_t flags);
    virtual void OnCamMode(vzCamSetup* setup, int32_t size, uint32_t flags);
    virtual void OnAddEntityListener(int32_t* handle);
    virtual void OnDelEntityListener(int32_t* handle);

    bool IsDead() const { return health <= 0.0f; }
    bool Busy() const { return jumping || attacking || hitReaction; }
    // The animation last queued on the skeleton (null without one).
    vzAnimation* CurrentClip() const;
    // The gun positions in the world and the aim direction.
    std::vector<vzVec3> GunPositions();
    vzVec3 AimDirection() const;

    vzString name;
    vzString folder;
    std::vector<int32_t> listeners;
    vzDecal shadow;
    vzVec3 position;
    vzQuat orientation;
    vzVec3 cameraAnchor;
    vzCamSetup camSetup;
    vzObject* player = nullptr;
    vzObject* driver = nullptr;
    vzDetector detector;
    float health = kHealth;
    float maxHealth = kHealth;
    std::unique_ptr<vzModelInstance> model;
    std::unique_ptr<vzSkeleton> skeleton;
    std::unique_ptr<vzModelInstance> flameModel;
    int32_t flameAlpha = -1;
    uint8_t flicker = 0;
    float flickerTimer = 0.0f;
    float hitSoundTime = 0.0f;
    std::vector<vzString> hitSounds;
    // The clips.
    std::vector<std::unique_ptr<vzAnimation>> clips;
    vzAnimation* idle = nullptr;
    vzAnimation* idleFire = nullptr;
    vzAnimation* idleIdle = nullptr;
    vzAnimation* runF = nullptr;
    vzAnimation* runFFire = nullptr;
    vzAnimation* runB = nullptr;
    vzAnimation* runBFire = nullptr;
    vzAnimation* runL = nullptr;
    vzAnimation* runR = nullptr;
    vzAnimation* jumpF = nullptr;
    vzAnimation* jumpB = nullptr;
    vzAnimation* jumpL = nullptr;
    vzAnimation* jumpR = nullptr;
    vzAnimation* hitH = nullptr;
    vzAnimation* hitL = nullptr;
    vzAnimation* dieF = nullptr;
    vzAnimation* dieB = nullptr;
    std::vector<vzAnimation*> attacks;
    std::vector<vzString> attackSounds;
    // Footstep loops (RunF, RunB, RunLR) and the gun's loop.
    vzSound* steps[3] = {nullptr, nullptr, nullptr};
    vzSound* gunLoop = nullptr;
    std::vector<AttackVolume> attackVolumes;
    std::vector<int32_t> hitVictims;
    uint8_t jumping = 0;
    float jumpTime = 0.0f;
    float jumpLength = 0.0f;
    vzAnimation* jumpClip = nullptr;
    uint8_t attacking = 0;
    float attackTime = 0.0f;
    uint8_t throwing = 0;
    float throwTimer = -1.0f;
    uint8_t hitReaction = 0;
    float hitReactionTime = 0.0f;
    float idleTime = 0.0f;
    float spread = kStartSpread;
    float moveForward = 0.0f, moveSide = 0.0f;
    float moveForwardSmooth = 0.0f, moveSideSmooth = 0.0f;
    float aimYaw = 0.0f, aimPitch = 0.0f;
    float fallSpeed = 0.0f;
    std::vector<ContactRecord> contacts;
    uint8_t firing = 0;
    float shotTimer = 0.0f;
    uint8_t aiming = 0;
    uint8_t present = 0;
    float bloodBudget = 0.0f;
    // Written by the node that creates the character.
    int32_t creatorValue = 0;
    std::unique_ptr<vzGeomBox> body;

private:
    vzAnimation* Clip(const char16_t* file);
    // Queues the clip (looping unless once) unless it is already the last one queued; true when
    // it was queued.
    bool Queue(vzAnimation* clip, float blend, float speed, bool once, float start = 0.0f);
    void StopSteps(int32_t except = -1);
    void PlayStep(int32_t index);
    void PlayOneShot(const vzString& file, float nearDistance = 100.0f, float farDistance = 500.0f);
    // The idle clip of the gun variant rule, unless the idle variation is due or playing.
    void QueueIdle(bool gunVariant);
    bool GunVariant() const;
    void FireGun(float dt);
    void RunActions(float dt);
    void ResolveContacts();
    vzMatrix DrawMatrix(bool forRender);
    // The attack volume's blows, dealt after its world test (the space is locked during it).
    struct PendingBlow {
        int32_t victim = 0;
        vzExtDamageMessage blow;
    };
    std::vector<PendingBlow> pendingBlows_;
    void DealPendingBlows();
};
