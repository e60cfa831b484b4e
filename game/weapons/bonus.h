// vzBonus: the pickups of the city, one per world object whose name begins "BONUS" (the letter at
// index 6 picks the kind). A pickup is a collision sphere on its world object; a car that touches
// it gets its effect, the object is hidden and the sphere switched off, and both come back 20 s
// later (the repair station at the next update). What a pickup gives (boost, weapons, the rock)
// is given only where the game logic runs; the peers learn of weapons through the car's weapon
// record. Only cars take pickups: anything else touching the sphere is ignored.
#pragma once

#include <cstdint>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/string.h"
#include "engine/physics/geom.h"
#include "engine/physics/physics_messages.h"
#include "game/world/game_names.h"
#include "game/world/world_file.h"

class vzCar;
class vzWorldObject;

class vzBonus : public vzObject {
    VZ_CLASS(vzBonus, vzObject, names::vzBonus)
public:
    static constexpr float kRespawnTime = 20.0f;
    static constexpr float kSpinRate = 4.0f;  // radians a second
    static constexpr uint32_t kCategory = 16;
    static constexpr uint32_t kCollide = 512;
    // The repair station's limits: nothing at 10 km/h or more; at most 0.1 % a message.
    static constexpr float kRepairSpeedKmh = 10.0f;
    static constexpr float kRepairStep = 0.001f;
    static constexpr int32_t kRepairTextKey = 99113;

    // The pickup of the rule on the world object (which must be in the container already: the
    // pickup keeps its handle and finds it again, so a world object that goes first is no harm).
    vzBonus(const vzPickupRule& rule, vzWorldObject* object);
    ~vzBonus() override;

    void OnGameReset();
    void OnSceneAdd();
    void OnSceneDel();
    void Update(float* dt);
    void OnCollision(vzCollisionData* data);
    // The kind's effect on the car (kinds as in vzPickupKind; weapon types 0..5 mine, missile,
    // rocket, mini gun, flamer, air strike).
    void Apply(vzCar* car);

    vzGeomSphere sphere{1.0f};
    vzPickupRule rule;
    vzVec3 position;
    float respawnTimer = 0.0f;  // live at 0 or more
    uint8_t spins = 1;
    int32_t worldObject = 0;  // the world object's handle
    // The world object while it is in the container; null otherwise.
    vzWorldObject* Object() const;
    // The repair station's charge display: the car charged last, how long its line stays, the
    // cost shown and the line itself with its fade, which the script game's message line (its
    // banner: text, the engine's default font, fade as its scale) takes at every charge.
    vzCar* chargedCar = nullptr;
    float messageTimer = 0.0f;
    float shownCost = 0.0f;
    float messageFade = 0.0f;
    vzString messageText;

private:
    void JoinSpace();
    bool inSpace = false;
    void ApplyKind(vzPickupKind kind, int32_t weapon, vzCar* car);
    void Repair(vzCar* car);
    void Show(bool live);
};

// The repair message: the language text with the cost put in its first floating-point field; a
// text without one gets the cost appended, and no other field of the text is formatted.
vzString FormatRepairText(const vzString& text, double cost);
