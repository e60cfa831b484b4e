// The profile's graphics options reach the game's detail settings as the renderer allows them.
#include <gtest/gtest.h>

#include "app/services.h"
#include "game/characters/smart_ped.h"
#include "game/vehicles/car_light.h"
#include "game/world/world_object.h"

namespace {

TEST(GraphicsSettings, ProfileOptionsSetTheDetailsTheRendererAllows) {
    struct Case {
        int32_t level, shader, carLights, water;
        int32_t carLightDetail, detail;
        bool reflection;
    };
    const Case cases[] = {
        {20, 2, 3, 1, 3, 2, true},  // everything allowed
        {20, 1, 2, 1, 2, 1, false},  // water needs the top shader detail
        {20, 0, 3, 1, 0, 0, false},  // lowest shader detail: no car lights, no people
        {14, 2, 3, 1, 1, 2, false},  // level 14: two car-light entries, no water
        {0, 2, 3, 1, 0, 2, false},  // no shaders at all
        {30, 2, 3, 0, 3, 2, false},  // reflection switched off
    };
    for (const Case& c : cases) {
        vzProfile profile;
        profile.options.shaderDetail.value = c.shader;
        profile.options.carLights.value = c.carLights;
        profile.options.waterReflection.value = c.water;
        ApplyGraphicsSettings(profile, c.level);
        SCOPED_TRACE(testing::Message() << "level " << c.level << " shader " << c.shader);
        EXPECT_EQ(CarLightDetail(), c.carLightDetail);
        EXPECT_EQ(PedDetailSetting(), c.detail);
        EXPECT_EQ(WorldObjectSettings().detail, c.detail);
        EXPECT_EQ(WorldObjectSettings().waterReflection, c.reflection);
        EXPECT_EQ(profile.options.carLights.value, c.carLights) << "the stored option is kept";
    }
    CarLightDetail() = 1;
    PedDetailSetting() = 2;
    WorldObjectSettings() = vzWorldObjectSettings{};
}

}  // namespace
