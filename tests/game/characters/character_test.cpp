// The character on foot in the demo city: it stands, idles, runs by its clips' root motion,
// jumps, shoots (frightening passers-by), throws, kicks, takes hits and dies by the rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/render/animation.h"
#include "engine/render/skeleton.h"
#include "game/characters/ambient_ped.h"
#include "game/characters/character.h"
#include "game/characters/people_hooks.h"
#include "game/effects/emitters.h"
#include "game/world/visibility_grid.h"
#include "tests/game/characters/ped_fixture.h"
#include "tests/support/log_capture.h"

namespace {

using pedtest::PedTest;

// Puts a character into the demo city, gives it requests and damage, steps the world and checks
// the state that results. Set-up replaces two global hooks with recorders, so shots and grenades
// end up in the fixture's vectors. The character joins the game unplaced, and a test must place it
// before it can stand, move or fight. Requests are direct calls, while damage and queries arrive
// as messages; Run then advances the world in steps of 1/75 s. Death reports go to a listener
// whose handle was registered with the character.
class Listener : public vzObject {
    VZ_CLASS(Listener, vzObject, kName)
public:
    static constexpr vzRegName kName = MakeRegName("vzTestKillListener");
    Listener() { VZ_ON(msg::vzEntityKilled, OnKilled); }
    // Copies the report, so the list stays readable after the sender's message is gone.
    void OnKilled(vzEntityKilled* k) { kills.push_back(*k); }
    std::vector<vzEntityKilled> kills;
};

class Characters : public PedTest {
protected:
    // The base set-up must come first: it provides the game whose container receives the character
    // here. Clearing the hooks before setting two of them leaves no recorder from another test in
    // place.
    void SetUp() override {
        PedTest::SetUp();
        PeopleHooks() = vzPeopleHooks{};
        // Keeps the start and direction and drops the other arguments. The lambda holds the
        // fixture's pointer, so it must not outlive the fixture.
        PeopleHooks().fireBulletWithTrail = [this](vzGeom*, const vzVec3& start, const vzVec3& d, const vzVec3&,
                                                   const vzVec3&, bool, float) {
            bullets.push_back({start, d});
        };
        PeopleHooks().throwGrenade = [this](vzGeom*, const vzVec3&, const vzVec3& v, float, float) {
            grenades.push_back(v);
        };
        character = new vzCharacter(u"Demo");
        game->container->Add(character);
    }
    // The hooks go first, since their lambdas write into this fixture's vectors and must not be
    // called while the game is taken down.
    void TearDown() override {
        PeopleHooks() = vzPeopleHooks{};
        PedTest::TearDown();
    }
    // On the west street, facing north (+z).
    void PlaceOnStreet() { character->Place({-200.0f, 0.0f, -100.0f}, vzQuat{}, 0); }
    // Treats the position as the middle of the body box, so taking off half the box's height gives
    // the height of the soles. On the street, which lies at y 0, the result should be about 0.
    float Feet() { return character->position.y - character->body->GetHalfExtents().y; }

    struct Bullet {
        vzVec3 start, direction;
    };
    vzCharacter* character = nullptr;
    std::vector<Bullet> bullets;
    std::vector<vzVec3> grenades;
};

TEST_F(Characters, AbsentItNeitherMovesNorShowsNorAnswersTheCamera) {
    const vzVec3 before = character->position;
    Run(1.0f);
    EXPECT_EQ(character->position, before);
    vzVisTestInfo vis;
    // Starts at 1, so the 0 expected below can come only from the character's answer.
    vis.visible = 1;
    character->HandleMessage(msg::vzVisTest.id, &vis, sizeof(vis), 0);
    EXPECT_EQ(vis.visible, 0);
    vzCamOrientation pose;
    // An arbitrary pose that must come back unchanged: a character that is not placed leaves the
    // camera's request alone.
    pose.targetPosition = {1.0f, 2.0f, 3.0f};
    character->HandleMessage(msg::vzCamOrientation.id, &pose, sizeof(pose), 0);
    EXPECT_EQ(pose.targetPosition, (vzVec3{1.0f, 2.0f, 3.0f}));
}

TEST_F(Characters, PlacedItStandsOnTheStreetAndVariesItsIdleAfterThreeSeconds) {
    PlaceOnStreet();
    EXPECT_EQ(character->health, vzCharacter::kHealth);
    Run(1.0f);
    EXPECT_NEAR(Feet(), 0.0f, 1.0f);
    EXPECT_EQ(character->CurrentClip(), character->idle);
    // Together with the first second this makes 3.2 s of standing, just past the three seconds
    // after which the idle varies.
    Run(2.2f);
    EXPECT_EQ(character->CurrentClip(), character->idleIdle);
    // Started once, at a random point of its length, and kept looping.
    const size_t layers = character->skeleton->Layers().size();
    Run(3.0f);
    EXPECT_EQ(character->CurrentClip(), character->idleIdle);
    // A clip started again on later steps would pile up layers, so the count may not grow during
    // three more seconds of the same idle.
    EXPECT_LE(character->skeleton->Layers().size(), layers);
    EXPECT_NEAR(Feet(), 0.0f, 1.0f);
}

TEST_F(Characters, ItRunsWhereItAimsByItsClipsAndStopsOnRequest) {
    PlaceOnStreet();
    Run(0.2f);
    const vzVec3 start = character->position;
    // The first argument is forward, the second sideways and the last asks for a jump. The clip
    // changes at once, before any step runs.
    character->SetMove(1.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(character->CurrentClip(), character->runF);
    Run(2.0f);
    const vzVec3 moved = character->position - start;
    // The clip's own root motion carries the character; 40 in two seconds asks for an average of
    // more than 20 a second.
    EXPECT_GT(moved.z, 40.0f) << "forward along the aim (north)";
    EXPECT_NEAR(moved.x, 0.0f, 2.0f);
    EXPECT_NEAR(Feet(), 0.0f, 1.0f);
    // Turned to the east, it runs east.
    character->SetAim(3.14159265f * 0.5f, 0.0f);
    // Measured from the turning point, so the northward run before it does not count.
    const vzVec3 turned = character->position;
    Run(1.0f);
    EXPECT_GT(character->position.x - turned.x, 20.0f);
    character->SetMove(0.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(character->CurrentClip(), character->idle);
    Run(0.3f);  // the run fades out
    // Taken after the fade, because the run's root motion still moves the body a little while the
    // idle blends in.
    const vzVec3 stopped = character->position;
    Run(1.0f);
    EXPECT_LT((character->position - stopped).Length(), 1.0f);
}

TEST_F(Characters, RequestsWaitWhileAJumpAnAttackOrAHitRuns) {
    PlaceOnStreet();
    Run(0.2f);
    // A jump from standing, with no direction given.
    character->SetMove(0.0f, 0.0f, 0.0f, true);
    ASSERT_TRUE(character->jumping);
    EXPECT_EQ(character->CurrentClip(), character->jumpF);
    character->SetMove(1.0f, 0.0f, 0.0f, false);
    // The request made in mid-jump is not taken up: the stored direction stays 0 and the jump clip
    // keeps playing.
    EXPECT_EQ(character->moveForward, 0.0f);
    EXPECT_EQ(character->CurrentClip(), character->jumpF);
    Run(1.0f);
    EXPECT_FALSE(character->jumping);

    ASSERT_TRUE(character->StartAttack(0));
    character->SetMove(-1.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(character->moveForward, 0.0f);
    // A second attack is refused while the first runs, and the return value tells the caller so.
    EXPECT_FALSE(character->StartAttack(0));
    Run(1.0f);
    EXPECT_FALSE(character->attacking);

    vzExtDamageMessage hit;
    // One point of damage is far from deadly, so the hit reaction plays instead of a death.
    hit.Init(1.0f, kDamageBullet);
    hit.damage.reaction = 2;
    DeliverExtDamage(character, hit);
    EXPECT_TRUE(character->hitReaction);
    EXPECT_EQ(character->CurrentClip(), character->hitL);
    character->SetMove(0.0f, 1.0f, 0.0f, false);
    EXPECT_EQ(character->moveSide, 0.0f);
    Run(1.0f);
    // The same request that was refused during the reaction is accepted a second later, which
    // shows that the reaction, not the request, was the obstacle.
    character->SetMove(0.0f, 1.0f, 0.0f, false);
    EXPECT_EQ(character->moveSide, 1.0f);
}

TEST_F(Characters, ItShootsAlongTheAimAndItsGunfireFrightensPassersBy) {
    PlaceOnStreet();
    auto* walker = new vzAmbientPed(FindPedType(u"PedDemo"));
    walker->Spawn(&PedestrianPathGraph()[0], 0.0f);
    // 20 east and 40 north of the shooter, about 45 away and off the line of fire.
    walker->body->SetPosition({-180.0f, 0.0f, -60.0f});
    // Set after Spawn, so the walker starts from a known value.
    walker->fear = 0.0f;
    Run(0.2f);
    // Checked before the first shot, so the run seen later must come from the gunfire.
    EXPECT_EQ(walker->state, vzSmartPed::kWalk);
    character->SetFiring(true);
    Run(1.0f);
    // Every 0.05 s from the one gun position, close to the aim (north), the spread bounded.
    EXPECT_NEAR(static_cast<float>(bullets.size()), 20.0f, 1.0f);
    for (const Bullet& b : bullets) {
        // For a direction of length 1, a z above 0.9 keeps the shot within about 26 degrees of
        // north.
        EXPECT_GT(b.direction.z, 0.9f);
        EXPECT_LT((b.start - character->position).Length(), 40.0f);
    }
    EXPECT_LE(character->spread, vzCharacter::kMaxSpread);
    // The detector's sphere is on while the gun fires and goes off again once firing stops.
    EXPECT_TRUE(character->detector.sphere.IsEnabled());
    EXPECT_EQ(walker->state, vzSmartPed::kRun);
    character->SetFiring(false);
    Run(0.1f);
    EXPECT_FALSE(character->detector.sphere.IsEnabled());
    // Stopping also brings the spread back to its starting value, so the next burst begins as
    // narrow as the first.
    EXPECT_EQ(character->spread, vzCharacter::kStartSpread);
}

TEST_F(Characters, AThrowSendsAGrenadeFromTheGunUpAlongTheAim) {
    PlaceOnStreet();
    Run(0.2f);
    character->StartThrow(0.3f);
    Run(0.2f);
    // The throw was asked for with a delay of 0.3 s: nothing has left the hand at 0.2 s, and the
    // grenade is out by 0.4 s.
    EXPECT_TRUE(grenades.empty());
    Run(0.2f);
    ASSERT_EQ(grenades.size(), 1u);
    // The hook receives the velocity, so its length is the throwing speed; upward and forward
    // parts are checked apart.
    EXPECT_NEAR(grenades[0].Length(), vzCharacter::kGrenadeSpeed, 0.5f);
    EXPECT_GT(grenades[0].y, 0.0f);
    EXPECT_GT(grenades[0].z, 200.0f);
}

TEST_F(Characters, AKickStrikesAPedestrianInReachOnce) {
    PlaceOnStreet();
    ASSERT_EQ(character->attackVolumes.size(), 1u);
    auto* ped = new vzAmbientPed(FindPedType(u"PedDemo"));
    ped->Spawn(&PedestrianPathGraph()[0], 0.0f);
    // Without a next node and idle, the pedestrian does not walk out of reach before the kick
    // lands.
    ped->nextNode = nullptr;
    ped->SetState(vzSmartPed::kIdle);
    Run(0.2f);
    // Placed 6 in front of the character, which faces north, once both have settled for 0.2 s.
    ped->body->SetPosition(character->position + vzVec3{0.0f, -14.0f, 6.0f});
    ASSERT_TRUE(character->StartAttack(0));
    Run(0.6f);
    // The kick lasts over many steps, yet the victim is listed once; that list is what keeps one
    // kick from striking it again.
    EXPECT_EQ(character->hitVictims.size(), 1u);
    EXPECT_TRUE(ped->IsDead()) << "500 of kind 3 is 62.5 to a person";
}

TEST_F(Characters, DamageHurtsThrottlesHitSoundsAndKillsOnce) {
    PlaceOnStreet();
    auto* listener = new Listener();
    game->container->Add(listener);
    // The registration message carries the listener's handle as four bytes, not a pointer.
    int32_t handle = listener->id;
    character->HandleMessage(msg::vzAddEntityListener.id, &handle, 4, 0);
    // With no sounds to choose from, an attempt to play one writes a log line, which makes the
    // attempts countable.
    character->hitSounds.clear();
    Run(0.1f);
    testsupport::LogCapture log(3);
    vzDamageMessage blow;
    blow.Init(40.0f, kDamageBullet);
    DeliverDamage(character, blow);
    DeliverDamage(character, blow);
    EXPECT_FLOAT_EQ(character->health, vzCharacter::kHealth - 80.0f);
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), vzString(u"No hitsounds for character")), 1)
        << "two hits within a second: one hit sound at most";
    // Waits past the throttle, so the third blow may ask for a sound again and the count goes from
    // 1 to 2.
    Run(2.1f);
    DeliverDamage(character, blow);
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), vzString(u"No hitsounds for character")), 2);

    // The killing blow (reaction 0): the forward death, one report naming the victim twice.
    DeliverDamage(character, blow);
    EXPECT_TRUE(character->IsDead());
    EXPECT_EQ(character->health, 0.0f);
    EXPECT_EQ(character->CurrentClip(), character->dieF);
    ASSERT_EQ(listener->kills.size(), 1u);
    // The blow names no source, so the character's own handle stands in as the killer.
    EXPECT_EQ(listener->kills[0].killer, character->id);
    EXPECT_EQ(listener->kills[0].victim, character->id);
    // Dead: nothing more happens.
    DeliverDamage(character, blow);
    EXPECT_EQ(listener->kills.size(), 1u);
    EXPECT_EQ(character->health, 0.0f);
    character->SetMove(1.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(character->moveForward, 0.0f);
    // The body lies on the street.
    Run(2.0f);
    EXPECT_LT(std::fabs(character->position.y - character->body->GetHalfExtents().y), 16.0f);
    EXPECT_GT(character->position.y, -20.0f);
}

TEST_F(Characters, ABackwardReactionKillsWithTheBackwardDeathAndBlood) {
    PlaceOnStreet();
    Run(0.2f);
    // Counted beforehand, so the check below measures just the 400 drops this blow adds.
    const size_t drops = BloodMaker()->Live().size();
    vzExtDamageMessage blow;
    // Deadly in one blow: the test above kills with four blows of 40, 160 in all.
    blow.Init(200.0f, kDamageBullet);
    blow.damage.reaction = 2;
    blow.hitPoint = character->position;
    DeliverExtDamage(character, blow);
    EXPECT_TRUE(character->IsDead());
    EXPECT_EQ(character->CurrentClip(), character->dieB);
    EXPECT_EQ(BloodMaker()->Live().size(), drops + 400u);
}

}  // namespace

// A mission may name a character whose files are missing: it must not end the game. It stands on
// the street in a box of a person's size, says so in the log, and runs, shoots and falls as any.
TEST_F(Characters, WithoutItsFilesItStandsInABoxOfAPersonsSize) {
    // Must exist before the character is made, or the message about the missing model would not be
    // caught.
    testsupport::LogCapture log;
    auto* lost = new vzCharacter(u"NoSuchFigure");
    game->container->Add(lost);
    EXPECT_TRUE(log.Contains(u"NoSuchFigure has no body model"));
    EXPECT_EQ(lost->body->GetHalfExtents(), vzCharacter::kMissingModelHalfExtents);
    const vzBox bounds = lost->body->GetBounds();
    EXPECT_NEAR(bounds.halfExtents.y, vzCharacter::kMissingModelHalfExtents.y, 1e-3f);
    // The figure of the demo data is of about that size.
    const vzVec3 demo = character->body->GetHalfExtents();
    EXPECT_NEAR(demo.y, vzCharacter::kMissingModelHalfExtents.y, 0.2f * demo.y);

    lost->Place({-200.0f, 0.0f, -100.0f}, vzQuat{}, 0);
    Run(1.0f);
    EXPECT_NEAR(lost->position.y - lost->body->GetHalfExtents().y, 0.0f, 1.0f);
    lost->SetMove(1.0f, 0.0f, 0.0f, false);
    Run(1.0f);
    // Without clip files there may be no root motion, so no distance is asked for: the position
    // must stay finite and the feet on the street.
    EXPECT_TRUE(std::isfinite(lost->position.x) && std::isfinite(lost->position.y) && std::isfinite(lost->position.z));
    EXPECT_NEAR(lost->position.y - lost->body->GetHalfExtents().y, 0.0f, 1.0f);
}
