// The toolkit's panel: child list, focus between nested panels, and forwarding of input,
// update and render with the border and the clip.
#include "frontend/panel.h"

vzNewPanel::vzNewPanel() {
    isPanel = 1;
    borderSprite.SetColour(NamedColours[kColourYellow]);
}

vzNewPanel::~vzNewPanel() = default;

// The list order is the order of input and drawing, so a widget added later is drawn over the
// earlier ones. Null is ignored.
void vzNewPanel::AddItem(vzItem* item) {
    if (item == nullptr) return;
    children.push_back(item);
    item->placement.SetParent(this);
}

bool vzNewPanel::RemoveItem(vzItem* item) {
    const auto it = std::find(children.begin(), children.end(), item);
    if (it == children.end()) return false;
    children.erase(it);
    // The parent is cleared only while it is still this panel, so a widget that has meanwhile been
    // added to another panel keeps its new parent.
    if (item->placement.parent == this) item->placement.parent = nullptr;
    return true;
}

vzItem* vzNewPanel::GetItem(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(children.size())) return nullptr;
    return children[static_cast<size_t>(index)];
}

void vzNewPanel::SetVisibleAll(uint8_t on) {
    visible = on;
    for (vzItem* child : children) child->visible = on;
}

void vzNewPanel::SetEnabledAll(uint8_t on) {
    enabled = on;
    for (vzItem* child : children) child->enabled = on;
}

// Goes down one level per pass: the first child panel in list order that holds the point becomes
// the current one and the search restarts among its children. When no child panel holds the point,
// the panel reached so far gets the focus, which may be this one.
void vzNewPanel::FocusPanelAt(vzWidgetStack& stack, const vzVec2& point) {
    vzNewPanel* current = this;
    for (bool descended = true; descended;) {
        descended = false;
        for (vzItem* child : current->children) {
            auto* panel = child->isPanel != 0 ? dynamic_cast<vzNewPanel*>(child) : nullptr;
            if (panel == nullptr) continue;
            // The clip as it stands now (the child's own input has not run yet this frame).
            panel->ComputeClip();
            if (panel->visibleRect.Contains(point)) {
                current = panel;
                descended = true;
                break;
            }
        }
    }
    if (stack.Top() == current) return;
    // A focused plain widget sits above its panel, so it goes first and the next pop takes the
    // panel itself: root, A, field becomes root, B.
    if (stack.Top() != nullptr && stack.Top()->isPanel == 0) stack.Pop();
    stack.Pop();
    stack.Push(current);
}

void vzNewPanel::HandleInput(vzWidgetContext& context) {
    vzWidgetStack* stack = context.stack;
    if (IsDisabled() || stack == nullptr || stack->Empty() || placement.IsParentDragging()) return;
    FrameInput(context);
    if (mouse.pressedOutside != 0 && stack->Top() == this && stack->Size() > 1) {
        stack->Pop();
        mouse.pressedOutside = 0;
    }
    if (mouse.clicked != 0 && focusChildPanels != 0) {
        mouse.clicked = 0;
        FocusPanelAt(*stack, widgetinput::Cursor());
    }
    ForEachChild([&](vzItem* child) { child->HandleInput(context); });
}

void vzNewPanel::Update(vzWidgetContext& context) {
    if (IsDisabled() || context.stack == nullptr || context.stack->Empty()) return;
    vzWindowFrame::Update(context);
    ForEachChild([&](vzItem* child) {
        if (child->IsEnabled()) child->Update(context);
    });
}

void vzNewPanel::Render(vzWidgetContext& context) {
    if (IsHidden() || context.stack == nullptr || context.stack->Empty()) return;
    // The border reaches borderWidth beyond the panel on each side, so it is drawn before the clip
    // starts: a panel 100 wide at x 50 with a border of 2 gets a sprite from 48, 104 wide.
    if (border != 0) {
        const vzVec2 p = placement.GetViewPosition();
        borderSprite.Draw({p.x - borderWidth, p.y - borderWidth},
                          {placement.width + 2.0f * borderWidth, placement.height + 2.0f * borderWidth});
    }
    if (!BeginClip()) return;
    RenderFrame();
    ForEachChild([&](vzItem* child) {
        if (child->IsVisible()) child->Render(context);
    });
    EndClip();
}
