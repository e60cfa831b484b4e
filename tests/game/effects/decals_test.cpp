// The decal ring's numbering and the renderer's per-type draws (without a video driver; the
// pixels are in effects_render_test.cpp).
#include <gtest/gtest.h>

#include "engine/render/camera.h"
#include "game/effects/decals.h"
#include "game/effects/game_effects.h"

namespace {

TEST(DecalRing, KeepsTheNewest4096AndAResetInvalidatesAll) {
    vzDecalType type;
    // A fresh ring (counter below 4096) still finds its decals: validity is not worked in
    // 32-bit unsigned arithmetic.
    const uint32_t start = vzDecalRing::Counter();
    vzDecal* first = vzDecalRing::Add(&type);
    EXPECT_EQ(vzDecalRing::Get(start), first);
    EXPECT_EQ(vzDecalRing::Get(start + 1), nullptr);  // not issued yet
    for (int i = 0; i < vzDecalRing::kSize; ++i) vzDecalRing::Add(&type);
    EXPECT_EQ(vzDecalRing::Get(start), nullptr);  // 4097 adds later
    EXPECT_EQ(vzDecalRing::Get(start + vzDecalRing::kSize), first);  // the newest took the oldest slot
    ASSERT_NE(vzDecalRing::Get(start + 1), nullptr);
    EXPECT_EQ(vzDecalRing::Get(start + 1)->type, &type);

    const uint32_t last = vzDecalRing::Counter() - 1;
    vzDecalRenderer renderer(nullptr);
    renderer.OnGameReset();
    EXPECT_FALSE(vzDecalRing::Draw(last));
    EXPECT_EQ(vzDecalRing::Get(last), nullptr);
    EXPECT_TRUE(DecalDrawList().empty());
}

TEST(DecalRenderer, OneDrawPerTypeInPassOneThenTheQueuesEmpty) {
    vzDecalRenderer renderer(nullptr);
    vzDecalType blood, holes, unused;
    renderer.AddDecalType(&blood);
    renderer.AddDecalType(&unused);
    renderer.AddDecalType(&holes);
    for (int i = 0; i < 3; ++i) {
        vzDecal d;
        d.type = i % 2 ? &blood : &holes;
        d.Draw();
        vzDecalRing::Add(i % 2 ? &holes : &blood);
        EXPECT_TRUE(vzDecalRing::Draw(vzDecalRing::Counter() - 1));
    }
    vzDecal owned;
    owned.type = &blood;
    vzColour* colour = owned.Draw();
    ASSERT_NE(colour, nullptr);
    colour->a = 0.25f;  // this frame only
    EXPECT_EQ(owned.colour.a, 1.0f);
    EXPECT_EQ(blood.queued.size(), 4u);
    EXPECT_EQ(holes.queued.size(), 3u);

    // Other passes and other styles leave the queue.
    vzRenderInfo info;
    info.pass = 4;
    renderer.Render(&info);
    info.pass = 1;
    info.style = 2;
    renderer.Render(&info);
    EXPECT_EQ(DecalDrawList().size(), 7u);

    info.style = 0;
    renderer.Render(&info);
    ASSERT_EQ(renderer.LastDraws().size(), 2u);
    EXPECT_EQ(renderer.LastDraws()[0].firstVertex, 0);
    EXPECT_EQ(renderer.LastDraws()[0].vertexCount, 16);
    EXPECT_EQ(renderer.LastDraws()[1].firstVertex, 16);
    EXPECT_EQ(renderer.LastDraws()[1].vertexCount, 12);
    EXPECT_TRUE(DecalDrawList().empty());
    EXPECT_TRUE(blood.queued.empty());

    // A frame without decals draws nothing.
    renderer.Render(&info);
    EXPECT_TRUE(renderer.LastDraws().empty());

    // A type without a decal queued is no draw; a decal without a type queues nothing.
    vzDecal untyped;
    EXPECT_EQ(untyped.Draw(), nullptr);
}

TEST(DecalRenderer, QueuedQuadsBeyondOneFrameAreDropped) {
    vzDecalRenderer renderer(nullptr);
    vzDecalType a, b;
    renderer.AddDecalType(&a);
    renderer.AddDecalType(&b);
    vzDecal d;
    d.type = &a;
    for (int i = 0; i < vzDecalRenderer::kMaxQuads - 1; ++i) d.Draw();
    d.type = &b;
    for (int i = 0; i < 10; ++i) d.Draw();
    vzRenderInfo info;
    info.pass = 1;
    renderer.Render(&info);
    ASSERT_EQ(renderer.LastDraws().size(), 2u);
    EXPECT_EQ(renderer.LastDraws()[1].vertexCount, 4);  // one quad of b fits
    EXPECT_TRUE(DecalDrawList().empty());
    EXPECT_TRUE(b.queued.empty());
}

}  // namespace

namespace {

TEST(WorldMarks, QueuedOnlyNearAndInViewAndDroppedOnceOverwritten) {
    vzDecalType type;
    vzCamera camera;
    camera.SetFarClip(300.0f);  // second view distance 100
    camera.SetPosition(vzVec3{0.0f, 0.0f, 0.0f});
    camera.Update();  // looking down -z
    struct Case {
        vzVec3 corner;
        bool queued;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, -50.0f}, true},  // ahead, within reach
        {{0.0f, 0.0f, -105.0f}, true},  // past the distance by less than the margin
        {{0.0f, 0.0f, -120.0f}, false},  // too far
        {{0.0f, 0.0f, 50.0f}, false},  // behind the camera
    };
    for (const Case& c : cases) {
        const uint32_t mark = vzDecalRing::Counter();
        vzDecal* decal = vzDecalRing::Add(&type);
        for (vzVec3& corner : decal->corners) corner = c.corner;
        const size_t before = DecalDrawList().size();
        EXPECT_TRUE(DrawWorldMark(mark, &camera));
        EXPECT_EQ(DecalDrawList().size(), before + (c.queued ? 1u : 0u)) << c.corner.z;
    }
    // Once the ring has overwritten a mark it is gone for good.
    const uint32_t old = vzDecalRing::Counter();
    vzDecalRing::Add(&type);
    for (int i = 0; i < vzDecalRing::kSize; ++i) vzDecalRing::Add(&type);
    EXPECT_FALSE(DrawWorldMark(old, &camera));
    vzDecalRenderer renderer(nullptr);
    renderer.OnGameReset();
    DecalDrawList().clear();
    type.queued.clear();
}

}  // namespace
