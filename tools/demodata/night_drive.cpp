// The fifth story mission, a drive through the demo city at night ("Scripts\Mission05.vzScript"):
// the night sky, and the player's Coupe with its lights on and its headlight projector allowed, so
// its beam lights the road ahead. The car starts on the street along x = -200, north of the street
// lamps and short of the pickup at (-200, 0), facing north along the street: the pickup's box
// lies ahead of the car, never between the chase camera and the car. A minute at the wheel with
// the car in one piece wins; a wreck loses, also one in the seconds before the won scores. The seconds left show at the top right; whichever
// end comes first says so, the clock standing where it stood, a few seconds before the scores.
#include "game/modes/rush_nodes.h"
#include "game/script/entity_nodes.h"
#include "game/script/text_nodes.h"
#include "tools/demodata/demo_set.h"
#include "tools/demodata/mission_writer.h"

namespace demodata {

void WriteNightDrive(Output& out) {
    MissionScene scene;
    vzStartTrigger* root = MakeRoot(scene, u"Mission05");
    root->nameKey = kNightDriveTitleKey;
    root->descriptionKey = kNightDriveTitleKey + 1;
    // The select menu's opponent rule (its racers drive nothing here: no node seats them).
    root->aiMode = 3;
    const PlayerCoupe coupe = MakePlayerCoupe(scene);
    coupe.car->spotAllowed = 1;
    coupe.car->position = {-200.0f, 5.0f, -100.0f};
    auto* goal = scene.Make<vzCreateTextMessage>();
    goal->messageKey = kNightDriveGoalKey;
    const MissionClock clock = MakeClock(scene, static_cast<int32_t>(kNightDriveSeconds));

    // The ends. Won: the clock runs out with the car whole; the story's last mission, its win
    // ends the story with the credits. Lost: the car wrecked, until the won end shows its scores:
    // a car wrecked in the seconds after the clock ran out (by the traffic, or a crash at speed)
    // has not come through the night, and the win said is called off. A wreck decides at once.
    const DelayedEnds ends = MakeDelayedEnds(scene, 100, kFightEndDelay);
    ends.won->endGame = 1;
    auto* decided = scene.Make<vzDisableTrigger>();
    auto* wonText = scene.Make<vzCreateTextMessage>();
    wonText->messageKey = kNightDriveWonKey;
    clock.timeUp->links.insert(clock.timeUp->links.end(), {wonText->id, ends.wonWait->id});
    auto* wrecked = scene.Make<vzEntityKilledEvent>();
    auto* lostText = scene.Make<vzCreateTextMessage>();
    lostText->messageKey = kNightDriveLostKey;
    wrecked->links = {lostText->id, decided->id, clock.stop->id, ends.lostWait->id};
    coupe.car->links.push_back(wrecked->id);
    decided->links = {clock.timeUp->id, wrecked->id};
    auto* callOff = scene.Make<vzResetTrigger>();
    callOff->links = {ends.wonWait->id};
    wrecked->links.insert(wrecked->links.begin() + 3, callOff->id);
    auto* scoresUp = scene.Make<vzDisableTrigger>();
    scoresUp->links = {wrecked->id};
    ends.wonWait->links.insert(ends.wonWait->links.begin(), scoresUp->id);

    vzLoadSky* sky = MakeSky(scene);
    sky->skyName = u"Night";
    root->links = {sky->id, coupe.car->id, goal->id, clock.display->id};
    Place(root, 100, 100, 220, 160);
    Place(coupe.car, 300, 20, 450, 57);
    Place(coupe.driver, 500, 20, 650, 57);
    Place(wrecked, 500, 80, 650, 117);
    Place(lostText, 700, 60, 850, 97);
    Place(ends.lostWait, 900, 80, 1050, 117);
    Place(ends.lost, 1100, 80, 1250, 117);
    Place(goal, 300, 160, 450, 197);
    Place(clock, 300, 240);
    Place(wonText, 900, 220, 1050, 257);
    Place(ends.wonWait, 900, 280, 1050, 317);
    Place(ends.won, 1100, 280, 1250, 317);
    Place(decided, 700, 160, 850, 197);
    Place(callOff, 700, 120, 850, 157);
    Place(scoresUp, 700, 280, 850, 317);
    Place(sky, 300, 400, 450, 437);
    Save(scene, root, "Scripts/Mission05.vzScript", out);
}

std::vector<vzLanguageEntry> NightDriveTexts() {
    return {
        {kNightDriveTitleKey, u"Night drive"},
        {kNightDriveTitleKey + 1,
         u"Drive the city by night: your headlights light the road (H turns them off and on). Keep the car "
         u"in one piece for 60 seconds."},
        {kNightDriveGoalKey, u"Lights on: drive the night city for 60 seconds and keep your car in one piece!"},
        {kNightDriveWonKey, u"You made it through the night."},
        {kNightDriveLostKey, u"Your car is wrecked: the night drive is over."},
    };
}

}  // namespace demodata
