// What the tests' own input devices share: no window to attach to, no cursor position, and no
// controllers or force feedback. A test's device adds the keys and the mouse it drives.
#pragma once

#include "engine/input/input.h"

namespace testsupport {

class KeyboardOnlyInput : public vzInput {
public:
    void Init(HWND, bool) override {}
    vzIntPoint GetCursor() override { return {}; }
    void SetCursor(int32_t, int32_t) override {}
    int32_t GetJoystickCount() override { return 0; }
    vzForceEffect* CreateForceEffect(int32_t, const vzString&) override { return nullptr; }
    bool GetJoystickInfo(int32_t, vzString&, int32_t&, int32_t&) override { return false; }
    vzVec3 GetJoystickAxes(int32_t) override { return {}; }
    float GetJoystickSlider(int32_t, int32_t) override { return 0.0f; }
};

}  // namespace testsupport
