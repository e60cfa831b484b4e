// The taxi character node: the profile's character choice, the later trigger winning, the links
// fired with the activator, and the choice kept for the profile's next save.
#include "game/taxi/taxi_character.h"

#include "tests/game/taxi/taxi_manager_fixture.h"

namespace {

using taxitest::Probe;

class TaxiCharacterTest : public taxitest::TaxiTest {
protected:
    vzTaxiCharacter* Character(const char16_t* name, Probe* next) {
        auto* node = Add(new vzTaxiCharacter);
        node->CharacterName = name;
        node->links = {next->id};
        return node;
    }
};

TEST_F(TaxiCharacterTest, TheLaterTriggerWinsAndTheLinksGetTheActivator) {
    auto* next = Add(new Probe);
    vzTaxiCharacter* first = Character(u"Mike", next);
    vzTaxiCharacter* second = Character(u"Jenny", next);
    Profile().characterName = u"Demo";
    Trigger(first, 11);
    EXPECT_EQ(Profile().characterName, vzString(u"Mike"));
    Trigger(second, 12);
    EXPECT_EQ(Profile().characterName, vzString(u"Jenny"));
    EXPECT_EQ(next->activators, (std::vector<int32_t>{11, 12}));
    // An empty name is a choice too; a disabled node changes nothing and fires nothing.
    vzTaxiCharacter* empty = Character(u"", next);
    Trigger(empty, 13);
    EXPECT_EQ(Profile().characterName, vzString());
    second->enabled = 0;
    Trigger(second, 14);
    EXPECT_EQ(Profile().characterName, vzString());
    EXPECT_EQ(next->activators.size(), 3u);
    // The node never saves the profile; the choice goes out with the next save.
    Trigger(first, 15);
    EXPECT_EQ(Profile().saveCount, 0);
    vzProfile reread;
    reread.settingsPath = Profile().settingsPath;
    EXPECT_FALSE(reread.Load());
    ASSERT_TRUE(Profile().Save());
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.characterName, vzString(u"Mike"));
}

}  // namespace
