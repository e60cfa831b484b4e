// The city's traffic lights. A group (vzTLGroup, "vzTLGroup") cycles an ordered list of phases;
// each phase is a list of lamps that show green together. A lamp (vzTrafficLight) hangs on the
// dynamic object of the light's model, glows with three bulbs (red on top, amber, green below),
// lays a red and a green light pool on the ground under it and drives the stop flag of one node
// of the first traffic graph, which the traffic drivers obey.
//
// The cycle: a phase is green for 5 s and amber for 1 s; as it turns red the next phase turns
// green. After a reset every lamp is red for 5 s, then phase 0 turns amber and phase 1 is the
// first to turn green. The world's loader makes groups and lamps from the dynamic objects named
// "TRAFFICLITE<key>_STATE<phase>_BOX<node id>" (world_load.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/string.h"
#include "game/world/game_names.h"
#include "game/world/world_geometry.h"
#include "game/world/world_object.h"

struct PathNode;
class vzTLGroup;

class vzTrafficLight : public vzAttachment {
public:
    // State word: the lit bulbs in bits 0..2, the hidden bit (the lamp's object was hit).
    static constexpr uint32_t kRed = 1;
    static constexpr uint32_t kAmber = 2;
    static constexpr uint32_t kGreen = 4;
    static constexpr uint32_t kHidden = 0x100;
    // A bulb lights up in 0.25 s and goes out in 1 s at one fade a frame.
    static constexpr float kLightUpRate = 4.0f;
    // The bulbs sit this far up and back from the object's position (rows 1 and 2 of its
    // rotation), 5.5 apart vertically.
    static constexpr float kBulbUp = 1.3f;
    static constexpr float kBulbBack = 8.0f;
    static constexpr float kBulbSpacing = 5.5f;

    struct Bulb {
        vzVec3 position;  // in the world
        vzColour colour;  // the alpha is the brightness
        vzHaloParticle halo;  // of the "Halo02.VZT" group
    };

    // Builds the bulbs at the object's pose and joins the object's chain. node is an index into
    // the first traffic graph (a lamp drives nothing while it lies outside the graph).
    vzTrafficLight(vzAttachmentHost* object, int32_t node);
    // Leaves its group (a lamp goes with its object, which may go before the group) and gives the
    // bulbs' particles back.
    ~vzTrafficLight() override;

    // Sets the lit bulbs (the hidden bit is kept). Green clears the node's stop flag; a state
    // word of exactly red or exactly amber sets it, so a hidden lamp never sets it.
    void SetState(uint32_t s);
    // Moves each bulb's brightness toward its state: up 4 dt (to 1), down dt (to 0); then the
    // red pool's alpha is red + amber and the green pool's green + amber, each at most 1.
    void Fade(float dt);
    // Lays both pools (half side (r + 50) x 3, r random in [0, 25)) at the ground point, turned
    // by the orientation, with the shared "Lightmap_R.VZT" and "Lightmap_G.VZT" decal types; a
    // later call replaces the corners.
    void PlaceGroundPools(const vzVec3& point, const vzMatrix& orientation);
    // Casts a ray straight down from each bulb against the world's collision mesh and lays the
    // pools at every hit (the last one counts). True when any ray hit.
    bool PlaceOnGround(vzWorld& world);
    // The node the lamp drives, or null.
    PathNode* Node() const;

    // Unless hidden, shows the three bulbs this frame; queues each laid pool that is lit.
    void Render() override;
    void Hide() override { state |= kHidden; }
    void Show() override { state &= ~kHidden; }

    vzAttachmentHost* object = nullptr;
    vzTLGroup* group = nullptr;  // the group whose phases list the lamp
    int32_t node = 0;
    Bulb bulbs[3];  // red, amber, green
    uint32_t state = 0;
    vzPoolDecal redPool;
    vzPoolDecal greenPool;
    uint8_t poolsPlaced = 0;
};

class vzTLGroup : public vzObject {
    VZ_CLASS(vzTLGroup, vzObject, names::vzTLGroup)
public:
    static constexpr float kGreenTime = 5.0f;
    // Amber starts by moving the timer to 100; the switch comes once it passes 101.
    static constexpr float kAmberJump = 95.0f;
    static constexpr float kAmberStart = 100.0f;
    static constexpr float kAmberEnd = 101.0f;

    // Joins the group list (TrafficLightGroups); leaves it again when destroyed, and its lamps
    // forget it.
    explicit vzTLGroup(const vzString& key = vzString());
    ~vzTLGroup() override;

    // Appends the lamp to the phase (the list grows to hold it) and sets it red; a lamp belongs
    // to one group.
    void AddLamp(int32_t phase, vzTrafficLight* lamp);

    // vzGameReset: every lamp red, timer 0, phase 0.
    void OnGameReset();
    // vzUpdate: the cycle with the step time, then every lamp's fade with the engine's frame time.
    void OnUpdate(float* dt);
    // vzTLData: the next update turns the current phase amber.
    void OnTLData() { timer = kGreenTime; }
    // The cycle alone, for a step of dt seconds.
    void Step(float dt);

    vzString key;
    std::vector<std::vector<vzTrafficLight*>> phases;  // the lamps are their objects'
    float timer = 0.0f;
    int32_t currentPhase = 0;
};

// The groups of the loaded level, in the order they were made.
std::vector<vzTLGroup*>& TrafficLightGroups();
// The group of the key, or null.
vzTLGroup* FindTrafficLightGroup(const vzString& key);
