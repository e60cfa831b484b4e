// The pedestrian nodes in the demo city through loaded missions: the create node makes one
// pedestrian per firing at its pose with its command and answers those still alive; the modify
// node commands the pedestrians of its sources or of its activator, only with the settings it
// marks; clients make the host's pedestrian; old dumps keep the defaults; without pedestrian data
// nothing is made.
#include <gtest/gtest.h>

#include "engine/net/net_frame.h"
#include "engine/net/net_router.h"
#include "engine/render/animation.h"
#include "game/characters/script_ped.h"
#include "game/script/ped_nodes.h"
#include "tests/game/script/city_script_fixture.h"

using citytest::CityScriptTest;
using scripttest::Make;
using scripttest::TestScene;

namespace {

class PedNodes : public CityScriptTest {};

}  // namespace

TEST_F(PedNodes, EachFiringMakesACommandedPedestrianAndTheNodeAnswersTheLiveOnes) {
    TestScene scene;
    auto* root = Make<vzStartTrigger>(scene);
    auto* create = Make<vzCreatePed>(scene);
    auto* counter = Make<vzCountTrigger>(scene);
    counter->maxCount = 1000;
    create->typeName = u"terror";  // any case, a prefix of the folder name
    create->clothing = 1;
    create->position = {-200.0f, 0.0f, -185.0f};
    create->mode = vzScriptPed::kModeFight;
    create->animationName = u"Wave.VZA";
    create->health = 30.0f;
    create->maxHealth = 40.0f;
    create->priority = 0.8f;
    create->links = {counter->id};
    root->links = {create->id};
    Play(scene, root->id, "Peds");
    vzCreatePed* node = One<vzCreatePed>();
    // The target source answers two entities: the pedestrian takes the last.
    auto* probe = new scripttest::Probe();
    game->container->Add(probe);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(probe, nullptr);
    node->targetSource = probe->id;
    probe->entities = {node->id, probe->id};
    Fire(node, 77);
    Fire(node, 78);

    std::vector<vzScriptPed*> peds = All<vzScriptPed>();
    ASSERT_EQ(peds.size(), 3u);
    // Every firing fires the links with the node as activator.
    EXPECT_EQ(One<vzCountTrigger>()->count, 3);
    for (vzScriptPed* ped : peds) {
        EXPECT_EQ(ped->type->name, vzString(u"TerroristDemo"));
        EXPECT_EQ(ped->mode, vzScriptPed::kModeFight);
        EXPECT_FLOAT_EQ(ped->priority, 0.8f);
        EXPECT_FLOAT_EQ(ped->maxHealth, 40.0f);
        EXPECT_FLOAT_EQ(ped->health, 30.0f);
        EXPECT_NEAR(ped->GetPosition().x, -200.0f, 1e-3f);
        EXPECT_NEAR(ped->GetPosition().z, -185.0f, 1e-3f);
        ASSERT_NE(ped->animation, nullptr);
        EXPECT_EQ(ped->animation, node->animation);
    }
    // The mission's own firing had no target source; the later ones aim at the probe.
    EXPECT_EQ(peds[0]->targetHandle, 0);
    EXPECT_EQ(peds[2]->targetHandle, probe->id);
    std::vector<int32_t> handles{peds[0]->id, peds[1]->id, peds[2]->id};
    EXPECT_EQ(Targets(node), handles);

    game->container->Delete(peds[1]);
    EXPECT_EQ(Targets(node), (std::vector<int32_t>{handles[0], handles[2]}));
    // Destroying the node takes its pedestrians with it.
    uint8_t unused = 0;
    node->HandleMessage(msg::vzTriggerDestroy.id, &unused, 1, 0);
    EXPECT_TRUE(All<vzScriptPed>().empty());
}

TEST_F(PedNodes, AModifyNodeAmongItsOwnSourcesKeepsEachPedestrianOnce) {
    // The modify node names itself as a source: what it answers is what it commanded, which it
    // must not add again at every firing.
    TestScene scene;
    auto* root = Make<vzStartTrigger>(scene);
    auto* create = Make<vzCreatePed>(scene);
    auto* modify = Make<vzModifyPed>(scene);
    create->typeName = u"PedDemo";
    create->position = {-200.0f, 0.0f, -185.0f};
    modify->pedSources = {create->id, modify->id};
    root->links = {create->id, modify->id};
    Play(scene, root->id, "ModifyItself");
    vzScriptPed* ped = One<vzScriptPed>();
    ASSERT_NE(ped, nullptr);
    vzModifyPed* node = One<vzModifyPed>();
    for (int32_t i = 0; i < 12; ++i) Fire(node, 0);
    EXPECT_EQ(Targets(node), (std::vector<int32_t>{ped->id}));
}

TEST_F(PedNodes, ModifyCommandsTheActivatorsPedestriansWithOnlyTheMarkedSettings) {
    TestScene scene;
    auto* root = Make<vzStartTrigger>(scene);
    auto* create = Make<vzCreatePed>(scene);
    auto* modify = Make<vzModifyPed>(scene);
    create->typeName = u"PedDemo";
    create->position = {-200.0f, 0.0f, -185.0f};
    create->health = 20.0f;
    create->maxHealth = 25.0f;
    create->priority = 0.5f;
    create->links = {modify->id};
    modify->setMode = 1;
    modify->mode = vzScriptPed::kModePray;
    // Marked off: these must not reach the pedestrian.
    modify->health = 99.0f;
    modify->maxHealth = 99.0f;
    modify->priority = 0.9f;
    root->links = {create->id};
    Play(scene, root->id, "Modify");

    // Without sources the modify node asks its activator, the create node.
    vzScriptPed* ped = One<vzScriptPed>();
    ASSERT_NE(ped, nullptr);
    EXPECT_EQ(ped->mode, vzScriptPed::kModePray);
    EXPECT_FLOAT_EQ(ped->health, 20.0f);
    EXPECT_FLOAT_EQ(ped->maxHealth, 25.0f);
    EXPECT_FLOAT_EQ(ped->priority, 0.5f);
    vzModifyPed* node = One<vzModifyPed>();
    EXPECT_EQ(Targets(node), (std::vector<int32_t>{ped->id}));

    // With a source that names the pedestrian and an entity of another class, only the
    // pedestrian is commanded; a dead one is left alone.
    auto* other = One<vzCreatePed>();
    node->pedSources = {other->id};
    node->setMode = 0;
    node->setPriority = 1;
    node->setHealth = 1;
    node->health = 15.0f;
    Fire(node, 0);
    EXPECT_FLOAT_EQ(ped->priority, 0.9f);
    EXPECT_FLOAT_EQ(ped->health, 15.0f);
    EXPECT_EQ(ped->mode, vzScriptPed::kModePray);
    ped->health = 0.0f;
    node->priority = 0.2f;
    Fire(node, 0);
    EXPECT_FLOAT_EQ(ped->priority, 0.9f);
}

TEST_F(PedNodes, ClientsMakeTheHostsPedestrianAndPeersCannot) {
    auto* node = new vzCreatePed();
    node->typeName = u"PedDemo";
    game->container->Add(node);
    vzNetClientRouter client;
    game->netClientRouter = &client;
    uint8_t wire[8];
    WriteInt32LE(wire, 0);
    WriteInt32LE(wire + 4, 4242);
    // A client never runs the graph: its firing makes nothing.
    Fire(node, 0);
    // A peer's frame (flags: its id) and a short one are refused.
    node->HandleMessage(msg::vzCreatePedMessage.id, wire, 8, 3);
    node->HandleMessage(msg::vzCreatePedMessage.id, wire, 7, 0);
    EXPECT_TRUE(All<vzScriptPed>().empty());
    node->HandleMessage(msg::vzCreatePedMessage.id, wire, 8, 0);
    game->netClientRouter = nullptr;
    ASSERT_EQ(All<vzScriptPed>().size(), 1u);
    // Under a handle of its own, not the host's id.
    EXPECT_NE(All<vzScriptPed>()[0]->id, 4242);
    EXPECT_TRUE(IsNetMessageAllowed(msg::vzCreatePedMessage.id, vzCreatePed::kMessageSize));
    EXPECT_FALSE(IsNetMessageAllowed(msg::vzCreatePedMessage.id, vzCreatePed::kMessageSize - 1));
}

TEST_F(PedNodes, SavedFieldsRoundTripAndOldDumpsKeepTheDefaults) {
    TestScene scene;
    auto* create = Make<vzCreatePed>(scene);
    auto* modify = Make<vzModifyPed>(scene);
    create->typeName = u"PedDemo";
    create->clothing = 2;
    create->position = {1.0f, 2.0f, 3.0f};
    create->rotation = {0.0f, 1.0f, 0.0f, 0.0f};
    create->mode = 5;
    create->animationName = u"Wave.VZA";
    create->health = 11.0f;
    create->maxHealth = 12.0f;
    create->priority = 0.25f;
    create->targetSource = modify->id;
    modify->pedSources = {create->id, modify->id};
    modify->setMode = 1;
    modify->mode = 4;
    modify->setAnimation = 1;
    modify->animationName = u"Idle.VZA";
    modify->setHealth = 1;
    modify->health = 5.0f;
    modify->setMaxHealth = 1;
    modify->maxHealth = 6.0f;
    modify->setPriority = 1;
    modify->priority = 0.7f;
    modify->targetSource = create->id;
    vzSerialWriter writer(&scene);
    writer.WriteDump({create->id, modify->id});
    TestScene copy;
    std::vector<int32_t> roots;
    scripttest::ReadBytes(copy, writer.bytes, roots);
    ASSERT_EQ(roots.size(), 2u);
    auto* c = dynamic_cast<vzCreatePed*>(copy.Find(roots[0]));
    auto* m = dynamic_cast<vzModifyPed*>(copy.Find(roots[1]));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(c->typeName, create->typeName);
    EXPECT_EQ(c->clothing, 2);
    EXPECT_EQ(c->rotation.y, 1.0f);
    EXPECT_EQ(c->mode, 5);
    EXPECT_EQ(c->animationName, create->animationName);
    EXPECT_EQ(c->maxHealth, 12.0f);
    EXPECT_EQ(c->priority, 0.25f);
    EXPECT_EQ(c->targetSource, m->id);
    EXPECT_EQ(m->pedSources, (std::vector<int32_t>{c->id, m->id}));
    EXPECT_EQ(m->targetSource, c->id);
    EXPECT_EQ(m->mode, 4);
    EXPECT_EQ(m->animationName, modify->animationName);
    EXPECT_EQ(m->maxHealth, 6.0f);
    EXPECT_EQ(m->setPriority, 1);
    EXPECT_EQ(m->priority, 0.7f);

    // Data version 11: neither the clothing nor the priorities were saved.
    scripttest::Bytes b;
    b.Header(2, 11);
    b.I(0).U(static_cast<uint32_t>(names::vzCreatePed.id));
    // Null references: a fresh index with class 0.
    b.S("PedDemo").F(1).F(2).F(3).F(0).F(0).F(0).F(1).I(2).S("").F(10).F(10).I(2).I(0).T();
    b.I(1).U(static_cast<uint32_t>(names::vzModifyPed.id));
    b.B(1).I(3).B(0).S("").B(0).F(1).B(0).F(1).I(3).I(0).I(0).T();
    TestScene old;
    roots.clear();
    scripttest::ReadBytes(old, b.data, roots);
    ASSERT_EQ(roots.size(), 2u);
    c = dynamic_cast<vzCreatePed*>(old.Find(roots[0]));
    m = dynamic_cast<vzModifyPed*>(old.Find(roots[1]));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(c->clothing, 0);
    EXPECT_EQ(c->priority, 0.35f);
    EXPECT_EQ(c->mode, 2);
    EXPECT_EQ(c->position.z, 3.0f);
    EXPECT_EQ(m->setPriority, 0);
    EXPECT_EQ(m->priority, 0.35f);
    EXPECT_EQ(m->mode, 3);
}

TEST_F(PedNodes, WithoutPedestrianDataNothingIsMadeAndTheLinksStillFire) {
    // A data folder without pedestrians: no type to fall back on.
    ReleasePedShared();
    ReleasePedTypes();
    TempFolder empty;
    FileSources::Instance().Reset(empty.Path());
    auto* node = new vzCreatePed();
    node->typeName = u"PedDemo";
    game->container->Add(node);
    auto* counter = new vzCountTrigger();
    counter->maxCount = 10;
    game->container->Add(counter);
    node->links = {counter->id};
    Fire(node, 0);
    EXPECT_TRUE(All<vzScriptPed>().empty());
    EXPECT_EQ(counter->count, 1);
    EXPECT_TRUE(Targets(node).empty());
}
