// The entity nodes on cars of a loaded mission: hurting the activator's cars or a target node's,
// with a named source and any damage kind, watching deaths, and destroying entities.
#include <gtest/gtest.h>

#include "game/script/car_nodes.h"
#include "game/script/entity_nodes.h"
#include "tests/game/script/action_fixture.h"

using namespace actiontest;

namespace {
class EntityNodes : public ActionTest {
protected:
    // root -> three create-car nodes, each linked to the killed event (which watches their cars);
    // a hurt node aimed at the three; returns the root.
    int32_t Mission(TestScene& scene, int32_t cars) {
        auto* root = scripttest::Make<vzStartTrigger>(scene);
        auto* killed = scripttest::Make<vzEntityKilledEvent>(scene);
        auto* counter = scripttest::Make<vzCountTrigger>(scene);
        counter->maxCount = 1000;
        killed->links = {counter->id};
        killed->countMode = vzEntityKilledEvent::LastDeath;
        auto* hurt = scripttest::Make<vzHurtEntity>(scene);
        hurt->damageKind = -1;
        hurt->damageAmount = 100.0f;
        for (int32_t i = 0; i < cars; ++i) {
            auto* node = scripttest::Make<vzCreateCar>(scene);
            node->vehicleType = u"Coupe";
            node->position = {100.0f * static_cast<float>(i), 0.0f, 0.0f};
            node->links = {killed->id};
            root->links.push_back(node->id);
            hurt->targetNodes.push_back(node->id);
        }
        auto* keep = scripttest::Make<vzDummyTrigger>(scene);
        keep->links = {hurt->id};
        root->links.push_back(keep->id);
        hurt->links.clear();
        return root->id;
    }
    std::vector<vzCar*> Cars() { return All<vzCar>(); }
};
}  // namespace

TEST_F(EntityNodes, HurtDamagesTargetsWithAnyKindAndTheActivatorsCarsWithoutTargets) {
    TestScene scene;
    Play(scene, Mission(scene, 2), "Hurt");
    Run(0.5f);  // the cars settle on their wheels
    // The mission's hurt ran at start with a kind outside the table: unscaled.
    std::vector<vzCar*> cars = Cars();
    ASSERT_EQ(cars.size(), 2u);
    for (vzCar* car : cars) EXPECT_FLOAT_EQ(car->health, 900.0f);
    // Without target nodes: the cars of the node that fired it.
    vzHurtEntity* hurt = One<vzHurtEntity>();
    hurt->targetNodes.clear();
    std::vector<vzCreateCar*> nodes = All<vzCreateCar>();
    Fire(hurt, nodes[1]->id);
    EXPECT_FLOAT_EQ(FindCar(game->container.get(), nodes[0]->createdCars[0])->health, 900.0f);
    EXPECT_FLOAT_EQ(FindCar(game->container.get(), nodes[1]->createdCars[0])->health, 800.0f);
}

TEST_F(EntityNodes, KilledEventWatchingThreeCarsFiresOnceAfterTheLastDeathAndKeepsTheKiller) {
    TestScene scene;
    Play(scene, Mission(scene, 3), "Killed");
    Run(0.5f);
    vzEntityKilledEvent* killed = One<vzEntityKilledEvent>();
    EXPECT_EQ(killed->watched.size(), 3u);
    std::vector<int32_t> none;
    SendGetTriggerTarget(game->container.get(), killed->id, none);
    EXPECT_TRUE(none.empty());
    killed->keptMode = vzEntityKilledEvent::KeepKiller;
    // The source node answers two entities: the second is the damage's source.
    auto* source = new scripttest::Probe();
    game->container->Add(source);
    std::vector<vzCreateCar*> nodes = All<vzCreateCar>();
    source->entities = {nodes[0]->createdCars[0], nodes[1]->createdCars[0]};
    vzHurtEntity* hurt = One<vzHurtEntity>();
    hurt->sourceNode = source->id;
    hurt->damageAmount = 5000.0f;
    hurt->targetNodes = {nodes[2]->id};
    Fire(hurt);
    EXPECT_EQ(One<vzCountTrigger>()->count, 0);
    std::vector<int32_t> kept;
    SendGetTriggerTarget(game->container.get(), killed->id, kept);
    EXPECT_EQ(kept, (std::vector<int32_t>{nodes[1]->createdCars[0]}));
    hurt->targetNodes = {nodes[0]->id, nodes[1]->id};
    Fire(hurt);
    EXPECT_EQ(One<vzCountTrigger>()->count, 1);
    EXPECT_TRUE(killed->watched.empty());
}

TEST_F(EntityNodes, DestroyEntityRemovesWhatItsLinksAnswerWithoutFiringThem) {
    TestScene scene;
    Play(scene, Mission(scene, 2), "Destroy");
    auto* destroy = new vzDestroyEntity();
    game->container->Add(destroy);
    std::vector<vzCreateCar*> nodes = All<vzCreateCar>();
    destroy->links = {nodes[0]->id};
    const int32_t counted = One<vzCountTrigger>()->count;
    Fire(destroy);
    std::vector<vzCar*> cars = Cars();
    ASSERT_EQ(cars.size(), 1u);
    EXPECT_EQ(cars[0]->id, nodes[1]->createdCars[0]);
    EXPECT_EQ(One<vzCountTrigger>()->count, counted);
}
