// The second story mission, a rocket fight ("Scripts\Mission02.vzScript"): node graph, texts and
// the cue it plays.
#include <sys/stat.h>

#include <cerrno>
#include <initializer_list>

#include "game/modes/rush_nodes.h"
#include "game/script/camera_node.h"
#include "game/script/car_nodes.h"
#include "game/script/core_nodes.h"
#include "game/script/driver_nodes.h"
#include "game/script/entity_nodes.h"
#include "game/script/item_nodes.h"
#include "game/script/sound_nodes.h"
#include "game/script/text_nodes.h"
#include "tools/demodata/demo_set.h"
#include "tools/demodata/mission_writer.h"
#include "tools/demodata/synth.h"

namespace demodata {

namespace {

// Half a turn about y: a car faces -z, so this one faces +z (up the west street).
constexpr vzQuat kFacingNorth{0.0f, 1.0f, 0.0f, 0.0f};

vzCreateCar* MakeCar(MissionScene& scene, const char16_t* type, const vzVec3& at, const vzQuat& rotation, float hp) {
    auto* car = scene.Make<vzCreateCar>();
    car->vehicleType = type;
    car->position = at;
    car->rotation = rotation;
    car->hp = car->maxHp = hp;
    car->lightsOn = 1;
    // A fight lasts longer than a race's fuel would.
    car->fuel = 300.0f;
    return car;
}

// The player fires one rocket at the named rival: the player's driver aims at the rival's car,
// then the weapon's fire control goes down.
vzControlItem* MakeFireAt(MissionScene& scene, const vzCreateCar* player, const vzCreateCar* rival) {
    auto* fire = scene.Make<vzControlItem>();
    fire->targetNodes = {player->id};
    fire->control = vzControlItem::WeaponControl;
    fire->value = vzControlItem::Start;
    fire->aimNode = rival->id;
    return fire;
}

}  // namespace

// The fight: the player's car at the city's first start point with a rocket launcher and two
// rivals up the west street. Under letterbox bars the camera flies down from high behind the
// player's car to just behind it, looking at it (the rivals up the street beyond); on arrival the
// bars go, the player takes the wheel, the goal shows with the cue and the rivals get their
// drivers and mini guns and go for the player. Each press of the fire key (F or Right Shift)
// sends a rocket at every rival still running (the key trigger arms again a quarter second
// later; each of the car's two launchers holds a rocket again a second after it fired). A rival
// takes several hits (kCombatRivalHp), so a player who keeps firing wins in some tens of seconds,
// while the player's car outlasts the rivals' guns that long. Both rivals wrecked after the
// player's first rocket: the mission is won (pay and respect, the scores), said once the last
// wreck's blast has spent itself. The player's car wrecked before the won scores show (by the
// last rival's blast, or in the very step the last rival is wrecked, too: a wrecked car has not
// won), or the rivals still running kCombatClock seconds into the fight: it is lost. The first
// outcome stops the fight: the clock stands where it stood, and its message says why the fight
// ended and shows a few seconds before the scores. The display shows the seconds left, the
// rivals on the minimap and the arrow to the nearest. The evening sky lights it.
void WriteCombatMission(Output& out) {
    if (mkdir("Scripts", 0755) != 0 && errno != EEXIST) {
        out.errors.push_back("cannot make folder Scripts");
        return;
    }
    MissionScene scene;
    vzStartTrigger* root = MakeRoot(scene, u"Mission02");
    root->nameKey = kCombatTitleKey;
    root->descriptionKey = kCombatTitleKey + 1;
    // Opponents of the player's car class when started from the select menu (the script places
    // its own rivals).
    root->aiMode = 2;

    // The player's car outlasts a fight of some tens of seconds against both rivals' guns with room
    // to spare (a rival that keeps out of the rockets' way for a while makes a fight last longer).
    vzCreateCar* player = MakeCar(scene, u"Coupe", {-200.0f, 5.0f, -400.0f}, kFacingNorth, kCombatPlayerHp);
    player->aiCar = 0;
    player->priority = 1.0f;
    // The rivals face south, toward the player, side by side across the street (one behind the
    // other, the one behind would fire its gun through the one ahead), clear of the traffic light
    // at (-215, -215) and of the pickup at (-200, 0).
    vzCreateCar* rivalA = MakeCar(scene, u"Buggy", {-140.0f, 5.0f, -170.0f}, {}, kCombatRivalHp);
    vzCreateCar* rivalB = MakeCar(scene, u"Truck", {-260.0f, 5.0f, -170.0f}, {}, kCombatRivalHp);
    rivalB->colour = 1;

    auto* rocket = scene.Make<vzGiveItem>();
    rocket->item = vzGiveItem::Rocket;
    rocket->targetNodes = {player->id};

    // The fly-in stays behind the car all the way (a path over it would pass its roof close by).
    const FlyIn flyIn = MakeFlyIn(scene, {-120.0f, 220.0f, -760.0f}, {-200.0f, 30.0f, -480.0f}, kFacingNorth);
    vzCutSceneBars* bars = flyIn.bars;
    vzCreateCamera* camera = flyIn.camera;
    camera->targetNode = player->id;
    camera->cameraMode = vzCreateCamera::kModeLookAt;

    // On arrival (the fly-in's reset node takes the bars off).
    vzResetTrigger* barsOff = flyIn.barsOff;
    auto* seat = scene.Make<vzCreateHumanDriver>();
    seat->targets = {player->id};
    auto* goal = scene.Make<vzCreateTextMessage>();
    goal->messageKey = kCombatGoalKey;
    auto* cue = scene.Make<vzCreateSound>();
    cue->soundName = u"Fight.WAV";
    auto* rivals = scene.Make<vzCreateAIDriver>();
    rivals->carSources = {rivalA->id, rivalB->id};
    rivals->targets = {player->id};
    rivals->useWeapons = 1;
    rivals->lightsOn = 1;
    auto* guns = scene.Make<vzGiveItem>();
    guns->item = vzGiveItem::Minigun;
    guns->targetNodes = {rivals->id};

    // The fire key.
    auto* fireKey = scene.Make<vzKeyTrigger>();
    fireKey->mode = vzKeyTrigger::Pressed;
    fireKey->keys = {kCombatFireKey, kCombatFireKey2};
    vzControlItem* fireAtA = MakeFireAt(scene, player, rivalA);
    vzControlItem* fireAtB = MakeFireAt(scene, player, rivalB);
    auto* rearm = scene.Make<vzTimeTrigger>();
    rearm->duration = 0.25f;
    fireKey->links = {fireAtA->id, fireAtB->id, rearm->id};
    rearm->links = {fireKey->id};
    // A wrecked rival draws no more rockets.
    auto* wreckA = scene.Make<vzEntityKilledEvent>();
    auto* stopA = scene.Make<vzDisableTrigger>();
    wreckA->links = {stopA->id};
    stopA->links = {fireAtA->id};
    auto* wreckB = scene.Make<vzEntityKilledEvent>();
    auto* stopB = scene.Make<vzDisableTrigger>();
    wreckB->links = {stopB->id};
    stopB->links = {fireAtB->id};
    rivalA->links = {wreckA->id};
    rivalB->links = {wreckB->id};

    // Won: every rival wrecked once the player has joined the fight. The rivals charge the
    // player's car and can wreck themselves against the city's walls; the win waits, switched
    // off, for the player's first rocket, so a player who never fires cannot win by their
    // crashes.
    auto* bothWrecked = scene.Make<vzEntityKilledEvent>();
    bothWrecked->countMode = vzEntityKilledEvent::LastDeath;
    auto* holdWin = scene.Make<vzDisableTrigger>();
    holdWin->links = {bothWrecked->id};
    auto* armWin = scene.Make<vzEnableTrigger>();
    armWin->links = {bothWrecked->id};
    fireKey->links.push_back(armWin->id);
    // The duel has a clock: a player who has not wrecked both rivals when it runs out loses too,
    // however the rivals fare against a car that stands still.
    const MissionClock clock = MakeClock(scene, static_cast<int32_t>(kCombatClock));
    auto* timeUp = scene.Make<vzDummyTrigger>();
    clock.timeUp->links.push_back(timeUp->id);
    // Lost: the player's car wrecked.
    auto* playerWrecked = scene.Make<vzEntityKilledEvent>();
    playerWrecked->countMode = vzEntityKilledEvent::LastDeath;
    player->links = {rocket->id, playerWrecked->id};

    // Once an outcome is in the fight stops: the fire key rests, the clock stands where it stood
    // and the rivals stand down for the seconds before the scores: their guns stop and their
    // drivers leave them (the cars' controls let go), so none fires at or rams the player's car.
    auto* ceaseFire = scene.Make<vzResetTrigger>();
    ceaseFire->links = {fireKey->id, rearm->id, clock.tick->id};
    auto* standDown = scene.Make<vzDummyTrigger>();
    auto* gunsDown = scene.Make<vzControlItem>();
    gunsDown->targetNodes = {rivals->id};
    gunsDown->control = vzControlItem::WeaponControl;
    gunsDown->value = vzControlItem::Stop;
    auto* driversOut = scene.Make<vzDestroyAIDriver>();
    driversOut->resetControls = 1;
    driversOut->links = {rivals->id};
    standDown->links = {gunsDown->id, driversOut->id};
    // The ends: the win said once the last rival's blast has spent itself, unless that (or
    // anything else) wrecked the player's car first; a loss at once. Each shows its message and
    // kFightEndDelay seconds later its end node shows the scores, the message read by then.
    const FightEnds ends = MakeFightEnds(scene, 100,
                                         {bothWrecked,
                                          playerWrecked,
                                          timeUp,
                                          {ceaseFire->id, standDown->id},
                                          kCombatWonKey,
                                          kCombatLostKey,
                                          kCombatTimeUpKey});
    rivals->links = {guns->id, bothWrecked->id};

    // The player's display from the start of the fight: the seconds left on the clock at the top
    // right, the rivals still running as red marks on the minimap, and the target arrow pointing
    // at the nearest of them.
    const TargetMarks marks = MakeTargetMarks(scene);
    vzHUDLink* const rivalMarks = marks.marks;
    vzHUDLink* const rivalArrow = marks.arrow;
    rivalMarks->savedTargets = rivalArrow->savedTargets = {rivalA->id, rivalB->id};

    camera->links = {barsOff->id, seat->id,          goal->id,       cue->id,       rivals->id,
                     fireKey->id, clock.display->id, rivalMarks->id, rivalArrow->id};
    vzLoadSky* sky = MakeSky(scene);
    root->links = {holdWin->id, player->id, rivalA->id, rivalB->id, bars->id, camera->id, sky->id};

    Place(root, 100, 200, 220, 260);
    Place(player, 300, 20, 450, 57);
    Place(rocket, 500, 20, 650, 57);
    Place(playerWrecked, 500, 80, 650, 117);
    Place(ends.wreckedText, 700, 60, 850, 97);
    Place(ends.lost, 1100, 10, 1250, 47);
    Place(clock, 300, 820);
    Place(timeUp, 700, 150, 850, 187);
    Place(ends.timeUpText, 900, 120, 1050, 157);
    Place(ends.lostWait, 900, 10, 1050, 47);
    Place(ends.wonWait, 1100, 580, 1250, 617);
    Place(ends.decided, 1100, 640, 1250, 677);
    Place(ceaseFire, 900, 680, 1050, 717);
    Place(rivalA, 300, 160, 450, 197);
    Place(wreckA, 500, 160, 650, 197);
    Place(stopA, 700, 160, 850, 197);
    Place(rivalB, 300, 220, 450, 257);
    Place(wreckB, 500, 220, 650, 257);
    Place(stopB, 700, 220, 850, 257);
    Place(bars, 300, 300, 450, 337);
    Place(camera, 300, 360, 450, 397);
    Place(barsOff, 500, 300, 650, 337);
    Place(seat, 500, 360, 650, 397);
    Place(goal, 500, 420, 650, 457);
    Place(cue, 500, 480, 650, 517);
    Place(rivals, 500, 540, 650, 577);
    Place(guns, 700, 540, 850, 577);
    Place(bothWrecked, 700, 600, 850, 637);
    Place(armWin, 700, 740, 850, 777);
    Place(holdWin, 300, 480, 450, 517);
    Place(ends.settle, 900, 580, 1050, 617);
    Place(ends.wonText, 1100, 520, 1250, 557);
    Place(ends.scoresUp, 1300, 520, 1450, 557);
    Place(ends.callOff, 1100, 740, 1250, 777);
    Place(ends.won, 1300, 580, 1450, 617);
    Place(fireKey, 500, 660, 650, 697);
    Place(fireAtA, 900, 160, 1050, 197);
    Place(fireAtB, 900, 220, 1050, 257);
    Place(rearm, 700, 680, 850, 717);
    Place(sky, 300, 420, 450, 457);
    Place(rivalMarks, 900, 300, 1050, 337);
    Place(rivalArrow, 900, 360, 1050, 397);
    Place(standDown, 1300, 660, 1450, 697);
    Place(gunsDown, 1500, 640, 1650, 677);
    Place(driversOut, 1500, 700, 1650, 737);
    Save(scene, root, "Scripts/Mission02.vzScript", out);

    // The rivals' minimap mark, white to take the colour of the display that draws it.
    SaveArgb(
        u"Textures\\HUD_Target.VZT", 12, 12, [](int32_t x, int32_t y) { return Disc(x, y, 12, 0xFFFFFFFFu); }, out);

    // The cue: two rising blasts of a horn.
    Pcm fight;
    AddTone(fight, 0.2f, 330.0f, 440.0f, 0.5f, 4.0f);
    AddTone(fight, 0.3f, 440.0f, 660.0f, 0.5f, 3.0f);
    MemoryWriter wav;
    WriteWav(wav, fight);
    out.archive.push_back({"Audio/Fight.WAV", wav.Bytes()});
}

std::vector<vzLanguageEntry> CombatMissionTexts() {
    return {
        {kCombatTitleKey, u"Rocket duel"},
        {kCombatTitleKey + 1,
         u"Two rivals with mini guns come for you: wreck both with your rockets (F) within 100 seconds."},
        {kCombatGoalKey, u"Wreck the two rivals within 100 seconds! F fires your rockets."},
        {kCombatWonKey, u"Both rivals wrecked!"},
        {kCombatLostKey, u"Your car is wrecked."},
        {kCombatTimeUpKey, u"Time is up: the rivals got away."},
    };
}

}  // namespace demodata
