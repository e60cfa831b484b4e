// What the widget tests share: the real input device on a hidden 800x600 window with the cursor
// where the test puts it, an audio device that records the one-shots played, a font whose every
// character is 9 units wide and 16 high, and a root panel that records the item messages its
// widgets raise.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/di8_input.h"
#include "engine/main/engine.h"
#include "frontend/panel.h"
#include "game/vehicles/vehicle_def.h"
#include "platform/win32/window.h"
#include "tests/engine/menu/menu_fixture.h"
#include "tests/support/sdl_events.h"

namespace widgettest {

namespace names {
VZ_REGNAME(vzRecordingPanel);
}  // namespace names

// One item message as its owner heard it.
struct Heard {
    int32_t message = 0;
    int32_t id = 0;
    int32_t value = 0;
    int32_t flag = 0;
    bool operator==(const Heard&) const = default;
};

// A panel that keeps every item message it is sent.
class RecordingPanel : public vzNewPanel {
    VZ_CLASS(RecordingPanel, vzNewPanel, names::vzRecordingPanel)

public:
    RecordingPanel() {
        VZ_ON(msg::vzItemClicked, OnId);
        VZ_ON(msg::vzItemDoubleClicked, OnId2);
        VZ_ON(msg::vzItemStateChanged, OnState);
        VZ_ON(msg::vzKeyDownMessage, OnKey);
    }
    void OnId(void* p, int32_t, uint32_t) { Hear({msg::vzItemClicked.id, static_cast<vzItemIdPayload*>(p)->id, 0, 0}); }
    void OnId2(void* p, int32_t, uint32_t) {
        Hear({msg::vzItemDoubleClicked.id, static_cast<vzItemIdPayload*>(p)->id, 0, 0});
    }
    void OnState(void* p, int32_t, uint32_t) {
        const auto* s = static_cast<vzItemStatePayload*>(p);
        Hear({msg::vzItemStateChanged.id, s->id, s->value, s->flag});
    }
    void OnKey(void* p, int32_t, uint32_t) {
        const auto* k = static_cast<vzItemKeyPayload*>(p);
        Hear({msg::vzKeyDownMessage.id, k->id, k->key, 0});
    }
    void Hear(const Heard& h) {
        heard.push_back(h);
        if (onHeard) onHeard(h);
    }
    size_t Count(int32_t message) const {
        size_t n = 0;
        for (const Heard& h : heard) n += h.message == message ? 1 : 0;
        return n;
    }

    std::vector<Heard> heard;
    // Runs after each message is recorded (a screen's handler).
    std::function<void(const Heard&)> onHeard;
};

class WidgetTest : public menutest::DevicesTest {
protected:
    void SetUp() override {
        OpenDevices("widgets");
        FrontEndHoverTimer = 10.0f;
        root = std::make_unique<RecordingPanel>();
        stack.Push(root.get());
    }
    void TearDown() override {
        root.reset();
        CloseDevices();
    }

    // One frame of the root panel: input poll, input and update.
    void Step(float dt = 0.02f) {
        input.Poll(dt);
        Engine().frameTime = dt;
        vzWidgetContext context{&stack, dt};
        root->HandleInput(context);
        root->Update(context);
    }
    void MoveTo(int x, int y) { input.systemCursor = {x, y}; }
    // Press and release at the point, one frame each.
    void ClickAt(int x, int y, float dt = 0.02f) {
        MoveTo(x, y);
        testsupport::PushMouseButton(SDL_BUTTON_LEFT, true);
        Step(dt);
        testsupport::PushMouseButton(SDL_BUTTON_LEFT, false);
        Step(dt);
    }
    void Tap(SDL_Scancode key, float dt = 0.02f) {
        testsupport::PushKey(key, true);
        Step(dt);
        testsupport::PushKey(key, false);
        Step(dt);
    }

    std::unique_ptr<RecordingPanel> root;
    vzWidgetStack stack;
};

// A vehicle definition without assets: a name, a class and its skins.
inline std::unique_ptr<vzVehicleDef> TestCar(const char16_t* name, int32_t carClass, int32_t skins) {
    auto c = std::make_unique<vzVehicleDef>();
    c->name = name;
    c->nameHash = HashUpperName(name);
    c->carClass = carClass;
    for (int32_t k = 0; k < skins; ++k) {
        vzVehicleSkin skin;
        FormatString(skin.suffix, "Skin%d", k);
        c->skins.push_back(skin);
    }
    return c;
}

}  // namespace widgettest
