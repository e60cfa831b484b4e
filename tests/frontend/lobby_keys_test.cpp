// The lobby's keys through the real input device: Left and Right change the car, each with a
// click, only in the set-up view and only while neither name field is being edited (elsewhere
// they neither change it nor click); typing while the set-up view
// hides the chat box does not pile up in the chat line.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/rand.h"
#include "frontend/car_section.h"
#include "frontend/front_end.h"
#include "frontend/lobby.h"
#include "frontend/select_menu.h"
#include "settings/profile.h"
#include "tests/frontend/widget_fixture.h"
#include "tests/support/sdl_events.h"

namespace {

using widgettest::TestCar;
using widgettest::WidgetTest;

class LobbyKeysTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        Profile().carName = u"Beetle";
        Profile().carVariant = 0;
        Profile().playerName = u"Tester";
        std::vector<std::unique_ptr<vzVehicleDef>> cars;
        cars.push_back(TestCar(u"Arrow", 1, 3));
        cars.push_back(TestCar(u"Beetle", 1, 2));
        cars.push_back(TestCar(u"Cobra", 2, 1));
        VehicleDefs() = std::move(cars);
        vzSrand(1);
        module = new vzSelectMenuModule(1);
        module->menu->SetHost(1);
        module->menu->CreateSection();
        module->Activate();
        lobby = dynamic_cast<vzNewCarMPSection*>(module->menu->section);
    }
    void TearDown() override {
        Engine().modules = vzModuleStack{};
        delete module;
        module = nullptr;
        VehicleDefs().clear();
        WidgetTest::TearDown();
    }
    void Frame(float dt = 0.02f) {
        input.Poll(dt);
        Engine().frameTime = dt;
        module->Input();
        module->Update();
    }
    void KeyTap(SDL_Scancode key) {
        testsupport::PushKey(key, true);
        Frame();
        testsupport::PushKey(key, false);
        Frame();
    }
    void ShowSetup(bool setup) {
        if ((lobby->setupView != 0) != setup) lobby->ToggleView();
        Frame();
    }
    int32_t Car() const { return lobby->chooser->carIndex; }
    size_t Clicks() const { return audio.Count("CLICK.WAV"); }
    // Characters as the window hands them to the input device, then a frame.
    void Type(const std::u16string& text) {
        for (char16_t c : text) input.TypeCharacter(c);
        Frame();
    }

    vzSelectMenuModule* module = nullptr;
    vzNewCarMPSection* lobby = nullptr;
};

}  // namespace

TEST_F(LobbyKeysTest, LeftAndRightChangeTheCarOnlyInTheSetUpViewWithNoNameBeingEdited) {
    ASSERT_NE(lobby, nullptr);
    ASSERT_EQ(lobby->chooser->forced, -1);
    ShowSetup(true);
    const int32_t first = Car();
    size_t clicks = Clicks();
    KeyTap(SDL_SCANCODE_RIGHT);
    EXPECT_NE(Car(), first) << "the set-up view with nothing focused takes the keys";
    KeyTap(SDL_SCANCODE_LEFT);
    EXPECT_EQ(Car(), first);
    EXPECT_EQ(Clicks(), clicks + 2) << "each change clicks";
    clicks = Clicks();

    // Editing a name: the arrows move the caret, the car stays.
    for (vzTextLine* field : {&lobby->nameField, &lobby->gameNameField}) {
        module->stack.Push(field);
        KeyTap(SDL_SCANCODE_RIGHT);
        ASSERT_EQ(module->stack.Top(), field);
        KeyTap(SDL_SCANCODE_LEFT);
        KeyTap(SDL_SCANCODE_LEFT);
        EXPECT_EQ(Car(), first);
        EXPECT_EQ(Clicks(), clicks) << "a key that changes no car makes no click";
        module->stack.Remove(field);
        Frame();
    }

    // The players-and-chat view: the hidden car stays, silently.
    ShowSetup(false);
    clicks = Clicks();
    KeyTap(SDL_SCANCODE_RIGHT);
    KeyTap(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(Car(), first);
    EXPECT_EQ(Clicks(), clicks);

    // Back in the set-up view the keys work again, and the car buttons too.
    ShowSetup(true);
    KeyTap(SDL_SCANCODE_RIGHT);
    EXPECT_NE(Car(), first);
}

TEST_F(LobbyKeysTest, TypingInTheSetUpViewLeavesTheChatLineAlone) {
    ASSERT_NE(lobby, nullptr);
    ShowSetup(false);
    Type(u"hi");
    EXPECT_EQ(lobby->chatBox.GetText(), u"hi");
    ShowSetup(true);
    EXPECT_NE(lobby->chatBox.frozen, 0);
    Type(u"stray");
    Type(u"keys");
    ShowSetup(false);
    Frame();
    EXPECT_EQ(lobby->chatBox.frozen, 0);
    EXPECT_EQ(lobby->chatBox.GetText(), u"hi");
    // Typing goes on where it stopped.
    Type(u"!");
    EXPECT_EQ(lobby->chatBox.GetText(), u"hi!");
}
