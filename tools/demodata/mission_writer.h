// What the demo missions' writers share: a scene to build a node graph in, the mission root,
// the editor boxes and the save through the game's own dump writer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/scene.h"
#include "game/modes/rush_nodes.h"
#include "game/script/camera_node.h"
#include "game/script/car_nodes.h"
#include "game/script/core_nodes.h"
#include "game/script/driver_nodes.h"
#include "game/script/flow_nodes.h"
#include "game/script/text_nodes.h"
#include "tools/demodata/demo_set.h"

namespace demodata {

// A scene that numbers its nodes from 1 and deletes them at the end.
class MissionScene : public vzScene {
public:
    MissionScene() { idCounter = 1; }
    ~MissionScene() override;
    int32_t NewId() override { return idCounter++; }

    template <class Node>
    Node* Make() {
        auto* node = new Node();
        Add(node);
        return node;
    }
};

// The mission root: startable, under the internal name, paying the usual reward.
vzStartTrigger* MakeRoot(MissionScene& scene, const char16_t* internalName);

// The player's Coupe at the demo city's first start point with its lights on, and the human
// driver node that seats the player in it (the car links it). The nodes are made in that order.
struct PlayerCoupe {
    vzCreateCar* car;
    vzCreateHumanDriver* driver;
};
PlayerCoupe MakePlayerCoupe(MissionScene& scene);

// The node that loads the demo city's evening sky ("Skies\Orange1", the select menu's too); the
// loading screen leaves a mission the default sky, dark and without a dome, until one fires.
vzLoadSky* MakeSky(MissionScene& scene);

// A fly-in under letterbox bars: the bars, a camera that flies from one place to another in three
// seconds (easing in and out) under one rotation while its view widens, and a reset node that
// takes the bars off again. The caller links the bars and the camera from its start and the
// reset node from the camera's arrival. The nodes are made in that order.
struct FlyIn {
    vzCutSceneBars* bars;
    vzCreateCamera* camera;
    vzResetTrigger* barsOff;
};
FlyIn MakeFlyIn(MissionScene& scene, const vzVec3& from, const vzVec3& to, const vzQuat& rotation);

// The two ends of a mission that says how it ended before its scores: a won and a lost end node
// (the won one pays `wonMoney` and both book respect, +1 or -1), each fired `delay` seconds after
// the wait node in front of it, so the message fired beside the wait is read first. The nodes
// are made in that order.
struct DelayedEnds {
    vzRushEndGame* won;
    vzRushEndGame* lost;
    vzTimeTrigger* wonWait;
    vzTimeTrigger* lostWait;
};
DelayedEnds MakeDelayedEnds(MissionScene& scene, int32_t wonMoney, float delay);

// The ends of a fight against enemies that the player brings down before a clock runs out (the
// duel, the hunt), with the money the win pays. The caller fires the three outcomes: `lastDown`
// when the last enemy is down, `wrecked` when the player's car is (an entity-killed event on it),
// `timeUp` when the clock has run out; each outcome fires the `halt` nodes at once (the fighting
// stops: the fire key, the clock, the enemies) and says why with its message (the three keys).
// A wrecked car has not won: the player's car wrecked before the won end shows its scores loses
// the fight, also when the last enemy went down in the same step, or the wreck's blast did it.
// So the win is said kFightSettle seconds after the last enemy went down, once the fight has
// settled, and its scores show kFightEndDelay seconds after that; the player's wreck until then
// calls it off. A loss is decided at once: no other outcome counts after it, and its scores show
// kFightEndDelay seconds later. The nodes are made in the order of the fields, the delayed
// ends' first.
struct FightOutcomes {
    vzTrigger* lastDown;
    vzTrigger* wrecked;
    vzTrigger* timeUp;
    std::vector<int32_t> halt;
    int32_t wonKey;
    int32_t wreckedKey;
    int32_t timeUpKey;
};
struct FightEnds : DelayedEnds {
    vzCreateTextMessage* wonText;
    vzCreateTextMessage* wreckedText;
    vzCreateTextMessage* timeUpText;
    // Fired by the last enemy down: says the win and starts its wait for the scores.
    vzTimeTrigger* settle;
    // Fired by a loss: the other outcomes no longer count.
    vzDisableTrigger* decided;
    // Fired by a loss: a win not said yet, or said and waiting for its scores, is called off.
    vzResetTrigger* callOff;
    // Fired as the won end shows its scores: the player's wreck no longer counts.
    vzDisableTrigger* scoresUp;
};
FightEnds MakeFightEnds(MissionScene& scene, int32_t wonMoney, const FightOutcomes& outcomes);

// A mission's clock in whole seconds, its seconds left shown at the top right of the player's
// display, in the second status row: below the weapon's icon and load and below a taxi ride's
// display, which the first row would cross. It is a one-second tick that starts itself again, a
// counter the display reads the seconds left from, and a counter that fires its links with the
// last second. Triggering `display` shows the clock and starts it; `stop` (a reset of the tick)
// stops it, the seconds left standing where they stood, as the last second does (the time-up
// counter links it first; the caller appends what the time up does). The nodes are made in that
// order.
struct MissionClock {
    vzTimeTrigger* tick;
    vzCountTrigger* secondsLeft;
    vzCountTrigger* timeUp;
    vzResetTrigger* stop;
    vzHUDLink* display;
};
MissionClock MakeClock(MissionScene& scene, int32_t seconds);

// The player's view of what to fight: red marks on the minimap and the red arrow pointing at the
// nearest, both following the same targets (the caller fills their saved targets). The nodes are
// made in that order.
struct TargetMarks {
    vzHUDLink* marks;
    vzHUDLink* arrow;
};
TargetMarks MakeTargetMarks(MissionScene& scene);

// Where the mission editor shows a node: its editor box (left, top, right, bottom).
template <class Node>
void Place(Node* node, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    node->editorBox[0] = left;
    node->editorBox[1] = top;
    node->editorBox[2] = right;
    node->editorBox[3] = bottom;
}

// Where the mission editor shows a row of nodes: from (left, top), one box every 200 across.
void PlaceRow(int32_t left, int32_t top, std::initializer_list<vzTrigger*> nodes);

// Where the mission editor shows a clock's nodes: the display, the tick and the time-up counter
// in a row from (left, top), the seconds' counter and the stop below the last two.
void Place(const MissionClock& clock, int32_t left, int32_t top);

// Writes the graph reachable from the root as a ".vzScript" dump (file relative to the output
// folder, forward slashes); a failure is recorded in out.errors.
void Save(MissionScene& scene, const vzStartTrigger* root, const std::string& file, Output& out);

}  // namespace demodata
