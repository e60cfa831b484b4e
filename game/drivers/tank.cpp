// vzTank: its message map.
#include "game/drivers/tank.h"

// Binds five scene and frame messages to handlers with empty bodies.
vzTank::vzTank() {
    VZ_ON(msg::vzSceneAdd, OnSceneAdd);
    VZ_ON(msg::vzSceneDel, OnSceneDel);
    VZ_ON(msg::vzUpdate, Update);
    VZ_ON(msg::vzVisTest, OnVisTest);
    VZ_ON(msg::vzRender, Render);
}
