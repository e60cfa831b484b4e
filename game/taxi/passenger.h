// vzPassenger: the fare of the taxi game. Spawned at the roadside with a destination drop-off, it
// waves, walks to the door of a taxi that stops near it, gets in, rides while its time runs and its
// happiness falls, and at the destination pays through the drop-off and gets out. It can also
// give up, switch to a nearby empty taxi, get mad, be kicked out or be knocked over into a ragdoll
// by a fast car. Each outcome fires the passenger event of that outcome (message, voice, centre
// text, linked taxi event nodes), or the drop-off's fallback lists when no node handles it.
//
// Decisions are taken where scripts run and mirrored to the clients as vzPassengerEnter,
// vzPassengerSwitch and vzPassengerLeave; the host also sends position updates for ten seconds
// after a hit. Updates carrying a number that is not finite are refused.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/string.h"
#include "game/effects/decals.h"
#include "game/taxi/passenger_events.h"
#include "game/taxi/ragdoll.h"

class vzAnimation;
class vzCar;
class vzGeomBox;
class vzModelInstance;
class vzSkeleton;
class vzTexture;
struct vzContactData;
struct vzDamageMessage;
struct vzRenderInfo;
struct vzVisTestInfo;

// The sound files an event's pattern names (refilled on every call, shared by all passengers);
// none for an empty pattern or one that leaves the data folder.
const std::vector<vzString>& PassengerEventSoundFiles(const vzString& pattern);

// The fare's pure rules, for a ride of the given state.
struct vzFareState {
    float elapsed = 0.0f;
    float minTime = 0.0f;
    float maxTime = 0.0f;
    float minFare = 0.0f;
    float maxFare = 0.0f;
    float happiness = 0.0f;

    // 1 before min time, falling to 0 at max time. With max == min: 1 up to min time, 0 after
    // (no division by zero).
    float TimeFactor() const;
    // TimeFactor x happiness when happiness <= 1, else TimeFactor.
    float Rating() const;
    // What the fare would be now: min fare until the rating passes a third, max fare at 1.
    float FarePreview() const;
    // The fare paid on arrival and its band: 0 good (>= 0.66), 1 average (>= 0.33), 2 bad.
    float Fare(int32_t& band) const;
};

class vzPassenger : public vzObject {
    VZ_CLASS(vzPassenger, vzObject, names::vzPassenger)
public:
    static constexpr float kHailSpeedSq = 2500.0f;  // a car slower than 50 units/s counts as stopped
    static constexpr float kSlowRideSpeedSq = 19290.123f;  // 50 km/h
    static constexpr float kArriveSpeedSq = 771.60486f;  // 10 km/h
    static constexpr float kWalkSpeed = 30.0f;
    static constexpr float kRagdollTime = 3.0f;
    static constexpr float kSyncWindow = 10.0f;
    static constexpr float kGravity = 98.1f;

    // folder: "Pedestrians\<type>"; skin: index into the folder's "C*.VZT" files (any sign).
    vzPassenger(const vzString& folder, int32_t skin);
    ~vzPassenger() override;

    void SetPosition(const vzVec3& point);
    void SetRotation(const vzQuat& rotation);

    vzFareState Fare() const { return {elapsed, minTime, maxTime, minFare, maxFare, happiness}; }
    float TimeFactor() const { return Fare().TimeFactor(); }
    float Rating() const { return Fare().Rating(); }
    float FarePreview() const { return Fare().FarePreview(); }

    bool FireEvent(PassengerEvent& entry, bool silent, bool showText);
    // The event, or the failure fallback when no node handles it.
    void FireOutcome(int32_t type);
    void EndRide();
    void PlayLoop(vzAnimation* animation, int32_t loops);
    void GiveUp();
    void PayPlayerFare();
    void PayEnemyFare();

    // Message handlers. The mirrored decisions and updates are taken from this machine (flags 0)
    // only: a peer's frame reaches the host with the peer's id as flags and changes nothing.
    void OnGameReset();
    void OnPassengerDamage(void* payload, int32_t size, uint32_t flags);
    void OnPassengerAIData(void* payload, int32_t size, uint32_t flags);
    void OnPassengerData(void* payload, int32_t size, uint32_t flags);
    void OnOrientation(void* payload, int32_t size, uint32_t flags);
    void OnKick(void* payload, int32_t size, uint32_t flags);
    void OnSceneAdd();
    void OnSceneDel();
    void OnPassengerUpdate(void* payload, int32_t size, uint32_t flags);
    void Update(float* dt);
    void OnVisTest(vzVisTestInfo* info);
    void OnPassengerEnter(void* payload, int32_t size, uint32_t flags);
    void Render(vzRenderInfo* info);
    void OnContact(vzContactData* contact);
    void OnDamage(vzDamageMessage* damage);
    void OnPassengerSwitch(void* payload, int32_t size, uint32_t flags);
    void OnPassengerLeave(void* payload, int32_t size, uint32_t flags);

    vzVec3 BoxPosition() const;
    vzQuat BoxRotation() const;

    uint8_t active = 1;
    uint8_t visible = 0;
    uint8_t inRange = 1;
    std::unique_ptr<vzTexture> hudFrame;
    std::unique_ptr<vzTexture> hudGauge;
    std::unique_ptr<vzTexture> iconWaiting;
    std::unique_ptr<vzTexture> iconRiding;
    std::vector<vzString> fallSounds;
    vzVec3 velocity;
    vzVec3 position;
    vzQuat rotation;
    float doorProgress = 0.0f;
    int32_t doorDirection = 0;
    float slowTimer = 0.0f;
    float unseenTimer = 0.0f;
    float ragdollTime = 0.0f;
    uint8_t kicked = 0;
    vzVec3 contactPush;  // what the contacts of the last collision pass push the box by
    uint8_t contactStops = 0;  // one of them was the world: the fall stops
    float syncWindow = 0.0f;
    float syncTimer = 0.0f;
    vzDecal shadow;  // of the passengers' shared shadow type, made on first use
    std::unique_ptr<vzModelInstance> moneySign;
    vzQuat moneyRotation;
    std::unique_ptr<vzModelInstance> model;
    std::unique_ptr<vzSkeleton> skeleton;
    std::unique_ptr<vzGeomBox> box;
    vzVec3 boxOffset;  // from the box to the body model's bounds centre, scaled
    vzVec3 boundsCentre;
    vzVec3 boundsHalf;
    std::unique_ptr<vzAnimation> wave;
    std::unique_ptr<vzAnimation> walk;
    std::unique_ptr<vzAnimation> getIn;
    std::unique_ptr<vzAnimation> getOut;
    vzAnimation* idle = nullptr;
    std::unique_ptr<vzRagdoll> ragdoll;
    int32_t destination = 0;
    float initialHappiness = 2.0f;
    float happinessScale = 1.0f;
    float minTime = 0.0f;
    float maxTime = 0.0f;
    float minFare = 0.0f;
    float maxFare = 0.0f;
    vzPassengerEvents events;
    PassengerEvent deliveredTargets;
    PassengerEvent failedTargets;
    float elapsed = 0.0f;
    float happiness = 0.0f;
    int32_t car = 0;
    vzString folder;

private:
    // The car under the handle, null when it is gone.
    vzCar* Car() const;
    vzCar* LocalPlayerCar() const;
    bool InLocalPlayerCar() const;
    vzVec3 DestinationPosition() const;
    // Sends the message to itself and, on the host, to the clients.
    void Decide(int32_t messageId, int32_t value);
    void PlayFallSound();
    void Hail(float dt);
    void Ride(float dt);
    // The best empty car of the player list to the box: d2 and whether it is slow. A car to hail
    // has fuel; a car to switch to has a driver who still drives.
    vzCar* BestCar(bool hailing, float& bestDistanceSq, bool& slow) const;
    float GetInLength() const;
    float GetOutLength() const;
};
