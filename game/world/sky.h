// vzSky: the running game's sky. A sky folder ("Skies\<name>") gives the dome model, three
// directional lights for the static world and three for dynamic objects, the distance fog, the
// sun's direction for the lens flare and whether cars switch their lights on. The default sky has
// no dome, fresh lights and no fog. The static renderer reads the lights and fog each frame; the
// dome draws itself on vzRender, centred on the viewer just inside the far plane.
//
// Sky files begin with "VZ2" and an int32; one counts as present only when it opens, is at least
// 10 bytes long and begins with "VZ2":
//   Flare.MCS            version (0x10000000), direction x, y, z                     19 bytes
//   Lighting.MCS         kind 1 or 2, three light records (68 bytes each), fog block:
//                          kind 2: near, far, colour RGBA, intensity (28 bytes)     239 bytes
//                          kind 1: far, colour RGBA, intensity (24 bytes; near 0)
//                          other kinds: no fog block
//   DynamicLighting.MCS  as Lighting.MCS; only the three records are read
//   CarLights.MCS        only its existence counts
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/string.h"
#include "engine/render/video.h"
#include "game/world/game_names.h"

class vzModelInstance;
class vzOutStream;
class vzStream;

// One directional light, 68 bytes in memory and in the files. It shines along the third row of
// its rotation's matrix; the intensity (taken as at most 1 where it is used) scales the colours.
struct vzLightRecord {
    vzQuat orientation{0.0f, 0.0f, 0.0f, 1.0f};
    float intensity = 1.0f;
    vzColour ambient{1.0f, 1.0f, 1.0f, 1.0f};
    vzColour diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    vzColour specular{1.0f, 1.0f, 1.0f, 1.0f};

    // The direction the light shines along.
    vzVec3 Direction() const;
};
static_assert(sizeof(vzLightRecord) == 68);

struct vzFog {
    float nearDistance = 0.0f;
    float farDistance = 1000000.0f;
    vzColour colour{1.0f, 1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
};

class vzSky : public vzObject, public vzDeviceListener {
    VZ_CLASS(vzSky, vzObject, names::vzSky)
public:
    static constexpr int32_t kLights = 3;
    static constexpr uint32_t kFlareVersion = 0x10000000u;
    // Scale of the dome per unit of far distance, and the "SkySize" the game camera gives it.
    static constexpr float kDomeScale = 3.935945e-05f * 0.9f;
    static constexpr float kSkySizeScale = 3.5423505e-05f;

    // The default sky: no dome, fresh lights, no fog; ready to draw (there is nothing to draw).
    vzSky();
    // The sky of a folder ("Skies\Orange1"): reading stops at the first missing file, leaving
    // what was read so far (without "Flare.MCS" the sky is not drawn and has no light table).
    explicit vzSky(const vzString& folder);
    ~vzSky() override;

    void OnDeviceLost(vzVideo*) override { refresh = 1; }
    void OnDeviceReset(vzVideo*) override { refresh = 1; }
    // vzRender: draws the dome around the camera in the pass.
    void OnRender(void* payload, int32_t size, uint32_t flags);

    // The sky constructed last (null once it is gone).
    static vzSky* Last();

    std::unique_ptr<vzModelInstance> model;
    int32_t skySizeVar = -1;
    vzString folder;
    uint8_t flare = 0;
    uint8_t refresh = 1;
    uint8_t ready = 0;
    vzVec3 flareDirection;
    vzLightRecord staticLights[kLights];
    vzLightRecord dynamicLights[kLights];
    // Static 1..3 then dynamic 1..3 (the test commands number them 1 to 6); empty when the
    // folder's files ended before the lights.
    std::vector<vzLightRecord*> lightTable;
    vzFog fog;
    uint8_t carLights = 0;

private:
    void Init();
    void BuildLightTable();
};

// The sky files: the readers return false for a missing file (and leave the values untouched).
bool ReadFlareFile(const vzString& fileName, vzVec3& direction);
bool ReadLightingFile(const vzString& fileName, vzLightRecord (&lights)[vzSky::kLights], vzFog* fog);
void WriteFlareFile(vzOutStream& out, const vzVec3& direction);
// Kind 2 with the fog block (both lighting files are written so).
void WriteLightingFile(vzOutStream& out, const vzLightRecord (&lights)[vzSky::kLights], const vzFog& fog);
// Writes the folder's "Lighting.MCS", "DynamicLighting.MCS" and "Flare.MCS".
bool SaveSkyLighting(const vzSky& sky);
bool SaveSkyFlare(const vzSky& sky);

// Replaces the game world's sky with the given one (null: a default sky), destroying the old one
// and adding the new one to the game's container so that it draws.
void ReplaceWorldSky(vzSky* sky);
