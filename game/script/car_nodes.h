// vzCreateCar: puts a car of a named vehicle type into the level at the node's pose, with its
// start velocity, health, boost, fuel, lights and start flags, keeps the new car's handle and
// fires its links. A host tells its clients (vzCreateCarMessage) to build the same car under the
// same handle. Other nodes reach the cars through vzGetTriggerTarget (oldest first).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "game/script/trigger.h"

class vzCar;
class vzVehicleDef;

namespace msg {
// Host to clients, addressed to the node: 8 bytes, the firing's activator and the car's handle.
VZ_REGNAME(vzCreateCarMessage);
}  // namespace msg

// Seats the driver figure of the model in the car: the car's driverModel becomes a new instance of
// the model (no skin suffix) under the game world's variables, replacing any figure it had.
void SeatDriverModel(vzCar* car, const vzString& model);

// What the node calls to seat its driver figure (SeatDriverModel unless a test replaces it);
// unset, an entry does nothing.
struct vzCreateCarHooks {
    std::function<void(vzCar* car, const vzString& model)> seatDriverModel = SeatDriverModel;
};
vzCreateCarHooks& CreateCarHooks();

// What a car-making node gives every car it makes: the start velocity, health, target weight,
// driver figure, horn and lights.
struct vzNodeCarSettings {
    // The scripted start velocity is turned by the spawn rotation and scaled by this (km/h to
    // world units, against the car's forward axis).
    static constexpr float kVelocityScale = -0.36f;

    // Puts the car into the game under the handle at the pose, moving at the start velocity. When
    // it cannot enter (the handle is taken, or there is no game) the car is deleted: false.
    bool PlaceCar(vzCar* car, const vzVec3& position, const vzQuat& rotation, int32_t handle) const;
    // Gives a placed car the health, target weight, driver figure, horn and lights.
    void ApplyTo(vzCar* car) const;
    // The settings in their saved order, start velocity to priority.
    void WriteCarSettings(vzSerialWriter& w) const;
    void ReadCarSettings(vzSerialReader& r);

    vzVec3 startVelocity;
    float hp = 1000.0f;
    float maxHp = 1000.0f;
    uint8_t hornOn = 0;
    uint8_t lightsOn = 0;
    vzString driverModel;
    float priority = 0.5f;
};

class vzCreateCar : public vzTrigger, public vzNodeCarSettings {
    VZ_CLASS(vzCreateCar, vzTrigger, names::vzCreateCar)
public:
    static constexpr int32_t kMessageSize = 8;

    vzCreateCar();
    ~vzCreateCar() override;

    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    void OnPreCache();
    void OnRemoveFromGame();
    void OnCreateCarMessage(void* payload, int32_t size, uint32_t flags);
    void OnGetTarget(void* payload);
    void OnOrientation(void* payload, int32_t size, uint32_t flags);
    // Node display: the vehicle at the node's pose, set on the ground, from the preview models
    // all create-car nodes share (one per vehicle and clamped skin, made on first use).
    void OnTriggerRender(void* payload, int32_t size, uint32_t flags);

    // The definition of the vehicle type (a random listed one when the list has no vehicle of
    // that name); null when the vehicle list is empty.
    const vzVehicleDef* Vehicle() const;
    // Builds and places the car under the handle; null (nothing made) without a definition or
    // when the car cannot be built. withFuel: the host's car takes the node's fuel, a client's
    // keeps its own. A car built in place of a vehicle type the list lacks is logged, naming both.
    vzCar* Build(const vzVehicleDef* definition, int32_t handle, bool withFuel);

    std::vector<int32_t> createdCars;
    vzCar* preCachedCar = nullptr;
    vzString vehicleType;
    vzVec3 position;
    vzQuat rotation;
    int32_t colour = 0;
    float boost = 1.0f;
    float fuel = 60.0f;
    uint8_t automaticGearbox = 1;
    uint8_t aiCar = 1;
    uint8_t spotAllowed = 0;
};
