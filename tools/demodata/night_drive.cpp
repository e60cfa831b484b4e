// A drive through the demo city at night ("Scripts\NightDrive.vzScript"): the night sky, and the
// player's Coupe with its lights on and its headlight projector allowed, so its beam lights the
// road ahead. Two minutes, then it ends.
#include "tools/demodata/mission_writer.h"

namespace demodata {

void WriteNightDrive(Output& out) {
    MissionScene scene;
    vzStartTrigger* root = MakeRoot(scene, u"NightDrive");
    const PlayerCoupe coupe = MakePlayerCoupe(scene);
    coupe.car->spotAllowed = 1;
    auto* goal = scene.Make<vzTimeTrigger>();
    goal->duration = 120.0f;
    auto* done = scene.Make<vzDummyTrigger>();
    goal->links = {done->id};
    vzLoadSky* sky = MakeSky(scene);
    sky->skyName = u"Night";
    root->links = {sky->id, coupe.car->id, goal->id};
    Place(root, 100, 100, 220, 160);
    Place(coupe.car, 300, 20, 450, 57);
    Place(coupe.driver, 500, 20, 650, 57);
    Place(goal, 300, 100, 450, 137);
    Place(done, 500, 100, 650, 137);
    Place(sky, 300, 180, 450, 217);
    Save(scene, root, "Scripts/NightDrive.vzScript", out);
}

}  // namespace demodata
