// Burning fires in the running game: flame rate, pooling, following a moving entity, damage, and
// holders that keep a handle so an expired fire reused elsewhere is not taken from its new holder.
#include <gtest/gtest.h>

#include <vector>

#include "game/effects/emitters.h"
#include "game/effects/fire.h"
#include "game/effects/game_effects.h"
#include "game/links/install.h"
#include "tests/game/world/game_fixture.h"

namespace {

// An entity that moves at a fixed speed (turned a quarter about y) and records fire damage.
class Walker : public vzObject {
    VZ_CLASS(Walker, vzObject, kName)
public:
    static constexpr vzRegName kName = MakeRegName("vzTestWalker");
    Walker() {
        VZ_ON(msg::vzOrientation, OnOrientation);
        VZ_ON(msg::vzDamageMessage, OnDamage);
        VZ_ON(msg::vzUpdate, OnUpdate);
        rotation.RotateY(1.5707964f);
    }
    void OnOrientation(vzOrientation* o) {
        o->position = position;
        o->rotation = rotation;
    }
    void OnDamage(vzDamageMessage* d) {
        EXPECT_EQ(d->kind, kDamageFire);
        damage += d->amount;
        sources.push_back(d->source);
    }
    void OnUpdate(float* dt) { position += velocity * *dt; }

    vzVec3 position{100, 0, 0};
    vzVec3 velocity;
    vzQuat rotation;
    float damage = 0.0f;
    std::vector<vzObject*> sources;
};

class Fires : public gametest::GameTest {
protected:
    void SetUp() override {
        InstallGameLinks(kEffectsLinks);
        GameTest::SetUp();
        ClearFirePool();
    }
    void TearDown() override {
        GameTest::TearDown();
        EffectsService() = vzEffectsService{};
    }
    Walker* AddWalker() {
        auto* w = new Walker();
        game->container->Add(w);
        return w;
    }
    void Step() { RunFrame(1.0f / 75.0f); }
};

TEST_F(Fires, EmitsTenFlamesASecondAndGoesBackToThePool) {
    vzFire* fire = StartFire(0, 0, {0, 5, 0}, 3.0f, 0.0f);
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(FirePoolSize(), 0);
    Step();
    ASSERT_EQ(FireMaker()->Live().size(), 1u);  // the first step owes one flame at once
    const vzParticle* flame = FireMaker()->Live()[0];
    EXPECT_EQ(flame->position, (vzVec3{0, 5, 0}));
    EXPECT_FLOAT_EQ(flame->colour.a, 0.5f);
    EXPECT_GE(flame->velocity.y, 5.0f);
    EXPECT_LE(flame->velocity.y, 35.0f);
    EXPECT_LE(std::abs(flame->velocity.x), 2.5f);
    for (int i = 1; i < 7; ++i) Step();  // 7 steps: still under 0.1 s
    EXPECT_EQ(FireMaker()->Live().size(), 1u);

    // Flames kept from fading, the live count is the number emitted: 30 over 3 s, and the fire
    // is back in the pool in the first step after its life.
    int32_t steps = 7;
    while (fire->scene != nullptr && steps < 300) {
        for (vzParticle* p : FireMaker()->Live()) static_cast<vzFireMaker::Flame*>(p)->fadeRate = 0.0f;
        Step();
        ++steps;
    }
    EXPECT_NEAR(steps, 225, 1);
    EXPECT_NEAR(static_cast<int>(FireMaker()->Live().size()), 30, 1);
    EXPECT_EQ(FirePoolSize(), 1);

    // The next fire reuses the pooled one under a new handle; a reset pools it again.
    const int32_t oldHandle = fire->id;
    vzFire* again = StartFire(0, 0, {}, 1.0f, 0.0f);
    EXPECT_EQ(again, fire);
    EXPECT_NE(again->id, oldHandle);
    EXPECT_EQ(FirePoolSize(), 0);
    game->Reset();
    EXPECT_EQ(FirePoolSize(), 1);
    EXPECT_EQ(again->scene, nullptr);
}

TEST_F(Fires, FollowsAndBurnsAMovingEntity) {
    Walker* walker = AddWalker();
    Walker* lighter = AddWalker();
    walker->velocity = {0, 0, 30};
    // Lit 10 units to the walker's world +x; the walker faces a quarter turn about y.
    vzFire* fire = StartFire(lighter->id, walker->id, walker->position + vzVec3{10, 0, 0}, 5.0f, 1.0f);
    ASSERT_NE(fire, nullptr);
    for (int i = 0; i < 75; ++i) Step();
    // The flames of the last step sit at the same spot of the walker: 10 units off its position
    // (the walker moved 30 along z meanwhile).
    const vzParticle* newest = FireMaker()->Live().back();
    const vzVec3 expected = walker->position + vzVec3{10, 0, 0};
    EXPECT_NEAR(newest->position.x, expected.x, 0.5f);
    EXPECT_NEAR(newest->position.z, expected.z, 0.5f);
    EXPECT_GT(walker->position.z, 29.0f);
    // 1 per second x dt x 10 for a second: 10 before the receiver's fire scale.
    EXPECT_NEAR(walker->damage, 10.0f, 0.01f);
    ASSERT_FALSE(walker->sources.empty());
    EXPECT_EQ(walker->sources.back(), lighter);
    // The lighter gone: the damage has no source, and the fire still burns.
    game->container->Delete(lighter);
    Step();
    EXPECT_EQ(walker->sources.back(), nullptr);
}

TEST_F(Fires, AStaleHandleCannotTakeAnotherHoldersFire) {
    Walker* a = AddWalker();
    Walker* b = AddWalker();
    // a's fire expires and goes back to the pool; b's fire reuses the object.
    const int32_t aFire = StartFire(0, a->id, a->position, 0.05f, 1.0f)->id;
    for (int i = 0; i < 10; ++i) Step();
    EXPECT_EQ(FirePoolSize(), 1);
    vzFire* bFire = StartFire(0, b->id, b->position, 5.0f, 1.0f);
    ASSERT_EQ(FirePoolSize(), 0);
    // a releases what it holds before lighting again: its handle names nothing now, so b's fire
    // burns on.
    EXPECT_FALSE(ReleaseFire(game->container.get(), aFire));
    EXPECT_TRUE(bFire->scene != nullptr);
    EXPECT_TRUE(ReleaseFire(game->container.get(), bFire->id));
    EXPECT_EQ(FirePoolSize(), 1);
    // A handle that names another kind of entity is no fire.
    EXPECT_FALSE(ReleaseFire(game->container.get(), a->id));
    EXPECT_TRUE(a->scene != nullptr);
}

}  // namespace
