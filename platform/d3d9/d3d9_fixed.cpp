// Keys, GLSL and uniform values of the generated fixed-function programs (see d3d9_fixed.h).
#include "platform/d3d9/d3d9_fixed.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/d3d9/d3d9_impl.h"

namespace d3d9gl {

namespace {

// Replaces Direct3D 9's fixed-function vertex and texture-stage processing with generated GLSL
// 4.50 programs. Render, light and stage state is first reduced to a key holding what changes the
// shader text; a key alone then determines the source built from it. Matrices, colours, light
// parameters and fog distances stay out of the keys and travel in uniform blocks, so changing them
// needs no new program. The two programs meet at fixed varying locations: the pixel key records
// which ones the vertex stage writes, in the location-numbered bits that VertexOutputMask extracts
// from GLSL text. Uniform member order, varying locations and the encoded key values are therefore
// contracts between the key, source and fill functions and must change together.
float AsFloat(DWORD v) { return std::bit_cast<float>(v); }

void Line(std::string& out, const char* text) {
    out += text;
    out += '\n';
}

// A formatted line holds at most 511 characters; snprintf cuts off the rest, which would leave
// broken GLSL. The longest stage expression, ADDSMOOTH naming each argument twice, stays well
// below that.
template <class... Args>
void Linef(std::string& out, const char* format, Args... args) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, args...);
    out += buffer;
    out += '\n';
}

// Material colour source resolved against the vertex colours present: 0 material, 1 COLOR0,
// 2 COLOR1.
uint8_t ColorSource(DWORD state, bool colorVertex, uint8_t colorInputs) {
    if (!colorVertex) {
        return 0;
    }
    // A colour the state asks for but the vertex lacks falls back to the material: D3DMCS_COLOR2
    // with colorInputs 1 (COLOR0 alone) returns 0. The generator can thus name qz_InColor0 or
    // qz_InColor1 without naming an undeclared input.
    if (state == D3DMCS_COLOR1 && (colorInputs & 1) != 0) {
        return 1;
    }
    if (state == D3DMCS_COLOR2 && (colorInputs & 2) != 0) {
        return 2;
    }
    return 0;
}

// The gap between the two ranges leaves out the premodulate, modulate-alpha-add and bump-mapping
// operations, for which OpExpression has no case.
bool KnownOp(DWORD op) {
    return (op >= D3DTOP_DISABLE && op <= D3DTOP_BLENDCURRENTALPHA) || (op >= D3DTOP_DOTPRODUCT3 && op <= D3DTOP_LERP);
}

// Which of arg0, arg1, arg2 an operation reads (bit n: arg n).
uint32_t ArgsRead(DWORD op) {
    // 6 is binary 110, so arg1 and arg2; 7 adds arg0. Texture alpha used implicitly by the blend
    // operations is not reported here, so StageSamples tests for it separately.
    switch (op) {
    case D3DTOP_DISABLE: return 0;
    case D3DTOP_SELECTARG1: return 2;
    case D3DTOP_SELECTARG2: return 4;
    case D3DTOP_MULTIPLYADD:
    case D3DTOP_LERP: return 7;
    default: return 6;
    }
}

// Accepts selectors 0 (diffuse) to 5 (temp), optionally with the complement (0x10) and
// alpha-replicate (0x20) flags. 0x12, a complemented texture, passes; 0x06, the per-stage
// constant, fails. Accepted values fit in the key's uint8_t.
bool KnownArg(DWORD arg) { return (arg & ~0x3Fu) == 0 && (arg & 0xF) <= D3DTA_TEMP; }

// Copies the rows unchanged. GLSL reads a std140 mat4 column by column, so each Direct3D row
// becomes a GLSL column, and the shader's M * v equals Direct3D's row-vector v * M without a
// transpose.
void Mat4(float* out, const D3DMATRIX& m) { std::memcpy(out, &m.m[0][0], 64); }

// With row vectors the left operand applies first: Multiply(world, view) takes a point through
// world and then view.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) {
                s += a.m[i][k] * b.m[k][j];
            }
            r.m[i][j] = s;
        }
    }
    return r;
}

void Color(float* out, const D3DCOLORVALUE& c) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// The DWORD is laid out as 0xAARRGGBB while the output order is r, g, b, a: 0x80FF0000 becomes (1,
// 0, 0, 0.502).
void Unpack(float* out, DWORD argb) {
    out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
    out[3] = static_cast<float>((argb >> 24) & 0xFF) / 255.0f;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Keys

FixedVertexKey MakeFixedVertexKey(const FixedInputs& in) {
    FixedVertexKey key;
    const DWORD* rs = in.renderStates;
    // Without a declaration no inputs are flagged, and the generator substitutes a zero normal,
    // white diffuse, black specular and (0, 0, 0, 1) coordinates.
    if (in.declaration != nullptr) {
        for (const D3DVERTEXELEMENT9& e : in.declaration->elements) {
            if (e.Usage == D3DDECLUSAGE_NORMAL && e.UsageIndex == 0) {
                key.hasNormal = 1;
            } else if (e.Usage == D3DDECLUSAGE_COLOR && e.UsageIndex < 2) {
                // Bit n stands for COLORn, the numbering ColorSource tests; texCoordInputs uses
                // the same scheme for TEXCOORDn.
                key.colorInputs |= static_cast<uint8_t>(1u << e.UsageIndex);
            } else if (e.Usage == D3DDECLUSAGE_TEXCOORD && e.UsageIndex < 8) {
                key.texCoordInputs |= static_cast<uint8_t>(1u << e.UsageIndex);
            }
        }
    }
    key.lighting = rs[D3DRS_LIGHTING] != 0 ? 1 : 0;
    // The lighting details are recorded only while lighting is on, so unlit draws that differ just
    // in material sources or light types share one program.
    if (key.lighting != 0) {
        key.specular = rs[D3DRS_SPECULARENABLE] != 0 ? 1 : 0;
        key.localViewer = rs[D3DRS_LOCALVIEWER] != 0 ? 1 : 0;
        key.normalize = rs[D3DRS_NORMALIZENORMALS] != 0 ? 1 : 0;
        bool colorVertex = rs[D3DRS_COLORVERTEX] != 0;
        key.diffuseSource = ColorSource(rs[D3DRS_DIFFUSEMATERIALSOURCE], colorVertex, key.colorInputs);
        key.ambientSource = ColorSource(rs[D3DRS_AMBIENTMATERIALSOURCE], colorVertex, key.colorInputs);
        key.specularSource = ColorSource(rs[D3DRS_SPECULARMATERIALSOURCE], colorVertex, key.colorInputs);
        key.emissiveSource = ColorSource(rs[D3DRS_EMISSIVEMATERIALSOURCE], colorVertex, key.colorInputs);
        for (DWORD i = 0; i < D3D9_MAX_LIGHTS; ++i) {
            if (in.lightEnabled[i]) {
                // The generator takes type 0 as no light in this slot. Enabled slots carry the
                // D3DLIGHTTYPE value: 1 point, 2 spot, 3 directional.
                key.lightTypes[i] = static_cast<uint8_t>(in.lights[i].Type);
            }
        }
    }
    if (rs[D3DRS_FOGENABLE] != 0) {
        // Table (pixel) fog takes precedence; both run on the eye-space depth here.
        DWORD mode = rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE ? rs[D3DRS_FOGTABLEMODE] : rs[D3DRS_FOGVERTEXMODE];
        // The range test comes before the narrowing cast; otherwise a mode of 0x101 would be
        // truncated to 1 and select exponential fog. Mode 0 yields a constant factor of 1, meaning
        // no fog.
        key.fogMode = mode <= D3DFOG_LINEAR ? static_cast<uint8_t>(mode) : 0;
    }
    for (DWORD i = 0; i < D3D9_TEXTURE_STAGES; ++i) {
        DWORD index = (*in.stages)[i][D3DTSS_TEXCOORDINDEX];
        // The state packs the generation mode in its upper 16 bits and the coordinate set in its
        // lower 16. 0x00020001 gives mode 2, eye-space position, with index 1. Modes above 4 are
        // treated as 0, plain vertex coordinates.
        DWORD mode = index >> 16;
        key.texGen[i] = mode <= 4 ? static_cast<uint8_t>(mode) : 0;
        key.texIndex[i] = static_cast<uint8_t>(index & 0x7);
        if (key.texGen[i] == 0 && (index & 0xFFFF) >= 8) {
            key.texIndex[i] = 0xFF;  // no such coordinate set: reads (0, 0, 0, 1)
        }
    }
    return key;
}

// Walks the stages in order and returns at the first unsupported state. The key is then partly
// filled, so it may be used only after D3D_OK. Arguments an operation does not read are neither
// checked nor stored, so stale values in them cause no error and no extra program.
HRESULT MakeFixedPixelKey(const FixedInputs& in, FixedPixelKey* key) {
    *key = FixedPixelKey{};
    const DWORD* rs = in.renderStates;
    key->specular = rs[D3DRS_SPECULARENABLE] != 0 ? 1 : 0;
    key->fog = rs[D3DRS_FOGENABLE] != 0 ? 1 : 0;
    // Bits 0 to 15 of the varying mask are split over two bytes, and FixedPixelGlsl joins them
    // again. Varyings at location 16 or above would be lost here.
    key->inputsLow = static_cast<uint8_t>(in.vertexOutputs & 0xFF);
    key->inputsHigh = static_cast<uint8_t>((in.vertexOutputs >> 8) & 0xFF);
    for (DWORD i = 0; i < D3D9_TEXTURE_STAGES; ++i) {
        const auto& ts = (*in.stages)[i];
        DWORD colorOp = ts[D3DTSS_COLOROP];
        // The first disabled colour operation ends the cascade: later stages are not even
        // validated, and stageCount keeps the number of stages before it.
        if (colorOp == D3DTOP_DISABLE) {
            break;
        }
        if (!KnownOp(colorOp)) {
            return D3DERR_UNSUPPORTEDCOLOROPERATION;
        }
        DWORD alphaOp = ts[D3DTSS_ALPHAOP];
        if (!KnownOp(alphaOp)) {
            return D3DERR_UNSUPPORTEDALPHAOPERATION;
        }
        FixedStageKey& s = key->stages[i];
        s.colorOp = static_cast<uint8_t>(colorOp);
        s.alphaOp = static_cast<uint8_t>(alphaOp);
        static constexpr D3DTEXTURESTAGESTATETYPE kColorArgs[3] = {D3DTSS_COLORARG0, D3DTSS_COLORARG1,
                                                                   D3DTSS_COLORARG2};
        static constexpr D3DTEXTURESTAGESTATETYPE kAlphaArgs[3] = {D3DTSS_ALPHAARG0, D3DTSS_ALPHAARG1,
                                                                   D3DTSS_ALPHAARG2};
        uint32_t colorRead = ArgsRead(colorOp);
        // A DOTPRODUCT3 colour operation writes its scalar to alpha as well, so the alpha
        // arguments go unread and need no check. The alpha operation itself has already had to
        // pass KnownOp.
        uint32_t alphaRead = colorOp == D3DTOP_DOTPRODUCT3 ? 0 : ArgsRead(alphaOp);
        for (int a = 0; a < 3; ++a) {
            if ((colorRead & (1u << a)) != 0) {
                if (!KnownArg(ts[kColorArgs[a]])) {
                    return D3DERR_UNSUPPORTEDCOLORARG;
                }
                s.colorArg[a] = static_cast<uint8_t>(ts[kColorArgs[a]]);
            }
            if ((alphaRead & (1u << a)) != 0) {
                if (!KnownArg(ts[kAlphaArgs[a]])) {
                    return D3DERR_UNSUPPORTEDALPHAARG;
                }
                s.alphaArg[a] = static_cast<uint8_t>(ts[kAlphaArgs[a]]);
            }
        }
        DWORD result = ts[D3DTSS_RESULTARG];
        if (result != D3DTA_CURRENT && result != D3DTA_TEMP) {
            return D3DERR_UNSUPPORTEDCOLORARG;
        }
        s.resultTemp = result == D3DTA_TEMP ? 1 : 0;
        // Values 1 to 3 index kSamplers in FixedPixelGlsl. 0 means no usable texture, for which
        // sampling yields opaque black.
        switch (in.textureTargets[i]) {
        case GL_TEXTURE_2D: s.texture = 1; break;
        case GL_TEXTURE_CUBE_MAP: s.texture = 2; break;
        case GL_TEXTURE_3D: s.texture = 3; break;
        default: s.texture = 0; break;
        }
        DWORD flags = ts[D3DTSS_TEXTURETRANSFORMFLAGS];
        if (i < 4 && (flags & D3DTTFF_PROJECTED) != 0) {
            DWORD count = flags & 0xFF;
            // Stores one plus the index of the dividing component, leaving 0 for no projection. A
            // count of 3 gives 1 + 2 = 3, which selects z; a count of 0, or any other outside 2 to
            // 4, gives 4, which selects w.
            s.projected = static_cast<uint8_t>(1 + (count >= 2 && count <= 4 ? count - 1 : 3));
        }
        key->stageCount = static_cast<uint8_t>(i + 1);
    }
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Vertex program

std::string FixedVertexGlsl(const FixedVertexKey& key) {
    std::string s;
    Line(s, "#version 450");
    // Attribute locations are fixed: position 0, normal 3, colours 4 and 5, texture coordinates 6
    // to 13. The vertex arrays must be bound to the same numbers. Attributes missing from the key
    // are not declared.
    Line(s, "layout(location = 0) in vec4 qz_InPosition;");
    if (key.hasNormal != 0) {
        Line(s, "layout(location = 3) in vec4 qz_InNormal;");
    }
    if ((key.colorInputs & 1) != 0) {
        Line(s, "layout(location = 4) in vec4 qz_InColor0;");
    }
    if ((key.colorInputs & 2) != 0) {
        Line(s, "layout(location = 5) in vec4 qz_InColor1;");
    }
    for (int i = 0; i < 8; ++i) {
        if ((key.texCoordInputs & (1u << i)) != 0) {
            Linef(s, "layout(location = %d) in vec4 qz_InTex%d;", 6 + i, i);
        }
    }
    // Unlike the inputs, the outputs are declared whatever the key holds: colours at 0 and 1,
    // coordinates at 2 to 9, fog at 10. VertexOutputMask on this source therefore returns 0x7FF.
    Line(s, "layout(location = 0) out vec4 qz_OutColor0;");
    Line(s, "layout(location = 1) out vec4 qz_OutColor1;");
    for (int i = 0; i < 8; ++i) {
        Linef(s, "layout(location = %d) out vec4 qz_OutTex%d;", 2 + i, i);
    }
    Line(s, "layout(location = 10) out vec4 qz_OutFog;");
    Line(s, "struct qz_Light { vec4 diffuse; vec4 specular; vec4 ambient; vec4 position; vec4 direction;");
    Line(s, "                  vec4 attenuation; vec4 spot; };");
    // FixedVertexBlock has to match this block byte for byte under std140, since the members are
    // found by offset and not by name. Reordering or inserting a member here means changing the
    // struct too.
    Line(s, "layout(std140, binding = 4) uniform qz_FixedVertex {");
    Line(s, "    mat4 qz_WorldView;");
    Line(s, "    mat4 qz_WorldViewProjection;");
    Line(s, "    mat4 qz_World;");
    Line(s, "    mat4 qz_NormalMatrix;");
    Line(s, "    vec4 qz_MatDiffuse;");
    Line(s, "    vec4 qz_MatAmbient;");
    Line(s, "    vec4 qz_MatSpecular;");
    Line(s, "    vec4 qz_MatEmissive;");
    Line(s, "    vec4 qz_Ambient;");
    Line(s, "    vec4 qz_Misc;  // power, fog start, fog end, fog density");
    Line(s, "    qz_Light qz_Lights[8];");
    Line(s, "};");
    Line(s, "layout(std140, binding = 2) uniform qz_VertexFixup { vec4 qz_PosFixup; vec4 qz_ClipPlane[6]; };");
    Line(s, "out float gl_ClipDistance[6];");
    Line(s, "void main() {");
    Line(s, "    vec4 pos = qz_InPosition;");
    Line(s, "    vec3 eye = (qz_WorldView * pos).xyz;");
    if (key.hasNormal != 0) {
        Line(s, "    vec3 normal = mat3(qz_NormalMatrix) * qz_InNormal.xyz;");
        if (key.normalize != 0) {
            // Normalising a zero vector is undefined in GLSL, so a zero normal is passed through
            // as it is.
            Line(s, "    normal = length(normal) > 0.0 ? normalize(normal) : normal;");
        }
    } else {
        // A zero normal makes every N.L zero, so a lit vertex without normals receives just the
        // emissive and ambient terms.
        Line(s, "    vec3 normal = vec3(0.0);");
    }
    const char* color0 = (key.colorInputs & 1) != 0 ? "qz_InColor0" : "vec4(1.0)";
    const char* color1 = (key.colorInputs & 2) != 0 ? "qz_InColor1" : "vec4(0.0)";
    if (key.lighting != 0) {
        auto source = [&](uint8_t src, const char* material) -> std::string {
            return src == 1 ? "qz_InColor0" : src == 2 ? "qz_InColor1" : material;
        };
        Linef(s, "    vec4 matDiffuse = %s;", source(key.diffuseSource, "qz_MatDiffuse").c_str());
        Linef(s, "    vec4 matAmbient = %s;", source(key.ambientSource, "qz_MatAmbient").c_str());
        Linef(s, "    vec4 matSpecular = %s;", source(key.specularSource, "qz_MatSpecular").c_str());
        Linef(s, "    vec4 matEmissive = %s;", source(key.emissiveSource, "qz_MatEmissive").c_str());
        // Starts from the global ambient; each light then adds its own ambient, and the material's
        // ambient colour scales the sum once at the end.
        Line(s, "    vec3 ambient = qz_Ambient.rgb;");
        Line(s, "    vec3 diffuse = vec3(0.0);");
        Line(s, "    vec3 specular = vec3(0.0);");
        if (key.localViewer != 0) {
            Line(s, "    vec3 toEye = length(eye) > 0.0 ? normalize(-eye) : vec3(0.0, 0.0, -1.0);");
        } else {
            Line(s, "    vec3 toEye = vec3(0.0, 0.0, 1.0);");
        }
        for (int i = 0; i < 8; ++i) {
            // The loop runs while the source is being built, so the shader holds one unrolled
            // block per active light and does not branch on type at run time. The braces around
            // each block let every light reuse the same local names.
            uint8_t type = key.lightTypes[i];
            if (type == 0) {
                continue;
            }
            Line(s, "    {");
            Linef(s, "        qz_Light light = qz_Lights[%d];", i);
            Line(s, "        vec3 toLight;");
            Line(s, "        float factor = 1.0;");
            if (type == D3DLIGHT_DIRECTIONAL) {
                // The stored direction points away from the light, so it is negated to get the
                // vector towards it.
                Line(s, "        toLight = -normalize(light.direction.xyz);");
            } else {
                Line(s, "        vec3 d = light.position.xyz - eye;");
                Line(s, "        float dist = length(d);");
                Line(s, "        toLight = dist > 0.0 ? d / dist : vec3(0.0);");
                // attenuation.x is the range; y, z and w are the constant, linear and quadratic
                // terms. With terms 1, 0.1, 0 and distance 10, att is 2 and the factor 0.5. Beyond
                // the range the light contributes nothing, and a sum that is not positive gives 1
                // instead of a division by zero.
                Line(s, "        float att = light.attenuation.y + light.attenuation.z * dist +");
                Line(s, "                    light.attenuation.w * dist * dist;");
                Line(s, "        factor = dist > light.attenuation.x ? 0.0 : (att > 0.0 ? 1.0 / att : 1.0);");
                if (type == D3DLIGHT_SPOT) {
                    Line(s, "        float rho = dot(-normalize(light.direction.xyz), toLight);");
                    // spot.x and spot.y are cosines of the half inner and half outer cone angles,
                    // so a larger rho is nearer the axis. For cones of 60 and 120 degrees they are
                    // 0.866 and 0.5; rho 0.683 lies halfway and gives 0.5 with falloff 1.
                    Line(s, "        float spot = rho > light.spot.x ? 1.0 : rho <= light.spot.y ? 0.0 :");
                    Line(s, "            pow(max((rho - light.spot.y) / max(light.spot.x - light.spot.y, 1e-6), 0.0),");
                    Line(s, "                light.spot.z);");
                    Line(s, "        factor *= spot;");
                }
            }
            Line(s, "        float nl = dot(normal, toLight);");
            // Ambient is scaled by distance and cone but not by N.L, so it also reaches surfaces
            // facing away from the light.
            Line(s, "        ambient += light.ambient.rgb * factor;");
            Line(s, "        diffuse += light.diffuse.rgb * max(nl, 0.0) * factor;");
            if (key.specular != 0) {
                Line(s, "        vec3 h = toEye + toLight;");
                // Faces turned away get no highlight, and a zero half vector is not normalised.
                // The power test below matters because pow(0, 0) is undefined in GLSL; a power of
                // 0 counts as 1.
                Line(s, "        if (nl > 0.0 && length(h) > 0.0) {");
                Line(s, "            float nh = max(dot(normal, normalize(h)), 0.0);");
                Line(s, "            specular += light.specular.rgb * (qz_Misc.x > 0.0 ? pow(nh, qz_Misc.x) : 1.0) *");
                Line(s, "                        factor;");
                Line(s, "        }");
            }
            Line(s, "    }");
        }
        // Lighting affects rgb alone. Vertex alpha comes straight from the diffuse source, so
        // transparency does not depend on the lights.
        Line(s, "    qz_OutColor0 = clamp(vec4(matEmissive.rgb + matAmbient.rgb * ambient + matDiffuse.rgb * diffuse,");
        Line(s, "                              matDiffuse.a), 0.0, 1.0);");
        if (key.specular != 0) {
            Line(s, "    qz_OutColor1 = clamp(vec4(matSpecular.rgb * specular, matSpecular.a), 0.0, 1.0);");
        } else {
            Line(s, "    qz_OutColor1 = vec4(0.0);");
        }
    } else {
        Linef(s, "    qz_OutColor0 = clamp(%s, 0.0, 1.0);", color0);
        Linef(s, "    qz_OutColor1 = clamp(%s, 0.0, 1.0);", color1);
    }
    // Both the reflection vector (mode 3) and the sphere map (mode 4) use this vector, so it is
    // emitted once, and only if some stage needs it.
    bool reflection = false;
    for (uint8_t g : key.texGen) {
        reflection = reflection || g == 3 || g == 4;
    }
    if (reflection) {
        Line(s, "    vec3 reflected = reflect(length(eye) > 0.0 ? normalize(eye) : vec3(0.0), normal);");
    }
    for (int i = 0; i < 8; ++i) {
        switch (key.texGen[i]) {
        case 1: Linef(s, "    qz_OutTex%d = vec4(normal, 1.0);", i); break;
        case 2: Linef(s, "    qz_OutTex%d = vec4(eye, 1.0);", i); break;
        case 3: Linef(s, "    qz_OutTex%d = vec4(reflected, 1.0);", i); break;
        case 4:
            Line(s, "    {");
            Line(s, "        vec3 r = reflected + vec3(0.0, 0.0, 1.0);");
            Line(s, "        float m = 2.0 * length(r);");
            // m is zero just when the reflected vector is (0, 0, -1); the centre of the map is
            // used there instead of dividing by zero.
            Linef(s, "        qz_OutTex%d = m > 0.0 ? vec4(reflected.x / m + 0.5, -reflected.y / m + 0.5, 0.0, 1.0)",
                  i);
            Line(s, "                             : vec4(0.5, 0.5, 0.0, 1.0);");
            Line(s, "    }");
            break;
        default: {
            uint8_t index = key.texIndex[i];
            // Covers both the 0xFF marker and a set the vertex does not supply. With texIndex[2] =
            // 1 and bit 1 set in texCoordInputs, the line becomes qz_OutTex2 = qz_InTex1.
            if (index < 8 && (key.texCoordInputs & (1u << index)) != 0) {
                Linef(s, "    qz_OutTex%d = qz_InTex%d;", i, index);
            } else {
                Linef(s, "    qz_OutTex%d = vec4(0.0, 0.0, 0.0, 1.0);", i);
            }
            break;
        }
        }
    }
    switch (key.fogMode) {
    case D3DFOG_LINEAR:
        // The factor is 1 for no fog and 0 for full fog. With start 10, end 50 and depth 20 it is
        // (50 - 20) / 40 = 0.75. An empty range turns into a hard step at the end distance.
        Line(s, "    float range = qz_Misc.z - qz_Misc.y;");
        Line(s, "    float fog = range != 0.0 ? (qz_Misc.z - eye.z) / range : (eye.z < qz_Misc.z ? 1.0 : 0.0);");
        break;
    case D3DFOG_EXP: Line(s, "    float fog = exp(-qz_Misc.w * eye.z);"); break;
    case D3DFOG_EXP2: Line(s, "    float fog = exp(-(qz_Misc.w * eye.z) * (qz_Misc.w * eye.z));"); break;
    default: Line(s, "    float fog = 1.0;"); break;
    }
    Line(s, "    qz_OutFog = vec4(clamp(fog, 0.0, 1.0), 0.0, 0.0, 1.0);");
    // User clip planes are in world space for the fixed pipeline.
    Line(s, "    vec4 world = qz_World * pos;");
    Line(s, "    for (int i = 0; i < 6; ++i) gl_ClipDistance[i] = dot(world, qz_ClipPlane[i]);");
    Line(s, "    vec4 p = qz_WorldViewProjection * pos;");
    // Multiplying by p.w makes the shift a constant offset after the perspective divide. It
    // precedes the flip, so the offset is mirrored along with the position.
    Line(s, "    p.xy += qz_PosFixup.xy * p.w;");
    // A qz_PosFixup.z of 0 leaves y alone and 1 negates it, since y - 2y = -y.
    Line(s, "    p.y -= 2.0 * qz_PosFixup.z * p.y;");
    // A qz_PosFixup.w of 1 gives 2z - w, mapping Direct3D's clip depth of 0 to w onto OpenGL's -w
    // to w; 0 keeps z unchanged.
    Line(s, "    p.z += qz_PosFixup.w * (p.z - p.w);");
    Line(s, "    gl_Position = p;");
    Line(s, "}");
    return s;
}

// ---------------------------------------------------------------------------------------------
// Pixel program

namespace {

std::string ArgExpression(uint8_t arg, int stage) {
    std::string base;
    switch (arg & 0xF) {
    case D3DTA_DIFFUSE: base = "diffuse"; break;
    case D3DTA_CURRENT: base = "current"; break;
    case D3DTA_TEXTURE: base = "tex" + std::to_string(stage); break;
    case D3DTA_TFACTOR: base = "qz_TextureFactor"; break;
    case D3DTA_SPECULAR: base = "specular"; break;
    default: base = "temp"; break;
    }
    // Replication has to come before the complement. For 0x32 in stage 1 the result is (vec4(1.0)
    // - vec4(tex1.a)). Every path leaves a vec4 that is a plain name, a constructor or
    // parenthesised, so callers can append .rgb or .a.
    if ((arg & D3DTA_ALPHAREPLICATE) != 0) {
        base = "vec4(" + base + ".a)";
    }
    if ((arg & D3DTA_COMPLEMENT) != 0) {
        base = "(vec4(1.0) - " + base + ")";
    }
    return base;
}

// The operation on arguments a0, a1, a2 (vec3 or float expressions); blend alphas as floats.
std::string OpExpression(uint8_t op, const std::string& a0, const std::string& a1, const std::string& a2, int stage) {
    std::string tex = "tex" + std::to_string(stage);
    // mix(a2, a1, alpha) is a1 * alpha + a2 * (1 - alpha), so alpha 1 selects arg1. The weight is
    // a float, which lets the same text work for vec3 colours and scalar alphas.
    auto blend = [&](const std::string& alpha) { return "mix(" + a2 + ", " + a1 + ", " + alpha + ")"; };
    switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    // Operands go in without extra parentheses. That holds because each argument is a single
    // swizzled term, so ordinary GLSL precedence groups the products correctly.
    case D3DTOP_MODULATE: return a1 + " * " + a2;
    case D3DTOP_MODULATE2X: return "2.0 * " + a1 + " * " + a2;
    case D3DTOP_MODULATE4X: return "4.0 * " + a1 + " * " + a2;
    case D3DTOP_ADD: return a1 + " + " + a2;
    case D3DTOP_ADDSIGNED: return a1 + " + " + a2 + " - 0.5";
    case D3DTOP_ADDSIGNED2X: return "2.0 * (" + a1 + " + " + a2 + " - 0.5)";
    case D3DTOP_SUBTRACT: return a1 + " - " + a2;
    // For inputs 0.5 and 0.5 this gives 0.5 + 0.5 - 0.25 = 0.75, so inputs between 0 and 1 do not
    // exceed 1.
    case D3DTOP_ADDSMOOTH: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    case D3DTOP_BLENDDIFFUSEALPHA: return blend("diffuse.a");
    case D3DTOP_BLENDTEXTUREALPHA: return blend(tex + ".a");
    case D3DTOP_BLENDFACTORALPHA: return blend("qz_TextureFactor.a");
    case D3DTOP_BLENDTEXTUREALPHAPM: return a1 + " + " + a2 + " * (1.0 - " + tex + ".a)";
    case D3DTOP_BLENDCURRENTALPHA: return blend("current.a");
    case D3DTOP_MULTIPLYADD: return a1 + " * " + a2 + " + " + a0;
    case D3DTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    // FixedPixelGlsl deals with a DOTPRODUCT3 colour operation and a disabled alpha operation
    // before calling this. Of the operations the key admits, that leaves DOTPRODUCT3 used for
    // alpha, which passes arg1 through.
    default: return a1;
    }
}

// Decides whether texN, its sampler and its coordinate are emitted, so it must agree with every
// place where ArgExpression and OpExpression name texN. Two blend operations read the texture's
// alpha even when no argument selects the texture.
bool StageSamples(const FixedStageKey& s) {
    auto uses = [](uint8_t op, const std::array<uint8_t, 3>& args) {
        if (op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM) {
            return true;
        }
        uint32_t read = ArgsRead(op);
        for (int a = 0; a < 3; ++a) {
            if ((read & (1u << a)) != 0 && (args[a] & 0xF) == D3DTA_TEXTURE) {
                return true;
            }
        }
        return false;
    };
    return uses(s.colorOp, s.colorArg) || (s.colorOp != D3DTOP_DOTPRODUCT3 && uses(s.alphaOp, s.alphaArg));
}

}  // namespace

std::string FixedPixelGlsl(const FixedPixelKey& key) {
    uint32_t inputs = key.inputsLow | (uint32_t{key.inputsHigh} << 8);
    auto has = [&](uint32_t location) { return (inputs & (1u << location)) != 0; };
    std::string s;
    Line(s, "#version 450");
    if (has(kVaryingColor0)) {
        Line(s, "layout(location = 0) in vec4 qz_Color0;");
    }
    if (has(kVaryingColor1)) {
        Line(s, "layout(location = 1) in vec4 qz_Color1;");
    }
    // The same condition guards the fog blend at the end of the shader; if the two drifted apart,
    // the blend would name an undeclared qz_Fog.
    if (key.fog != 0 && has(kVaryingFog)) {
        Line(s, "layout(location = 10) in vec4 qz_Fog;");
    }
    static constexpr const char* kSamplers[4] = {"", "sampler2D", "samplerCube", "sampler3D"};
    for (int i = 0; i < key.stageCount; ++i) {
        const FixedStageKey& st = key.stages[static_cast<size_t>(i)];
        if (!StageSamples(st)) {
            continue;
        }
        // An input is declared only if the vertex stage writes that location, because reading an
        // unwritten varying is undefined. The sampling code substitutes (0, 0, 0, 1) instead.
        if (has(kVaryingTexCoord0 + static_cast<uint32_t>(i))) {
            Linef(s, "layout(location = %d) in vec4 qz_Tex%d;", 2 + i, i);
        }
        if (st.texture != 0) {
            Linef(s, "layout(binding = %d) uniform %s qz_Sampler%d;", i, kSamplers[st.texture], i);
        }
    }
    Line(s, "layout(std140, binding = 5) uniform qz_FixedPixel { vec4 qz_TextureFactor; vec4 qz_FogColor; };");
    Line(s, "layout(location = 0) out vec4 qz_Color;");
    Line(s, "void main()");
    Line(s, "{");
    Linef(s, "    vec4 diffuse = %s;", has(kVaryingColor0) ? "qz_Color0" : "vec4(1.0)");
    Linef(s, "    vec4 specular = %s;", has(kVaryingColor1) ? "qz_Color1" : "vec4(0.0)");
    // The first stage's current argument thus means the diffuse colour, and with no active stages
    // the diffuse colour itself goes on to the specular and fog steps.
    Line(s, "    vec4 current = diffuse;");
    Line(s, "    vec4 temp = vec4(0.0);");
    for (int i = 0; i < key.stageCount; ++i) {
        const FixedStageKey& st = key.stages[static_cast<size_t>(i)];
        Linef(s, "    // stage %d", i);
        if (StageSamples(st)) {
            if (st.texture == 0) {
                Linef(s, "    vec4 tex%d = vec4(0.0, 0.0, 0.0, 1.0);", i);
            } else {
                std::string coord = has(kVaryingTexCoord0 + static_cast<uint32_t>(i))
                                        ? "qz_Tex" + std::to_string(i)
                                        : std::string("vec4(0.0, 0.0, 0.0, 1.0)");
                if (st.projected != 0) {
                    static constexpr char kComponent[4] = {'x', 'y', 'z', 'w'};
                    // GLSL inputs are read-only, so the coordinate is copied to a local before the
                    // divide. A projected value of 3 emits coord0 /= coord0.z for stage 0.
                    Linef(s, "    vec4 coord%d = %s;", i, coord.c_str());
                    Linef(s, "    coord%d /= coord%d.%c;", i, i, kComponent[st.projected - 1]);
                    coord = "coord" + std::to_string(i);
                }
                Linef(s, "    vec4 tex%d = texture(qz_Sampler%d, %s.%s);", i, i, coord.c_str(),
                      st.texture == 1 ? "xy" : "xyz");
            }
        }
        const char* target = st.resultTemp != 0 ? "temp" : "current";
        std::string c[3];
        std::string a[3];
        for (int k = 0; k < 3; ++k) {
            c[k] = ArgExpression(st.colorArg[static_cast<size_t>(k)], i) + ".rgb";
            a[k] = ArgExpression(st.alphaArg[static_cast<size_t>(k)], i) + ".a";
        }
        if (st.colorOp == D3DTOP_DOTPRODUCT3) {
            // Equals dot(2a - 1, 2b - 1), treating colours as signed vectors: two inputs of (0.5,
            // 0.5, 1.0) give 4 * 0.25 = 1. The scalar fills all four channels, so the separate
            // alpha step is skipped.
            Linef(s, "    %s = vec4(clamp(4.0 * dot(%s - 0.5, %s - 0.5), 0.0, 1.0));", target, c[1].c_str(),
                  c[2].c_str());
            continue;
        }
        // Each stage result is clamped before later stages see it. The colour goes into its own
        // local first, and the target is then written in one assignment, so the alpha expression
        // still reads the registers as they were before this stage.
        Linef(s, "    vec3 color%d = clamp(%s, 0.0, 1.0);", i, OpExpression(st.colorOp, c[0], c[1], c[2], i).c_str());
        if (st.alphaOp == D3DTOP_DISABLE) {
            // The alpha of the stage is the current alpha, whichever register receives the colour.
            Linef(s, "    %s = vec4(color%d, current.a);", target, i);
        } else {
            Linef(s, "    %s = vec4(color%d, clamp(%s, 0.0, 1.0));", target, i,
                  OpExpression(st.alphaOp, a[0], a[1], a[2], i).c_str());
        }
    }
    if (key.specular != 0) {
        // Specular is added after all stages and before fog, so highlights fade into the fog as
        // well. Alpha is left untouched.
        Line(s, "    current.rgb = min(current.rgb + specular.rgb, vec3(1.0));");
    }
    if (key.fog != 0 && has(kVaryingFog)) {
        Line(s, "    current.rgb = mix(qz_FogColor.rgb, current.rgb, clamp(qz_Fog.x, 0.0, 1.0));");
    }
    // Output comes from current, so a final stage that writes to temp does not show up in the
    // result.
    Line(s, "    qz_Color = current;");
    Line(s, "}");
    return s;
}

// ---------------------------------------------------------------------------------------------
// Values

void FillFixedVertexBlock(const std::array<D3DMATRIX, 3>& transforms, const D3DMATERIAL9& material,
                          const D3DLIGHT9* lights, const DWORD* rs, FixedVertexBlock* block) {
    std::memset(block, 0, sizeof *block);
    // The caller must pass the matrices in the order view, projection, world.
    const D3DMATRIX& view = transforms[0];
    const D3DMATRIX& projection = transforms[1];
    const D3DMATRIX& world = transforms[2];
    D3DMATRIX worldView = Multiply(world, view);
    Mat4(block->worldView, worldView);
    Mat4(block->worldViewProjection, Multiply(worldView, projection));
    Mat4(block->world, world);
    // Normals go through the inverse transpose of the upper 3x3 (row vectors: n x M^-T).
    const auto& m = worldView.m;
    float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    float det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    D3DMATRIX normal{};
    // A scale of (2, 1, 1) gives det 2 and an x entry of 0.5, which keeps normals perpendicular to
    // stretched surfaces. For a nearly singular matrix the 3x3 part stays zero, so normals become
    // zero rather than infinite.
    if (std::fabs(det) > 1e-20f) {
        // The cofactor matrix divided by the determinant is the inverse transpose.
        float inv = 1.0f / det;
        normal.m[0][0] = c00 * inv;
        normal.m[0][1] = c01 * inv;
        normal.m[0][2] = c02 * inv;
        normal.m[1][0] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * inv;
        normal.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * inv;
        normal.m[1][2] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * inv;
        normal.m[2][0] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * inv;
        normal.m[2][1] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * inv;
        normal.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * inv;
    }
    normal.m[3][3] = 1.0f;
    Mat4(block->normalMatrix, normal);
    Color(block->materialDiffuse, material.Diffuse);
    Color(block->materialAmbient, material.Ambient);
    Color(block->materialSpecular, material.Specular);
    Color(block->materialEmissive, material.Emissive);
    Unpack(block->ambient, rs[D3DRS_AMBIENT]);
    // An infinite or NaN power becomes 0, which the shader handles by using 1 in place of the pow
    // call.
    block->misc[0] = std::isfinite(material.Power) ? material.Power : 0.0f;
    // These render states hold the bit pattern of a float: 0x3F800000 means 1.0. A numeric cast
    // would produce 1065353216 instead.
    block->misc[1] = AsFloat(rs[D3DRS_FOGSTART]);
    block->misc[2] = AsFloat(rs[D3DRS_FOGEND]);
    block->misc[3] = AsFloat(rs[D3DRS_FOGDENSITY]);
    // Disabled slots are filled too; the shader reads just those whose type in the key is not 0.
    for (DWORD i = 0; i < D3D9_MAX_LIGHTS; ++i) {
        const D3DLIGHT9& l = lights[i];
        FixedLightBlock& out = block->lights[i];
        Color(out.diffuse, l.Diffuse);
        Color(out.specular, l.Specular);
        Color(out.ambient, l.Ambient);
        const D3DVECTOR& p = l.Position;
        const D3DVECTOR& d = l.Direction;
        for (int c = 0; c < 3; ++c) {
            // The shader lights in eye space, so world-space lights go through the view matrix
            // here. Positions take the translation row view.m[3]; directions leave it out, as
            // moving the camera must not turn them.
            out.position[c] = p.x * view.m[0][c] + p.y * view.m[1][c] + p.z * view.m[2][c] + view.m[3][c];
            out.direction[c] = d.x * view.m[0][c] + d.y * view.m[1][c] + d.z * view.m[2][c];
        }
        out.position[3] = 1.0f;
        out.attenuation[0] = l.Range;
        out.attenuation[1] = l.Attenuation0;
        out.attenuation[2] = l.Attenuation1;
        out.attenuation[3] = l.Attenuation2;
        // Theta and Phi are full cone angles in radians, hence the halving. Taking cosines here
        // lets the shader compare them directly with a dot product.
        out.spot[0] = std::cos(l.Theta * 0.5f);
        out.spot[1] = std::cos(l.Phi * 0.5f);
        out.spot[2] = l.Falloff;
    }
}

void FillFixedPixelBlock(const DWORD* rs, FixedPixelBlock* block) {
    Unpack(block->textureFactor, rs[D3DRS_TEXTUREFACTOR]);
    Unpack(block->fogColor, rs[D3DRS_FOGCOLOR]);
    block->fogColor[3] = 1.0f;
}

// A plain text scan, not a GLSL parser: it finds outputs spelled exactly as "layout(location = N)
// out ". Other spacing, or a qualifier before out, is missed. The line for location 10 sets bit
// 10, 0x400.
uint32_t VertexOutputMask(const std::string& glsl) {
    uint32_t mask = 0;
    const std::string pattern = "layout(location = ";
    for (size_t at = glsl.find(pattern); at != std::string::npos; at = glsl.find(pattern, at + 1)) {
        size_t p = at + pattern.size();
        unsigned location = 0;
        bool digits = false;
        // Stopping once the value reaches 100 keeps a long digit string from overflowing; such a
        // location is rejected below anyway.
        while (p < glsl.size() && glsl[p] >= '0' && glsl[p] <= '9' && location < 100) {
            location = location * 10 + static_cast<unsigned>(glsl[p] - '0');
            digits = true;
            ++p;
        }
        // The limit of 32 keeps the shift within the mask's width. If the text ends right after
        // the digits, p equals its size, which compare accepts, and the match simply fails.
        if (digits && location < 32 && glsl.compare(p, 6, ") out ") == 0) {
            mask |= 1u << location;
        }
    }
    return mask;
}

}  // namespace d3d9gl
