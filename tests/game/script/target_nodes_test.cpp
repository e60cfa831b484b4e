// The trigger target's answers (alone and carried by a car) and the show model's placements on
// live and dead targets, its reset and old dumps of both.
#include <gtest/gtest.h>

#include "engine/render/model_instance.h"
#include "game/effects/entity_messages.h"
#include "game/script/car_nodes.h"
#include "game/script/target_nodes.h"
#include "tests/game/script/action_fixture.h"

using namespace actiontest;

namespace {
class TargetNodes : public ActionTest {};

// Reads a dump into the scene and looks up its single root by id. The result is null when the dump
// yields no root, several roots, or a root of another type, so callers assert on it before use.
template <class Node>
Node* ReadOne(TestScene& scene, const scripttest::Bytes& b) {
    std::vector<int32_t> roots;
    scripttest::ReadBytes(scene, b.data, roots);
    return roots.size() == 1 ? dynamic_cast<Node*>(scene.Find(roots[0])) : nullptr;
}
}  // namespace

TEST_F(TargetNodes, TargetAnswersLikeAnEntityAloneAndOnACar) {
    TestScene scene;
    auto* root = scripttest::Make<vzStartTrigger>(scene);
    auto* carNode = scripttest::Make<vzCreateCar>(scene);
    carNode->vehicleType = u"Coupe";
    carNode->position = {50.0f, 0.0f, 0.0f};
    auto* free = scripttest::Make<vzTriggerTarget>(scene);
    free->position = {1.0f, 2.0f, 3.0f};
    auto* riding = scripttest::Make<vzTriggerTarget>(scene);
    riding->position = {0.0f, 20.0f, 0.0f};
    // The targets are checked by index after loading, so this order matters: `free` is expected as
    // targets[0] and `riding` as targets[1].
    root->links = {carNode->id, free->id, riding->id};
    Play(scene, root->id, "Targets");
    std::vector<vzTriggerTarget*> targets = All<vzTriggerTarget>();
    ASSERT_EQ(targets.size(), 2u);
    vzScene* container = game->container.get();

    vzTargetMessage answer;
    // Filled in beforehand so that the check below can tell an untouched velocity from one the
    // target overwrote with zero.
    answer.velocity = {7.0f, 0.0f, 0.0f};
    ASSERT_TRUE(SendTargetMessage(container, targets[0]->id, answer));
    EXPECT_EQ(answer.position, (vzVec3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(answer.velocity, (vzVec3{7.0f, 0.0f, 0.0f}));  // left as the asker set it
    EXPECT_EQ(answer.health, 1.0f);
    // Health 1 with a maximum of 0 keeps a bare target from matching the dead case, which is
    // health 0 of a non-zero maximum.
    EXPECT_EQ(answer.maxHealth, 0.0f);
    EXPECT_EQ(answer.weight, 1.0f);
    std::vector<int32_t> own;
    // A target that stands alone names just itself as the trigger target.
    SendGetTriggerTarget(container, targets[0]->id, own);
    EXPECT_EQ(own, (std::vector<int32_t>{targets[0]->id}));

    // Carried by the car: 20 units above it, and the car's own target answer otherwise.
    vzCar* car = All<vzCar>().at(0);
    // The link is made only after loading because it needs the id of the car in the game, not that
    // of the script node. From here on the target's position (0, 20, 0) acts as an offset from the
    // car.
    targets[1]->attached = car->id;
    vzOrientation pose;
    ASSERT_TRUE(QueryOrientation(container, targets[1]->id, pose));
    EXPECT_NEAR(pose.position.x, car->GetPosition().x, 1e-3f);
    EXPECT_NEAR(pose.position.y, car->GetPosition().y + 20.0f, 1e-3f);
    vzTargetMessage carried;
    ASSERT_TRUE(SendTargetMessage(container, targets[1]->id, carried));
    EXPECT_NEAR(carried.position.y, car->GetPosition().y + 20.0f, 1e-3f);
    EXPECT_EQ(carried.health, 1.0f);
    EXPECT_EQ(carried.maxHealth, 0.0f);
}

TEST_F(TargetNodes, ShowModelSkipsDeadTargetsAndResetHidesIt) {
    TestScene scene;
    auto* root = scripttest::Make<vzStartTrigger>(scene);
    auto* a = scripttest::Make<vzCreateCar>(scene);
    auto* b = scripttest::Make<vzCreateCar>(scene);
    a->vehicleType = b->vehicleType = u"Coupe";
    // The 100 units between the cars let the x of a placement show which car it belongs to.
    b->position = {100.0f, 0.0f, 0.0f};
    auto* show = scripttest::Make<vzShowModel>(scene);
    show->position = {0.0f, 30.0f, 0.0f};
    show->targetNodes = {a->id, b->id};
    root->links = {a->id, b->id, show->id};
    Play(scene, root->id, "Show");
    vzShowModel* node = One<vzShowModel>();
    ASSERT_NE(node->model, nullptr);
    std::vector<vzCar*> cars = All<vzCar>();
    ASSERT_EQ(cars.size(), 2u);
    std::vector<vzMatrix> placed = node->Placements();
    ASSERT_EQ(placed.size(), 2u);
    // Row 3 of the matrix holds the translation. The second placement has x = 100 from car b, and
    // its height is the car's own plus the model's offset of 30.
    EXPECT_NEAR(placed[1].m[3][0], 100.0f, 1e-2f);
    EXPECT_NEAR(placed[1].m[3][1], cars[1]->GetPosition().y + 30.0f, 1e-2f);
    // A wrecked car (health 0 of a non-zero maximum) shows nothing.
    cars[0]->health = 0.0f;
    // Only the living car's placement remains; the dead one is left out of the list rather than
    // kept as an empty entry.
    EXPECT_EQ(node->Placements().size(), 1u);
    // Drawing in the game's passes runs without a video driver.
    vzRenderInfo info;
    info.pass = 3;
    // The mask carries the bit of the pass being drawn, here 1 << 3 = 8.
    info.mask = 1u << 3;
    node->HandleMessage(msg::vzRender.id, &info, sizeof(info), 0);
    uint8_t unused = 0;
    node->HandleMessage(msg::vzTriggerReset.id, &unused, 1, 0);
    EXPECT_EQ(node->model, nullptr);
    // Firing the node again after the reset must bring the model back.
    Fire(node);
    EXPECT_NE(node->model, nullptr);
}

TEST_F(TargetNodes, OldDumpsGiveTheTargetNoRotationAndTheModelOneOrNoTarget) {
    TestScene scene;
    scripttest::Bytes target;
    target.Header(1, 14).I(0).U(static_cast<uint32_t>(names::vzTriggerTarget.id));
    // The first three floats are the position. The record carries no rotation, so the node must
    // end up with the default quaternion.
    target.F(1).F(2).F(3).I(1).I(0).T();
    auto* t = ReadOne<vzTriggerTarget>(scene, target);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rotation, vzQuat{});
    EXPECT_EQ(t->position, (vzVec3{1.0f, 2.0f, 3.0f}));

    scripttest::Bytes model;
    model.Header(1, 15).I(0).U(static_cast<uint32_t>(names::vzShowModel.id));
    model.S("Models\\Arrow.VZM").B(0).I(1).I(0);  // a null single target
    model.F(0).F(5).F(0).F(0).F(0).F(0).F(1).T();
    auto* m = ReadOne<vzShowModel>(scene, model);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->targetNodes.empty());
    // With an empty target list the model is still placed once, at its own position, so the height
    // is the 5 from the dump.
    ASSERT_EQ(m->Placements().size(), 1u);
    EXPECT_EQ(m->Placements()[0].m[3][1], 5.0f);
}
