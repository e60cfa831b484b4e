// Script pedestrians in the demo city: they follow their commands toward a target, fire their
// weapon points at the documented cadence, fight in reach, frighten passers-by with their
// gunfire, report their death once and leave when dead and far from the camera.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/render/animation.h"
#include "engine/render/skeleton.h"
#include "game/characters/ambient_ped.h"
#include "game/characters/people_hooks.h"
#include "game/characters/script_ped.h"
#include "game/world/entity_camera.h"
#include "game/world/game_mlp.h"
#include "tests/game/characters/ped_fixture.h"

namespace {

using pedtest::PedTest;

// A target that stands where the test puts it and hears of deaths.
class Mark : public vzObject {
    VZ_CLASS(Mark, vzObject, kMarkName)
public:
    static constexpr vzRegName kMarkName = MakeRegName("vzTestPedMark");
    Mark() {
        VZ_ON(msg::vzTargetMessage, OnTarget);
        VZ_ON(msg::vzOrientation, OnOrientation);
        VZ_ON(msg::vzEntityKilled, OnKilled);
    }
    // Answers by filling in the asker's message, so a pedestrian sees the mark wherever the test
    // last put it.
    void OnTarget(vzTargetMessage* t) {
        t->position = position;
        t->size = size;
        t->health = 1.0f;
        t->maxHealth = 0.0f;  // no line-of-sight test: always seen
    }
    void OnOrientation(vzOrientation* o) { o->position = position; }
    void OnKilled(vzEntityKilled* k) { kills.push_back(*k); }

    vzVec3 position;
    // Enters into the reach: for this size a shooter counts a target within 5 as near.
    float size = 0.5f;
    std::vector<vzEntityKilled> kills;
};

// One recorded bullet: the fixture's clock when it was fired, and the damage scale passed to the
// hook.
struct Shot {
    float time;
    float scale;
};

class ScriptPeds : public PedTest {
protected:
    // The base set-up must run first to provide the game. The recorders then replace the global
    // hooks, and the mark joins the container so that commands can name it by its handle.
    void SetUp() override {
        PedTest::SetUp();
        PeopleHooks() = vzPeopleHooks{};
        PeopleHooks().fireBulletWithTrail = [this](vzGeom*, const vzVec3&, const vzVec3&, const vzVec3&, const vzVec3&,
                                                   bool, float scale) {
            // The clock moves on after a step, so a shot carries the time at which its step began.
            // Timing checks allow two steps of error.
            shots.push_back({clock, scale});
        };
        PeopleHooks().fireRocket = [this](vzGeom*, const vzVec3&, const vzVec3&, float, int32_t) { ++rockets; };
        mark = new Mark();
        game->container->Add(mark);
    }
    // The hooks are cleared before the game goes, since they write into this fixture.
    void TearDown() override {
        PeopleHooks() = vzPeopleHooks{};
        PedTest::TearDown();
    }
    // Spawn brings the pedestrian into the game, so no separate Add is needed; tests remove it
    // through the container.
    vzScriptPed* Make(const char16_t* typeName, const vzVec3& at) {
        auto* ped = new vzScriptPed(FindPedType(typeName), 0);
        ped->Spawn(at, vzQuat{});
        return ped;
    }
    // Sends a mode and a target in one message. A target of 0 means none is given, and the
    // pedestrian then keeps the one it has.
    void Command(vzScriptPed* ped, int32_t mode, int32_t target) {
        vzPedScript c;
        c.setMode = 1;
        c.mode = mode;
        c.target = target;
        ped->HandleMessage(msg::vzPedScript.id, &c, sizeof(c), 0);
    }
    // Steps the world as Run does but also advances the clock that stamps the shots. Use it
    // wherever shot times matter. The half added rounds to the nearest step: 0.5 s is 37.5 steps
    // and runs 38.
    void Tick(float seconds) {
        const int32_t steps = static_cast<int32_t>(seconds * 75.0f + 0.5f);
        for (int32_t i = 0; i < steps; ++i) {
            game->world.Step(pedtest::kStep);
            clock += pedtest::kStep;
        }
    }

    Mark* mark = nullptr;
    std::vector<Shot> shots;
    int32_t rockets = 0;
    float clock = 0.0f;
};

TEST_F(ScriptPeds, ModesChooseTheStateByTheTargetsReach) {
    struct Case {
        int32_t mode;
        int32_t farState;  // target 300 away
        int32_t nearState;  // target 3 away (within reach 5 of a size-0.5 target)
    };
    const Case cases[] = {
        {vzScriptPed::kModeIdle, vzSmartPed::kIdle, vzSmartPed::kStandShoot},
        {vzScriptPed::kModeWalk, vzSmartPed::kWalk, vzSmartPed::kIdle},
        {vzScriptPed::kModeRun, vzSmartPed::kRun, vzSmartPed::kIdle},
        {vzScriptPed::kModeStandFire, vzSmartPed::kStandShoot, vzSmartPed::kStandShoot},
        {vzScriptPed::kModeWalkFire, vzSmartPed::kWalkShoot, vzSmartPed::kStandShoot},
        {vzScriptPed::kModeRunFire, vzSmartPed::kRunShoot, vzSmartPed::kStandShoot},
        {vzScriptPed::kModeFight, vzSmartPed::kIdle, vzSmartPed::kStandShoot},
        {vzScriptPed::kModePray, vzSmartPed::kPray, vzSmartPed::kStandShoot},
    };
    const vzVec3 at{-180.0f, 0.0f, 0.0f};
    for (const Case& c : cases) {
        for (const bool near : {false, true}) {
            // A new pedestrian for each mode and distance, deleted at the end of the pass, so no
            // state carries over from one case to the next.
            vzScriptPed* ped = Make(u"PedDemo", at);
            // The table is for a shooter: a close fighter's reach (drawn at random) differs.
            ped->closeCombat = 0;
            mark->position = at + vzVec3{near ? 3.0f : 300.0f, 0.0f, 0.0f};
            Command(ped, c.mode, mark->id);
            // One step is enough for the command and the target's distance to settle the state.
            Tick(pedtest::kStep);
            EXPECT_EQ(ped->state, near ? c.nearState : c.farState) << "mode " << c.mode << (near ? " near" : " far");
            game->container->Delete(ped);
        }
    }
}

TEST_F(ScriptPeds, WithoutATargetEveryModeStaysIdle) {
    // Mode 3 is left out because it kills the pedestrian, which would then not be idle.
    for (int32_t mode : {1, 2, 4, 5, 6, 8, 9}) {
        vzScriptPed* ped = Make(u"PedDemo", {-180.0f, 0.0f, 0.0f});
        // The pedestrian is new, so a target of 0 leaves it with none at all.
        Command(ped, mode, 0);
        Tick(0.5f);
        EXPECT_EQ(ped->state, vzSmartPed::kIdle) << mode;
        EXPECT_EQ(ped->firing, 0) << mode;
        game->container->Delete(ped);
    }
    EXPECT_TRUE(shots.empty());
}

TEST_F(ScriptPeds, AWalkerFollowsItsTargetAndStopsInReach) {
    vzScriptPed* ped = Make(u"PedDemo", {-180.0f, 0.0f, -150.0f});
    mark->position = {-180.0f, 0.0f, 50.0f};
    Command(ped, vzScriptPed::kModeWalk, mark->id);
    // 200 from the mark, so after one second it must still be on its way.
    Tick(1.0f);
    EXPECT_EQ(ped->state, vzSmartPed::kWalk);
    // 200 away at walking speed 20, through the arrival radius: in reach within 12 s.
    Tick(12.0f);
    EXPECT_EQ(ped->state, vzSmartPed::kIdle);
    // Measured on the ground plane, because the heights of the two positions do not matter for
    // arrival.
    const vzVec3 d = mark->position - ped->GetPosition();
    // The reach is 5 for this mark; 8 leaves room for where the walker comes to rest.
    EXPECT_LT(std::sqrt(d.x * d.x + d.z * d.z), 8.0f);
    // The target moves on: so does the walker.
    mark->position = {-180.0f, 0.0f, 150.0f};
    // The mark is now 100 further north, out of reach again, and no new command is sent: the
    // walker follows by itself.
    Tick(1.0f);
    EXPECT_EQ(ped->state, vzSmartPed::kWalk);
}

TEST_F(ScriptPeds, ACommandWithoutTargetKeepsTheTargetAndANewOneReplacesIt) {
    vzScriptPed* ped = Make(u"PedDemo", {-180.0f, 0.0f, 0.0f});
    Command(ped, vzScriptPed::kModeWalk, mark->id);
    // Changes the mode while the target stays, since 0 does not clear it.
    Command(ped, vzScriptPed::kModeRun, 0);
    EXPECT_EQ(ped->targetHandle, mark->id);
    auto* other = new Mark();
    game->container->Add(other);
    Command(ped, vzScriptPed::kModeRun, other->id);
    EXPECT_EQ(ped->targetHandle, other->id);
    // The destination is a node held inside the pedestrian itself, so a new target changes that
    // node's data and not the path graph.
    EXPECT_EQ(ped->nextNode, &ped->targetNode);
    // A second target must replace the link; adding one would leave two destinations to choose
    // from.
    EXPECT_EQ(ped->ownNode.links.size(), 1u) << "the target's node stays the only destination";
}

TEST_F(ScriptPeds, HealthPairsApplyHealthThenTheMaximumThatBoundsIt) {
    vzScriptPed* ped = Make(u"PedDemo", {-180.0f, 0.0f, 0.0f});
    // The starting health, which the blows of other tests count down from.
    EXPECT_FLOAT_EQ(ped->health, 50.0f);
    vzPedScript c;
    c.setHealth = 1;
    c.health = 80.0f;
    c.setMaxHealth = 1;
    c.maxHealth = 60.0f;
    // Both pairs travel in one message: health is set to 80, then the maximum of 60 cuts it down
    // to 60.
    ped->HandleMessage(msg::vzPedScript.id, &c, sizeof(c), 0);
    EXPECT_FLOAT_EQ(ped->maxHealth, 60.0f);
    EXPECT_FLOAT_EQ(ped->health, 60.0f);
}

TEST_F(ScriptPeds, AKillingBlowIsReportedOnceAndModeThreeKillsSilently) {
    vzScriptPed* ped = Make(u"PedDemo", {-180.0f, 0.0f, 0.0f});
    int32_t listener = mark->id;
    ped->HandleMessage(msg::vzAddEntityListener.id, &listener, 4, 0);
    ped->HandleMessage(msg::vzAddEntityListener.id, &listener, 4, 0);  // once only
    vzDamageMessage blow;
    // Two blows are needed: 50 - 30 leaves 20, and the second takes the rest.
    blow.Init(30.0f, kDamageBullet);
    DeliverDamage(ped, blow);
    EXPECT_TRUE(mark->kills.empty());
    DeliverDamage(ped, blow);
    // One report, although the same listener was registered twice.
    ASSERT_EQ(mark->kills.size(), 1u);
    EXPECT_EQ(mark->kills[0].killer, ped->id) << "no source: the victim's own handle";
    EXPECT_EQ(mark->kills[0].victim, ped->id);
    DeliverDamage(ped, blow);
    EXPECT_EQ(mark->kills.size(), 1u) << "the dead take no damage";

    vzScriptPed* second = Make(u"PedDemo", {-180.0f, 0.0f, 40.0f});
    second->HandleMessage(msg::vzAddEntityListener.id, &listener, 4, 0);
    // Death by command passes no blow, and it must not reach the listener.
    Command(second, vzScriptPed::kModeDead, 0);
    EXPECT_TRUE(second->IsDead());
    EXPECT_EQ(second->state, vzSmartPed::kDying);
    // Names a source this time, yet the count stays at 1 because the second pedestrian is already
    // dead.
    blow.source = mark;
    DeliverDamage(second, blow);
    EXPECT_EQ(mark->kills.size(), 1u);
}

TEST_F(ScriptPeds, PistolsFireOncePerClipCycleFromTheirCue) {
    vzScriptPed* ped = Make(u"TerroristDemo", {-180.0f, 0.0f, 0.0f});
    // Must hold before the erase below, which takes the first point for the gun and leaves the
    // pistol at index 0.
    ASSERT_EQ(ped->bonePoints.size(), 2u) << "a gun and a pistol point";
    // Only the pistol: the gun point is left out of this count.
    ped->bonePoints.erase(ped->bonePoints.begin());
    ASSERT_EQ(ped->bonePoints[0].kind, vzSmartPed::BonePoint::Pistol);
    mark->position = {-180.0f, 0.0f, 300.0f};
    Command(ped, vzScriptPed::kModeStandFire, mark->id);
    Tick(3.0f);
    // The length of the shooting clip sets the rhythm: one pistol shot falls in each pass through
    // it.
    const float cycle = FindPedType(u"TerroristDemo")->standShoot->GetLength(false);
    ASSERT_GE(shots.size(), 3u);
    // The first shot waits for a cue 0.1725 of the way into the clip: with a clip of one second,
    // 0.1725 s after the command. Two steps of tolerance are about 0.027 s.
    EXPECT_NEAR(shots[0].time, 0.1725f * cycle, 2.0f * pedtest::kStep);
    for (size_t i = 1; i < shots.size(); ++i)
        EXPECT_NEAR(shots[i].time - shots[i - 1].time, cycle, 2.0f * pedtest::kStep);
    // A pistol bullet has the full scale of 1, which tells it apart from the weaker gun bullets in
    // the next test.
    for (const Shot& s : shots) EXPECT_EQ(s.scale, 1.0f);
    EXPECT_EQ(rockets, 0);
}

TEST_F(ScriptPeds, GunBurstsFireWeakBulletsAndFrightenPassersBy) {
    vzScriptPed* shooter = Make(u"TerroristDemo", {-180.0f, 0.0f, 0.0f});
    auto* walker = new vzAmbientPed(FindPedType(u"PedDemo"));
    walker->Spawn(&PedestrianPathGraph()[0], 0.0f);
    // North of the shooter, while the target lies to the south: the bullets fly away from the
    // walker, so it is the gunfire itself that frightens it.
    walker->body->SetPosition({-180.0f, 0.0f, 60.0f});
    walker->fear = 0.0f;
    mark->position = {-180.0f, 0.0f, -300.0f};
    Command(shooter, vzScriptPed::kModeStandFire, mark->id);
    bool fled = false;
    for (int32_t i = 0; i < 3 * 75; ++i) {
        Tick(pedtest::kStep);
        // Remembered once seen, so the test does not depend on the walker still running at the
        // end.
        fled = fled || walker->state == vzSmartPed::kRun;
    }
    EXPECT_TRUE(fled);
    int32_t gun = 0;
    // Both weapon points fire here, so the gun's bullets are picked out by their scale.
    for (const Shot& s : shots) gun += s.scale == vzScriptPed::kGunDamageScale ? 1 : 0;
    EXPECT_GT(gun, 0);
}

TEST_F(ScriptPeds, CloseFightersStrikeEachVictimOncePerBlow) {
    vzScriptPed* fighter = Make(u"TerroristDemo", {-180.0f, 0.0f, 0.0f});
    ASSERT_EQ(fighter->limbs.size(), 2u);
    // Set by hand because the choice to fight at close range is otherwise drawn at random.
    fighter->closeCombat = 1;
    // Only 4 away, near enough for the fighter's limbs to strike.
    vzScriptPed* victim = Make(u"PedDemo", {-180.0f, 0.0f, -4.0f});
    Command(fighter, vzScriptPed::kModeFight, victim->id);
    int32_t blows = 0;
    float last = victim->health;
    for (int32_t i = 0; i < 3 * 75; ++i) {
        // Looks at the health after each single step, so a victim struck twice within one step
        // would show a loss of 25 and fail.
        Tick(pedtest::kStep);
        if (victim->health < last) {
            // Each blow: 100 of kind 3, a person's scale 0.125.
            EXPECT_FLOAT_EQ(last - victim->health, 12.5f);
            ++blows;
            // The next loss is measured from here, so each blow is compared by itself.
            last = victim->health;
        }
    }
    EXPECT_GT(blows, 0);
}

TEST_F(ScriptPeds, TheDeadLeaveOnceFarFromTheCamera) {
    vzScriptPed* ped = Make(u"PedDemo", {-180.0f, 0.0f, 0.0f});
    auto* camera = new vzEntityCamera;
    game->camera = camera;
    game->container->Add(camera);
    // About 112 from the body: near enough that the dead pedestrian must stay.
    game->camera->SetPosition({-180.0f, 50.0f, 100.0f});
    Command(ped, vzScriptPed::kModeDead, 0);
    Tick(0.2f);
    EXPECT_EQ(CountOf<vzScriptPed>(), 1);
    // More than 5000 away, so the body may go within the next few steps.
    game->camera->SetPosition({5000.0f, 50.0f, 0.0f});
    Tick(0.2f);
    // Counted through the container, because the pedestrian has been removed and its pointer must
    // no longer be used.
    EXPECT_EQ(CountOf<vzScriptPed>(), 0);
}

}  // namespace
