// The drop-off node: passenger registry, fare forwarding, visibility through its passengers and
// its model and minimap icon.
#include "game/taxi/dropoff.h"

#include <algorithm>

#include "engine/core/language.h"
#include "engine/main/engine.h"
#include "engine/render/camera.h"
#include "engine/render/model_instance.h"
#include "engine/render/texture.h"
#include "engine/render/video.h"
#include "engine/ui/sprite_renderer.h"
#include "game/effects/detector.h"
#include "game/effects/entity_messages.h"
#include "game/taxi/passenger_events.h"
#include "game/vehicles/car_payloads.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "game/world/visibility_grid.h"
#include "game/world/world.h"

namespace {

// Answers messages for a taxi destination and draws it. Passengers register and sign off by
// handle, and that list decides visibility: the visibility test asks them in turn until one wants
// the place shown. For the main camera it stores the result in visible, which OnRender reads
// before drawing the model. Triggering makes the model and loads the icon texture, so no icon
// appears until a trigger has found a video object. One position serves the orientation replies,
// the model's matrix and the minimap icon.
bool FromMainCamera(const vzCamera* camera) {
    vzGameMLP* game = GameModule();
    // The upcast makes both sides vzCamera pointers, so this compares identity; without a game
    // module or camera, nothing counts as the main camera.
    return game != nullptr && game->camera != nullptr && camera == static_cast<const vzCamera*>(game->camera);
}

}  // namespace

vzDropoff::vzDropoff() {
    // vzTriggerMessage is not bound here: the base class takes it and reaches this node through
    // the virtual Trigger.
    VZ_ON(msg::vzGetName, OnGetName);
    VZ_ON(msg::vzGiveCash, OnGiveCash);
    VZ_ON(msg::vzAddPassenger, OnAddPassenger);
    VZ_ON(msg::vzDelPassenger, OnDelPassenger);
    VZ_ON(msg::vzOrientation, OnOrientation);
    VZ_ON(msg::vzGetTriggerTarget, OnGetTarget);
    VZ_ON(msg::vzVisTest, OnVisTest);
    VZ_ON(msg::vzRender, OnRender);
    VZ_ON(msg::vzTriggerRender, OnTriggerRender);
}

// Defaulted here because the header only forward-declares vzModelInstance and vzTexture, and
// unique_ptr needs the complete types to delete them.
vzDropoff::~vzDropoff() = default;

void vzDropoff::Trigger(int32_t activator) {
    // Enabled or not: a drop-off shows itself to the passengers heading for it.
    MirrorTriggerToClients(this, activator);
    EnsureModel();
    vzVideo* video = Engine().video;
    // With no video object the texture stays null and a later trigger tries again.
    if (!hudTexture && video != nullptr) hudTexture.reset(video->GetTexture(hudName));
}

void vzDropoff::EnsureModel() {
    // The model keeps the name it was built from; changing modelName afterwards does not rebuild
    // it.
    if (model) return;
    // A refused name shows the placeholder model.
    model = std::make_unique<vzModelInstance>(MissionFileNameAllowed(modelName, "model") ? modelName : vzString(),
                                              vzString());
    model->SetParent(GameWorld());
}

void vzDropoff::SaveFields(vzSerialWriter& w) {
    // LoadFields reads in exactly this order, so a field added or moved here must change there
    // too.
    w.WriteVec3(position);
    w.WriteQuat(rotation);
    w.WriteInt(name);
    w.WriteString(modelName);
    w.WriteFloat(fareScale);
    // The count includes handles that lead to no node, so the loop must write one reference per
    // entry, null or not.
    w.WriteInt(static_cast<int32_t>(failureTargets.size()));
    for (int32_t handle : failureTargets) w.WriteObjectRef(handle);
}

void vzDropoff::LoadFields(vzSerialReader& r) {
    position = r.ReadVec3();
    rotation = r.ReadQuat();
    name = r.ReadInt();
    modelName = r.ReadString();
    fareScale = r.ReadFloat();
    const int32_t count = r.ReadCount(4);
    failureTargets.resize(static_cast<size_t>(count));
    for (int32_t& handle : failureTargets) handle = r.ReadObjectRef();
}

void vzDropoff::OnGetName(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzNameQuery))) return;
    auto* query = static_cast<vzNameQuery*>(payload);
    if (query->text == nullptr) return;
    // A key without text yields an empty string, so the asker's old content is overwritten either
    // way.
    const vzString* text = vzLanguages::Instance().Get(name);
    *query->text = text != nullptr ? *text : vzString();
}

void vzDropoff::OnGiveCash(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(carmsg::GiveCash)) || scene == nullptr) return;
    const auto* give = static_cast<const carmsg::GiveCash*>(payload);
    vzObject* payee = scene->Find(give->payee);
    if (payee == nullptr) return;
    // The scaled fare goes out in a copy, leaving the sender's payload unchanged: 10 at a
    // fareScale of 1.5 pays 15.
    carmsg::GiveCash scaled{give->amount * fareScale, give->payee};
    payee->HandleMessage(msg::vzGiveCash.id, &scaled, static_cast<int32_t>(sizeof(scaled)), 0);
}

void vzDropoff::OnAddPassenger(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzAddPassengerQuery))) return;
    auto* query = static_cast<vzAddPassengerQuery*>(payload);
    passengers.push_back(query->passenger);
    // Both lists are copied over whatever the asker held; a null pointer skips that list but the
    // passenger is still registered.
    if (query->delivery != nullptr) *query->delivery = links;
    if (query->failure != nullptr) *query->failure = failureTargets;
}

void vzDropoff::OnDelPassenger(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < 4) return;
    const int32_t handle = *static_cast<const int32_t*>(payload);
    // Removes every entry equal to the handle, so a passenger registered twice is gone after one
    // message.
    std::erase(passengers, handle);
}

void vzDropoff::OnOrientation(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzOrientation))) return;
    auto* record = static_cast<vzOrientation*>(payload);
    record->position = position;
    record->rotation = rotation;
}

void vzDropoff::OnGetTarget(void* payload) {
    if (payload != nullptr) static_cast<std::vector<int32_t>*>(payload)->push_back(id);
}

void vzDropoff::OnVisTest(vzVisTestInfo* info) {
    if (info == nullptr) return;
    for (int32_t handle : passengers) {
        vzObject* passenger = scene != nullptr ? scene->Find(handle) : nullptr;
        // Handles of passengers that no longer exist stay in the list and are passed over.
        if (passenger == nullptr) continue;
        uint8_t wanted = 0;
        passenger->HandleMessage(msg::vzPassengerData.id, &wanted, 1, 0);
        // wanted starts at 0, so a passenger that leaves the byte alone counts as not wanting the
        // drop-off shown.
        if (wanted != 1) continue;
        bool seen = false;
        if (model && info->camera != nullptr) {
            vzMatrix world;
            world.FromQuatAndPosition(rotation, position);
            vzBox box;
            // The model's box is moved to the drop-off's place first, because the frustum test
            // needs it in world space.
            TransformBox(model->box, world, box);
            seen = info->camera->frustum.IsBoxVisible(box);
        }
        info->visible = seen ? 1 : 0;
        // For the main camera the frustum result moves to visible and the node reports itself
        // visible regardless, so that a model out of view does not also suppress the minimap icon
        // drawn in OnRender.
        if (FromMainCamera(info->camera)) {
            visible = info->visible;
            info->visible = 1;
        }
        // The first passenger that wants it shown settles the answer; the rest are not asked.
        return;
    }
    info->visible = 0;
}

// Dereferences model unchecked: callers must test it, as OnRender does, or call EnsureModel first.
void vzDropoff::DrawModel(int32_t pass, uint32_t style) {
    vzMatrix world;
    world.FromQuatAndPosition(rotation, position);
    model->Render(&world, pass, style);
}

void vzDropoff::OnRender(vzRenderInfo* info) {
    if (info == nullptr) return;
    if (model && visible) DrawModel(info->pass, info->style);
    vzGameMLP* game = GameModule();
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    if (game == nullptr || game->scriptGame == nullptr || !game->scriptGame->hudVisible || info->pass != kMinimapPass ||
        !hudTexture || sprites == nullptr)
        return;
    // The icon is centred on the map point: a 32 by 32 texture at (100, 200) has its corner at
    // (84, 184).
    const vzVec2 at = game->WorldToMinimap(position);
    const vzVec2 size = hudTexture->GetImageSize();
    vzShader* shader = game->scriptGame->mapShader;
    sprites->SetVirtualSize(800.0f, 600.0f);
    sprites->DrawSpriteAt(hudTexture.get(), vzRect{0.0f, 0.0f, size.x, size.y},
                          vzVec2{at.x - size.x * 0.5f, at.y - size.y * 0.5f}, vzColour{1.0f, 1.0f, 1.0f, 1.0f},
                          shader != nullptr ? shader : SpriteShaderAlpha);
    sprites->ResetScale();
}

void vzDropoff::OnTriggerRender(vzRenderInfo* info) {
    if (info == nullptr) return;
    // This path can run before any trigger, so it makes the model itself, and it draws without
    // consulting visible.
    EnsureModel();
    DrawModel(info->pass, info->style);
}
