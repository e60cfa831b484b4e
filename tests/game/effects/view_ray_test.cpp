// vzViewRay against real ODE geometry: a static world of two walls (a triangle mesh), a target
// box and a dynamic-object space, cast through a physics world.
#include "game/effects/view_ray.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/physics/physics_world.h"
#include "engine/physics/quad_tree_space.h"

namespace {

class ViewRayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two walls across the z axis, at z = 20 and z = 10 (listed far first, so the far wall's
        // contact comes first).
        for (float z : {20.0f, 10.0f}) {
            const int32_t base = walls.Vertices().Count();
            for (const vzVec3& v : {vzVec3{-50, -50, z}, vzVec3{50, -50, z}, vzVec3{50, 50, z}, vzVec3{-50, 50, z}})
                walls.Vertices().Append(v);
            const uint32_t b = static_cast<uint32_t>(base);
            // Facing the origin, where the rays start (the mesh collider meets front faces only).
            walls.Indices().Append({{b, b + 2, b + 1}, 0});
            walls.Indices().Append({{b, b + 3, b + 2}, 0});
        }
        ASSERT_TRUE(walls.Build());
        ray.physics = &physics;
        ray.staticWorld = &walls;
        ray.ray.Set({0, 0, 0}, {0, 0, 1});
    }

    vzPhysicsWorld physics;
    vzGeomTriMesh walls;
    vzViewRay ray;
};

TEST_F(ViewRayTest, NearestContactWinsAndAMissLeavesThePoint) {
    vzVec3 point{7, 7, 7};
    ASSERT_TRUE(ray.CastAt(1000.0f, point));
    EXPECT_NEAR(point.z, 10.0f, 1e-3f);
    EXPECT_NEAR(ray.hitDistance, 10.0f, 1e-3f);
    EXPECT_EQ(ray.hitGeom, &walls);

    // Turned away: both casts miss and the point is left alone.
    ray.ray.Set({0, 0, 0}, {0, 0, -1});
    point = vzVec3{7, 7, 7};
    EXPECT_FALSE(ray.CastAt(1000.0f, point));
    EXPECT_EQ(point, (vzVec3{7, 7, 7}));
    EXPECT_EQ(ray.hitDistance, vzViewRay::kNoHit);
    EXPECT_FALSE(ray.Cast(true, 1000.0f));
    EXPECT_EQ(ray.hitDistance, vzViewRay::kNoHit);
}

TEST_F(ViewRayTest, LengthStaysOnTheRayUntilTheNextCast) {
    vzVec3 point;
    EXPECT_FALSE(ray.CastAt(5.0f, point));  // short of the near wall
    EXPECT_FLOAT_EQ(ray.ray.GetLength(), 5.0f);
    EXPECT_TRUE(ray.Cast(false, 15.0f));
    EXPECT_FLOAT_EQ(ray.ray.GetLength(), 15.0f);
}

TEST_F(ViewRayTest, LineOfSightNeedsTheTargetToBeTheNearestHit) {
    vzGeomBox target({2, 2, 2});
    struct Case {
        vzVec3 targetAt;
        float length;
        bool seen;
    } cases[] = {
        {{0, 0, 5}, 100.0f, true},  // in front of the near wall
        {{0, 0, 30}, 100.0f, false},  // behind both walls: the ray touches it, the walls first
        {{30, 0, 5}, 100.0f, false},  // beside the ray: only the wall is hit
        {{0, 0, 5}, 2.0f, false},  // not reached
    };
    for (const Case& c : cases) {
        target.SetPosition(c.targetAt);
        ray.target = &target;
        EXPECT_EQ(ray.Cast(false, c.length), c.seen) << c.targetAt.x << " " << c.targetAt.z << " " << c.length;
    }
    // A hit of the target by an earlier cast does not count for a cast that meets nothing.
    target.SetPosition({0, 0, 5});
    ASSERT_TRUE(ray.Cast(false, 100.0f));
    ray.ray.Set({0, 0, 0}, {0, 0, -1});
    EXPECT_FALSE(ray.Cast(false, 100.0f));
    ray.target = nullptr;
}

TEST_F(ViewRayTest, DynamicObjectsCountOnlyWhenAskedAndTheExcludedOneNever) {
    vzQuadTreeSpace space({0, 0, 0}, {100, 100, 100}, 2);
    vzGeomBox box({2, 2, 2});
    box.SetPosition({0, 0, 5});
    space.Add(&box);
    ray.dynamicObjects = &space;

    EXPECT_TRUE(ray.Cast(false, 100.0f));
    EXPECT_EQ(ray.hitGeom, &walls);
    EXPECT_TRUE(ray.Cast(true, 100.0f));
    EXPECT_EQ(ray.hitGeom, &box);
    EXPECT_NEAR(ray.hitDistance, 3.0f, 1e-3f);
    ray.excluded = &box;
    EXPECT_TRUE(ray.Cast(true, 100.0f));
    EXPECT_EQ(ray.hitGeom, &walls);
    space.Remove(&box);
}

}  // namespace
