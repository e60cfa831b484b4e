// Missions built in the editor, one per family of node classes, saved, loaded by the game's
// script entity in the demo city and run there: each node does its work in the game with the
// settings its dialog gave it.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <filesystem>
#include <functional>
#include <map>

#include "editor/document.h"
#include "editor/edit_node.h"
#include "editor/editor_hooks.h"
#include "game/links/install.h"
#include "settings/profile.h"
#include "game/boss/chopper_boss.h"
#include "game/characters/character.h"
#include "game/characters/script_ped.h"
#include "game/drivers/ai_rules.h"
#include "game/modes/rush_nodes.h"
#include "game/script/text_nodes.h"
#include "game/taxi/passenger.h"
#include "game/weapons/car_weapon.h"
#include "game/weapons/weapon_kinds.h"
#include "game/world/world_file.h"
#include "tests/editor/editor_fixture.h"
#include "tests/game/script/city_script_fixture.h"

namespace {

using editortest::Place;

// Fixture for missions that are edited and then played. A test places nodes with Node, fills their
// dialogs with Set, links them and calls Play, which saves the document and starts it as a script
// entity in the running game. Checks then look up the entities that appeared, or read how often a
// count trigger was fired through links of kind 0.
class EditorGameTest : public citytest::CityScriptTest {
protected:
    void SetUp() override {
        editortest::App();
        citytest::CityScriptTest::SetUp();
        editortest::InstallGameNodes();
        // Message boxes are answered with Cancel at once and only their text is kept, so no test
        // waits for a click.
        MessageBoxHook() = [this](QWidget*, const QString& text, const QString&, vzBoxIcon, vzBoxButtons) {
            boxes.push_back(text);
            return vzBoxAnswer::Cancel;
        };
        // Replaces the modal loop: the dialog is filled and accepted in one go. With no fill set
        // it is accepted as it opened, which keeps the node's defaults.
        DialogRunner() = [this](QDialog& dialog) {
            if (fill) fill(dialog);
            dialog.accept();
            return dialog.result();
        };
        doc.OnNewDocument();
    }
    void TearDown() override {
        // The hooks set in SetUp capture this fixture, so they must be gone before it is
        // destroyed.
        ResetEditorHooks();
        citytest::CityScriptTest::TearDown();
    }

    // A node of the palette entry, fired by the mission at its start when `started`.
    vzEditNode* Node(const char16_t* label, bool started = true) {
        // y_ grows before it is used, so the first node lands at 200, the next at 300, and no two
        // share a spot.
        vzEditNode* node = Place(doc, label, 300, y_ += 100);
        EXPECT_NE(node, nullptr);
        // The order of the Node calls is also the order of the mission's links. Tests rely on it
        // when one node works on what an earlier one created.
        if (node != nullptr && started) doc.missionNode->AddLink(node, 0);
        return node;
    }
    // Its dialog with these texts in its edits (lists select the line of that text, or take it as
    // typed; check boxes take "on" or "off"), then OK.
    void Set(vzEditNode* node, const std::map<int32_t, QString>& texts) {
        // Holds texts by reference, which works because the dialog runs inside EditSettings,
        // before Set returns.
        fill = [&](QDialog& d) {
            for (const auto& [control, text] : texts) {
                const QString name = QStringLiteral("c%1").arg(control);
                // Controls are found by object name, the letter c and their number, such as
                // "c1100". A combo box line that matches wins over typed text, and a number
                // without a control fails the test.
                if (auto* edit = d.findChild<QLineEdit*>(name))
                    edit->setText(text);
                else if (auto* box = d.findChild<QComboBox*>(name); box != nullptr && box->findText(text) >= 0)
                    box->setCurrentIndex(box->findText(text));
                else if (box != nullptr && box->isEditable())
                    box->setEditText(text);
                else if (auto* check = d.findChild<QCheckBox*>(name))
                    check->setChecked(text == QStringLiteral("on"));
                else
                    ADD_FAILURE() << "no control " << control;
            }
        };
        EXPECT_TRUE(node->EditSettings(nullptr));
        // Cleared because the lambda refers to this call's arguments, which are gone once Set
        // returns.
        fill = nullptr;
    }
    // A count trigger that counts up to 100 firings.
    vzEditNode* Counter() {
        // Not linked to the mission, so the count comes only from the links a test adds.
        vzEditNode* counter = Node(u"Count Trigger", false);
        Set(counter, {{1013, QStringLiteral("100")}});
        return counter;
    }
    // Saves the mission under "Scripts", loads it through a script game and starts it.
    void Play(const std::string& name) {
        // A failed assert leaves Play alone, not the test that called it.
        ASSERT_TRUE(doc.SaveMission(folder.Wide("Scripts/" + name + ".vzScript")));
        // Nodes placed with started false therefore need a link from a node that the mission
        // reaches.
        EXPECT_EQ(doc.lastUnreachable, 0);
        auto* entity = new vzScriptGame(WideFromNarrow(("Scripts\\" + name + ".vzScript").c_str()));
        game->container->Add(entity);
        game->scriptGame = entity;
        entity->LoadScript(entity->restartPath);
        // Nodes linked to the mission do their work within this call: most tests check the result
        // straight after Play, without Run.
        entity->Start();
    }
    int32_t Counted() {
        vzCountTrigger* counter = One<vzCountTrigger>();
        // -1 keeps a missing trigger apart from one that was never fired, so a check for 0 fails
        // without a trigger.
        return counter != nullptr ? counter->count : -1;
    }

    CRelationalEditorDoc doc;
    // Set only while Set runs a dialog; empty otherwise.
    std::function<void(QDialog&)> fill;
    std::vector<QString> boxes;

private:
    int32_t y_ = 100;
};

TEST_F(EditorGameTest, LogicNodesCountAndRelay) {
    vzEditNode* timer = Node(u"Time Trigger");
    Set(timer, {{1011, QStringLiteral("0.25")}});
    vzEditNode* relay = Node(u"Delay Trigger", false);
    timer->AddLink(relay, 0);
    relay->AddLink(Counter(), 0);
    Play("Logic");
    // Nothing may arrive before the timer's 0.25 seconds. The 0.5 seconds run next cover the timer
    // and the relay's default delay, and exactly one firing is expected.
    EXPECT_EQ(Counted(), 0);
    Run(0.5f);
    EXPECT_EQ(Counted(), 1);
}

TEST_F(EditorGameTest, CreationNodesMakeTheirEntities) {
    vzEditNode* car = Node(u"Create Car");
    // Health and maximum differ, 500 and 800, so a mix-up of the two edits would show.
    Set(car, {{1099, QStringLiteral("Coupe")}, {1100, QStringLiteral("500")}, {1102, QStringLiteral("800")}});
    car->AddLink(Counter(), 0);
    Play("Cars");
    vzCar* made = One<vzCar>();
    ASSERT_NE(made, nullptr);
    EXPECT_FLOAT_EQ(made->health, 500.0f);
    EXPECT_FLOAT_EQ(made->maxHealth, 800.0f);
    EXPECT_EQ(Counted(), 1);
}

TEST_F(EditorGameTest, PedestrianNodesMakeTheirPedestrians) {
    vzEditNode* ped = Node(u"Create Pedestrian");
    // Control numbers have meaning only within one dialog: 1033 takes this text here, a damage
    // kind in "Hurt Entity" and an on/off box in "Rush end game".
    Set(ped, {{1033, QStringLiteral("terror")}, {1100, QStringLiteral("30")}, {1102, QStringLiteral("40")}});
    ped->AddLink(Counter(), 0);
    Play("Peds");
    vzScriptPed* made = One<vzScriptPed>();
    ASSERT_NE(made, nullptr);
    EXPECT_FLOAT_EQ(made->health, 30.0f);
    EXPECT_EQ(Counted(), 1);
}

TEST_F(EditorGameTest, CharacterAndDamageNodes) {
    vzEditNode* character = Node(u"Create Character");
    Set(character, {{1097, QStringLiteral("Demo")}, {1100, QStringLiteral("80")}, {1102, QStringLiteral("120")}});
    vzEditNode* car = Node(u"Create Car");
    Set(car, {{1099, QStringLiteral("Coupe")}});
    // The hurt node comes last and takes the car node's cars as its victims (a blow of a person,
    // the default kind, never lowers a car's health).
    vzEditNode* hurt = Node(u"Hurt Entity");
    Set(hurt, {{1100, QStringLiteral("100")}, {1033, QStringLiteral("Bullet")}});
    // The link kind is read by the node it starts from: 2 names the victims here, while kind 0
    // from the car node fires a counter.
    hurt->AddLink(car, 2);
    Play("People");
    vzCharacter* person = One<vzCharacter>();
    ASSERT_NE(person, nullptr);
    EXPECT_FLOAT_EQ(person->health, 80.0f);
    EXPECT_FLOAT_EQ(person->maxHealth, 120.0f);
    vzCar* hit = One<vzCar>();
    ASSERT_NE(hit, nullptr);
    // Only a loss is checked, not its exact size.
    EXPECT_LT(hit->health, hit->maxHealth);
}

TEST_F(EditorGameTest, VolumeNodesReportTheCarsThatEnter) {
    vzEditNode* car = Node(u"Create Car");
    Set(car, {{1099, QStringLiteral("Coupe")}});
    vzEditNode* volume = Node(u"Volume Trigger");
    Set(volume, {{1107, QStringLiteral("20")}});
    // The car node's cars are the watched targets; without subjects the volume stays put.
    volume->AddLink(car, 2);
    vzEditNode* enter = Node(u"Enter Event", false);
    volume->AddLink(enter, 0);
    enter->AddLink(Counter(), 0);
    Play("Volume");
    // The volume needs game time to notice the car. A count of 1 also means that a car staying
    // inside is not reported again in this half second.
    Run(0.5f);
    EXPECT_EQ(Counted(), 1);
}

TEST_F(EditorGameTest, ItemNodesArmTheirTargets) {
    // The weapons' definitions come from the data archive.
    FileSources::Instance().Append(std::make_unique<vzArchiveSource>(u"Data.VZP", QZ_DEMO_DATA));
    InstallGameLinks(kWeaponLinks);
    vzEditNode* car = Node(u"Create Car");
    Set(car, {{1099, QStringLiteral("Coupe")}});
    vzEditNode* give = Node(u"Give Item");
    Set(give, {{1083, QStringLiteral("Minigun")}});
    give->AddLink(car, 1);
    Play("Items");
    vzCar* armed = One<vzCar>();
    ASSERT_NE(armed, nullptr);
    ASSERT_NE(armed->weapon, nullptr);
    // The item is chosen by its general name, but a car must end up with the car's own weapon
    // class.
    EXPECT_EQ(armed->weapon->GetClassId(), names::vzCarMiniGun.id);
    uint8_t unused = 0;
    // The cars go first, then the weapon hooks and services, which are global, and last the weapon
    // definitions.
    game->container->Broadcast(msg::vzTriggerDestroy.id, &unused, 1, 0);
    for (vzCar* c : All<vzCar>()) game->container->Delete(c);
    AIWeaponHooks() = vzAIWeaponHooks{};
    WeaponCommandService() = vzWeaponCommandService{};
    PickupService() = vzPickupService{};
    FreeCarWeapons();
}

TEST_F(EditorGameTest, TheRushEndNodeBooksTheMissionsMoney) {
    // The profile is global, so a copy is put back at the end. Its settings path points into the
    // test folder meanwhile.
    const vzProfile saved = Profile();
    Profile().settingsPath = folder / "Test.MCS";
    Profile().cash = 100.0f;
    RushEndScreens() = vzRushEndScreens{};
    int32_t screens = 0;
    // Either callback counts as reaching the end screens. Both refer to the local counter, so they
    // are reset before the test returns.
    RushEndScreens().storyMenu = [&] { ++screens; };
    RushEndScreens().setGameActive = [&](bool) { ++screens; };
    vzEditNode* end = Node(u"Rush end game");
    Set(end, {{1101, QStringLiteral("50")}, {1033, QStringLiteral("off")}});
    Play("Rush");
    // 100 in the profile plus the 50 typed into the dialog.
    EXPECT_FLOAT_EQ(Profile().cash, 150.0f);
    EXPECT_GT(screens, 0);
    RushEndScreens() = vzRushEndScreens{};
    Profile() = saved;
}

TEST_F(EditorGameTest, PresentationNodesRelayAndShowBars) {
    vzEditNode* bars = Node(u"Cutscene Bars");
    vzEditNode* note = Node(u"Text Note");
    vzEditNode* counter = Counter();
    bars->AddLink(counter, 0);
    note->AddLink(counter, 0);
    Play("Show");
    vzCutSceneBars* shown = One<vzCutSceneBars>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->barsOn, 1);
    // Both nodes start with the mission and share one counter, so each adds 1.
    EXPECT_EQ(Counted(), 2);
}

TEST_F(EditorGameTest, RemovalNodesTakeTheEntitiesAway) {
    vzEditNode* car = Node(u"Create Car");
    Set(car, {{1099, QStringLiteral("Coupe")}});
    vzEditNode* destroy = Node(u"Destroy Entity");
    // Kind 0 names the node whose entities are removed. The car node was linked to the mission
    // first, so its car exists by then.
    destroy->AddLink(car, 0);
    Play("Removal");
    EXPECT_TRUE(All<vzCar>().empty());
}

TEST_F(EditorGameTest, TheBossNodeSpawnsItsHelicopter) {
    vzEditNode* boss = Node(u"Spawn Boss");
    boss->AddLink(Counter(), 0);
    Play("Boss");
    EXPECT_NE(One<vzChopperBoss>(), nullptr);
    EXPECT_EQ(Counted(), 1);
}

TEST_F(EditorGameTest, TheTaxiCharacterNodeChoosesTheCharacter) {
    // Kept to be put back, as the node changes the global profile.
    const vzString before = Profile().characterName;
    vzEditNode* character = Node(u"Taxi Character");
    Set(character, {{1097, QStringLiteral("Mike")}});
    character->AddLink(Counter(), 0);
    Play("Taxi");
    EXPECT_EQ(Profile().characterName, vzString(u"Mike"));
    EXPECT_EQ(Counted(), 1);
    Profile().characterName = before;
}

TEST_F(EditorGameTest, ThePassengerNodeSpawnsAFareForItsDropoff) {
    vzEditNode* dropoff = Node(u"Dropoff", false);
    const float pose[8] = {1500.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    // Goes to the game object behind the edit node before Play saves the mission. The cast is
    // there because the message takes a writable buffer, and 1 is the expected answer.
    ASSERT_EQ(dropoff->GetGameObject()->HandleMessage(msg::vzTriggerSendOrientation.id, const_cast<float*>(pose),
                                                      sizeof(pose), 0),
              1);
    vzEditNode* passenger = Node(u"Create passenger");
    Set(passenger, {{1139, QStringLiteral("PedDemo")}, {1141, QStringLiteral("30")}});
    passenger->AddLink(dropoff, 0);
    Play("Fare");
    std::vector<vzPassenger*> fares = All<vzPassenger>();
    ASSERT_EQ(fares.size(), 1u);
    // Without auto calculation the times are the node's own.
    EXPECT_FLOAT_EQ(fares[0]->minTime, 30.0f);
    // Only the minimum was typed, so 90 is the maximum the dialog left as it was.
    EXPECT_FLOAT_EQ(fares[0]->maxTime, 90.0f);
}

}  // namespace
