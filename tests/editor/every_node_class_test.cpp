// One mission that holds every node class of the game's factory table, written here byte by byte
// from the record layouts (not by the program's writer), with null references in link lists,
// reference lists and single references. The game's reader and writer and the editor's open and
// save both give the file back byte for byte, but for the null entries of the nodes' link lists:
// a node saves only the links that lead to a node.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>

#include "engine/core/file_sources.h"
#include "game/script/script_loader.h"
#include "game/script/trigger.h"
#include "game/world/game_mlp.h"
#include "game/script/script_names.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/temp_folder.h"

namespace everynodedump {

// A dump written field by field. Object indices are counted as a writer counts them: every new
// object and every null reference takes the next index; a reference to an object already in the
// dump is its index alone. With `everywhere` set, every reference list gets one more entry, a null
// reference, and every single reference is a null one.
struct DumpBuilder {
    std::vector<uint8_t> data;
    int32_t nextIndex = 0;
    int32_t nulls = 0;
    bool everywhere = false;
    // The form the game writes back: the nodes' link lists without their null entries.
    bool saved = false;

    DumpBuilder& I(int32_t v) {
        for (int s = 0; s < 32; s += 8) data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> s));
        return *this;
    }
    DumpBuilder& B(uint8_t v) {
        data.push_back(v);
        return *this;
    }
    DumpBuilder& F(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof(bits));
        return I(static_cast<int32_t>(bits));
    }
    DumpBuilder& S(const char* text) {
        const auto n = static_cast<int32_t>(std::strlen(text));
        I(n);
        for (int32_t i = 0; i < n; ++i) B(static_cast<uint8_t>(text[i]));
        return *this;
    }
    DumpBuilder& V(float x, float y, float z) { return F(x).F(y).F(z); }
    DumpBuilder& Q(float x, float y, float z, float w) { return F(x).F(y).F(z).F(w); }
    // A new object: its index and class id; its fields follow.
    int32_t New(const vzRegName& name) {
        const int32_t index = nextIndex++;
        I(index).I(name.id);
        return index;
    }
    DumpBuilder& Ref(int32_t index) { return I(index); }
    DumpBuilder& Null() {
        ++nulls;
        return I(nextIndex++).I(0);
    }
    // A single reference to the object: a null one with `everywhere`.
    DumpBuilder& One(int32_t index) { return everywhere ? Null() : Ref(index); }
    // A list's count: one more with `everywhere`, for the null entry End writes.
    DumpBuilder& Count(int32_t n) { return I(n + (everywhere ? 1 : 0)); }
    DumpBuilder& End() { return everywhere ? Null() : *this; }
    // The same for a node's link list, whose null entries (nullLinks, and End's) are not saved.
    DumpBuilder& LinkCount(int32_t links, int32_t nullLinks = 0) {
        return I(links + (saved ? 0 : nullLinks + (everywhere ? 1 : 0)));
    }
    DumpBuilder& LinkNull() { return saved ? *this : Null(); }
    DumpBuilder& LinkEnd() { return everywhere ? LinkNull() : *this; }
    // A list of references to objects already written.
    DumpBuilder& List(std::initializer_list<int32_t> indices) {
        Count(static_cast<int32_t>(indices.size()));
        for (int32_t index : indices) Ref(index);
        return End();
    }
    DumpBuilder& Box(int32_t k) {
        const int32_t left = 20 + (k % 8) * 220, top = 20 + (k / 8) * 160;
        return I(left).I(top).I(left + 200).I(top + 140);
    }
};

// The whole mission, one object of every class of the factory table: the root's links reach
// every other class; lists and single references point back at nodes already written, hold null
// references, or hold new nodes written inline. Without `everywhere` it holds nine null
// references: in link lists (the root's and a relay's), in reference lists (compare, volume, HUD
// link, race finish, drop-off) and as single references (camera target, hurt source). saved: the
// file as the game writes it back.
std::vector<uint8_t> EveryNodeClassDump(bool everywhere = false, int32_t* nullCount = nullptr, bool saved = false) {
    DumpBuilder d;
    d.everywhere = everywhere;
    d.saved = saved;
    d.data.insert(d.data.end(), {'V', 'Z', '2'});
    d.I(0).I(5).I(40).I(1);
    int32_t box = 0;
    // The base part of a node: its editor box, then its link list.
    auto base = [&](std::initializer_list<int32_t> links) {
        d.Box(box++);
        d.LinkCount(static_cast<int32_t>(links.size()));
        for (int32_t index : links) d.Ref(index);
        d.LinkEnd();
    };

    // Mission root: its own fields, then the base with the links to everything else.
    const int32_t root = d.New(names::vzStartTrigger);
    d.B(1).B(1).I(1001).I(1002).S("EveryNode").S("Every.VZT");
    d.B(1).I(2);  // multiplay, two teams
    d.I(0).I(2001).I(2).S("Coupe").S("Truck");
    d.I(2).I(2003).I(1).S("Coupe");
    d.I(10).I(20).I(30).I(3).B(0);  // respect, money, contacts, AI mode, play once
    d.S("Coupe").I(1).S("").I(0).S("Truck").I(2).S("").I(0);
    d.Box(box++);
    d.LinkCount(59, 1);  // the root's links: 59 nodes and one null entry

    // A dummy relay with a null link.
    const int32_t dummy = d.New(names::vzDummyTrigger);
    d.Box(box++);
    d.LinkCount(1, 1).LinkNull().Ref(root).LinkEnd();
    // The root's own null link.
    d.LinkNull();
    // Relays and switches linking back.
    const int32_t delay = d.New(names::vzDelayTrigger);
    base({dummy});
    const int32_t enable = d.New(names::vzEnableTrigger);
    base({delay});
    d.New(names::vzDisableTrigger);
    base({enable});
    d.New(names::vzResetTrigger);
    base({dummy, delay});
    // Counting, random, compare, cache.
    const int32_t count = d.New(names::vzCountTrigger);
    d.I(1).I(5).I(4);
    base({dummy});
    d.New(names::vzRandomTrigger);
    d.I(2);
    base({dummy, delay, count});
    // Place and target nodes that later nodes refer to.
    const int32_t target = d.New(names::vzTriggerTarget);
    d.V(1.0f, 2.0f, 3.0f).Q(0.0f, 0.5f, 0.0f, 0.75f).One(dummy);
    base({});
    const int32_t car = d.New(names::vzCreateCar);
    d.S("Coupe").V(10.0f, 0.0f, -5.0f).Q(0.0f, 0.0f, 0.0f, 1.0f).V(0.0f, 0.0f, 12.5f);
    d.F(900.0f).F(1200.0f).B(1).B(1).S("Driver.VZM").F(0.75f).I(2).B(1).F(0.5f);
    base({});
    const int32_t cache = d.New(names::vzEntityCache);
    base({target});
    d.New(names::vzCompareTrigger);
    d.I(1);
    d.Count(2).Null().Ref(target).End();  // target sources: a null entry and the target
    d.List({car});  // subject sources
    d.List({cache});  // alternate links
    base({dummy});
    // Time and key triggers.
    const int32_t timer = d.New(names::vzTimeTrigger);
    d.F(2.5f);
    base({dummy});
    d.New(names::vzKeyTrigger);
    d.I(1).I(2).I(57).I(28);
    base({timer});
    // A volume with its events written inline; its enter list ends in a null entry. It has no
    // base part: its box lies among its own fields.
    d.New(names::vzVolumeTrigger);
    d.I(0).V(4.0f, 5.0f, 6.0f).F(25.0f).B(0).Box(box++);
    d.Count(2);
    d.New(names::vzEnterEvent);
    d.I(1);
    base({dummy});
    d.Null().End();
    d.Count(1);
    d.New(names::vzLeaveEvent);
    d.I(0);
    base({});
    d.End();
    d.List({car});  // target sources
    d.List({target});  // subject sources
    // Car and driver nodes.
    const int32_t ai = d.New(names::vzCreateAIDriver);
    d.List({car});  // car sources
    d.I(7).B(1).B(0).B(1).B(0).S("Unused");
    d.B(1).B(1).B(0).F(300.0f).F(0.5f);
    d.List({target});  // targets
    d.B(0).B(1).B(1).S("Driver.VZM").F(0.25f);
    base({});
    d.New(names::vzDestroyAIDriver);
    d.B(1);
    base({ai});
    d.New(names::vzCreateHumanDriver);
    d.List({car, target});
    base({timer});
    // The camera's target node is a null reference.
    d.New(names::vzCreateCamera);
    d.Null();
    d.I(13).V(0.0f, 10.0f, 0.0f).Q(0.0f, 0.0f, 0.0f, 1.0f).F(1.25f);
    d.V(50.0f, 10.0f, 0.0f).Q(0.0f, 1.0f, 0.0f, 0.0f).F(0.75f);
    d.F(4.0f).F(5.0f).F(6.0f);
    d.I(1).I(0).I(1).I(0).I(1).I(1);
    base({dummy});
    // Pedestrians.
    const int32_t ped = d.New(names::vzCreatePed);
    d.S("PedDemo").I(1).V(7.0f, 0.0f, 7.0f).Q(0.0f, 0.0f, 0.0f, 1.0f).I(3).S("Wave.VZA");
    d.F(20.0f).F(30.0f).One(target).F(0.5f);
    base({});
    d.New(names::vzModifyPed);
    d.B(1).I(2).B(1).S("Run.VZA").B(1).F(10.0f).B(0).F(25.0f).One(target);
    d.List({ped});
    d.B(1).F(0.125f);
    base({});
    // Sound and music.
    const int32_t sound = d.New(names::vzCreateSound);
    d.One(target).S("Engine*").B(1).V(0.0f, 1.0f, 0.0f).F(50.0f).F(500.0f).B(1).B(1);
    base({});
    d.New(names::vzDestroySound);
    base({sound});
    d.New(names::vzPlayMusic);
    d.S("Theme.OGG").F(0.5f);
    base({});
    // Text and screen nodes; the HUD link's target list holds a null entry.
    d.New(names::vzCreateTextMessage);
    d.S("Icon.VZT").I(77).B(0);
    base({dummy});
    d.New(names::vzTextNote);
    d.S("A note");
    base({});
    d.New(names::vzHUDLink);
    d.S("Marker.VZT").F(1.0f).F(0.5f).F(0.25f).F(1.0f).I(4).I(2);
    d.Count(2).Null().Ref(timer).End();
    base({});
    d.New(names::vzScreenImage);
    d.F(0.25f).F(2.0f).F(0.75f).F(0.0f).F(0.0f).F(0.0f).F(1.0f).S("Title.VZT").S("vzSprite_Alpha.VZS");
    d.F(10.0f).F(20.0f).I(18).I(9).B(0);
    base({dummy});
    d.New(names::vzCutSceneBars);
    base({});
    // Entity nodes; the hurt node's source is a null reference.
    d.New(names::vzDestroyEntity);
    base({car});
    d.New(names::vzHurtEntity);
    d.List({car, ped}).Null().I(1).F(150.0f);
    base({});
    d.New(names::vzEntityKilledEvent);
    d.I(1).I(1);
    base({dummy});
    // Flow nodes.
    d.New(names::vzEndGame);
    d.B(1).B(0);
    base({});
    d.New(names::vzScriptClean);
    d.B(0).B(1);
    base({});
    d.New(names::vzScriptLink);
    d.S("Next");
    base({});
    d.New(names::vzLoadSky);
    d.S("Night");
    base({});
    d.New(names::vzTimeScalar);
    d.F(0.5f).F(1.0f).F(2.0f).F(3.0f);
    base({});
    // Show model, items.
    d.New(names::vzShowModel);
    d.S("Models\\Arrow.VZM").B(1).List({target, car}).V(0.0f, 3.0f, 0.0f).Q(0.0f, 0.0f, 0.0f, 1.0f);
    base({});
    d.New(names::vzGiveItem);
    d.List({car}).I(10).B(1);
    base({});
    d.New(names::vzControlItem);
    d.List({car}).I(3).I(0).One(target).B(1);
    base({});
    // Characters.
    d.New(names::vzCreateCharacter);
    d.S("Hero").I(3).F(100.0f).F(200.0f).V(1.0f, 0.0f, 1.0f).Q(0.0f, 0.0f, 0.0f, 1.0f).B(1);
    base({});
    d.New(names::vzModifyCharacter);
    base({});
    // Population.
    d.New(names::vzSpawnTraffic);
    d.List({car}).F(1400.0f).F(900.0f).F(1900.0f).I(2).I(1).B(0).B(0);
    base({});
    d.New(names::vzSpawnPedestrians);
    d.List({target}).F(2500.0f).F(800.0f).F(3000.0f).I(2).I(1).B(0).B(0);
    base({});
    // Boss.
    d.New(names::vzSpawnBoss);
    d.S("Chopper").V(0.0f, 50.0f, 0.0f).Q(0.0f, 0.0f, 0.0f, 1.0f).One(dummy).List({car});
    base({});
    // Multiplayer.
    const int32_t parameter = d.New(names::vzScriptParameter);
    d.S("Player 1");
    base({car});
    const int32_t mpCar = d.New(names::vzMPCreateCar);
    d.V(0.0f, 0.0f, 5.0f).F(800.0f).F(1000.0f).B(0).B(1).S("").F(0.5f).B(1);
    d.List({target, car});
    base({});
    d.New(names::vzMPScoreMenu);
    d.List({mpCar});
    base({});
    d.New(names::vzMPAction);
    d.List({mpCar}).One(parameter).I(4).I(3);
    base({});
    // Race nodes; the finish's alternate list holds a null entry.
    const int32_t checkpoint = d.New(names::vzCheckpoint);
    d.V(20.0f, 0.0f, 20.0f).Q(0.0f, 0.0f, 0.0f, 1.0f).S("Checkpoint.VZM").S("Checkpoint.WAV").S("Checkpoint.VZT");
    d.B(1).B(0).B(1).F(15.0f).List({dummy});
    base({});
    d.New(names::vzFinish);
    d.I(3).Count(1).Null().End().List({checkpoint}).List({car});
    base({});
    // Rush nodes.
    d.New(names::vzRushCreatePlayer);
    d.S("Player 2").B(0).B(1).I(3003);
    base({car});
    d.New(names::vzRushStart);
    d.List({car});
    base({});
    d.New(names::vzRushEndGame);
    d.I(5).I(-100).I(7).I(1).S("Truck").I(2).S("Coupe").S("Van").B(0).B(1);
    base({});
    // Taxi nodes; the drop-off's failure list holds a null entry.
    const int32_t dropoff = d.New(names::vzDropoff);
    d.V(30.0f, 0.0f, 30.0f).Q(0.0f, 0.0f, 0.0f, 1.0f).I(4).S("Models\\Droppoint.VZM").F(1.5f);
    d.Count(2).Null().Ref(dummy).End();
    base({});
    const int32_t taxiEvent = d.New(names::vzTaxiEvent);
    d.I(5);
    base({dummy});
    d.New(names::vzCreatePassenger);
    d.V(40.0f, 0.0f, 40.0f).Q(0.0f, 0.0f, 0.0f, 1.0f).S("PedDemo").I(1).B(0);
    d.F(50.0f).F(80.0f).F(90.0f).F(140.0f);
    // The event table, inline: message id and sound pattern of each of the twelve events.
    for (int32_t e = 0; e < 12; ++e) d.I(90000 + 10 * e + 3).S(e == 4 ? "" : "Passenger_Event*.WAV");
    d.F(2.0f).F(1.25f).One(dropoff);
    base({taxiEvent});
    d.New(names::vzTaxiManager);
    d.I(500).B(0).List({dummy}).List({car});
    base({});
    d.New(names::vzCreateTaxiDriver);
    d.B(0).B(1).F(0.75f).F(400.0f).F(1.0f).List({car}).List({target});
    base({});
    d.New(names::vzTaxiCharacter);
    d.S("Cabbie");
    base({});
    // The end of the root's links.
    d.LinkEnd();

    if (nullCount != nullptr) *nullCount = d.nulls;
    return d.data;
}

}  // namespace everynodedump

namespace {

using editortest::DocTest;
using editortest::ReadFile;

class EveryNodeClass : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        editortest::InstallGameNodes();
    }
    // The dump as a mission file in the test's folder.
    vzString WriteMission(const std::vector<uint8_t>& dump) {
        std::ofstream out(folder / "EveryNode.vzScript", std::ios::binary);
        out.write(reinterpret_cast<const char*>(dump.data()), static_cast<std::streamsize>(dump.size()));
        return folder.Wide("EveryNode.vzScript");
    }
    TempFolder folder;
};

// The two forms of the mission: nine null references as a mission may hold them, and a null
// reference in every list and every single reference.
constexpr bool kNullsEverywhere[] = {false, true};

TEST_F(EveryNodeClass, TheGameReadsEveryClassAndWritesItBackWithoutNullLinks) {
    for (bool everywhere : kNullsEverywhere) {
        SCOPED_TRACE(everywhere ? "null references everywhere" : "nine null references");
        int32_t nulls = 0;
        const std::vector<uint8_t> dump = everynodedump::EveryNodeClassDump(everywhere, &nulls);
        if (!everywhere) {
            EXPECT_EQ(nulls, 9);
        }
        WriteMission(dump);
        vzGameMLP* const previousGame = GameModule();
        {
            // A headless game reads the mission as its script load does.
            vzGameMLP game(false);
            vzScene& scene = *game.container;
            const size_t before = scene.Count();
            const std::vector<int32_t> roots = editortest::ReadAsTheGame(scene, folder, u"EveryNode.vzScript");
            ASSERT_EQ(roots.size(), 1u);
            std::vector<int32_t> classes;
            for (const auto& [handle, object] : scene.Objects()) classes.push_back(object->GetClassId());
            EXPECT_EQ(scene.Count() - before, 62u);
            for (const vzRegName& name : kNodeClassTable)
                EXPECT_NE(std::find(classes.begin(), classes.end(), name.id), classes.end()) << name.text;

            vzSerialWriter writer(&scene);
            writer.WriteDump(roots);
            const std::vector<uint8_t> saved = everynodedump::EveryNodeClassDump(everywhere, nullptr, true);
            EXPECT_LT(saved.size(), dump.size());
            EXPECT_EQ(writer.bytes.size(), saved.size());
            const auto differ = std::mismatch(writer.bytes.begin(), writer.bytes.end(), saved.begin(), saved.end());
            EXPECT_TRUE(writer.bytes == saved) << "first difference at byte " << (differ.first - writer.bytes.begin());
        }
        GameModule() = previousGame;
    }
}

TEST_F(EveryNodeClass, TheEditorOpensAndSavesItWithoutNullLinks) {
    for (bool everywhere : kNullsEverywhere) {
        SCOPED_TRACE(everywhere ? "null references everywhere" : "nine null references");
        const std::vector<uint8_t> dump = everynodedump::EveryNodeClassDump(everywhere);
        CRelationalEditorDoc read;
        ASSERT_TRUE(read.OnOpenDocument(WriteMission(dump)));
        EXPECT_EQ(read.nodes.size(), 62u);
        ASSERT_TRUE(read.SaveMission(folder.Wide("Again.vzScript")));
        const std::vector<uint8_t> again = ReadFile(folder / "Again.vzScript");
        const std::vector<uint8_t> saved = everynodedump::EveryNodeClassDump(everywhere, nullptr, true);
        EXPECT_EQ(again.size(), saved.size());
        const auto differ = std::mismatch(again.begin(), again.end(), saved.begin(), saved.end());
        EXPECT_TRUE(again == saved) << "first difference at byte " << (differ.first - again.begin());
    }
}

}  // namespace
