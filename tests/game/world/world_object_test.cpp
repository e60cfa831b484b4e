// Dynamic objects in the world's physics: the attachment chain, what a hit does by behaviour
// kind and by the other geometry's category, the way home once out of range, and the visibility
// answers of hidden, detail and ground-pool objects.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/quad_tree_space.h"
#include "engine/render/camera.h"
#include "game/effects/entity_messages.h"
#include "game/world/world.h"
#include "game/world/world_object.h"
#include "game/world/world_render.h"
#include "tests/support/log_capture.h"

namespace {

// Logs what the chain asks of it.
struct Attached : vzAttachment {
    Attached(std::string name_, bool chain, std::vector<std::string>& log_) : name(std::move(name_)), log(log_) {
        chainable = chain ? 1 : 0;
    }
    void Render() override { log.push_back("render " + name); }
    void Play(const vzVec3& at) override { log.push_back("play " + name + " " + std::to_string(int(at.x))); }
    void Hide() override { log.push_back("hide " + name); }
    std::string name;
    std::vector<std::string>& log;
};

// Takes damage messages.
class Victim : public vzObject {
    VZ_CLASS(Victim, vzObject, kVictimName)
public:
    static constexpr vzRegName kVictimName = MakeRegName("vzTestVictim");
    Victim() { VZ_ON(msg::vzDamageMessage, OnDamage); }
    void OnDamage(vzDamageMessage* d, int32_t size, uint32_t) {
        ASSERT_EQ(size, static_cast<int32_t>(sizeof(vzDamageMessage)));
        hits.push_back(*d);
    }
    std::vector<vzDamageMessage> hits;
};

class DynamicObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.boundsExtents = {1000.0f, 500.0f, 1000.0f};
        render.meshes.resize(1);
        render.meshes[0].centre = {0.0f, 5.0f, 0.0f};
        render.meshes[0].halfExtents = {5.0f, 5.0f, 5.0f};
        render.meshes[0].sizeClass = 3;
        render.MakeDynamicSpace(world.boundsCentre, world.boundsExtents);
        camera.SetFarClip(1200.0f);  // size class 3: 200 units, out of range beyond 250
        camera.Update();
        world.camera = &camera;
    }

    vzDynamicObject* Make(int32_t kind, const vzVec3& at = {}) {
        auto* o = new vzDynamicObject;
        render.AddDynamic(o);
        o->mesh = &render.meshes[0];
        o->kind = kind;
        o->position = at;
        o->UpdatePose();
        o->box->SetHalfExtents({5.05f, 5.05f, 5.05f});
        o->box->SetCategoryBits(12);
        o->PlaceBox();
        render.dynamicSpace->Add(o->box.get());
        return o;
    }
    // A collision of the object with a geometry of these category bits, then the end of the
    // collision pass.
    uint8_t Hit(vzDynamicObject* o, uint32_t category, vzObject* owner = nullptr) {
        const uint8_t accept = Collide(o, category, owner);
        render.AttachPendingBodies();
        return accept;
    }
    uint8_t Collide(vzDynamicObject* o, uint32_t category, vzObject* owner = nullptr) {
        vzGeomSphere other(1.0f);
        other.SetCategoryBits(category);
        other.SetOwner(owner);
        other.SetPosition({500.0f, 0.0f, 500.0f});  // touches nothing else
        vzCollisionData data{o->box.get(), &other, 1};
        o->HandleMessage(msg::vzCollision.id, &data, sizeof(data), 0);
        return data.accept;
    }
    void Update(float h) { render.UpdateDynamicObjects(&h, sizeof(h), 0); }

    vzWorld world{nullptr};
    vzWorldRender& render = world.Renderer();
    vzCamera camera;
};

TEST(AttachmentChain, ChainableFirstInOrderAndOneSoundSetLast) {
    std::vector<std::string> log;
    Attached light1("light1", true, log), light2("light2", true, log), sound("sound", false, log),
        sound2("sound2", false, log);
    auto names = [](const vzDynamicObject& o) {
        std::string all;
        for (vzAttachment* a = o.attachments; a != nullptr; a = a->next) all += static_cast<Attached*>(a)->name + " ";
        return all;
    };
    auto reset = [&] {
        for (Attached* a : {&light1, &light2, &sound, &sound2}) a->next = nullptr;
    };
    struct Case {
        std::vector<Attached*> order;
        const char* chain;
        bool refused;
    };
    const Case cases[] = {
        {{&light1, &sound, &light2}, "light1 light2 sound ", false},
        {{&sound, &light1, &light2}, "light1 light2 sound ", false},
        {{&light1, &light2}, "light1 light2 ", false},
        {{&light1, &sound, &sound2}, "light1 sound ", true},
        {{&sound, &sound2}, "sound ", true},
    };
    for (const Case& c : cases) {
        reset();
        vzDynamicObject object;
        testsupport::FullLogCapture capture;
        for (Attached* a : c.order) object.AddAttachment(a);
        EXPECT_EQ(names(object), c.chain);
        EXPECT_EQ(capture.Has(u"Extension loop not possible!!"), c.refused) << c.chain;
    }
    // A hit hides and plays each, first to last; a visible object renders each.
    reset();
    vzDynamicObject object;
    object.AddAttachment(&sound);
    object.AddAttachment(&light1);
    log.clear();
    object.NotifyHit({7.0f, 0.0f, 0.0f});
    object.NotifyVisible();
    EXPECT_EQ(log, (std::vector<std::string>{"hide light1", "play light1 7", "hide sound", "play sound 7",
                                             "render light1", "render sound"}));
}

TEST_F(DynamicObjectTest, BreakableObjectsMoveOnlyForTheirCategories) {
    struct Case {
        uint32_t category;
        bool moves;
    };
    for (const Case& c : {Case{0x100, false}, Case{0, false}, Case{0x200, true}, Case{0x08, true}, Case{0x40, true},
                          Case{0x80, true}}) {
        vzDynamicObject* o = Make(vzDynamicObject::kBreakableNoGround, {20.0f, 0.0f, 0.0f});
        EXPECT_EQ(Hit(o, c.category), 1) << c.category;
        EXPECT_EQ(o->body != nullptr, c.moves) << c.category;
        if (c.moves) {
            ASSERT_EQ(render.activeObjects.size(), 1u);
            EXPECT_FLOAT_EQ(o->body->GetMass(), 100.0f);
            EXPECT_TRUE(o->body->IsEnabled());
            // The body reads and writes the object's own origin, not the mesh centre.
            EXPECT_FLOAT_EQ(o->GetPosition().x, 20.0f);
            EXPECT_FLOAT_EQ(o->GetPosition().y, 0.0f);
            // A second hit finds the body and changes nothing.
            vzOffsetBody* body = o->body;
            Hit(o, 0x200);
            EXPECT_EQ(o->body, body);
            EXPECT_EQ(render.activeObjects.size(), 1u);
        } else {
            EXPECT_TRUE(render.activeObjects.empty());
        }
        delete o;
        EXPECT_TRUE(render.activeObjects.empty());
    }
}

TEST_F(DynamicObjectTest, AHitSetsItsNeighboursMovingThreeLevelsDeep) {
    // A row of touching boxes: each hit collides its box with the space, waking the next.
    std::vector<vzDynamicObject*> row;
    for (int32_t i = 0; i < 6; ++i) row.push_back(Make(vzDynamicObject::kBreakable, {10.0f * i, 0.0f, 0.0f}));
    Collide(row[0], 0x200);
    // During the pass nothing takes a body (the space is being traversed).
    for (vzDynamicObject* o : row) EXPECT_EQ(o->body, nullptr);
    render.AttachPendingBodies();
    int32_t moving = 0;
    for (vzDynamicObject* o : row) moving += o->body != nullptr ? 1 : 0;
    // The first and three levels below it.
    EXPECT_EQ(moving, 4);
    EXPECT_EQ(render.hitDepth, 0);
    EXPECT_EQ(row[0]->box->flags & vzGeom::Active, 0u);
}

TEST_F(DynamicObjectTest, TouchTimedAndWaterObjects) {
    vzDynamicObject* timed = Make(vzDynamicObject::kTouchTimed);
    EXPECT_EQ(Hit(timed, 0x100), 0);  // every pair rejected
    EXPECT_FLOAT_EQ(timed->touchTimer, 0.0001f);
    Update(0.5f);
    EXPECT_EQ(Hit(timed, 0x100), 0);
    EXPECT_FLOAT_EQ(timed->touchTimer, 0.5001f);  // started once, not restarted
    EXPECT_EQ(render.activeObjects.size(), 1u);
    EXPECT_EQ(timed->body, nullptr);  // it never moves

    vzDynamicObject* water = Make(vzDynamicObject::kWater);
    Victim car;
    EXPECT_EQ(Hit(water, 0x100, &car), 1);  // nothing rejected
    ASSERT_EQ(car.hits.size(), 1u);
    EXPECT_EQ(car.hits[0].source, nullptr);
    EXPECT_FLOAT_EQ(car.hits[0].amount, 5000000.0f);
    EXPECT_EQ(car.hits[0].kind, 4);
    EXPECT_EQ(car.hits[0].force, 1);
    EXPECT_EQ(Hit(water, 0x100, nullptr), 1);  // no owner, no message
    EXPECT_EQ(car.hits.size(), 1u);

    // A game reset stops the timer; the renderer forgets its active list.
    water->HandleMessage(msg::vzGameReset.id, nullptr, 1, 0);
    timed->HandleMessage(msg::vzGameReset.id, nullptr, 1, 0);
    render.HandleMessage(msg::vzGameReset.id, nullptr, 1, 0);
    EXPECT_FLOAT_EQ(timed->touchTimer, 0.0f);
    EXPECT_TRUE(render.activeObjects.empty());
}

TEST_F(DynamicObjectTest, SettledObjectsGoHomeOnceOutOfRange) {
    vzDynamicObject* o = Make(vzDynamicObject::kBreakable, {0.0f, 0.0f, -100.0f});
    Hit(o, 0x200);
    vzOffsetBody* body = o->body;
    ASSERT_NE(body, nullptr);
    // It came to rest 60 units away from home, still within range of the camera.
    body->SetPosition({60.0f, 0.0f, -100.0f});
    for (int32_t i = 0; i < 60; ++i) Update(1.0f / 75.0f);
    EXPECT_FALSE(body->IsEnabled());  // rested after 0.75 s below the speed
    EXPECT_EQ(o->body, body);
    EXPECT_FLOAT_EQ(o->GetPosition().x, 60.0f);
    EXPECT_FLOAT_EQ(o->worldMatrix.m[0][3], 60.0f);  // drawn where it lies (transposed)
    EXPECT_FALSE(o->outOfRange);

    // The camera goes 300 away from home: beyond 1.25 x 200, so home it goes, body to the pool.
    camera.SetPosition({0.0f, 0.0f, 200.0f});
    Update(1.0f / 75.0f);
    EXPECT_EQ(o->body, nullptr);
    EXPECT_TRUE(render.activeObjects.empty());
    ASSERT_EQ(render.bodyPool.size(), 1u);
    EXPECT_EQ(render.bodyPool[0], body);
    EXPECT_FALSE(o->outOfRange);
    EXPECT_FLOAT_EQ(o->GetPosition().x, 0.0f);
    EXPECT_FLOAT_EQ(o->worldMatrix.m[0][3], 0.0f);
    EXPECT_FLOAT_EQ(o->box->GetPosition().z, -100.0f);

    // The next hit reuses the pooled body.
    Hit(o, 0x200);
    EXPECT_EQ(o->body, body);
    EXPECT_TRUE(render.bodyPool.empty());
}

TEST_F(DynamicObjectTest, VisibilityOfHiddenDetailAndGroundPoolObjects) {
    render.materials.resize(1);  // one batch, no shader
    render.meshes[0].parts.push_back({-1, 0, 0, 0, 0, 0});
    vzVisibleSet set;
    vzVisibleSet* previous = CurrentVisibleSet();
    CurrentVisibleSet() = &set;
    camera.SetPosition({});
    camera.Update();  // looking down -z
    struct Case {
        const char* what;
        vzVec3 at;
        int32_t kind;
        uint8_t hidden, detail, groundPool, noWater;
        bool visible;
    };
    const Case cases[] = {
        {"ahead", {0, -5, -100}, 1, 0, 0, 0, 0, true},
        {"behind", {0, -5, 100}, 1, 0, 0, 0, 0, false},
        {"hidden", {0, -5, -100}, 1, 1, 0, 0, 0, false},
        {"hidden static", {0, -5, -100}, 0, 1, 0, 0, 0, false},
        {"detail without hardware", {0, -5, -100}, 0, 0, 1, 0, 0, false},
        {"beside the view", {300, -5, -100}, 2, 0, 0, 0, 0, false},
        {"its ground pool in view", {300, -5, -100}, 2, 0, 0, 1, 0, true},
        {"water without water", {0, -5, -100}, 4, 0, 0, 0, 1, false},
        {"water", {0, -5, -100}, 4, 0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        vzDynamicObject* o = Make(c.kind, c.at);
        o->hidden = c.hidden;
        o->detail = c.detail;
        o->groundPool = c.groundPool;
        vzVisTestInfo query;
        query.camera = &camera;
        query.noWater = c.noWater;
        o->HandleMessage(msg::vzVisTest.id, &query, sizeof(query), 0);
        EXPECT_EQ(query.visible != 0, c.visible) << c.what;
        EXPECT_EQ(query.renderCall == 0, c.visible) << c.what;
        EXPECT_EQ(!set.batches.empty() && !set.batches[0].entries.empty(), c.visible) << c.what;
        ClearVisibleBatches();
        // A moving object occludes less; a hidden one not at all.
        vzOcclusionDataInfo data;
        data.range = -1.0f;
        o->HandleMessage(msg::vzOcclusionData.id, &data, sizeof(data), 0);
        EXPECT_FLOAT_EQ(data.range, c.hidden ? -1.0f : (c.kind == 0 ? 1.0f : 0.3f)) << c.what;
        delete o;
    }
    // Hidden while driving, with a player in a car.
    PlayerModeHook() = [] { return 1; };
    vzDynamicObject* o = Make(1, {0, -5, -100});
    o->hiddenWhileDriving = 1;
    vzVisTestInfo query;
    query.camera = &camera;
    o->HandleMessage(msg::vzVisTest.id, &query, sizeof(query), 0);
    EXPECT_EQ(query.visible, 0);
    PlayerModeHook() = nullptr;
    o->HandleMessage(msg::vzVisTest.id, &query, sizeof(query), 0);
    EXPECT_EQ(query.visible, 1);
    CurrentVisibleSet() = previous;
}

TEST_F(DynamicObjectTest, TheDynamicSpaceIsTestedNearTheCameraOnly) {
    struct Case {
        vzVec3 at;
        bool always;
        uint8_t accept;
    };
    camera.SetPosition({0.0f, 0.0f, 0.0f});
    for (const Case& c : {Case{{1999, 0, 0}, false, 1}, Case{{2001, 0, 0}, false, 0}, Case{{5000, 0, 0}, true, 1}}) {
        vzGeomSphere other(1.0f);
        other.SetPosition(c.at);
        if (c.always) other.flags |= vzGeom::AlwaysTest;
        vzCollisionData data{render.dynamicSpace.get(), &other, 1};
        render.HandleMessage(msg::vzCollisionCull.id, &data, sizeof(data), 0);
        EXPECT_EQ(data.accept, c.accept) << c.at.x;
    }
    // A player's position counts like the camera's.
    PlayerPositionsHook() = [](std::vector<vzVec3>& out) { out.push_back({5000.0f, 0.0f, 0.0f}); };
    vzGeomSphere far(1.0f);
    far.SetPosition({5500.0f, 0.0f, 0.0f});
    vzCollisionData data{render.dynamicSpace.get(), &far, 1};
    render.HandleMessage(msg::vzCollisionCull.id, &data, sizeof(data), 0);
    EXPECT_EQ(data.accept, 1);
    PlayerPositionsHook() = nullptr;
    // A hidden object's pairs are culled.
    vzDynamicObject* o = Make(1);
    o->hidden = 1;
    vzCollisionData pair{o->box.get(), &far, 1};
    o->HandleMessage(msg::vzCollisionCull.id, &pair, sizeof(pair), 0);
    EXPECT_EQ(pair.accept, 0);
}

}  // namespace
