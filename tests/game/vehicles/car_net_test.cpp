// The car's network records: byte layouts, field encodings, the handlers' checks (size, owner,
// values) and a client car following the host's snapshots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/game/vehicles/car_fixture.h"

namespace {

using cartest::CarTest;

TEST(CarRecords, InputRoundTripsLittleEndian) {
    vzCarInputRecord in{0.5f, 0.25f, -1.0f, 1.0f, -1, kCarInputBoost | kCarInputDirectSteering};
    uint8_t wire[kCarInputSize];
    EncodeCarInput(in, wire);
    // 0.5f = 0x3F000000; gear -1 = FF FF FF FF; flags 0x14.
    EXPECT_EQ(wire[3], 0x3F);
    EXPECT_EQ(wire[0], 0x00);
    EXPECT_EQ(wire[16], 0xFF);
    EXPECT_EQ(wire[20], 0x14);
    vzCarInputRecord out;
    EXPECT_TRUE(DecodeCarInput(wire, kCarInputSize, out));
    EXPECT_EQ(std::memcmp(&in, &out, sizeof(in)), 0);
    EXPECT_FALSE(DecodeCarInput(wire, kCarInputSize - 1, out));
    EXPECT_FALSE(DecodeCarInput(nullptr, kCarInputSize, out));
}

TEST(CarRecords, DataRoundTripsAtItsOffsets) {
    vzCarDataRecord in;
    in.position = {1, 2, 3};
    in.rotation = {0, 0.6f, 0, 0.8f};
    in.velocity = {4, 5, 6};
    in.spin = {7, 8, 9};
    in.throttle = 255;
    in.brake = 1;
    in.handbrake = 2;
    in.steering = -127;
    in.gear = -1;
    in.engine = 0x8000 | 3000;
    in.health = 0x7F | 0x80;
    in.boost = 0xFF;
    in.damageShown = 3;
    in.fuelUsed = 4;
    in.place = 16;
    in.ghost = 1;
    uint8_t wire[kCarDataSize];
    EncodeCarData(in, wire);
    EXPECT_EQ(wire[55], 0x81);
    EXPECT_EQ(wire[56], 0xFF);
    EXPECT_EQ(wire[57], 0);
    EXPECT_EQ(wire[58], 3000 & 0xFF);
    EXPECT_EQ(wire[59], 0x80 | (3000 >> 8));
    EXPECT_EQ(wire[60], 0xFF);
    EXPECT_EQ(wire[64], 16);
    EXPECT_EQ(wire[66], 0);
    EXPECT_EQ(wire[67], 0);
    float y;
    std::memcpy(&y, wire + 16, 4);
    EXPECT_EQ(y, 0.6f);
    vzCarDataRecord out;
    EXPECT_TRUE(DecodeCarData(wire, kCarDataSize, out));
    uint8_t again[kCarDataSize];
    EncodeCarData(out, again);
    EXPECT_EQ(std::memcmp(wire, again, kCarDataSize), 0);
    EXPECT_FALSE(DecodeCarData(wire, 67, out));

    vzCarSetWeaponRecord weapon{-1, 1234};
    uint8_t w[kCarSetWeaponSize];
    EncodeCarSetWeapon(weapon, w);
    vzCarSetWeaponRecord back;
    EXPECT_TRUE(DecodeCarSetWeapon(w, kCarSetWeaponSize, back));
    EXPECT_EQ(back.classId, -1);
    EXPECT_EQ(back.handle, 1234);
    EXPECT_FALSE(DecodeCarSetWeapon(w, 7, back));
}

TEST(CarRecords, FieldEncodings) {
    // Health: full with lights; a living car is never sent as 0; a wreck is.
    EXPECT_EQ(EncodeHealthByte(2000.0f, 2000.0f, true), 0xFF);
    EXPECT_EQ(EncodeHealthByte(14.0f, 2000.0f, false), 1);
    EXPECT_EQ(EncodeHealthByte(0.001f, 2000.0f, false), 1);
    EXPECT_EQ(EncodeHealthByte(0.0f, 2000.0f, true), 0x80);
    EXPECT_EQ(EncodeHealthByte(1000.0f, 2000.0f, false), 63);
    // Fuel used: half litres, saturating.
    EXPECT_EQ(EncodeFuelUsedByte(0.0f), 0);
    EXPECT_EQ(EncodeFuelUsedByte(1.2f), 2);
    EXPECT_EQ(EncodeFuelUsedByte(3.0f), 6);
    EXPECT_EQ(EncodeFuelUsedByte(1.0e6f), 255);
    EXPECT_EQ(EncodeFuelUsedByte(std::nanf("")), 0);
    EXPECT_FLOAT_EQ(DecodeFuelUsedByte(6), 3.0f);
    // Units and steering.
    EXPECT_EQ(EncodeUnitByte(0.5f), 127);
    EXPECT_EQ(EncodeUnitByte(2.0f), 255);
    EXPECT_EQ(EncodeUnitByte(-1.0f), 0);
    EXPECT_EQ(EncodeSteeringByte(-1.0f), -127);
    EXPECT_EQ(EncodeSteeringByte(5.0f), 127);
    EXPECT_EQ(EncodeEngineWord(3000.0f, true), 0x8000 | 3000);
    EXPECT_EQ(EncodeEngineWord(std::nanf(""), false), 0);
}

vzCarInputRecord Input(int32_t flags, float throttle = 0.0f, int32_t gear = 1) {
    return vzCarInputRecord{throttle, 0.0f, 0.0f, 0.0f, gear, flags};
}

void SendInput(vzCar* car, const vzCarInputRecord& r, uint32_t peer, int32_t size = kCarInputSize) {
    uint8_t wire[kCarInputSize];
    EncodeCarInput(r, wire);
    car->HandleMessage(msg::vzCarInput.id, wire, size, peer);
}

TEST_F(CarTest, InputIsCheckedClampedAndTakenFromTheOwnerOnly) {
    vzCar* car = AddCar(u"Coupe");
    // Lights toggle once per message with bit 3.
    SendInput(car, Input(kCarInputToggleLights), 0);
    EXPECT_EQ(car->lightsOn, 0);
    SendInput(car, Input(kCarInputToggleLights), 0);
    EXPECT_EQ(car->lightsOn, 1);
    // A short frame is not read.
    SendInput(car, Input(0, 1.0f), 0, kCarInputSize - 1);
    EXPECT_EQ(car->throttle, 0.0f);
    // NaN and huge values are clamped; a gear the car lacks becomes the nearest it has.
    SendInput(car, vzCarInputRecord{std::nanf(""), 7.0f, -9.0f, 0.5f, 99, kCarInputDirectSteering}, 0);
    EXPECT_EQ(car->throttle, 0.0f);
    EXPECT_EQ(car->brake, 1.0f);
    EXPECT_EQ(car->steering, -1.0f);
    EXPECT_EQ(car->gear, car->definition->forwardGears);
    SendInput(car, Input(0, 0.0f, -50), 0);
    EXPECT_EQ(car->gear, -1);
    // An owned car takes network input from its owner only; local input (flags 0) always.
    car->ownerPeer = 5;
    SendInput(car, Input(0, 1.0f), 6);
    EXPECT_EQ(car->throttle, 0.0f);
    SendInput(car, Input(0, 1.0f), 5);
    EXPECT_EQ(car->throttle, 1.0f);
    SendInput(car, Input(0, 0.5f), 0);
    EXPECT_EQ(car->throttle, 0.5f);
    // A car no peer owns (AI, traffic) takes no peer's input; one that refuses input takes none.
    car->ownerPeer = 0;
    SendInput(car, Input(0, 0.25f), 9);
    EXPECT_EQ(car->throttle, 0.5f);
    SendInput(car, Input(0, 0.25f), 0);
    EXPECT_EQ(car->throttle, 0.25f);
    car->acceptsInput = 0;
    SendInput(car, Input(0, 1.0f), 0);
    EXPECT_EQ(car->throttle, 0.25f);
}

TEST_F(CarTest, PlacedCarsMarkTheirNextSixteenSnapshots) {
    vzCar* car = AddCar(u"Coupe");
    std::vector<int32_t> places;
    for (int i = 0; i < 18; ++i) {
        places.push_back(car->BuildSnapshot().place);
        car->SendSnapshot(0);
    }
    for (int i = 0; i < 16; ++i) EXPECT_EQ(places[static_cast<size_t>(i)], 16 - i);
    EXPECT_EQ(places[16], 0);
    EXPECT_EQ(places[17], 0);
}

TEST_F(CarTest, SnapshotsApplyToAClientCar) {
    vzCar* car = AddCar(u"Coupe");
    vzCarDataRecord r = car->BuildSnapshot();
    r.place = 0;
    r.steering = static_cast<int8_t>(0x81);
    r.engine = 0x8000 | 3000;
    r.health = 0x7F | 0x80;
    r.gear = 100;
    car->lightsOn = 0;
    car->ApplySnapshot(r);
    EXPECT_EQ(car->steering, -1.0f);
    EXPECT_EQ(car->rpmTarget, 3000.0f);
    EXPECT_EQ(car->directSteering, 1);
    EXPECT_EQ(car->health, 2000.0f);
    EXPECT_EQ(car->lightsOn, 1);
    EXPECT_EQ(car->gear, car->definition->forwardGears);
    // The local player's car keeps its own lights and controls.
    CarHooks().isLocalPlayerCar = [](const vzCar*) { return true; };
    r.health = 0x7F;
    car->steering = 0.5f;
    car->ApplySnapshot(r);
    EXPECT_EQ(car->lightsOn, 1);
    EXPECT_EQ(car->steering, 0.5f);
    CarHooks().isLocalPlayerCar = nullptr;
    // A record with a non-finite pose is dropped whole.
    const vzVec3 before = car->GetPosition();
    r.position.x = std::nanf("");
    r.health = 10;
    car->ApplySnapshot(r);
    EXPECT_EQ(car->GetPosition(), before);
    EXPECT_EQ(car->health, 2000.0f);
    // A short frame is not read.
    uint8_t wire[kCarDataSize] = {};
    car->HandleMessage(msg::vzCarData.id, wire, kCarDataSize - 1, 0);
    EXPECT_EQ(car->health, 2000.0f);
}

TEST_F(CarTest, AClientCarBroughtBackFromItsWreckByTheHostHasAFullTank) {
    vzCar* host = AddCar(u"Coupe");
    vzCar* client = AddCar(u"Coupe", {400.0f, 0.0f, 0.0f});
    const float full = client->fuelCapacity;
    ASSERT_GT(full, 0.0f);
    // Some fuel burnt on both; the host's snapshots reach the client before and after its wreck.
    host->fuel = client->fuel = 0.5f * full;
    vzCarDataRecord r = host->BuildSnapshot();
    client->ApplySnapshot(r);
    EXPECT_EQ(client->fuel, 0.5f * full) << "a living car's snapshot leaves its tank alone";
    host->Wreck(nullptr, true);
    client->ApplySnapshot(host->BuildSnapshot());
    ASSERT_EQ(client->health, 0.0f);
    ASSERT_EQ(client->fuel, 0.0f);
    // The host's match brings the car back (whole, its tank filled) before the client's own
    // comeback: the snapshot that restores the health fills the client's tank too.
    host->health = host->maxHealth;
    host->fuel = host->fuelCapacity;
    host->Place({0.0f, 0.0f, 0.0f}, {}, {});
    client->ApplySnapshot(host->BuildSnapshot());
    EXPECT_EQ(client->health, client->maxHealth);
    EXPECT_EQ(client->fuel, full);
    // It drives on with it: the tank is what the dial reads.
    client->gear = 1;
    client->throttle = 1.0f;
    Run(1.0f);
    EXPECT_GT(client->fuel, 0.9f * full);
}

TEST_F(CarTest, AnUpsideDownClientCarSnapsToTheHostsRotation) {
    vzCar* car = AddCar(u"Coupe");
    const vzQuat roof = carmath::AxisAngle({0, 0, 1}, 3.14159265f);
    car->body->SetOrientation(roof);
    vzCarDataRecord r = car->BuildSnapshot();
    r.place = 0;
    r.rotation = carmath::RotationY(0.5f);
    car->ApplySnapshot(r);
    const vzQuat q = car->GetOrientation();
    EXPECT_NEAR(std::fabs(q.y), std::sin(0.25f), 1e-4f);
    EXPECT_EQ(car->rotationError, vzQuat{});
}

TEST_F(CarTest, AClientCarFollowsTheHostsSnapshots) {
    vzCar* host = AddCar(u"Coupe");
    vzCar* client = AddCar(u"Coupe", {400.0f, 0.0f, 0.0f});
    Run(1.0f);
    host->gear = 1;
    // The host drives a curve; the client gets a snapshot every 0.05 s (shifted back by 400 so
    // that both share the ground) and corrects towards it in between.
    float worst = 0.0f;
    for (int32_t i = 0; i < 75 * 4; ++i) {
        host->throttle = 1.0f;
        host->steering = i > 100 ? 0.4f : 0.0f;
        if (host->gear > 0) host->gear = host->ChooseGear(0.1f);
        if (i % 4 == 0) {
            vzCarDataRecord r = host->BuildSnapshot();
            r.place = 0;
            r.position.x += 400.0f;
            client->ApplySnapshot(r);
        }
        game->world.Step(cartest::kStep);
        if (i > 150) {
            vzVec3 expected = host->GetPosition();
            expected.x += 400.0f;
            worst = std::max(worst, (client->GetPosition() - expected).Length());
        }
    }
    EXPECT_LT(worst, 30.0f);
    EXPECT_GT(host->GetVelocity().Length(), 100.0f);
    EXPECT_EQ(client->gear, host->gear);
}

TEST_F(CarTest, ASnapshotThatTakesHealthToZeroWrecksTheClientCopy) {
    vzCar* car = AddCar(u"Coupe");
    vzCarDataRecord r = car->BuildSnapshot();
    r.place = 0;
    r.health = 0x80;
    car->ApplySnapshot(r);
    EXPECT_EQ(car->health, 0.0f);
    EXPECT_EQ(LiveExplosions().size(), 1u);
    car->ApplySnapshot(r);
    EXPECT_EQ(LiveExplosions().size(), 1u);
}

}  // namespace
