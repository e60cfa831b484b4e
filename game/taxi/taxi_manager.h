// vzTaxiManager: the mission node that runs one run of the taxi game. Its trigger takes the run's
// cars (from the nodes linked to it as subjects, or from its activator) and gives each car the
// driver its player choice asks for: a remote peer's, a computer race driver on the path graph,
// or the local human (a player proxy, the human driver and the game camera). Every step it copies
// each car's condition and fuel into the profile's owned-car records, repairs wrecked and empty
// cars (a paid repair in a game without network, a respawn at the nearest road point sent by the
// host after more than 5 s in a network game), and ends the run: with success when a car's cash
// reaches TargetCash, with failure (FailureLinks) when no run node is left. vzTriggerReset asks
// for the run's end (CheckRunEnd). Pass 30 draws the cash panel, the player's money, the target
// and the game's centre message.
//
// vzTaxiRespawnMessage (32 bytes on the wire: int32 car, float position x y z, float rotation x y
// z w) comes only from the host: a peer's frame, a short payload, a handle that is no car, a
// pose that is not finite or a rotation of zero length is refused (others are normalised).
//
// Saved fields: TargetCash, AutoFinish (dumps of data version 38 on), the failure and subject
// link lists, then the node's shared part.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/string.h"
#include "game/script/trigger.h"

class vzCar;
class vzTexture;
struct vzRenderInfo;

namespace msg {
VZ_REGNAME(vzTaxiRespawnMessage);
}  // namespace msg

// The respawn message's size on the wire.
constexpr int32_t kTaxiRespawnBytes = 32;

// How a car of the run is driven, as its player's start choices say.
struct vzTaxiPlayerChoice {
    // The player plays on this machine (clear: a remote peer's car).
    uint8_t local = 1;
    // A computer driver drives the car.
    uint8_t computer = 0;
    // The computer driver's path name.
    vzString pathName;
};

struct vzTaxiManagerHooks {
    // Overrides how a car's choice is found; false: the car gets no driver. Unset: the player
    // parameter that made the car (vzRushCreatePlayerParameter, whose handle the car keeps) fills
    // the choice, and a parameter handle that no longer resolves gives no driver; a car no
    // parameter made becomes the local human's while the game has no local player.
    std::function<bool(vzCar* car, vzTaxiPlayerChoice& choice)> playerChoice;
};
vzTaxiManagerHooks& TaxiManagerHooks();

class vzTaxiManager : public vzTrigger {
    VZ_CLASS(vzTaxiManager, vzTrigger, names::vzTaxiManager)
public:
    static constexpr int32_t kHudPass = 30;
    // Language texts: the cash format, the target format, the run won and the run lost.
    static constexpr int32_t kCashText = 99040;
    static constexpr int32_t kTargetText = 99042;
    static constexpr int32_t kSuccessText = 99114;
    static constexpr int32_t kFailureText = 99115;
    // A network car is respawned once it has been out of action longer than this.
    static constexpr float kRespawnDelay = 5.0f;
    // The repair's fixed price; the full tank costs 2 per unit of capacity on top.
    static constexpr float kRepairBase = 250.0f;
    static constexpr float kRepairPerFuel = 2.0f;
    // The first data version that saves AutoFinish.
    static constexpr int32_t kAutoFinishVersion = 38;

    vzTaxiManager();
    ~vzTaxiManager() override;

    void Trigger(int32_t activator) override;
    // vzTriggerReset: CheckRunEnd.
    void Reset() override { CheckRunEnd(); }
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;

    void CheckRunEnd();
    void Update(float dt);
    void OnUpdate(float* dt, int32_t size, uint32_t flags);
    void OnRender(vzRenderInfo* info);
    void OnRespawn(void* payload, int32_t size, uint32_t flags);
    // Puts the car back in service at the pose and charges its cash for the repair.
    void Respawn(int32_t carHandle, const vzVec3& position, const vzQuat& rotation);

    // The cars the run's nodes name now, in order.
    std::vector<int32_t> RunCars();

    std::vector<int32_t> RunNodes;
    std::unique_ptr<vzTexture> CashPanel;
    vzVec2 PanelOrigin;
    int32_t TargetCash = -1;
    uint8_t AutoFinish = 1;
    std::vector<int32_t> FailureLinks;
    std::vector<int32_t> SubjectLinks;

private:
    // The driver the car's player choice asks for.
    void GiveDriver(vzCar* car);
    // Own links and text 99114, or FailureLinks and text 99115.
    void EndRun(bool success);
    // The script game's centre message: the language text in the 45-point HUD font, timer 1.0.
    void ShowCentreMessage(int32_t key);
    // Whether the car is out of action for the step and was dealt with; true when the run node
    // was removed.
    bool ServiceCar(vzCar* car, size_t nodeIndex);
    void SendRespawn(vzCar* car);
    void RemoveRunNode(size_t index);
};

// The repair price of a car: 250 + 2 x its fuel capacity, truncated toward zero.
int32_t TaxiRepairPrice(const vzCar* car);

// Registers the taxi manager and taxi character nodes' factories and the respawn message's wire
// size; later calls change nothing.
void InstallTaxiManagerNodes();
