// The race driver's route search on small graphs, the nearest linked node, the line goal and the
// facing of a car placed on a node.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/drivers/route_plan.h"
#include "game/vehicles/car_math.h"

namespace {

// Nodes at the points, linked both ways along each pair of indices.
std::vector<PathNode> Graph(const std::vector<vzVec3>& points, const std::vector<std::pair<int, int>>& edges) {
    std::vector<PathNode> g(points.size());
    for (size_t i = 0; i < points.size(); ++i) g[i].position = points[i];
    for (auto [a, b] : edges) {
        g[a].links.push_back(&g[b]);
        g[b].links.push_back(&g[a]);
    }
    return g;
}

std::vector<int> Indices(const std::vector<PathNode>& g, const std::vector<PathNode*>& route) {
    std::vector<int> out;
    for (PathNode* n : route) out.push_back(static_cast<int>(n - g.data()));
    return out;
}

TEST(RoutePlan, FollowsTheParentChainFromStartToGoal) {
    // A ladder: 0-1-2-3 along the bottom, 4-5-6-7 along the top, rungs 0-4 and 3-7.
    std::vector<PathNode> g = Graph(
        {{0, 0, 0}, {100, 0, 0}, {200, 0, 0}, {300, 0, 0}, {0, 0, 100}, {100, 0, 100}, {200, 0, 100}, {300, 0, 100}},
        {{0, 1}, {1, 2}, {2, 3}, {4, 5}, {5, 6}, {6, 7}, {0, 4}, {3, 7}});
    vzRoutePlanner planner;
    // Node 2 is searched first (its estimate is lower) but leads nowhere: it is not on the route.
    EXPECT_EQ(Indices(g, planner.Plan(&g[0], &g[6], g[6].position)), (std::vector<int>{0, 4, 5, 6}));
    EXPECT_TRUE(std::any_of(planner.closed.begin(), planner.closed.end(),
                            [&](const vzRouteEntry& e) { return e.node == &g[2]; }));
    EXPECT_EQ(Indices(g, planner.Plan(&g[5], &g[2], g[2].position)), (std::vector<int>{5, 6, 7, 3, 2}));
    // A goal next to the start ends the search at once.
    EXPECT_EQ(Indices(g, planner.Plan(&g[1], &g[2], {500, 0, 500})), (std::vector<int>{1, 2}));
}

TEST(RoutePlan, UnreachableOrMissingEndsGiveNoRoute) {
    // Two islands: 0-1 and 2-3.
    std::vector<PathNode> g = Graph({{0, 0, 0}, {100, 0, 0}, {500, 0, 0}, {600, 0, 0}}, {{0, 1}, {2, 3}});
    vzRoutePlanner planner;
    EXPECT_TRUE(planner.Plan(&g[0], &g[3], g[3].position).empty());
    EXPECT_EQ(planner.closed.size(), 2u);
    EXPECT_TRUE(planner.Plan(nullptr, &g[1], {}).empty());
    EXPECT_TRUE(planner.Plan(&g[0], nullptr, {}).empty());
    // A start that is its own goal is closed before the goal is looked for.
    EXPECT_TRUE(planner.Plan(&g[0], &g[0], {}).empty());
}

TEST(RoutePlan, ShortEdgesMakeALongerRouteCheaper) {
    // From 0 to 1, 400 apart: either over node 2 (two edges of 250) or along a chain of 60 edges
    // of about 7.5 that bends out the other way (about 450 long, but each edge costs 10 less).
    std::vector<vzVec3> points = {{0, 0, 0}, {400, 0, 0}, {200, 0, 150}};
    std::vector<std::pair<int, int>> edges = {{0, 2}, {2, 1}};
    const int chain = 59;
    for (int k = 1; k <= chain; ++k) {
        const float t = static_cast<float>(k) / (chain + 1);
        points.push_back({400.0f * t, 0.0f, -220.0f * std::sin(t * 3.14159265f)});
        edges.push_back({k == 1 ? 0 : static_cast<int>(points.size()) - 2, static_cast<int>(points.size()) - 1});
    }
    edges.push_back({static_cast<int>(points.size()) - 1, 1});
    std::vector<PathNode> g = Graph(points, edges);
    vzRoutePlanner planner;
    const std::vector<PathNode*> route = planner.Plan(&g[0], &g[1], g[1].position);
    ASSERT_EQ(route.size(), static_cast<size_t>(chain + 2));
    EXPECT_EQ(route.front(), &g[0]);
    EXPECT_EQ(route[1], &g[3]);
    EXPECT_EQ(route.back(), &g[1]);
    float length = 0.0f;
    for (size_t i = 1; i < route.size(); ++i) length += (route[i]->position - route[i - 1]->position).Length();
    EXPECT_GT(length, 2.0f * 250.0f);
}

TEST(RoutePlan, NearestLinkedNodeIsNullOnAnEmptyGraph) {
    // An empty level's graph is its one default node, which has no links.
    std::vector<PathNode> empty{DefaultPathNode()};
    EXPECT_EQ(NearestLinkedNode(empty, {}), nullptr);
    std::vector<PathNode> none;
    EXPECT_EQ(NearestLinkedNode(none, {}), nullptr);
    // Height does not count; link-less nodes are passed over.
    std::vector<PathNode> g = Graph({{0, 0, 0}, {100, 0, 0}, {40, 500, 0}, {45, 0, 0}}, {{0, 1}});
    EXPECT_EQ(NearestLinkedNode(g, {60, 0, 0}), &g[1]);
    EXPECT_EQ(NearestLinkedNode(g, {40, 0, 0}), &g[0]);
}

TEST(RoutePlan, LineGoalReturnsToTheSegmentBeyondFiftyUnits) {
    const vzVec3 a{0, 0, 0}, b{400, 0, 0};
    struct Case {
        vzVec3 p;
        vzVec3 goal;
    } cases[] = {
        {{100, 0, 30}, b},  // near the line: the next node
        {{100, 0, 50}, b},  // exactly 50 away still counts as on the line
        {{100, 0, 80}, {100, 0, 0}},  // beside the line: its nearest point
        {{-100, 0, 80}, a},  // behind the segment: its start
        {{600, 0, 10}, {400, 0, 0}},  // past its end: the end
    };
    for (const Case& c : cases) {
        const vzVec3 goal = LineGoal(a, b, c.p);
        EXPECT_NEAR((goal - c.goal).Length(), 0.0f, 1e-3f) << c.p.x << "," << c.p.z;
    }
}

TEST(RoutePlan, FacingLooksFromNodeToNodeAndKeepsItWithoutDirection) {
    const vzQuat q = FacingRotation({0, 0, 0}, {100, 0, 100}, {});
    const vzVec3 forward = carmath::Rotate({0.0f, 0.0f, -1.0f}, q);
    EXPECT_NEAR(forward.x, std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(forward.z, std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(carmath::Rotate({0.0f, 1.0f, 0.0f}, q).y, 1.0f, 1e-4f);
    // The same point (a node whose only pick is itself): the given facing stays.
    const vzQuat keep = carmath::RotationY(0.7f);
    const vzQuat same = FacingRotation({5, 0, 5}, {5, 20, 5}, keep);
    EXPECT_EQ(same.x, keep.x);
    EXPECT_EQ(same.y, keep.y);
    EXPECT_EQ(same.z, keep.z);
    EXPECT_EQ(same.w, keep.w);
}

}  // namespace
