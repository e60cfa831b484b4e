// The navigation graphs' queries: next nodes for walkers, nearest nodes, views and spawn
// pickers, the decoration strides.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game/world/path_graph.h"

namespace {

// n nodes on the x axis, 10 apart, without links.
std::vector<PathNode> Row(int32_t n) {
    std::vector<PathNode> nodes(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) nodes[i].position = {10.0f * static_cast<float>(i), 0.0f, 0.0f};
    return nodes;
}

TEST(PathGraph, TrafficWalkersPickWithTheirOwnGenerator) {
    std::vector<PathNode> g = Row(4);
    g[0].links = {&g[1], &g[2], &g[3]};
    uint32_t state = 0;
    PathNode* next = PickNextPathNode(&g[0], &state, nullptr, false);
    // State 0 draws 1013904223 first; link 1013904223 mod 3 = 1.
    EXPECT_EQ(state, 1013904223u);
    EXPECT_EQ(next, &g[1 + 1013904223u % 3]);
    // A negative state counts by its magnitude.
    state = 777u;  // its next draw has the top bit set
    const uint32_t drawn = state * 1664525u + 1013904223u;
    ASSERT_GE(drawn, 0x80000000u);
    const int32_t s = static_cast<int32_t>(drawn);
    const uint32_t magnitude = s < 0 ? 0u - static_cast<uint32_t>(s) : static_cast<uint32_t>(s);
    EXPECT_EQ(PickNextPathNode(&g[0], &state, nullptr, false), &g[1 + magnitude % 3]);

    // A stop holds the walker unless it is forced.
    g[0].SetStopped(true);
    EXPECT_EQ(PickNextPathNode(&g[0], &state, nullptr, false), nullptr);
    EXPECT_NE(PickNextPathNode(&g[0], &state, nullptr, true), nullptr);
    // One link is taken even back where the walker came from; none keeps it where it is.
    g[1].links = {&g[0]};
    EXPECT_EQ(PickNextPathNode(&g[1], &state, &g[0], false), &g[0]);
    EXPECT_EQ(g[1].PickNextRandom(&g[0]), &g[0]);
    EXPECT_EQ(PickNextPathNode(&g[2], &state, nullptr, false), &g[2]);
    // Every link the previous node: ten draws, then nothing (a walker) or the previous node.
    g[3].links = {&g[0], &g[0]};
    EXPECT_EQ(PickNextPathNode(&g[3], &state, &g[0], false), nullptr);
    EXPECT_EQ(g[3].PickNextRandom(&g[0]), &g[0]);
}

TEST(PathGraph, NearestNodeSkipsLinklessNodesWhenExact) {
    std::vector<PathNode> g = Row(4);
    g[2].links = {&g[3]};
    g[3].links = {&g[2]};
    EXPECT_EQ(FindNearestPathNode(g, {0.0f, 500.0f, 1.0f}, false), 2);  // x and z only
    EXPECT_EQ(FindNearestPathNode(g, {30.0f, 0.0f, 0.0f}, false), 3);
    EXPECT_EQ(FindNearestPathNode(Row(3), {}, false), -1);
    EXPECT_EQ(FindNearestPathNode({}, {}, true), -1);
    std::srand(1);
    EXPECT_GE(FindNearestPathNode(Row(3), {}, true), 0);  // sampled visits node 0 at least
}

TEST(PathGraph, ViewsAcceptTheirRingOnly) {
    vzSpawnView view;
    view.outerSq = 100.0f;
    view.innerSq = 25.0f;
    struct Case {
        float x;
        bool in;
    };
    for (const Case& c :
         {Case{5.0f, false}, Case{10.0f, false}, Case{7.0f, true}, Case{-7.0f, true}, Case{4.0f, false}})
        EXPECT_EQ(IsPointInView({c.x, 99.0f, 0.0f}, view), c.in) << c.x;
    // With planes, a point must lie inside all six of the wide frustum.
    view.usePlanes = true;
    for (vzFrustumPlane& p : view.wide.planes) {
        p.normal = {1.0f, 0.0f, 0.0f};
        p.distance = 0.0f;
    }
    EXPECT_TRUE(IsPointInView({7.0f, 0.0f, 0.0f}, view));
    EXPECT_FALSE(IsPointInView({-7.0f, 0.0f, 0.0f}, view));
    view.wide.planes[5].distance = 7.0f;  // exactly on a plane is outside
    EXPECT_FALSE(IsPointInView({7.0f, 0.0f, 0.0f}, view));
}

TEST(PathGraph, SpawnPickers) {
    const std::vector<vzSpawnView> none;
    EXPECT_EQ(PickSpawnPathNode(Row(2), none, true), -1);  // quick: no tries below 3 nodes
    EXPECT_GE(PickSpawnPathNode(Row(2), none, false), 0);
    EXPECT_EQ(PickSpawnPathNode({}, none, false), -1);
    std::vector<vzPlacement> peds(3);
    for (int32_t i = 0; i < 3; ++i) peds[i].position = {100.0f * static_cast<float>(i), 0.0f, 0.0f};
    vzSpawnView view;
    view.outerSq = 250.0f * 250.0f;
    view.innerSq = 150.0f * 150.0f;
    EXPECT_EQ(PickSpawnPointForView(peds, view, true), 2);
    EXPECT_EQ(PickSpawnPointForView(peds, view, false), 2);
    EXPECT_EQ(PickSpawnPoint(peds, {view, view}, false), 2);
    view.innerSq = view.outerSq;
    EXPECT_EQ(PickSpawnPoint(peds, {view}, true), -1);
}

TEST(PathGraph, StridesAndDecorationLinks) {
    struct Case {
        int32_t nodes;
        std::vector<int32_t> strides;
    };
    for (const Case& c : {Case{1000, {5, 7}}, Case{100, {1}}, Case{0, {1}}, Case{2000, {11, 13, 17, 19}}}) {
        vzDecoPath path;
        path.nodes.resize(static_cast<size_t>(c.nodes));
        BuildStrideList(path);
        EXPECT_EQ(path.strides, c.strides) << c.nodes;
    }
    std::vector<PathNode> g = Row(3);
    g[0].links = {&g[1], &g[2]};
    g[1].value = 0x40000000u;  // bit 30: only when any
    g[2].value = 1u;  // never
    EXPECT_EQ(PickNextLink(&g[0], false), nullptr);
    EXPECT_EQ(PickNextLink(&g[0], true), &g[1]);
    EXPECT_EQ(PickNextLink(&g[1], true), nullptr);
}

}  // namespace
