// The taxi manager node: the run's drivers, its per-step bookkeeping and end, the respawn
// message, its display, and the registration of the taxi manager and taxi character nodes.
#include "game/taxi/taxi_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/main/engine.h"
#include "engine/net/net_frame.h"
#include "engine/net/net_router.h"
#include "engine/render/texture.h"
#include "engine/render/video.h"
#include "engine/ui/font.h"
#include "engine/ui/sprite_renderer.h"
#include "settings/profile.h"
#include "game/drivers/human_driver.h"
#include "game/drivers/player.h"
#include "game/drivers/race_driver.h"
#include "game/drivers/remote_driver.h"
#include "game/effects/entity_messages.h"
#include "game/modes/checkpoint.h"
#include "game/modes/rush_nodes.h"
#include "game/script/script_loader.h"
#include "game/taxi/taxi_character.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_payloads.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/entity_camera.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "game/world/path_graph.h"
#include "game/world/world.h"

namespace {

// The game's fonts by index (game_mlp.cpp): the 15- and 20-point panel fonts.
constexpr size_t kFont15 = 13;
constexpr size_t kFont20 = 14;

const vzColour kWhite{1.0f, 1.0f, 1.0f, 1.0f};
const vzColour kGreen{0.0f, 1.0f, 0.0f, 1.0f};

// Returns null without a game module or when the index lies past the loaded font list, so each
// caller tests the result and leaves its text out rather than fail.
vzFont* GameFont(size_t index) {
    vzGameMLP* game = GameModule();
    return game != nullptr && index < game->fonts.size() ? game->fonts[index] : nullptr;
}

vzScriptGame* ScriptGame() {
    vzGameMLP* game = GameModule();
    return game != nullptr ? game->scriptGame : nullptr;
}

vzString Formatted(int32_t key, double value) {
    vzString out;
    FormatStringWide(out, RaceText(key), value);
    return out;
}

vzString FormattedInt(int32_t key, int32_t value) {
    vzString out;
    FormatStringWide(out, RaceText(key), value);
    return out;
}

// Asks through the vzGetCash message, which vzCar::OnGetCash answers by writing a 4-byte float
// into the payload; a null car leaves the initial 0. The car counts in int32, so amounts above
// 16,777,216 may come back rounded to the nearest float.
float CarCash(vzCar* car) {
    float cash = 0.0f;
    if (car != nullptr) car->HandleMessage(msg::vzGetCash.id, &cash, sizeof(cash), 0);
    return cash;
}

// Guards the floats of a respawn frame: one NaN or infinity among them makes OnRespawn refuse the
// whole message.
bool Finite(const float* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

// The choice for a car no player parameter made (a mission without rush player nodes): the first
// car of a run drives for the local human while the local player has no car.
bool DefaultChoice(vzTaxiPlayerChoice& choice) {
    if (const vzPlayer* player = LocalPlayer(); player != nullptr && player->GetCar() != nullptr) return false;
    // Starts from the struct's defaults, local 1 and computer 0, which lead GiveDriver to its
    // human branch. Once the local player holds that car, the test above turns later cars away.
    choice = vzTaxiPlayerChoice{};
    return true;
}

}  // namespace

// The hooks are built at the first call and the same object is returned from then on, so a
// playerChoice set here stays in force for every taxi manager.
vzTaxiManagerHooks& TaxiManagerHooks() {
    static vzTaxiManagerHooks hooks;
    return hooks;
}

// A capacity of 60.25 gives 250 + 120.5 = 370.5, which is cut to 370. A null car costs the base
// price of 250.
int32_t TaxiRepairPrice(const vzCar* car) {
    const float capacity = car != nullptr ? car->fuelCapacity : 0.0f;
    return static_cast<int32_t>(vzTaxiManager::kRepairBase + vzTaxiManager::kRepairPerFuel * capacity);
}

vzTaxiManager::vzTaxiManager() {
    VZ_ON(msg::vzUpdate, OnUpdate);
    VZ_ON(msg::vzRender, OnRender);
    VZ_ON(msg::vzTaxiRespawnMessage, OnRespawn);
    // The panel exists only where a video driver does (not in the editor or the data tool).
    if (vzVideo* video = Engine().video) CashPanel.reset(video->GetTexture(u"hud3.VZT"));
}

vzTaxiManager::~vzTaxiManager() = default;

// The order here is the dump's layout, and LoadFields must read the same sequence under the same
// version test: target, AutoFinish from version 38 on, failure links, subject links.
void vzTaxiManager::SaveFields(vzSerialWriter& w) {
    w.WriteInt(TargetCash);
    if (w.dataVersion >= kAutoFinishVersion) w.WriteByte(AutoFinish);
    for (const std::vector<int32_t>* list : {&FailureLinks, &SubjectLinks}) {
        // A handle that no longer resolves is written as the null reference.
        std::vector<int32_t> out;
        // An unresolved handle becomes 0 instead of being dropped, so the list keeps its length.
        // Without a scene no handle can be looked up and every entry is written as 0.
        for (int32_t handle : *list) out.push_back(scene != nullptr && scene->Find(handle) != nullptr ? handle : 0);
        w.WriteRefList(out);
    }
}

void vzTaxiManager::LoadFields(vzSerialReader& r) {
    TargetCash = r.ReadInt();
    // Older dumps carry no such byte, so nothing may be read for it; they load with 1, the
    // member's own default.
    AutoFinish = r.dataVersion >= kAutoFinishVersion ? r.ReadByte() : 1;
    for (std::vector<int32_t>* list : {&FailureLinks, &SubjectLinks}) {
        list->clear();
        r.ReadRefList(*list);
    }
}

// The nodes are asked afresh at each call, so the result follows cars that have come or gone since
// the trigger and must not be kept from one step to the next.
std::vector<int32_t> vzTaxiManager::RunCars() {
    std::vector<int32_t> cars;
    for (int32_t node : RunNodes) SendGetTriggerTarget(scene, node, cars);
    return cars;
}

void vzTaxiManager::Trigger(int32_t activator) {
    if (!enabled) return;
    MirrorTriggerToClients(this, activator);
    // The new list replaces the nodes of an earlier run. With subject links the activator plays no
    // part in choosing cars; without them it is the run's one node.
    RunNodes = SubjectLinks.empty() ? std::vector<int32_t>{activator} : SubjectLinks;
    // The loop walks a copy, because making drivers adds objects to the game, and a change to
    // RunNodes on the way would invalidate the iteration.
    const std::vector<int32_t> nodes = RunNodes;
    for (int32_t node : nodes) {
        std::vector<int32_t> cars;
        SendGetTriggerTarget(scene, node, cars);
        for (int32_t handle : cars) GiveDriver(FindCar(scene, handle));
    }
}

// Finds the choice from one of three sources, then builds the matching driver. Does nothing for a
// null car, which lets Trigger pass on what FindCar returns unchecked.
void vzTaxiManager::GiveDriver(vzCar* car) {
    vzGameMLP* game = GameModule();
    if (car == nullptr || game == nullptr || game->container == nullptr) return;
    vzTaxiPlayerChoice choice;
    bool found = false;
    // A set hook decides alone: when it returns false the car stays without a driver, and neither
    // the player parameter nor the default is tried.
    if (TaxiManagerHooks().playerChoice) {
        found = TaxiManagerHooks().playerChoice(car, choice);
    } else if (car->racerParameter != 0) {
        // A parameter handle that is set but no longer resolves leaves found false; it does not
        // fall through to the default choice, which is kept for cars without any parameter.
        if (vzRushCreatePlayerParameter* parameter = FindRushParameter(scene, car->racerParameter)) {
            choice.local = parameter->local;
            choice.computer = parameter->computer;
            choice.pathName = parameter->name;
            found = true;
        }
    } else {
        found = DefaultChoice(choice);
    }
    if (!found) return;
    // Local is tested before computer, so a choice with local 0 and computer 1 still gets the
    // remote driver: the peer that owns the player decides who steers.
    if (choice.local == 0) {
        auto* driver = new vzRemoteDriver;
        driver->SetCar(car);
        driver->AddToGame(0);
    } else if (choice.computer != 0) {
        auto* driver = new vzRaceDriver;
        driver->racerName = choice.pathName;
        driver->SetCar(car);
        driver->SetPath(&FirstPathGraph(), &SecondPathGraph(), 0);
    } else {
        // The game entity's own proxy, or a new one where the game has none.
        vzPlayer* player = LocalPlayer();
        // The proxy outlives a run and is reused by the next one. A new one is registered as the
        // local player at once, so the later LocalPlayer calls in this file find it and its car.
        if (player == nullptr) {
            player = new vzPlayer;
            game->container->Add(player);
            SetLocalPlayer(player);
        }
        // The proxy gets its car before the driver is attached to it, so the driver never meets a
        // proxy still pointing at the previous run's car.
        player->SetCar(car->id);
        auto* driver = new vzHumanDriver;
        game->container->Add(driver);
        driver->Attach(player, game->camera);
        if (game->camera != nullptr) game->camera->Snap();
    }
}

void vzTaxiManager::ShowCentreMessage(int32_t key) {
    vzScriptGame* entity = ScriptGame();
    if (entity == nullptr) return;
    // These three fields belong to the script game, so a new message replaces the one on show.
    // OnRender reads bannerScale as the message's clock: at the starting value of 1.0 the text is
    // still fully transparent and fades in as the value falls.
    entity->bannerText = RaceText(key);
    entity->bannerFont = HudFont(45);
    entity->bannerScale = 1.0f;
}

void vzTaxiManager::EndRun(bool success) {
    if (success) {
        FireLinks();
        ShowCentreMessage(kSuccessText);
    } else {
        // The failure links get this node's own handle as their activator.
        FireList(FailureLinks, id);
        ShowCentreMessage(kFailureText);
    }
}

// Success here needs a run that does not finish by itself. With AutoFinish 0, a target of 500 and
// a car holding 620, the profile gains 620 and the own links fire; with AutoFinish set, no target
// or no local car, the request ends the run as failed.
void vzTaxiManager::CheckRunEnd() {
    vzCar* car = nullptr;
    if (vzPlayer* player = LocalPlayer()) car = player->GetCar();
    const bool success = AutoFinish == 0 && TargetCash != -1 && car != nullptr && CarCash(car) >= TargetCash;
    // Paid before EndRun, so nodes reached through the links already see the new balance.
    if (success) Profile().cash += CarCash(car);
    EndRun(success);
}

// Losing the last node means failure. A successful finish in Update therefore erases its node
// directly: going through here would also fire the failure links when that node was the last.
void vzTaxiManager::RemoveRunNode(size_t index) {
    RunNodes.erase(RunNodes.begin() + static_cast<std::ptrdiff_t>(index));
    if (RunNodes.empty()) EndRun(false);
}

void vzTaxiManager::OnUpdate(float* dt, int32_t size, uint32_t) {
    if (dt == nullptr || size < static_cast<int32_t>(sizeof(float))) return;
    // Held until the function returns, so it spans the links that Update may fire.
    vzScriptNesting nesting(scene);
    Update(*dt);
}

void vzTaxiManager::Update(float) {
    // The loop index advances past a removed node: the node that moved into its place waits for
    // the next step.
    for (size_t i = 0; i < RunNodes.size(); ++i) {
        std::vector<int32_t> cars;
        SendGetTriggerTarget(scene, RunNodes[i], cars);
        // A node that names no car any more is done with. For nodes A, B, C with A empty, B moves
        // to index 0 while the loop goes on at 1, so C is handled in this step and B in the next.
        if (cars.empty()) {
            RemoveRunNode(i);
            continue;
        }
        for (int32_t handle : cars) {
            vzCar* car = FindCar(scene, handle);
            // A handle that is no car is passed over, but it still counts as an entry above, so
            // its node stays in the run.
            if (car == nullptr) continue;
            // Owned-car records of the car's vehicle type.
            if (car->definition != nullptr) {
                // The comparison is exact after raising only the definition's name to upper case,
                // so a record matches only if its stored name is in upper case already.
                const vzString name = car->definition->name.Upper();
                for (vzOwnedCar& owned : Profile().ownedCars) {
                    if (owned.name != name) continue;
                    // Condition is a share of full health: 50 of 200 is stored as 0.25. The test
                    // keeps a car without maximum health from dividing by zero.
                    owned.condition = car->maxHealth > 0.0f ? car->health / car->maxHealth : 0.0f;
                    owned.fuel = car->fuel;
                }
            }
            // True means node i has left RunNodes, so index i may now name another node or none;
            // the loop over this node's cars has to stop here.
            if (ServiceCar(car, i)) break;
            // A target of -1 passes without a look at the cash. The comparison is inclusive: a car
            // holding exactly the target finishes.
            if (AutoFinish != 0 && (TargetCash == -1 || CarCash(car) >= TargetCash)) {
                Profile().cash += CarCash(car);
                // The node leaves the run before the links fire, so a link that starts a new run
                // keeps its nodes.
                RunNodes.erase(RunNodes.begin() + static_cast<std::ptrdiff_t>(i));
                FireLinks();
                ShowCentreMessage(kSuccessText);
                break;
            }
        }
    }
}

bool vzTaxiManager::ServiceCar(vzCar* car, size_t nodeIndex) {
    // Either an empty tank or no health puts the car out of action; both must be above zero for it
    // to count as running.
    if (car->health > 0.0f && car->fuel > 0.0f) return false;
    vzGameMLP* game = GameModule();
    // In a network game the run node is kept and the result is false, so Update goes on to test
    // the same car against the target.
    if (game != nullptr && game->netClient != nullptr) {
        // Only the host respawns, once the car has been out long enough.
        if (game->IsNetworkHost() && car->disabledTime > kRespawnDelay) SendRespawn(car);
        return false;
    }
    vzProfile& profile = Profile();
    // The repair is charged to the profile's money, not the car's, and stops at zero: 300 less a
    // price of 370 leaves 0, not -70.
    profile.cash = std::max(0.0f, profile.cash - static_cast<float>(TaxiRepairPrice(car)));
    profile.Save();
    if (car->definition != nullptr) {
        const vzString name = car->definition->name.Upper();
        for (vzOwnedCar& owned : profile.ownedCars) {
            if (owned.name != name) continue;
            // Update has just copied the car's worn state into these records; the paid repair
            // overwrites it with full condition and a full tank.
            owned.condition = 1.0f;
            owned.fuel = car->fuelCapacity;
        }
    }
    RemoveRunNode(nodeIndex);
    return true;
}

// Respawns the car at the position of the nearest node of the first path graph. The host applies
// the frame to its own car first, then sends the identical bytes to the peers.
void vzTaxiManager::SendRespawn(vzCar* car) {
    // An empty path graph has no node to respawn at.
    const std::vector<PathNode>& nodes = FirstPathGraph();
    const int32_t index = FindNearestPathNode(nodes, car->GetPosition(), false);
    if (index < 0 || index >= static_cast<int32_t>(nodes.size())) return;
    const vzVec3 at = nodes[static_cast<size_t>(index)].position;
    uint8_t wire[kTaxiRespawnBytes];
    // The handle fills bytes 0 to 3 and the seven floats bytes 4 to 31, which makes the 32 bytes
    // registered as the message size. The last four floats are the identity rotation.
    WriteInt32LE(wire, car->id);
    const float pose[7] = {at.x, at.y, at.z, 0.0f, 0.0f, 0.0f, 1.0f};
    for (int32_t k = 0; k < 7; ++k) std::memcpy(wire + 4 + 4 * k, &pose[k], 4);
    // The host goes through the same handler as its clients, with flags 0, so both sides apply the
    // same checks and end with the same pose.
    OnRespawn(wire, sizeof(wire), 0);
    vzGameMLP* game = GameModule();
    if (game != nullptr && game->netServerRouter != nullptr)
        game->netServerRouter->Send(id, msg::vzTaxiRespawnMessage.id, wire, sizeof(wire), 0);
}

void vzTaxiManager::OnRespawn(void* payload, int32_t size, uint32_t flags) {
    // Only the host's own call and, on a client, the host's frames (flags 0) respawn a car.
    if (flags != 0 || payload == nullptr || size < kTaxiRespawnBytes) return;
    const auto* bytes = static_cast<const uint8_t*>(payload);
    float pose[7];
    for (int32_t k = 0; k < 7; ++k) std::memcpy(&pose[k], bytes + 4 + 4 * k, 4);
    if (!Finite(pose, 7)) return;
    // A rotation that cannot be normalised would reach the body as one.
    const float length = std::sqrt(pose[3] * pose[3] + pose[4] * pose[4] + pose[5] * pose[5] + pose[6] * pose[6]);
    // Written as a negated comparison so that NaN is refused too. Finite parts can still overflow
    // when squared, such as 1e30 in single precision, hence the second test.
    if (!(length > 1e-6f) || !std::isfinite(length)) return;
    Respawn(ReadInt32LE(bytes), vzVec3{pose[0], pose[1], pose[2]},
            vzQuat{pose[3] / length, pose[4] / length, pose[5] / length, pose[6] / length});
}

void vzTaxiManager::Respawn(int32_t carHandle, const vzVec3& position, const vzQuat& rotation) {
    vzCar* car = FindCar(scene, carHandle);
    if (car == nullptr) return;
    car->health = car->maxHealth;
    car->damageShown = 0.0f;
    car->fuelUsed = 0.0f;
    car->fuel = car->fuelCapacity;
    if (car->boost) car->boost->charge = 1.0f;
    // With the clock back at zero and health and fuel restored, the host's next step does not see
    // the car as due for another respawn.
    car->disabledTime = 0.0f;
    // Computed in 64 bits so that a very low balance cannot wrap, then held at the int32 minimum.
    // Unlike the profile's money, the car's cash may go negative: 100 less 370 gives -270.
    const int64_t cash = static_cast<int64_t>(car->cash) - TaxiRepairPrice(car);
    car->cash = static_cast<int32_t>(std::max<int64_t>(cash, INT32_MIN));
    car->Place(position, rotation, vzVec3{});
}

void vzTaxiManager::OnRender(vzRenderInfo* info) {
    if (info == nullptr || info->pass != kHudPass) return;
    vzScriptGame* entity = ScriptGame();
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    if (entity == nullptr || entity->hudVisible == 0 || sprites == nullptr) return;
    vzCar* playerCar = nullptr;
    if (vzPlayer* player = LocalPlayer()) playerCar = player->GetCar();
    // The positions below are in an 800 by 600 space. ResetScale at the end undoes this, so no
    // return may be added in between.
    sprites->SetVirtualSize(800.0f, 600.0f);
    const std::vector<int32_t> cars = RunCars();
    // The panel appears only while the local player's car belongs to this run; the message and the
    // target further down need only a player car.
    if (playerCar != nullptr && std::find(cars.begin(), cars.end(), playerCar->id) != cars.end()) {
        const float cash = CarCash(playerCar);
        if (CashPanel) {
            const vzVec2 size = CashPanel->GetImageSize();
            sprites->DrawSpriteAt(CashPanel.get(), vzRect{0.0f, 0.0f, size.x, size.y}, PanelOrigin, kWhite,
                                  SpriteShaderAlpha);
        }
        // The text's right edge is fixed at 140 from the panel's origin: a text 60 wide starts at
        // 80. The profile's money below does the same with an edge at 170.
        if (vzFont* font = GameFont(kFont20)) {
            const vzString text = Formatted(kCashText, static_cast<double>(cash));
            sprites->DrawTextAt(text, font,
                                vzVec2{PanelOrigin.x + 140.0f - font->MeasureText(text), PanelOrigin.y + 41.0f}, kWhite,
                                SpriteShaderAlpha, false);
        }
        if (vzFont* font = Engine().defaultFont) {
            const vzString text = Formatted(kCashText, static_cast<double>(Profile().cash));
            sprites->DrawTextAt(text, font,
                                vzVec2{PanelOrigin.x + 170.0f - font->MeasureText(text), PanelOrigin.y + 101.0f},
                                kWhite, SpriteShaderAlpha, false);
        }
    }
    if (playerCar != nullptr && entity->bannerFont != nullptr && !entity->bannerText.empty()) {
        const float t = entity->bannerScale;
        float alpha = 1.0f;
        // Fades in over the last tenth and out below 0.75: 1.0 gives 0, 0.95 gives 0.5, 0.9 to
        // 0.75 stay at 1, and 0.3 gives 0.4. The factor 1.3333334 is 1 / 0.75, so the fade-out
        // starts without a jump.
        if (t > 0.9f)
            alpha = 1.0f - (t - 0.9f) * 10.0f;
        else if (t < 0.75f)
            alpha = t * 1.3333334f;
        vzFont* font = entity->bannerFont;
        const float width = font->MeasureText(entity->bannerText);
        sprites->DrawText(entity->bannerText, font, AlignTop | AlignLeft,
                          vzVec2{-width * 0.5f, -static_cast<float>(font->size) - 120.0f}, AlignVCenter | AlignHCenter,
                          vzColour{1.0f, 1.0f, 1.0f, std::clamp(alpha, 0.0f, 1.0f)}, SpriteShaderAlpha, false);
    }
    // The target is shown only while the car's passenger field is 0, and turns green as soon as
    // the car's cash reaches it.
    if (TargetCash != -1 && playerCar != nullptr && playerCar->passenger == 0) {
        if (vzFont* font = GameFont(kFont15)) {
            const vzColour& colour = CarCash(playerCar) >= TargetCash ? kGreen : kWhite;
            sprites->DrawText(FormattedInt(kTargetText, TargetCash), font, AlignBottom | AlignRight,
                              vzVec2{-310.0f, -38.0f}, AlignBottom | AlignRight, colour, SpriteShaderAlpha, false);
        }
    }
    sprites->ResetScale();
}

void InstallTaxiManagerNodes() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // The factories are static because the table is given their addresses, which must stay valid
    // after this function returns.
    static const vzNodeFactoryOf<vzTaxiManager> manager;
    static const vzNodeFactoryOf<vzTaxiCharacter> character;
    RegisterNodeFactory(&manager);
    RegisterNodeFactory(&character);
    // The host's respawn {car, position, rotation}.
    RegisterNetMessage(msg::vzTaxiRespawnMessage.id, kTaxiRespawnBytes);
}
