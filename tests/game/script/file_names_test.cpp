// Names a mission gives that become file paths stay inside the data folder: a name that is
// absolute or climbs out with ".." is refused with a log line, for every node that opens files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/render/mesh.h"
#include "engine/render/model_instance.h"
#include "game/characters/ped_type.h"
#include "game/script/car_nodes.h"
#include "game/script/character_nodes.h"
#include "game/script/flow_nodes.h"
#include "game/script/ped_nodes.h"
#include "game/script/sound_nodes.h"
#include "game/script/target_nodes.h"
#include "game/script/text_nodes.h"
#include "game/taxi/passenger.h"
#include "game/taxi/taxi_character.h"
#include "settings/profile.h"
#include "tests/game/script/action_fixture.h"
#include "tests/support/log_capture.h"

namespace {

using actiontest::ActionTest;

class MissionFileNameTest : public ActionTest {};

TEST_F(MissionFileNameTest, ALinkedScriptOutsideTheScriptsFolderIsNotRun) {
    // A mission file one folder up from "Scripts": "..\Outside" would reach it.
    scripttest::TestScene outside;
    auto* root = scripttest::Make<vzDummyTrigger>(outside);
    root->editorBox[0] = 4242;
    Write(outside, root->id, "Outside");
    std::filesystem::rename(folder / "Scripts/Outside.vzScript", folder / "Outside.vzScript");

    testsupport::FullLogCapture log;
    scripttest::TestScene scene;
    auto* link = scripttest::Make<vzScriptLink>(scene);
    link->scriptName = u"..\\Outside";
    Play(scene, link->id, "Linking");
    for (vzDummyTrigger* dummy : All<vzDummyTrigger>()) EXPECT_NE(dummy->editorBox[0], 4242);
    EXPECT_TRUE(log.Contains(u"Mission script \"..\\Outside\" leaves the data folder; refused"));
    EXPECT_TRUE(LoadScriptRoots(game->container.get(), u"..\\Outside").empty());
    EXPECT_TRUE(RunScriptFile(game->container.get(), u"/tmp/Outside").empty());
}

TEST_F(MissionFileNameTest, EveryNodeThatOpensFilesRefusesHostileNames) {
    LoadPedTypes();
    const vzVehicleDef* coupe = VehicleDefAt(FindVehicleDef(u"Coupe", false));
    ASSERT_NE(coupe, nullptr);
    struct Case {
        const char* what;
        const char16_t* name;
        // Runs the node with the name; answers whether anything was opened.
        std::function<bool(const vzString&)> run;
    };
    const std::vector<Case> cases = {
        {"music track", u"..\\..\\Secret.OGG",
         [&](const vzString& name) {
             auto* music = new vzPlayMusic();
             game->container->Add(music);
             music->trackName = name;
             Fire(music);
             return music->music != nullptr;
         }},
        {"sound", u"..\\Engine*",
         [&](const vzString& name) {
             auto* sound = new vzCreateSound();
             game->container->Add(sound);
             sound->soundName = name;
             sound->looped = 1;
             Fire(sound);
             return !sound->loops.empty();
         }},
        {"sky", u"..\\..\\etc",
         [&](const vzString& name) {
             vzObject* before = game->world.sky;
             auto* sky = new vzLoadSky();
             game->container->Add(sky);
             sky->skyName = name;
             Fire(sky);
             return game->world.sky != before;
         }},
        {"pedestrian animation", u"..\\..\\Walk.VZA",
         [&](const vzString& name) { return ScriptPedAnimation(FindPedType(u"PedDemo"), name) != nullptr; }},
        {"model", u"C:\\Models\\Arrow.VZM",
         [&](const vzString& name) {
             auto* show = new vzShowModel();
             game->container->Add(show);
             show->modelName = name;
             Fire(show);
             // A refused name gets the placeholder (no file behind it).
             return show->model != nullptr && show->model->mesh != nullptr &&
                    show->model->mesh->name.Upper().find(u"ARROW") != vzString::npos;
         }},
        {"driver model", u"/Models/Driver.VZM",
         [&](const vzString& name) {
             vzCar* car = vzCar::Create(coupe, 0);
             if (car == nullptr) return false;
             car->AddToGame({}, {}, {}, 0);
             delete car->driverModel;
             car->driverModel = nullptr;
             SeatDriverModel(car, name);
             return car->driverModel != nullptr;
         }},
        {"character set-up", u"..\\Player\\Hero",
         [&](const vzString& name) {
             auto* create = new vzCreateCharacter();
             game->container->Add(create);
             create->characterName = name;
             Fire(create);
             return !create->createdCharacters.empty();
         }},
        {"icon", u"..\\..\\Icon.VZT",
         [&](const vzString& name) {
             // The icon is drawn by nothing: the name is only reported, the message still shows.
             auto* text = new vzCreateTextMessage();
             game->container->Add(text);
             text->iconName = name;
             Fire(text);
             return false;
         }},
        {"event sound", u"..\\..\\*", [&](const vzString& name) { return !PassengerEventSoundFiles(name).empty(); }},
        {"character", u"..\\..\\Evil",
         [&](const vzString& name) {
             // The taxi character's choice becomes the driver model's and the menu picture's name.
             Profile().characterName = u"Demo";
             auto* character = new vzTaxiCharacter();
             game->container->Add(character);
             character->CharacterName = name;
             Fire(character);
             return Profile().characterName != vzString(u"Demo");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::FullLogCapture log;
        EXPECT_FALSE(c.run(c.name));
        vzString line;
        FormatString(line, "Mission %s \"%s\" leaves the data folder; refused", c.what, vzString(c.name));
        EXPECT_TRUE(log.Has(line) || log.Contains(line)) << NarrowFromWide(line.c_str());
    }
    ReleasePedTypes();
}

}  // namespace
