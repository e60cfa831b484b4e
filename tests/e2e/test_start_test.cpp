// The test start ("-TEST") as the program runs it: the demo city and "Scripts\Autoload.vzScript"
// through the loading screen, under the mission's evening sky (the loading screen leaves the
// default one), the player seated in the mission's car (the loading screen lists the vehicles
// without their models: the car gathers them when it is made), and the car driving off while the
// accelerator key is held (the real input device, the default keyboard profile).
#include <gtest/gtest.h>

#include "game/drivers/player.h"
#include "game/vehicles/car.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "game/world/sky.h"
#include "tests/support/program_run.h"

TEST(TestStart, LoadsTheAutoloadMissionIntoTheDemoCityAndPlays) {
    testsupport::ProgramRun run;
    ASSERT_TRUE(run.HasData()) << "no demo data";
    testsupport::Walk walk(240.0);
    vzString world, script, skyFolder;
    bool skyRead = false;
    bool loadFailed = true;
    vzVec3 start;
    vzCar* car = nullptr;
    float driven = 0.0f;
    walk.Then(
        "the test start's game with its car",
        [] {
            vzGameMLP* game = GameModule();
            return game != nullptr && Engine().CurrentModule() == static_cast<vzMLP*>(game) &&
                   LocalPlayer() != nullptr && LocalPlayer()->GetCar() != nullptr;
        },
        [&] {
            vzGameMLP* game = GameModule();
            world = game->world.name;
            loadFailed = game->world.loadFailed;
            if (game->scriptGame != nullptr) script = game->scriptGame->restartPath;
            if (const vzSky* sky = game->world.sky) {
                skyFolder = sky->folder;
                skyRead = sky->ready != 0 && sky->flare != 0;
            }
            car = LocalPlayer()->GetCar();
            start = car->GetPosition();
            testsupport::PushKey(SDL_SCANCODE_UP, true);
        });
    walk.Then(
        "the car driven 40 units",
        [&] {
            vzCar* now = LocalPlayer() != nullptr ? LocalPlayer()->GetCar() : nullptr;
            if (now != car) return false;
            driven = (car->GetPosition() - start).Length();
            return driven > 40.0f;
        },
        [&] {
            testsupport::PushKey(SDL_SCANCODE_UP, false);
            Engine().console->QueueCommand(u"EXIT");
        });
    EXPECT_EQ(run.Run(u"-F -TEST", [&] { walk.Frame(); }), 0);
    EXPECT_TRUE(walk.Done()) << "driven " << driven;
    EXPECT_EQ(world, vzString(u"Maps\\World.VZW"));
    EXPECT_FALSE(loadFailed);
    EXPECT_EQ(script, vzString(u"Scripts\\Autoload.vzScript"));
    EXPECT_EQ(skyFolder, vzString(u"Skies\\Orange1"));
    EXPECT_TRUE(skyRead);
}
