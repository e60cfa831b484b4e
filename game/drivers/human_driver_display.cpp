// vzHumanDriver's display: the per-step timers and the panel's slide, and the drawing of pass 29.
#include <algorithm>

#include "engine/core/math.h"
#include "engine/render/model_instance.h"
#include "engine/ui/font.h"
#include "game/drivers/human_driver.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "game/world/world.h"

void vzHumanDriver::LoadDisplay() {}

void vzHumanDriver::FreeDisplay() {}

void vzHumanDriver::Update(float* dtPayload, int32_t size, uint32_t) {
    if (dtPayload == nullptr || size < static_cast<int32_t>(sizeof(float))) return;
    const float dt = *dtPayload;
    damageFlash = std::max(damageFlash - dt, 0.0f);
    steerSpringTimer -= dt;
    vzGameMLP* game = GameModule();
    const bool objective = game != nullptr && game->scriptGame != nullptr && !game->scriptGame->messages.empty();
    panelY = Lerp(panelY, objective ? 0.0f : kPanelHidden, dt * 3.0f);
}

void vzHumanDriver::Render(vzRenderInfo*, int32_t, uint32_t) {}
