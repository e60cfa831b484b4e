// The city's lamps in the running game: traffic-light bulbs glow with particles of the halo group,
// their red and green pools and the street lights' pools are decals of shared additive types, and
// all of it shows in the picture the real driver draws of the demo city.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/effects/decals.h"
#include "game/effects/lamp_effects.h"
#include "game/effects/particles.h"
#include "game/world/entity_camera.h"
#include "game/world/traffic_light.h"
#include "game/world/world_geometry.h"
#include "tests/game/effects/effect_device.h"

namespace {

constexpr size_t kHalo02 = 0;  // the halo groups in the order of their textures
constexpr size_t kStreetHalo = 4;

bool Registered(vzDecalType* type) {
    const std::vector<vzDecalType*>& types = DecalRenderer()->types;
    return type != nullptr && std::find(types.begin(), types.end(), type) != types.end();
}

bool IsLive(const vzHaloParticle& halo) {
    if (halo.group == nullptr) return false;
    const std::vector<vzParticle*>& live = halo.group->Live();
    return std::find(live.begin(), live.end(), halo.particle) != live.end();
}

class LampEffectsTest : public effecttest::GameDeviceTest<vzEntityCamera> {
protected:
    void SetUp() override {
        GameDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        LoadCity();
        if (HasFatalFailure()) return;
        game->camera = &camera;
        ASSERT_NE(group = FindTrafficLightGroup(u"AB1"), nullptr);
        ASSERT_EQ(group->phases.size(), 2u);
        ASSERT_FALSE(group->phases[0].empty());
        lamp = group->phases[0][0];
    }
    // The picture with the lamps' effects, then without them.
    int32_t DifferingWithoutLampEffects() {
        const std::vector<int32_t> lit = DrawGame(vzColour{0.25f, 0.25f, 0.25f, 1});
        const vzLampEffects saved = LampEffects();
        LampEffects().showHalo = nullptr;
        LampEffects().drawPool = nullptr;
        const std::vector<int32_t> dark = DrawGame(vzColour{0.25f, 0.25f, 0.25f, 1});
        LampEffects() = saved;
        int32_t n = 0;
        for (size_t i = 0; i < lit.size(); ++i) n += lit[i] != dark[i] ? 1 : 0;
        litPixels = lit;
        darkPixels = dark;
        return n;
    }
    uint32_t LitAt(const vzVec3& p) const { return PixelOf(litPixels, p); }
    uint32_t DarkAt(const vzVec3& p) const { return PixelOf(darkPixels, p); }
    uint32_t PixelOf(const std::vector<int32_t>& picture, const vzVec3& p) const {
        const vzIntPoint at = camera.Project(p).ToPoint();
        return static_cast<uint32_t>(picture[static_cast<size_t>(at.y) * effecttest::kSize + at.x]) & 0xFFFFFFu;
    }

    vzTLGroup* group = nullptr;
    vzTrafficLight* lamp = nullptr;
    std::vector<int32_t> litPixels;
    std::vector<int32_t> darkPixels;
};

TEST_F(LampEffectsTest, TrafficLampBulbsAreStillHalosAndThePoolsShareTwoTypes) {
    for (const vzTrafficLight::Bulb& bulb : lamp->bulbs) {
        ASSERT_TRUE(IsLive(bulb.halo));
        EXPECT_EQ(bulb.halo.group, HaloGroup(kHalo02));
        const vzParticle& p = *bulb.halo.particle;
        EXPECT_EQ(p.position, bulb.position);
        ASSERT_EQ(p.quads.size(), 1u);
        EXPECT_EQ(p.quads[0].x0, -10.0f);
        EXPECT_EQ(p.quads[0].w, 20.0f);
        EXPECT_EQ(p.flags & (vzParticle::FlagVisible | vzParticle::FlagMoving), 0) << "drawn only when shown";
        EXPECT_NE(p.flags & vzParticle::FlagDrawOnce, 0);
    }
    ASSERT_EQ(lamp->poolsPlaced, 1) << "the demo lamps stand over the street";
    EXPECT_TRUE(Registered(lamp->redPool.type));
    EXPECT_TRUE(Registered(lamp->greenPool.type));
    EXPECT_NE(lamp->redPool.type, lamp->greenPool.type);
    EXPECT_EQ(lamp->redPool.type, LampPoolType(u"Lightmap_R.VZT"));
    EXPECT_EQ(group->phases[1][0]->greenPool.type, lamp->greenPool.type) << "one type for every lamp";
    // The demo city's street lights only lay pools ("-LIGHTDECAL"): no street halos.
    EXPECT_TRUE(HaloGroup(kStreetHalo)->Live().empty());

    // Ending the game frees the shared types; the lamps' particles went with their groups.
    EndGame();
    EXPECT_EQ(LampPoolType(u"Lightmap_R.VZT"), nullptr);
}

TEST_F(LampEffectsTest, RenderShowsTheBulbsInTheirColourAndQueuesTheLitPools) {
    lamp->SetState(vzTrafficLight::kGreen);
    lamp->Fade(1.0f);  // green lit, red and amber out
    std::vector<int32_t>& redQueue = lamp->redPool.type->queued;
    std::vector<int32_t>& greenQueue = lamp->greenPool.type->queued;
    const size_t red = redQueue.size(), green = greenQueue.size();
    lamp->Render();
    EXPECT_EQ(redQueue.size(), red) << "an unlit pool is not queued";
    ASSERT_EQ(greenQueue.size(), green + 1);
    const vzDecalDrawRecord& record = DecalDrawList()[static_cast<size_t>(greenQueue.back())];
    EXPECT_EQ(record.colour.a, 1.0f);
    EXPECT_EQ(record.corners[3], lamp->greenPool.corners[3]);
    for (const vzTrafficLight::Bulb& bulb : lamp->bulbs) {
        EXPECT_NE(bulb.halo.particle->flags & vzParticle::FlagVisible, 0);
        EXPECT_EQ(bulb.halo.particle->colour.a, bulb.colour.a);
        bulb.halo.particle->flags &= static_cast<uint16_t>(~vzParticle::FlagVisible);
    }
    EXPECT_EQ(lamp->bulbs[2].halo.particle->colour.g, 201.0f / 255.0f);

    lamp->Hide();
    lamp->Render();
    for (const vzTrafficLight::Bulb& bulb : lamp->bulbs)
        EXPECT_EQ(bulb.halo.particle->flags & vzParticle::FlagVisible, 0) << "a hit lamp shows no bulbs";
    EXPECT_EQ(greenQueue.size(), green + 2) << "its pool still lies on the ground";
}

TEST_F(LampEffectsTest, TheRedBulbAndItsPoolShowInThePicture) {
    // On the street south of the crossing, looking north (-z) at the lamp 65 away.
    camera.SetPosition(lamp->bulbs[0].position + vzVec3{0.0f, 0.0f, 65.0f});
    camera.vzCamera::Update();
    for (std::vector<vzTrafficLight*>& phase : group->phases)
        for (vzTrafficLight* each : phase) each->Fade(1.0f);  // every lamp red
    ASSERT_EQ(lamp->state, vzTrafficLight::kRed);
    // Only the traffic lamps' pools: the street lights' pools nearby would light the probes too.
    const vzLampEffects all = LampEffects();
    LampEffects().drawPool = [this, draw = all.drawPool](const vzPoolDecal& pool) {
        if (pool.type == lamp->redPool.type || pool.type == lamp->greenPool.type) draw(pool);
    };
    EXPECT_GT(DifferingWithoutLampEffects(), 20);
    LampEffects() = all;
    const uint32_t bulb = LitAt(lamp->bulbs[0].position);
    const int r = static_cast<int>((bulb >> 16) & 0xFF), g = static_cast<int>((bulb >> 8) & 0xFF);
    EXPECT_GT(r, g + 40) << "the red bulb glows red";
    const uint32_t off = LitAt(lamp->bulbs[2].position);
    EXPECT_LT(static_cast<int>((off >> 8) & 0xFF), 0x60) << "the unlit green bulb adds nothing";
    EXPECT_EQ(lamp->bulbs[0].halo.particle->flags & vzParticle::FlagVisible, 0) << "shown for one frame";
    // The red pool on the ground adds red to the street where it lies (beside the post, which
    // stands in front of its middle).
    vzVec3 pool{10.0f, 0.0f, 0.0f};
    for (const vzVec3& corner : lamp->redPool.corners) pool = pool + corner * 0.25f;
    const uint32_t lit = LitAt(pool), dark = DarkAt(pool);
    const auto red = [](uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); };
    const auto green = [](uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); };
    EXPECT_GT(red(lit), red(dark) + 20) << std::hex << lit << " over " << dark;
    EXPECT_LT(green(lit) - green(dark), (red(lit) - red(dark)) / 2) << "the red pool, not the green one";
}

TEST_F(LampEffectsTest, StreetLightHalosFollowTheirObjectAndGoBackToTheGroup) {
    class Post : public vzAttachmentHost {
    public:
        void AddAttachment(vzAttachment*) override {}
        vzMatrix AttachmentPose() const override { return pose; }
        vzBox& AttachmentBox() override { return box; }
        vzMatrix pose;
        vzBox box;
    } post;
    post.pose.m[3][0] = 100.0f;
    vzParticleGroupImpl* halos = HaloGroup(kStreetHalo);
    {
        vzLightDecal light;
        light.halos.push_back({{}, vzVec3{0.0f, -8.0f, -4.0f}});
        light.Attach(&post, true);
        ASSERT_TRUE(IsLive(light.halos[0].particle));
        EXPECT_EQ(light.halos[0].particle.group, halos);
        EXPECT_EQ(light.halos[0].particle.particle->position, (vzVec3{100.0f, -8.0f, -4.0f}));
        light.PlaceGroundPool(vzVec3{100.0f, 0.0f, 0.0f}, vzMatrix{});
        EXPECT_EQ(light.pool.type, LampPoolType(u"Lightmap.VZT"));
        const size_t queued = light.pool.type->queued.size();
        light.Render();
        EXPECT_NE(light.halos[0].particle.particle->flags & vzParticle::FlagVisible, 0);
        EXPECT_EQ(light.pool.type->queued.size(), queued + 1);
    }
    EXPECT_TRUE(halos->Live().empty()) << "the light gave its particle back";
}

}  // namespace
