// The give-item and control-item nodes: the cars they act on, their items and controls, and
// their saved fields.
#include "game/script/item_nodes.h"

#include "game/drivers/driver.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_special.h"
#include "game/weapons/car_weapon.h"

namespace {

// The cars of the node list (or of the activator when the list is empty): each node's targets
// that the scene knows, or only the last target of each when lastOnly is set.
template <class F>
void ForEachCar(vzScene* scene, const std::vector<int32_t>& nodes, int32_t activator, bool lastOnly, F&& act) {
    const std::vector<int32_t> list = nodes.empty() ? std::vector<int32_t>{activator} : nodes;
    for (int32_t node : list) {
        std::vector<int32_t> targets;
        SendGetTriggerTarget(scene, node, targets);
        if (lastOnly && !targets.empty()) targets = {targets.back()};
        for (int32_t handle : targets) {
            if (vzCar* car = FindCar(scene, handle)) act(car);
        }
    }
}

}  // namespace

// -- Give item -----------------------------------------------------------------------------------

vzGiveItem::vzGiveItem() { VZ_ON(msg::vzGetTriggerTarget, OnGetTarget); }

void vzGiveItem::Trigger(int32_t activator) {
    if (!enabled || scene == nullptr) return;
    ForEachCar(scene, targetNodes, activator, lastTargetOnly != 0, [this](vzCar* car) { Give(car); });
    FireLinksFrom(targetNodes.empty() ? activator : id);
}

void vzGiveItem::Give(vzCar* car) const {
    switch (item) {
    case Nothing:
        car->SetSpecial(nullptr);
        car->SetWeapon(nullptr);
        break;
    case NoSpecial: car->SetSpecial(nullptr); break;
    case NoWeapon: car->SetWeapon(nullptr); break;
    case Boost:
        if (car->boost) car->boost->charge = 1.0f;
        break;
    case Rock:
        if (vzCarRock* rock = GiveCarRock(car, 1)) rock->Activate();
        break;
    case Airstrike: GiveCarAirStrike(car, 1); break;
    case Flamer: GiveCarFlamer(car, 1); break;
    case Mines: GiveCarMine(car, 1); break;
    case Minigun: GiveCarMiniGun(car, 1); break;
    case Missile: GiveCarMissile(car, 1); break;
    case Rocket: GiveCarRocket(car, 1); break;
    default: break;
    }
}

void vzGiveItem::OnGetTarget(void* payload) {
    // Targets that lead back here would ask this node again from inside its own answer.
    if (payload == nullptr || scene == nullptr || answering_) return;
    answering_ = true;
    auto* out = static_cast<std::vector<int32_t>*>(payload);
    for (int32_t node : targetNodes) SendGetTriggerTarget(scene, node, *out);
    answering_ = false;
}

void vzGiveItem::SaveFields(vzSerialWriter& w) {
    w.WriteRefList(targetNodes);
    w.WriteInt(item);
    w.WriteByte(lastTargetOnly);
}

void vzGiveItem::LoadFields(vzSerialReader& r) {
    r.ReadRefList(targetNodes);
    item = r.ReadInt();
    lastTargetOnly = r.dataVersion >= kLastTargetVersion ? r.ReadByte() : 0;
}

// -- Control item --------------------------------------------------------------------------------

void vzControlItem::Trigger(int32_t activator) {
    if (!enabled || scene == nullptr) return;
    ForEachCar(scene, targetNodes, activator, lastTargetOnly != 0, [this](vzCar* car) { Control(car); });
    FireLinksFrom(activator);
}

void vzControlItem::Control(vzCar* car) const {
    // 1. The driver's aim: the aim node's last target.
    if (vzDriver* driver = DriverOfCar(car)) {
        std::vector<int32_t> aim;
        SendGetTriggerTarget(scene, aimNode, aim);
        if (!aim.empty()) driver->aimTarget = driver->lockedTarget = aim.back();
    }
    // 2. The control.
    switch (control) {
    case BoostControl:
        if (car->boost) car->boost->SetBoosting(value != 0);
        break;
    case WeaponControl:
        if (car->weapon != nullptr) {
            int32_t fire = value;
            car->weapon->HandleMessage(msg::vzCarWeaponFire.id, &fire, sizeof(fire), 0);
        }
        break;
    case HornControl:
        if (car->horn != nullptr) car->horn->Trigger(value != 0, value != 0);
        break;
    default: break;
    }
}

void vzControlItem::SaveFields(vzSerialWriter& w) {
    w.WriteRefList(targetNodes);
    w.WriteInt(control);
    w.WriteInt(value);
    w.WriteObjectRef(aimNode);
    w.WriteByte(lastTargetOnly);
}

void vzControlItem::LoadFields(vzSerialReader& r) {
    r.ReadRefList(targetNodes);
    control = r.ReadInt();
    value = r.ReadInt();
    aimNode = r.ReadObjectRef();
    lastTargetOnly = r.dataVersion >= vzGiveItem::kLastTargetVersion ? r.ReadByte() : 0;
}
