// A guest that sends the host's own records, or drives what is not its own, through the real
// loopback connection, server router and handlers: the host's cars keep their pose, health,
// horn handle and weapon, the host's weapon does not fire and nothing respawns, while the same
// guest still drives and respawns its own car.
#include <gtest/gtest.h>

#include <vector>

#include "engine/net/net_frame.h"
#include "game/links/install.h"
#include "game/script/target_nodes.h"
#include "game/vehicles/car_records.h"
#include "game/vehicles/car_special.h"
#include "game/weapons/car_weapon.h"
#include "game/weapons/weapon_kinds.h"
#include "tests/game/modes/mp_fixture.h"

using namespace mptest;

namespace {

class HostileGuest : public MatchTest {
protected:
    void SetUp() override {
        MatchTest::SetUp();
        InstallGameLinks(kWeaponLinks);
    }
    void TearDown() override {
        RespawnService() = vzRespawnService{};
        MatchTest::TearDown();
    }
    // Both machines with the same side of the two players, its cars built on the host and
    // mirrored on the guest; answers the side's cars (host's player first).
    std::vector<int32_t> StartMatch(Machine& host, Machine& guest) {
        const std::vector<vzMPSidePlayer> players = {{host.playerId, u"Hosting", u"Coupe"},
                                                     {guest.playerId, u"Joining", u"Coupe"}};
        vzMPCreateCar* sides[2] = {};
        Machine* both[2] = {&host, &guest};
        for (int i = 0; i < 2; ++i) {
            Machine& m = *both[i];
            std::vector<int32_t> spawns;
            for (int32_t k = 0; k < 2; ++k) {
                auto* spawn = Add(m, new vzTriggerTarget());
                spawn->position = {100.0f * static_cast<float>(k + 1), 0.0f, 0.0f};
                spawns.push_back(spawn->id);
            }
            sides[i] = Add(m, new vzMPCreateCar());
            sides[i]->spawnNodes = spawns;
            MakeCurrent(m);
            EXPECT_NE(AddMPSide(0, u"Red", players), nullptr);
        }
        MakeCurrent(host);
        int32_t activator = kMPSideFirstId;
        sides[0]->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
        EXPECT_TRUE(Pump([&] { return sides[1]->createdCars.size() == 2u; }));
        return sides[0]->createdCars;
    }
    vzCar* CarOn(Machine& m, int32_t handle) { return FindCar(m.game->container.get(), handle); }
};

}  // namespace

TEST_F(HostileGuest, HostRecordsAndOthersCarsAreRefusedWhileTheGuestDrivesItsOwn) {
    Machine& host = AddMachine();
    Machine& guest = AddMachine();
    const std::vector<int32_t> cars = StartMatch(host, guest);
    ASSERT_EQ(cars.size(), 2u);
    vzCar* hostCar = CarOn(host, cars[0]);
    vzCar* guestCarOnHost = CarOn(host, cars[1]);
    ASSERT_NE(hostCar, nullptr);
    ASSERT_NE(guestCarOnHost, nullptr);
    EXPECT_EQ(hostCar->ownerPeer, host.playerId);
    EXPECT_EQ(guestCarOnHost->ownerPeer, guest.playerId);

    // The host arms its player's car the ordinary way (the guest hears of it).
    MakeCurrent(host);
    vzCarMiniGun* gun = GiveCarMiniGun(hostCar, 0);
    ASSERT_NE(gun, nullptr);
    ASSERT_EQ(hostCar->weapon, gun);
    // Every respawn may find a place: the test city has no path graph.
    RespawnService().nearestPathNode = [](vzObject*, vzVec3& at) {
        at = {0.0f, 0.0f, 0.0f};
        return 0;
    };
    for (int i = 0; i < 5; ++i) Frame();

    const vzVec3 hostPose = hostCar->GetPosition();
    const float hostHealth = hostCar->health;
    const float guestHealth = guestCarOnHost->health;
    const int32_t hornId = hostCar->horn != nullptr ? hostCar->horn->id : 0;
    const uint8_t hostLights = hostCar->lightsOn;
    const uint8_t guestLights = guestCarOnHost->lightsOn;

    // What a hostile guest sends, each to the host's objects.
    vzCarDataRecord snapshot;
    snapshot.position = {900.0f, 300.0f, -900.0f};
    snapshot.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
    snapshot.health = 0;  // would wreck the car
    snapshot.place = 16;  // would move it at once
    snapshot.ghost = 1;
    uint8_t data[kCarDataSize];
    EncodeCarData(snapshot, data);
    vzCarDataRecord heal = snapshot;
    heal.position = hostPose;
    heal.health = 0x7F;
    uint8_t healData[kCarDataSize];
    EncodeCarData(heal, healData);
    uint8_t init[kCarInitSize];
    WriteInt32LE(init, 777777);
    uint8_t arm[kCarSetWeaponSize];
    WriteInt32LE(arm, names::vzCarRocket.id);
    WriteInt32LE(arm + 4, 888888);
    uint8_t disarm[kCarSetWeaponSize];
    WriteInt32LE(disarm, -1);
    WriteInt32LE(disarm + 4, 0);
    uint8_t drive[kCarInputSize];
    EncodeCarInput(vzCarInputRecord{1.0f, 0.0f, 1.0f, 0.0f, 1, kCarInputToggleLights | kCarInputBoost}, drive);
    uint8_t fire[4];
    WriteInt32LE(fire, 1);
    uint8_t respawnHost[4];
    WriteInt32LE(respawnHost, cars[0]);
    struct Hostile {
        const char* what;
        int32_t target;
        int32_t messageId;
        const uint8_t* payload;
        int32_t size;
    };
    const Hostile hostile[] = {
        {"move and wreck the host's car", cars[0], msg::vzCarData.id, data, kCarDataSize},
        {"move and wreck its own car", cars[1], msg::vzCarData.id, data, kCarDataSize},
        {"heal the host's car", cars[0], msg::vzCarData.id, healData, kCarDataSize},
        {"re-key the host car's horn", cars[0], msg::vzCarInit.id, init, kCarInitSize},
        {"arm the host's car", cars[0], msg::vzCarSetWeapon.id, arm, kCarSetWeaponSize},
        {"arm its own car", cars[1], msg::vzCarSetWeapon.id, arm, kCarSetWeaponSize},
        {"disarm the host's car", cars[0], msg::vzCarSetWeapon.id, disarm, kCarSetWeaponSize},
        {"drive the host's car", cars[0], msg::vzCarInput.id, drive, kCarInputSize},
        {"fire the host's weapon", gun->id, msg::vzCarWeaponFire.id, fire, 4},
        {"respawn the host's car", host.script->id, msg::vzRespawnMessage.id, respawnHost, 4},
    };
    MakeCurrent(guest);
    for (const Hostile& h : hostile) guest.clientRouter->Send(h.target, h.messageId, h.payload, h.size);
    // Then the guest drives its own car (lights toggled) and respawns it: once the host took
    // these, every frame before them was read too.
    guest.clientRouter->Send(cars[1], msg::vzCarInput.id, drive, kCarInputSize);
    uint8_t respawnOwn[4];
    WriteInt32LE(respawnOwn, cars[1]);
    guest.clientRouter->Send(host.script->id, msg::vzRespawnMessage.id, respawnOwn, 4);
    ASSERT_TRUE(Pump([&] { return host.script->respawns == 1; }));
    EXPECT_NE(guestCarOnHost->lightsOn, guestLights);

    MakeCurrent(host);
    EXPECT_LT((hostCar->GetPosition() - hostPose).Length(), 2.0f);
    // (Its own respawn took it to the origin, nowhere near the hostile snapshot's pose.)
    EXPECT_GT((guestCarOnHost->GetPosition() - snapshot.position).Length(), 500.0f);
    EXPECT_LT(guestCarOnHost->GetPosition().y, 100.0f);
    EXPECT_EQ(hostCar->health, hostHealth);
    EXPECT_EQ(guestCarOnHost->health, guestHealth);
    EXPECT_EQ(hostCar->ghost, 0);
    EXPECT_EQ(guestCarOnHost->ghost, 0);
    EXPECT_EQ(hostCar->lightsOn, hostLights);
    EXPECT_EQ(hostCar->throttle, 0.0f);
    ASSERT_NE(hostCar->horn, nullptr);
    EXPECT_EQ(hostCar->horn->id, hornId);
    EXPECT_EQ(host.game->container->Find(777777), nullptr);
    EXPECT_EQ(hostCar->weapon, gun);
    EXPECT_EQ(guestCarOnHost->weapon, nullptr);
    EXPECT_EQ(host.game->container->Find(888888), nullptr);
    EXPECT_EQ(gun->firing, 0);
    EXPECT_EQ(host.script->respawns, 1);
}

// A copy pushed off the host's pose while the host's car rests: the host's car sends its rest
// pose as it falls asleep, and the copy comes to lie exactly on it, asleep or not.
TEST_F(HostileGuest, AGuestsCopyComesToRestOnTheHostsPose) {
    Machine& host = AddMachine();
    Machine& guest = AddMachine();
    const std::vector<int32_t> cars = StartMatch(host, guest);
    ASSERT_EQ(cars.size(), 2u);
    vzCar* hostCar = CarOn(host, cars[0]);
    vzCar* copy = CarOn(guest, cars[0]);
    ASSERT_NE(hostCar, nullptr);
    ASSERT_NE(copy, nullptr);
    // Both settle; then the guest's copy is pushed aside.
    ASSERT_TRUE(Pump([&] { return !hostCar->body->IsEnabled(); }, 1500));
    for (int i = 0; i < 10; ++i) Frame();
    MakeCurrent(guest);
    copy->body->SetPosition(copy->GetPosition() + vzVec3{6.0f, 0.0f, -4.0f});
    // The host's car wakes once (a nudge), falls asleep again and says where it lies.
    MakeCurrent(host);
    hostCar->body->Enable();
    hostCar->body->SetLinearVelocity({0.0f, 0.0f, 20.0f});
    ASSERT_TRUE(Pump([&] { return hostCar->body->IsEnabled(); }, 10));
    ASSERT_TRUE(Pump([&] { return !hostCar->body->IsEnabled(); }, 1500));
    const vzVec3 rest = hostCar->GetPosition();
    // The copy eases towards the rest pose until the gap closes.
    EXPECT_TRUE(Pump([&] { return copy->positionError == vzVec3{}; }, 1500));
    EXPECT_LT((copy->GetPosition() - rest).Length(), 0.02f) << "the copy rests off the host's pose";
    EXPECT_EQ(hostCar->GetPosition(), rest);
}
