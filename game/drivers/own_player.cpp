// Making and dropping the proxies of the computer and remote drivers.
#include "game/drivers/own_player.h"

#include "engine/core/scene.h"
#include "game/drivers/driver.h"
#include "game/drivers/player.h"
#include "game/world/game_mlp.h"

vzPlayer* MakeOwnPlayer(vzDriver* driver) {
    auto* player = new vzPlayer();
    vzGameMLP* game = GameModule();
    if (game != nullptr && game->container != nullptr) game->container->Add(player);
    driver->SetPlayer(player);
    // The proxy is in its car (as every new proxy is) until a driver is attached to it.
    player->inCar = 1;
    return player;
}

void DropOwnPlayer(vzDriver* driver) {
    vzPlayer* player = driver->player;
    if (player == nullptr || player->scene != nullptr) return;
    driver->player = nullptr;
    delete player;
}
