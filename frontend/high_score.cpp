// The high-score panel: its tables, its back button and its drawing over the game.
#include "frontend/high_score.h"

#include "engine/core/object.h"
#include "engine/input/input.h"
#include "engine/main/engine.h"
#include "engine/render/texture.h"
#include "engine/render/video.h"
#include "engine/ui/sprite_renderer.h"
#include "game/world/world.h"

namespace {

// Language texts of the panel.
constexpr int32_t kTextScoreName = 60200;
constexpr int32_t kTextCar = 60201;
constexpr int32_t kTextTime = 60202;
constexpr int32_t kTextScore = 60203;

struct Column {
    int32_t text;  // 0: no text
    float width;
};

// Builds one of the panel's two tables without rows: it sets the look, the place and the four
// headers, and whatever fills the table adds the rows later. The array reference fixes the column
// count at four, so it must match the count passed to vzColumnList and the bound of the header
// loop.
std::unique_ptr<vzColumnList> MakeTable(float x, float y, float w, float h, const Column (&columns)[4]) {
    auto table = std::make_unique<vzColumnList>(4);
    table->sprite.SetColour(0.0f, 0.0f, 0.0f, 0.4f);
    table->sprite.SetVisible(0);
    table->SetPosition(x, y);
    table->SetSize(w, h);
    table->SetViewHeight(h);
    table->selectionSprite.SetColour(1.0f, 1.0f, 1.0f, 0.4f);
    table->headerSprite.SetVisible(0);
    table->borderSprite.SetVisible(0);
    table->border = 0;
    table->thumb.normal.SetColour(0.0f, 0.0f, 0.0f, 0.7f);
    table->thumb.hover.SetColour(0.0f, 0.0f, 0.0f, 0.8f);
    table->track.normal.SetColour(1.0f, 1.0f, 1.0f, 0.3f);
    table->track.hover.SetColour(1.0f, 1.0f, 1.0f, 0.5f);
    for (vzScrollPart* b : {&table->upButton, &table->downButton}) {
        b->normal.SetColour(0.0f, 0.0f, 0.0f, 0.8f);
        b->hover.SetColour(0.0f, 0.0f, 0.0f, 1.0f);
    }
    // At 14 units a row, the left table's height of 210 holds exactly 15 rows, and the right
    // table's 150 holds ten and part of an eleventh.
    table->SetRowHeight(14.0f);
    for (int32_t k = 0; k < 4; ++k) {
        vzColumnHeader& header = table->headers[static_cast<size_t>(k)];
        header.sprite.SetVisible(0);
        header.label.SetFont(GameFontOfSize(15));
        header.label.SetText(columns[k].text != 0 ? WidgetText(columns[k].text) : vzString());
        header.width = columns[k].width;
    }
    return table;
}

}  // namespace

// Both tables exist from the start, so Refresh and its RemoveItem calls find real objects even on
// the first showing.
vzNewHighScore::vzNewHighScore()
    : rightTable(std::make_unique<vzColumnList>()), leftTable(std::make_unique<vzColumnList>()) {
    VZ_ON(msg::vzItemClicked, OnItemClicked);
    VZ_ON(msg::vzUserInput, OnUserInput);
    VZ_ON(msg::vzUpdate, OnUpdate);
    VZ_ON(msg::vzRender, OnRender);
    // Without a video driver both textures stay null, which OnRender checks before it draws each
    // of them.
    if (vzVideo* video = Engine().video) {
        background = video->GetTexture(u"HighScore.VZT");
        cursor = video->GetTexture(u"Mouse.VZT");
    }
}

// The panel owns both textures. Deleting a null pointer does nothing, so a panel made without a
// driver needs no special case.
vzNewHighScore::~vzNewHighScore() {
    delete cursor;
    delete background;
}

void vzNewHighScore::Refresh() {
    showing = 1;
    // A second Refresh replaces the tables it made before.
    RemoveItem(&backButton);
    // The old tables must leave the item list before the assignments below destroy them, or the
    // panel would keep pointers to freed widgets.
    RemoveItem(leftTable.get());
    RemoveItem(rightTable.get());
    // The column widths add up to 295, which fits in both tables. The first column is a narrow one
    // of 15 without a heading.
    static constexpr Column kLeft[4] = {{0, 15.0f}, {kTextScoreName, 100.0f}, {kTextCar, 100.0f}, {kTextTime, 80.0f}};
    static constexpr Column kRight[4] = {{0, 15.0f}, {kTextScoreName, 100.0f}, {kTextCar, 100.0f}, {kTextScore, 80.0f}};
    leftTable = MakeTable(15.0f, 190.0f, 360.0f, 210.0f, kLeft);
    rightTable = MakeTable(410.0f, 335.0f, 380.0f, 150.0f, kRight);

    backButton.label.SetFont(GameFontOfSize(20));
    backButton.label.SetText(WidgetText(kWidgetTextBack));
    // TextWidth depends on the font and the text, so both are set first. A longer translation
    // moves the button to the left: a caption 60 wide puts its box at x = 690.
    backButton.placement.SetPosition(750.0f - backButton.label.TextWidth(), 70.0f);
    backButton.placement.SetSize(200.0f, 30.0f);
    // Alpha 0 hides the button's box, so only its white caption shows over the background picture.
    backButton.sprite.SetColour(0.0f, 0.0f, 0.0f, 0.0f);
    backButton.label.SetColour(NamedColours[kColourWhite]);
    backButton.label.SetPosition({20.0f, 0.0f}, 30.0f);
    backButton.SetOwner(this);

    AddItem(&backButton);
    AddItem(rightTable.get());
    AddItem(leftTable.get());
    // The stack starts again with the panel alone on it, so no pointer to a replaced table stays
    // behind. The input, update and render contexts all refer to this stack.
    stack.Clear();
    stack.Push(this);
    sprite.SetVisible(0);
    border = 0;
}

// Only records the request: `closed` is set, while `showing` stays as it is and the panel goes on
// drawing until its owner acts.
void vzNewHighScore::OnItemClicked(void* payload, int32_t size, uint32_t) {
    if (showing == 0 || payload == nullptr || size < static_cast<int32_t>(sizeof(vzItemIdPayload))) return;
    if (static_cast<const vzItemIdPayload*>(payload)->id == backButton.id) closed = 1;
}

void vzNewHighScore::OnUserInput() {
    if (showing == 0) return;
    vzWidgetContext context{&stack, 0.0f};
    HandleInput(context);
}

// The message carries the frame time as a float. A missing or short payload counts as 0 seconds,
// so the widgets are still updated.
void vzNewHighScore::OnUpdate(void* payload, int32_t size, uint32_t) {
    if (showing == 0) return;
    float dt = 0.0f;
    if (payload != nullptr && size >= static_cast<int32_t>(sizeof(float))) dt = *static_cast<const float*>(payload);
    vzWidgetContext context{&stack, dt};
    Update(context);
}

void vzNewHighScore::OnRender(void* payload, int32_t size, uint32_t) {
    if (showing == 0 || payload == nullptr || size < static_cast<int32_t>(sizeof(vzRenderInfo))) return;
    // The other passes are left before the virtual size is set, so each change of scale below is
    // matched by the ResetScale at the end.
    if (static_cast<const vzRenderInfo*>(payload)->pass != kHighScorePass) return;
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    if (sprites == nullptr) return;
    // The tables and the button are placed in 800 x 600 units, whatever the real resolution is.
    sprites->SetVirtualSize(800.0f, 600.0f);
    const vzColour white{1.0f, 1.0f, 1.0f, 1.0f};
    if (background != nullptr)
        sprites->DrawSpriteAt(background, vzTexture::FullRect(*background), vzVec2{0.0f, 0.0f}, white,
                              SpriteShaderAlpha);
    // The drawing order gives the layering: the picture first, the widgets over it, and the cursor
    // last so that nothing covers it.
    vzWidgetContext context{&stack, 0.0f};
    Render(context);
    if (cursor != nullptr && Engine().input != nullptr)
        sprites->DrawSpriteAt(cursor, vzTexture::FullRect(*cursor), widgetinput::Cursor(), white, SpriteShaderAlpha);
    sprites->ResetScale();
}
