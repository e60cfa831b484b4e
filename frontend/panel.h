// vzNewPanel: the container of the widget toolkit and the base of every toolkit screen. A panel
// is a clipped, scrollable window frame holding a list of child widgets (not owned: the screen
// that made them deletes them) and at the same time a message receiver with a class name of its
// own, so its widgets can raise item messages at it. A derived screen binds the item messages it
// wants with VZ_ON in its constructor; anything its class chain does not know answers 0.
//
// Input, update and render run down the child list in order; a hidden panel draws nothing of its
// subtree, a disabled one takes no input and updates nothing below it (and is still drawn).
// With `focusChildPanels`, a click moves the focus to the innermost child panel under the cursor,
// replacing the panel that had it on the widget stack. A click outside the focused panel gives
// the focus back, except for a root panel alone on the stack.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "frontend/widget_toolkit.h"

namespace names {
VZ_REGNAME(vzNewPanel);
VZ_REGNAME(vzNewHighScore);
VZ_REGNAME(vzNewSelectMenu);
}  // namespace names

class vzNewPanel : public vzWindowFrame, public vzObject {
    VZ_CLASS(vzNewPanel, vzObject, names::vzNewPanel)

public:
    vzNewPanel();
    ~vzNewPanel() override;

    void HandleInput(vzWidgetContext& context) override;
    void Update(vzWidgetContext& context) override;
    void Render(vzWidgetContext& context) override;
    // Rebuilds the screen's contents when its module is activated (nothing here).
    virtual void Refresh() {}

    // Appends the widget and makes this panel its placement parent (not its owner).
    void AddItem(vzItem* item);
    // Takes the widget out of the child list (its parent is cleared); false when it is not in it.
    bool RemoveItem(vzItem* item);
    vzItem* GetItem(int32_t index) const;
    std::vector<vzItem*> GetItems() const { return children; }
    void SetVisibleAll(uint8_t on);
    void SetEnabledAll(uint8_t on);
    // Moves the focus to the innermost child panel whose visible rectangle holds the point.
    void FocusPanelAt(vzWidgetStack& stack, const vzVec2& point);

    std::vector<vzItem*> children;
    vzSprite borderSprite;
    float borderWidth = 2.0f;
    uint8_t focusChildPanels = 0;

protected:
    // The children's input, update or render, walking a copy of the list and skipping a child
    // that a handler took out meanwhile.
    template <class F>
    void ForEachChild(F&& f) {
        const std::vector<vzItem*> snapshot = children;
        for (vzItem* child : snapshot)
            if (std::find(children.begin(), children.end(), child) != children.end()) f(child);
    }
};
