// Sky folders: "Skies\Orange1" (a warm evening: the front end's car screen and the demo city) and
// "Skies\Night" (dark, with car lights on). Each holds its sun direction, the lights for the static
// world and for dynamic objects with the fog, and the night one the car-lights marker.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>

#include "game/world/sky.h"
#include "tools/demodata/demo_set.h"

namespace demodata {

namespace {

struct SkyLook {
    const char* folder;
    vzVec3 sun;  // towards the sun
    vzColour ambient, diffuse, specular;
    vzFog fog;
    bool carLights;
};

// A light shining along the direction; the other two lights fill from the sides, dimmer.
void Lights(const SkyLook& look, vzLightRecord (&lights)[vzSky::kLights]) {
    const float yaw[vzSky::kLights] = {0.0f, 2.1f, -2.1f};
    const float strength[vzSky::kLights] = {1.0f, 0.35f, 0.2f};
    const vzVec3 down = look.sun * -1.0f;
    const float pitch = std::asin(std::fmax(-1.0f, std::fmin(1.0f, -down.y)));
    const float heading = std::atan2(down.x, down.z);
    for (int i = 0; i < vzSky::kLights; ++i) {
        vzLightRecord& light = lights[i];
        light.orientation = vzQuat{0.0f, 0.0f, 0.0f, 1.0f};
        light.orientation.RotateAxisAngle(vzVec3{1.0f, 0.0f, 0.0f}, pitch);
        light.orientation.RotateAxisAngle(vzVec3{0.0f, 1.0f, 0.0f}, heading + yaw[i]);
        light.intensity = strength[i];
        light.ambient = i == 0 ? look.ambient : vzColour{0.0f, 0.0f, 0.0f, 1.0f};
        light.diffuse = look.diffuse;
        light.specular = i == 0 ? look.specular : vzColour{0.0f, 0.0f, 0.0f, 1.0f};
    }
}

}  // namespace

void WriteSkies(Output& out) {
    const SkyLook looks[] = {
        {"Orange1", vzVec3{0.45f, 0.35f, -0.82f}, vzColour{0.35f, 0.3f, 0.3f, 1.0f}, vzColour{1.0f, 0.75f, 0.5f, 1.0f},
         vzColour{1.0f, 0.85f, 0.6f, 1.0f}, vzFog{500.0f, 6000.0f, vzColour{0.85f, 0.6f, 0.45f, 1.0f}, 1.0f}, false},
        {"Night", vzVec3{-0.3f, 0.6f, 0.74f}, vzColour{0.08f, 0.08f, 0.15f, 1.0f}, vzColour{0.25f, 0.3f, 0.5f, 1.0f},
         vzColour{0.3f, 0.3f, 0.5f, 1.0f}, vzFog{200.0f, 3000.0f, vzColour{0.05f, 0.05f, 0.1f, 1.0f}, 1.0f}, true},
    };
    if (!CreateFolder("Skies", out)) return;
    for (const SkyLook& look : looks) {
        const std::string folder = std::string("Skies/") + look.folder;
        const vzString wide = u"Skies\\" + vzString::FromNarrow(look.folder);
        if (!CreateFolder(folder, out)) continue;
        vzSky sky;
        sky.folder = wide;
        sky.flareDirection = look.sun;
        Lights(look, sky.staticLights);
        Lights(look, sky.dynamicLights);
        sky.fog = look.fog;
        if (!SaveSkyLighting(sky) || !SaveSkyFlare(sky)) out.errors.push_back("cannot write the sky " + folder);
        if (look.carLights) {
            vzFileWriter marker(wide + u"\\CarLights.MCS");
            if (!marker.IsOpen()) out.errors.push_back("cannot write " + folder + "/CarLights.MCS");
            marker.Write("VZ2", 3);
            marker.WriteInt(0);
        }
    }
}

}  // namespace demodata
