// The chopper boss in a game with the effects and a car on flat ground: the approach and the
// distance it holds, its bursts and where its rockets go, the damage scaling and one death
// notice followed by the fall, and the clients' records with their checks.
#include "game/boss/chopper_boss.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/net/net_frame.h"
#include "engine/net/net_router.h"
#include "game/effects/entity_messages.h"
#include "game/effects/rocket.h"
#include "tests/game/vehicles/car_fixture.h"

namespace {

using cartest::kStep;

// A target that moves at a constant velocity and answers as a weighted target.
class Mover : public vzObject {
    VZ_CLASS(Mover, vzObject, kName)
public:
    static constexpr vzRegName kName = MakeRegName("vzTestMover");
    Mover() {
        VZ_ON(msg::vzTargetMessage, OnTarget);
        VZ_ON(msg::vzUpdate, OnUpdate);
    }
    void OnTarget(vzTargetMessage* t) {
        t->position = position;
        t->velocity = velocity;
        t->weight = weight;
    }
    void OnUpdate(float* dt) { position += velocity * *dt; }
    vzVec3 position;
    vzVec3 velocity;
    float weight = 1.0f;
};

// Records the deaths it hears of.
class Listener : public vzObject {
    VZ_CLASS(Listener, vzObject, kName)
public:
    static constexpr vzRegName kName = MakeRegName("vzTestBossListener");
    Listener() { VZ_ON(msg::vzEntityKilled, OnKilled); }
    void OnKilled(vzEntityKilled* k) { deaths.push_back(*k); }
    std::vector<vzEntityKilled> deaths;
};

class ChopperTest : public cartest::CarTest {
protected:
    vzChopperBoss* Spawn(const vzVec3& at, const std::vector<int32_t>& targets) {
        auto* boss = new vzChopperBoss();
        const int32_t handle = game->container->NewId();
        if (!boss->Spawn(at, {}, targets, handle)) {
            delete boss;
            return nullptr;
        }
        return boss;
    }
    template <class T>
    T* Add() {
        auto* object = new T();
        game->container->Add(object);
        return object;
    }
    std::vector<vzRocket*> Rockets() {
        std::vector<vzRocket*> out;
        for (const auto& [key, object] : game->container->Objects())
            if (auto* r = dynamic_cast<vzRocket*>(object)) out.push_back(r);
        return out;
    }
    static float Horizontal(const vzVec3& a, const vzVec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }
    void Damage(vzChopperBoss* boss, float amount, int32_t kind, vzObject* source = nullptr) {
        vzDamageMessage d;
        d.Init(amount, kind);
        d.source = source;
        boss->HandleMessage(msg::vzDamageMessage.id, &d, sizeof(d), 0);
    }
};

}  // namespace

TEST_F(ChopperTest, SidestepsOnceThenClosesToItsDistanceAndHoldsIt) {
    auto* target = Add<Mover>();
    vzChopperBoss* boss = Spawn({0.0f, 300.0f, 3000.0f}, {target->id});
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(boss->state, vzChopperBoss::kApproach);
    EXPECT_EQ(boss->GetPosition(), (vzVec3{0.0f, 300.0f, 3000.0f}));
    Run(kStep);
    // One approach update: a sidestep of 250 a second across the line to the target.
    EXPECT_EQ(boss->state, vzChopperBoss::kAttack);
    EXPECT_EQ(boss->currentTarget, target->id);
    // side = (0, 1, 0) x d for the unit d from the target to the boss.
    EXPECT_NEAR(std::fabs(boss->GetPosition().x), 250.0f * kStep * 3000.0f / std::hypot(3000.0f, 300.0f), 1e-3f);
    EXPECT_NEAR(boss->GetPosition().z, 3000.0f, 1e-3f);
    EXPECT_FLOAT_EQ(boss->burstPause, vzChopperBoss::kFirstBurstPause);
    // Farther than 1000: closes in at 500 a second.
    const float before = Horizontal(boss->GetPosition(), target->position);
    Run(1.0f);
    EXPECT_NEAR(Horizontal(boss->GetPosition(), target->position), before - 500.0f, 2.0f);
    // Within 1000 it only turns to face the target.
    Run(4.0f);
    const float held = Horizontal(boss->GetPosition(), target->position);
    EXPECT_LE(held, 1000.0f);
    EXPECT_GT(held, 1000.0f - 500.0f * kStep - 0.01f);
    Run(1.0f);
    EXPECT_FLOAT_EQ(Horizontal(boss->GetPosition(), target->position), held);
    EXPECT_FLOAT_EQ(boss->GetPosition().y, 300.0f);
    // Facing the target: the nose (-z) points at it.
    const vzVec3 nose = vzVec3{0.0f, 0.0f, -1.0f}.RotateByMatrix([&] {
        vzMatrix m;
        m.FromQuat(boss->GetOrientation());
        return m;
    }());
    const vzVec3 toTarget = target->position - boss->GetPosition();
    EXPECT_GT(vzVec3::Dot(nose, toTarget) / toTarget.Length(), 0.95f);
}

TEST_F(ChopperTest, FiresBurstsAtWhereTheTargetWillBe) {
    auto* target = Add<Mover>();
    target->velocity = {100.0f, 0.0f, 0.0f};
    vzChopperBoss* boss = Spawn({0.0f, 300.0f, 1500.0f}, {target->id});
    ASSERT_NE(boss, nullptr);
    std::vector<float> shots;
    float time = 0.0f;
    int32_t fired = 0;
    // Record each launch's time and check its direction against the lead point.
    while (time < 30.0f) {
        // The target moves before the boss looks at it in each step.
        const vzVec3 lead = target->position + target->velocity * (3.0f + kStep);
        Run(kStep);
        const vzVec3 p = boss->GetPosition();
        time += kStep;
        if (boss->rocketsFired == fired) continue;
        ASSERT_EQ(boss->rocketsFired, fired + 1);
        fired = boss->rocketsFired;
        shots.push_back(time);
        std::vector<vzRocket*> rockets = Rockets();
        ASSERT_FALSE(rockets.empty());
        vzVec3 aim = lead - p;
        aim.Normalize();
        // The newest rocket left from the boss along the aim, give or take the jitter.
        bool found = false;
        for (vzRocket* r : rockets)
            if ((r->guideOrigin - p).Length() < 1e-2f) {
                found = true;
                EXPECT_GT(vzVec3::Dot(r->guideVector, aim), 0.998f);
            }
        EXPECT_TRUE(found);
    }
    ASSERT_GE(shots.size(), 4u);
    // The first burst starts 3.5 s after the approach; rockets of one burst are 0.25 to 1 s apart,
    // bursts 5 to 10 s apart, and a burst holds 2 to 7 rockets.
    EXPECT_GE(shots[0], 3.5f);
    EXPECT_LT(shots[0], 3.5f + 4.0f * kStep);
    std::vector<int32_t> bursts{1};
    for (size_t i = 1; i < shots.size(); ++i) {
        const float gap = shots[i] - shots[i - 1];
        if (gap < 1.0f + 2.0f * kStep) {
            EXPECT_GE(gap, 0.25f);
            ++bursts.back();
        } else {
            EXPECT_GE(gap, 5.0f);
            EXPECT_LE(gap, 10.0f + 1.0f + 2.0f * kStep);
            bursts.push_back(1);
        }
    }
    bursts.pop_back();  // the last burst may not be over
    ASSERT_FALSE(bursts.empty());
    for (int32_t count : bursts) {
        EXPECT_GE(count, 2);
        EXPECT_LE(count, 7);
    }
}

TEST_F(ChopperTest, ItsRocketsHitAStandingCar) {
    vzCar* car = AddCar(u"Coupe");
    ASSERT_NE(car, nullptr);
    car->targetWeight = 1.0f;
    vzChopperBoss* boss = Spawn({0.0f, 250.0f, 1200.0f}, {car->id});
    ASSERT_NE(boss, nullptr);
    Run(12.0f);
    ASSERT_GE(boss->rocketsFired, 2);
    EXPECT_LT(car->health, car->maxHealth);
}

TEST_F(ChopperTest, DamageScalesByKindAndTheDeathIsToldOnceThenItFalls) {
    auto* target = Add<Mover>();
    auto* listener = Add<Listener>();
    auto* killer = Add<Listener>();
    vzChopperBoss* boss = Spawn({0.0f, 300.0f, 1500.0f}, {target->id});
    ASSERT_NE(boss, nullptr);
    int32_t handle = listener->id;
    boss->HandleMessage(msg::vzAddEntityListener.id, &handle, sizeof(handle), 0);
    boss->HandleMessage(msg::vzAddEntityListener.id, &handle, sizeof(handle), 0);  // once only
    // Bullets count a tenth, burning an eighth (the class table), blasts fully.
    struct Case {
        int32_t kind;
        float amount;
        float taken;
    };
    float expected = vzChopperBoss::kHitPoints;
    for (const Case& c : {Case{kDamageBullet, 1000.0f, 100.0f}, Case{kDamageFire, 800.0f, 100.0f},
                          Case{kDamageBlast, 300.0f, 300.0f}}) {
        Damage(boss, c.amount, c.kind);
        expected -= c.taken;
        EXPECT_NEAR(boss->hitPoints, expected, 1e-2f) << c.kind;
    }
    vzTargetMessage t;
    t.Init();
    ASSERT_NE(SendTargetMessage(game->container.get(), boss->id, t), 0);
    EXPECT_FLOAT_EQ(t.health, expected);
    EXPECT_FLOAT_EQ(t.maxHealth, 4000.0f);
    EXPECT_EQ(t.geometry, boss->body.get());

    Damage(boss, 4000.0f, kDamageBlast, killer);
    EXPECT_EQ(boss->hitPoints, 0.0f);
    EXPECT_EQ(boss->state, vzChopperBoss::kDestroyed);
    ASSERT_EQ(listener->deaths.size(), 1u);
    EXPECT_EQ(listener->deaths[0].killer, killer->id);
    EXPECT_EQ(listener->deaths[0].victim, boss->id);
    Damage(boss, 4000.0f, kDamageBlast);
    EXPECT_EQ(listener->deaths.size(), 1u);

    // It falls at 100 a second, turning, and fires no more.
    const vzVec3 p = boss->GetPosition();
    const vzQuat q = boss->GetOrientation();
    const int32_t fired = boss->rocketsFired;
    Run(1.0f);
    EXPECT_NEAR(boss->GetPosition().y, p.y - 100.0f, 0.5f);
    EXPECT_FLOAT_EQ(boss->GetPosition().x, p.x);
    EXPECT_NE(boss->GetOrientation(), q);
    Run(10.0f);
    EXPECT_EQ(boss->rocketsFired, fired);
    EXPECT_EQ(game->container->Find(boss->id), boss);
}

TEST_F(ChopperTest, AKillWithoutASourceNamesTheBossAndAGameResetRemovesIt) {
    auto* listener = Add<Listener>();
    vzChopperBoss* boss = Spawn({0.0f, 300.0f, 0.0f}, {});
    ASSERT_NE(boss, nullptr);
    int32_t handle = listener->id;
    boss->HandleMessage(msg::vzAddEntityListener.id, &handle, sizeof(handle), 0);
    // Without a weighted target it waits where it is.
    Run(1.0f);
    EXPECT_EQ(boss->GetPosition(), (vzVec3{0.0f, 300.0f, 0.0f}));
    EXPECT_EQ(boss->state, vzChopperBoss::kApproach);
    Damage(boss, 5000.0f, kDamageBlast);
    ASSERT_EQ(listener->deaths.size(), 1u);
    EXPECT_EQ(listener->deaths[0].killer, boss->id);
    // A destroyed boss falls even without a target.
    Run(0.5f);
    EXPECT_LT(boss->GetPosition().y, 300.0f);
    const int32_t id = boss->id;
    uint8_t unused = 0;
    game->container->Broadcast(msg::vzGameReset.id, &unused, 1, 0);
    EXPECT_EQ(game->container->Find(id), nullptr);
}

TEST_F(ChopperTest, ClientsFollowTheHostsRecordsAndRefuseBadOnes) {
    auto* target = Add<Mover>();
    vzChopperBoss* boss = Spawn({0.0f, 300.0f, 1500.0f}, {target->id});
    ASSERT_NE(boss, nullptr);
    vzNetClientRouter client;
    game->netClientRouter = &client;

    uint8_t data[kChopperDataSize];
    EncodeChopperData({{10.0f, 200.0f, 20.0f}, {0.0f, 0.6f, 0.0f, 0.8f}, target->id}, data);
    // Little-endian at the documented offsets: position, rotation, target.
    float y;
    std::memcpy(&y, data + 4, 4);
    EXPECT_EQ(y, 200.0f);
    EXPECT_EQ(ReadInt32LE(data + 28), target->id);
    // A peer's frame (flags: its id) and a short one change nothing.
    boss->HandleMessage(msg::vzChopperData.id, data, kChopperDataSize, 5);
    boss->HandleMessage(msg::vzChopperData.id, data, kChopperDataSize - 1, 0);
    EXPECT_EQ(boss->GetPosition(), (vzVec3{0.0f, 300.0f, 1500.0f}));
    boss->HandleMessage(msg::vzChopperData.id, data, kChopperDataSize, 0);
    EXPECT_EQ(boss->GetPosition(), (vzVec3{10.0f, 200.0f, 20.0f}));
    EXPECT_EQ(boss->currentTarget, target->id);
    // Values that are not finite, and a zero rotation, are refused.
    for (int32_t offset : {0, 12}) {
        uint8_t bad[kChopperDataSize];
        std::memcpy(bad, data, sizeof(bad));
        const float nan = std::nanf("");
        std::memcpy(bad + offset, &nan, 4);
        boss->HandleMessage(msg::vzChopperData.id, bad, kChopperDataSize, 0);
    }
    uint8_t zero[kChopperDataSize] = {};
    boss->HandleMessage(msg::vzChopperData.id, zero, kChopperDataSize, 0);
    EXPECT_EQ(boss->GetPosition(), (vzVec3{10.0f, 200.0f, 20.0f}));

    // A client never fires by itself, only the host's rockets.
    Run(8.0f);
    EXPECT_EQ(boss->rocketsFired, 0);
    uint8_t rocket[kChopperRocketSize];
    EncodeChopperRocket({{0.0f, 300.0f, 0.0f}, {0.0f, -1.0f, 0.0f}}, rocket);
    boss->HandleMessage(msg::vzChopperRocket.id, rocket, kChopperRocketSize - 1, 0);
    boss->HandleMessage(msg::vzChopperRocket.id, rocket, kChopperRocketSize, 2);
    EXPECT_EQ(boss->rocketsFired, 0);
    boss->HandleMessage(msg::vzChopperRocket.id, rocket, kChopperRocketSize, 0);
    EXPECT_EQ(boss->rocketsFired, 1);
    EXPECT_EQ(Rockets().size(), 1u);
    game->netClientRouter = nullptr;

    // The host takes no pose from the wire.
    EncodeChopperData({{500.0f, 500.0f, 500.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0}, data);
    boss->HandleMessage(msg::vzChopperData.id, data, kChopperDataSize, 0);
    EXPECT_NE(boss->GetPosition(), (vzVec3{500.0f, 500.0f, 500.0f}));
}
