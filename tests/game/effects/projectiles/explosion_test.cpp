// Explosions in the demo city: the kind table from the demo flipbooks and sounds, the fireball's
// life, the growing sphere and its pool, the cap of 20 blasts in physics, direct and push damage,
// and a blast that follows its target.
#include <gtest/gtest.h>

#include <cmath>

#include "game/effects/emitters.h"
#include "engine/render/texture_writer.h"
#include "game/effects/explosion_maker.h"
#include "tests/game/effects/projectiles/projectile_fixture.h"

namespace {

using projtest::Dummy;
using projtest::ProjectileTest;

TEST_F(ProjectileTest, TheKindTableHoldsTheDemoFlipbooksAndEachKindsSounds) {
    const std::vector<vzExplosionKind>& kinds = ExplosionKinds();
    ASSERT_EQ(kinds.size(), 5u);
    PreloadExplosionResources();
    EXPECT_EQ(ExplosionKinds().size(), 5u) << "a second preload adds nothing";
    // A kind's number is also its index in the table, and all five kinds have the same two
    // flipbooks.
    for (int32_t k = 0; k < 5; ++k) {
        EXPECT_EQ(kinds[k].kind, k);
        ASSERT_EQ(kinds[k].flipbooks.size(), 2u);
        EXPECT_EQ(kinds[k].flipbooks[0]->FrameCount(), 10);
        EXPECT_EQ(kinds[k].flipbooks[1]->FrameCount(), 8);
        EXPECT_FLOAT_EQ(kinds[k].flipbooks[0]->duration, 0.5f);
        EXPECT_EQ(kinds[k].spriteSize, 100.0f);
    }
    ASSERT_EQ(kinds[4].soundNames.size(), 2u);
    EXPECT_EQ(kinds[4].soundNames[0], u"AUDIO\\AIRSTRIKE_EXPLOSION1.WAV");
    ASSERT_EQ(kinds[2].soundNames.size(), 1u);
    EXPECT_EQ(kinds[2].soundNames[0], u"AUDIO\\MINE_EXPLOSION1.WAV");
    EXPECT_EQ(kinds[0].soundNames.size(), 2u) << "Explosion*.WAV, not the other kinds' files";
    // A number outside 0 to 4 gets the first entry instead of null, so a caller can use the result
    // without a check.
    EXPECT_EQ(FindExplosionKind(7), &ExplosionKinds()[0]);
    EXPECT_EQ(FindExplosionKind(3)->kind, 3);
}

TEST_F(ProjectileTest, WithoutFramesOrSoundsEveryKindIsEmptyAndABlastStillGoesOff) {
    // The table has to be emptied first, because a preload on a filled table adds nothing and
    // would leave the demo flipbooks in place.
    FreeExplosionResources();
    FileSources::Instance().Clear();
    PreloadExplosionResources();
    ASSERT_EQ(ExplosionKinds().size(), 5u);
    for (const vzExplosionKind& kind : ExplosionKinds()) {
        EXPECT_TRUE(kind.flipbooks.empty());
        ASSERT_EQ(kind.soundNames.size(), 1u) << "the pattern itself";
    }
    // When no file matches, the search pattern stays in the list as the only name, so the list of
    // sounds is not empty even without files.
    EXPECT_EQ(ExplosionKinds()[1].soundNames[0], u"Audio\\Rocket_Explosion*.WAV");
    // No flipbook to copy: the blast has no fireball but everything else.
    const size_t fireballs = ExplosionMaker()->Live().size();
    // The result is 0 because no fireball was made. The blast itself still enters the live list,
    // as the last check shows.
    EXPECT_EQ(CreateExplosion(nullptr, {0, 50, -200}, {0, 1, 0}, 1, 0, 0), 0);
    EXPECT_EQ(ExplosionMaker()->Live().size(), fireballs);
    EXPECT_EQ(LiveExplosions().size(), 1u);
}

TEST_F(ProjectileTest, AFrameFolderWithoutFramesGivesNoFlipbook) {
    // Two frame folders: one with a frame, one with none.
    FreeExplosionResources();
    TempFolder frames;
    frames.MakeFolder("Textures/FX/ExplosionA");
    ASSERT_TRUE(SaveTextureFile(frames.Wide("Textures/FX/ExplosionA/F1.VZT"),
                                MakeTextureFile(kPixelA8R8G8B8, 1, 1, {255, 255, 255, 255})));
    // The text file is there only so that the folder exists. A folder counts as a flipbook only if
    // it holds at least one frame.
    frames.Put("Textures/FX/ExplosionEmpty/readme.txt", "no frames here");
    // The sources must point at the temporary folder before the preload, which reads the frame
    // folders at that moment.
    FileSources::Instance().Reset(frames.Path());
    PreloadExplosionResources();
    ASSERT_EQ(ExplosionKinds().size(), 5u);
    for (const vzExplosionKind& kind : ExplosionKinds()) {
        ASSERT_EQ(kind.flipbooks.size(), 1u) << "the folder with a frame, not the empty one";
        EXPECT_EQ(kind.flipbooks[0]->FrameCount(), 1);
    }
    // Every blast shows a fireball with a frame.
    for (int32_t i = 0; i < 4; ++i) {
        CreateExplosion(nullptr, {0, 50, -200}, {0, 1, 0}, i, 0, 0);
        // The newest fireball is at the back of the live list. The cast relies on this maker
        // holding particles of its own Fireball type.
        auto* fireball = static_cast<vzExplosionMaker::Fireball*>(ExplosionMaker()->Live().back());
        ASSERT_NE(fireball->flipbook, nullptr);
        EXPECT_EQ(fireball->flipbook->FrameCount(), 1);
    }
}

// Ten frames over 0.5 s make 0.05 s a frame. The fireball is kept for one frame time more, until
// 0.55 s, so it is still there at 0.54 s and gone at 0.59 s.
TEST_F(ProjectileTest, AFireballOfTenFramesShowsItsLastFrameAndGoesAfterElevenFrameTimes) {
    vzExplosionKind kind;
    kind.flipbooks.push_back(std::make_unique<vzExplosionFlipbook>());
    // Null frames will do here, since only their number matters to the timing and nothing is
    // drawn.
    kind.flipbooks[0]->frames.assign(10, nullptr);
    kind.flipbooks[0]->duration = 0.5f;
    vzExplosionMaker* maker = ExplosionMaker();
    ASSERT_NE(maker, nullptr);
    vzParticle* p = maker->SpawnFireball(kind, {0, 10, 0});
    ASSERT_NE(p, nullptr);
    auto* book = static_cast<vzExplosionFlipbook*>(p->texture);
    // The current frame and the finished flag are stored in the flipbook, so fireballs sharing one
    // would move each other's frames on.
    ASSERT_NE(book, kind.flipbooks[0].get()) << "a private copy";
    EXPECT_EQ(p->blend, kBlendAdditive);
    ASSERT_EQ(p->quads.size(), 1u);
    // Half of the 100 unit sprite is 50, and the offsets are fractions of its full size: x0 = -50
    // + 7.8125 = -42.1875 and y0 = -50 - 17.96875 = -67.96875.
    EXPECT_FLOAT_EQ(p->quads[0].x0, -50.0f + 0.078125f * 100.0f);
    EXPECT_FLOAT_EQ(p->quads[0].y0, -50.0f - 0.1796875f * 100.0f);
    float dt = 0.05f;
    for (int i = 0; i < 9; ++i) maker->Update(&dt);  // 0.45 s
    EXPECT_EQ(book->current, 9);
    maker->Update(&dt);  // 0.5 s: one past the last frame still shows it
    EXPECT_EQ(book->current, 9);
    EXPECT_FALSE(book->finished);
    float almost = 0.04f;
    maker->Update(&almost);  // 0.54 s
    ASSERT_EQ(std::count(maker->Live().begin(), maker->Live().end(), p), 1);
    maker->Update(&dt);  // 0.59 s
    // Only the pointer's value is compared, because the particle must not be read once the maker
    // has dropped it.
    EXPECT_EQ(std::count(maker->Live().begin(), maker->Live().end(), p), 0);
}

TEST_F(ProjectileTest, TheSphereGrowsForUnderASecondThenReturnsToThePoolForReuse) {
    CreateExplosion(nullptr, {0, 60, -200}, {0, 1, 0}, 0, 0, 0);
    ASSERT_EQ(LiveExplosions().size(), 1u);
    vzExplosion* blast = LiveExplosions()[0];
    EXPECT_EQ(blast->scene, game->container.get());
    EXPECT_FLOAT_EQ(blast->VisualRadius(), 15.0f);
    const vzVec3 centre = blast->sphere.GetPosition();
    EXPECT_NEAR(centre.y, 40.0f, 1e-4f) << "20 below the blast point";
    // The centre may lie up to 10 units to either side in x and z, so the test checks a range
    // there and an exact value only for the height.
    EXPECT_LE(std::fabs(centre.x), 10.0f);
    EXPECT_LE(std::fabs(centre.z + 200.0f), 10.0f);
    Step();
    // The square of the radius grows evenly, by 40000 a second. After one step it is 225 + 533.3 =
    // 758.3, a radius of about 27.5.
    EXPECT_NEAR(blast->VisualRadius() * blast->VisualRadius(), 225.0f + 40000.0f / 75.0f, 0.05f);
    int32_t steps = 1;
    while (!LiveExplosions().empty() && steps < 200) {
        Step();
        ++steps;
    }
    // After 74 steps the square is 225 + 39466.7 = 39691.7, still under 40000. The 75th step
    // brings it to 40225 and ends the blast.
    EXPECT_EQ(steps, 75) << "R^2 passes 200^2 at the 75th step";
    EXPECT_EQ(blast->scene, nullptr);
    ASSERT_EQ(ExplosionPool().size(), 1u);
    CreateExplosion(nullptr, {0, 60, -200}, {0, 1, 0}, 0, 0, 0);
    // The second blast is the same object taken back out of the pool, so its radius has to start
    // again from 15.
    EXPECT_EQ(LiveExplosions()[0], blast);
    EXPECT_TRUE(ExplosionPool().empty());
    EXPECT_FLOAT_EQ(blast->VisualRadius(), 15.0f);
}

TEST_F(ProjectileTest, BodylessTargetsTakeDirectDamageThatGrowsAndTheTwentyFirstBlastHurtsNobody) {
    Dummy* near = AddDummy(4, {0, 40, -200});
    Dummy* shooterEntity = AddDummy(0x200, {0, 40, -300});
    CreateExplosion(&shooterEntity->sphere, {0, 60, -200}, {0, 1, 0}, 0, 0, 0);
    Step();
    ASSERT_EQ(near->hits.size(), 1u);
    // The damage fits 250 * R / 3. With the starting radius of 15 that is 1250, so the first blow
    // is dealt before the sphere has grown.
    EXPECT_FLOAT_EQ(near->hits[0].amount, 1250.0f);
    EXPECT_EQ(near->hits[0].kind, kDamageBlast);
    EXPECT_EQ(near->hits[0].source, shooterEntity);
    // With the step before it, this outlasts the blast's 75 steps, so the live list is empty again
    // before the next blasts are counted.
    Run(1.0f);
    EXPECT_GT(near->hits.size(), 60u) << "every step the two overlap";
    EXPECT_GT(near->hits.back().amount, 16000.0f);
    // The formula at the largest radius, 200, gives 16666.7, and the 1 added allows for rounding.
    EXPECT_LE(near->hits.back().amount, 250.0f * 200.0f / 3.0f + 1.0f);
    // The shooter stands about 100 units from the centre, well inside the final radius of 200, so
    // distance is not what spares it.
    EXPECT_TRUE(shooterEntity->hits.empty()) << "a chassis category is not met by the sphere";

    // Twenty blasts far away fill the physics; the twenty-first over the target only shows.
    for (int i = 0; i < 20; ++i) CreateExplosion(nullptr, {600, 60, 600.0f - 20.0f * i}, {0, 1, 0}, 0, 0, 0);
    // The twenty blasts at x = 600 cannot reach the target with a radius of 200, so from here a
    // hit could only come from the blast over it.
    near->hits.clear();
    CreateExplosion(nullptr, {0, 60, -200}, {0, 1, 0}, 0, 0, 0);
    ASSERT_EQ(LiveExplosions().size(), 21u);
    EXPECT_TRUE(LiveExplosions()[19]->inSpace);
    EXPECT_FALSE(LiveExplosions()[20]->inSpace);
    // Half a second takes the radius to about 142, and the first blast hit this same target from
    // its first step.
    Run(0.5f);
    EXPECT_TRUE(near->hits.empty());
}

TEST_F(ProjectileTest, CarsNearABlastArePushedAndDamagedAndCarsFarAwayAreNot) {
    vzCar* near = AddCar(u"Coupe", {30, 5, -200});
    vzCar* far = AddCar(u"Coupe", {-500, 5, -200});
    // The cars settle on the street first, so that their drop is not counted as a push from the
    // blast.
    Run(1.0f);
    const vzVec3 before = near->GetPosition();
    // The near car is 30 units away and the far one 500, while the sphere never grows much beyond
    // 200.
    CreateExplosion(nullptr, {0, 10, -200}, {0, 1, 0}, kExplosionRocket, 0, 0);
    Run(1.2f);
    EXPECT_LT(near->health, vzCar::kMaxHealth);
    EXPECT_GT((near->GetPosition() - before).Length(), 5.0f);
    EXPECT_EQ(far->health, vzCar::kMaxHealth);
}

TEST_F(ProjectileTest, ABlastFollowsATargetThatMovesAwayAndStaysWhenItIsGone) {
    Dummy* target = AddDummy(0, {0, 30, -200});
    target->velocity = {0, 0, 0};
    CreateExplosion(nullptr, {0, 30, -180}, {0, 1, 0}, 0, 0, target->id);
    ASSERT_EQ(LiveExplosions().size(), 1u);
    vzExplosion* blast = LiveExplosions()[0];
    EXPECT_EQ(blast->target, target->id);
    // Measured from the blast point, z = -180 against -200, and not from the sphere, whose centre
    // lies lower.
    EXPECT_FLOAT_EQ(blast->targetDistance, 20.0f);
    // The target moves 300 along x: the blast comes along and keeps its distance.
    target->sphere.SetPosition({300, 30, -200});
    Step();
    // Adding kSink undoes the lowering of the sphere, which makes its centre comparable with the
    // blast point.
    const vzVec3 c = blast->sphere.GetPosition() + vzVec3{0, vzExplosion::kSink, 0};
    EXPECT_NEAR((c - vzVec3{300, 30, -200}).Length(), 20.0f, 1e-3f);
    EXPECT_NEAR((blast->blastPoint - vzVec3{300, 30, -200}).Length(), 20.0f, 1e-3f);
    // Gone: the blast stays where it was.
    const vzVec3 last = blast->sphere.GetPosition();
    // Once the target is out of the container its handle no longer answers, and the blast has to
    // keep its last position exactly.
    game->container->Remove(target);
    Step();
    EXPECT_EQ(blast->sphere.GetPosition(), last);

    // A handle that does not answer vzTargetMessage gives an unattached blast.
    CreateExplosion(nullptr, {0, 30, 200}, {0, 1, 0}, 0, 0, 12345);
    EXPECT_EQ(LiveExplosions().back()->target, 0);
}

}  // namespace
