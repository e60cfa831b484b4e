// Ambient pedestrians in the demo city: they walk its pavement paths, sort the contacts of their
// body into sensors, floors and walls, fall and die when hurt (leaving blood and an alarm volume
// that frightens the others), and flee or pray by the decision rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/geom.h"
#include "game/characters/ambient_ped.h"
#include "game/effects/decals.h"
#include "game/effects/detector.h"
#include "game/effects/emitters.h"
#include "game/links/install.h"
#include "game/world/game_mlp.h"
#include "game/world/visibility_grid.h"
#include "tests/game/characters/ped_fixture.h"

namespace {

using pedtest::PedTest;

// The fixture drives pedestrians by calling their handlers directly or by running the game. Peds
// made here end up in the game's container, so a test that must get rid of one goes through the
// container's Delete.
class AmbientPeds : public PedTest {
protected:
    // The node number indexes the pedestrian graph without a bounds check, so it must name an
    // existing node. The ped is handed a pointer into that graph, and after Spawn its nextNode
    // holds the node it is heading for.
    vzAmbientPed* Walker(int32_t node = 0, float offset = 0.0f) {
        auto* ped = new vzAmbientPed(FindPedType(u"PedDemo"));
        ped->Spawn(&PedestrianPathGraph()[static_cast<size_t>(node)], offset);
        return ped;
    }
    // The blow travels along +x and names no source; the hit point is a world position, not one
    // relative to the ped.
    static vzExtDamageMessage Blow(float amount, int32_t kind, const vzVec3& at) {
        vzExtDamageMessage m;
        m.Init(amount, kind);
        m.hitPoint = at;
        m.hitDirection = {1.0f, 0.0f, 0.0f};
        return m;
    }
};

TEST_F(AmbientPeds, WalkTheCityPathsFromNodeToNode) {
    std::vector<vzAmbientPed*> peds;
    for (int32_t i = 0; i < 4; ++i) peds.push_back(Walker(i));
    std::vector<vzPlacement*> firstTargets;
    // The first destinations are noted before any time passes, because the last check compares
    // against them to prove that each walker has passed a node.
    for (vzAmbientPed* ped : peds) {
        ASSERT_NE(ped->scene, nullptr);
        EXPECT_EQ(ped->state, vzSmartPed::kWalk);
        EXPECT_FLOAT_EQ(ped->health, 25.0f);
        firstTargets.push_back(ped->nextNode);
    }
    const vzVec3 start = peds[0]->GetPosition();
    // The blocks' sides are 360 long at walking speed 20: every walker passes a corner in 20 s.
    for (int32_t second = 0; second < 20; ++second) {
        // Running in slices of one second checks the distance to the paths twenty times, so a
        // walker that strays and comes back is still caught.
        Run(1.0f);
        for (vzAmbientPed* ped : peds) {
            EXPECT_LT(PedTest::DistanceToPaths(ped->GetPosition()), 12.0f) << "strayed off the pavement";
            EXPECT_EQ(ped->state, vzSmartPed::kWalk);
        }
    }
    // This is the straight distance from the start, which is shorter than the 400 units walked
    // once a corner is turned, hence the loose bound.
    EXPECT_GT((peds[0]->GetPosition() - start).Length(), 100.0f);
    for (size_t i = 0; i < peds.size(); ++i) EXPECT_NE(peds[i]->nextNode, firstTargets[i]) << i;
}

TEST_F(AmbientPeds, BodyContactsAreSortedIntoSensorsFloorsAndWallsAndNeverMakeJoints) {
    vzAmbientPed* ped = Walker(0);
    // Settling, recorded planes and fall speed are cleared because spawning may leave some of them
    // set, and the first rows expect all three to be zero.
    ped->StopSettling();
    ped->contactPlanes.clear();
    ped->fallSpeed = 0.0f;
    // The centre is read once: no step runs during the test, so gravity and walking do not move
    // the body between rows.
    const vzVec3 centre = ped->body->GetCentre();
    // The sphere only supplies the category bits; the point, normal and depth of each contact are
    // written by hand, so its place and radius do not matter.
    vzGeomSphere other(5.0f);
    struct Case {
        const char* what;
        uint32_t category;
        vzVec3 offset;  // of the contact point from the body's centre
        vzVec3 normal;  // either way: it is turned toward the body
        float depth;
        size_t planes;  // recorded after the contact
        float fallSpeed;
        uint8_t settling;
        uint8_t proceed;
    };
    // The rows share one ped and their order matters: the plane count is a running total and
    // settling stays 1 once the street has set it. The street's plane is at -5; a contact at -4.5
    // merges with it and the count stays 1, while one at -2 is too far up and makes a second
    // plane. The wall and the car's side add the third and fourth.
    const Case cases[] = {
        {"a detector", 0x2010, {0, -5, 0}, {0, 1, 0}, 1.0f, 0, 0.0f, 0, 0},
        {"a ray", 0x10, {0, -5, 0}, {0, -1, 0}, 1.0f, 0, 0.0f, 0, 0},
        {"the street without depth", 1, {0, -5, 0}, {0, 1, 0}, 0.0f, 0, 0.0f, 0, 1},
        {"the street", 1, {0, -5, 0}, {0, -1, 0}, 0.5f, 1, 10.0f, 1, 1},
        {"the street half a unit up merges", 1, {0, -4.5f, 0}, {0, 1, 0}, 0.8f, 1, 10.0f, 1, 1},
        {"a step three units up", 1, {0, -2, 0}, {0, 1, 0}, 0.2f, 2, 10.0f, 1, 1},
        {"a wall", 1, {-4, 0, 0}, {1, 0, 0}, 0.3f, 3, 0.0f, 1, 1},
        {"a parked car's side", 0x204, {0, 0, 4}, {0, 0, 1}, 0.3f, 4, 0.0f, 1, 1},
    };
    for (const Case& c : cases) {
        // The street rows leave a fall speed of 10. Clearing it before each row that expects zero
        // shows that a wall or a car's side does not set it again.
        if (c.fallSpeed == 0.0f) ped->fallSpeed = 0.0f;
        other.SetCategoryBits(c.category);
        vzContactData contact;
        contact.geom = ped->body.get();
        contact.other = &other;
        contact.position = centre + c.offset;
        contact.normal = c.normal;
        contact.depth = c.depth;
        ped->HandleMessage(msg::vzContact.id, &contact, sizeof(contact), 0);
        // Accept stays 0 even where proceed is 1: the ped notes the plane for its own movement,
        // and the physics gets no joint from it.
        EXPECT_EQ(contact.accept, 0) << c.what;
        EXPECT_EQ(contact.proceed, c.proceed) << c.what;
        EXPECT_EQ(ped->contactPlanes.size(), c.planes) << c.what;
        EXPECT_EQ(ped->fallSpeed, c.fallSpeed) << c.what;
        EXPECT_EQ(ped->settling, c.settling) << c.what;
    }
    // The planes keep the order of their first contact: 0 is the street, 1 the step, 2 the wall
    // and 3 the car's side. The indices below rely on this.
    ASSERT_EQ(ped->contactPlanes.size(), 4u);
    EXPECT_FLOAT_EQ(ped->contactPlanes[0].depth, 0.8f) << "the merged plane keeps the deeper contact";
    // Each plane's normal points from the contact toward the body.
    EXPECT_GT(ped->contactPlanes[0].normal.y, 0.99f);
    // The wall's normal already pointed at the body and is kept, while the car's side was given +z
    // from a point at z +4 and has to be flipped to -z.
    EXPECT_GT(ped->contactPlanes[2].normal.x, 0.99f);
    EXPECT_LT(ped->contactPlanes[3].normal.z, -0.99f);
}

TEST_F(AmbientPeds, AKillingBlowLaysThemDownWithBloodAndAnAlarmVolume) {
    BloodEnabled() = true;
    vzAmbientPed* ped = Walker(0);
    Run(0.5f);
    const vzVec3 at = ped->GetPosition();
    // The counter and the number of live drops are shared by the whole game, so the checks compare
    // them with their values just before the blow.
    const uint32_t marks = vzDecalRing::Counter();
    const size_t drops = BloodMaker()->Live().size();
    vzExtDamageMessage blow = Blow(30.0f, kDamageBullet, at + vzVec3{0, 20, 0});
    EXPECT_EQ(DeliverExtDamage(ped, blow), 1);
    EXPECT_EQ(ped->health, 0.0f);
    EXPECT_EQ(ped->state, vzSmartPed::kDying);
    // The drops follow the damage dealt, not the health lost: 30 points give 60 drops, although
    // the ped had only 25 health to lose.
    EXPECT_EQ(BloodMaker()->Live().size(), drops + 60u) << "two drops per point of damage";
    EXPECT_EQ(vzDecalRing::Counter(), marks + 100u) << "the blood ray lays its splats on the street";
    EXPECT_EQ(CountOf<vzDetector>(), 1);
    // Dead: no more damage, no more blood, no second alarm.
    vzExtDamageMessage again = Blow(30.0f, kDamageBullet, at);
    DeliverExtDamage(ped, again);
    EXPECT_EQ(BloodMaker()->Live().size(), drops + 60u);
    EXPECT_EQ(vzDecalRing::Counter(), marks + 100u);
    EXPECT_EQ(CountOf<vzDetector>(), 1);
    // The corpse settles on the street and stays there.
    Run(2.0f);
    const float feet = ped->GetPosition().y;
    EXPECT_NEAR(feet, 0.0f, 3.0f);
    Run(1.0f);
    EXPECT_NEAR(ped->GetPosition().y, feet, 0.5f);
}

TEST_F(AmbientPeds, WithoutBloodTheRayLeavesNoMarks) {
    // The blood switch is a global reached by reference and outlives the test, so it is set back
    // at the end. Only EXPECT checks come before that, and they do not return early.
    BloodEnabled() = false;
    vzAmbientPed* ped = Walker(0);
    const uint32_t marks = vzDecalRing::Counter();
    // Five points out of 25 leave the ped alive, so this covers a wound rather than a death.
    vzExtDamageMessage blow = Blow(5.0f, kDamageBullet, ped->GetPosition());
    DeliverExtDamage(ped, blow);
    EXPECT_GT(ped->health, 0.0f);
    EXPECT_EQ(vzDecalRing::Counter(), marks);
    BloodEnabled() = true;
}

TEST_F(AmbientPeds, BloodStopsQuietlyWhenTheDropsRunOut) {
    vzAmbientPed* ped = Walker(0);
    // Fill the blood group to its cap: further drops are refused and simply not thrown.
    while (BloodMaker()->NewParticle(vzParticleGroup::ModeNormal) != nullptr) {}
    // No time passes between filling the group and the blow, so no drop can expire and make room
    // for a new one.
    const size_t full = BloodMaker()->Live().size();
    vzExtDamageMessage blow = Blow(5.0f, kDamageBullet, ped->GetPosition());
    DeliverExtDamage(ped, blow);
    EXPECT_EQ(BloodMaker()->Live().size(), full);
    // Running out of drops must not cut the damage short: the health still falls.
    EXPECT_LT(ped->health, 25.0f);
}

TEST_F(AmbientPeds, ACorpseFrightensTheOthersWhoRunOff) {
    vzAmbientPed* victim = Walker(0);
    vzAmbientPed* witness = Walker(0);
    // Spawning puts each somewhere along its first stretch: the witness stands beside the victim.
    witness->body->SetPosition(victim->GetPosition() + vzVec3{10.0f, 0.0f, 0.0f});
    // At zero fear the first contact with the alarm is enough to start the flight; a negative
    // value would first have to be worked off step by step.
    witness->fear = 0.0f;
    vzExtDamageMessage blow = Blow(100.0f, kDamageBullet, victim->GetPosition());
    DeliverExtDamage(victim, blow);
    ASSERT_EQ(victim->state, vzSmartPed::kDying);
    // Nothing reaches the witness until the world steps: the collision pass has to find its body
    // inside the alarm volume that the death left behind.
    Run(0.2f);
    EXPECT_EQ(witness->state, vzSmartPed::kRun);
    EXPECT_EQ(victim->state, vzSmartPed::kDying) << "the dead ignore alarms";
}

}  // namespace

namespace {

// Alarm and chassis volumes meeting a pedestrian, as the collision pass reports them.
class FearTable : public AmbientPeds {
protected:
    // The message goes straight to the ped, so its position relative to the volume is not tested
    // for overlap. The volume's centre is what the ped takes as the place of the threat. Accept
    // must be 1 for every category and state, even when the ped ignores the volume.
    void Touch(vzAmbientPed* ped, uint32_t category, const vzVec3& at) {
        vzGeomSphere volume(50.0f);
        volume.SetCategoryBits(category);
        volume.SetPosition(at);
        vzCollisionData data;
        data.geom = ped->body.get();
        data.other = &volume;
        game->world.physics.Step(pedtest::kStep);  // the step time the fear grows by
        ped->HandleMessage(msg::vzCollision.id, &data, sizeof(data), 0);
        EXPECT_EQ(data.accept, 1) << "the pair stays accepted so that its contacts arrive";
    }
};

TEST_F(FearTable, AlarmsFrightenByTheRules) {
    struct Case {
        const char* what;
        bool hooker;
        bool farAway;  // no path node within reach: no new destination
        int32_t flights;
        int32_t state;
        uint32_t category;
        bool hasNext;
        int32_t wantState;
        bool wantTurnedBack;
        bool wantPrayAtThreat;
    };
    const uint32_t alarm = 0x2010, chassis = 0x204;
    // The rows vary one condition at a time. With a node in reach a walker runs on, and without
    // one it turns back while a hooker prays. The 26 flights lead to prayer even though a node is
    // near.
    const Case cases[] = {
        {"walker flees to a new node", false, false, 0, vzSmartPed::kWalk, alarm, true, vzSmartPed::kRun, false, false},
        {"cornered walker turns back", false, true, 0, vzSmartPed::kWalk, alarm, true, vzSmartPed::kRun, true, false},
        {"cornered hooker prays", true, true, 0, vzSmartPed::kShow, alarm, true, vzSmartPed::kPray, false, true},
        {"after 26 flights only prayer", false, false, 26, vzSmartPed::kWalk, alarm, true, vzSmartPed::kPray, false,
         true},
        {"a chassis frightens nobody", false, false, 0, vzSmartPed::kWalk, chassis, true, vzSmartPed::kWalk, false,
         false},
        {"no path, no fear", false, false, 0, vzSmartPed::kWalk, alarm, false, vzSmartPed::kWalk, false, false},
        {"the dying ignore alarms", false, false, 0, vzSmartPed::kDying, alarm, true, vzSmartPed::kDying, false, false},
        {"shooters ignore alarms", false, false, 0, vzSmartPed::kStandShoot, alarm, true, vzSmartPed::kStandShoot,
         false, false},
    };
    for (const Case& c : cases) {
        // Seeding before each row makes its random choices the same whatever rows ran before it.
        vzSrand(7);
        vzAmbientPed* ped = c.hooker ? new vzHookerPed(FindPedType(u"HookerDemo")) : Walker(0);
        // This hooker is not spawned on the graph, so it gets its two nodes by hand. Without a
        // next node it would ignore the alarm, as the "no path" row shows.
        if (c.hooker) {
            ped->currentNode = &PedestrianPathGraph()[0];
            ped->nextNode = PedestrianPathGraph()[0].links.front();
            game->container->Add(ped);
        }
        const vzVec3 where = c.farAway ? vzVec3{5000.0f, 0.0f, 5000.0f} : PedestrianPathGraph()[0].position;
        ped->body->SetPosition(where);
        if (!c.hasNext) ped->nextNode = nullptr;
        // The nodes are remembered after the row's changes and before the alarm, since turning
        // back must swap exactly these two.
        vzPlacement* current = ped->currentNode;
        vzPlacement* next = ped->nextNode;
        ped->state = c.state;
        ped->fleeCount = c.flights;
        ped->fear = 0.0f;
        const vzVec3 threat = where + vzVec3{30.0f, 0.0f, 0.0f};
        Touch(ped, c.category, threat);
        EXPECT_EQ(ped->state, c.wantState) << c.what;
        if (c.wantTurnedBack) {
            EXPECT_EQ(ped->currentNode, next) << c.what;
            EXPECT_EQ(ped->nextNode, current) << c.what;
        }
        if (c.wantPrayAtThreat) {
            EXPECT_EQ(ped->prayPoint, threat) << c.what;
        }
        // Each row removes its ped, so that the physics step in the next row's Touch does not meet
        // the earlier ones.
        game->container->Delete(ped);
    }
}

TEST_F(FearTable, FearBuildsBeforeFlightAndAPrayerFollowsTheThreat) {
    vzAmbientPed* ped = Walker(0);
    // Fear grows by one step time per touch and flight waits until it is no longer negative. One
    // touch leaves it below zero; the four that follow carry it past.
    ped->fear = -0.05f;
    const vzVec3 at = ped->GetPosition();
    Touch(ped, 0x2010, at + vzVec3{30, 0, 0});
    EXPECT_EQ(ped->state, vzSmartPed::kWalk) << "not yet afraid";
    EXPECT_NEAR(ped->fear, -0.05f + pedtest::kStep, 1e-6f);
    for (int32_t i = 0; i < 4; ++i) Touch(ped, 0x2010, at + vzVec3{30, 0, 0});
    EXPECT_EQ(ped->state, vzSmartPed::kRun);

    ped->SetState(vzSmartPed::kPray);
    // While facesThreat is set, each alarm moves the prayer point to its own centre. Once it is
    // cleared, the alarm from the other side leaves the point at z +40.
    ped->facesThreat = 1;
    Touch(ped, 0x2010, at + vzVec3{0, 0, 40});
    EXPECT_EQ(ped->prayPoint, at + (vzVec3{0, 0, 40}));
    ped->facesThreat = 0;
    Touch(ped, 0x2010, at + vzVec3{0, 0, -40});
    EXPECT_EQ(ped->prayPoint, at + (vzVec3{0, 0, 40}));
}

TEST_F(FearTable, AHookerShowsAtItsPlaceAndReturnsThereOnReset) {
    auto* hooker = new vzHookerPed(FindPedType(u"HookerDemo"));
    const vzVec3 place{-180.0f, 0.0f, 100.0f};
    hooker->SetPlacement(place, place + vzVec3{10.0f, 0.0f, 0.0f});
    ASSERT_NE(hooker->scene, nullptr);
    EXPECT_EQ(hooker->state, vzSmartPed::kShow);
    // A hooker's health comes from its class constant, not from the 25 that the walkers start
    // with.
    EXPECT_FLOAT_EQ(hooker->health, vzHookerPed::kHealth);
    Run(2.0f);
    EXPECT_EQ(hooker->state, vzSmartPed::kShow) << "a hooker does not walk off by itself";
    // Hurt, it runs; a reset brings it back to its place and its show.
    vzExtDamageMessage blow = Blow(2.0f, kDamageBullet, hooker->GetPosition());
    DeliverExtDamage(hooker, blow);
    // Both reactions are accepted, because the random seed is not fixed here and the test is about
    // the reset that follows.
    EXPECT_TRUE(hooker->state == vzSmartPed::kRun || hooker->state == vzSmartPed::kPray) << hooker->state;
    Run(1.0f);
    uint8_t reset = 0;
    // The reset is sent to the hooker alone, not broadcast, so the rest of the game keeps its
    // state. The single byte is only a payload to point at.
    hooker->HandleMessage(msg::vzGameReset.id, &reset, 1, 0);
    EXPECT_EQ(hooker->state, vzSmartPed::kShow);
    EXPECT_FLOAT_EQ(hooker->health, vzHookerPed::kHealth);
    EXPECT_NEAR((hooker->GetPosition() - place).Length(), 0.0f, 0.01f);
}

TEST_F(FearTable, LoadingTheCityPutsAHookerAtItsHookerHelper) {
    InstallGameLinks(kPeopleLinks);
    // Rewinding the loading state makes the steps run from the first one, now with the people
    // links installed. The cap on the loop turns a load that never finishes into a failed check
    // instead of a hang.
    game->loadingIndex = 0;
    game->loadingDone = 0;
    for (int32_t i = 0; i < 100000 && !game->IsLoadingDone(); ++i) game->RunLoadingStep();
    // The placer is a global and is emptied before the first ASSERT, which would leave the test at
    // once on failure.
    PedestrianPlacer() = nullptr;
    ASSERT_FALSE(game->world.loadFailed);
    std::vector<vzHookerPed*> hookers;
    for (const auto& [id, object] : game->container->Objects())
        if (auto* hooker = dynamic_cast<vzHookerPed*>(object)) hookers.push_back(hooker);
    ASSERT_EQ(hookers.size(), 1u);
    EXPECT_EQ(hookers[0]->type->flags & vzPedType::Hooker, vzPedType::Hooker);
    EXPECT_EQ(hookers[0]->placementPosition, (vzVec3{-185.0f, 0.0f, 60.0f}));
    EXPECT_EQ(hookers[0]->state, vzSmartPed::kShow);
}

// Only helpers whose stored name begins with "HOOKER" place a hooker, and the visibility grid
// then tests it in every view: among the grid's own entities when the level has no visibility
// file, among the moving entities when it has one (whose blocks never list it).
TEST_F(FearTable, HookerHelpersMatchAsStoredAndTheGridTestsTheirHookers) {
    vzWorld& world = game->world;
    const int32_t fileState = VisibilityFileState();
    // The city's own helpers are dropped, so that the count of placed hookers depends only on the
    // three names below. They differ in case, and only the third matches.
    world.missionHelpers.Clear();
    for (const char16_t* name : {u"hooker_1", u"Hooker_2", u"HOOKER_3"})
        world.missionHelpers.Append(vzMissionHelper{name, {-185.0f, 0.0f, 60.0f}, {-200.0f, 0.0f, 60.0f}});
    for (int32_t withFile : {0, 1}) {
        VisibilityFileState() = withFile;
        // PlaceHookers returns a count and not the ped, so the new hooker is found as the one
        // object that was not in the container before.
        std::vector<vzObject*> before;
        for (const auto& [id, object] : game->container->Objects()) before.push_back(object);
        EXPECT_EQ(PlaceHookers(world), 1) << withFile;
        vzHookerPed* placed = nullptr;
        for (const auto& [id, object] : game->container->Objects())
            if (std::find(before.begin(), before.end(), object) == before.end())
                placed = dynamic_cast<vzHookerPed*>(object);
        ASSERT_NE(placed, nullptr);
        // The list is taken by reference, not copied, so that the search after Delete sees what
        // the grid holds by then.
        const std::vector<vzObject*>& list = withFile == 1 ? world.grid.tested : world.grid.compileEntities;
        EXPECT_NE(std::find(list.begin(), list.end(), placed), list.end()) << withFile;
        // A hooker that goes leaves the grid with it.
        game->container->Delete(placed);
        // The hooker is gone by now; its pointer is only compared with the list's entries and must
        // not be followed.
        EXPECT_EQ(std::find(list.begin(), list.end(), placed), list.end()) << withFile;
    }
    VisibilityFileState() = fileState;
}

}  // namespace
