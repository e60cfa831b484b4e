// How the car shows itself: its visibility answer (with the shadow quad and the flare places),
// its drawing (model by damage, wheels, the driver's door, the driver, the name tag), the light
// flares' step, its body and wheel matrices, and the headlight projector vzCarLight.
#include <algorithm>
#include <cmath>

#include "engine/main/engine.h"
#include "engine/main/ui_draw.h"
#include "engine/render/model_instance.h"
#include "engine/render/shader_source.h"
#include "engine/render/texture.h"
#include "engine/render/texture_file.h"
#include "engine/render/video.h"
#include "engine/ui/sprite_renderer.h"
#include "game/effects/car_shadow.h"
#include "game/effects/particles.h"
#include "game/effects/view_ray.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_light.h"
#include "game/vehicles/car_math.h"
#include "game/vehicles/car_payloads.h"
#include "game/world/game_mlp.h"
#include "game/world/world.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr int32_t kNameTagPass = 13;
constexpr int32_t kLightPass = 6;

vzString UpperCase(const vzString& text) {
    vzString out = text;
    for (char16_t& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return out;
}

bool IsGameCamera(const vzCamera* camera) {
    vzGameMLP* game = GameModule();
    return game != nullptr && game->camera != nullptr && camera == static_cast<const vzCamera*>(game->camera);
}

// The flare's halo group still exists (the groups end with the game).
bool HaloParticleAlive(const vzCarFlare& flare) {
    const std::vector<vzParticleGroupImpl*>& groups = HaloGroups();
    return flare.group != nullptr && std::find(groups.begin(), groups.end(), flare.group) != groups.end();
}

}  // namespace

// -- Matrices -----------------------------------------------------------------------------------

void vzCar::GetBodyMatrix(vzMatrix& out, bool withTilts) {
    out = body->GetTransform();
    if (!withTilts) return;
    MatrixRotateAxisPre(out, {1.0f, 0.0f, 0.0f}, pitchTilt);
    MatrixRotateAxisPre(out, {0.0f, 0.0f, 1.0f}, rollTilt);
}

vzVec3 vzCar::LocalToWorld(const vzVec3& point) {
    vzMatrix m;
    GetBodyMatrix(m, true);
    return point.Transform(m);
}

void vzCar::WheelMatrix(vzMatrix& out, int32_t index) const {
    out = vzMatrix{};
    if (index < 0 || index > 3) return;
    const vzCarWheel& w = wheels[index];
    MatrixRotateAxisPost(out, {1.0f, 0.0f, 0.0f}, w.spinAngle);
    if (index < 2) MatrixRotateAxisPost(out, {0.0f, 1.0f, 0.0f}, Lerp(steerAngle, grip * steerAngle, 0.5f));
    out.m[3][0] = w.mount.x;
    out.m[3][1] = w.mount.y + w.shownOffset;
    out.m[3][2] = w.mount.z;
    MatrixRotateAxisPost(out, {1.0f, 0.0f, 0.0f}, -pitchTilt);
    MatrixRotateAxisPost(out, {0.0f, 0.0f, 1.0f}, -rollTilt);
}

vzModelInstance* vzCar::ModelToDraw() const {
    if (health == 0.0f && !ghost) return wreckModel;
    if (chassisModels.empty()) return nullptr;
    if (health <= 0.75f * maxHealth && chassisModels.size() >= 2) return chassisModels[1];
    return chassisModels[0];
}

float vzCar::DoorSwing() const {
    float swing = std::sin(kPi * fade);
    if (passengerDoorLength > 0.0f)
        swing = std::max(swing, std::sin(kPi * std::min(1.0f, passengerDoorTime / passengerDoorLength)));
    return swing;
}

void vzCar::SetPassenger(int32_t handle, float doorLength) {
    passenger = handle;
    passengerDoorTime = 0.0f;
    passengerDoorLength = std::isfinite(doorLength) ? std::max(0.0f, doorLength) : 0.0f;
}

// -- Visibility ---------------------------------------------------------------------------------

void vzCar::OnVisTest(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(carmsg::VisTest))) return;
    auto* test = static_cast<carmsg::VisTest*>(payload);
    const bool gameCamera = IsGameCamera(test->camera);
    bool visible = true;
    // 1.-2. Hidden, or the followed car seen from inside.
    vzGameMLP* game = GameModule();
    bool inside = false;
    // The game camera follows the car itself or the player driving it.
    const int32_t followed = game != nullptr && game->camera != nullptr ? game->camera->target : 0;
    if (followed != 0 && (followed == id || (player != nullptr && followed == player->id))) {
        const int32_t mode = game->camera->mode;
        inside = mode >= 0 && mode < kCarCameraSetups && definition->cameras[mode].rigidMount != 0;
    }
    if (hidden || inside) {
        visible = false;
    } else if (test->camera != nullptr) {
        // 3. Distance and frustum.
        const vzBox bounds = GetBounds();
        const float reach = bounds.halfExtents.Length() + 3000.0f;
        if ((bounds.centre - test->camera->Position()).LengthSquared() > reach * reach ||
            !test->camera->frustum.IsBoxVisible(bounds))
            visible = false;
    }
    if (visible && gameCamera && health != 0.0f) {
        // 4. The shadow quad under the wheels.
        vzMatrix m;
        GetBodyMatrix(m, true);
        const vzMatrix inverse = MatrixTranspose3x3(m);
        const vzVec3 origin{m.m[3][0], m.m[3][1], m.m[3][2]};
        vzVec3 corners[4];
        for (int32_t i = 0; i < 4; ++i) {
            const vzCarWheel& w = wheels[i];
            const vzVec3 p = w.sphere->GetPosition() - vzVec3{0.0f, w.sphere->GetRadius() - 0.25f, 0.0f};
            vzVec3 local = (p - origin).Transform(inverse);
            float cx = Sign(local.x) * definition->boxHalfExtents.x + definition->boxCentre.x;
            float cz = Sign(local.z) * definition->boxHalfExtents.z + definition->boxCentre.z;
            const float push = 0.1f * std::min(std::fabs(cx), std::fabs(cz));
            cx += Sign(cx) * push;
            cz += Sign(cz) * push;
            vzVec3 corner = vzVec3{cx, local.y, cz}.Transform(m);
            if (vzViewRay* ray = ViewRay(); w.contactAge > 0.05f && ray != nullptr) {
                ray->ray.Set(corner, {0.0f, -1.0f, 0.0f});
                vzVec3 hit;
                if (ray->CastAt(1000.0f, hit)) corner = hit;
            }
            corner.y += 1.0f;
            corners[i] = corner;
        }
        if (vzCarShadow* shadow = CarShadowRenderer()) shadow->AddQuad(corners);
        // 5. Flares only on the undamaged car.
        const bool intact = !chassisModels.empty() && currentModel == chassisModels[0];
        auto place = [&m, intact](std::vector<vzCarFlare>& flares, const std::vector<vzVehicleLight>& points) {
            for (vzCarFlare& f : flares) {
                f.visible = intact && f.mount >= 0 && static_cast<size_t>(f.mount) < points.size();
                if (!f.visible) continue;
                f.position = points[static_cast<size_t>(f.mount)].position.Transform(m) + vzVec3{0, 1, 0};
                if (f.particle != nullptr && HaloParticleAlive(f)) {
                    f.particle->position = f.position;
                    f.particle->flags |= vzParticle::FlagVisible | vzParticle::FlagDrawOnce;
                }
            }
        };
        place(headlightFlares, definition->headlights);
        place(rearLightFlares, definition->brakeLights);
        place(reverseLightFlares, definition->reverseLights);
    }
    if (gameCamera) {
        effectsOn = visible ? 1 : 0;
        mainCameraVisible = visible ? 1 : 0;
    }
    test->visible = visible ? 1 : 0;
}

// -- Flares -------------------------------------------------------------------------------------

void vzCar::UpdateFlares(float dt) {
    vzGameMLP* game = GameModule();
    const vzVec3 z = carmath::Rotate({0.0f, 0.0f, 1.0f}, body->GetOrientation());
    vzVec3 c{0.0f, 0.0f, 1.0f};
    vzVec3 eye;
    if (game != nullptr && game->camera != nullptr) {
        c = carmath::Rotate({0.0f, 0.0f, 1.0f}, game->camera->orientation);
        eye = game->camera->Position();
    }
    const float facing = vzVec3::Dot(z, c);
    auto step = [dt, &eye](vzCarFlare& f, float d, float scale, bool rising) {
        const float k = std::sqrt(std::max(d, 0.0f)) *
                        std::clamp((f.position - eye).LengthSquared() * 0.00001f, 1.5f, 6.0f) * scale;
        f.intensity = std::clamp(f.intensity + (rising ? 10.0f * dt : -5.0f * dt), 0.0f, 1.0f);
        f.size = 10.0f * k;
        if (f.particle != nullptr && HaloParticleAlive(f)) {
            // The halos draw additively: the intensity scales the glow.
            f.particle->colour = vzColour{f.intensity, f.intensity, f.intensity, f.intensity};
            f.particle->SetQuad(-5.0f * k, -5.0f * k, f.size, f.size);
        }
    };
    for (vzCarFlare& f : headlightFlares) step(f, -facing - 0.33f, 1.0f, lightsOn != 0);
    brakeGlow = Lerp(brakeGlow, std::clamp(brake, 0.75f, 1.0f), 2.0f * dt);
    for (vzCarFlare& f : rearLightFlares) step(f, facing - 0.33f, brakeGlow, lightsOn != 0 || brake > 0.1f);
    for (vzCarFlare& f : reverseLightFlares) step(f, facing - 0.33f, 1.0f, gear == -1);
}

float NameTagAlpha(float distance) {
    if (!(distance < 2000.0f)) return 0.0f;
    return Lerp(1.0f, 0.0f, (distance - 1500.0f) * 0.002f);
}

vzVec2 NameTagPlace(const vzVec2& projected, float width, float lineHeight) {
    return {projected.x - width * 0.5f, projected.y - 50.0f + lineHeight};
}

// -- Drawing ------------------------------------------------------------------------------------

void vzCar::OnRender(vzRenderInfo* info, int32_t size, uint32_t) {
    if (info == nullptr || size < static_cast<int32_t>(sizeof(vzRenderInfo))) return;
    vzModelInstance* model = ModelToDraw();
    if (model == nullptr) return;
    vzGameMLP* game = GameModule();
    // 2. The name tag of a remote player's car.
    if (info->pass == kNameTagPass && game != nullptr && game->IsNetworkClient() && !nameTag.empty() &&
        info->camera != nullptr && !(CarHooks().isLocalPlayerCar && CarHooks().isLocalPlayerCar(this))) {
        const float alpha = NameTagAlpha((body->GetPosition() - info->camera->Position()).Length());
        vzSpriteRenderer* sprites = Engine().spriteRenderer;
        vzFont* font = Engine().defaultFont;
        if (alpha > 0.0f && sprites != nullptr && font != nullptr) {
            const vzVec2 at =
                NameTagPlace(info->camera->Project(body->GetPosition()), MeasureText(font, nameTag), FontHeight(font));
            sprites->DrawText(nameTag, font, AlignTop | AlignLeft, at, AlignTop | AlignLeft,
                              vzColour{1.0f, 1.0f, 1.0f, alpha}, SpriteShaderAlpha, false);
        }
    }
    // 3. Only in the passes the model draws in.
    if ((model->Update(info->style) & info->mask) == 0) return;
    const int32_t fader = model->Declare(u"BoostFader", kShaderVarFloat, false);
    model->SetFloat(fader, boost ? boost->screenValue : 0.0f);
    // 4. A new model gets its own body parts.
    if (model != currentModel) {
        RebuildDamageParts(model);
        currentModel = model;
        PlaceDamageParts();
    }
    // 5.-6.
    vzMatrix m;
    GetBodyMatrix(m, true);
    m.m[3][1] += 1.0f;
    for (vzMeshNode& node : model->nodes) {
        const vzString upper = UpperCase(node.name);
        for (int32_t k = 1; k <= 4; ++k) {
            if (upper != Format("WHEEL_%d", k)) continue;
            vzMatrix w;
            WheelMatrix(w, k - 1);
            node.position = {w.m[3][0], w.m[3][1], w.m[3][2]};
            node.rotation = carmath::Normalised(QuaternionFromMatrix(w));
        }
        if (upper.compare(0, 4, u"DOOR") == 0) node.rotation = carmath::RotationY(-DoorSwing());
    }
    // 7.-8.
    model->Draw(m, info->pass, info->style);
    if (driverModel != nullptr) {
        vzMatrix d;
        d.m[3][0] = definition->driverPoint.x;
        d.m[3][1] = definition->driverPoint.y;
        d.m[3][2] = definition->driverPoint.z;
        driverModel->Draw(d * m, info->pass, info->style);
    }
}

// -- The headlight projector --------------------------------------------------------------------

int32_t& CarLightDetail() {
    static int32_t detail = 1;
    return detail;
}

namespace {

// The one shadow map of every car light: made by the first light that needs it, kept while any
// light lives (for the device it was made on).
struct SharedShadowMap {
    vzVideo* video = nullptr;
    vzTexture* target = nullptr;
    vzDepthStencil* depth = nullptr;
    int32_t users = 0;

    void Release() {
        delete depth;
        delete target;
        depth = nullptr;
        target = nullptr;
        video = nullptr;
    }
};

SharedShadowMap& ShadowMap() {
    static SharedShadowMap map;
    return map;
}

// The shared map on this device, made on first use; false when the device cannot make one.
bool EnsureShadowMap(vzVideo* video) {
    SharedShadowMap& map = ShadowMap();
    if (map.video != video) map.Release();
    if (map.target != nullptr && map.depth != nullptr) return true;
    map.Release();
    vzTextureDesc desc;
    desc.width = desc.allocWidth = vzCarLight::kShadowMapSize;
    desc.height = desc.allocHeight = vzCarLight::kShadowMapSize;
    desc.mipLevels = 1;
    desc.format = kPixelA8R8G8B8;
    desc.renderTarget = 1;
    // A texture that is drawn into: the lit pass samples it as "LightMap" (a bare render
    // surface could be drawn into but never sampled).
    map.target = video->CreateTexture(desc);
    if (map.target != nullptr)
        map.depth = video->CreateDepthStencil(desc.width, desc.height, kPixelD24S8, true, map.target);
    if (map.target == nullptr || map.depth == nullptr) {
        map.Release();
        return false;
    }
    map.target->name = u"ShadowMap";
    map.video = video;
    return true;
}

// Whether the light's view holds anything to light: a static batch or a drawn entity.
bool AnythingLit(const vzVisibleSet& set) {
    if (!set.entities.empty()) return true;
    for (const vzBatch& batch : set.batches)
        if (batch.indexCount > 0 || !batch.entries.empty()) return true;
    return false;
}

}  // namespace

vzCarLight::vzCarLight(vzCar* owner) : car(owner) {
    VZ_ON(msg::vzRender, OnRender);
    ++ShadowMap().users;
    techniques[0] = StyleIdFromName(u"GenShadow");
    techniques[1] = StyleIdFromName(u"CarLight");
    techniques[2] = StyleIdFromName(u"CarLightSimple");
    if (vzVideo* video = Engine().video) {
        lightTexture = video->GetTexture(u"CarLight.VZT");
        fadeTexture = video->GetTexture(u"CarLightFade.VZT");
    }
    lightCamera.SetNearClip(kNear);
    lightCamera.SetFarClip(kFar);
    lightCamera.SetViewport({0, 0, kViewportSize, kViewportSize});
}

vzCarLight::~vzCarLight() {
    SafeDelete(lightTexture);
    SafeDelete(fadeTexture);
    if (--ShadowMap().users == 0) ShadowMap().Release();
    if (car != nullptr && car->headlight == this) car->headlight = nullptr;
}

void vzCarLight::Follow() {
    if (car == nullptr) return;
    const auto& lights = car->definition->headlights;
    vzVec3 mean;
    for (const vzVehicleLight& l : lights) mean += l.position;
    if (!lights.empty()) mean *= 1.0f / static_cast<float>(lights.size());
    const vzMatrix m = car->body->GetTransform();
    position = vzVec3{mean.x, mean.y, 0.0f}.Transform(m);
    rotation = car->body->GetOrientation();
    cone = kCone;
    on = (car->lightsOn && !car->chassisModels.empty() && car->currentModel == car->chassisModels[0]) ? 1 : 0;
}

bool vzCarLight::Draws(const vzRenderInfo& info, bool& withShadow) const {
    withShadow = false;
    if (info.pass != kLightPass || info.style != 0 || !on || car == nullptr) return false;
    const int32_t detail = CarLightDetail();
    if (detail <= 0) return false;
    // Shadow maps need the device's hardware transform (its second capability bit).
    vzVideo* video = Engine().video;
    if (video == nullptr || (video->flags & vzVideo::FlagHardwareFixedFunction) == 0) return false;
    const bool local = CarHooks().isLocalPlayerCar && CarHooks().isLocalPlayerCar(car);
    if (detail < 3 && !local) return false;
    withShadow = detail >= 2;
    return true;
}

void vzCarLight::OnRender(vzRenderInfo* info, int32_t size, uint32_t) {
    if (info == nullptr || size < static_cast<int32_t>(sizeof(vzRenderInfo))) return;
    bool withShadow = false;
    if (!Draws(*info, withShadow)) return;
    // 2. The light's camera. A camera keeps the inverse of the way it faces, as the game's cameras
    // do; the light faces the way the body does, so its camera takes the body rotation's inverse
    // (taken as it is, the beam turns against the car: a right turn swings it to the left, and a
    // right angle lays it behind the car).
    const vzQuat inverse = rotation.Conjugate();
    lightCamera.SetPosition(position);
    lightCamera.SetRotation(inverse.x, inverse.y, inverse.z, inverse.w);
    lightCamera.SetFOV(cone);
    lightCamera.Update();
    // 3. The lit sets, then the variables.
    vzWorld* world = GameWorld();
    if (world == nullptr) return;
    // The car is hidden from its own light before the light's view is filled: the light sits
    // inside its body, which would otherwise cover the whole shadow map (and swallow the beam).
    const uint8_t wasHidden = car->hidden;
    car->hidden = 1;
    world->VisibilityPrePass(&lightCamera, lightSet);
    if (!AnythingLit(lightSet)) {
        car->hidden = wasHidden;
        return;
    }
    shadowMatrix = lightCamera.view * lightCamera.projection;
    vzMatrix bias;
    bias.m[0][0] = 0.5f;
    bias.m[1][1] = -0.5f;
    bias.m[3][0] = 0.5f + 1.0f / 1024.0f;
    bias.m[3][1] = 0.5f + 1.0f / 1024.0f;
    shadowAdjustment = shadowMatrix * bias;
    rangeScale = 1.0f / kFar;
    // The world's shaders read the light's variables from the world's block, matrices transposed
    // as the block hands every matrix to the shaders (as "View" and "Proj" are). The block keeps
    // pointers, so the transposes live in the light.
    shadowMatrix.Transpose(shaderShadowMatrix_);
    shadowAdjustment.Transpose(shaderShadowAdjustment_);
    world->SetMatrix(world->Declare(u"ShadowMatrix", kShaderVarMatrix, false), &shaderShadowMatrix_.m[0][0]);
    world->SetMatrix(world->Declare(u"ShadowAdjustment", kShaderVarMatrix, false), &shaderShadowAdjustment_.m[0][0]);
    world->SetFloat(world->Declare(u"RangeScale", kShaderVarFloat, false), rangeScale);
    vzVideo* video = Engine().video;
    // 3. The depths seen from the light, into the shared map cleared to white.
    if (withShadow && !EnsureShadowMap(video)) withShadow = false;
    if (withShadow) {
        video->PushRenderTarget(ShadowMap().target);
        video->PushDepthStencil(ShadowMap().depth);
        video->Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, vzColour{1.0f, 1.0f, 1.0f, 1.0f}, 1.0f, 0);
        vzRenderInfo shadowInfo = *info;
        shadowInfo.camera = &lightCamera;
        shadowInfo.style = static_cast<uint32_t>(techniques[0]);
        world->RenderPass(shadowInfo, lightSet);
        video->PopDepthStencil();
        video->PopRenderTarget();
    }
    // 4. The lit world again from the game camera with the light's textures.
    world->SetTexture(world->Declare(u"CarLight", kShaderVarTexture, false), lightTexture);
    world->SetTexture(world->Declare(u"CarLightFade", kShaderVarTexture, false), fadeTexture);
    world->SetTexture(world->Declare(u"LightMap", kShaderVarTexture, false), withShadow ? ShadowMap().target : nullptr);
    vzRenderInfo litInfo = *info;
    litInfo.style = static_cast<uint32_t>(techniques[withShadow ? 1 : 2]);
    world->RenderPass(litInfo, lightSet);
    ++draws;
    car->hidden = wasHidden;
}
