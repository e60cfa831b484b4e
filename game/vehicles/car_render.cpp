// How the car shows itself: its visibility answer (with the shadow quad and the flare places),
// its drawing (model by damage, wheels, the driver's door, the driver, the name tag), the light
// flares' step, its body and wheel matrices, and the headlight projector vzCarLight.
#include <algorithm>
#include <cmath>

#include "engine/main/engine.h"
#include "engine/main/ui_draw.h"
#include "engine/render/model_instance.h"
#include "engine/render/video.h"
#include "engine/ui/sprite_renderer.h"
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

// -- Visibility ---------------------------------------------------------------------------------

void vzCar::OnVisTest(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(carmsg::VisTest))) return;
    auto* test = static_cast<carmsg::VisTest*>(payload);
    const bool gameCamera = IsGameCamera(test->camera);
    bool visible = true;
    // 1.-2. Hidden, or the followed car seen from inside.
    vzGameMLP* game = GameModule();
    bool inside = false;
    if (game != nullptr && game->camera != nullptr && game->camera->target == id && id != 0) {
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
            vzVec3 hit;
            if (w.contactAge > 0.05f && CarHooks().castDown && CarHooks().castDown(corner, 1000.0f, hit)) corner = hit;
            corner.y += 1.0f;
            corners[i] = corner;
        }
        if (CarHooks().addShadowQuad) CarHooks().addShadowQuad(corners);
        // 5. Flares only on the undamaged car.
        const bool intact = !chassisModels.empty() && currentModel == chassisModels[0];
        auto place = [this, &m, intact](std::vector<vzCarFlare>& flares, const std::vector<vzVehicleLight>& points) {
            for (vzCarFlare& f : flares) {
                f.visible = intact && f.mount >= 0 && static_cast<size_t>(f.mount) < points.size();
                if (f.visible)
                    f.position = points[static_cast<size_t>(f.mount)].position.Transform(m) + vzVec3{0, 1, 0};
            }
        };
        place(headlightFlares, definition->headlights);
        place(rearLightFlares, definition->brakeLights);
        place(reverseLightFlares, definition->reverseLights);
    }
    if (gameCamera) effectsOn = visible ? 1 : 0;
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
            vzVec2 at = info->camera->Project(body->GetPosition());
            at.y -= 50.0f;
            at.x -= MeasureText(font, nameTag) * 0.5f;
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
        if (upper.compare(0, 4, u"DOOR") == 0) node.rotation = carmath::RotationY(-std::sin(kPi * fade));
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

vzCarLight::vzCarLight(vzCar* owner) : car(owner) {
    VZ_ON(msg::vzRender, OnRender);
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
    const bool local = CarHooks().isLocalPlayerCar && CarHooks().isLocalPlayerCar(car);
    if (detail < 3 && !local) return false;
    withShadow = detail >= 2;
    return true;
}

void vzCarLight::OnRender(vzRenderInfo* info, int32_t size, uint32_t) {
    if (info == nullptr || size < static_cast<int32_t>(sizeof(vzRenderInfo))) return;
    bool withShadow = false;
    if (!Draws(*info, withShadow)) return;
    // 2. The light's camera.
    lightCamera.SetPosition(position);
    lightCamera.SetRotation(rotation.x, rotation.y, rotation.z, rotation.w);
    lightCamera.SetFOV(cone);
    lightCamera.Update();
    // 3. The lit sets, then the variables.
    vzWorld* world = GameWorld();
    if (world == nullptr) return;
    world->VisibilityPrePass(&lightCamera, lightSet);
    if (lightSet.entities.empty()) return;
    car->hidden = 1;
    shadowMatrix = lightCamera.view * lightCamera.projection;
    vzMatrix bias;
    bias.m[0][0] = 0.5f;
    bias.m[1][1] = -0.5f;
    bias.m[3][0] = 0.5f + 1.0f / 1024.0f;
    bias.m[3][1] = 0.5f + 1.0f / 1024.0f;
    shadowAdjustment = shadowMatrix * bias;
    rangeScale = 1.0f / kFar;
    // stand-in: the shared 512 x 512 "ShadowMap" target is filled with "GenShadow" and the lit
    // world is drawn again with "CarLight" or "CarLightSimple" and the "CarLight",
    // "CarLightFade" and "LightMap" textures by the static world renderer once it lands.
    ++draws;
    car->hidden = 0;
}
