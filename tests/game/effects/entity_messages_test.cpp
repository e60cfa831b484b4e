// Sending queries and damage by handle: dead handles, unbound messages, the extended damage's
// plain fallback, the damage scale and the receivers' death rule.
#include <gtest/gtest.h>

#include <vector>

#include "game/effects/entity_messages.h"
#include "game/world/game_names.h"
#include "game/world/world.h"
#include "tests/game/script/script_fixture.h"

namespace {

using scripttest::TestScene;

// Binds plain damage (and, when asked, the extended form) and records what arrives.
class PlainVictim : public vzObject {
    VZ_CLASS(PlainVictim, vzObject, kName)
public:
    static constexpr vzRegName kName = MakeRegName("vzTestPlainVictim");
    PlainVictim() {
        VZ_ON(msg::vzDamageMessage, OnDamage);
        VZ_ON(msg::vzOrientation, OnOrientation);
    }
    void OnDamage(vzDamageMessage* d, int32_t size, uint32_t) {
        sizes.push_back(size);
        amounts.push_back(d->amount);
        if (ApplyDamage(health, *d, kDamageClassPeople)) killer = KillerHandle(*d, id);
    }
    void OnOrientation(vzOrientation* o) { o->position = {1, 2, 3}; }

    std::vector<int32_t> sizes;
    std::vector<float> amounts;
    float health = 10.0f;
    int32_t killer = 0;
};

class ExtVictim : public PlainVictim {
    VZ_CLASS(ExtVictim, PlainVictim, kExtName)
public:
    static constexpr vzRegName kExtName = MakeRegName("vzTestExtVictim");
    ExtVictim() { VZ_ON(msg::vzExtDamageMessage, OnExtDamage); }
    void OnExtDamage(vzExtDamageMessage* d, int32_t size, uint32_t flags) {
        hitPoints.push_back(d->hitPoint);
        OnDamage(&d->damage, size, flags);  // hit effects, then the plain handling
    }
    std::vector<vzVec3> hitPoints;
};

class DamageMessages : public ::testing::Test {
protected:
    void SetUp() override { vzWorld world(nullptr); }  // fills the damage-scale table
    TestScene scene;
};

TEST_F(DamageMessages, DeadOrMissingReceiversAnswerZeroAndLeaveTheInitValues) {
    auto* victim = scripttest::Make<PlainVictim>(scene);
    const int32_t gone = victim->id + 1;

    vzOrientation o;
    o.position = {9, 9, 9};
    o.Init();
    EXPECT_EQ(0, QueryOrientation(&scene, 0, o));
    EXPECT_EQ(0, QueryOrientation(nullptr, victim->id, o));
    EXPECT_EQ(0, QueryOrientation(&scene, gone, o));
    EXPECT_EQ(vzOrientation{}.position, o.position);
    EXPECT_EQ(vzQuat{}, o.rotation);
    EXPECT_EQ(1, QueryOrientation(&scene, victim->id, o));
    EXPECT_EQ((vzVec3{1, 2, 3}), o.position);

    // A class that does not bind the target query: 0, and the payload still reads "not a target".
    vzTargetMessage t;
    t.Init();
    EXPECT_EQ(0, SendTargetMessage(&scene, victim->id, t));
    EXPECT_EQ(0.0f, t.weight);
    EXPECT_EQ(0.0f, t.health);
    EXPECT_EQ(1.0f, t.rotation.w);
    vzGetGeometry g;
    EXPECT_EQ(0, QueryGeometry(&scene, victim->id, g));
    EXPECT_EQ(nullptr, g.geometry);
}

TEST_F(DamageMessages, ExtendedDamageReachesEveryReceiverExactlyOnce) {
    auto* plain = scripttest::Make<PlainVictim>(scene);
    auto* ext = scripttest::Make<ExtVictim>(scene);

    vzExtDamageMessage d;
    d.Init(2.0f, kDamageBullet);
    d.hitPoint = {4, 5, 6};
    EXPECT_EQ(1, SendExtDamageMessage(&scene, plain->id, d));
    EXPECT_EQ(1, SendExtDamageMessage(&scene, ext->id, d));
    EXPECT_EQ(0, SendExtDamageMessage(&scene, 0, d));

    // The plain receiver got the same buffer once as plain damage, of the plain payload's size.
    ASSERT_EQ(1u, plain->sizes.size());
    EXPECT_EQ(static_cast<int32_t>(sizeof(vzDamageMessage)), plain->sizes[0]);
    EXPECT_EQ(2.0f, plain->amounts[0]);
    ASSERT_EQ(1u, ext->sizes.size());
    EXPECT_EQ(static_cast<int32_t>(sizeof(vzExtDamageMessage)), ext->sizes[0]);
    EXPECT_EQ((vzVec3{4, 5, 6}), ext->hitPoints[0]);
}

TEST_F(DamageMessages, ScaleByKindAndDeathReportsTheKiller) {
    const struct {
        int32_t kind;
        float amount, left;
    } cases[] = {
        {kDamageFire, 8.0f, 9.0f},       {kDamageBlast, 8.0f, 2.0f},       {kDamageBullet, 8.0f, 2.0f},
        {kDamageBodyImpact, 8.0f, 9.0f}, {kDamageDeadlyPlace, 8.0f, 2.0f},
    };
    for (const auto& c : cases) {
        auto* victim = scripttest::Make<PlainVictim>(scene);
        vzDamageMessage d;
        d.Init(c.amount, c.kind);
        EXPECT_EQ(1, SendDamageMessage(&scene, victim->id, d));
        EXPECT_FLOAT_EQ(c.left, victim->health) << c.kind;
        EXPECT_FLOAT_EQ(c.left, 10.0f - ScaleDamage(c.amount, c.kind, kDamageClassVehicles)) << c.kind;
    }

    // Death: with no source the victim is its own killer; with one, the source. The dead take
    // no further damage and do not die twice.
    auto* lonely = scripttest::Make<PlainVictim>(scene);
    auto* shooter = scripttest::Make<PlainVictim>(scene);
    auto* shot = scripttest::Make<PlainVictim>(scene);
    vzDamageMessage d;
    d.Init(50.0f, kDamageBlast);
    SendDamageMessage(&scene, lonely->id, d);
    EXPECT_EQ(lonely->id, lonely->killer);
    d.source = shooter;
    SendDamageMessage(&scene, shot->id, d);
    EXPECT_EQ(shooter->id, shot->killer);
    const float after = shot->health;
    shot->killer = 0;
    SendDamageMessage(&scene, shot->id, d);
    EXPECT_EQ(after, shot->health);
    EXPECT_EQ(0, shot->killer);
}

TEST(DamagePayloads, PointerCarryingPayloadsNeverGoOnTheWire) {
    // Their size follows the pointer width here; peers may not send them at all.
    for (const vzRegName& name :
         {msg::vzGetGeometry, msg::vzTargetMessage, msg::vzDamageMessage, msg::vzExtDamageMessage}) {
        bool found = false;
        for (const vzGameMessageInfo& info : kGameMessages)
            if (info.name.id == name.id) {
                found = true;
                EXPECT_FALSE(info.wire) << name.text;
            }
        EXPECT_TRUE(found) << name.text;
    }
    // The extended payload starts with the plain one, so a fallback resend reads the same fields.
    vzExtDamageMessage e;
    e.Init(3.0f, kDamageFire);
    e.damage.force = 1;
    const auto* plain = reinterpret_cast<const vzDamageMessage*>(&e);
    EXPECT_EQ(3.0f, plain->amount);
    EXPECT_EQ(1, plain->force);
}

}  // namespace
