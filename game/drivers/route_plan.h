// Route planning and line following over the traffic path graphs: the race driver's best-first
// search from a start node to the node nearest a point, the nearest point of a route segment that
// a car drifting off the line steers back to, the facing of a car placed on a node and the step
// along a route.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "game/world/path_graph.h"

// A search entry: the closed-list index of the entry it was reached from (-1 for the start), the
// node, the cost so far and the estimated distance left.
struct vzRouteEntry {
    int32_t parent = -1;
    PathNode* node = nullptr;
    float cost = 0.0f;
    float estimate = 0.0f;
};

// Best-first search. Every edge costs its length minus 10, so a chain of short edges is cheaper
// than its length says; the open list is kept in order of cost + estimate, ties behind the
// earlier entries. The lists are kept between searches to reuse their memory.
class vzRoutePlanner {
public:
    // Every edge costs its length less this.
    static constexpr float kEdgeBonus = 10.0f;

    // The route from start to goal (start first, goal last) toward the point; empty when start
    // or goal is null or the goal cannot be reached. A start that is the goal is only reached
    // through a loop back to it, as the search never revisits a closed node.
    std::vector<PathNode*> Plan(PathNode* start, PathNode* goal, const vzVec3& point);

    std::vector<vzRouteEntry> open;
    std::vector<vzRouteEntry> closed;
};

// The node of the graph nearest to the point in x and z among the nodes with links; null when no
// node has any (an empty graph holds only its link-less default node).
PathNode* NearestLinkedNode(std::vector<PathNode>& graph, const vzVec3& point);

// The point a car at p steers at on the segment a-b: the segment's nearest point when p lies
// farther than `offLine` from it, else b.
vzVec3 LineGoal(const vzVec3& a, const vzVec3& b, const vzVec3& p, float offLine = 50.0f);

// The rotation that faces a car (forward along its -z axis) from `from` toward `to` in the
// horizontal plane; `keep` when the two points have no horizontal distance (a node whose only
// pick is itself), so no zero direction turns into a rotation.
vzQuat FacingRotation(const vzVec3& from, const vzVec3& to, const vzQuat& keep);

// Moves a car at p along its route: on to the next node once near it (the route's last node
// within 50, any other within reachPerSpeed * speed + 50), else back to the node before when that
// is nearer than the next by more than backPerSpeed * speed. The route must hold a node after the
// index.
void AdvanceOnRoute(const std::vector<PathNode*>& route, int32_t& routeIndex, const vzVec3& p, float speed,
                    float reachPerSpeed, float backPerSpeed);
