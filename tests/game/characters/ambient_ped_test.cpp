// Ambient pedestrians in the demo city: they walk its pavement paths, fall and die when hurt
// (leaving blood and an alarm volume that frightens the others), and flee or pray by the
// decision rules.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/geom.h"
#include "game/characters/ambient_ped.h"
#include "game/effects/decals.h"
#include "game/effects/detector.h"
#include "game/effects/emitters.h"
#include "game/world/game_mlp.h"
#include "tests/game/characters/ped_fixture.h"

namespace {

using pedtest::PedTest;

class AmbientPeds : public PedTest {
protected:
    vzAmbientPed* Walker(int32_t node = 0, float offset = 0.0f) {
        auto* ped = new vzAmbientPed(FindPedType(u"PedDemo"));
        ped->Spawn(&PedestrianPathGraph()[static_cast<size_t>(node)], offset);
        return ped;
    }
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
    for (vzAmbientPed* ped : peds) {
        ASSERT_NE(ped->scene, nullptr);
        EXPECT_EQ(ped->state, vzSmartPed::kWalk);
        EXPECT_FLOAT_EQ(ped->health, 25.0f);
        firstTargets.push_back(ped->nextNode);
    }
    const vzVec3 start = peds[0]->GetPosition();
    // The blocks' sides are 360 long at walking speed 20: every walker passes a corner in 20 s.
    for (int32_t second = 0; second < 20; ++second) {
        Run(1.0f);
        for (vzAmbientPed* ped : peds) {
            EXPECT_LT(PedTest::DistanceToPaths(ped->GetPosition()), 12.0f) << "strayed off the pavement";
            EXPECT_EQ(ped->state, vzSmartPed::kWalk);
        }
    }
    EXPECT_GT((peds[0]->GetPosition() - start).Length(), 100.0f);
    for (size_t i = 0; i < peds.size(); ++i) EXPECT_NE(peds[i]->nextNode, firstTargets[i]) << i;
}

TEST_F(AmbientPeds, AKillingBlowLaysThemDownWithBloodAndAnAlarmVolume) {
    BloodEnabled() = true;
    vzAmbientPed* ped = Walker(0);
    Run(0.5f);
    const vzVec3 at = ped->GetPosition();
    const uint32_t marks = vzDecalRing::Counter();
    const size_t drops = BloodMaker()->Live().size();
    vzExtDamageMessage blow = Blow(30.0f, kDamageBullet, at + vzVec3{0, 20, 0});
    EXPECT_EQ(DeliverExtDamage(ped, blow), 1);
    EXPECT_EQ(ped->health, 0.0f);
    EXPECT_EQ(ped->state, vzSmartPed::kDying);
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
    BloodEnabled() = false;
    vzAmbientPed* ped = Walker(0);
    const uint32_t marks = vzDecalRing::Counter();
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
    const size_t full = BloodMaker()->Live().size();
    vzExtDamageMessage blow = Blow(5.0f, kDamageBullet, ped->GetPosition());
    DeliverExtDamage(ped, blow);
    EXPECT_EQ(BloodMaker()->Live().size(), full);
    EXPECT_LT(ped->health, 25.0f);
}

TEST_F(AmbientPeds, ACorpseFrightensTheOthersWhoRunOff) {
    vzAmbientPed* victim = Walker(0);
    vzAmbientPed* witness = Walker(0);
    // Spawning puts each somewhere along its first stretch: the witness stands beside the victim.
    witness->body->SetPosition(victim->GetPosition() + vzVec3{10.0f, 0.0f, 0.0f});
    witness->fear = 0.0f;
    vzExtDamageMessage blow = Blow(100.0f, kDamageBullet, victim->GetPosition());
    DeliverExtDamage(victim, blow);
    ASSERT_EQ(victim->state, vzSmartPed::kDying);
    Run(0.2f);
    EXPECT_EQ(witness->state, vzSmartPed::kRun);
    EXPECT_EQ(victim->state, vzSmartPed::kDying) << "the dead ignore alarms";
}

}  // namespace
