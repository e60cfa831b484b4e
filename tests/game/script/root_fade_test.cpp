// The mission root darkens the screen in pass 29 by half the game's start-screen fade, drawn
// through the real driver.
#include <gtest/gtest.h>

#include <memory>

#include "engine/main/engine.h"
#include "engine/ui/sprite_renderer.h"
#include "game/script/core_nodes.h"
#include "game/world/game_mlp.h"
#include "tests/game/effects/effect_device.h"

namespace {

class RootFade : public effecttest::EffectDeviceTest {};

TEST_F(RootFade, PassTwentyNineDarkensByHalfTheStartFade) {
    vzEngine& engine = Engine();
    auto game = std::make_unique<vzGameMLP>(false);
    vzSpriteRenderer sprites(&video);
    vzVideo* previousVideo = engine.video;
    vzSpriteRenderer* previousSprites = engine.spriteRenderer;
    engine.video = &video;
    engine.spriteRenderer = &sprites;
    vzStartTrigger root;
    struct Case {
        float fade;
        int green;
    };
    // Over white: 255 x (1 - fade / 2).
    for (const Case& c : {Case{0.6f, 178}, Case{0.0f, 255}, Case{1.0f, 127}}) {
        game->startFade = c.fade;
        Frame(vzColour{1.0f, 1.0f, 1.0f, 1.0f}, [&] { RenderPasses(root, 28, 3); });
        EXPECT_NEAR(Green(32, 32), c.green, 2) << c.fade;
        EXPECT_EQ(At(0, 0), At(63, 63)) << "the whole screen";
    }
    // Other passes draw nothing.
    game->startFade = 1.0f;
    Frame(vzColour{1.0f, 1.0f, 1.0f, 1.0f}, [&] { RenderPasses(root, 0, 29); });
    EXPECT_EQ(Green(32, 32), 255);
    engine.video = previousVideo;
    engine.spriteRenderer = previousSprites;
}

}  // namespace
