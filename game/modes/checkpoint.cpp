// The checkpoint node: assignment to cars, the pass test of each step, the announcement, the
// model and minimap icon, and the helpers the race nodes share.
#include "game/modes/checkpoint.h"

#include <algorithm>
#include <cstring>

#include "engine/audio/audio.h"
#include "engine/core/language.h"
#include "engine/main/engine.h"
#include "engine/net/net_frame.h"
#include "engine/render/model_instance.h"
#include "engine/render/texture.h"
#include "engine/render/video.h"
#include "engine/ui/font.h"
#include "engine/ui/sprite_renderer.h"
#include "game/effects/entity_messages.h"
#include "game/modes/race_services.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_hooks.h"
#include "game/vehicles/car_payloads.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"

namespace {

// The announcement of a pass.
constexpr int32_t kPassText = 60050;

// The game's fonts by point size: the HUD fonts are the fourth to the ninth (game_mlp.cpp).
struct HudFontSlot {
    int32_t points;
    int32_t index;
};
constexpr HudFontSlot kHudFonts[] = {{22, 3}, {10, 4}, {9, 5}, {27, 6}, {19, 7}, {45, 8}};

// The payload is just the car's handle in little-endian form, addressed to this node's id;
// OnAddCheckpoint and OnDelCheckpoint decode the same layout, so both sides must change together.
// Without a server router nothing is sent.
void SendToPeers(vzObject* node, int32_t messageId, int32_t car) {
    vzGameMLP* game = GameModule();
    if (game == nullptr || game->netServerRouter == nullptr) return;
    uint8_t wire[kTriggerCheckpointBytes];
    WriteInt32LE(wire, car);
    game->netServerRouter->Send(node->id, messageId, wire, sizeof(wire), 0);
}

}  // namespace

// An unfilled hook counts as "not the local car", so the race nodes also run where the driver
// links were never installed.
bool IsLocalPlayerCar(vzCar* car) {
    return car != nullptr && CarHooks().isLocalPlayerCar && CarHooks().isLocalPlayerCar(car);
}

// Sizes match exactly: 45 gives fonts[8], while 44 gives null. A font list too short for the slot
// gives null as well, so callers must test the result.
vzFont* HudFont(int32_t points) {
    vzGameMLP* game = GameModule();
    if (game == nullptr) return nullptr;
    for (const HudFontSlot& slot : kHudFonts)
        if (slot.points == points && slot.index < static_cast<int32_t>(game->fonts.size()))
            return game->fonts[slot.index];
    return nullptr;
}

// A key without a text yields an empty string, so callers can measure and draw the result without
// a null test.
vzString RaceText(int32_t key) {
    const vzString* text = vzLanguages::Instance().Get(key);
    return text != nullptr ? *text : vzString();
}

void PlayRaceSound(const vzString& name) {
    if (vzAudio* audio = Audio()) audio->PlaySound2D(name, EffectsVolume(), nullptr);
}

// -- The node -----------------------------------------------------------------------------------

vzCheckpoint::vzCheckpoint() {
    VZ_ON(msg::vzGetTriggerTarget, OnGetTarget);
    VZ_ON(msg::vzOrientation, OnOrientation);
    VZ_ON(msg::vzTriggerAlternateMessage, OnAlternateTrigger);
    VZ_ON(msg::vzUpdate, OnUpdate);
    VZ_ON(msg::vzRender, OnRender);
    VZ_ON(msg::vzTriggerRender, OnTriggerRender);
    VZ_ON(msg::vzTriggerAddCheckpoint, OnAddCheckpoint);
    VZ_ON(msg::vzTriggerDelCheckpoint, OnDelCheckpoint);
}

vzCheckpoint::~vzCheckpoint() = default;

// The order and width of these writes are the stored format. LoadFields reads them back in the
// same sequence, so a field added or moved here must change there too.
void vzCheckpoint::SaveFields(vzSerialWriter& w) {
    w.WriteVec3(position);
    w.WriteQuat(rotation);
    w.WriteString(meshName);
    w.WriteString(soundName);
    w.WriteString(hudName);
    w.WriteByte(alwaysVisible);
    w.WriteByte(hidden);
    w.WriteByte(silent);
    w.WriteFloat(time);
    w.WriteRefList(alternateLinks);
}

void vzCheckpoint::LoadFields(vzSerialReader& r) {
    position = r.ReadVec3();
    rotation = r.ReadQuat();
    meshName = r.ReadString();
    soundName = r.ReadString();
    hudName = r.ReadString();
    alwaysVisible = r.ReadByte();
    hidden = r.ReadByte();
    silent = r.ReadByte();
    // Older data ends after the three flag bytes. Reading on would run past this node's fields, so
    // time and alternateLinks keep the values they already have.
    if (r.dataVersion <= kOldDataVersion) return;
    time = r.ReadFloat();
    alternateLinks.clear();
    r.ReadRefList(alternateLinks);
}

// Can be called repeatedly: what already exists is kept. Until it has run, PassRadius is 0 and
// DrawModel draws nothing, so a checkpoint in use needs it.
void vzCheckpoint::EnsureModel() {
    if (!model) {
        // A refused name shows the placeholder model.
        model = std::make_unique<vzModelInstance>(MissionFileNameAllowed(meshName, "model") ? meshName : vzString(),
                                                  vzString());
        model->SetParent(GameWorld());
    }
    vzVideo* video = Engine().video;
    // Tested apart from the model, so an icon that could not be made earlier, for example because
    // there was no video yet, is tried again on the next call.
    if (!hudIcon && video != nullptr && MissionFileNameAllowed(hudName, "image"))
        hudIcon.reset(video->GetTexture(hudName));
}

float vzCheckpoint::PassRadius() const {
    // A radius of 0 means the checkpoint cannot be passed, because OnUpdate rejects distances
    // equal to or above the radius.
    if (!model) return 0.0f;
    const vzVec3& e = model->box.halfExtents;
    // A model without a mesh has an inverted box: no sphere, rather than one that holds the city.
    if (e.x < 0.0f || e.z < 0.0f) return 0.0f;
    // Twice the horizontal half diagonal, with the height ignored: half extents of 3 and 4 give 2
    // * 5 = 10.
    return 2.0f * std::sqrt(e.x * e.x + e.z * e.z);
}

// The timer runs down from 1 to 0, so the first branch is the fade-in and the second the fade-out:
// 0.95 gives 0.5, 0.8 gives 1 and 0.375 gives 0.5.
float vzCheckpoint::AnnounceAlpha(float t) {
    if (t > 0.9f) return 1.0f - (t - 0.9f) * 10.0f;
    if (t < 0.75f) return t * 1.3333334f;
    return 1.0f;
}

// A car may hold several entries here, one for each time it must pass. At the limit the call does
// nothing and the car is not told either. The entry is kept even when the car is not found in the
// scene.
void vzCheckpoint::Assign(int32_t car) {
    if (static_cast<size_t>(std::count(assignedCars.begin(), assignedCars.end(), car)) >= kMaxEntriesPerCar) return;
    assignedCars.push_back(car);
    carmsg::AddCheckpoint add;
    add.handle = id;
    add.bonus = time;
    if (vzObject* object = scene != nullptr ? scene->Find(car) : nullptr)
        object->HandleMessage(msg::vzAddCheckpoint.id, &add, sizeof(add), 0);
}

// Removes a single entry; others of the same car stay. The index must be valid. The handle is
// copied out before the erase, and the list is already shortened when the car hears of it.
void vzCheckpoint::Withdraw(size_t index) {
    const int32_t car = assignedCars[index];
    assignedCars.erase(assignedCars.begin() + static_cast<std::ptrdiff_t>(index));
    int32_t self = id;
    if (vzObject* object = scene != nullptr ? scene->Find(car) : nullptr)
        object->HandleMessage(msg::vzDelCheckpoint.id, &self, sizeof(self), 0);
}

// While announceArmed is 0 a call shows and plays nothing and just arms the node. Once armed, a
// pass by the local player's car starts the text and the sound; another car's pass leaves the
// timer alone.
void vzCheckpoint::Announce(int32_t car) {
    if (announceArmed != 0 && IsLocalPlayerCar(FindCar(scene, car))) {
        announceTimer = 1.0f;
        if (MissionFileNameAllowed(soundName, "sound")) PlayRaceSound(soundName);
    } else {
        announceArmed = 1;
    }
}

void vzCheckpoint::Trigger(int32_t activator) {
    if (!enabled) return;
    // Made before the cars are assigned, since the pass test takes its radius from the model's
    // box.
    EnsureModel();
    std::vector<int32_t> cars;
    SendGetTriggerTarget(scene, activator, cars);
    for (int32_t car : cars) {
        SendToPeers(this, msg::vzTriggerAddCheckpoint.id, car);
        Assign(car);
    }
}

// Answers just while a pass is being handled. Nodes fired by the pass can thereby learn which car
// caused it; at other times the caller's list stays as it was.
void vzCheckpoint::OnGetTarget(void* payload) {
    if (payload != nullptr && passingCar != 0) static_cast<std::vector<int32_t>*>(payload)->push_back(passingCar);
}

void vzCheckpoint::OnOrientation(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzOrientation))) return;
    auto* answer = static_cast<vzOrientation*>(payload);
    answer->position = position;
    answer->rotation = rotation;
}

// Takes back one entry for each car the activator names, without announcing a pass or firing the
// links.
void vzCheckpoint::OnAlternateTrigger(void* payload, int32_t size, uint32_t flags) {
    if (flags != 0 || !enabled) return;
    const int32_t activator = ActivatorOf(payload, size);
    vzScriptNesting nesting(scene);
    std::vector<int32_t> cars;
    SendGetTriggerTarget(scene, activator, cars);
    for (int32_t car : cars) {
        const auto at = std::find(assignedCars.begin(), assignedCars.end(), car);
        if (at != assignedCars.end()) {
            Withdraw(static_cast<size_t>(at - assignedCars.begin()));
        } else {
            // The car is told even when this checkpoint had no entry for it.
            int32_t self = id;
            if (vzObject* object = scene != nullptr ? scene->Find(car) : nullptr)
                object->HandleMessage(msg::vzDelCheckpoint.id, &self, sizeof(self), 0);
        }
    }
}

void vzCheckpoint::OnAddCheckpoint(void* payload, int32_t size, uint32_t flags) {
    // Only the host's frames (flags 0 on a client) carry assignments; the car must be a car.
    if (flags != 0 || payload == nullptr || size < kTriggerCheckpointBytes) return;
    const int32_t car = ReadInt32LE(static_cast<const uint8_t*>(payload));
    if (FindCar(scene, car) == nullptr) return;
    Assign(car);
    // Assignments from the host do not go through Trigger, so the model and icon are made here.
    EnsureModel();
}

void vzCheckpoint::OnDelCheckpoint(void* payload, int32_t size, uint32_t flags) {
    if (flags != 0 || payload == nullptr || size < kTriggerCheckpointBytes) return;
    const int32_t car = ReadInt32LE(static_cast<const uint8_t*>(payload));
    // Drops all entries of the car. The search restarts each time because Withdraw erases from the
    // vector, which invalidates the iterator.
    for (auto at = std::find(assignedCars.begin(), assignedCars.end(), car); at != assignedCars.end();
         at = std::find(assignedCars.begin(), assignedCars.end(), car)) {
        passingCar = car;
        Withdraw(static_cast<size_t>(at - assignedCars.begin()));
        Announce(car);
        passingCar = 0;
    }
}

void vzCheckpoint::OnUpdate(float* dt) {
    const float step = dt != nullptr ? *dt : 0.0f;
    // A third per second, so an announcement set to 1 lasts three seconds: about 0.3 fading in,
    // 0.45 at full strength and 2.25 fading out.
    if (announceTimer > 0.0f) announceTimer -= step * 0.33333334f;
    vzGameMLP* game = GameModule();
    if (assignedCars.empty() || (game != nullptr && !game->RunsScripts())) return;
    const float radius = PassRadius();
    for (size_t i = 0; i < assignedCars.size(); ++i) {
        const int32_t car = assignedCars[i];
        vzObject* object = scene != nullptr ? scene->Find(car) : nullptr;
        if (object == nullptr) continue;
        vzOrientation pose;
        // The pose is not initialised, so a car that gives no answer must be skipped before it is
        // read.
        if (!object->HandleMessage(msg::vzOrientation.id, &pose, sizeof(pose), 0)) continue;
        // Squared values avoid a root: with a radius of 10, a car 9 away passes (81 < 100) and one
        // exactly 10 away does not.
        if ((pose.position - position).LengthSquared() >= radius * radius) continue;
        vzScriptNesting nesting(scene);
        // Set before anything is sent or fired and cleared at the end, so that OnGetTarget can
        // name the car throughout the pass.
        passingCar = car;
        // The entry goes before the links fire. If they assign the same car here again, the new
        // entry finds room under the limit and is not the one removed.
        Withdraw(i);
        FireListAlternate(alternateLinks, id);
        FireLinks();
        Announce(car);
        SendToPeers(this, msg::vzTriggerDelCheckpoint.id, car);
        passingCar = 0;
        // Withdraw and the links may have changed assignedCars, so the index is no longer
        // reliable. One pass is handled per update; another car inside the radius gets its turn in
        // the next.
        return;
    }
}

void vzCheckpoint::DrawModel(int32_t pass, uint32_t style) {
    if (!model) return;
    vzMatrix world;
    world.FromQuatAndPosition(rotation, position);
    model->Render(&world, pass, style);
}

void vzCheckpoint::OnRender(vzRenderInfo* info) {
    if (info == nullptr) return;
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    // Drawn before the test for assigned cars, because the pass being announced may have removed
    // the last entry.
    if (info->pass == kHudPass && announceTimer > 0.0f && sprites != nullptr) {
        if (vzFont* font = HudFont(45)) {
            const vzString text = RaceText(kPassText);
            sprites->SetVirtualSize(800.0f, 600.0f);
            // Shifted left by half its measured width to centre it: a text 200 wide starts at
            // -100.
            sprites->DrawText(text, font, AlignTop | AlignLeft,
                              vzVec2{-font->MeasureText(text) * 0.5f, -static_cast<float>(font->size) - 120.0f},
                              AlignVCenter | AlignHCenter, vzColour{1.0f, 1.0f, 1.0f, AnnounceAlpha(announceTimer)},
                              SpriteShaderAlpha, false);
            sprites->ResetScale();
        }
    }
    if (assignedCars.empty()) return;
    if (alwaysVisible == 0) {
        bool mine = false;
        // One assigned entry of the local player's car is enough to show the checkpoint; for other
        // people's cars it stays unseen.
        for (int32_t car : assignedCars) mine = mine || IsLocalPlayerCar(FindCar(scene, car));
        if (!mine) return;
    }
    DrawModel(info->pass, info->style);
    vzGameMLP* game = GameModule();
    if (info->pass == kMinimapPass && hudIcon && sprites != nullptr && game != nullptr) {
        const vzVec2 at = game->WorldToMinimap(position);
        const vzVec2 size = hudIcon->GetImageSize();
        vzShader* shader = game->scriptGame != nullptr ? game->scriptGame->mapShader : nullptr;
        sprites->SetVirtualSize(800.0f, 600.0f);
        // The corner is moved back by half the image to centre the icon: a 32 by 32 image at (100,
        // 80) starts at (84, 64). Without a map shader the plain alpha shader is used.
        sprites->DrawSpriteAt(hudIcon.get(), vzRect{0.0f, 0.0f, size.x, size.y},
                              vzVec2{at.x - size.x * 0.5f, at.y - size.y * 0.5f}, vzColour{1.0f, 1.0f, 1.0f, 1.0f},
                              shader != nullptr ? shader : SpriteShaderAlpha);
        sprites->ResetScale();
    }
}

// Draws whether or not a car is assigned, and may come before the first Trigger, hence the call to
// make the model.
void vzCheckpoint::OnTriggerRender(vzRenderInfo* info) {
    if (info == nullptr) return;
    EnsureModel();
    DrawModel(info->pass, info->style);
}
