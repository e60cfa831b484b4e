// The demo missions ("Scripts\*.vzScript"): node graphs built in memory and written with the
// game's own dump writer.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>

#include "game/script/boss_node.h"
#include "engine/render/texture_writer.h"
#include "game/modes/checkpoint.h"
#include "game/modes/race_finish.h"
#include "game/modes/rush_nodes.h"
#include "game/script/camera_node.h"
#include "game/script/car_nodes.h"
#include "game/script/core_nodes.h"
#include "game/script/driver_nodes.h"
#include "game/script/entity_nodes.h"
#include "game/script/ped_nodes.h"
#include "game/script/flow_nodes.h"
#include "game/script/item_nodes.h"
#include "game/script/serializer.h"
#include "game/script/sound_nodes.h"
#include "game/script/spawn_nodes.h"
#include "game/script/text_nodes.h"
#include "game/taxi/dropoff.h"
#include "game/taxi/passenger_creation.h"
#include "game/taxi/rival_taxi.h"
#include "game/taxi/taxi_manager.h"
#include "tools/demodata/demo_set.h"
#include "tools/demodata/mission_writer.h"
#include "tools/demodata/synth.h"

namespace demodata {

namespace {

// What "-TEST" loads: the player's car at the demo city's first start point with the player
// seated in it, a timed goal and the evening sky.
void WriteAutoload(Output& out) {
    MissionScene scene;
    vzStartTrigger* root = MakeRoot(scene, u"Autoload");
    const PlayerCoupe coupe = MakePlayerCoupe(scene);
    vzCreateCar* car = coupe.car;
    vzCreateHumanDriver* driver = coupe.driver;
    auto* goal = scene.Make<vzTimeTrigger>();
    goal->duration = 60.0f;
    auto* done = scene.Make<vzDummyTrigger>();
    goal->links = {done->id};
    vzLoadSky* sky = MakeSky(scene);
    root->links = {car->id, goal->id, sky->id};
    Place(root, 100, 100, 220, 160);
    Place(car, 300, 20, 450, 57);
    Place(driver, 500, 20, 650, 57);
    Place(goal, 300, 100, 450, 137);
    Place(done, 500, 100, 650, 137);
    Place(sky, 300, 180, 450, 217);
    Save(scene, root, "Scripts/Autoload.vzScript", out);
}

// A volume at the origin whose entries are counted: the third entry fires the goal relay; a
// reset node and a repeating ten-second timer start the count again.
void WriteVolumeMission(Output& out) {
    MissionScene scene;
    vzStartTrigger* root = MakeRoot(scene, u"VolumeDemo");
    auto* volume = scene.Make<vzVolumeTrigger>();
    volume->radius = 15.0f;
    volume->autoDestroy = 0;
    auto* entered = scene.Make<vzEnterEvent>();
    auto* left = scene.Make<vzLeaveEvent>();
    auto* counter = scene.Make<vzCountTrigger>();
    counter->maxCount = 3;
    counter->mode = vzCountTrigger::GreaterEqual;
    counter->initialCount = 1;
    auto* goal = scene.Make<vzDummyTrigger>();
    auto* timer = scene.Make<vzTimeTrigger>();
    timer->duration = 10.0f;
    auto* reset = scene.Make<vzResetTrigger>();
    volume->enterLinks = {entered->id};
    volume->leaveLinks = {left->id};
    entered->links = {counter->id};
    counter->links = {goal->id};
    reset->links = {counter->id};
    timer->links = {reset->id, timer->id};
    root->links = {volume->id, timer->id};
    Place(root, 100, 100, 220, 160);
    Place(volume, 300, 60, 450, 97);
    Place(entered, 500, 20, 650, 57);
    Place(left, 500, 100, 650, 137);
    Place(counter, 700, 20, 850, 57);
    Place(goal, 900, 20, 1050, 57);
    Place(timer, 300, 200, 450, 237);
    Place(reset, 500, 200, 650, 237);
    Save(scene, root, "Scripts/VolumeDemo.vzScript", out);
}

// The car demo: the screen fades in from black on a camera that flies down to a car at the demo
// city's first start point, with letterbox bars; on arrival the bars go, a message shows with
// its beep and a horn cue sounds; four seconds later the mission is done.
void WriteCarDemo(Output& out) {
    MissionScene scene;
    vzStartTrigger* root = MakeRoot(scene, u"CarDemo");
    root->nameKey = kCarDemoTitleKey;
    // The car at "START_1", facing its second point (+z: half a turn from the car's forward -z).
    auto* car = scene.Make<vzCreateCar>();
    car->vehicleType = u"Coupe";
    car->position = {-200.0f, 5.0f, -400.0f};
    car->rotation = {0.0f, 1.0f, 0.0f, 0.0f};
    car->lightsOn = 1;
    auto* fade = scene.Make<vzScreenImage>();
    fade->colour = {0.0f, 0.0f, 0.0f, 1.0f};
    fade->fadeIn = 0.01f;
    fade->hold = 0.5f;
    fade->fadeOut = 0.8f;
    fade->linkEffectsVolume = 0;
    // The fly-in: from high behind the start point down to just behind the car, widening the view.
    const FlyIn flyIn =
        MakeFlyIn(scene, {-200.0f, 250.0f, -750.0f}, {-200.0f, 30.0f, -480.0f}, {0.0f, 1.0f, 0.0f, 0.0f});
    vzCutSceneBars* bars = flyIn.bars;
    vzCreateCamera* camera = flyIn.camera;
    vzResetTrigger* barsOff = flyIn.barsOff;
    auto* text = scene.Make<vzCreateTextMessage>();
    text->messageKey = kCarDemoMessageKey;
    auto* cue = scene.Make<vzCreateSound>();
    cue->soundName = u"Cue.WAV";
    auto* timer = scene.Make<vzTimeTrigger>();
    timer->duration = 4.0f;
    auto* done = scene.Make<vzCountTrigger>();
    done->maxCount = 1;
    timer->links = {done->id};
    camera->links = {barsOff->id, text->id, cue->id, timer->id};
    root->links = {car->id, fade->id, bars->id, camera->id};
    Place(root, 100, 100, 220, 160);
    Place(car, 300, 20, 450, 57);
    Place(fade, 300, 80, 450, 117);
    Place(bars, 300, 140, 450, 177);
    Place(camera, 300, 200, 450, 237);
    Place(barsOff, 500, 140, 650, 177);
    Place(text, 500, 200, 650, 237);
    Place(cue, 500, 260, 650, 297);
    Place(timer, 500, 320, 650, 357);
    Place(done, 700, 320, 850, 357);
    Save(scene, root, "Scripts/CarDemo.vzScript", out);

    // The cue and the game messages' beep, in the archive's "Audio" folder.
    Pcm horn;
    AddTone(horn, 0.25f, 392.0f, 392.0f, 0.5f, 2.0f);
    AddTone(horn, 0.35f, 523.0f, 523.0f, 0.5f, 3.0f);
    MemoryWriter hornWav;
    WriteWav(hornWav, horn);
    out.archive.push_back({"Audio/Cue.WAV", hornWav.Bytes()});
    Pcm beep;
    AddTone(beep, 0.08f, 1046.0f, 1046.0f, 0.4f, 10.0f);
    MemoryWriter beepWav;
    WriteWav(beepWav, beep);
    out.archive.push_back({"Audio/MessageBeep.WAV", beepWav.Bytes()});
}

// The third story mission's title and description in the select menu (widget_screens.cpp).
constexpr int32_t kBossTitleKey = 50114;

// The third story mission, the boss: the player's car on the city's south street (kBossHuntStart)
// with the player seated and a rocket launcher; the goal shows at the start and the seconds left on
// the hunt's clock at the top right of the display. kBossArrival seconds in, a helicopter appears
// over the open ground ahead of the car (it sets out facing south, kBossHuntFacing) with the car
// as its target, hovers (closing in when the car is far) and fires bursts of rockets at it; an
// arrow and a red mark on the minimap show where it is. Once it is there each press of F or Right Shift (keys the default profiles leave free: the
// driver has no fire binding) sends a rocket at it (the key arms again a quarter second later;
// each of the car's two launchers holds a rocket again a second after it fired). A rocket turns toward the
// helicopter only when the car faces it, and a rocket that meets it brings it down. A few seconds
// after one falls the next comes, from another side, four in all (kBossWaves), each over the open
// ground between the city's southern blocks and its wall, where no building stands between it and
// the car: the player turns to each and fires, a hunt of some tens of seconds. The last one's fall wins the
// mission (money and respect booked), said once the hunt has settled; the wreck of the player's
// car before the won scores show (by a rocket still in the air as the last one falls, or in the
// very step it falls, too: a wrecked car has not won), or a helicopter still flying when the
// clock runs out, loses it. The first outcome stops the hunt: the clock stands where it stood,
// and its message says why the hunt ended and shows a few seconds before the scores. The
// evening sky lights it.
void WriteBossMission(Output& out) {
    MissionScene scene;
    vzStartTrigger* root = MakeRoot(scene, u"Mission03");
    root->nameKey = kBossTitleKey;
    root->descriptionKey = kBossTitleKey + 1;
    // The select menu's opponent rule (its racers drive nothing here: no node seats them).
    root->aiMode = 3;
    const PlayerCoupe coupe = MakePlayerCoupe(scene);
    vzCreateCar* car = coupe.car;
    car->position = kBossHuntStart;
    car->rotation = kBossHuntFacing;
    vzCreateHumanDriver* driver = coupe.driver;
    // The car outlasts the helicopters' bursts for the whole clock (a rocket's blast takes some
    // tens of points), so a player has time to find each, turn and fire.
    car->hp = kBossCarHp;
    car->maxHp = kBossCarHp;
    car->fuel = 300.0f;
    auto* rocket = scene.Make<vzGiveItem>();
    rocket->item = vzGiveItem::Rocket;
    rocket->targetNodes = {car->id};
    auto* goal = scene.Make<vzCreateTextMessage>();
    goal->messageKey = kBossGoalKey;
    const MissionClock clock = MakeClock(scene, static_cast<int32_t>(kBossClock));

    // The fire key, armed once the first helicopter is there to aim at. Each wave's fire node
    // aims at its own helicopter and acts only while that one flies.
    auto* fireKey = scene.Make<vzKeyTrigger>();
    fireKey->mode = vzKeyTrigger::Pressed;
    fireKey->keys = {kCombatFireKey, kCombatFireKey2};
    auto* rearm = scene.Make<vzTimeTrigger>();
    rearm->duration = 0.25f;
    rearm->links = {fireKey->id};
    auto* laterWavesWait = scene.Make<vzDisableTrigger>();

    // The helicopters' target: the player's car, kept by a cache node that the car's creation
    // fills; emptied once the hunt is decided, it leaves the helicopters nothing to fire at, and
    // each holds still where it is for the seconds before the scores.
    auto* hunted = scene.Make<vzEntityCache>();
    car->links.push_back(hunted->id);

    // The waves: a helicopter spawned over the city (so that it hovers within the city's walls,
    // where its own rockets fly clear of them), its death heard, the next one a few seconds on.
    std::vector<vzSpawnBoss*> bosses;
    std::vector<vzControlItem*> fires;
    std::vector<vzEntityKilledEvent*> deaths;
    std::vector<vzTimeTrigger*> arrivals;
    for (size_t wave = 0; wave < kBossWaves.size(); ++wave) {
        auto* arrival = scene.Make<vzTimeTrigger>();
        arrival->duration = wave == 0 ? kBossArrival : kBossWaveGap;
        auto* boss = scene.Make<vzSpawnBoss>();
        boss->position = kBossWaves[wave];
        boss->targets = {hunted->id};
        arrival->links = {boss->id};
        auto* fire = scene.Make<vzControlItem>();
        fire->control = vzControlItem::WeaponControl;
        fire->value = vzControlItem::Start;
        fire->targetNodes = {car->id};
        fire->aimNode = boss->id;
        auto* killed = scene.Make<vzEntityKilledEvent>();
        killed->countMode = vzEntityKilledEvent::LastDeath;
        auto* aimOn = scene.Make<vzEnableTrigger>();
        aimOn->links = {fire->id};
        auto* aimOff = scene.Make<vzDisableTrigger>();
        aimOff->links = {fire->id};
        boss->links = {killed->id, aimOn->id};
        killed->links = {aimOff->id};
        if (wave == 0) boss->links.push_back(fireKey->id);
        if (wave > 0) {
            laterWavesWait->links.push_back(fire->id);
            deaths.back()->links.push_back(arrival->id);
        }
        fireKey->links.push_back(fire->id);
        bosses.push_back(boss);
        fires.push_back(fire);
        deaths.push_back(killed);
        arrivals.push_back(arrival);
    }
    fireKey->links.push_back(rearm->id);

    // Won: the last helicopter down. Lost: the player's car wrecked, or the clock run out.
    auto* allDown = scene.Make<vzDummyTrigger>();
    deaths.back()->links.push_back(allDown->id);
    auto* wrecked = scene.Make<vzEntityKilledEvent>();
    car->links.push_back(wrecked->id);
    car->links.push_back(rocket->id);
    auto* timeUp = scene.Make<vzDummyTrigger>();
    clock.timeUp->links.push_back(timeUp->id);
    // Once an outcome is in the hunt stops: the fire key rests, the clock stands where it stood
    // and the helicopters lose their target.
    auto* ceaseFire = scene.Make<vzResetTrigger>();
    ceaseFire->links = {fireKey->id, rearm->id, clock.tick->id};
    auto* huntOver = scene.Make<vzResetTrigger>();
    huntOver->links = {hunted->id};
    // The ends: the win said once the hunt has settled (a rocket still in the air may yet wreck
    // the car, which loses), a loss at once; kFightEndDelay seconds after its message an end node
    // shows the scores.
    const FightEnds ends = MakeFightEnds(
        scene, 200,
        {allDown, wrecked, timeUp, {ceaseFire->id, huntOver->id}, kBossWonKey, kBossWreckedKey, kBossTimeUpKey});

    // The player's display from the start: the seconds left at the top right; while a helicopter
    // flies, the arrow to it and its red mark on the minimap.
    const TargetMarks marks = MakeTargetMarks(scene);
    vzHUDLink* const bossMark = marks.marks;
    vzHUDLink* const bossArrow = marks.arrow;
    for (const vzSpawnBoss* boss : bosses) {
        bossMark->savedTargets.push_back(boss->id);
        bossArrow->savedTargets.push_back(boss->id);
    }

    vzLoadSky* sky = MakeSky(scene);
    root->links = {laterWavesWait->id, car->id,      arrivals.front()->id, goal->id,
                   clock.display->id,  bossMark->id, bossArrow->id,        sky->id};
    Place(root, 100, 100, 220, 160);
    Place(car, 300, 20, 450, 57);
    Place(driver, 500, 20, 650, 57);
    Place(rocket, 500, 120, 650, 157);
    Place(wrecked, 500, 70, 650, 107);
    Place(ends.wreckedText, 700, 60, 850, 97);
    Place(ends.lostWait, 900, 60, 1050, 97);
    Place(ends.lost, 1100, 60, 1250, 97);
    Place(laterWavesWait, 100, 200, 250, 237);
    Place(fireKey, 100, 260, 250, 297);
    Place(rearm, 100, 320, 250, 357);
    for (size_t wave = 0; wave < bosses.size(); ++wave)
        PlaceRow(300, 200 + 60 * static_cast<int32_t>(wave), {arrivals[wave], bosses[wave], deaths[wave], fires[wave]});
    Place(allDown, 1100, 200, 1250, 237);
    Place(ends.settle, 1300, 180, 1450, 217);
    Place(ends.wonText, 1500, 170, 1650, 207);
    Place(ends.wonWait, 1300, 230, 1450, 267);
    Place(ends.won, 1500, 230, 1650, 267);
    Place(ends.scoresUp, 1700, 230, 1850, 267);
    Place(ends.decided, 1100, 300, 1250, 337);
    Place(ends.callOff, 1300, 300, 1450, 337);
    Place(ceaseFire, 1100, 360, 1250, 397);
    Place(sky, 300, 500, 450, 537);
    Place(goal, 300, 560, 450, 597);
    Place(clock, 300, 880);
    Place(timeUp, 500, 620, 650, 657);
    Place(ends.timeUpText, 700, 620, 850, 657);
    Place(bossMark, 300, 740, 450, 777);
    Place(bossArrow, 300, 800, 450, 837);
    Place(hunted, 700, 500, 850, 537);
    Place(huntOver, 1300, 360, 1450, 397);
    Save(scene, root, "Scripts/Mission03.vzScript", out);
}

// The living city: passers-by walk the pavements where the camera looks, traffic drives the
// streets around the player and a car stands parked at the east street; a man waves on the
// middle block's west pavement and, five seconds on, kneels to pray.
void WriteCityLife(Output& out) {
    MissionScene scene;
    vzStartTrigger* root = MakeRoot(scene, u"CityLife");
    auto* walkers = scene.Make<vzSpawnPedestrians>();
    walkers->count = 4;
    auto* traffic = scene.Make<vzSpawnTraffic>();
    traffic->count = 6;
    auto* man = scene.Make<vzCreatePed>();
    man->typeName = u"PedDemo";
    man->position = {-185.0f, 0.0f, -60.0f};
    man->rotation = {0.0f, 0.70710678f, 0.0f, 0.70710678f};
    man->animationName = u"Wave.VZA";
    auto* wait = scene.Make<vzTimeTrigger>();
    wait->duration = 5.0f;
    auto* pray = scene.Make<vzModifyPed>();
    pray->setMode = 1;
    pray->mode = 8;  // pray
    pray->pedSources = {man->id};
    auto* done = scene.Make<vzDummyTrigger>();
    man->links = {wait->id};
    wait->links = {pray->id};
    pray->links = {done->id};
    root->links = {walkers->id, traffic->id, man->id};
    Place(root, 100, 100, 220, 160);
    Place(walkers, 300, 40, 450, 77);
    Place(traffic, 300, 90, 450, 127);
    Place(man, 300, 140, 450, 177);
    Place(wait, 500, 140, 650, 177);
    Place(pray, 700, 140, 850, 177);
    Place(done, 900, 140, 1050, 177);
    Save(scene, root, "Scripts/CityLife.vzScript", out);
}

// The taxi missions' drop-off names (the ride display shows the destination's name) and the
// select-menu entry's description.
constexpr int32_t kTaxiStationKey = 50460;
constexpr int32_t kTaxiParkKey = 50461;
constexpr int32_t kTaxiDescriptionKey = 50462;

// The taxi game in the demo city: the player's taxi at the second start point on the west street
// (x = -200, facing north), run by the taxi manager with a cash target, and the goal message.
// Two fares wait in turn on the street's east pavement, one of each demo character: the first
// beside the south block, bound for the station up the street; when that ride ends (paid, failed
// or taken by a rival) the second waits beside the north block, bound for the park at the
// street's north crossing, and its ride's end brings the first back. Two rival taxis start on the
// east and the west street, one racing the player for each fare and setting out afresh each time
// it waits. Reaching the target counts the mission done; a wreck (paid from the player's money)
// clears the run and starts it again with a fresh taxi. The evening sky lights it.
// As the story's fourth mission (`story`, the "Taxi run") the run is played once against a clock:
// reaching the target wins it and moves the story on to the night drive; a wreck or a dry tank
// (the run's failure), or the clock running out first, loses it. The seconds left show at the top
// right, below the ride's display; the end stops the clock and says why for a few seconds, then an
// end node shows the scores and books it.
void WriteTaxiMission(Output& out, const char16_t* internalName, const std::string& file, bool story) {
    MissionScene scene;
    vzStartTrigger* root = MakeRoot(scene, internalName);
    root->nameKey = story ? kTaxiStoryTitleKey : kTaxiDemoTitleKey;
    root->descriptionKey = story ? kTaxiStoryTitleKey + 1 : kTaxiDescriptionKey;
    // The taxi at "START_2", facing its second point (+z: half a turn from the car's forward -z).
    auto* taxi = scene.Make<vzCreateCar>();
    taxi->vehicleType = u"Coupe";
    taxi->position = {-180.0f, 5.0f, -400.0f};
    taxi->rotation = {0.0f, 1.0f, 0.0f, 0.0f};
    taxi->lightsOn = 1;
    taxi->aiCar = 0;
    auto* manager = scene.Make<vzTaxiManager>();
    manager->TargetCash = kTaxiDemoTarget;
    auto* goal = scene.Make<vzCreateTextMessage>();
    goal->messageKey = story ? kTaxiStoryMessageKey : kTaxiDemoMessageKey;
    auto* done = scene.Make<vzCountTrigger>();
    done->maxCount = 1;
    auto* clean = scene.Make<vzScriptClean>();
    auto* again = scene.Make<vzScriptLink>();
    again->scriptName = internalName;
    taxi->links = {manager->id};
    manager->links = {done->id};
    manager->FailureLinks = {clean->id};
    clean->links = {again->id};

    // The drop-offs, on the street's centre line.
    auto* station = scene.Make<vzDropoff>();
    station->position = {-200.0f, 0.0f, 300.0f};
    station->name = kTaxiStationKey;
    // The park by the crossing at the street's north end, where the rivals' road map ends too.
    auto* park = scene.Make<vzDropoff>();
    park->position = {-200.0f, 0.0f, 650.0f};
    park->name = kTaxiParkKey;
    // The fares, facing the street (-x). Two of them fill the target; a slow or rough ride pays
    // less, so a third may be needed.
    auto fare = [&scene](const char16_t* type, const vzVec3& at, vzDropoff* destination) {
        auto* node = scene.Make<vzCreatePassenger>();
        node->pedestrianType = type;
        node->position = at;
        node->rotation = {0.0f, -0.70710678f, 0.0f, 0.70710678f};
        node->minTime = 40.0f;
        node->maxTime = 80.0f;
        node->minFare = 150.0f;
        node->maxFare = 200.0f;
        node->destinationSource = destination->id;
        return node;
    };
    vzCreatePassenger* first = fare(u"PedDemo", {-150.0f, 0.0f, -150.0f}, station);
    vzCreatePassenger* second = fare(u"HookerDemo", {-150.0f, 0.0f, 450.0f}, park);

    // The rivals: slower taxis, one for each fare (two taxis stopping on both sides of one fare box
    // it in); they give up a fare the player has taken. Each stands facing north, the way its
    // route to its fare sets out, and comes at its fare along a street that leaves the buildings
    // clear: a rival steers straight for a fare once it is near, and the north fare's rival, coming
    // along the north street from the east, would cut over the corner of the north block's
    // building and stop against it with its door to the wall. So the south fare's rival waits on
    // the east street, the north fare's on the west one.
    auto rival = [&scene](const vzVec3& at, const vzQuat& rotation, vzCreatePassenger* fares) {
        auto* car = scene.Make<vzCreateCar>();
        car->vehicleType = u"Coupe";
        car->position = at;
        car->rotation = rotation;
        car->lightsOn = 1;
        car->colour = 1;
        auto* driver = scene.Make<vzCreateTaxiDriver>();
        driver->subjectLinks = {car->id};
        driver->targetLinks = {fares->id};
        driver->pursuit = 0;
        driver->maxVel = 40.0f;
        driver->maxAccel = 0.6f;
        car->links = {driver->id};
        return std::pair{car, driver};
    };
    const vzQuat facingNorth{0.0f, 1.0f, 0.0f, 0.0f};
    const auto [north, northRival] = rival({-620.0f, 5.0f, 420.0f}, facingNorth, second);
    const auto [south, southRival] = rival({580.0f, 5.0f, 420.0f}, facingNorth, first);
    // Each ride's end, delivered or failed, by the player or a rival, brings the other fare a few
    // seconds later (the ended fare's words stay readable before the next one calls), and its
    // rival sets out for it afresh (a rival stops for good once its fare is gone): a moment after
    // the fare comes, when the fare that got out no longer counts as one to be had.
    auto* restart = scene.Make<vzTimeTrigger>();
    restart->duration = 0.5f;
    restart->links = {northRival->id, southRival->id};
    auto* secondComes = scene.Make<vzTimeTrigger>();
    secondComes->duration = kTaxiNextFareDelay;
    secondComes->links = {second->id, restart->id};
    auto* firstComes = scene.Make<vzTimeTrigger>();
    firstComes->duration = kTaxiNextFareDelay;
    firstComes->links = {first->id, restart->id};
    station->links = {secondComes->id};
    station->failureTargets = {secondComes->id};
    park->links = {firstComes->id};
    park->failureTargets = {firstComes->id};

    // The first fare waits before the goal shows and before the rivals look for one.
    vzLoadSky* sky = MakeSky(scene);
    root->links = {taxi->id, first->id, goal->id, north->id, south->id, sky->id};
    Place(root, 100, 100, 220, 160);
    Place(taxi, 300, 60, 450, 97);
    Place(goal, 300, 140, 450, 177);
    Place(manager, 500, 60, 650, 97);
    Place(done, 700, 20, 850, 57);
    Place(clean, 700, 100, 850, 137);
    Place(again, 900, 100, 1050, 137);
    Place(first, 300, 220, 450, 257);
    Place(station, 500, 220, 650, 257);
    Place(second, 700, 220, 850, 257);
    Place(park, 900, 220, 1050, 257);
    Place(north, 300, 300, 450, 337);
    Place(south, 300, 360, 450, 397);
    Place(northRival, 500, 300, 650, 337);
    Place(southRival, 500, 360, 650, 397);
    Place(restart, 700, 360, 850, 397);
    Place(secondComes, 700, 420, 850, 457);
    Place(firstComes, 900, 420, 1050, 457);
    Place(sky, 300, 420, 450, 457);
    if (story) {
        // Each end says why for a few seconds before its end node shows the scores; once one end
        // has begun the other cannot follow.
        const DelayedEnds ends = MakeDelayedEnds(scene, 0, kRaceEndDelay);
        vzTimeTrigger* const wonWait = ends.wonWait;
        vzTimeTrigger* const lostWait = ends.lostWait;
        auto* wonText = scene.Make<vzCreateTextMessage>();
        wonText->messageKey = kTaxiStoryWonKey;
        auto* outText = scene.Make<vzCreateTextMessage>();
        outText->messageKey = kTaxiStoryOutKey;
        auto* timeUpText = scene.Make<vzCreateTextMessage>();
        timeUpText->messageKey = kTaxiStoryTimeUpKey;
        // The clock's seconds left show below the ride's display (which fills the top right corner
        // while a fare rides); an end stops the clock where it stood.
        const MissionClock clock = MakeClock(scene, static_cast<int32_t>(kTaxiStoryClock));
        auto* noWin = scene.Make<vzDisableTrigger>();
        noWin->links = {wonText->id, wonWait->id};
        auto* noLoss = scene.Make<vzDisableTrigger>();
        noLoss->links = {outText->id, timeUpText->id, lostWait->id};
        // Nothing speaks over the end (a fare's words would replace the end's in the message
        // panel): no fare comes any more, and the rivals get drivers that let off the accelerator
        // and take no one. A run lost sends the fares still about away (one riding in a rival's
        // taxi would pay on arriving, one in the player's would have its say); a run won by a
        // delivery leaves the fare who paid to get out (no other fare is about then: the next
        // one comes only a few seconds after a ride's end).
        auto* noFares = scene.Make<vzDisableTrigger>();
        noFares->links = {first->id, second->id, northRival->id, southRival->id};
        auto* faresGo = scene.Make<vzDestroyEntity>();
        faresGo->links = {first->id, second->id};
        auto* parked = scene.Make<vzCreateTaxiDriver>();
        parked->subjectLinks = {north->id, south->id};
        parked->pursuit = 0;
        parked->noPassengers = 1;
        parked->maxVel = 0.0f;
        clock.timeUp->links.insert(clock.timeUp->links.end(),
                                   {noWin->id, noFares->id, faresGo->id, parked->id, timeUpText->id, lostWait->id});
        manager->links = {clock.stop->id, noLoss->id, noFares->id, parked->id, wonText->id, wonWait->id};
        manager->FailureLinks = {clock.stop->id, noWin->id,   noFares->id, faresGo->id,
                                 parked->id,     outText->id, lostWait->id};
        root->links.push_back(clock.display->id);
        Place(ends.won, 1100, 20, 1250, 57);
        Place(ends.lost, 1100, 100, 1250, 137);
        Place(wonWait, 900, 20, 1050, 57);
        Place(lostWait, 900, 100, 1050, 137);
        Place(wonText, 700, 20, 850, 57);
        Place(outText, 700, 100, 850, 137);
        Place(timeUpText, 700, 140, 850, 177);
        Place(clock, 300, 500);
        Place(noFares, 1100, 220, 1250, 257);
        Place(parked, 1100, 300, 1250, 337);
        Place(faresGo, 1100, 360, 1250, 397);
        Place(noWin, 900, 140, 1050, 177);
        Place(noLoss, 1100, 140, 1250, 177);
    }
    Save(scene, root, file, out);
}

// The race's racers are named by these texts (the rush player nodes' AI name keys), one a racer
// in the order of their nodes, which also gives each its minimap mark: green, red, blue, yellow.
constexpr int32_t kRivalNameKey = 60090;
// What each racer's create-car node makes, in that order, and where it stands on the grid (on the
// west street, facing north): the player's first (the car chosen in the select menu replaces it),
// then each rival's, painted as its name and its mark say.
struct RaceCar {
    const char16_t* vehicle;
    int32_t skin;
    float gridZ;
    bool eastHalf;
};
constexpr RaceCar kRaceCars[4] = {{u"Coupe", 0, kRaceGridFront, true},  // the player
                                  {u"Truck", 2, -500.0f, false},  // "Red Rival"
                                  {u"Truck", 3, -620.0f, false},  // "Blue Rival"
                                  {u"Truck", 1, -740.0f, false}};  // "Yellow Rival"
// The first story mission's title and description in the select menu (widget_screens.cpp).
constexpr int32_t kRaceTitleKey = 50110;
constexpr int32_t kGameOverKey = 60095;

// The first story mission, a race of one lap through the demo city: the player and three computer
// racers start on the west street (x = -200, facing north) after a 3-2-1-0 countdown, on a
// stretch of it that the lap never uses, the player in front. The first turn comes right after
// the start, taken slowly and one car after another; eight checkpoints then lead each car round
// the city's outer streets and back down the west street to the line, north of the grid; each
// passed checkpoint assigns the next and adds its time to the car's checkpoint clock. A newcomer
// who drives cleanly, at a steady pace or carefully (setting off gently, slowing before every
// checkpoint), leads from the start and has nobody to get past; the rivals, in heavy trucks and
// slower in the turns, take 55 seconds or more for the lap, some ten to twenty seconds more than
// such a driver's clean lap.
//
// How the race ends, each way with its message and a few seconds to read it before the scores:
// the first car across the line decides it, won when it is the player's (a compare node against
// the player's car) and lost, naming the winner, when it is a rival's. A player who runs out of
// checkpoint time loses: the clock of each checkpoint runs from the start for as long as the
// clocks of all checkpoints up to it (the car's own clock adds them up), and the player's pass
// stops it; the first one that runs out says so and ends the race. A wrecked player's car loses
// it too. The end node shows the scores and books money and respect for a win, the loss for a
// loss. The evening sky lights it.
void WriteRaceMission(Output& out) {
    MissionScene scene;
    vzStartTrigger* root = MakeRoot(scene, u"Mission01");
    root->nameKey = kRaceTitleKey;
    root->descriptionKey = kRaceTitleKey + 1;
    root->aiMode = 0;
    auto* finish = scene.Make<vzFinish>();
    finish->LapCount = 1;
    // The lap: from the grid up the west street and right at its first crossing, east along the
    // south middle street to the east street, up it, west along the north street, down the far
    // west street, east along the south street, up the middle-east street, west along the north
    // street again and down the west street to the line. Every checkpoint but the first and the
    // line stands on a crossing of the computer drivers' path graph, where their routes end. The
    // first, passed on the way straight on, stands a little short of its crossing: a rival that
    // starts nearer the crossing south of the grid finds its way there up the west street, not
    // along the south street and back up the middle-east street, which is just as long.
    const vzVec3 turns[8] = {{160.0f, 5.0f, -200.0f}, {600.0f, 5.0f, -200.0f},  {600.0f, 5.0f, 600.0f},
                             {-600.0f, 5.0f, 600.0f}, {-600.0f, 5.0f, -600.0f}, {200.0f, 5.0f, -600.0f},
                             {200.0f, 5.0f, 600.0f},  {-200.0f, 5.0f, 600.0f}};
    std::vector<vzCheckpoint*> checkpoints;
    for (const vzVec3& at : turns) {
        auto* checkpoint = scene.Make<vzCheckpoint>();
        checkpoint->position = at;
        checkpoint->time = kRaceCheckpointTime;
        if (!checkpoints.empty()) checkpoints.back()->links = {checkpoint->id};
        checkpoints.push_back(checkpoint);
    }
    auto* line = scene.Make<vzCheckpoint>();
    line->position = {-200.0f, 5.0f, kRaceLineZ};
    line->time = kRaceCheckpointTime;
    checkpoints.back()->links = {line->id};
    checkpoints.push_back(line);

    // The ends: each waits the same few seconds (its message showing), then its end node.
    const DelayedEnds ends = MakeDelayedEnds(scene, 100, kRaceEndDelay);
    vzTimeTrigger* const wonWait = ends.wonWait;
    vzTimeTrigger* const lostWait = ends.lostWait;

    // The first car across the line: the player's wins, another's loses. The compare node looks
    // at the crossing car only once (the node after it switches it off). A rival's crossing is
    // told by three more compares, one per rival, each showing its winner's message.
    auto* firstAcross = scene.Make<vzCompareTrigger>();
    auto* onlyFirst = scene.Make<vzDisableTrigger>();
    onlyFirst->links = {firstAcross->id};
    auto* wonText = scene.Make<vzCreateTextMessage>();
    wonText->messageKey = kRaceWonKey;
    // The player's checkpoint clocks stop once the race is decided.
    auto* stopClocks = scene.Make<vzResetTrigger>();
    firstAcross->links = {stopClocks->id, wonText->id, wonWait->id};
    firstAcross->alternateLinks = {stopClocks->id, lostWait->id};
    std::vector<vzCompareTrigger*> rivalFirst;
    std::vector<vzCreateTextMessage*> rivalTexts;
    for (int32_t rival = 0; rival < 3; ++rival) {
        auto* which = scene.Make<vzCompareTrigger>();
        // The crossing car: the line's car while its links fire.
        which->subjectSources = {line->id};
        auto* text = scene.Make<vzCreateTextMessage>();
        text->messageKey = kRaceRivalWinsKey + rival;
        which->links = {text->id};
        firstAcross->alternateLinks.push_back(which->id);
        rivalFirst.push_back(which);
        rivalTexts.push_back(text);
    }
    line->links = {finish->id, firstAcross->id, onlyFirst->id};

    auto* start = scene.Make<vzRushStart>();
    // The grid, on the west street south of its crossing with the south middle street: a stretch
    // the lap never uses (it comes down the west street to the line north of that crossing, and
    // runs along the south street across the grid's south end long after the start), so a car left
    // standing there is in nobody's way. The player stands in front, on the street's east half,
    // east of the street lamps at x = -220, and far enough short of the first turn that its nose
    // keeps out of the crossing: a rival's long truck sweeps wide across the street's east half as
    // it turns, and a standing car there would hold it up for many seconds. The rivals stand one
    // behind another on the west half, a truck's length and half as much again apart (closer, they
    // meet in the turn), each nearer the turn than the one behind, the first 200 behind the player
    // (some three car lengths): a head start that takes a player who sets off gently round the
    // first turn before the pack comes up. The halves lie as far apart as the widest demo car needs
    // with room between them: a rival drives off straight up its half toward the turn, past a
    // player who stands still, and nobody stands between the chase camera and the player's car.
    const vzVec3 room = WidestCarHalfExtents();
    const float westHalf = -220.0f + room.x + 10.0f;
    const float eastHalf = westHalf + 2.0f * room.x + 12.0f;
    std::vector<vzRushCreatePlayer*> players;
    std::vector<vzCreateCar*> cars;
    for (int32_t n = 1; n <= 4; ++n) {
        auto* car = scene.Make<vzCreateCar>();
        const RaceCar& ride = kRaceCars[n - 1];
        car->vehicleType = ride.vehicle;
        car->colour = ride.skin;
        car->position = {ride.eastHalf ? eastHalf : westHalf, 5.0f, ride.gridZ};
        // Half a turn: a car faces -z, the race runs toward +z.
        car->rotation = {0.0f, 1.0f, 0.0f, 0.0f};
        car->links = {checkpoints.front()->id};
        auto* player = scene.Make<vzRushCreatePlayer>();
        player->parameterName = Format("Player %d", n);
        player->aiNameKey = kRivalNameKey + n - 1;
        // The player drives the car chosen in the select menu; a rival keeps the car and paint of
        // its create-car node, which its name and mark tell.
        player->allowCarSelect = n == 1 ? 1 : 0;
        player->links = {car->id};
        start->racerNodes.push_back(car->id);
        finish->SubjectLinks.push_back(car->id);
        root->links.push_back(player->id);
        players.push_back(player);
        cars.push_back(car);
    }
    firstAcross->targetSources = {cars[0]->id};
    for (size_t rival = 0; rival < rivalFirst.size(); ++rival) rivalFirst[rival]->targetSources = {cars[rival + 1]->id};

    // The player's checkpoint clocks, started at the start: the k-th runs as long as the first k
    // checkpoints' times together, and a little over, so that it runs out just after the car's
    // own clock would; the player's pass of the k-th checkpoint stops it.
    auto* outOfTime = scene.Make<vzDummyTrigger>();
    auto* outOfTimeText = scene.Make<vzCreateTextMessage>();
    outOfTimeText->messageKey = kRaceOutOfTimeKey;
    // Out of time, the race is decided: no first car across the line changes that.
    auto* noMoreFirst = scene.Make<vzDisableTrigger>();
    noMoreFirst->links = {firstAcross->id};
    outOfTime->links = {stopClocks->id, noMoreFirst->id, outOfTimeText->id, lostWait->id};
    std::vector<vzTimeTrigger*> clocks;
    std::vector<vzCompareTrigger*> playerPasses;
    std::vector<vzResetTrigger*> clockStops;
    float allowed = 0.0f;
    for (vzCheckpoint* checkpoint : checkpoints) {
        allowed += checkpoint->time;
        auto* clock = scene.Make<vzTimeTrigger>();
        clock->duration = allowed + kRaceClockMargin;
        clock->links = {outOfTime->id};
        auto* byPlayer = scene.Make<vzCompareTrigger>();
        byPlayer->targetSources = {cars[0]->id};
        auto* stop = scene.Make<vzResetTrigger>();
        stop->links = {clock->id};
        byPlayer->links = {stop->id};
        checkpoint->links.insert(checkpoint->links.begin(), byPlayer->id);
        stopClocks->links.push_back(clock->id);
        start->links.push_back(clock->id);
        clocks.push_back(clock);
        playerPasses.push_back(byPlayer);
        clockStops.push_back(stop);
    }

    // A wrecked player's car loses, its result shown (the race display says "Wrecked").
    auto* playerWrecked = scene.Make<vzEntityKilledEvent>();
    cars[0]->links.push_back(playerWrecked->id);
    playerWrecked->links = {stopClocks->id, noMoreFirst->id, lostWait->id};
    // The finish's clock starts with the countdown.
    auto* reset = scene.Make<vzResetTrigger>();
    reset->links = {finish->id};
    vzLoadSky* sky = MakeSky(scene);
    root->links.push_back(start->id);
    root->links.push_back(reset->id);
    root->links.push_back(sky->id);
    Place(root, 100, 100, 220, 160);
    for (int32_t n = 0; n < 4; ++n) {
        Place(players[static_cast<size_t>(n)], 300, 20 + 60 * n, 450, 57 + 60 * n);
        Place(cars[static_cast<size_t>(n)], 500, 20 + 60 * n, 650, 57 + 60 * n);
    }
    for (size_t k = 0; k < checkpoints.size(); ++k) {
        const int32_t y = 20 + 50 * static_cast<int32_t>(k);
        Place(checkpoints[k], 700, y, 850, y + 37);
        Place(playerPasses[k], 1700, y, 1850, y + 37);
        Place(clockStops[k], 1900, y, 2050, y + 37);
        Place(clocks[k], 2100, y, 2250, y + 37);
    }
    Place(start, 300, 280, 450, 317);
    Place(reset, 300, 340, 450, 377);
    Place(finish, 1100, 60, 1250, 97);
    Place(firstAcross, 1100, 140, 1250, 177);
    Place(onlyFirst, 1100, 220, 1250, 257);
    Place(stopClocks, 1100, 300, 1250, 337);
    Place(wonText, 1300, 20, 1450, 57);
    Place(wonWait, 1300, 100, 1450, 137);
    Place(lostWait, 1300, 180, 1450, 217);
    for (size_t rival = 0; rival < rivalFirst.size(); ++rival) {
        const int32_t y = 260 + 60 * static_cast<int32_t>(rival);
        Place(rivalFirst[rival], 1300, y, 1450, y + 37);
        Place(rivalTexts[rival], 1500, y, 1650, y + 37);
    }
    Place(ends.won, 1500, 100, 1650, 137);
    Place(ends.lost, 1500, 180, 1650, 217);
    Place(sky, 300, 400, 450, 437);
    Place(playerWrecked, 900, 560, 1050, 597);
    Place(outOfTime, 2300, 20, 2450, 57);
    Place(noMoreFirst, 2500, 20, 2650, 57);
    Place(outOfTimeText, 2500, 100, 2650, 137);
    Save(scene, root, "Scripts/Mission01.vzScript", out);

    // The spoken countdown, in the archive's "Audio" folder: three short beeps, then a high one.
    for (int32_t n = 0; n <= 3; ++n) {
        Pcm beep;
        const float hz = n == 0 ? 1320.0f : 660.0f;
        AddTone(beep, n == 0 ? 0.4f : 0.15f, hz, hz, 0.5f, 6.0f);
        MemoryWriter wav;
        WriteWav(wav, beep);
        out.archive.push_back({"Audio/" + std::to_string(n) + ".WAV", wav.Bytes()});
    }
    // The racers' minimap marker (tinted per racer): a white arrow head on a clear ground.
    std::vector<uint8_t> pixels;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const bool inside = y >= 2 && y < 14 && std::abs(x - 8) * 2 <= y - 1;
            const uint8_t v = inside ? 255 : 0;
            for (uint8_t b : {v, v, v, v}) pixels.push_back(b);
        }
    if (!SaveTextureFile(u"Textures\\Map_Car.VZT", MakeTextureFile(kPixelA8R8G8B8, 16, 16, pixels)))
        out.errors.push_back("cannot write Textures/Map_Car.VZT");
}

// What a story ends with when the money has run out: the game-over message for eight seconds,
// then the end of the story (the credits over a fresh profile). Without that end the player would
// be left in a game with no car and no way on.
void WriteGameOver(Output& out) {
    MissionScene scene;
    vzStartTrigger* root = MakeRoot(scene, u"GameOver");
    auto* text = scene.Make<vzCreateTextMessage>();
    text->messageKey = kGameOverKey;
    auto* timer = scene.Make<vzTimeTrigger>();
    timer->duration = 8.0f;
    auto* done = scene.Make<vzEndGame>();
    timer->links = {done->id};
    root->links = {text->id, timer->id};
    Place(root, 100, 100, 220, 160);
    Place(text, 300, 60, 450, 97);
    Place(timer, 300, 140, 450, 177);
    Place(done, 500, 140, 650, 177);
    Save(scene, root, "Scripts/GameOver.vzScript", out);
}

}  // namespace

std::vector<vzLanguageEntry> MissionTexts() {
    return {
        {kCarDemoTitleKey, u"Car demo"},
        {kCarDemoMessageKey, u"Your car is ready: drive!"},
        {kTaxiDemoTitleKey, u"Taxi demo"},
        {kTaxiDemoMessageKey, u"Pick up fares and earn $300!"},
        {kTaxiStoryMessageKey, u"Pick up fares before the two rival taxis do and earn $300 within 120 seconds!"},
        {kTaxiStationKey, u"Station"},
        {kTaxiParkKey, u"North Park"},
        {kTaxiDescriptionKey,
         u"Drive a taxi through the city: pick up fares, beat the rival taxis to them and "
         u"earn $300."},
        {kTaxiStoryTitleKey, u"Taxi run"},
        {kTaxiStoryTitleKey + 1,
         u"Drive a taxi through the city: pick up fares, beat the two rival taxis to them and earn $300 "
         u"within 120 seconds."},
        // The countdown: 60000 + the whole seconds left, then the start.
        {60000, u"1"},
        {60001, u"2"},
        {60002, u"3"},
        {60003, u"GO!"},
        {kGameOverKey, u"You are broke. Game over."},
        {kBossGoalKey,
         u"Four helicopters are coming, one after another: bring all four down within 120 seconds! Turn to each "
         u"and fire rockets with F."},
        {kBossWonKey, u"All four helicopters are down!"},
        {kBossWreckedKey, u"Your car is wrecked."},
        {kBossTimeUpKey, u"Time is up: a helicopter got away."},
        {kRivalNameKey, u"Green Rival"},
        {kRivalNameKey + 1, u"Red Rival"},
        {kRivalNameKey + 2, u"Blue Rival"},
        {kRivalNameKey + 3, u"Yellow Rival"},
        {kRaceWonKey, u"You won the race!"},
        {kRaceRivalWinsKey, u"Red Rival wins the race."},
        {kRaceRivalWinsKey + 1, u"Blue Rival wins the race."},
        {kRaceRivalWinsKey + 2, u"Yellow Rival wins the race."},
        {kRaceOutOfTimeKey, u"Out of time: the race is lost."},
    };
}

void WriteMissions(Output& out) {
    if (mkdir("Scripts", 0755) != 0 && errno != EEXIST) {
        out.errors.push_back("cannot make folder Scripts");
        return;
    }
    WriteAutoload(out);
    WriteVolumeMission(out);
    WriteCarDemo(out);
    WriteBossMission(out);
    WriteCityLife(out);
    WriteTaxiMission(out, u"TaxiDemo", "Scripts/TaxiDemo.vzScript", false);
    // The taxi game in the select menu's story list, its last mission.
    WriteTaxiMission(out, u"Mission04", "Scripts/Mission04.vzScript", true);
    // The rival taxis' minimap mark: a blue disc on a clear ground, the rivals' paint (the fares
    // waiting are yellow discs, the drop-offs green).
    std::vector<uint8_t> taxiMark;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const bool inside = (x - 8) * (x - 8) + (y - 8) * (y - 8) <= 36;
            const uint8_t a = inside ? 255 : 0;
            for (uint8_t channel :
                 {a, static_cast<uint8_t>(inside ? 120 : 0), static_cast<uint8_t>(inside ? 40 : 0), a})
                taxiMark.push_back(channel);
        }
    if (!SaveTextureFile(u"Textures\\Taxi.VZT", MakeTextureFile(kPixelA8R8G8B8, 16, 16, taxiMark)))
        out.errors.push_back("cannot write Textures/Taxi.VZT");
    WriteRaceMission(out);
    WriteGameOver(out);
}

}  // namespace demodata
