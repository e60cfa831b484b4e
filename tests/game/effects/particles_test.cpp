// Particle groups and the renderer's batch building (without a video driver: batches and counts
// only; the pixels are in effects_render_test.cpp), and the four emitters' fades and resets.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/rand.h"
#include "engine/render/camera.h"
#include "game/effects/emitters.h"
#include "game/effects/game_effects.h"
#include "game/effects/particles.h"
#include "game/links/install.h"
#include "tests/game/world/game_fixture.h"

namespace {

// Made-up addresses that act as two distinct batch keys. No texture lies behind them, so tests may
// compare them and build batches with them but must never draw or dereference them.
vzTexture* const kTexA = reinterpret_cast<vzTexture*>(0x1000);
vzTexture* const kTexB = reinterpret_cast<vzTexture*>(0x2000);

// The steps build on each other: the group is filled to 1000, recycled at that size, pushed to
// 1001 and then emptied, so a step added in between shifts the counts expected further down.
TEST(ParticleGroup, CapacityModesAndFreeLists) {
    vzParticleGroup group;
    std::vector<vzParticle*> made;
    for (int i = 0; i < vzParticleGroup::kCapacity; ++i) made.push_back(group.NewParticle(vzParticleGroup::ModeNormal));
    EXPECT_EQ(group.Live().size(), 1000u);
    // At capacity a normal request returns null instead of growing the group, so a caller using
    // this mode has to check the result.
    EXPECT_EQ(group.NewParticle(vzParticleGroup::ModeNormal), nullptr);

    // Recycling takes the oldest, resets it and moves it to the end.
    made[0]->position = {1, 2, 3};
    // Clearing the flags first makes the check below meaningful: the default flags can be there
    // again only if recycling really reset the particle.
    made[0]->flags = 0;
    vzParticle* recycled = group.NewParticle(vzParticleGroup::ModeRecycle);
    EXPECT_EQ(recycled, made[0]);
    EXPECT_EQ(group.Live().back(), made[0]);
    EXPECT_EQ(group.Live().front(), made[1]);
    EXPECT_EQ(recycled->position, vzVec3{});
    EXPECT_EQ(recycled->flags, vzParticle::FlagMoving | vzParticle::FlagVisible | vzParticle::FlagReset);
    EXPECT_EQ(group.Allocated(), 1000u);

    // Always allocates beyond the capacity.
    ASSERT_NE(group.NewParticle(vzParticleGroup::ModeAlways), nullptr);
    EXPECT_EQ(group.Allocated(), 1001u);

    // Freeing a particle that is not live changes nothing; a freed one is reused first.
    vzParticle stranger;
    // This particle lives on the stack. Were it accepted, the free list would later hand out
    // memory that the group doesn't own.
    group.FreeParticle(&stranger);
    EXPECT_EQ(group.Live().size(), 1001u);
    EXPECT_TRUE(group.Free().empty());
    group.FreeParticle(made[5]);
    // The second call finds the particle no longer live and is ignored. Listed as free twice, it
    // could be handed to two owners at once.
    group.FreeParticle(made[5]);
    EXPECT_EQ(group.Free().size(), 1u);
    // With one of 1001 freed, 1000 are still live, which is the full capacity. The normal request
    // succeeds all the same, so a free particle is used before the capacity can refuse the
    // request.
    EXPECT_EQ(group.NewParticle(vzParticleGroup::ModeNormal), made[5]);
    // Clearing moves the live particles to the free list and keeps the objects, which is why the
    // allocated count stays at 1001.
    group.ClearParticles();
    EXPECT_TRUE(group.Live().empty());
    EXPECT_EQ(group.Free().size(), 1001u);
    EXPECT_EQ(group.Allocated(), 1001u);
}

TEST(ParticleGroup, UpdateAppliesGravityThenMovesAndHonoursMoveOnce) {
    vzParticleGroup group;
    group.SetGravity({0, -10, 0});
    vzParticle* a = group.NewParticle(0);
    vzParticle* once = group.NewParticle(0);
    vzParticle* still = group.NewParticle(0);
    a->velocity = once->velocity = {1, 0, 0};
    once->flags |= vzParticle::FlagMoveOnce;
    // The complement is computed as an int, so it is cast back to the 16 bits of the flags.
    still->flags &= static_cast<uint16_t>(~vzParticle::FlagMoving);
    float dt = 0.5f;
    group.Update(&dt);
    group.Update(&dt);
    EXPECT_EQ(a->velocity, (vzVec3{1, -10, 0}));
    EXPECT_EQ(a->position, (vzVec3{1, -7.5f, 0}));  // -2.5, then -5
    // The single move covers one step, 1 * 0.5 across and -5 * 0.5 down. The moving flag is then
    // cleared, so the second update leaves the position alone.
    EXPECT_EQ(once->position, (vzVec3{0.5f, -2.5f, 0}));
    EXPECT_FALSE(once->flags & vzParticle::FlagMoving);
    EXPECT_EQ(still->position, vzVec3{});
}

// A batch is a run of neighbouring particles with equal texture and blend. The live order is kept
// and not sorted by texture, so the A particles after the B ones open a batch of their own. The
// quads add up to 1 + 2, 1, 1 and 1 + 0 + 1.
TEST(ParticleRenderer, BatchesFollowKeyChangesAndSelection) {
    vzParticleRenderer renderer(nullptr);
    vzCamera camera;
    vzParticleGroup group;
    struct EmitterCase {
        vzTexture* texture;
        int16_t blend;
        int quads;
        uint16_t extraFlags;
    };
    // A, A, B, B(additive), A, no quads, A(draw once), hidden B
    const EmitterCase emitterCases[] = {
        {kTexA, 0, 1, 0},
        {kTexA, 0, 2, 0},
        {kTexB, 0, 1, 0},
        {kTexB, 1, 1, 0},
        {kTexA, 0, 1, 0},
        {kTexA, 0, 0, 0},
        {kTexA, 0, 1, vzParticle::FlagDrawOnce},
    };
    for (const EmitterCase& s : emitterCases) {
        vzParticle* p = group.NewParticle(0);
        p->texture = s.texture;
        p->blend = s.blend;
        p->flags |= s.extraFlags;
        for (int q = 0; q < s.quads; ++q) p->quads.push_back(vzParticleQuad{0, 0, 1, 1, -1, -1, 2, 2});
    }
    // It comes last and its texture differs from the A batch before it, so if it were selected by
    // mistake a fifth batch would appear.
    vzParticle* hidden = group.NewParticle(0);
    hidden->texture = kTexB;
    hidden->quads.resize(1);
    hidden->flags &= static_cast<uint16_t>(~vzParticle::FlagVisible);

    renderer.BuildBatches(&camera, group.Live());
    const auto& b = renderer.Batches();
    ASSERT_EQ(b.size(), 4u);  // A | B | B additive | A (the zero-quad particle adds nothing)
    EXPECT_EQ(b[0].texture, kTexA);
    EXPECT_EQ(b[0].quads, 3);
    EXPECT_EQ(b[1].texture, kTexB);
    EXPECT_EQ(b[1].blend, 0);
    EXPECT_EQ(b[2].blend, 1);
    EXPECT_EQ(b[3].quads, 2);
    EXPECT_FALSE(hidden->flags & vzParticle::FlagSelected);

    // The draw-once particle was drawn once.
    renderer.BuildBatches(&camera, group.Live());
    // The last A batch keeps the quad of its ordinary particle and loses the one drawn once, so
    // the number of batches stays the same while its count falls from 2 to 1.
    ASSERT_EQ(renderer.Batches().size(), 4u);
    EXPECT_EQ(renderer.Batches()[3].quads, 1);

    // Nothing visible: no batches.
    vzParticleGroup empty;
    // The renderer still holds four batches from the previous build, so this also shows that each
    // build starts by discarding the old ones.
    renderer.BuildBatches(&camera, empty.Live());
    EXPECT_TRUE(renderer.Batches().empty());
}

// 8000 particles of two quads give 16000 for A, and the other 1000 ask for 2000 more for B. The
// limit lies between 16000 and 18000, so A fits whole and B is cut short. A limit of 16000 or less
// would need other particle counts here.
TEST(ParticleRenderer, QuadsBeyondTheRingAreDropped) {
    vzParticleRenderer renderer(nullptr);
    vzParticleGroup group;
    for (int i = 0; i < 9000; ++i) {
        // The group has to grow far past its capacity of 1000, which the normal mode would refuse.
        vzParticle* p = group.NewParticle(vzParticleGroup::ModeAlways);
        p->texture = i < 8000 ? kTexA : kTexB;
        p->quads.resize(2);
    }
    renderer.BuildBatches(nullptr, group.Live());
    int32_t quads = 0;
    for (const auto& batch : renderer.Batches()) quads += batch.quads;
    EXPECT_EQ(quads, vzParticleRenderer::kMaxQuads);
    EXPECT_EQ(renderer.Dropped(), 18000 - vzParticleRenderer::kMaxQuads);
    ASSERT_EQ(renderer.Batches().size(), 2u);
    EXPECT_EQ(renderer.Batches()[1].quads, vzParticleRenderer::kMaxQuads - 16000);
}

// The emitters of a game module without a video driver.
class Emitters : public gametest::GameTest {
protected:
    void SetUp() override {
        // The links are installed before the base set-up, so that they are in place by the time
        // the game is made.
        InstallGameLinks(kEffectsLinks);
        GameTest::SetUp();
    }
    void TearDown() override {
        GameTest::TearDown();
        // The effects service is shared state that outlives the fixture. It is emptied after the
        // game has gone, so the next test doesn't start with this game's emitters.
        EffectsService() = vzEffectsService{};
    }
    // Runs the emitter's update in steps of dt until the particle is freed; the time it lived.
    static float Lifetime(vzParticleGroup& group, vzParticle* p, float dt = 0.001f) {
        // The loop leaves before t is advanced for the step that freed the particle, so that step
        // is added at the return: freed in step 660 of 0.001 s, t is about 0.659 and the result
        // 0.66. A particle that never goes yields about 10 s, which fails the callers' checks
        // instead of hanging.
        float t = 0.0f;
        for (; t < 10.0f; t += dt) {
            float step = dt;
            group.Update(&step);
            if (std::find(group.Live().begin(), group.Live().end(), p) == group.Live().end()) break;
        }
        return t + dt;
    }
};

TEST_F(Emitters, MadeByTheGameWithTheirGravity) {
    ASSERT_NE(BloodMaker(), nullptr);
    ASSERT_NE(FireMaker(), nullptr);
    ASSERT_NE(SmokeMaker(), nullptr);
    ASSERT_NE(SparkMaker(), nullptr);
    ASSERT_NE(ParticleRenderer(), nullptr);
    ASSERT_EQ(HaloGroups().size(), 5u);
    for (vzParticleGroupImpl* halo : HaloGroups()) EXPECT_EQ(halo->blend, kBlendAdditive);
    EXPECT_FLOAT_EQ(BloodMaker()->gravity.y, vzWorld::kGravity / 6.0f);
    EXPECT_FLOAT_EQ(SparkMaker()->gravity.y, vzWorld::kGravity);
    EXPECT_EQ(FireMaker()->gravity, vzVec3{});
    EXPECT_EQ(game->container->Find(BloodMaker()->id), BloodMaker());
    EXPECT_EQ(BloodMaker()->ClassName(), vzString(u"BloodMaker"));
}

TEST_F(Emitters, FadeCurves) {
    float dt = 0.25f;
    vzParticle* drop = BloodMaker()->NewParticle(0);
    ASSERT_EQ(drop->quads.size(), 1u);
    EXPECT_FLOAT_EQ(drop->quads[0].w, 1.25f);
    // Three steps make 0.75 s and leave a quarter of the drop's one second, hence the root of
    // 0.25. The fourth step uses up the rest and frees the drop.
    for (int i = 0; i < 3; ++i) BloodMaker()->Update(&dt);
    EXPECT_FLOAT_EQ(drop->colour.a, 0.5f);  // sqrt(0.25)
    BloodMaker()->Update(&dt);
    EXPECT_TRUE(BloodMaker()->Live().empty());

    vzParticle* spark = SparkMaker()->NewParticle(0);
    EXPECT_EQ(spark->blend, kBlendAdditive);
    EXPECT_GE(spark->quads[0].w, 0.25f);
    EXPECT_LE(spark->quads[0].w, 0.75f);
    dt = 0.5f;
    SparkMaker()->Update(&dt);
    EXPECT_FLOAT_EQ(spark->colour.a, 0.25f);

    // Smoke: 2 steps last 0.66 s, 4 steps 1.32 s; half the alpha, half the time.
    auto* puff = static_cast<vzSmokeMaker::Puff*>(SmokeMaker()->NewParticle(0));
    for (const auto& c : {std::pair{2, 0.66f}, std::pair{4, 1.32f}}) {
        // The first time round the puff is live and is freed here; the second time it has already
        // faded out, and freeing it again does nothing. Either way it is the one free object, so
        // the next request must return it.
        puff->Reset();
        puff->lifeSteps = static_cast<uint8_t>(c.first);
        SmokeMaker()->FreeParticle(puff);
        ASSERT_EQ(SmokeMaker()->NewParticle(0), puff);
        puff->lifeSteps = static_cast<uint8_t>(c.first);
        EXPECT_NEAR(Lifetime(*SmokeMaker(), puff), c.second, 0.01f) << c.first;
        // The fade above ended with the puff back on the free list, so this request revives the
        // same object and the pointer stays valid. At a constant fade rate, half the alpha lasts
        // half as long: 0.33 s for 2 steps and 0.66 s for 4.
        SmokeMaker()->NewParticle(0);
        puff->lifeSteps = static_cast<uint8_t>(c.first);
        puff->colour.a = 0.5f;
        EXPECT_NEAR(Lifetime(*SmokeMaker(), puff), c.second / 2.0f, 0.01f) << c.first;
    }

    // A flame fading at 0.375 a second from alpha 1 lasts about 2.7 s.
    auto* flame = static_cast<vzFireMaker::Flame*>(FireMaker()->NewParticle(0));
    EXPECT_EQ(flame->blend, kBlendAdditive);
    // The random rate is replaced by a fixed one to make the lifetime predictable: 1 / 0.375 is
    // about 2.67 s.
    flame->fadeRate = 0.375f;
    EXPECT_NEAR(Lifetime(*FireMaker(), flame), 2.67f, 0.01f);
}

TEST_F(Emitters, RandomDrawsFollowTheSeededGeneratorAndSmokeKeepsItsOwn) {
    const auto flames = [] {
        std::vector<float> rates;
        std::vector<int> spins;
        for (int i = 0; i < 20; ++i) {
            auto* f = static_cast<vzFireMaker::Flame*>(FireMaker()->NewParticle(vzParticleGroup::ModeAlways));
            rates.push_back(f->fadeRate);
            spins.push_back(f->spin);
        }
        // Clearing puts the twenty flames on the free list, so the second run reuses them. Equal
        // results after reseeding therefore need fresh draws at each request, unlike smoke, which
        // keeps its values.
        FireMaker()->ClearParticles();
        return std::pair{rates, spins};
    };
    vzSrand(7);
    const auto first = flames();
    vzSrand(7);
    const auto second = flames();
    EXPECT_EQ(first, second);
    for (float r : first.first) EXPECT_TRUE(r == 0.75f || r == 0.5f || r == 0.375f) << r;
    for (int s : first.second) EXPECT_TRUE(s >= -10 && s <= 9) << s;

    // Smoke draws steps and spin once per object: a reuse keeps them.
    auto* puff = static_cast<vzSmokeMaker::Puff*>(SmokeMaker()->NewParticle(0));
    const uint8_t steps = puff->lifeSteps;
    const int8_t spin = puff->spin;
    EXPECT_TRUE(steps >= 2 && steps <= 4);
    for (int i = 0; i < 5; ++i) {
        SmokeMaker()->ClearParticles();
        ASSERT_EQ(SmokeMaker()->NewParticle(0), puff);
        EXPECT_EQ(puff->lifeSteps, steps);
        EXPECT_EQ(puff->spin, spin);
    }
}

TEST_F(Emitters, GameResetEmptiesEveryEmitterAndTheNextRequestsReuse) {
    std::vector<vzParticleGroup*> all = {BloodMaker(), FireMaker(), SmokeMaker(), SparkMaker()};
    std::vector<vzParticle*> first;
    for (vzParticleGroup* g : all) first.push_back(g->NewParticle(0));
    game->Reset();
    // A reset keeps the pooled objects, so the pointers taken before it are still valid. An
    // allocated count of 1 shows that the new request was met from the free list.
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_TRUE(all[i]->Live().empty());
        EXPECT_EQ(all[i]->NewParticle(0), first[i]);
        EXPECT_EQ(all[i]->Allocated(), 1u);
    }
}

}  // namespace
