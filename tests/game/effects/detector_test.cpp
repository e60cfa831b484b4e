// Detectors in the running game: spheres in the game's physics world that watch bodies moved by
// the physics step, report entries and exits once, follow their carrier, expire and survive
// resets as they should; the mission volume trigger places them and its events fire.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/geom.h"
#include "game/effects/detector.h"
#include "tests/game/script/script_fixture.h"
#include "tests/game/world/game_fixture.h"

namespace {

// A ball moved by the physics step (no gravity), answering orientation and geometry.
class Ball : public vzObject {
    VZ_CLASS(Ball, vzObject, kName)
public:
    static constexpr vzRegName kName = MakeRegName("vzTestBall");
    Ball(const vzVec3& at, const vzVec3& velocity) : body(GamePhysics()), geom(2.0f) {
        VZ_ON(msg::vzOrientation, OnOrientation);
        VZ_ON(msg::vzGetGeometry, OnGetGeometry);
        geom.SetOwner(this);
        body.SetGeom(&geom);
        body.DisableGravity();
        body.SetPosition(at);
        body.SetLinearVelocity(velocity);
        body.Enable();
    }
    void OnOrientation(vzOrientation* o) {
        o->position = body.GetPosition();
        o->rotation = body.GetOrientation();
    }
    void OnGetGeometry(vzGetGeometry* g) { g->geometry = &geom; }

    vzBody body;
    vzGeomSphere geom;
};

// Records the reports it gets as (+entity) for entries and (-entity) for exits.
class Listener : public vzObject {
    VZ_CLASS(Listener, vzObject, kName)
public:
    static constexpr vzRegName kName = MakeRegName("vzTestVolumeListener");
    Listener() {
        VZ_ON(msg::vzVolumeEnter, OnEnter);
        VZ_ON(msg::vzVolumeLeave, OnLeave);
    }
    void OnEnter(vzVolumeReport* r) {
        log.push_back(r->entity);
        carriers.push_back(r->attached);
    }
    void OnLeave(vzVolumeReport* r) {
        log.push_back(-r->entity);
        carriers.push_back(r->attached);
    }
    std::vector<int32_t> log;
    std::vector<int32_t> carriers;
};

class Detectors : public gametest::GameTest {
protected:
    template <class T, class... Args>
    T* Add(Args&&... args) {
        auto* object = new T(std::forward<Args>(args)...);
        game->container->Add(object);
        return object;
    }
    vzEntityDetector* Detect(int32_t attached, const vzVec3& at, float radius, uint8_t destroyWith,
                             const std::vector<int32_t>& watched, Listener* listener) {
        auto* detector = new vzEntityDetector(attached, at, radius, destroyWith, watched);
        detector->listener = listener->id;
        game->container->Add(detector);
        return detector;
    }
    bool Alive(int32_t handle) { return game->container->Find(handle) != nullptr; }
    void RunSeconds(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 75.0f + 0.5f); ++i) RunFrame(1.0f / 75.0f);
    }
};

TEST_F(Detectors, FirstTestReportsEveryoneThenOnlyCrossings) {
    auto* listener = Add<Listener>();
    auto* inside = Add<Ball>(vzVec3{0, 0, 0}, vzVec3{});
    auto* outside = Add<Ball>(vzVec3{100, 0, 0}, vzVec3{});
    Detect(0, {0, 0, 0}, 10.0f, 0, {inside->id, outside->id}, listener);

    RunFrame(1.0f / 75.0f);
    EXPECT_EQ(listener->log, (std::vector<int32_t>{inside->id, -outside->id}));
    RunSeconds(0.5f);
    EXPECT_EQ(listener->log.size(), 2u);  // nothing moved: silence

    // The physics step carries the outer ball through the sphere: one entry, one exit.
    outside->body.SetLinearVelocity({-100, 0, 0});
    RunSeconds(2.0f);
    EXPECT_EQ(listener->log, (std::vector<int32_t>{inside->id, -outside->id, outside->id, -outside->id}));

    // A watched entity that goes is dropped without a report.
    game->container->Delete(inside);
    RunSeconds(0.1f);
    EXPECT_EQ(listener->log.size(), 4u);
}

TEST_F(Detectors, CarriedDetectorFollowsThenDetachesOrGoesWithItsCarrier) {
    auto* listener = Add<Listener>();
    auto* carrier = Add<Ball>(vzVec3{0, 0, 0}, vzVec3{50, 0, 0});
    auto* target = Add<Ball>(vzVec3{100, 0, 0}, vzVec3{});
    auto* stays = Detect(carrier->id, {0, 0, 5}, 10.0f, 0, {target->id}, listener);
    auto* goes = Detect(carrier->id, {0, 0, 0}, 1.0f, 1, {}, listener);
    const int32_t goesId = goes->id;

    RunFrame(1.0f / 75.0f);
    EXPECT_EQ(listener->log, (std::vector<int32_t>{-target->id}));
    // The carrier reaches the target at 50 units a second; the report names the carrier.
    RunSeconds(2.0f);
    ASSERT_EQ(listener->log.size(), 2u);
    EXPECT_EQ(listener->log[1], target->id);
    EXPECT_EQ(listener->carriers[1], carrier->id);
    vzOrientation where;
    ASSERT_EQ(1, QueryOrientation(game->container.get(), stays->id, where));
    EXPECT_NEAR(where.position.z, 5.0f, 1e-3f);  // the offset in the carrier's frame

    // The carrier goes: one detector stays where it was and keeps reporting, the other goes too.
    const vzVec3 last = where.position;
    game->container->Delete(carrier);
    RunSeconds(0.1f);
    EXPECT_FALSE(Alive(goesId));
    ASSERT_TRUE(Alive(stays->id));
    EXPECT_EQ(0, stays->attached);
    target->body.SetLinearVelocity({100, 0, 0});
    RunSeconds(1.0f);
    ASSERT_EQ(listener->log.size(), 3u);
    EXPECT_EQ(listener->log[2], -target->id);
    EXPECT_EQ(listener->carriers[2], 0);
    QueryOrientation(game->container.get(), stays->id, where);
    EXPECT_NEAR(where.position.x, last.x, 1e-3f);
}

TEST_F(Detectors, LifetimesAndResets) {
    vzDetector* timed = CreateDetector({1, 2, 3}, 50.0f, 0x2010, 0x1000, 10.0f);
    ASSERT_NE(timed, nullptr);
    const int32_t timedId = timed->id;
    EXPECT_EQ(timed->sphere.GetRadius(), 50.0f);
    EXPECT_EQ(timed->sphere.GetCategoryBits(), 0x2010u);
    EXPECT_EQ(timed->sphere.GetCollideBits(), 0x1000u);
    EXPECT_EQ(timed->sphere.GetWorld(), GamePhysics());
    RunSeconds(9.9f);
    EXPECT_TRUE(Alive(timedId));
    RunSeconds(0.2f);
    EXPECT_FALSE(Alive(timedId));

    // A member-style detector (no lifetime) survives a reset; a timed one and an entity
    // detector do not.
    auto* member = Add<vzDetector>();
    vzDetector* timed2 = CreateDetector({}, 1.0f, 0, 0, 10.0f);
    auto* listener = Add<Listener>();
    vzEntityDetector* active = Detect(0, {}, 1.0f, 0, {}, listener);
    const int32_t timed2Id = timed2->id, activeId = active->id;
    game->Reset();
    EXPECT_TRUE(Alive(member->id));
    EXPECT_FALSE(Alive(timed2Id));
    EXPECT_FALSE(Alive(activeId));
}

TEST_F(Detectors, AnswersAsANonTarget) {
    auto* listener = Add<Listener>();
    vzEntityDetector* d = Detect(0, {4, 5, 6}, 3.0f, 0, {}, listener);
    vzTargetMessage t;
    t.Init();
    EXPECT_EQ(1, SendTargetMessage(game->container.get(), d->id, t));
    EXPECT_EQ(t.health, 1.0f);
    EXPECT_EQ(t.maxHealth, 0.0f);
    EXPECT_EQ(t.weight, 0.0f);
    EXPECT_EQ(t.geometry, d->sphere.get());
    EXPECT_EQ(t.position, (vzVec3{4, 5, 6}));
    vzGetGeometry g;
    EXPECT_EQ(1, QueryGeometry(game->container.get(), d->id, g));
    EXPECT_EQ(g.geometry, d->sphere.get());
}

// The mission's volume trigger places detectors when fired; a ball rolling in fires its enter
// event, whose links run.
TEST_F(Detectors, VolumeTriggerPlacesDetectorsThatFireItsEvents) {
    auto& scene = *game->container;
    auto* ball = Add<Ball>(vzVec3{60, 0, 0}, vzVec3{});
    auto* source = scripttest::Make<scripttest::Probe>(scene);
    source->entities = {ball->id};
    auto* volume = scripttest::Make<vzVolumeTrigger>(scene);
    volume->radius = 20.0f;
    auto* enter = scripttest::Make<vzEnterEvent>(scene);
    auto* leave = scripttest::Make<vzLeaveEvent>(scene);
    auto* entered = scripttest::Make<scripttest::Probe>(scene);
    auto* left = scripttest::Make<scripttest::Probe>(scene);
    enter->links = {entered->id};
    leave->links = {left->id};
    volume->enterLinks = {enter->id};
    volume->leaveLinks = {leave->id};

    int32_t activator = source->id;
    volume->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
    ASSERT_EQ(volume->detectors.size(), 1u);
    RunFrame(1.0f / 75.0f);
    EXPECT_EQ(left->triggers, 1);  // first test: outside
    EXPECT_EQ(entered->triggers, 0);
    ball->body.SetLinearVelocity({-60, 0, 0});
    RunSeconds(1.0f);
    EXPECT_EQ(entered->triggers, 1);
    EXPECT_EQ(enter->kept, ball->id);

    // A subject that answers carries a detector; one that answers nothing places none.
    auto* carrier = Add<Ball>(vzVec3{0, 50, 0}, vzVec3{});
    auto* carrierSource = scripttest::Make<scripttest::Probe>(scene);
    carrierSource->entities = {carrier->id};
    auto* empty = scripttest::Make<scripttest::Probe>(scene);
    volume->subjectSources = {carrierSource->id, empty->id};
    volume->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
    ASSERT_EQ(volume->detectors.size(), 2u);
    auto* carried = static_cast<vzEntityDetector*>(scene.Find(volume->detectors[1]));
    EXPECT_EQ(carried->attached, carrier->id);

    // Dead detectors leave the volume's answer.
    scene.Delete(carried);
    std::vector<int32_t> targets;
    SendGetTriggerTarget(&scene, volume->id, targets);
    EXPECT_EQ(targets.size(), 1u);
}

}  // namespace
