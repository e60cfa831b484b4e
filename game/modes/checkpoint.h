// vzCheckpoint: the mission node of one checkpoint of a race or a timed drive. It stands in the
// world with a model and a minimap icon and is assigned to cars: each car keeps a list of its
// pending checkpoints and a checkpoint clock, which an assignment raises by the checkpoint's
// time. When an assigned car drives through the pass sphere (radius twice the model's horizontal
// half diagonal) the checkpoint withdraws itself from that car, fires its alternate links and
// its own links (the car is their trigger target) and, for the local player's car, shows a short
// announcement and plays its sound. At most one car passes a step. A lap race puts a checkpoint
// on the line as the activator of its finish node (race_finish.h).
//
// Scripts run on the host (or without a network): it mirrors assignments and passes to the
// clients (vzTriggerAddCheckpoint, vzTriggerDelCheckpoint {car}), which apply them without
// firing links. A car appears once per assignment in AssignedCars; one car's entries are capped.
//
// Saved fields: position, rotation, mesh, sound and HUD names, always-visible, hidden and silent
// bytes; from data version 23 on also the time and the alternate links (older dumps keep 20 s and
// none); then the node's shared part. The alternate links keep every entry in its place: one that
// leads to no node is saved as a null reference.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/string.h"
#include "game/script/trigger.h"

class vzModelInstance;
class vzTexture;
struct vzRenderInfo;

class vzCheckpoint : public vzTrigger {
    VZ_CLASS(vzCheckpoint, vzTrigger, names::vzCheckpoint)
public:
    // The newest data version without the time and the alternate links.
    static constexpr int32_t kOldDataVersion = 22;
    static constexpr float kDefaultTime = 20.0f;
    // The render passes of the announcement and of the minimap icon.
    static constexpr int32_t kHudPass = 31;
    static constexpr int32_t kMinimapPass = 30;
    // A peer cannot make one car hold more entries than this.
    static constexpr size_t kMaxEntriesPerCar = 64;

    vzCheckpoint();
    ~vzCheckpoint() override;

    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;

    void OnGetTarget(void* payload);
    void OnOrientation(void* payload, int32_t size, uint32_t flags);
    void OnAlternateTrigger(void* payload, int32_t size, uint32_t flags);
    // The clients' twins of an assignment and of a pass (payload {int32 car}).
    void OnAddCheckpoint(void* payload, int32_t size, uint32_t flags);
    void OnDelCheckpoint(void* payload, int32_t size, uint32_t flags);
    void OnUpdate(float* dt);
    void OnRender(vzRenderInfo* info);
    void OnTriggerRender(vzRenderInfo* info);

    // The model from MeshName and the icon from HudName, made on first need.
    void EnsureModel();
    // The pass sphere's radius: twice the horizontal half diagonal of the model's box.
    float PassRadius() const;
    // Alpha of an announcement at timer t: fades in above 0.9, out below 0.75.
    static float AnnounceAlpha(float t);

    std::unique_ptr<vzModelInstance> model;
    std::unique_ptr<vzTexture> hudIcon;
    std::vector<int32_t> assignedCars;
    float announceTimer = 0.0f;
    uint8_t announceArmed = 1;
    int32_t passingCar = 0;
    vzVec3 position;
    vzQuat rotation;
    vzString meshName{u"Checkpoint.VZM"};
    vzString soundName{u"Checkpoint.WAV"};
    vzString hudName{u"Checkpoint.VZT"};
    uint8_t alwaysVisible = 0;
    float time = kDefaultTime;
    uint8_t hidden = 0;
    uint8_t silent = 0;
    std::vector<int32_t> alternateLinks;

private:
    // Appends the car and tells it (vzAddCheckpoint {this node, Time}).
    void Assign(int32_t car);
    // Withdraws one entry of the car at the index and tells it (vzDelCheckpoint).
    void Withdraw(size_t index);
    // The announcement of a pass of the local player's car, unless a finish node disarmed it.
    void Announce(int32_t car);
    void DrawModel(int32_t pass, uint32_t style);
};

class vzCar;
// Whether the car is the local player's (CarHooks().isLocalPlayerCar).
bool IsLocalPlayerCar(vzCar* car);
// The game's HUD font of a point size (45, 27, 22, 19, 10 or 9), or null without fonts.
class vzFont;
vzFont* HudFont(int32_t points);
// A language text, empty when the table has none.
vzString RaceText(int32_t key);
// Plays a sound once, flat, at the effects volume.
void PlayRaceSound(const vzString& name);
