// vzTextBox: the click-to-type box of the widget toolkit. A click on its caption or its text
// starts the capture of typed characters (the input device appends them to the box's text and
// removes the last one on backspace); Enter commits the line (vzItemStateChanged {id, 0, 1} to
// the owner) and ends editing, except in always-active mode (the lobby's chat input), where Enter
// only commits. Each input step filters the text (digits, letters or both), trims it to the
// box's width, the picture's width, maxWidth and maxChars, and a frozen box holds its saved text.
#pragma once

#include <cstdint>

#include "engine/core/math.h"
#include "engine/core/string.h"
#include "engine/input/input.h"
#include "frontend/widget_toolkit.h"

class vzFont;
class vzTexture;

class vzTextBox : public vzItem {
public:
    // Room kept free right of the text in the box and in the picture.
    static constexpr float kRightMargin = 14.0f;
    // The text is drawn this far right of the text offset.
    static constexpr float kTextIndent = 7.0f;

    vzTextBox();
    ~vzTextBox() override;

    void HandleInput(vzWidgetContext& context) override;
    void Update(vzWidgetContext& context) override;
    void Render(vzWidgetContext& context) override;

    // Starts or ends the capture of typed characters into the text.
    void SetEditing(bool on);
    const vzString& GetText() const { return typed.text; }
    void SetText(const vzString& text);
    // Holds the text at a copy of what it is now; off lets typing change it again.
    void Freeze(bool on);
    // The background picture, owned by the box (null: none); it takes the picture's size.
    void SetPicture(vzTexture* texture);

    uint8_t editing = 0;
    vzString caption;
    vzVec2 textOffset{0.0f, 0.0f};
    vzSprite picture;
    uint8_t hasPicture = 0;
    vzVec2 pictureSize{0.0f, 0.0f};
    vzVec2 screenPos{0.0f, 0.0f};
    vzFont* font = nullptr;
    vzTextReceiver typed;  // the text, and the capture target
    uint8_t alwaysActive = 0;
    uint8_t frozen = 0;
    float caretTime = 0.0f;
    float caretWave = 0.0f;
    int32_t filter = 0;  // 0 any, 1 digits, 2 letters, 3 letters and digits
    int32_t maxChars = 256;
    float maxWidth = 1024.0f;
    uint8_t committed = 0;
    vzString savedText;
};
