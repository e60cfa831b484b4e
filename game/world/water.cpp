// The sky reflection cube, the lookup textures and the mirrored water pass.
#include "game/world/water.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/main/engine.h"
#include "engine/render/camera.h"
#include "engine/render/shader_source.h"
#include "engine/render/shader_vars.h"
#include "engine/render/texture.h"
#include "engine/render/texture_file.h"
#include "engine/render/video.h"
#include "game/world/game_mlp.h"
#include "game/world/sky.h"
#include "game/world/world_object.h"
#include "game/world/world_render.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9_math.h"

namespace {

// Makes textures for shaders to sample: a cube of the sky, two lookup tables computed on the CPU,
// and a picture of the world mirrored in the water plane. The constructors create the textures and
// declare them by name in a vzShaderVars block. The lookup tables are filled there once, while the
// other two are redrawn on vzRender messages: the cube in pass 1 when the sky asks for a refresh,
// the mirrored picture in pass 0 of a frame whose number WaterMark() holds. Both drawing paths
// push their own target and depth surface, and return early without a video driver.
vzReflection* g_lastReflection = nullptr;

vzVideo* Video() { return Engine().video; }

// Returns null without a video driver, so callers test the result before filling or drawing into
// it. The caller owns the texture and deletes it.
vzTexture* MakeTexture(int32_t format, int32_t kind, int32_t edge, int32_t height, int32_t levels, bool target) {
    vzVideo* video = Video();
    if (video == nullptr) return nullptr;
    vzTextureDesc desc;
    desc.format = format;
    desc.kind = kind;
    desc.width = desc.allocWidth = edge;
    desc.height = desc.allocHeight = height;
    desc.mipLevels = levels;
    desc.renderTarget = target ? 1 : 0;
    return video->CreateTexture(desc);
}

vzDepthStencil* MakeDepth(int32_t edge, vzTexture* target) {
    vzVideo* video = Video();
    return video != nullptr ? video->CreateDepthStencil(edge, edge, kPixelD24S8, false, target) : nullptr;
}

// A null block is accepted and skipped. The texture itself may be null too: the name is then still
// declared, with no texture behind it.
void DeclareTexture(vzShaderVars* vars, const char16_t* name, vzTexture* texture) {
    if (vars == nullptr) return;
    vars->SetTexture(vars->Declare(name, kShaderVarTexture, true), texture);
}

// Copies the bytes between the engine's and D3DX's matrix types. Both must store their elements in
// the same order; the assertion checks the size alone.
template <class To, class From>
To Convert(const From& from) {
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(static_cast<void*>(&to), static_cast<const void*>(&from), sizeof(To));
    return to;
}

// Look and up of each cube face, +X, -X, +Y, -Y, +Z, -Z.
struct FaceAxes {
    vzVec3 look, up;
};
// These become rows of a row-vector view matrix, so the direction a face looks in is read down the
// third column, not from its look entry. That is why look has the opposite sign to the face for X
// and Y, but the same sign for Z.
constexpr FaceAxes kFaces[6] = {
    {{-1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}}, {{0, -1, 0}, {0, 0, 1}},
    {{0, 1, 0}, {0, 0, -1}}, {{0, 0, 1}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}},
};

}  // namespace

// Holds the frame number for which the mirrored pass is wanted. vzWaterEffect::OnRender compares
// it with the engine's current frame, so a mark from an earlier frame has no effect.
int32_t& WaterMark() {
    static int32_t mark = -1;
    return mark;
}

// -- Reflection ------------------------------------------------------------------------------------

vzReflection::vzReflection(vzShaderVars* vars) {
    VZ_ON(msg::vzRender, OnRender);
    cube = MakeTexture(kPixelR8G8B8, kTextureCube, kEdge, kEdge, 1, true);
    depth = MakeDepth(kEdge, cube);
    DeclareTexture(vars, u"ReflectionTex", cube);
    g_lastReflection = this;
}

// The shared pointer is cleared only if it still names this object, so deleting an older
// reflection leaves a newer one registered. Deleting the newest leaves null, not the one before
// it.
vzReflection::~vzReflection() {
    if (g_lastReflection == this) g_lastReflection = nullptr;
    delete depth;
    delete cube;
}

vzReflection* vzReflection::Last() { return g_lastReflection; }

// The face must be 0 to 5, as it indexes the table unchecked. For face 0, up x look gives right =
// (0, 0, 1), so the rows are (0, 0, 1), (0, 1, 0), (-1, 0, 0) and the third column is (1, 0, 0),
// which is +X.
vzQuat vzReflection::FaceOrientation(int32_t face) {
    const FaceAxes& axes = kFaces[face];
    const vzVec3 right = vzVec3::Cross(axes.up, axes.look);
    vzMatrix m;
    m.m[0][0] = right.x, m.m[0][1] = right.y, m.m[0][2] = right.z;
    m.m[1][0] = axes.up.x, m.m[1][1] = axes.up.y, m.m[1][2] = axes.up.z;
    m.m[2][0] = axes.look.x, m.m[2][1] = axes.look.y, m.m[2][2] = axes.look.z;
    // The camera's view ends with a half turn about y; undo it.
    vzMatrix halfTurn;
    halfTurn.m[0][0] = -1.0f;
    halfTurn.m[2][2] = -1.0f;
    return QuaternionFromMatrix(m * halfTurn);
}

void vzReflection::OnRender(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzRenderInfo))) return;
    if (static_cast<const vzRenderInfo*>(payload)->pass != 1) return;
    vzGameMLP* game = GameModule();
    vzSky* sky = game != nullptr ? game->world.sky : nullptr;
    if (sky == nullptr || !sky->refresh) return;
    // Cleared before drawing, so a refresh requested while the sky is being drawn stays set for
    // the next pass 1.
    sky->refresh = 0;
    RenderCubeMap();
}

void vzReflection::RenderCubeMap() {
    vzVideo* video = Video();
    vzGameMLP* game = GameModule();
    if (video == nullptr || cube == nullptr || game == nullptr || game->world.sky == nullptr) return;
    for (int32_t face = 0; face < 6; ++face) {
        vzTexture* surface = cube->GetFace(face);
        if (surface == nullptr) continue;
        vzCamera camera;
        // A quarter turn in radians: with a square viewport, six such views meet at their edges
        // and cover every direction once.
        camera.SetFOV(1.5707964f);
        camera.SetViewport(vzIntRect{0, 0, kEdge, kEdge});
        camera.SetNearClip(1.0f);
        camera.SetFarClip(1e18f);
        camera.SetPosition(vzVec3{0.0f, 0.0f, 0.0f});
        const vzQuat q = FaceOrientation(face);
        camera.SetRotation(q.x, q.y, q.z, q.w);
        camera.Update();
        game->world.SetViewProjection(&camera);
        video->PushRenderTarget(surface);
        video->PushDepthStencil(depth);
        // Colour is not cleared, so texels the sky does not cover keep their earlier contents.
        video->Clear(vzVideo::ClearDepth | vzVideo::ClearStencil, vzColour{0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 0);
        // One round for each bit of the 32-bit mask. The message goes straight to the sky, so no
        // other world object gets into the cube.
        for (int32_t pass = 0; pass < 32; ++pass) {
            vzRenderInfo info;
            info.camera = &camera;
            info.pass = pass;
            info.mask = 1u << pass;
            game->world.sky->HandleMessage(msg::vzRender.id, &info, sizeof(info), 0);
        }
        video->PopDepthStencil();
        video->PopRenderTarget();
    }
}

// -- Lookup textures -------------------------------------------------------------------------------

vzVec3 vzRenderUtils::CubeTexelVector(int32_t face, int32_t i, int32_t j, int32_t edge) {
    const float h = static_cast<float>(edge) * 0.5f;
    const float u = static_cast<float>(i) + 0.5f - h;
    const float v = static_cast<float>(j) + 0.5f - h;
    vzVec3 d;
    switch (face) {
    case 0: d = {h, -v, -u}; break;
    case 1: d = {-h, -v, u}; break;
    case 2: d = {u, h, v}; break;
    case 3: d = {u, -h, -v}; break;
    case 4: d = {u, -v, h}; break;
    default: d = {-u, -v, -h}; break;
    }
    if (d.Length() > 1e-6f) d.Normalize();
    return d;
}

// The cast truncates, so texel 2047 gives 254 rather than 255, and texel 512 gives 127 (from about
// 127.5). A negative index has no square root and must not be passed.
uint8_t vzRenderUtils::SqrtRampTexel(int32_t i) {
    const float step = 1.0f / 2047.0f;  // rounded to a float: 2047 x step falls just below 1
    return static_cast<uint8_t>(std::sqrt(static_cast<double>(i) * static_cast<double>(step)) * 255.0);
}

vzRenderUtils::vzRenderUtils(vzShaderVars* vars) {
    normalizeMap = MakeTexture(kPixelA16B16G16R16F, kTextureCube, kCubeEdge, kCubeEdge, 3, false);
    signedCube = normalizeMap != nullptr;
    // Without half-float cube support the map falls back to 8-bit channels, which cannot hold
    // negative components. signedCube records which form was made and governs both the shader
    // define and the texel encoding below.
    if (!signedCube) normalizeMap = MakeTexture(kPixelR8G8B8, kTextureCube, kCubeEdge, kCubeEdge, 3, false);
    AddShaderDefine(signedCube ? u"SIGNED_CUBEMAP" : u"UNSIGNED_CUBEMAP", u"1");
    if (normalizeMap != nullptr) {
        std::vector<float> texels;
        // Each level is computed from its own texel directions instead of being averaged from the
        // larger one, so the smaller levels hold unit vectors too.
        for (int32_t level = 0, edge = kCubeEdge; level < normalizeMap->GetLevelCount() && edge > 0;
             ++level, edge /= 2) {
            texels.assign(static_cast<size_t>(edge) * static_cast<size_t>(edge) * 4, 0.0f);
            for (int32_t face = 0; face < 6; ++face) {
                vzTexture* faceTexture = normalizeMap->GetFace(face);
                if (faceTexture == nullptr) continue;
                float* out = texels.data();
                for (int32_t j = 0; j < edge; ++j) {
                    for (int32_t i = 0; i < edge; ++i, out += 4) {
                        vzVec3 d = CubeTexelVector(face, i, j, edge);
                        // Maps -1..1 onto 0..1 for the unsigned format: -1 becomes 0, 0 becomes
                        // 0.5 and 1 stays 1.
                        if (!signedCube) d = d * 0.5f + vzVec3{0.5f, 0.5f, 0.5f};
                        out[0] = d.x, out[1] = d.y, out[2] = d.z;
                    }
                }
                // The source is four floats per texel whichever format the map has, hence a row
                // pitch of 16 bytes times the edge. The fourth float stays 0.
                faceTexture->UpdateFromMemory(vzIntRect{0, 0, edge, edge}, level, texels.data(), 16 * edge,
                                              kPixelA32B32G32R32F);
            }
        }
        normalizeMap->SetAddressU(D3DTADDRESS_CLAMP);
        normalizeMap->SetAddressV(D3DTADDRESS_CLAMP);
        normalizeMap->SetAddressW(D3DTADDRESS_CLAMP);
    }
    DeclareTexture(vars, signedCube ? u"NormalizeMap" : u"NormalizeMapSigned", normalizeMap);

    sqrtTexture = MakeTexture(kPixelA8, kTexture2D, kRampTexels, 1, 1, false);
    if (sqrtTexture != nullptr) {
        uint8_t ramp[kRampTexels];
        for (int32_t i = 0; i < kRampTexels; ++i) ramp[i] = SqrtRampTexel(i);
        sqrtTexture->UpdateFromMemory(vzIntRect{0, 0, kRampTexels, 1}, 0, ramp, kRampTexels, kPixelA8);
        // Clamping keeps a filtered lookup near either end of the ramp from blending in the
        // opposite end, which would mix the darkest and brightest values.
        sqrtTexture->SetAddressU(D3DTADDRESS_CLAMP);
        sqrtTexture->SetAddressV(D3DTADDRESS_CLAMP);
    }
    DeclareTexture(vars, u"SqrtTex", sqrtTexture);
}

vzRenderUtils::~vzRenderUtils() {
    delete normalizeMap;
    delete sqrtTexture;
}

// -- Water -------------------------------------------------------------------------------------------

vzWaterEffect::vzWaterEffect(vzShaderVars* block) : vars(block) {
    VZ_ON(msg::vzRender, OnRender);
    target = MakeTexture(kPixelA8R8G8B8, kTexture2D, kEdge, kEdge, 1, true);
    depth = MakeDepth(kEdge, target);
    DeclareTexture(vars, u"WaterEffectTex", target);
    if (vars != nullptr) planeVar = vars->Declare(u"WaterPlanePP", kShaderVarFloat, true);
    waterStyleId = StyleIdFromName(u"WaterEffect");
    // The grid uses -1 for no block, so the set starts out matching no real block index.
    visibleSet.lastBlock = -1;
}

vzWaterEffect::~vzWaterEffect() {
    delete depth;
    delete target;
}

// Reflects world points in the plane y = -kPlaneD before the source view is applied, which in
// row-vector order puts the reflection on the left. With kPlaneD = -10, for example, a point at y
// = 15 is seen at y = 5. The frustum and corners are derived last because they depend on the new
// view and projection. A reflection also reverses the winding of triangles.
void vzWaterEffect::MirrorCamera(const vzCamera& source, vzCamera& mirrored) {
    mirrored = source;
    const D3DXPLANE water{0.0f, 1.0f, 0.0f, kPlaneD};
    D3DXMATRIX reflect;
    D3DXMatrixReflect(&reflect, &water);
    mirrored.UpdateProjection();
    mirrored.view = Convert<vzMatrix>(reflect) * source.view;
    mirrored.frustum.Build(mirrored.view, mirrored.projection);
    mirrored.ComputeCorners();
}

// Draws the mirrored world ahead of the frame's later passes. Accepting style 0 alone also means
// that a message carrying a nonzero mirrored style cannot start another mirrored pass inside this
// one.
void vzWaterEffect::OnRender(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzRenderInfo))) return;
    const auto* info = static_cast<const vzRenderInfo*>(payload);
    vzGameMLP* game = GameModule();
    vzVideo* video = Video();
    if (info->pass != 0 || info->style != 0 || info->camera == nullptr || game == nullptr || video == nullptr ||
        target == nullptr)
        return;
    // The settings' water reflection (on, and its control enabled) is what the profile gave the
    // world objects: without it the water draws its plain style and needs no mirrored scene.
    if (WaterMark() != Engine().frameNumber || !WorldObjectSettings().waterReflection) return;

    vzCamera mirrored;
    MirrorCamera(*info->camera, mirrored);
    // The mirrored view has a batch list per material of the world, as the main view does.
    if (visibleSet.batches.size() != game->world.Renderer().materials.size()) game->world.PrepareVisibleSet(visibleSet);
    // Culls with the mirrored camera, since it sees different entities from the main one. The
    // batch lists must match the materials before this call, and RenderPass below draws from the
    // same set.
    game->world.VisibilityPrePass(&mirrored, visibleSet);

    // The plane in the mirrored camera's clip space: through the inverse transpose of view x proj.
    const D3DXMATRIX viewProj = Convert<D3DXMATRIX>(mirrored.view * mirrored.projection);
    D3DXMATRIX inverse, inverseTranspose;
    // Planes transform by the inverse transpose so that a point on the plane still satisfies its
    // equation after the point is transformed. D3DXMatrixInverse returns null for a singular
    // matrix; the shader variable then keeps its previous plane.
    if (D3DXMatrixInverse(&inverse, nullptr, &viewProj) != nullptr) {
        D3DXMatrixTranspose(&inverseTranspose, &inverse);
        const D3DXPLANE water{0.0f, 1.0f, 0.0f, kPlaneD};
        D3DXPLANE clip;
        D3DXPlaneTransform(&clip, &water, &inverseTranspose);
        plane[0] = clip.a, plane[1] = clip.b, plane[2] = clip.c, plane[3] = clip.d;
        if (vars != nullptr) vars->SetValue(planeVar, plane, sizeof(plane));
    }

    video->PushRenderTarget(target);
    video->PushDepthStencil(depth);
    // Unlike the sky cube, colour is cleared here, so places where nothing is drawn read as white.
    video->Clear(vzVideo::ClearTarget | vzVideo::ClearDepth | vzVideo::ClearStencil, vzColour{1.0f, 1.0f, 1.0f, 1.0f},
                 1.0f, 0);
    game->world.SetViewProjection(&mirrored);
    vzRenderInfo mirroredInfo;
    mirroredInfo.camera = &mirrored;
    mirroredInfo.pass = 0;
    // Mask 1 is the bit for pass 0, so the two fields must change together.
    mirroredInfo.mask = 1;
    mirroredInfo.style = static_cast<uint32_t>(waterStyleId);
    game->world.RenderPass(mirroredInfo, visibleSet);
    video->PopDepthStencil();
    video->PopRenderTarget();
    // Later passes of this frame draw with the real camera again.
    game->world.SetViewProjection(info->camera);
}
