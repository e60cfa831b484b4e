// The demo city's placed objects stand on something: over the whole city, the bottom of every
// static and dynamic object's box lies on the ground (a floor of the city's collision mesh) or on
// top of another object somewhere under its footprint. Two kinds of object do not stand: the
// sea's surface lies over nothing but water, and the pickups spin a little above the road, where
// the cars drive through them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "tools/demodata/world_writer.h"

namespace {

struct Placed {
    std::string name;
    vzVec3 low, high;
};

// The object's box in the world: its mesh's box carried through its pose.
Placed BoxOf(const demodata::WorldSpec& city, const demodata::WorldObject& o) {
    const demodata::WorldMesh& mesh = city.meshes.at(static_cast<size_t>(o.mesh));
    vzMatrix turn;
    turn.FromQuat(o.orientation);
    vzVec3 centre = o.position;
    vzVec3 half{};
    for (int r = 0; r < 3; ++r) {
        const float c = (&mesh.centre.x)[r], e = (&mesh.halfExtents.x)[r];
        for (int k = 0; k < 3; ++k) {
            (&centre.x)[k] += c * turn.m[r][k];
            (&half.x)[k] += e * std::fabs(turn.m[r][k]);
        }
    }
    return {o.name, centre - half, centre + half};
}

// The height of the triangle's plane over (x, z) when the point lies inside its shadow on the
// ground plane; false for walls and for points outside.
bool HeightOver(const vzVec3& a, const vzVec3& b, const vzVec3& c, float x, float z, float& y) {
    const float det = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
    if (std::fabs(det) < 1e-6f) return false;
    const float u = ((b.z - c.z) * (x - c.x) + (c.x - b.x) * (z - c.z)) / det;
    const float v = ((c.z - a.z) * (x - c.x) + (a.x - c.x) * (z - c.z)) / det;
    const float w = 1.0f - u - v;
    constexpr float kEdge = -1e-4f;
    if (u < kEdge || v < kEdge || w < kEdge) return false;
    y = u * a.y + v * b.y + w * c.y;
    return true;
}

TEST(CityGround, EveryPlacedObjectStandsOnTheGroundOrOnAnotherObject) {
    const demodata::WorldSpec city = demodata::DemoCity();
    std::vector<Placed> placed;
    for (const demodata::WorldObject& o : city.staticObjects) placed.push_back(BoxOf(city, o));
    for (const demodata::WorldObject& o : city.dynamicObjects)
        if (o.name.rfind("DYNAMIC_WATER", 0) != 0 && o.name.rfind("BONUS", 0) != 0) placed.push_back(BoxOf(city, o));
    ASSERT_GT(placed.size(), 20u);

    // Resting means: within this distance of what is under it.
    constexpr float kTouch = 1.5f;
    auto supported = [&](const Placed& p, float x, float z) {
        for (const auto& t : city.collisionTriangles) {
            float y = 0.0f;
            if (HeightOver(city.collisionVertices.at(static_cast<size_t>(t[0])),
                           city.collisionVertices.at(static_cast<size_t>(t[1])),
                           city.collisionVertices.at(static_cast<size_t>(t[2])), x, z, y) &&
                std::fabs(y - p.low.y) <= kTouch)
                return true;
        }
        for (const Placed& other : placed)
            if (&other != &p && x >= other.low.x && x <= other.high.x && z >= other.low.z && z <= other.high.z &&
                std::fabs(other.high.y - p.low.y) <= kTouch)
                return true;
        return false;
    };
    int lamps = 0;
    for (const Placed& p : placed) {
        // Points over its footprint, its corners among them.
        constexpr int kSteps = 4;
        bool stands = false;
        for (int i = 0; i <= kSteps && !stands; ++i)
            for (int j = 0; j <= kSteps && !stands; ++j)
                stands = supported(p, p.low.x + (p.high.x - p.low.x) * static_cast<float>(i) / kSteps,
                                   p.low.z + (p.high.z - p.low.z) * static_cast<float>(j) / kSteps);
        EXPECT_TRUE(stands) << p.name << " has nothing under its bottom at " << p.low.y << " (from " << p.low.x << ", "
                            << p.low.z << " to " << p.high.x << ", " << p.high.z << ")";
        if (p.name.rfind("BULB", 0) == 0) {
            ++lamps;
            // A lamp post: taller than a car, its light above the roofs of the cars passing.
            EXPECT_GT(p.high.y - p.low.y, 30.0f) << p.name;
        }
    }
    EXPECT_EQ(lamps, 4);
}

}  // namespace
