// What the render tests share: vectors compared coordinate by coordinate, and the bytes a writer
// collected.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/core/math.h"
#include "tools/demodata/demo_set.h"

namespace rendertest {

// Each coordinate of actual within the tolerance of expected's.
inline void ExpectNear(const vzVec3& expected, const vzVec3& actual, float tolerance = 1e-5f) {
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

inline std::string Bytes(const demodata::MemoryWriter& w) { return std::string(w.Bytes().begin(), w.Bytes().end()); }

}  // namespace rendertest
