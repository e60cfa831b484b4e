// The character nodes through a loaded mission: the demo character made with the node's health
// and placed in the street, one made by a disabled node, the answer after a death, the node's
// destruction taking its characters, old dumps that never place, and the nodes that do nothing.
#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/script/character_nodes.h"
#include "tests/game/script/action_fixture.h"

using namespace actiontest;

namespace {

class CharacterNodes : public ActionTest {};

}  // namespace

TEST_F(CharacterNodes, MakesThePlacedCharacterWithItsHealthEvenWhenDisabled) {
    TestScene scene;
    auto* root = scripttest::Make<vzStartTrigger>(scene);
    auto* node = scripttest::Make<vzCreateCharacter>(scene);
    auto* counter = scripttest::Make<vzCountTrigger>(scene);
    counter->maxCount = 100;
    node->characterName = u"Demo";
    node->characterParam = 3;
    node->health = 80.0f;
    node->maxHealth = 120.0f;
    node->position = {40.0f, 0.0f, -30.0f};
    node->placeIt = 1;
    node->enabled = 0;
    node->links = {counter->id};
    root->links = {node->id};
    Play(scene, root->id, "Person");

    auto* character = One<vzCharacter>();
    ASSERT_NE(character, nullptr);
    EXPECT_FLOAT_EQ(character->health, 80.0f);
    EXPECT_FLOAT_EQ(character->maxHealth, 120.0f);
    EXPECT_EQ(character->creatorValue, 3);
    EXPECT_EQ(character->present, 1);
    EXPECT_NEAR(character->position.x, 40.0f, 1e-3f);
    EXPECT_NEAR(character->position.z, -30.0f, 1e-3f);
    EXPECT_EQ(One<vzCountTrigger>()->count, 1);
    // It stands in the street: it falls onto the ground and answers as a target.
    Run(0.5f);
    vzTargetMessage target;
    target.Init();
    ASSERT_NE(SendTargetMessage(game->container.get(), character->id, target), 0);
    EXPECT_FLOAT_EQ(target.health, 80.0f);
}

TEST_F(CharacterNodes, AnswersItsLiveCharactersAndTakesThemAlongWhenDestroyed) {
    auto* node = new vzCreateCharacter();
    node->characterName = u"Demo";
    node->placeIt = 1;
    game->container->Add(node);
    for (int i = 0; i < 3; ++i) Fire(node);
    std::vector<int32_t> made = Targets(node);
    ASSERT_EQ(made.size(), 3u);
    // A character that died and left the game is no longer answered.
    game->container->Delete(game->container->Find(made[1]));
    EXPECT_EQ(Targets(node), (std::vector<int32_t>{made[0], made[2]}));
    uint8_t unused = 0;
    node->HandleMessage(msg::vzTriggerDestroy.id, &unused, 1, 0);
    EXPECT_TRUE(All<vzCharacter>().empty());
    EXPECT_TRUE(All<vzCreateCharacter>().empty());
}

TEST_F(CharacterNodes, DumpsBeforeThePlaceFlagMakeCharactersThatNeverAppear) {
    scripttest::Bytes b;
    b.Header(1, 9).I(0).U(static_cast<uint32_t>(names::vzCreateCharacter.id));
    b.S("Demo").I(0).F(150).F(150).F(1).F(2).F(3).F(0).F(0).F(0).F(1).T();
    std::vector<int32_t> roots;
    scripttest::ReadBytes(*game->container, b.data, roots);
    ASSERT_EQ(roots.size(), 1u);
    auto* node = dynamic_cast<vzCreateCharacter*>(game->container->Find(roots[0]));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->position, (vzVec3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(node->placeIt, 0);
    Fire(node);
    auto* character = One<vzCharacter>();
    ASSERT_NE(character, nullptr);
    EXPECT_EQ(character->present, 0);
}

TEST_F(CharacterNodes, ModifyAndComputerCharacterNodesDoNothing) {
    TestScene scene;
    auto* modify = scripttest::Make<vzModifyCharacter>(scene);
    auto* computer = scripttest::Make<vzCreateCharacterAI>(scene);
    auto* counter = scripttest::Make<vzCountTrigger>(scene);
    modify->links = {counter->id};
    computer->links = {counter->id};
    const size_t before = scene.Objects().size();
    Fire(modify);
    Fire(computer);
    EXPECT_EQ(counter->count, 0);
    EXPECT_EQ(scene.Objects().size(), before);
    // The game reads a modify node from a dump; the computer character's record is dropped.
    vzSerialWriter writer(&scene);
    writer.WriteDump({modify->id, computer->id});
    TestScene loaded;
    std::vector<int32_t> roots;
    scripttest::ReadBytes(loaded, writer.bytes, roots);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_NE(dynamic_cast<vzModifyCharacter*>(loaded.Find(roots[0])), nullptr);
}
