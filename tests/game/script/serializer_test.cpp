// The mission dump: exact bytes, round trips with back-references and cycles, bad input.
#include <gtest/gtest.h>

#include "tests/game/script/script_fixture.h"
#include "tests/support/log_capture.h"

using namespace scripttest;

TEST(ScriptDump, HeaderStringsAndSignExtendedBytes) {
    TestScene scene;
    vzSerialWriter writer(&scene);
    writer.WriteDump({});
    const std::vector<uint8_t> header{'V', 'Z', '2', 0, 0, 0, 0, 5, 0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(writer.bytes, header);

    vzSerialWriter text(&scene);
    text.WriteString(u"abc");
    EXPECT_EQ(text.bytes, (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 'c'}));

    // A parameter node's name: byte 0x80 comes back as 0xFF80.
    Bytes b;
    b.Header(1).I(0).U(names::vzScriptParameter.id).I(2).B(0x80).B('x').T(0);
    auto* parameter = ReadOneRoot<vzScriptParameter>(scene, b.data);
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->name, vzString(u"\xFF80x"));
}

TEST(ScriptDump, RoundTripKeepsSharingCyclesAndDropsDeadLinks) {
    TestScene scene;
    // root -> a -> (root, a, b); root -> b; root -> dead
    auto* root = Make<Probe>(scene);
    auto* a = Make<Probe>(scene);
    auto* b = Make<Probe>(scene);
    auto* dead = Make<Probe>(scene);
    root->tag = 1;
    a->tag = 2;
    b->tag = 3;
    root->editorBox[2] = 77;
    root->links = {a->id, b->id, dead->id};
    a->links = {root->id, a->id, b->id};
    scene.Delete(dead);

    vzSerialWriter writer(&scene);
    writer.WriteDump({root->id});

    TestScene loaded;
    loaded.idCounter = 50;
    std::vector<int32_t> roots;
    ReadBytes(loaded, writer.bytes, roots);
    ASSERT_EQ(roots, (std::vector<int32_t>{50}));
    // Handles in pre-order: root 50, a 51, b 52.
    auto* r2 = dynamic_cast<Probe*>(loaded.Find(50));
    auto* a2 = dynamic_cast<Probe*>(loaded.Find(51));
    auto* b2 = dynamic_cast<Probe*>(loaded.Find(52));
    ASSERT_TRUE(r2 && a2 && b2);
    EXPECT_EQ(loaded.Count(), 3u);
    EXPECT_EQ(r2->tag, 1);
    EXPECT_EQ(a2->tag, 2);
    EXPECT_EQ(b2->tag, 3);
    EXPECT_EQ(r2->editorBox[2], 77);
    EXPECT_EQ(r2->links, (std::vector<int32_t>{51, 52}));
    EXPECT_EQ(a2->links, (std::vector<int32_t>{50, 51, 52}));

    // Writing the loaded graph again gives the same bytes.
    vzSerialWriter again(&loaded);
    again.WriteDump(roots);
    EXPECT_EQ(again.bytes, writer.bytes);
}

TEST(ScriptDump, SaveWritesOnlyLinksThatResolve) {
    TestScene scene;
    auto* node = Make<vzDummyTrigger>(scene);
    auto* x = Make<vzDummyTrigger>(scene);
    auto* y = Make<vzDummyTrigger>(scene);
    auto* z = Make<vzDummyTrigger>(scene);
    node->links = {x->id, y->id, z->id};
    scene.Delete(y);
    vzSerialWriter writer(&scene);
    writer.WriteObjectRef(node->id);
    // index 0, class id, box 16 bytes, then the count.
    ASSERT_GE(writer.bytes.size(), 28u);
    EXPECT_EQ(writer.bytes[24], 2);

    // A 0 handle, a deleted node and a live one in the links, and the same in the compare node's
    // alternate list: the links keep the live node alone, the other list keeps every place.
    auto* compare = Make<vzCompareTrigger>(scene);
    auto* live = Make<vzDummyTrigger>(scene);
    auto* gone = Make<vzDummyTrigger>(scene);
    const std::vector<int32_t> mixed{0, gone->id, live->id};
    compare->links = mixed;
    compare->alternateLinks = mixed;
    scene.Delete(gone);
    vzSerialWriter dump(&scene);
    dump.WriteDump({compare->id});
    TestScene loaded;
    auto* copy = ReadOneRoot<vzCompareTrigger>(loaded, dump.bytes);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->links.size(), 1u);
    EXPECT_NE(dynamic_cast<vzDummyTrigger*>(loaded.Find(copy->links[0])), nullptr);
    ASSERT_EQ(copy->alternateLinks.size(), 3u);
    EXPECT_EQ(copy->alternateLinks[0], 0);
    EXPECT_EQ(copy->alternateLinks[1], 0);
    EXPECT_EQ(copy->alternateLinks[2], copy->links[0]);

    // A mission whose last link is a record the game makes no node of, read and saved again: the
    // null it reads back as is not a link of the saved file.
    Bytes b;
    b.Header(1);
    b.I(0).U(names::vzDummyTrigger.id).T(2);
    b.I(1).U(names::vzDummyTrigger.id).T(0);
    b.I(2).U(names::vzNearEvent.id).I(1).T(0);
    TestScene mission;
    auto* root = ReadOneRoot<vzDummyTrigger>(mission, b.data);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->links.size(), 2u);
    EXPECT_EQ(root->links[1], 0);
    vzSerialWriter again(&mission);
    again.WriteDump({root->id});
    TestScene reread;
    auto* second = ReadOneRoot<vzDummyTrigger>(reread, again.bytes);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->links.size(), 1u);
    EXPECT_NE(dynamic_cast<vzDummyTrigger*>(reread.Find(second->links[0])), nullptr);
    // header 19, root index and class id 8, box 16: the root's link count.
    ASSERT_GE(again.bytes.size(), 47u);
    EXPECT_EQ(again.bytes[43], 1);
}

TEST(ScriptDump, HandMadeMissionReadsIntoNodes) {
    // root -> [count trigger (2, 3, mode 0) -> dummy], root -> [time trigger 10 s -> back to the dummy]
    Bytes b;
    b.Header(1);
    b.I(0).U(names::vzStartTrigger.id);
    b.B(0).B(1).I(0).I(0).S("").S("").B(0).I(0).I(0).I(100).I(0).I(2).B(1);
    for (int i = 0; i < 4; ++i) b.S("").I(0);
    b.T(2);
    b.I(1).U(names::vzCountTrigger.id).I(2).I(3).I(0).T(1);
    b.I(2).U(names::vzDummyTrigger.id).T(0);
    b.I(3).U(names::vzTimeTrigger.id).F(10.0f).T(1);
    b.I(2);  // back-reference to the dummy
    TestScene scene;
    auto* root = ReadOneRoot<vzStartTrigger>(scene, b.data);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->allowStart, 1);
    EXPECT_EQ(root->money, 100);
    ASSERT_EQ(root->links.size(), 2u);
    auto* count = dynamic_cast<vzCountTrigger*>(scene.Find(root->links[0]));
    auto* time = dynamic_cast<vzTimeTrigger*>(scene.Find(root->links[1]));
    ASSERT_TRUE(count && time);
    EXPECT_EQ(count->initialCount, 2);
    EXPECT_EQ(count->count, 2);
    EXPECT_EQ(count->maxCount, 3);
    EXPECT_EQ(time->duration, 10.0f);
    ASSERT_EQ(count->links.size(), 1u);
    EXPECT_EQ(time->links, count->links);
    EXPECT_NE(dynamic_cast<vzDummyTrigger*>(scene.Find(count->links[0])), nullptr);
    EXPECT_EQ(scene.Count(), 4u);
}

TEST(ScriptDump, RootReadWithoutTheFullGraphSkipsItsLinks) {
    TestScene scene;
    auto* root = Make<vzStartTrigger>(scene);
    root->links = {Make<vzDummyTrigger>(scene)->id};
    root->editorBox[0] = 5;
    vzSerialWriter writer(&scene);
    writer.WriteDump({root->id});
    TestScene loaded;
    auto* copy = ReadOneRoot<vzStartTrigger>(loaded, writer.bytes, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->links.empty());
    EXPECT_EQ(copy->editorBox[0], 0);
    EXPECT_EQ(loaded.Count(), 1u);
}

TEST(ScriptDump, OldDataVersionsKeepDefaults) {
    // dv 12: the root has no fields of its own; dv 15: allowStart comes first.
    for (int32_t dv : {12, 15}) {
        Bytes b;
        b.Header(1, dv).I(0).U(names::vzStartTrigger.id);
        if (dv == 15) b.B(1).I(7).I(8).S("m").S("i");
        b.T(0);
        TestScene scene;
        std::vector<int32_t> roots;
        ReadBytes(scene, b.data, roots);
        ASSERT_EQ(roots.size(), 1u) << dv;
        auto* root = dynamic_cast<vzStartTrigger*>(scene.Find(roots[0]));
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->allowStart, dv == 15 ? 1 : 0);
        EXPECT_EQ(root->nameKey, dv == 15 ? 7 : 0);
        EXPECT_EQ(root->aiMode, 2);
        EXPECT_EQ(root->playOnce, 1);
    }
    // dv 5: the compare node has no alternate list.
    Bytes c;
    c.Header(1, 5).I(0).U(names::vzCompareTrigger.id).I(1).I(0).I(0).T(0);
    TestScene scene;
    std::vector<int32_t> roots;
    ReadBytes(scene, c.data, roots);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(dynamic_cast<vzCompareTrigger*>(scene.Find(roots[0]))->mode, 1);
}

TEST(ScriptDump, BadInputKeepsWhatWasMadeAndNeverCrashes) {
    struct Case {
        const char* name;
        Bytes bytes;
        size_t objects;
    };
    std::vector<Case> cases;
    {
        Bytes b;
        b.Header(1);
        b.data.resize(9);
        cases.push_back({"nine bytes", b, 0});
    }
    {
        Bytes b;
        b.Header(1).I(0).U(names::vzDummyTrigger.id).T(0);
        b.data[2] = 'X';
        cases.push_back({"wrong magic", b, 0});
    }
    {
        Bytes b;
        b.Header(1).I(0).U(names::vzDummyTrigger.id).T(0);
        b.data[7] = 4;
        cases.push_back({"version 4", b, 0});
    }
    {
        Bytes b;
        b.Header(2).I(0).U(names::vzDummyTrigger.id).T(0).I(1).U(0x12345678).I(0).I(0);
        cases.push_back({"unknown class", b, 1});
    }
    {
        Bytes b;
        b.Header(1).I(0).U(names::vzDummyTrigger.id).T(1).I(1).U(names::vzCountTrigger.id).I(0);
        cases.push_back({"truncated", b, 2});
    }
    {
        Bytes b;
        b.Header(1).I(0).U(names::vzDummyTrigger.id).I(0).I(0).I(0).I(0).I(0x7FFFFFFF);
        cases.push_back({"huge count", b, 1});
    }
    {
        Bytes b;
        b.Header(1).I(0).U(names::vzKeyTrigger.id).I(0).I(-5);
        cases.push_back({"negative count", b, 1});
    }
    {
        Bytes b;
        b.Header(1).I(0).U(names::vzScriptParameter.id).I(-1);
        cases.push_back({"negative string", b, 1});
    }
    {
        // A chain of first references deeper than the reader's nesting limit.
        Bytes b;
        b.Header(1);
        for (int32_t i = 0; i < vzSerialReader::kMaxNesting + 50; ++i) b.I(i).U(names::vzDummyTrigger.id).T(1);
        b.I(0);
        cases.push_back({"deep chain", b, static_cast<size_t>(vzSerialReader::kMaxNesting)});
    }
    for (Case& c : cases) {
        testsupport::FullLogCapture log;
        TestScene scene;
        std::vector<int32_t> roots;
        ReadBytes(scene, c.bytes.data, roots);
        EXPECT_EQ(scene.Count(), c.objects) << c.name;
        if (std::string(c.name) == "version 4") {
            EXPECT_TRUE(log.Contains(u"is not a serialisation dump"));
        }
        if (std::string(c.name) == "unknown class") {
            EXPECT_TRUE(log.Contains(u"Unknown ClassID while reading"));
        }
    }
}

TEST(ScriptDump, EditorOnlyRecordsAreReadAndDropped) {
    // root dummy -> [near event (mode, T -> back to root), the near event again, player car
    // trigger (box, 4 lists, one holding a new dummy), dummy 2]
    Bytes b;
    b.Header(1);
    b.I(0).U(names::vzDummyTrigger.id).T(4);
    b.I(1).U(names::vzNearEvent.id).I(1).T(1).I(0);
    b.I(1);  // the near event again: its index alone
    b.I(2).U(names::vzPlayerCarTrigger.id).I(0).I(0).I(0).I(0);
    b.I(1).I(3).U(names::vzDummyTrigger.id).T(0).I(0).I(0).I(0);
    b.I(4).U(names::vzDummyTrigger.id).T(0);
    testsupport::FullLogCapture log;
    TestScene scene;
    auto* root = ReadOneRoot<vzDummyTrigger>(scene, b.data);
    ASSERT_NE(root, nullptr);
    // The dropped records read back as null links in their places; the dummy after them is read
    // in step.
    ASSERT_EQ(root->links.size(), 4u);
    EXPECT_EQ(root->links[0], 0);
    EXPECT_EQ(root->links[1], 0);
    EXPECT_EQ(root->links[2], 0);
    EXPECT_NE(dynamic_cast<vzDummyTrigger*>(scene.Find(root->links[3])), nullptr);
    EXPECT_EQ(scene.Count(), 3u);  // root, the dummy inside the player car trigger's list, dummy 2
    EXPECT_TRUE(log.Contains(u"Unknown ClassID while reading"));
}
