// The remote driver: a car that a peer drives moves only through its owner's input records, and a
// recorded stream of them played into it again gives the same drive exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/drivers/remote_driver.h"
#include "game/vehicles/car_records.h"
#include "tests/game/drivers/city_fixture.h"

namespace {

using citytest::CityTest;

constexpr int32_t kOwner = 3;

// A stream of a person's input: throttle, a weave, a boost, braking and reversing.
std::vector<vzCarInputRecord> Recording() {
    std::vector<vzCarInputRecord> stream;
    for (int32_t i = 0; i < 75 * 8; ++i) {
        const float t = static_cast<float>(i) / 75.0f;
        vzCarInputRecord r;
        r.gear = t < 6.0f ? 1 + static_cast<int32_t>(t / 2.0f) : -1;
        r.throttle = t < 4.5f || t > 6.5f ? 1.0f : 0.0f;
        r.brake = t >= 4.5f && t <= 6.0f ? 0.8f : 0.0f;
        r.steering = 0.6f * std::sin(t * 2.0f);
        r.flags = (t > 1.0f && t < 2.0f ? kCarInputBoost : 0) | kCarInputDirectSteering;
        stream.push_back(r);
    }
    return stream;
}

class RemoteTest : public CityTest {
protected:
    // Plays the stream into a remote-driven car, the owner's frames mixed with another peer's, and
    // returns the poses after every step.
    std::vector<std::pair<vzVec3, vzQuat>> Play(const std::vector<vzCarInputRecord>& stream) {
        vzCar* car = AddCar({-200.0f, 0.0f, -600.0f}, carmath::RotationY(3.14159265f));
        car->ownerPeer = kOwner;
        auto* remote = new vzRemoteDriver();
        remote->SetCar(car);
        remote->AddToGame(0);
        std::vector<std::pair<vzVec3, vzQuat>> poses;
        for (const vzCarInputRecord& r : stream) {
            uint8_t wire[kCarInputSize];
            EncodeCarInput(r, wire);
            car->HandleMessage(msg::vzCarInput.id, wire, kCarInputSize, kOwner);
            vzCarInputRecord other;
            other.throttle = 1.0f;
            other.steering = -1.0f;
            other.gear = 1;
            EncodeCarInput(other, wire);
            car->HandleMessage(msg::vzCarInput.id, wire, kCarInputSize, kOwner + 1);
            game->world.Step(citytest::kStep);
            poses.emplace_back(car->GetPosition(), car->GetOrientation());
        }
        return poses;
    }
};

TEST_F(RemoteTest, ARemoteDriverOwnsAPlayerAndCountsAsAPerson) {
    vzCar* car = AddCar({0.0f, 0.0f, 0.0f});
    auto* remote = new vzRemoteDriver();
    ASSERT_NE(remote->player, nullptr);
    EXPECT_EQ(remote->player->scene, game->container.get());
    EXPECT_EQ(remote->personDriven, 1);
    remote->SetCar(car);
    remote->AddToGame(0);
    EXPECT_EQ(DriverOfCar(car), remote);
    EXPECT_TRUE(CarHooks().personDriven(car));
    // It drives nothing: without input the car stays.
    Run(2.0f);
    EXPECT_LT(Horizontal(car->GetPosition(), {}), 1.0f);
    EXPECT_EQ(car->throttle, 0.0f);
}

TEST_F(RemoteTest, ARecordedInputStreamPlaysBackExactly) {
    const std::vector<vzCarInputRecord> stream = Recording();
    const auto first = Play(stream);
    // The car went somewhere: forward, turning, and back.
    EXPECT_GT(Horizontal(first[75 * 4].first, first[0].first), 200.0f);
    TearDown();
    SetUp();
    const auto second = Play(stream);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        ASSERT_EQ(first[i].first.x, second[i].first.x) << "step " << i;
        ASSERT_EQ(first[i].first.y, second[i].first.y) << "step " << i;
        ASSERT_EQ(first[i].first.z, second[i].first.z) << "step " << i;
        ASSERT_EQ(first[i].second.w, second[i].second.w) << "step " << i;
        ASSERT_EQ(first[i].second.y, second[i].second.y) << "step " << i;
    }
}

}  // namespace
