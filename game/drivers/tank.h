// vzTank: the entity the boss spawn node makes under this name; it takes its place in the game
// and answers the per-step and per-pass messages without doing anything.
#pragma once

#include "engine/core/object.h"
#include "game/world/game_names.h"

class vzTank : public vzObject {
    VZ_CLASS(vzTank, vzObject, names::vzTank)
public:
    vzTank();
    virtual void OnSceneAdd() {}
    virtual void OnSceneDel() {}
    virtual void Update() {}
    virtual void OnVisTest() {}
    virtual void Render() {}
};
