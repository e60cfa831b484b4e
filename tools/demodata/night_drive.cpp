// The fifth story mission, a drive through the demo city at night ("Scripts\Mission05.vzScript"):
// the night sky, and the player's Coupe with its lights on and its headlight projector allowed, so
// its beam lights the road ahead. The car starts on the street along x = -200, north of the street
// lamps and short of the pickup at (-200, 0), facing north along the street: the pickup's box
// lies ahead of the car, never between the chase camera and the car. A minute at the wheel with
// the car in one piece wins; a wreck loses.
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

    // Won: the clock runs out with the car whole. The story's last mission: a win ends the story
    // with the credits.
    auto* clock = scene.Make<vzTimeTrigger>();
    clock->duration = kNightDriveSeconds;
    auto* wonText = scene.Make<vzCreateTextMessage>();
    wonText->messageKey = kNightDriveWonKey;
    auto* won = scene.Make<vzRushEndGame>();
    won->money = 100;
    won->respect = 1;
    won->endGame = 1;
    clock->links = {wonText->id, won->id};
    // Lost: the car wrecked (only the first end node triggered ends the mission).
    auto* wrecked = scene.Make<vzEntityKilledEvent>();
    auto* lost = scene.Make<vzRushEndGame>();
    lost->respect = -1;
    wrecked->links = {lost->id};
    coupe.car->links.push_back(wrecked->id);

    vzLoadSky* sky = MakeSky(scene);
    sky->skyName = u"Night";
    root->links = {sky->id, coupe.car->id, goal->id, clock->id};
    Place(root, 100, 100, 220, 160);
    Place(coupe.car, 300, 20, 450, 57);
    Place(coupe.driver, 500, 20, 650, 57);
    Place(wrecked, 500, 80, 650, 117);
    Place(lost, 700, 80, 850, 117);
    Place(goal, 300, 160, 450, 197);
    Place(clock, 300, 240, 450, 277);
    Place(wonText, 500, 220, 650, 257);
    Place(won, 500, 280, 650, 317);
    Place(sky, 300, 340, 450, 377);
    Save(scene, root, "Scripts/Mission05.vzScript", out);
}

std::vector<vzLanguageEntry> NightDriveTexts() {
    return {
        {kNightDriveTitleKey, u"Night drive"},
        {kNightDriveTitleKey + 1,
         u"Drive the city by night: your headlights light the road. Keep the car in one piece "
         u"for a minute."},
        {kNightDriveGoalKey, u"Lights on: drive!"},
        {kNightDriveWonKey, u"You made it through the night."},
    };
}

}  // namespace demodata
