// The demo data's taxi mission ("Scripts\TaxiDemo.vzScript") played headless through the script
// game, the human driver on the scripted keyboard and the physics: the taxi at the start for the
// local player, the fares' cash reaching the target ends the run with success and books the money
// in the profile; a wreck pays the repair from the player's money and the run starts again with a
// fresh taxi.
#include "engine/core/language.h"
#include "game/drivers/human_driver.h"
#include "game/links/install.h"
#include "game/script/core_nodes.h"
#include "game/script/script_loader.h"
#include "game/taxi/taxi_nodes.h"
#include "game/vehicles/car_payloads.h"
#include "game/world/entity_camera.h"
#include "tests/game/taxi/taxi_manager_fixture.h"

namespace {

constexpr int32_t kUpKey = 200;

class TaxiMission : public taxitest::TaxiTest {
protected:
    void SetUp() override {
        TaxiTest::SetUp();
        vzLanguages::Instance().FindLanguageFiles();
        vzLanguages::Instance().SelectLanguageByName(u"English");
        RegisterNodeFactories();
        InstallGameLinks(kScriptLinks);  // the game entity reads scripts
        InstallPassengerNodes();
        // The mission's own player choice: the first taxi drives for the local human.
        TaxiManagerHooks() = vzTaxiManagerHooks{};
        entity->LoadScript(u"Scripts\\TaxiDemo.vzScript");
        entity->Start();
    }
    void TearDown() override {
        input.held.clear();
        uint8_t unused = 0;
        game->container->Broadcast(msg::vzTriggerDestroy.id, &unused, 1, 0);
        for (vzCar* car : Live<vzCar>()) {
            if (std::find(cars.begin(), cars.end(), car) == cars.end()) cars.push_back(car);
        }
        TaxiTest::TearDown();
    }
    template <class T>
    std::vector<T*> Live() {
        std::vector<T*> out;
        for (const auto& [key, object] : game->container->Objects())
            if (auto* typed = dynamic_cast<T*>(object)) out.push_back(typed);
        return out;
    }
    void Play(float seconds) {
        const int32_t frames = static_cast<int32_t>(seconds * 75.0f + 0.5f);
        for (int32_t i = 0; i < frames; ++i) RunFrame(cartest::kStep);
    }
    // The player's taxi (the two rivals' cars are the others).
    vzCar* Taxi() {
        EXPECT_EQ(Live<vzCar>().size(), 3u);
        vzPlayer* player = LocalPlayer();
        return player != nullptr ? player->GetCar() : nullptr;
    }
    void Fare(vzCar* taxi, float amount) {
        carmsg::GiveCash cash;
        cash.amount = amount;
        taxi->HandleMessage(msg::vzGiveCash.id, &cash, sizeof(cash), 0);
    }
};

TEST_F(TaxiMission, TheCashTargetEndsTheRunWithSuccessAndBooksTheMoney) {
    vzCar* taxi = Taxi();
    ASSERT_NE(taxi, nullptr);
    EXPECT_NEAR(taxi->GetPosition().x, -180.0f, 1.0f);
    EXPECT_NEAR(taxi->GetPosition().z, -400.0f, 1.0f);
    ASSERT_NE(LocalPlayer(), nullptr);
    EXPECT_EQ(LocalPlayer()->GetCar(), taxi);
    EXPECT_NE(dynamic_cast<vzHumanDriver*>(DriverOfCar(taxi)), nullptr);
    ASSERT_EQ(entity->messages.size(), 1u);
    EXPECT_EQ(entity->messages[0].text, vzString(u"Pick up fares and earn $300!"));
    vzTaxiManager* manager = Live<vzTaxiManager>().at(0);
    vzCountTrigger* done = Live<vzCountTrigger>().at(0);

    // The player drives off along +z.
    input.held = {kUpKey};
    Play(2.0f);
    input.held.clear();
    EXPECT_GT(taxi->GetPosition().z, -380.0f);

    Profile().cash = 50.0f;
    Fare(taxi, 299.0f);
    Play(0.2f);
    EXPECT_EQ(done->count, 0);
    EXPECT_EQ(manager->RunNodes.size(), 1u);
    Fare(taxi, 1.0f);
    Play(0.2f);
    EXPECT_EQ(done->count, 1);
    EXPECT_TRUE(manager->RunNodes.empty());
    EXPECT_FLOAT_EQ(Profile().cash, 350.0f);
    EXPECT_EQ(entity->bannerText, vzString(u"Target reached!"));
    // The centre message's timer runs down once per frame from 1.
    EXPECT_NEAR(entity->bannerScale, 1.0f - 0.2f, 2.0f * cartest::kStep);
    // The run is over: more cash books nothing more.
    Fare(taxi, 500.0f);
    Play(0.2f);
    EXPECT_FLOAT_EQ(Profile().cash, 350.0f);
}

TEST_F(TaxiMission, AWreckPaysTheRepairAndTheRunStartsAgainWithAFreshTaxi) {
    vzCar* taxi = Taxi();
    ASSERT_NE(taxi, nullptr);
    const int32_t oldHandle = taxi->id;
    input.held = {kUpKey};
    Play(1.0f);
    input.held.clear();
    Profile().cash = 1000.0f;
    const int32_t saves = Profile().saveCount;
    taxi->Wreck(nullptr);
    Play(0.1f);

    // 250 + 2 x the 60-unit tank, saved at once.
    EXPECT_FLOAT_EQ(Profile().cash, 630.0f);
    EXPECT_EQ(Profile().saveCount, saves + 1);
    vzCar* fresh = Taxi();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh->id, oldHandle);
    EXPECT_FLOAT_EQ(fresh->health, fresh->maxHealth);
    EXPECT_NEAR(fresh->GetPosition().z, -400.0f, 1.0f);
    ASSERT_NE(LocalPlayer(), nullptr);
    EXPECT_EQ(LocalPlayer()->GetCar(), fresh);
    EXPECT_NE(dynamic_cast<vzHumanDriver*>(DriverOfCar(fresh)), nullptr);
    EXPECT_EQ(game->camera->target, LocalPlayer()->id);
    std::vector<vzTaxiManager*> managers = Live<vzTaxiManager>();
    ASSERT_EQ(managers.size(), 1u);
    EXPECT_EQ(managers[0]->RunNodes.size(), 1u);
    EXPECT_EQ(entity->bannerText, vzString(u"Out of business"));

    // The new taxi drives.
    input.held = {kUpKey};
    Play(1.5f);
    input.held.clear();
    EXPECT_GT(fresh->GetPosition().z, -390.0f);
}

}  // namespace
