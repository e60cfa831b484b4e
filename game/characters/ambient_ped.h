// The pedestrians of the streets: vzAmbientPed walks the pedestrian path graph, takes fright in
// alarm volumes (a corpse's detector, the gunfire volume of a shooter) or when hurt, and flees,
// turns back or kneels to pray; vzHookerPed stands at its own place of the world showing off and
// reacts the same way when disturbed, praying rather than turning back.
#pragma once

#include <cstdint>

#include "game/characters/smart_ped.h"

class vzWorld;

class vzAmbientPed : public vzSmartPed {
    VZ_CLASS(vzAmbientPed, vzSmartPed, names::vzAmbientPed)
public:
    // The category bit of alarm volumes.
    static constexpr uint32_t kAlarmCategory = 0x2000;
    // Flights after which a frightened pedestrian only prays.
    static constexpr int32_t kMaxFlights = 25;

    explicit vzAmbientPed(vzPedType* pedType);

    virtual void InitAmbient(vzPedType* pedType);
    void OnSceneAdd() override;
    void SetState(int32_t newState) override;
    void OnWorldContact(const ContactPlane& plane) override;
    void Update(float* dt) override;
    void OnDamage(vzDamageMessage* damage) override;
    virtual void OnCollision(vzCollisionData* data);

    // Puts the pedestrian on the path: from the node toward its first link, beside the line by
    // the offset; it joins the game and walks.
    void Spawn(vzPlacement* node, float offset);
    // Runs off: the state and the count of flights.
    void Flee();

    float fear = 0.0f;
    int32_t fleeCount = 0;
    vzVec3 prayPoint;
    uint8_t praysWhenCornered = 0;
    uint8_t facesThreat = 0;

protected:
    // For the hooker, which is made the same way.
    struct NoInit {};
    explicit vzAmbientPed(NoInit) {}
    void BindAmbient();
};

class vzHookerPed : public vzAmbientPed {
    VZ_CLASS(vzHookerPed, vzAmbientPed, names::vzHookerPed)
public:
    static constexpr float kHealth = 5.0f;

    explicit vzHookerPed(vzPedType* pedType);

    void OnGameReset() override;
    void OnSceneAdd() override;
    // vzOcclusionData: the body box at the placement (92 bytes).
    virtual void OnOcclusionData(void* payload, int32_t size, uint32_t flags);
    // vzOcclusionRender: the game's occlusion box at the body (12 bytes).
    virtual void OnOcclusionRender(void* payload, int32_t size, uint32_t flags);

    // Stands at the point facing the second point and joins the game.
    void SetPlacement(const vzVec3& point, const vzVec3& facing);
    // Starts show1 or show2 at a random time.
    void StartShow();

    vzVec3 placementPosition;
    vzQuat placementRotation;
    vzPlacement placeNode;
    vzPlacement faceNode;
};

// Makes a hooker at every mission helper of the world whose name begins with "HOOKER", of a type
// with the hooker flag chosen by the helpers' own generator; loads the types first. Returns the
// number placed (none without hooker types).
int32_t PlaceHookers(vzWorld& world);
