// The one place that fills the game's links (game/world/game_links.h): what the world, effects,
// vehicles, characters and drivers need of the libraries above them. This library sits above every
// other game library and sees them all. The program calls InstallGameLinks() at its start
// (InstallGameServices, app/services.cpp): every group, every entry filled afresh. A library's
// test may ask for the groups its fixture needs; a test of the program's behaviour takes them all.
#pragma once

#include <cstdint>

enum : uint32_t {
    // The effects: the game module's effect singletons, the world's fires and decal marks, the
    // lamps' halos and pools.
    kEffectsLinks = 1u << 0,
    // The vehicle definitions' loader.
    kVehicleLinks = 1u << 1,
    // The game entity's script reader.
    kScriptLinks = 1u << 2,
    // The drivers: the character on foot, the player queries, the test commands' player, the car's
    // driver questions, the player proxy, respawns and the people's damage flash.
    kDriverLinks = 1u << 3,
    // The weapons: the car's weapons, the AI's weapon calls, the display, pickups, the console's
    // weapon commands; the pooled weapons end with the game's effects.
    kWeaponLinks = 1u << 4,
    // The people: the level's fixed pedestrians; their shared decal types end with the game.
    kPeopleLinks = 1u << 5,
    // The race modes' test start.
    kRaceLinks = 1u << 6,
    kAllGameLinks = (1u << 7) - 1,
};

// Fills the entries of the groups asked for; the effects' end is filled afresh with the effects
// group (ask for that group first, or with the others).
void InstallGameLinks(uint32_t groups = kAllGameLinks);
