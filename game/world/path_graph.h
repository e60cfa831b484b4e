// The city's navigation graphs: the two traffic graphs, the pedestrian graph and the decoration
// path, loaded by the world's path step and kept for the level; the node queries of the walkers
// and the spawn pickers that test nodes against views.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/camera.h"

class vzVideo;

// A node of the traffic graphs and of the decoration path.
struct PathNode {
    vzVec3 position;
    std::vector<PathNode*> links;  // nodes of the same graph
    // Traffic graphs: a float from the world file (1.0 in a default node). Decoration path: a
    // flag word (0 as loaded).
    uint32_t value = 0;
    // Traffic graphs: the first byte is the stop flag (set by traffic lights). Decoration
    // path: the node's speed as float bits.
    uint32_t stop = 0;

    bool Stopped() const { return (stop & 0xFFu) != 0; }
    void SetStopped(bool on) { stop = (stop & ~0xFFu) | (on ? 1u : 0u); }
    float Value() const;
    void SetValue(float v);
    // A pedestrian's next node: one link gives it, none gives this node, else up to 10 rand()
    // picks that are not the previous node; after that the previous node.
    PathNode* PickNextRandom(PathNode* previous);
};

// A node of the pedestrian graph.
struct vzPlacement {
    vzVec3 position;
    std::vector<vzPlacement*> links;
    void Clear() { *this = vzPlacement(); }
    vzPlacement* PickNextRandom(vzPlacement* previous);
};

// The traffic graph a default node stands for when the file gives none.
PathNode DefaultPathNode();

// The decoration path: its points and the strides its travellers walk them with.
struct vzDecoPath {
    std::vector<PathNode> nodes;
    std::vector<int32_t> strides;
};

// Spawn code's view of a camera: a ring around the centre and, optionally, the camera's
// widened frustum (first block) and plain frustum (second block).
struct vzSpawnView {
    vzVec3 centre;
    float outerSq = 0.0f;
    float innerSq = 0.0f;
    bool usePlanes = false;
    vzFrustum wide;
    vzFrustum plain;
};

// The global graphs of the loaded level.
std::vector<PathNode>& FirstPathGraph();
std::vector<PathNode>& SecondPathGraph();
std::vector<vzPlacement>& PedestrianPathGraph();
vzDecoPath& DecorationPath();
// The second traffic graph's node ids, in node order.
std::vector<int32_t>& PathNodeIds();
// Empties every graph (a new level or a failed load); traffic graphs get their default node.
void ClearPathGraphs();

// Index of the node nearest to the point in x and z, or -1. Exact: nodes without links are
// skipped. Sampled: every (rand() % 10 + 1)-th node is visited, linkless ones included.
int32_t FindNearestPathNode(const std::vector<PathNode>& nodes, const vzVec3& point, bool sampled);
// A traffic walker's next node, or null (a stop it may not pass, or 10 draws of its own
// generator that all gave the previous node).
PathNode* PickNextPathNode(PathNode* node, uint32_t* state, PathNode* previous, bool force);
// A random qualifying decoration link: the low 30 bits of its value 0 and, unless any, bit 30
// clear. Null when none qualifies.
PathNode* PickNextLink(PathNode* node, bool any);
// The primes p with n/200 <= p < n/100 of the decoration path's node count n; else just 1.
void BuildStrideList(vzDecoPath& path);

bool IsPointInView(const vzVec3& point, const vzSpawnView& view);
int32_t PickSpawnPathNode(const std::vector<PathNode>& nodes, const std::vector<vzSpawnView>& views, bool quick);
int32_t PickSpawnPoint(const std::vector<vzPlacement>& nodes, const std::vector<vzSpawnView>& views, bool quick);
int32_t PickSpawnPointForView(const std::vector<vzPlacement>& nodes, const vzSpawnView& view, bool sequential);

// Debug lines: a 10-unit post per node and a line to each link.
void DrawPathGraph(vzVideo* video, const std::vector<PathNode>& nodes, const vzColour& colour);
