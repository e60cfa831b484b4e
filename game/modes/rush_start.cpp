// The race start node: the racers' drivers, the spoken 3-2-1-0 countdown and its text, the start
// at 0 and the immediate start of the race test.
#include <algorithm>
#include <cmath>

#include "engine/audio/audio.h"
#include "engine/main/engine.h"
#include "engine/ui/font.h"
#include "engine/ui/sprite_renderer.h"
#include "game/drivers/human_driver.h"
#include "game/drivers/player.h"
#include "game/drivers/race_driver.h"
#include "game/drivers/remote_driver.h"
#include "game/modes/checkpoint.h"
#include "game/modes/rush_nodes.h"
#include "game/vehicles/car.h"
#include "game/world/entity_camera.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "game/world/path_graph.h"
#include "game/world/world.h"

namespace {

// The countdown text's font: the largest HUD font.
constexpr int32_t kCountdownPoints = 45;

}  // namespace

// The list is a function-local static, built on the first call, so it exists before the first node
// registers itself. The constructor adds each node and the destructor takes it out, so the list
// holds no pointer to a destroyed node.
std::vector<vzRushStart*>& RushStartNodes() {
    static std::vector<vzRushStart*> nodes;
    return nodes;
}

vzRushStart::vzRushStart() {
    VZ_ON(msg::vzUpdate, OnUpdate);
    VZ_ON(msg::vzRender, OnRender);
    RushStartNodes().push_back(this);
}

vzRushStart::~vzRushStart() {
    std::vector<vzRushStart*>& nodes = RushStartNodes();
    nodes.erase(std::remove(nodes.begin(), nodes.end(), this), nodes.end());
}

void vzRushStart::Trigger(int32_t) {
    if (!enabled || scene == nullptr) return;
    // The clients get this node's own id as the activator, which is also what StartNow passes; the
    // activator given to Trigger is ignored.
    MirrorTriggerToClients(this, id);
    countdown = kCountdown;
    // A second trigger replaces the drivers of the first: two drivers never steer one car.
    for (int32_t handle : drivers)
        if (auto* driver = dynamic_cast<vzDriver*>(scene->Find(handle))) {
            // The old driver lets go of its car before it is destroyed. A handle that no longer
            // finds a driver is skipped.
            driver->SetCar(nullptr);
            vzObject::Destroy(driver);
        }
    drivers.clear();
    // The loop runs over a copy, so a change to racerNodes while targets answer or drivers are
    // made cannot break the iteration.
    const std::vector<int32_t> nodes = racerNodes;
    for (int32_t node : nodes) {
        std::vector<int32_t> cars;
        SendGetTriggerTarget(scene, node, cars);
        for (int32_t handle : cars) {
            vzCar* car = FindCar(scene, handle);
            // A target that is no racer car (no live rush parameter made it) gets no driver.
            vzRushCreatePlayerParameter* parameter =
                car != nullptr ? FindRushParameter(scene, car->racerParameter) : nullptr;
            if (parameter == nullptr) continue;
            MakeDriver(car, *parameter);
        }
    }
}

// Picks the driver by who controls the racer: a racer that is not local gets a remote driver
// whatever its computer flag says, a local computer racer gets a path-following driver, and any
// other racer gets the human driver.
void vzRushStart::MakeDriver(vzCar* car, vzRushCreatePlayerParameter& parameter) {
    vzDriver* driver = nullptr;
    if (parameter.local == 0) {
        auto* remote = new vzRemoteDriver;
        remote->SetCar(car);
        remote->AddToGame(0);
        driver = remote;
    } else if (parameter.computer != 0) {
        auto* racer = new vzRaceDriver;
        racer->racerName = parameter.name;
        racer->SetCar(car);
        racer->SetPath(&FirstPathGraph(), &SecondPathGraph(), 0);
        driver = racer;
    } else {
        vzGameMLP* game = GameModule();
        // The game entity's own proxy, or a new one where the game has none.
        vzPlayer* player = LocalPlayer();
        if (player == nullptr) {
            player = new vzPlayer;
            scene->Add(player);
            SetLocalPlayer(player);
        }
        // The player proxy takes the car by id, while the other two driver kinds are given the
        // pointer.
        player->SetCar(car->id);
        auto* human = new vzHumanDriver;
        scene->Add(human);
        vzEntityCamera* camera = game != nullptr ? game->camera : nullptr;
        human->Attach(player, camera);
        if (camera != nullptr) camera->Snap();
        driver = human;
    }
    if (driver->scene == nullptr) {
        // It could not join the game (no container): nothing to start.
        vzObject::Destroy(driver);
        return;
    }
    // The driver stays inactive until Go. Its id is kept instead of a pointer, so a driver
    // destroyed during the countdown is simply not found by ActivateDrivers or a later Trigger.
    driver->Deactivate();
    drivers.push_back(driver->id);
}

void vzRushStart::ActivateDrivers() {
    if (scene == nullptr) return;
    for (int32_t handle : drivers)
        if (auto* driver = dynamic_cast<vzDriver*>(scene->Find(handle))) driver->Activate();
}

void vzRushStart::Go() {
    // The drivers are activated before the links fire, so the linked nodes run with the race
    // already under way.
    ActivateDrivers();
    FireLinks();
}

void vzRushStart::OnUpdate(float* dt) {
    if (dt != nullptr) Step(*dt);
}

void vzRushStart::Step(float dt) {
    const float before = countdown;
    countdown = before - dt;
    // A countdown already at or below zero has started its race, so Go cannot run from here twice.
    // The subtraction above still happens, because CountdownText needs the value to run on to -1
    // before the text disappears.
    if (before <= 0.0f) return;
    vzScriptNesting nesting(scene);
    // Each number once, at the step that crosses it, however long the step.
    for (int32_t n = 3; n >= 1; --n) {
        const auto mark = static_cast<float>(n);
        // The mark counts when the step starts on or above it and ends below it. From 3.5 a step
        // of 2.0 ends at 1.5 and plays both 3 and 2. A step that ends exactly on 3.0 plays nothing
        // yet; the next one does.
        if (before >= mark && countdown < mark) PlayRaceSound(Format("%d.WAV", n));
    }
    if (countdown <= 0.0f) {
        PlayRaceSound(u"0.WAV");
        Go();
    }
}

void vzRushStart::StartNow() {
    int32_t activator = id;
    // The node sends itself the trigger message, with its own id as activator, to go the same way
    // as a scripted trigger.
    HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
    // Trigger has set the full countdown. Zero makes the following Step calls return early, so the
    // race does not start a second time, and the go text still shows until the value reaches -1.
    countdown = 0.0f;
    vzScriptNesting nesting(scene);
    Go();
}

vzString vzRushStart::CountdownText() const {
    int32_t key = 0;
    if (countdown > 0.0f)
        key = kCountText + static_cast<int32_t>(countdown);
    else if (countdown > -1.0f)
        key = kGoText;
    else
        return {};
    return RaceText(key);
}

void vzRushStart::OnRender(vzRenderInfo* info) {
    // Rendering comes once per pass; the text belongs to the HUD pass only.
    if (info == nullptr || info->pass != kHudPass) return;
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    vzFont* font = HudFont(kCountdownPoints);
    if (sprites == nullptr || font == nullptr) return;
    const vzString text = CountdownText();
    if (text.empty()) return;
    sprites->SetVirtualSize(800.0f, 600.0f);
    // The anchor is the middle of the 800 x 600 virtual screen, so moving left by half the
    // measured width centres the text: a width of 120 starts at -60.
    sprites->DrawText(text, font, AlignTop | AlignLeft, vzVec2{-font->MeasureText(text) * 0.5f, -200.0f},
                      AlignVCenter | AlignHCenter, vzColour{1.0f, 1.0f, 1.0f, 1.0f}, SpriteShaderAlpha, false);
    // Undoes the virtual size set above, so it does not carry over to later sprite drawing.
    sprites->ResetScale();
}

// Only the racer references are saved; the countdown and the driver handles are state of the
// running game.
void vzRushStart::SaveFields(vzSerialWriter& w) { w.WriteRefList(racerNodes); }

void vzRushStart::LoadFields(vzSerialReader& r) { r.ReadRefList(racerNodes); }
