// The network maps of the demo data ("Scripts\MP\Arena.vzScript" and "Scripts\MP\Streets.vzScript"):
// what each match is, for the writer and for the tests that play them.
//
// A match has four sides, one per player the lobby starts ("Side 1" to "Side 4", the script
// parameters the game start makes); a side without a player builds nothing. Each side's cars
// start on a spawn point of their own and get the map's weapon; the fire key (F or Right Shift,
// as in the story's fights) works the weapon of the side whose player pressed it, aimed at each
// other side that has a car, or where the map says so once, at one of them drawn at random. A
// wreck scores a point for the side whose car caused it, and a car that wrecks itself costs its
// own side a point. Where the map spares a car that comes back, no
// side's fire aims at it from its wreck until it has driven for those seconds. The clock shows
// the time left, the minimap marks the other players' cars and the arrow points at the nearest,
// and a message names the map at the start (the host picks it at random). When the time is up
// the weapons and the scores stop, the score table shows on every machine and a few seconds later
// every machine goes back to the lobby.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "tools/demodata/demo_set.h"

namespace demodata {

struct NetworkMapSpawn {
    vzVec3 position;
    vzQuat rotation;  // a car faces -z; the rotation turns it where it starts
};

struct NetworkMapSpec {
    const char* file;  // relative to the data folder, forward slashes
    const char16_t* internalName;
    int32_t titleKey;  // and the description, titleKey + 1
    int32_t goalKey;  // the message that names the map at the start
    float seconds;  // the match's clock
    int32_t weapon;  // the item every car gets (vzGiveItem::Item)
    float rearm;  // seconds after a press before the fire key is taken again
    float hp;  // each car's health
    std::array<NetworkMapSpawn, 4> spawns;  // side k's spawn point
    // Seconds a car that came back from its wreck drives before the other sides' weapons aim at
    // it again (0: they never stop): counted from the wreck, with the wait before it comes back.
    float spared = 0.0f;
    // Whether a press of the fire key sends one shot, at one rival drawn at random among the other
    // sides that have a car, rather than one at each.
    bool oneShot = false;
};

// Arena first, then Streets.
const std::vector<NetworkMapSpec>& NetworkMaps();

// A car's health in the Arena: a rocket's hit and its blast take some sixty points (more of the
// heavy Truck, whose body a blast holds longer), so a car that keeps in a rival's sights is wrecked
// by four or five rockets, some fifteen seconds of steady fire (kArenaSteadyFireSeconds) at one
// rocket every four seconds.
constexpr float kArenaCarHp = 300.0f;
constexpr float kArenaSteadyFireSeconds = 15.0f;

// Writes both maps into "Scripts\MP" (made when missing); their titles, descriptions and start
// messages.
void WriteNetworkMaps(Output& out);
std::vector<vzLanguageEntry> NetworkMapTexts();

// How long the score table shows before the match goes back to the lobby: half the table's own
// time (vzMPScoreMenu::kShowTime), which each machine counts on its own clock from the host's word.
// A busy host whose seconds run slow beside a guest's still brings the guest back to the lobby
// before the guest's table would take it to the main menu, out of the game.
constexpr float kScoresShownSeconds = 5.0f;

}  // namespace demodata
