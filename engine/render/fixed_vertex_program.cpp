// Fixed-function vertex programs: reading their files and sending transforms, material, fog and lights.
#include "engine/render/fixed_vertex_program.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/render/xml_elements.h"
#include "engine/render/fixed_pixel_program.h"
#include "engine/render/shader_compiler.h"
#include "platform/d3d9/d3d9.h"

namespace {

// The leading decimal number of a value (0 when there is none; saturated).
int32_t LeadingNumber(std::string_view value) {
    // Blanks, one optional sign and then digits are read, up to the first other character:
    // "2.SphereMap" gives 2 and "-3x" gives -3.
    size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
    int64_t n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        // Capping at each digit keeps n * 10 far inside 64 bits however long the number is, and
        // the negated cap still fits the 32-bit result.
        n = std::min<int64_t>(n * 10 + (value[i] - '0'), INT32_MAX);
    }
    return static_cast<int32_t>(negative ? -n : n);
}

// The transforms in the order of the variable ids below.
constexpr uint32_t kTransforms[3] = {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION};

// Where a destination's value came from: the variable and its change count.
struct Source {
    // The pair is needed because two variables can have equal change counts.
    const vzShaderVariable* variable = nullptr;
    int32_t changeCount = -1;
};

// A light as last sent, with a source per value so that each can be refreshed on its own.
struct LightRecord {
    vzD3DLight light{};
    Source ambient;
    Source diffuse;
    Source specular;
    Source direction;
};

// What was last sent to the device, shared by every fixed-function program.
struct FixedState {
    // Held in the element order of the variables; the transposed copy exists only for the device
    // call.
    float matrices[3][16];
    Source matrixSources[3];
    vzD3DMaterial material{};
    Source ambient;
    Source diffuse;
    Source diffuseAlpha;
    Source shininess;
    float fogColor[4] = {0, 0, 0, 0};
    Source fogSource;
    // Indexed by a light's position in its program, so the first lights of all programs share
    // record 0 and the sources tell whose value it holds.
    LightRecord lights[kMaxFixedLights];
    int32_t ids[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    bool idsRegistered = false;

    FixedState() {
        for (auto& m : matrices) SetIdentity(m);
    }
    static void SetIdentity(float* m) {
        // Indices 0, 5, 10 and 15 are the diagonal of the 4x4 matrix.
        for (int i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? 1.0f : 0.0f;
    }
};

// A single instance, created on the first call. Each program compares its values with what was
// last sent by whichever program ran before, which lets Apply leave out repeated matrix, material
// and light calls.
FixedState& State() {
    static FixedState state;
    return state;
}

// These values index FixedState::ids, and the first three also kTransforms, the matrix records and
// the cache entries. The name table in Apply must keep the same order.
enum Id { kWorld, kView, kProj, kMatEmissive, kMatAmbient, kMatDiffuse, kMatSpecular, kMatShininess, kFogColorId };

// Binding-cache entries.
constexpr size_t kEntryAmbient = 3;
// Holds MatEmissive, as entry 3 does, because Apply derives the diffuse colour from that variable.
constexpr size_t kEntryDiffuse = 4;
constexpr size_t kEntryDiffuseAlpha = 5;
constexpr size_t kEntryShininess = 7;
constexpr size_t kEntryFog = 8;
// Four entries per light from here on: ambient, diffuse, specular, direction. Light 2 uses entries
// 20 to 23.
constexpr size_t kEntryLights = 12;

// The variable of a cache entry: looked up only while the entry is empty; a missing one is
// marked so it is not looked up again.
const vzShaderVariable* Lookup(const vzShaderVars* block, vzBindingCache& cache, size_t entry, int32_t id) {
    const vzShaderVariable*& e = cache[entry];
    if (!e) {
        // A negative id, as for a light attribute that was not given, ends as the marker as well,
        // so it costs one test per call from then on.
        const vzShaderVariable* v = id >= 0 ? FindShaderVar(block, id) : nullptr;
        e = v ? v : BindingMissing();
    }
    return e == BindingMissing() ? nullptr : e;
}

// The first floats of a variable's value over the default bytes (0, 0, 0, 1).
void ReadFloats(const vzShaderVariable* v, float* out, size_t count) {
    const float defaults[16] = {0, 0, 0, 1};
    std::memcpy(out, defaults, std::min<size_t>(count, 4) * sizeof(float));
    if (count > 4) std::memset(out + 4, 0, (count - 4) * sizeof(float));
    if (!v || !v->Data()) return;
    // A short value keeps the defaults behind it: 12 bytes of colour leave the fourth component at
    // 1. A longer value is cut at count.
    const size_t bytes = std::min<size_t>(v->Size(), count * sizeof(float));
    std::memcpy(out, v->Data(), bytes);
}

// Takes a destination from a variable: nothing when the variable and its change count are the
// stored ones; else the value (transformed by make) replaces the destination when it differs.
// Returns true when the destination changed.
template <class Make>
bool Take(Source& source, const vzShaderVariable* v, float* destination, size_t count, Make make) {
    const int32_t changeCount = v ? v->changeCount : -1;
    // The final test keeps a null variable out of the shortcut. A fresh source also holds null and
    // -1, yet its destination has not received the defaults, so these must still go through make
    // and the comparison.
    if (source.variable == v && source.changeCount == changeCount && v) return false;
    // Stored before the comparison, so a new count with an equal value takes the shortcut next
    // time.
    source.variable = v;
    source.changeCount = changeCount;
    float value[16];
    // All 16 floats are read whatever count is, since make may look past it: the diffuse alpha
    // stores one float but reads in[3].
    ReadFloats(v, value, 16);
    float wanted[16];
    make(value, wanted);
    // Only count floats are compared because make may leave the rest of wanted unset. The test is
    // bytewise, so 0.0 and -0.0 count as different.
    if (std::memcmp(wanted, destination, count * sizeof(float)) == 0) return false;
    std::memcpy(destination, wanted, count * sizeof(float));
    return true;
}

// Packs red, green, blue, alpha floats into a D3DCOLOR with alpha in the top byte: (1, 0.5, 0, 1)
// gives 0xFFFF7F00, as 127.5 is cut to 127.
uint32_t PackColor(const float* c) {
    auto channel = [](float f) -> uint32_t {
        const float scaled = f * 255.0f;
        // The negated test also sends NaN to 0; converting NaN to an integer would be undefined.
        if (!(scaled > 0.0f)) return 0;
        return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
    };
    return channel(c[3]) << 24 | channel(c[0]) << 16 | channel(c[1]) << 8 | channel(c[2]);
}

}  // namespace

vzFixedVertexProgram::vzFixedVertexProgram(vzRenderDevice* device) : video(device) {}

vzFixedVertexProgram::vzFixedVertexProgram(vzRenderDevice* device, const vzString& resolvedName) : video(device) {
    const std::vector<char> bytes = OpenFile(resolvedName)->ReadRest();
    LoadFromMemory(resolvedName, bytes.data(), bytes.size());
}

// A parse error is only logged, and the settings read before it stay. Stages and lights are
// appended to those already held.
void vzFixedVertexProgram::LoadFromMemory(const vzString& resolvedName, const char* bytes, size_t count) {
    name = resolvedName;
    if (!ParseXmlElements(bytes, count, this, &vzFixedVertexProgram::OnElement))
        LogPrintLevel1("%s contains errors", name);
}

void vzFixedVertexProgram::OnElement(void* user, const char* element, const char** attributes) {
    auto* self = static_cast<vzFixedVertexProgram*>(user);
    const std::string_view name = element;
    // Attributes match when the keyword begins with the attribute's name.
    auto matches = [](std::string_view attribute, std::string_view keyword) {
        // The keyword must begin with the attribute, so "Light" matches "Lighting" but
        // "LightingMode" does not. An empty name would begin every keyword and is therefore
        // refused.
        return !attribute.empty() && BeginsWithNoCase(keyword, attribute);
    };
    if (BeginsWithNoCase(name, "Root")) {
        for (const char** a = attributes; a && a[0] && a[1]; a += 2) {
            // A value without a leading number reads as 0 and turns lighting off.
            if (matches(a[0], "Lighting")) self->lighting = LeadingNumber(a[1]) != 0;
        }
    } else if (BeginsWithNoCase(name, "Stage")) {
        int32_t source = 0;
        for (const char** a = attributes; a && a[0] && a[1]; a += 2) {
            if (!matches(a[0], "TexCoordSource")) continue;
            const std::string_view value = a[1];
            // The number is the texture-coordinate set and the suffix adds a generation mode in
            // the upper 16 bits: "1.CamSpaceNormal" gives 0x00010001.
            source = LeadingNumber(value);
            if (ContainsNoCase(value, ".CamSpaceNormal"))
                source |= D3DTSS_TCI_CAMERASPACENORMAL;
            else if (ContainsNoCase(value, ".CamSpacePosition"))
                source |= D3DTSS_TCI_CAMERASPACEPOSITION;
            else if (ContainsNoCase(value, ".CamSpaceReflection"))
                source |= D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR;
            else if (ContainsNoCase(value, ".SphereMap"))
                source |= D3DTSS_TCI_SPHEREMAP;
        }
        // Pushed even without the attribute, as set 0, because the position in the list is the
        // device stage.
        self->stageSources.push_back(source);
    } else if (BeginsWithNoCase(name, "Fogging")) {
        self->fogging = true;
    } else if (BeginsWithNoCase(name, "Specular")) {
        self->specular = true;
    } else if (BeginsWithNoCase(name, "Light")) {
        // Only eight light records exist: further lights would index past them.
        if (self->lights.size() >= kMaxFixedLights) {
            LogPrint("%s: more than %d lights, the extra Light element is ignored", self->name,
                     static_cast<int32_t>(kMaxFixedLights));
            return;
        }
        vzFixedLight& light = self->lights.emplace_back();
        for (const char** a = attributes; a && a[0] && a[1]; a += 2) {
            const std::string_view attribute = a[0];
            const char* value = a[1];
            // With shortened names the order of these tests decides: "Di" fits both Diffuse and
            // Direction and is taken as Diffuse.
            if (matches(attribute, "Type")) {
                // The numbers are Direct3D's light types: 1 point, 2 spot, 3 directional.
                light.type = BeginsWithNoCase(value, "Directiona")   ? 3
                             : BeginsWithNoCase(value, "Positional") ? 1
                             : BeginsWithNoCase(value, "Spot")       ? 2
                                                                     : kFixedLightUnknown;
            } else if (matches(attribute, "Ambient")) {
                light.ambient = ShaderVarId(vzString::FromNarrow(value));
            } else if (matches(attribute, "Diffuse")) {
                light.diffuse = ShaderVarId(vzString::FromNarrow(value));
            } else if (matches(attribute, "Specular")) {
                light.specular = ShaderVarId(vzString::FromNarrow(value));
            } else if (matches(attribute, "Direction")) {
                light.direction = ShaderVarId(vzString::FromNarrow(value));
            }
        }
    }
}

void vzFixedVertexProgram::Apply(const vzShaderVars* block, vzBindingCache& cache) {
    if (!video) return;
    FixedState& st = State();
    if (!st.idsRegistered) {
        static const char16_t* const kNames[9] = {u"World",       u"View",         u"Proj",
                                                  u"MatEmissive", u"MatAmbient",   u"MatDiffuse",
                                                  u"MatSpecular", u"MatShininess", u"FogColor"};
        for (int i = 0; i < 9; ++i) st.ids[i] = ShaderVarId(vzString(kNames[i]));
        st.idsRegistered = true;
    }
    // 1, 2: no vertex shader; vertex processing where the fixed function runs.
    video->SetVertexShader(nullptr);
    if (video->DriverFlags() & 2) {
        // The current mode is asked for first, so the device is switched only on a change.
        if (video->SoftwareVertexProcessing()) video->SetSoftwareVertexProcessing(false);
    } else if (!video->SoftwareVertexProcessing()) {
        video->SetSoftwareVertexProcessing(true);
        // Runs only on the switch to software processing; while that mode lasts, later calls skip
        // it.
        video->MoveBuffersToSystemMemory();
    }
    const size_t lightCount = std::min(lights.size(), kMaxFixedLights);
    // Must precede the first Lookup, which indexes the cache unchecked. Two lights need 12 + 4 * 2
    // = 20 entries.
    if (cache.size() < kEntryLights + 4 * lightCount) cache.resize(kEntryLights + 4 * lightCount, nullptr);

    // 4: transforms, sent transposed.
    for (int t = 0; t < 3; ++t) {
        const vzShaderVariable* v = Lookup(block, cache, static_cast<size_t>(t), st.ids[t]);
        bool changed = false;
        if (v) {
            changed = Take(st.matrixSources[t], v, st.matrices[t], 16,
                           [](const float* in, float* out) { std::memcpy(out, in, 64); });
        } else {
            // Forgetting the source matters: if the same variable came back with an unchanged
            // count, Take would otherwise skip it and leave the identity on the device.
            st.matrixSources[t] = Source{};
            float identity[16];
            FixedState::SetIdentity(identity);
            if (std::memcmp(identity, st.matrices[t], sizeof identity) != 0) {
                std::memcpy(st.matrices[t], identity, sizeof identity);
                changed = true;
            }
        }
        if (changed) {
            float transposed[16];
            for (int r = 0; r < 4; ++r) {
                // Elements 3, 7 and 11 land in 12, 13 and 14, where Direct3D's row-vector
                // convention keeps the translation.
                for (int c = 0; c < 4; ++c) transposed[r * 4 + c] = st.matrices[t][c * 4 + r];
            }
            video->SetTransform(kTransforms[t], transposed);
        }
    }
    // 5: texture-coordinate sources.
    for (size_t i = 0; i < stageSources.size(); ++i) {
        // No record is kept of these, so they are sent on each call, and only for the stages the
        // file lists.
        video->SetTextureStageState(static_cast<uint32_t>(i), D3DTSS_TEXCOORDINDEX,
                                    static_cast<uint32_t>(stageSources[i]));
    }
    // 6: material.
    vzD3DMaterial& m = st.material;
    const vzShaderVariable* emissive = Lookup(block, cache, kEntryAmbient, st.ids[kMatEmissive]);
    const vzShaderVariable* emissiveForDiffuse = Lookup(block, cache, kEntryDiffuse, st.ids[kMatEmissive]);
    const vzShaderVariable* diffuse = Lookup(block, cache, kEntryDiffuseAlpha, st.ids[kMatDiffuse]);
    const vzShaderVariable* shininess = Lookup(block, cache, kEntryShininess, st.ids[kMatShininess]);
    bool material =
        Take(st.ambient, emissive, m.ambient, 4, [](const float* in, float* out) { std::memcpy(out, in, 16); });
    // The |= runs each Take even when an earlier one reported a change; a short-circuiting ||
    // would leave later values stale. Diffuse is the complement of the emissive colour: (0.25, 0,
    // 1) gives (0.75, 1, 0).
    material |= Take(st.diffuse, emissiveForDiffuse, m.diffuse, 3, [](const float* in, float* out) {
        for (int c = 0; c < 3; ++c) out[c] = 1.0f - in[c];
    });
    // Fills only the fourth component, which the step above leaves alone. Without MatDiffuse the
    // default of ReadFloats makes it 1.
    material |= Take(st.diffuseAlpha, diffuse, m.diffuse + 3, 1, [](const float* in, float* out) { out[0] = in[3]; });
    float power = m.power;
    // The variable is scaled by 16, so 0.5 gives a power of 8; without it the power is 0.
    material |= Take(st.shininess, shininess, &power, 1,
                     [shininess](const float* in, float* out) { out[0] = shininess ? 16.0f * in[0] : 0.0f; });
    m.power = power;
    const float specularColour[4] = {1, 1, 1, 0};
    // Differs only on the first call, when the material is still zeroed; that forces one
    // SetMaterial.
    if (std::memcmp(m.specular, specularColour, sizeof specularColour) != 0) {
        std::memcpy(m.specular, specularColour, sizeof specularColour);
        material = true;
    }
    if (material) video->SetMaterial(m);
    // 7, 8: fog.
    const vzShaderVariable* fog = Lookup(block, cache, kEntryFog, st.ids[kFogColorId]);
    // The result is not needed, since the colour is sent on each call with fogging. Taking it
    // without fogging keeps the record current.
    Take(st.fogSource, fog, st.fogColor, 4, [](const float* in, float* out) { std::memcpy(out, in, 16); });
    if (fogging) {
        video->SetRenderState(D3DRS_FOGENABLE, 1);
        video->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
        // Direct3D expects the bits of the float in the integer argument; a numeric cast would
        // send the integer 1, which reads as a tiny float.
        video->SetRenderState(D3DRS_FOGSTART, std::bit_cast<uint32_t>(1.0f));
        video->SetRenderState(D3DRS_FOGEND, std::bit_cast<uint32_t>(10000.0f));
        video->SetRenderState(D3DRS_FOGCOLOR, PackColor(st.fogColor));
    } else {
        video->SetRenderState(D3DRS_FOGENABLE, 0);
    }
    // 9: lighting.
    if (!lighting) {
        // Leaving here keeps the light records as they were last sent, and the next program with
        // lighting compares against them.
        video->SetRenderState(D3DRS_LIGHTING, 0);
        return;
    }
    video->SetRenderState(D3DRS_LIGHTING, 1);
    video->SetRenderState(D3DRS_SPECULARENABLE, specular ? 1 : 0);
    for (size_t j = 0; j < lightCount; ++j) {
        const vzFixedLight& l = lights[j];
        LightRecord& record = st.lights[j];
        const size_t base = kEntryLights + 4 * j;
        bool changed = false;
        // Records are shared, so another program may have left a different type at this index.
        if (record.light.type != static_cast<uint32_t>(l.type)) {
            record.light.type = static_cast<uint32_t>(l.type);
            changed = true;
        }
        auto copy4 = [](const float* in, float* out) { std::memcpy(out, in, 16); };
        changed |= Take(record.ambient, Lookup(block, cache, base, l.ambient), record.light.ambient, 4, copy4);
        changed |= Take(record.diffuse, Lookup(block, cache, base + 1, l.diffuse), record.light.diffuse, 4, copy4);
        if (j == 0) {
            changed |= Take(record.specular, Lookup(block, cache, base + 2, l.specular), record.light.specular, 4,
                            [](const float* in, float* out) {
                                for (int c = 0; c < 4; ++c) out[c] = 2.0f * in[c];
                            });
        } else {
            (void)Lookup(block, cache, base + 2, l.specular);
        }
        changed |= Take(record.direction, Lookup(block, cache, base + 3, l.direction), record.light.direction, 3,
                        [](const float* in, float* out) {
                            // Subtracting from 0.0f turns 0 into +0, where negation would give -0
                            // and fail the bytewise comparison in Take against a zeroed record.
                            for (int c = 0; c < 3; ++c) out[c] = 0.0f - in[c];
                        });
        if (changed) {
            // One changed value sends the whole light, since SetLight takes the complete
            // structure.
            video->SetLight(static_cast<uint32_t>(j), record.light);
            video->LightEnable(static_cast<uint32_t>(j), true);
        }
    }
}

// Sends nothing; it makes the record match a device whose transforms are back at identity. With
// the count at -1 the next Take reads the variable again, and a matrix that differs from identity
// is sent.
void ResetFixedFunctionState() {
    FixedState& st = State();
    for (int t = 0; t < 3; ++t) {
        FixedState::SetIdentity(st.matrices[t]);
        st.matrixSources[t].changeCount = -1;
    }
}

vzVertexProgram* MakeFixedVertexProgram(vzRenderDevice* video, const vzString& resolvedName) {
    // No device limits are tested here, unlike in the pixel program's maker. The caller owns the
    // object.
    return new vzFixedVertexProgram(video, resolvedName);
}
