// The sky: its folder files, the default and folder skies, and drawing the dome.
#include "game/world/sky.h"

#include <algorithm>

#include "engine/core/file_sources.h"
#include "engine/core/resource_set.h"
#include "engine/core/stream.h"
#include "engine/main/engine.h"
#include "engine/render/camera.h"
#include "engine/render/model_instance.h"
#include "engine/render/shader_vars.h"
#include "game/world/entity_camera.h"
#include "game/world/game_mlp.h"
#include "game/world/world.h"

namespace {

// The most recently constructed sky, not owned.
vzSky* g_lastSky = nullptr;

// A sky file counts only when it opens, holds at least 10 bytes and begins with "VZ2".
vzStreamPtr OpenSkyFile(const vzString& fileName) {
    vzStreamPtr stream = OpenFile(fileName);
    if (stream->size < 10) return nullptr;
    // The three declarators are evaluated from left to right, so the bytes come in file order and
    // the caller continues right after the signature.
    const uint8_t v = stream->ReadByte(), z = stream->ReadByte(), two = stream->ReadByte();
    if (v != 'V' || z != 'Z' || two != '2') return nullptr;
    return stream;
}

// One statement per component fixes the reading order, which function arguments would not.
vzColour ReadColour(vzStream& s) {
    vzColour c;
    c.r = s.ReadFloat();
    c.g = s.ReadFloat();
    c.b = s.ReadFloat();
    c.a = s.ReadFloat();
    return c;
}

void WriteColour(vzOutStream& out, const vzColour& c) {
    out.WriteFloat(c.r);
    out.WriteFloat(c.g);
    out.WriteFloat(c.b);
    out.WriteFloat(c.a);
}

// A record is 17 floats: four for the orientation, one for the intensity and three colours of
// four. WriteRecord must keep the same order.
void ReadRecord(vzStream& s, vzLightRecord& light) {
    light.orientation.x = s.ReadFloat();
    light.orientation.y = s.ReadFloat();
    light.orientation.z = s.ReadFloat();
    light.orientation.w = s.ReadFloat();
    light.intensity = s.ReadFloat();
    light.ambient = ReadColour(s);
    light.diffuse = ReadColour(s);
    light.specular = ReadColour(s);
}

void WriteRecord(vzOutStream& out, const vzLightRecord& light) {
    out.WriteFloat(light.orientation.x);
    out.WriteFloat(light.orientation.y);
    out.WriteFloat(light.orientation.z);
    out.WriteFloat(light.orientation.w);
    out.WriteFloat(light.intensity);
    WriteColour(out, light.ambient);
    WriteColour(out, light.diffuse);
    WriteColour(out, light.specular);
}

// Writes the whole file, or nothing at all when it cannot be created.
template <class F>
bool WriteSkyFile(const vzString& fileName, F&& body) {
    vzFileWriter out(fileName);
    if (!out.IsOpen()) return false;
    body(out);
    out.Flush();
    return out.Ok();
}

}  // namespace

// The direction is the third row of the rotation matrix; an identity orientation gives (0, 0, 1).
vzVec3 vzLightRecord::Direction() const {
    vzMatrix m;
    m.FromQuat(orientation);
    return vzVec3{m.m[2][0], m.m[2][1], m.m[2][2]};
}

// On false the caller's direction is left as it was.
bool ReadFlareFile(const vzString& fileName, vzVec3& direction) {
    vzStreamPtr s = OpenSkyFile(fileName);
    if (!s) return false;
    s->ReadInt();  // version, never checked
    direction.x = s->ReadFloat();
    direction.y = s->ReadFloat();
    direction.z = s->ReadFloat();
    return true;
}

bool ReadLightingFile(const vzString& fileName, vzLightRecord (&lights)[vzSky::kLights], vzFog* fog) {
    vzStreamPtr s = OpenSkyFile(fileName);
    if (!s) return false;
    const int32_t kind = s->ReadInt();
    for (vzLightRecord& light : lights) ReadRecord(*s, light);
    // The lights are already read here, so any other kind still succeeds and leaves the fog
    // untouched. True therefore doesn't tell whether fog was read.
    if (fog == nullptr || (kind != 1 && kind != 2)) return true;
    // Kind 1 stores no near distance, so its first fog float is the far distance; kind 2 has the
    // near distance before it.
    fog->nearDistance = kind == 2 ? s->ReadFloat() : 0.0f;
    fog->farDistance = s->ReadFloat();
    fog->colour = ReadColour(*s);
    fog->intensity = s->ReadFloat();
    return true;
}

void WriteFlareFile(vzOutStream& out, const vzVec3& direction) {
    out.Write("VZ2", 3);
    out.WriteUInt(vzSky::kFlareVersion);
    out.WriteFloat(direction.x);
    out.WriteFloat(direction.y);
    out.WriteFloat(direction.z);
}

void WriteLightingFile(vzOutStream& out, const vzLightRecord (&lights)[vzSky::kLights], const vzFog& fog) {
    out.Write("VZ2", 3);
    // Kind 2 is the layout with the near distance. A sky loaded from a kind 1 file is saved as
    // kind 2 with near distance 0.
    out.WriteInt(2);
    for (const vzLightRecord& light : lights) WriteRecord(out, light);
    out.WriteFloat(fog.nearDistance);
    out.WriteFloat(fog.farDistance);
    WriteColour(out, fog.colour);
    out.WriteFloat(fog.intensity);
}

bool SaveSkyLighting(const vzSky& sky) {
    // Each result is stored before the two are combined, so the second file is written even when
    // the first fails. Both get the same fog, but loading takes it from Lighting.MCS alone.
    const bool statics = WriteSkyFile(sky.folder + u"\\Lighting.MCS",
                                      [&](vzOutStream& out) { WriteLightingFile(out, sky.staticLights, sky.fog); });
    const bool dynamics = WriteSkyFile(sky.folder + u"\\DynamicLighting.MCS",
                                       [&](vzOutStream& out) { WriteLightingFile(out, sky.dynamicLights, sky.fog); });
    return statics && dynamics;
}

bool SaveSkyFlare(const vzSky& sky) {
    return WriteSkyFile(sky.folder + u"\\Flare.MCS",
                        [&](vzOutStream& out) { WriteFlareFile(out, sky.flareDirection); });
}

// Both constructors call this before anything can return early, so the destructor's listener
// removal always has its counterpart.
void vzSky::Init() {
    VZ_ON(msg::vzRender, OnRender);
    if (vzVideo* video = Engine().video) video->AddDeviceListener(this);
    g_lastSky = this;
    refresh = 1;
}

// A sky without a folder has no model: OnRender draws nothing, but the light table is there for
// its readers.
vzSky::vzSky() {
    Init();
    BuildLightTable();
    ready = 1;
}

vzSky::vzSky(const vzString& skyFolder) : folder(skyFolder) {
    Init();
    // The dome's textures are also looked for in the sky folder while it loads.
    std::vector<vzString>& folders = TextureResources().folders;
    folders.push_back(folder);
    // The model has to load while the folder is in the list; the entry is taken out again right
    // after.
    model = std::make_unique<vzModelInstance>(u"Models\\Sky.VZM", vzString());
    auto added = std::find(folders.begin(), folders.end(), folder);
    if (added != folders.end()) folders.erase(added);
    if (vzGameMLP* game = GameModule()) model->SetParent(&game->world);

    // Each early return below leaves before ready is set, and OnRender then skips the sky. Without
    // a flare file the direction still gets a fixed value.
    if (!ReadFlareFile(folder + u"\\Flare.MCS", flareDirection)) {
        flareDirection = vzVec3{0.0f, 0.0f, -1.0f};
        return;
    }
    flare = 1;
    if (!ReadLightingFile(folder + u"\\Lighting.MCS", staticLights, &fog)) return;
    if (!ReadLightingFile(folder + u"\\DynamicLighting.MCS", dynamicLights, nullptr)) return;
    BuildLightTable();
    // Only the file's existence counts here; its contents are not read.
    carLights = FileExists(folder + u"\\CarLights.MCS") ? 1 : 0;
    ready = 1;
    skySizeVar = model->Declare(u"SkySize", kShaderVarFloat, true);
}

vzSky::~vzSky() {
    if (vzVideo* video = Engine().video) video->RemoveDeviceListener(this);
    // ReplaceWorldSky is handed a sky built before the old one goes, so by then this may already
    // point at the newer sky and must stay.
    if (g_lastSky == this) g_lastSky = nullptr;
    // The container owns the sky; the world only points at it.
    if (vzGameMLP* game = GameModule(); game != nullptr && game->world.sky == this) game->world.sky = nullptr;
}

vzSky* vzSky::Last() { return g_lastSky; }

// The table points into this object's own arrays, static lights first, so index kLights is the
// first dynamic light. The pointers hold only as long as this sky does.
void vzSky::BuildLightTable() {
    lightTable.clear();
    for (vzLightRecord& light : staticLights) lightTable.push_back(&light);
    for (vzLightRecord& light : dynamicLights) lightTable.push_back(&light);
}

void vzSky::OnRender(void* payload, int32_t size, uint32_t) {
    if (!ready || !model || payload == nullptr || size < static_cast<int32_t>(sizeof(vzRenderInfo))) return;
    const auto* info = static_cast<const vzRenderInfo*>(payload);
    if (info->camera == nullptr) return;
    const float far = info->camera->farClip;
    const vzGameMLP* game = GameModule();
    // The cast makes both sides base pointers, so the same camera compares equal.
    const bool gameCamera = game != nullptr && info->camera == static_cast<const vzCamera*>(game->camera);
    if (skySizeVar >= 0) model->SetFloat(skySizeVar, gameCamera ? far * kSkySizeScale : 1.0f);
    vzMatrix world;
    // The dome grows with the camera's far clip distance and is centred on the camera, so moving
    // never brings the viewer nearer to it.
    const float scale = far * kDomeScale;
    world.Scale(vzVec3{scale, scale, scale});
    world.Translate(info->camera->Position());
    model->Render(&world, info->pass, info->style);
}

// Takes over the given sky: it is deleted when there is no game, otherwise it goes to the world
// and the container. Null asks for a default sky. The current sky must not be passed in, since it
// is destroyed first.
void ReplaceWorldSky(vzSky* sky) {
    vzGameMLP* game = GameModule();
    if (game == nullptr) {
        delete sky;
        return;
    }
    if (game->world.sky != nullptr) vzObject::Destroy(game->world.sky);
    if (sky == nullptr) sky = new vzSky();
    // Stored after the old sky is destroyed, because that sky's destructor clears this pointer
    // when it still refers to it.
    game->world.sky = sky;
    if (game->container) game->container->Add(sky);
}
