// vzDropoff: the mission node of a taxi destination. A passenger-creating node triggers it when it
// makes a passenger heading there; from then on it shows its model (while one of its passengers
// wants it shown) and its minimap icon. Its passengers register with it, ask its position and its
// name, and pay their fare through it: it scales the amount by its fare scale and hands it to the
// car that carried them. Its links are the passengers' fallback targets for deliveries, its
// failure targets (the alternate links) those for failures.
//
// Saved fields: position, rotation, name (int32 language key), model name, fare scale, the count
// of failure targets and their references; then the node's shared part.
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
struct vzVisTestInfo;

class vzDropoff : public vzTrigger {
    VZ_CLASS(vzDropoff, vzTrigger, names::vzDropoff)
public:
    static constexpr int32_t kMinimapPass = 30;

    vzDropoff();
    ~vzDropoff() override;

    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;

    void OnGetName(void* payload, int32_t size, uint32_t flags);
    void OnGiveCash(void* payload, int32_t size, uint32_t flags);
    void OnAddPassenger(void* payload, int32_t size, uint32_t flags);
    void OnDelPassenger(void* payload, int32_t size, uint32_t flags);
    void OnOrientation(void* payload, int32_t size, uint32_t flags);
    void OnGetTarget(void* payload);
    void OnVisTest(vzVisTestInfo* info);
    void OnRender(vzRenderInfo* info);
    void OnTriggerRender(vzRenderInfo* info);

    // The model from the model name, made on first need.
    void EnsureModel();

    std::unique_ptr<vzModelInstance> model;
    std::unique_ptr<vzTexture> hudTexture;
    std::vector<int32_t> passengers;
    uint8_t visible = 0;
    vzVec3 position;
    vzQuat rotation;
    int32_t name = -1;
    vzString modelName{u"Models\\Droppoint.VZM"};
    vzString hudName{u"HUD_Droppoint.VZT"};
    float fareScale = 1.0f;
    std::vector<int32_t> failureTargets;

private:
    void DrawModel(int32_t pass, uint32_t style);
};
