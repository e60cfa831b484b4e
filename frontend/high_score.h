// vzNewHighScore: the race's in-game high-score panel, a full-screen picture ("HighScore.VZT")
// with two score tables and a back button, drawn over the running game in its last render pass
// (31). It is not a module: its receiver sits in the game's scene and drives its widgets from the
// game's vzUserInput, vzUpdate and vzRender, but only once Refresh has shown it. The back button
// sets `closed`; what closing means is up to the owner.
#pragma once

#include <cstdint>
#include <memory>

#include "frontend/list_widgets.h"
#include "frontend/panel.h"

class vzTexture;
struct vzRenderInfo;

// The render pass the panel draws in (the last one).
constexpr int32_t kHighScorePass = 31;

class vzNewHighScore : public vzNewPanel {
    VZ_CLASS(vzNewHighScore, vzNewPanel, names::vzNewHighScore)

public:
    // Loads the background and the cursor from the video driver.
    vzNewHighScore();
    ~vzNewHighScore() override;

    // Builds the two tables and the button and shows the panel.
    void Refresh() override;
    void OnItemClicked(void* payload, int32_t size, uint32_t flags);
    void OnUserInput();
    void OnUpdate(void* payload, int32_t size, uint32_t flags);
    void OnRender(void* payload, int32_t size, uint32_t flags);

    vzTexture* background = nullptr;
    vzTexture* cursor = nullptr;
    vzButton backButton;
    std::unique_ptr<vzColumnList> rightTable;
    std::unique_ptr<vzColumnList> leftTable;
    vzWidgetStack stack;
    uint8_t showing = 0;
    uint8_t closed = 0;
    vzString playerName;
    int32_t scoresIndex = -1;
};
