// The drop-off, the taxi event relay and the passenger nodes' mission-file layout: fare scaling,
// visibility through the passengers (and the pad in the picture the real driver draws), event
// nodes in link order, and old data versions.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/core/resource_set.h"
#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/d3d9_video_testing.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"
#include "engine/render/texture_manager.h"
#include "engine/render/skeleton.h"
#include "game/links/install.h"
#include "game/script/script_loader.h"
#include "game/taxi/rival_taxi.h"
#include "game/vehicles/car_payloads.h"
#include "game/world/visibility_grid.h"
#include "game/world/entity_camera.h"
#include "tests/game/taxi/passenger_fixture.h"
#include "tests/support/demo_data.h"
#include "tests/support/dump_round_trip.h"
#include "tests/support/headless_window.h"
#include "tests/support/video_device.h"

namespace {

using passengertest::Probe;
using passengertest::TaxiTest;
using testsupport::DumpScene;
using testsupport::RoundTripDump;

// Records the order in which several probes fire.
class Ordered : public vzTrigger {
    VZ_CLASS(Ordered, vzTrigger, kName)
public:
    static constexpr vzRegName kName = MakeRegName("vzTestTaxiOrdered");
    void Trigger(int32_t) override { log->push_back(tag); }
    std::vector<int32_t>* log = nullptr;
    int32_t tag = 0;
};

TEST_F(TaxiTest, FareScaleZeroPaysNothingButTheRideIsRated) {
    vzCar* car = PlayerCar({0.0f, 0.0f, 0.0f});
    vzDropoff* drop = Dropoff({0.0f, 0.0f, -2000.0f}, 0.0f);
    vzCreatePassenger* node = Creator({300.0f, 0.0f, 0.0f}, drop);
    Probe* good = Listen(node, kEventPlayerDeliver0);
    vzPassenger* p = Spawn(node);
    ASSERT_NE(p, nullptr);
    Send(p, msg::vzPassengerEnter.id, car->id);
    Send(p, msg::vzPassengerLeave.id, kLeaveArrived);
    EXPECT_EQ(car->cash, 0);
    EXPECT_EQ(good->activators, std::vector<int32_t>{p->id});
    // A scale of 2 doubles what reaches the payee; a payee that is gone gets nothing.
    drop->fareScale = 2.0f;
    carmsg::GiveCash give{40.0f, car->id};
    drop->HandleMessage(msg::vzGiveCash.id, &give, static_cast<int32_t>(sizeof(give)), 0);
    EXPECT_EQ(car->cash, 80);
    give.payee = 999999;
    drop->HandleMessage(msg::vzGiveCash.id, &give, static_cast<int32_t>(sizeof(give)), 0);
    EXPECT_EQ(car->cash, 80);
}

TEST_F(TaxiTest, DropoffShowsItselfOnlyForAPassengerThatWantsIt) {
    vzCar* car = PlayerCar({0.0f, 0.0f, 0.0f});
    vzCar* rival = AddCar(u"Coupe", {0.0f, 0.0f, 3000.0f});
    vzDropoff* drop = Dropoff({0.0f, 0.0f, -300.0f});  // ahead of a default camera
    vzCamera camera;
    camera.SetDefaults();
    camera.Update();
    auto ask = [&] {
        vzVisTestInfo info;
        info.camera = &camera;
        info.visible = 7;
        drop->HandleMessage(msg::vzVisTest.id, &info, static_cast<int32_t>(sizeof(info)), 0);
        return info.visible;
    };
    // Never triggered: no model, nothing drawn even for a passenger in the player's car.
    vzPassenger* mine = Spawn(Creator({300.0f, 0.0f, 0.0f}, nullptr));
    ASSERT_NE(mine, nullptr);
    mine->destination = drop->id;
    drop->passengers.push_back(mine->id);
    Send(mine, msg::vzPassengerEnter.id, car->id);
    EXPECT_EQ(ask(), 0);
    // Triggered: the first passenger that wants it decides; one riding a rival's car while the
    // player's car is full does not.
    int32_t activator = 0;
    drop->HandleMessage(msg::vzTriggerMessage.id, &activator, 4, 0);
    ASSERT_NE(drop->model, nullptr);
    vzPassenger* other = Spawn(Creator({300.0f, 0.0f, 100.0f}, drop));
    ASSERT_NE(other, nullptr);
    Send(other, msg::vzPassengerEnter.id, rival->id);
    drop->passengers = {other->id, mine->id};
    EXPECT_EQ(ask(), 1) << "in view of the camera";
    drop->position = {0.0f, 0.0f, 300.0f};
    EXPECT_EQ(ask(), 0) << "behind the camera";
    // No passenger that wants it: not visible.
    drop->passengers = {other->id};
    drop->position = {0.0f, 0.0f, -300.0f};
    EXPECT_EQ(ask(), 0);
}

// The drop-off drawn on the real driver, as the game's view asks for it: the world's visibility
// test with the game's camera, then every pass of the pad's model, read back.
constexpr int kDropoffPictureSize = 64;

class DropoffPicture : public testsupport::HeadlessWindowTest<kDropoffPictureSize, kDropoffPictureSize, TaxiTest> {
protected:
    static constexpr int kSize = kDropoffPictureSize;
    void SetUp() override {
        FileSources::Instance().Reset(QZ_DEMO_DATA);
        RegisterTextureLoaders();
        ASSERT_TRUE(testsupport::StartVideoOnWindow(video, window_, kSize, kSize));
        SetMeshVideo(&video);
        testsupport::AddFolderOnce(ShaderResources(), u"Shaders");
        testsupport::AddFolderOnce(TextureResources(), u"Textures");
        TaxiTest::SetUp();
        target.reset(testsupport::CreatePictureTarget(video, kSize, kSize));
        ASSERT_NE(target, nullptr);
        // White ambient light only.
        vzWorld& world = game->world;
        world.SetValue(world.Declare(u"LightDir", kShaderVarBytes, false), lightDir, 12);
        world.SetValue(world.Declare(u"LightDiffuse", kShaderVarBytes, false), black, 16);
        world.SetValue(world.Declare(u"LightAmbient", kShaderVarBytes, false), white, 16);
        // The game's camera, 120 above the ground and 100 back, looking down at the origin.
        gameCamera = game->camera;
        game->camera = &camera;
        camera.SetViewport({0, 0, kSize, kSize});
        camera.SetPosition({0.0f, 120.0f, 100.0f});
        camera.orientation.RotateAxisAngle(vzVec3{1.0f, 0.0f, 0.0f}, 0.87f);
        camera.vzCamera::Update();
    }
    void TearDown() override {
        if (game) game->camera = gameCamera;  // the game deletes its own camera, not this one
        target.reset();
        TaxiTest::TearDown();
        SetMeshVideo(nullptr);
    }

    // The lit pixels of a frame: the world's visibility test with the game's camera, then, when
    // the drop-off answers visible, its render message in every pass, over black.
    int LitPixels(vzDropoff* drop) {
        vzVisTestInfo vis;
        vis.camera = &camera;
        drop->HandleMessage(msg::vzVisTest.id, &vis, static_cast<int32_t>(sizeof(vis)), 0);
        const bool listed = vis.visible != 0;  // the world draws only what answers visible
        game->world.SetViewProjection(&camera);
        video.BeginScene();
        video.PushRenderTarget(target.get());
        video.Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, vzColour{0, 0, 0, 1}, 1.0f, 0);
        for (int32_t pass = 0; pass < 32 && listed; ++pass) {
            vzRenderInfo info;
            info.camera = &camera;
            info.pass = pass;
            info.mask = 1u << pass;
            drop->HandleMessage(msg::vzRender.id, &info, static_cast<int32_t>(sizeof(info)), 0);
        }
        video.PopRenderTarget();
        video.EndScene();
        EXPECT_TRUE(video.ReadRenderTarget(target.get(), pixels));
        int lit = 0;
        for (int32_t p : pixels) lit += (p & 0xFFFFFF) != 0 ? 1 : 0;
        return lit;
    }

    D3D9Video video;
    std::unique_ptr<vzTexture> target;
    std::vector<int32_t> pixels;
    vzEntityCamera camera;
    vzEntityCamera* gameCamera = nullptr;
    float lightDir[3] = {0, 0, 1};
    float black[4] = {0, 0, 0, 0};
    float white[4] = {1, 1, 1, 1};
};

TEST_F(DropoffPicture, ThePadShowsWhileAPassengerInThePlayersCarWantsIt) {
    vzCar* car = PlayerCar({300.0f, 0.0f, 0.0f});
    vzDropoff* drop = Dropoff({0.0f, 0.0f, 0.0f});
    int32_t activator = 0;
    drop->HandleMessage(msg::vzTriggerMessage.id, &activator, 4, 0);
    ASSERT_NE(drop->model, nullptr);
    vzPassenger* rider = Spawn(Creator({300.0f, 0.0f, 30.0f}, drop));
    ASSERT_NE(rider, nullptr);
    drop->passengers.push_back(rider->id);
    EXPECT_EQ(LitPixels(drop), 0) << "no passenger in the car yet";
    Send(rider, msg::vzPassengerEnter.id, car->id);
    EXPECT_GT(LitPixels(drop), 40) << "the pad in the middle of the view";
    const vzIntPoint middle = camera.Project(vzVec3{0.0f, 1.0f, 0.0f}).ToPoint();
    EXPECT_NE(pixels[static_cast<size_t>(middle.y * kSize + middle.x)] & 0xFFFFFF, 0) << "where the drop-off stands";
    // Out of the game's view, the pad is not drawn (the world asks every frame).
    drop->position = {0.0f, 0.0f, 400.0f};
    EXPECT_EQ(LitPixels(drop), 0);
    drop->position = {};
    EXPECT_GT(LitPixels(drop), 40);
    // The passenger gone from the list: no pad.
    drop->passengers.clear();
    EXPECT_EQ(LitPixels(drop), 0);
}

// The passenger's own visibility: in view, behind, and beyond 3000 units (answer left alone).
TEST_F(TaxiTest, PassengerVisibilityByDistanceAndView) {
    vzDropoff* drop = Dropoff({0.0f, 0.0f, -2000.0f});
    vzCamera camera;
    camera.SetDefaults();
    camera.Update();
    struct Case {
        vzVec3 at;
        uint8_t answer;
    } const cases[] = {{{0.0f, 0.0f, -300.0f}, 1}, {{0.0f, 0.0f, 300.0f}, 0}, {{0.0f, 0.0f, -5000.0f}, 7}};
    for (const Case& c : cases) {
        vzPassenger* p = Spawn(Creator(c.at, drop));
        ASSERT_NE(p, nullptr);
        vzVisTestInfo info;
        info.camera = &camera;
        info.visible = 7;
        p->HandleMessage(msg::vzVisTest.id, &info, static_cast<int32_t>(sizeof(info)), 0);
        EXPECT_EQ(info.visible, c.answer) << c.at.z;
    }
}

// The node markers of the mission editor's view: each node makes its model on the first draw.
TEST_F(TaxiTest, NodeMarkersMakeTheirModelsOnFirstDraw) {
    vzDropoff* drop = Dropoff({0.0f, 0.0f, -300.0f});
    vzCreatePassenger* node = Creator({0.0f, 0.0f, 0.0f}, drop);
    vzRenderInfo info;
    info.pass = 2;
    info.mask = 1u << 2;
    EXPECT_EQ(drop->model, nullptr);
    drop->HandleMessage(msg::vzTriggerRender.id, &info, static_cast<int32_t>(sizeof(info)), 0);
    node->HandleMessage(msg::vzTriggerRender.id, &info, static_cast<int32_t>(sizeof(info)), 0);
    EXPECT_NE(drop->model, nullptr);
    EXPECT_EQ(drop->hudTexture, nullptr) << "the icon comes with the first trigger only";
    ASSERT_NE(node->editorBody, nullptr);
    EXPECT_TRUE(node->editorBody->IsLoaded());
}

TEST_F(TaxiTest, TaxiEventsRelayInLinkOrderUnlessDisabled) {
    vzCar* car = PlayerCar({0.0f, 0.0f, 0.0f});
    vzDropoff* drop = Dropoff({0.0f, 0.0f, -2000.0f});
    vzCreatePassenger* node = Creator({300.0f, 0.0f, 0.0f}, drop);
    std::vector<int32_t> log;
    vzTaxiEvent* events[2];
    for (int32_t tag = 1; tag <= 2; ++tag) {
        auto* event = Add(new vzTaxiEvent);
        event->EventType = kEventPlayerPickup;
        auto* ordered = Add(new Ordered);
        ordered->log = &log;
        ordered->tag = tag;
        event->links.push_back(ordered->id);
        node->links.push_back(event->id);
        events[tag - 1] = event;
    }
    vzPassenger* p = Spawn(node);
    ASSERT_NE(p, nullptr);
    Send(p, msg::vzPassengerEnter.id, car->id);
    EXPECT_EQ(log, (std::vector<int32_t>{1, 2}));
    // Disabled, the first swallows the event; enabled again it relays the next one.
    events[0]->HandleMessage(msg::vzTriggerDisable.id, nullptr, 0, 0);
    log.clear();
    EXPECT_TRUE(p->FireEvent(p->events.entries[kEventPlayerPickup], true, false));
    EXPECT_EQ(log, std::vector<int32_t>{2});
    events[0]->HandleMessage(msg::vzTriggerEnable.id, nullptr, 0, 0);
    log.clear();
    p->FireEvent(p->events.entries[kEventPlayerPickup], true, false);
    EXPECT_EQ(log, (std::vector<int32_t>{1, 2}));
}

// A creator as data version 35 wrote it: no skin number and no Start entry.
class OldCreator : public vzTrigger {
    VZ_CLASS(OldCreator, vzTrigger, names::vzCreatePassenger)
public:
    void SaveFields(vzSerialWriter& w) override {
        w.WriteVec3({1, 2, 3});
        w.WriteQuat({0, 0, 0, 1});
        w.WriteString(u"PedDemo");
        w.WriteByte(1);
        for (float f : {10.0f, 20.0f, 30.0f, 40.0f}) w.WriteFloat(f);
        for (int32_t i = 1; i < kPassengerEventCount; ++i) {
            w.WriteInt(5000 + i);
            w.WriteString(u"Old*.WAV");
        }
        w.WriteFloat(1.5f);
        w.WriteFloat(0.5f);
        w.WriteObjectRef(0);
    }
};

TEST(PassengerNodeDumps, ReadBackAcrossDataVersions) {
    InstallPassengerNodes();
    RegisterNodeFactories();
    InstallGameLinks(kScriptLinks);  // the game entity reads scripts
    struct Case {
        int32_t version;
        int32_t skin;
        int32_t firstMessage;  // -1: the default variant of the Start message
    } const cases[] = {{35, 0, -1}, {40, -3, 777}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        DumpScene source;
        std::vector<int32_t> roots;
        if (c.version < 36) {
            auto* old = new OldCreator;
            source.Add(old);
            roots.push_back(old->id);
        } else {
            auto* node = new vzCreatePassenger;
            source.Add(node);
            auto* drop = new vzDropoff;
            source.Add(drop);
            drop->name = 99200;
            drop->fareScale = 0.5f;
            drop->modelName = u"Models\\Pad.VZM";
            auto* fail = new vzTaxiEvent;
            source.Add(fail);
            fail->EventType = kEventFailedMad;
            drop->failureTargets = {fail->id};
            node->position = {1, 2, 3};
            node->pedestrianType = u"PedDemo";
            node->skin = -3;
            node->autoCalculate = 1;
            node->minTime = 10.0f;
            node->maxTime = 20.0f;
            node->minFare = 30.0f;
            node->maxFare = 40.0f;
            node->happiness = 1.5f;
            node->happinessScale = 0.5f;
            node->events.entries[0].message = 777;
            for (int32_t i = 1; i < kPassengerEventCount; ++i) node->events.entries[i].message = 5000 + i;
            node->destinationSource = drop->id;
            roots.push_back(node->id);
        }
        DumpScene target;
        const std::vector<int32_t> loaded = RoundTripDump(source, roots, c.version, target);
        ASSERT_EQ(loaded.size(), 1u);
        auto* node = dynamic_cast<vzCreatePassenger*>(target.Find(loaded[0]));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->position, (vzVec3{1, 2, 3}));
        EXPECT_EQ(node->pedestrianType, u"PedDemo");
        EXPECT_EQ(node->skin, c.skin);
        EXPECT_EQ(node->autoCalculate, 1);
        EXPECT_FLOAT_EQ(node->maxFare, 40.0f);
        EXPECT_FLOAT_EQ(node->happinessScale, 0.5f);
        if (c.firstMessage == -1) {
            EXPECT_GE(node->events.entries[0].message, 90000);
            EXPECT_LT(node->events.entries[0].message, 90010);
            EXPECT_EQ(node->events.entries[0].soundPattern, u"Passenger_Start*.WAV");
        } else {
            EXPECT_EQ(node->events.entries[0].message, c.firstMessage);
        }
        for (int32_t i = 1; i < kPassengerEventCount; ++i) EXPECT_EQ(node->events.entries[i].message, 5000 + i);
        if (c.version >= 36) {
            auto* drop = dynamic_cast<vzDropoff*>(target.Find(node->destinationSource));
            ASSERT_NE(drop, nullptr);
            EXPECT_EQ(drop->name, 99200);
            EXPECT_FLOAT_EQ(drop->fareScale, 0.5f);
            EXPECT_EQ(drop->modelName, u"Models\\Pad.VZM");
            ASSERT_EQ(drop->failureTargets.size(), 1u);
            auto* fail = dynamic_cast<vzTaxiEvent*>(target.Find(drop->failureTargets[0]));
            ASSERT_NE(fail, nullptr);
            EXPECT_EQ(fail->EventType, kEventFailedMad);
        }
    }
}

// The taxi driver node: NoPassengers is in dumps from data version 40 on only.
class OldTaxiDriverNode : public vzTrigger {
    VZ_CLASS(OldTaxiDriverNode, vzTrigger, names::vzCreateTaxiDriver)
public:
    void SaveFields(vzSerialWriter& w) override {
        w.WriteByte(0);
        for (float f : {0.8f, 300.0f, 2.0f}) w.WriteFloat(f);
        w.WriteInt(0);
        w.WriteInt(0);
    }
};

TEST(PassengerNodeDumps, TaxiDriverNodeAcrossDataVersions) {
    InstallPassengerNodes();
    RegisterNodeFactories();
    InstallGameLinks(kScriptLinks);  // the game entity reads scripts
    for (int32_t version : {39, 40}) {
        SCOPED_TRACE(version);
        DumpScene source;
        std::vector<int32_t> roots;
        if (version < vzCreateTaxiDriver::kNoPassengersVersion) {
            auto* old = new OldTaxiDriverNode;
            source.Add(old);
            roots.push_back(old->id);
        } else {
            auto* node = new vzCreateTaxiDriver;
            source.Add(node);
            auto* target = new vzDropoff;
            source.Add(target);
            node->pursuit = 0;
            node->noPassengers = 1;
            node->maxAccel = 0.8f;
            node->maxVel = 300.0f;
            node->aggressiveness = 2.0f;
            node->targetLinks = {target->id};
            roots.push_back(node->id);
        }
        DumpScene target;
        const std::vector<int32_t> loaded = RoundTripDump(source, roots, version, target);
        ASSERT_EQ(loaded.size(), 1u);
        auto* node = dynamic_cast<vzCreateTaxiDriver*>(target.Find(loaded[0]));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->pursuit, 0);
        EXPECT_EQ(node->noPassengers, version >= 40 ? 1 : 0);
        EXPECT_FLOAT_EQ(node->maxAccel, 0.8f);
        EXPECT_FLOAT_EQ(node->maxVel, 300.0f);
        EXPECT_FLOAT_EQ(node->aggressiveness, 2.0f);
        EXPECT_EQ(node->targetLinks.size(), version >= 40 ? 1u : 0u);
    }
}

}  // namespace
