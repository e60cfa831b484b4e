// The demo city's decoration, the airship that circles its middle block high above the streets:
// seen from the street where every match and the race start, where it hangs at the start of the
// game, it is large enough to read as an airship, and its envelope's picture is found.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/resource_set.h"
#include "engine/render/mesh.h"
#include "tests/tools/demodata/demo_data_fixture.h"
#include "tools/demodata/world_writer.h"

namespace {

class CityAirship : public demodatatest::DemoDataFiles {};

TEST_F(CityAirship, FromTheStartingStreetItSpansEnoughOfTheViewToReadAsAnAirship) {
    const demodata::WorldSpec city = demodata::DemoCity();
    ASSERT_EQ(city.decoObjects.size(), 1u);
    const demodata::WorldDeco& deco = city.decoObjects[0];
    ASSERT_EQ(deco.model, 0);  // "Models\A.VZM"
    ASSERT_FALSE(deco.points.empty());
    const vzVec3 start = city.decoPath.at(static_cast<size_t>(deco.points[0])).position;
    vzVec3 street{};
    for (const demodata::WorldHelper& helper : city.helpers)
        if (helper.name == "START_1") street = helper.position;
    // A driver's eye behind the car on the starting street.
    const vzVec3 eye = street + vzVec3{0.0f, 15.0f, -30.0f};

    vzMesh airship(nullptr);
    airship.Load(u"Models\\A.VZM", u"");
    ASSERT_FALSE(airship.IsEmpty());
    ASSERT_FALSE(airship.nodes.empty());
    const vzVec3 half = airship.nodes[0].worldBox.halfExtents;
    const float distance = (start - eye).Length();
    // Its length across the view: a speck of a few degrees is a stray object in the sky.
    const float degrees = 2.0f * std::atan(half.z / distance) * 180.0f / 3.1415927f;
    EXPECT_GT(degrees, 12.0f) << "from " << distance << " units away";
    // A hull, not a rod: its thickness a quarter of its length or more.
    EXPECT_GE(std::fmin(half.x, half.y), half.z * 0.25f);

    vzResourceSet textures(u"TextureFactory", u"Texture");
    textures.AddFolder(u"Textures");
    EXPECT_FALSE(textures.Find(u"Envelope.VZT", true).empty());
}

}  // namespace
