// The driver nodes: equipping cars with computer drivers and taking them out again, seating the
// local player, and their saved fields.
#include "game/script/driver_nodes.h"

#include <algorithm>

#include "engine/physics/physics_messages.h"
#include "game/characters/character.h"
#include "game/drivers/ai_driver.h"
#include "game/drivers/human_driver.h"
#include "game/drivers/player.h"
#include "game/script/car_nodes.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_special.h"
#include "game/world/entity_camera.h"
#include "game/world/game_mlp.h"

// Takes the last answer when a node names several: {12, 15} gives 15. An empty answer gives 0,
// which the callers below treat as no entity.
int32_t LastTriggerTarget(vzScene* scene, int32_t handle) {
    std::vector<int32_t> answer;
    SendGetTriggerTarget(scene, handle, answer);
    return answer.empty() ? 0 : answer.back();
}

namespace {

// Detaches the car's driver from it (its controls reset) and destroys the driver.
void RemoveDriverOf(vzCar* car) {
    vzDriver* driver = DriverOfCar(car);
    if (driver == nullptr) return;
    driver->SetCar(nullptr);
    vzObject::Destroy(driver);
}

}  // namespace

// -- Create AI driver -----------------------------------------------------------------------------

vzCreateAIDriver::vzCreateAIDriver() {
    VZ_ON(msg::vzGetTriggerTarget, OnGetTarget);
    VZ_ON(msg::vzCollisionCull, OnCollisionCull);
}

// Cars come from the last target of each source, and the activator counts only when there are no
// sources. The links fire even if no car was found, so a script goes on either way.
void vzCreateAIDriver::Trigger(int32_t activator) {
    if (!enabled || scene == nullptr) return;
    // A local copy, so the loop keeps its own list while the messages sent inside it run other
    // nodes' handlers.
    const std::vector<int32_t> sources = carSources.empty() ? std::vector<int32_t>{activator} : carSources;
    for (int32_t source : sources) {
        const int32_t handle = LastTriggerTarget(scene, source);
        if (handle == 0) continue;
        // Appended at every firing and never checked for duplicates; the list shrinks only in
        // OnGetTarget.
        equippedCars.push_back(handle);
        // Only a car takes a driver; other entities are remembered and left alone.
        if (vzCar* car = FindCar(scene, handle)) Equip(car);
    }
    FireLinks();
}

// Replaces the car's driver with a new computer driver set up from this node's fields. The old
// driver must go before SetCar, while the lookup by car can still only find the old one.
void vzCreateAIDriver::Equip(vzCar* car) {
    auto* driver = new vzAIDriver();
    car->targetWeight = targetWeight;
    RemoveDriverOf(car);
    // Not every car has a horn. Despite its general name, deviceOn switches just this: nonzero
    // activates the horn, zero turns it off.
    if (car->horn != nullptr) {
        if (deviceOn != 0)
            car->horn->Activate();
        else
            car->horn->Deactivate();
    }
    car->lightsOn = lightsOn;
    driver->SetCar(car);
    driver->maxSpeed = maxSpeed;
    driver->throttleLevel = throttleLevel;
    driver->targets = targets;
    driver->useWeapons = useWeapons;
    // The options array counts from 0 and the fields from 1, so aiOption1 lands in options[0] and
    // aiOption3 in options[2].
    driver->options[0] = aiOption1;
    driver->options[1] = aiOption2;
    driver->options[2] = aiOption3;
    // The driver figure is the one the create-car node would seat.
    if (!driverModel.empty() && CreateCarHooks().seatDriverModel) CreateCarHooks().seatDriverModel(car, driverModel);
    // Comes after the fields are set, so the driver joins the game fully configured. A scene that
    // is still null afterwards shows that it did not join.
    driver->AddToGame(0);
    if (driver->scene == nullptr) {
        // No game to join: the driver never drove.
        driver->SetCar(nullptr);
        // A plain delete, since the driver belongs to no scene. The previous driver is already
        // gone by now, so the car is left with none, while its horn, lights and weight settings
        // stay changed.
        delete driver;
    }
}

// Drops handles that no longer resolve from the stored list itself, then appends the rest to
// whatever the asker's list already holds. Without a scene the stored list is emptied.
void vzCreateAIDriver::OnGetTarget(void* payload) {
    if (payload == nullptr) return;
    std::erase_if(equippedCars, [this](int32_t handle) { return scene == nullptr || scene->Find(handle) == nullptr; });
    auto* out = static_cast<std::vector<int32_t>*>(payload);
    out->insert(out->end(), equippedCars.begin(), equippedCars.end());
}

// Clears accept on every well-sized collision report, whether the node is enabled or not. The size
// is checked first because the payload is then written as a vzCollisionData.
void vzCreateAIDriver::OnCollisionCull(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzCollisionData))) return;
    static_cast<vzCollisionData*>(payload)->accept = 0;
}

// The order of these writes is the file format, and LoadFields must read in the same order. The
// options are not stored in numeric order: aiOption2 comes well before aiOption1 and aiOption3.
void vzCreateAIDriver::SaveFields(vzSerialWriter& w) {
    w.WriteRefList(carSources);
    w.WriteInt(weaponLevel);
    w.WriteByte(followPath);
    w.WriteByte(spawnNear);
    w.WriteByte(deviceOn);
    w.WriteByte(respawnNear);
    w.WriteString(firstPathNode);
    w.WriteByte(aiOption2);
    w.WriteByte(lightsOn);
    w.WriteByte(spawnRockets);
    w.WriteFloat(maxSpeed);
    w.WriteFloat(throttleLevel);
    w.WriteRefList(targets);
    w.WriteByte(useWeapons);
    w.WriteByte(aiOption1);
    w.WriteByte(aiOption3);
    w.WriteString(driverModel);
    w.WriteFloat(targetWeight);
}

void vzCreateAIDriver::LoadFields(vzSerialReader& r) {
    // The data versions from which each group of fields is saved.
    const int32_t dv = r.dataVersion;
    // Fields newer than the data keep the values they had. At version 7, for example, the source
    // list, useWeapons and aiOption1 are read, but driverModel (from 8), targetWeight (from 11)
    // and aiOption3 (from 20) are not.
    if (dv > 4) {
        r.ReadRefList(carSources);
    } else {
        const int32_t source = r.ReadObjectRef();
        // A null reference is not stored, because an entry of 0 would make the list non-empty and
        // stop Trigger from falling back on the activator.
        if (source != 0) carSources.push_back(source);
    }
    weaponLevel = r.ReadInt();
    followPath = r.ReadByte();
    spawnNear = r.ReadByte();
    deviceOn = r.ReadByte();
    respawnNear = r.ReadByte();
    firstPathNode = r.ReadString();
    if (dv > 2) {
        aiOption2 = r.ReadByte();
        lightsOn = r.ReadByte();
        spawnRockets = r.ReadByte();
        maxSpeed = r.ReadFloat();
        throttleLevel = r.ReadFloat();
    }
    r.ReadRefList(targets);
    if (dv > 6) {
        useWeapons = r.ReadByte();
        aiOption1 = r.ReadByte();
    }
    if (dv > 19) aiOption3 = r.ReadByte();
    if (dv > 7) driverModel = r.ReadString();
    if (dv > 10) targetWeight = r.ReadFloat();
}

// -- Destroy AI driver ----------------------------------------------------------------------------

void vzDestroyAIDriver::Trigger(int32_t) {
    // The links serve here as the nodes to ask for cars and are not fired. Every entity a link
    // answers is handled, not just the last one as in the create nodes.
    if (!enabled || scene == nullptr) return;
    for (size_t i = 0; i < links.size(); ++i) {
        std::vector<int32_t> entities;
        SendGetTriggerTarget(scene, links[i], entities);
        for (int32_t handle : entities) {
            vzDriver* driver = DriverOfCar(FindCar(scene, handle));
            if (driver == nullptr) continue;
            // Detaching is what resets the car's controls, so it has to precede Destroy; with
            // resetControls at zero that step is left out.
            if (resetControls != 0) driver->SetCar(nullptr);
            vzObject::Destroy(driver);
        }
    }
}

void vzDestroyAIDriver::SaveFields(vzSerialWriter& w) { w.WriteByte(resetControls); }

void vzDestroyAIDriver::LoadFields(vzSerialReader& r) { resetControls = r.ReadByte(); }

// -- Create human driver --------------------------------------------------------------------------

vzCreateHumanDriver::vzCreateHumanDriver() { VZ_ON(msg::vzGetTriggerTarget, OnGetTarget); }

// Works only in the scene that is the running game's container. The car and the character are
// sought separately, first among the targets, then from the activator, and either one is enough to
// make a player.
void vzCreateHumanDriver::Trigger(int32_t activator) {
    vzGameMLP* game = GameModule();
    if (!enabled || scene == nullptr || game == nullptr || game->container.get() != scene) return;
    vzCar* car = nullptr;
    vzCharacter* character = nullptr;
    for (int32_t target : targets) {
        const int32_t handle = LastTriggerTarget(scene, target);
        vzObject* entity = handle != 0 ? scene->Find(handle) : nullptr;
        // No break: a later target replaces an earlier find, so the last car and the last
        // character win, and they may come from different targets.
        if (auto* asCharacter = dynamic_cast<vzCharacter*>(entity)) character = asCharacter;
        if (vzCar* asCar = FindCar(scene, handle)) car = asCar;
    }
    // The activator fills only the gap. If the targets gave a character but no car, its car is
    // used and the character stays. A car found this way loses its present driver first.
    if (car == nullptr || character == nullptr) {
        const int32_t handle = LastTriggerTarget(scene, activator);
        vzObject* entity = handle != 0 ? scene->Find(handle) : nullptr;
        vzCar* asCar = FindCar(scene, handle);
        if (car == nullptr && asCar != nullptr) {
            car = asCar;
            RemoveDriverOf(car);
        }
        auto* asCharacter = dynamic_cast<vzCharacter*>(entity);
        if (character == nullptr && asCharacter != nullptr) character = asCharacter;
    }
    if (car != nullptr || character != nullptr) {
        auto* player = new vzPlayer();
        scene->Add(player);
        // An id of 0 stands for no car, and likewise for no character below.
        player->SetCar(car != nullptr ? car->id : 0);
        player->SetCharacter(character != nullptr ? character->id : 0);
        auto* driver = new vzHumanDriver();
        driver->AddToGame(0);
        driver->Attach(player, game->camera);
        SetLocalPlayer(player);
        // Kept as a handle, not a pointer, so Reset can find out whether the driver still exists.
        // A later firing overwrites it, and Reset then reaches the newest driver.
        createdDriver = driver->id;
        if (game->camera != nullptr) game->camera->Snap();
        // The human driver counts the player among the people playing (its personDriven flag),
        // which is what the cars' distance rules and the traffic's views ask of the player list.
    }
    FireLinks();
}

// Takes out the driver made by Trigger, enabled or not. The handle is cleared before the lookup
// result is tested, so a second call does nothing. The player object itself is not destroyed here.
void vzCreateHumanDriver::Reset() {
    if (scene == nullptr || createdDriver == 0) return;
    auto* driver = dynamic_cast<vzDriver*>(scene->Find(createdDriver));
    createdDriver = 0;
    if (driver == nullptr) return;
    driver->SetCar(nullptr);
    driver->SetCharacter(nullptr);
    vzObject::Destroy(driver);
}

// Answers the current local player, whichever node created it, and adds nothing when there is
// none.
void vzCreateHumanDriver::OnGetTarget(void* payload) {
    if (payload == nullptr) return;
    if (vzPlayer* local = LocalPlayer()) static_cast<std::vector<int32_t>*>(payload)->push_back(local->id);
}

void vzCreateHumanDriver::SaveFields(vzSerialWriter& w) { w.WriteRefList(targets); }

// Version 9 and later hold a list. With references 0 and 31, version 8 gives {0, 31}; version 1
// reads just one reference and so gives a single entry.
void vzCreateHumanDriver::LoadFields(vzSerialReader& r) {
    if (r.dataVersion > 8) {
        r.ReadRefList(targets);
        return;
    }
    // Older dumps hold one reference, and except at data version 1 a second one; the first is
    // kept even when it is null.
    targets.push_back(r.ReadObjectRef());
    if (r.dataVersion != 1) {
        const int32_t second = r.ReadObjectRef();
        if (second != 0) targets.push_back(second);
    }
}
