// The network maps' node graphs and texts: the Arena and the Streets matches.
#include "tools/demodata/network_maps.h"

#include <sys/stat.h>

#include <cerrno>
#include <initializer_list>
#include <vector>

#include "game/modes/mp_nodes.h"
#include "game/modes/rush_nodes.h"
#include "game/script/core_nodes.h"
#include "game/script/entity_nodes.h"
#include "game/script/item_nodes.h"
#include "game/script/target_nodes.h"
#include "game/script/text_nodes.h"
#include "tools/demodata/demo_set.h"
#include "tools/demodata/mission_writer.h"

namespace demodata {

namespace {

// The turns that face a car (forward -z) along the city's axes.
constexpr vzQuat kFacingNorth{0.0f, 1.0f, 0.0f, 0.0f};  // +z
constexpr vzQuat kFacingSouth{0.0f, 0.0f, 0.0f, 1.0f};  // -z
constexpr vzQuat kFacingEast{0.0f, -0.70710678f, 0.0f, 0.70710678f};  // +x
constexpr vzQuat kFacingWest{0.0f, 0.70710678f, 0.0f, 0.70710678f};  // -x

constexpr int32_t kSides = 4;
static_assert(kScoresShownSeconds <= vzMPScoreMenu::kShowTime / 2.0f);

// Where the editor shows a node: a column and a row of the graph.
template <class Node>
void PlaceAt(Node* node, int32_t column, int32_t row) {
    Place(node, 100 + 200 * column, 20 + 50 * row, 250 + 200 * column, 57 + 50 * row);
}

void WriteNetworkMap(const NetworkMapSpec& map, Output& out) {
    MissionScene scene;
    auto* root = scene.Make<vzStartTrigger>();
    root->internalName = map.internalName;
    root->nameKey = map.titleKey;
    root->descriptionKey = map.titleKey + 1;
    root->multiplay = 1;
    PlaceAt(root, 0, 0);
    auto* table = scene.Make<vzMPScoreMenu>();

    // The sides first: their cars, weapons, fire keys and scores refer to each other.
    struct Side {
        vzTriggerTarget* spawn;
        vzMPCreateCar* cars;
        vzScriptParameter* start;
        vzScriptParameter* arm;
        vzKeyTrigger* key;
        vzTimeTrigger* rearm;
        vzGiveItem* weapon;
        vzEntityKilledEvent* wrecked;
        vzMPAction* scored;
        vzMPAction* lost;
    };
    std::array<Side, kSides> sides{};
    for (int32_t k = 0; k < kSides; ++k) {
        Side& s = sides[static_cast<size_t>(k)];
        const int32_t row = 2 + 7 * k;
        s.spawn = scene.Make<vzTriggerTarget>();
        s.spawn->position = map.spawns[static_cast<size_t>(k)].position;
        s.spawn->rotation = map.spawns[static_cast<size_t>(k)].rotation;
        s.cars = scene.Make<vzMPCreateCar>();
        s.cars->spawnNodes = {s.spawn->id};
        s.cars->lightsOn = 1;
        s.cars->hp = s.cars->maxHp = map.hp;
        // "Side k" is the side the game start makes for the k-th player: once to build its cars,
        // and again at every arming of its fire key, which then takes that player's keys.
        s.start = scene.Make<vzScriptParameter>();
        s.start->name = Format("Side %d", k + 1);
        s.start->links = {s.cars->id};
        s.arm = scene.Make<vzScriptParameter>();
        s.arm->name = s.start->name;
        s.key = scene.Make<vzKeyTrigger>();
        s.key->mode = vzKeyTrigger::Pressed;
        s.key->keys = {kCombatFireKey, kCombatFireKey2};
        s.arm->links = {s.key->id};
        s.rearm = scene.Make<vzTimeTrigger>();
        s.rearm->duration = map.rearm;
        s.rearm->links = {s.arm->id};
        s.weapon = scene.Make<vzGiveItem>();
        s.weapon->item = map.weapon;
        s.weapon->targetNodes = {s.cars->id};
        s.wrecked = scene.Make<vzEntityKilledEvent>();
        s.wrecked->keptMode = vzEntityKilledEvent::KeepKiller;
        s.cars->links = {s.weapon->id, s.wrecked->id};
        s.scored = scene.Make<vzMPAction>();
        s.scored->targets = {s.cars->id};
        s.scored->action = kMPAddScore;
        s.lost = scene.Make<vzMPAction>();
        s.lost->targets = {s.cars->id};
        s.lost->action = kMPDelScore;
        table->sides.push_back(s.cars->id);
        root->links.push_back(s.start->id);
        root->links.push_back(s.arm->id);
        PlaceAt(s.start, 1, row);
        PlaceAt(s.spawn, 1, row + 1);
        PlaceAt(s.arm, 1, row + 2);
        PlaceAt(s.cars, 2, row);
        PlaceAt(s.key, 2, row + 2);
        PlaceAt(s.rearm, 2, row + 3);
        PlaceAt(s.weapon, 3, row);
        PlaceAt(s.wrecked, 3, row + 1);
        PlaceAt(s.scored, 6, row);
        PlaceAt(s.lost, 6, row + 1);
    }
    // The fire aimed at each side, by the other sides' keys.
    std::array<std::vector<int32_t>, kSides> aimedAt;
    for (int32_t k = 0; k < kSides; ++k) {
        Side& s = sides[static_cast<size_t>(k)];
        const int32_t row = 2 + 7 * k;
        std::vector<int32_t> rivals;
        for (int32_t j = 0; j < kSides; ++j)
            if (j != k) rivals.push_back(j);
        std::vector<vzControlItem*> fires;
        for (int32_t j : rivals) {
            const Side& rival = sides[static_cast<size_t>(j)];
            auto* fire = scene.Make<vzControlItem>();
            fire->targetNodes = {s.cars->id};
            fire->control = vzControlItem::WeaponControl;
            fire->value = vzControlItem::Start;
            fire->aimNode = rival.cars->id;
            fires.push_back(fire);
        }
        // Whether rival i (of this side's rivals) has a car, and if so the shot at it.
        const auto inPlayOf = [&](size_t i) {
            const Side& rival = sides[static_cast<size_t>(rivals[i])];
            auto* inPlay = scene.Make<vzCompareTrigger>();
            inPlay->subjectSources = inPlay->targetSources = {rival.cars->id};
            inPlay->links = {fires[i]->id};
            aimedAt[static_cast<size_t>(rivals[i])].push_back(inPlay->id);
            return inPlay;
        };
        if (map.oneShot) {
            // The fire key works this side's weapon once, aimed at a rival drawn at random: the
            // draw picks where to start asking, and a rival without a car passes the shot on to
            // the next.
            auto* draw = scene.Make<vzRandomTrigger>();
            for (size_t first = 0; first < rivals.size(); ++first) {
                vzCompareTrigger* previous = nullptr;
                for (size_t n = 0; n < rivals.size(); ++n) {
                    vzCompareTrigger* inPlay = inPlayOf((first + n) % rivals.size());
                    if (previous == nullptr)
                        draw->links.push_back(inPlay->id);
                    else
                        previous->alternateLinks = {inPlay->id};
                    previous = inPlay;
                    PlaceAt(inPlay, 10 + static_cast<int32_t>(n), row + static_cast<int32_t>(first));
                }
            }
            s.key->links.push_back(draw->id);
            PlaceAt(draw, 9, row + 2);
        } else {
            // The fire key works this side's weapon once for each other side that has a car,
            // aimed at it.
            for (size_t i = 0; i < rivals.size(); ++i) {
                vzCompareTrigger* inPlay = inPlayOf(i);
                s.key->links.push_back(inPlay->id);
                PlaceAt(inPlay, 3, row + 2 + static_cast<int32_t>(i));
            }
        }
        int32_t other = 0;
        for (int32_t j : rivals) {
            const Side& rival = sides[static_cast<size_t>(j)];
            // This side's wreck scores for the other side whose car caused it.
            auto* byRival = scene.Make<vzCompareTrigger>();
            byRival->subjectSources = {s.wrecked->id};
            byRival->targetSources = {rival.cars->id};
            byRival->links = {rival.scored->id};
            s.wrecked->links.push_back(byRival->id);
            PlaceAt(fires[static_cast<size_t>(other)], 4, row + 2 + other);
            PlaceAt(byRival, 5, row + other);
            ++other;
        }
        s.key->links.push_back(s.rearm->id);
        // A wreck of its own making costs the side a point.
        auto* byItself = scene.Make<vzCompareTrigger>();
        byItself->subjectSources = {s.wrecked->id};
        byItself->targetSources = {s.cars->id};
        byItself->links = {s.lost->id};
        s.wrecked->links.push_back(byItself->id);
        PlaceAt(byItself, 5, row + other);
    }
    // A car that comes back is spared: its wreck stops the other sides' fire at it, and a timer
    // lets them aim at it again once it has been back for the map's seconds.
    if (map.spared > 0.0f)
        for (int32_t k = 0; k < kSides; ++k) {
            Side& s = sides[static_cast<size_t>(k)];
            const int32_t row = 2 + 7 * k;
            auto* spare = scene.Make<vzDisableTrigger>();
            spare->links = aimedAt[static_cast<size_t>(k)];
            auto* expose = scene.Make<vzEnableTrigger>();
            expose->links = spare->links;
            auto* back = scene.Make<vzTimeTrigger>();
            back->duration = vzMPCreateCar::kRespawnDelay + map.spared;
            back->links = {expose->id};
            s.wrecked->links.push_back(spare->id);
            s.wrecked->links.push_back(back->id);
            PlaceAt(spare, 7, row);
            PlaceAt(back, 7, row + 1);
            PlaceAt(expose, 8, row + 1);
        }

    // The clock: when the time is up, no key fires and no wreck scores any more, and the score
    // table shows on every machine; a few seconds later (before the table's own way back to the
    // menus) the mission's end takes every machine back to the lobby.
    auto* clock = scene.Make<vzTimeTrigger>();
    clock->duration = map.seconds;
    auto* ceaseFire = scene.Make<vzResetTrigger>();
    auto* scoresKept = scene.Make<vzDisableTrigger>();
    for (const Side& s : sides) {
        ceaseFire->links.push_back(s.key->id);
        ceaseFire->links.push_back(s.rearm->id);
        scoresKept->links.push_back(s.wrecked->id);
    }
    auto* showScores = scene.Make<vzMPAction>();
    showScores->targets = {table->id};
    showScores->action = kMPEndGame;
    clock->links = {ceaseFire->id, scoresKept->id, showScores->id};
    auto* backTimer = scene.Make<vzTimeTrigger>();
    backTimer->duration = map.seconds + kScoresShownSeconds;
    auto* back = scene.Make<vzRushEndGame>();
    back->showHighScores = 0;
    backTimer->links = {back->id};

    // Each player's display: the time left at the top right, the other players' cars as red marks
    // on the minimap and the arrow pointing at the nearest; the map's name and goal at the start.
    // The match's clock ends only with the time, so its display reads the time trigger itself
    // (minutes and seconds), in the second status row below the weapon's icon and load.
    auto* timeLeft = scene.Make<vzHUDLink>();
    timeLeft->mode = vzHUDLink::StatusLower;
    timeLeft->textMode = 1;
    timeLeft->savedTargets = {clock->id};
    const TargetMarks marks = MakeTargetMarks(scene);
    for (const Side& s : sides) {
        marks.marks->savedTargets.push_back(s.cars->id);
        marks.arrow->savedTargets.push_back(s.cars->id);
    }
    auto* goal = scene.Make<vzCreateTextMessage>();
    goal->messageKey = map.goalKey;
    vzLoadSky* sky = MakeSky(scene);
    for (const vzTrigger* node :
         std::initializer_list<const vzTrigger*>{clock, backTimer, timeLeft, marks.marks, marks.arrow, goal, sky})
        root->links.push_back(node->id);

    const int32_t bottom = 2 + 7 * kSides;
    PlaceAt(clock, 1, bottom);
    PlaceAt(ceaseFire, 2, bottom);
    PlaceAt(scoresKept, 2, bottom + 1);
    PlaceAt(showScores, 2, bottom + 2);
    PlaceAt(table, 3, bottom + 2);
    PlaceAt(backTimer, 1, bottom + 3);
    PlaceAt(back, 2, bottom + 3);
    PlaceAt(timeLeft, 1, bottom + 4);
    PlaceAt(marks.marks, 2, bottom + 4);
    PlaceAt(marks.arrow, 3, bottom + 4);
    PlaceAt(goal, 1, bottom + 5);
    PlaceAt(sky, 2, bottom + 5);
    Save(scene, root, map.file, out);
}

}  // namespace

const std::vector<NetworkMapSpec>& NetworkMaps() {
    static const std::vector<NetworkMapSpec> maps{
        // Rockets at close quarters round the crossing north-east of the city's middle block: the
        // four sides start in the four streets that leave it, a hundred and sixty units from its
        // middle and to the left of each street's middle, each with its back to the crossing and
        // looking down its street (the first two in opposite streets), clear of the blocks'
        // corners. A rocket turns toward its target only when the car faces it, so nobody's
        // rockets find a rival before its player turned back, and the first shots fly off down the
        // streets. The fire key sends one rocket every four seconds, at a rival drawn at random:
        // however many sides play, a car meets about one rocket in four seconds. A rocket's blast
        // throws the car it hit a hop, and a car hit again while it is still in the air would be
        // thrown higher each time. A car takes some hits: aiming and dodging decide.
        {"Scripts/MP/Arena.vzScript",
         u"Arena",
         50120,
         50124,
         180.0f,
         vzGiveItem::Rocket,
         4.0f,
         kArenaCarHp,
         {{{{230.0f, 5.0f, 40.0f}, kFacingSouth},
           {{170.0f, 5.0f, 360.0f}, kFacingNorth},
           {{40.0f, 5.0f, 170.0f}, kFacingWest},
           {{360.0f, 5.0f, 230.0f}, kFacingEast}}},
         0.0f,
         true},
        // Homing missiles through the whole city, a hunt through its streets: a missile wrecks
        // whatever it hits, and the blocks stop a missile that has no clear way, so each side
        // starts on one of the streets round the middle block, beside the middle of an outer
        // block's face and looking along the street away from the middle, out of every other
        // start's clear line: the first two south of the west block and north of the east block,
        // the middle block between them, the third and fourth east of the south block and west of
        // the north block. A missile is ready again only a couple of seconds after the last, and a
        // car that comes back from its wreck drives a few seconds before the others' missiles may
        // aim at it.
        {"Scripts/MP/Streets.vzScript",
         u"Streets",
         50122,
         50125,
         300.0f,
         vzGiveItem::Missile,
         2.0f,
         1000.0f,
         {{{{-420.0f, 5.0f, -140.0f}, kFacingWest},
           {{420.0f, 5.0f, 140.0f}, kFacingEast},
           {{140.0f, 5.0f, -420.0f}, kFacingSouth},
           {{-140.0f, 5.0f, 420.0f}, kFacingNorth}}},
         6.0f},
    };
    return maps;
}

void WriteNetworkMaps(Output& out) {
    if ((mkdir("Scripts", 0755) != 0 && errno != EEXIST) || (mkdir("Scripts/MP", 0755) != 0 && errno != EEXIST)) {
        out.errors.push_back("cannot make folder Scripts/MP");
        return;
    }
    for (const NetworkMapSpec& map : NetworkMaps()) WriteNetworkMap(map, out);
}

std::vector<vzLanguageEntry> NetworkMapTexts() {
    return {
        {50120, u"Arena"},
        {50121, u"Three minutes of rockets round the middle of the city."},
        {50122, u"Streets"},
        {50123, u"Five minutes of homing missiles through the city's streets."},
        {50124, u"Arena! F fires your rockets: every wreck you cause scores."},
        {50125, u"Streets! F fires a homing missile: every wreck you cause scores."},
    };
}

}  // namespace demodata
