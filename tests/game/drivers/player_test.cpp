// The player proxy: forwarding to the body in use, listener moves, death relays, removal with its
// bodies and the dead test.
#include "tests/game/drivers/driver_fixture.h"

namespace {

using drivertest::DriverTest;
using drivertest::Walker;

// Counts the deaths it hears of.
class DeathListener : public vzObject {
    VZ_CLASS(DeathListener, vzObject, kName)
public:
    static constexpr vzRegName kName = MakeRegName("vzTestDeathListener");
    DeathListener() { VZ_ON(msg::vzEntityKilled, OnKilled); }
    void OnKilled(vzEntityKilled* killed) { victims.push_back(killed->victim); }
    std::vector<int32_t> victims;
};

TEST_F(DriverTest, PlayerForwardsPoseQueriesToTheBodyInUseOnly) {
    vzCar* car = AddCar(u"Coupe", {100.0f, 0.0f, 200.0f});
    Walker* walker = AddWalker();
    vzPlayer* player = AddPlayer(car);
    player->SetCharacter(walker->id);

    vzOrientation pose;
    pose.Init();
    EXPECT_EQ(player->HandleMessage(msg::vzOrientation.id, &pose, sizeof(pose), 0), 1);
    EXPECT_NEAR(pose.position.x, 100.0f, 0.01f);
    EXPECT_NEAR(pose.position.z, 200.0f, 0.01f);

    player->inCar = 0;
    pose.Init();
    player->HandleMessage(msg::vzOrientation.id, &pose, sizeof(pose), 0);
    EXPECT_EQ(pose.position.y, 2.0f);

    // A body that left the container: the payload stays as the sender filled it.
    game->container->Delete(walker);
    pose.Init();
    pose.position = {7.0f, 8.0f, 9.0f};
    player->HandleMessage(msg::vzOrientation.id, &pose, sizeof(pose), 0);
    EXPECT_EQ(pose.position.x, 7.0f);
    player->inCar = 1;
    player->car = 987654;  // stale
    player->HandleMessage(msg::vzOrientation.id, &pose, sizeof(pose), 0);
    EXPECT_EQ(pose.position.z, 9.0f);
    vzTargetMessage target;
    target.Init();
    target.weight = 0.25f;
    player->HandleMessage(msg::vzTargetMessage.id, &target, sizeof(target), 0);
    EXPECT_EQ(target.weight, 0.25f);
}

TEST_F(DriverTest, PlayerMovesItsListenerRegistrationBetweenBodies) {
    Walker* first = AddWalker();
    Walker* second = AddWalker();
    vzPlayer* player = AddPlayer(nullptr);
    player->SetCharacter(first->id);
    player->SetCharacter(first->id);  // the same handle: Del, then Add again
    player->SetCharacter(second->id);
    using Entry = std::pair<int32_t, int32_t>;
    const int32_t add = msg::vzAddEntityListener.id, del = msg::vzDelEntityListener.id;
    EXPECT_EQ(first->log,
              (std::vector<Entry>{{add, player->id}, {del, player->id}, {add, player->id}, {del, player->id}}));
    EXPECT_EQ(second->log, (std::vector<Entry>{{add, player->id}}));

    // The car keeps one entry per listener; it drops the player when the player leaves it.
    vzCar* car = AddCar(u"Coupe");
    player->SetCar(car->id);
    player->SetCar(car->id);
    EXPECT_EQ(car->listeners, std::vector<int32_t>{player->id});
    player->SetCar(0);
    EXPECT_TRUE(car->listeners.empty());
}

TEST_F(DriverTest, PlayerRelaysOnlyTheDeathOfTheBodyInUse) {
    vzCar* car = AddCar(u"Coupe");
    Walker* walker = AddWalker();
    vzPlayer* player = AddPlayer(car);
    player->SetCharacter(walker->id);
    auto* listener = new DeathListener;
    game->container->Add(listener);
    int32_t handle = listener->id;
    // Added twice: the player keeps both entries and relays twice.
    player->HandleMessage(msg::vzAddEntityListener.id, &handle, 4, 0);
    player->HandleMessage(msg::vzAddEntityListener.id, &handle, 4, 0);

    vzEntityKilled walkerDied{walker->id, walker->id};
    player->HandleMessage(msg::vzEntityKilled.id, &walkerDied, sizeof(walkerDied), 0);
    EXPECT_TRUE(listener->victims.empty()) << "the character died while the player was in its car";

    vzEntityKilled carDied{0, car->id};
    player->HandleMessage(msg::vzEntityKilled.id, &carDied, sizeof(carDied), 0);
    EXPECT_EQ(listener->victims, (std::vector<int32_t>{car->id, car->id}));

    listener->victims.clear();
    player->HandleMessage(msg::vzDelEntityListener.id, &handle, 4, 0);
    player->inCar = 0;
    player->HandleMessage(msg::vzEntityKilled.id, &carDied, sizeof(carDied), 0);
    player->HandleMessage(msg::vzEntityKilled.id, &walkerDied, sizeof(walkerDied), 0);
    EXPECT_EQ(listener->victims, std::vector<int32_t>{walker->id});
    // A short payload is dropped.
    player->HandleMessage(msg::vzEntityKilled.id, &walkerDied, 4, 0);
    EXPECT_EQ(listener->victims.size(), 1u);
}

TEST_F(DriverTest, RemovingThePlayerRemovesItsCarAndCharacter) {
    vzCar* car = AddCar(u"Coupe");
    Walker* walker = AddWalker();
    vzPlayer* player = AddPlayer(car);
    player->SetCharacter(walker->id);
    const int32_t carId = car->id, walkerId = walker->id;
    Forget(car);
    // Inside a broadcast the deletions wait for its end, then all go.
    game->container->BeginNesting();
    game->container->Delete(player);
    game->container->EndNesting();
    EXPECT_EQ(game->container->Find(carId), nullptr);
    EXPECT_EQ(game->container->Find(walkerId), nullptr);
    // Only the game entity's own proxy is left.
    ASSERT_NE(LocalPlayer(), nullptr);
    EXPECT_EQ(LivePlayers(), std::vector<vzPlayer*>{LocalPlayer()});
}

TEST_F(DriverTest, DeadTestReadsTheBodyInUse) {
    vzCar* car = AddCar(u"Coupe");
    Walker* walker = AddWalker();
    vzPlayer* player = AddPlayer(car);
    player->SetCharacter(walker->id);
    walker->health = 0.0f;
    EXPECT_FALSE(player->IsDead());
    car->health = 0.0f;
    EXPECT_TRUE(player->IsDead());
    player->inCar = 0;
    EXPECT_TRUE(player->IsDead());
    walker->health = 10.0f;
    EXPECT_FALSE(player->IsDead());
    player->SetCharacter(0);
    EXPECT_FALSE(player->IsDead()) << "no body: not dead";
}

}  // namespace
