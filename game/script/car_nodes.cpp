// The create car node: building the car on the host and on clients, pre-caching, the cars it
// answers and its saved fields.
#include "game/script/car_nodes.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "engine/core/logger.h"
#include "engine/net/net_frame.h"
#include "engine/net/net_router.h"
#include "engine/render/model_instance.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_special.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/game_mlp.h"

// Builds cars from a node's settings, on the host when it is triggered and on clients when the
// host's message arrives. Both ways go through Build, which creates the car, places it in the game
// under a given handle, applies the shared settings and remembers its id. Those ids serve target
// queries and removal. A car made ahead of time by pre-caching is held apart from them and belongs
// to the node.
void SeatDriverModel(vzCar* car, const vzString& model) {
    if (car == nullptr || !MissionFileNameAllowed(model, "driver model")) return;
    // Frees the model seated before, so that seating a second one replaces it.
    delete car->driverModel;
    car->driverModel = new vzModelInstance(model, vzString());
    car->driverModel->SetParent(GameWorld());
}

vzCreateCarHooks& CreateCarHooks() {
    static vzCreateCarHooks hooks;
    return hooks;
}

// Takes over the car: when it returns false the car has been deleted and the caller must not touch
// it again.
bool vzNodeCarSettings::PlaceCar(vzCar* car, const vzVec3& position, const vzQuat& rotation, int32_t handle) const {
    vzMatrix turn;
    turn.FromQuat(rotation);
    // The start velocity is given relative to the car's own axes, so it is turned by the rotation
    // into world space before it is scaled.
    const vzVec3 velocity = startVelocity.RotateByMatrix(turn) * kVelocityScale;
    car->AddToGame(position, rotation, velocity, handle);
    if (car->scene != nullptr) return true;
    // The car never entered the game.
    delete car;
    return false;
}

void vzNodeCarSettings::ApplyTo(vzCar* car) const {
    car->health = hp;
    car->maxHealth = maxHp;
    car->targetWeight = priority;
    // The driver model goes through a hook; with no hook set or no model named, the car is left
    // without one.
    if (!driverModel.empty() && CreateCarHooks().seatDriverModel) CreateCarHooks().seatDriverModel(car, driverModel);
    // The car's built-in device (horn or police lights and siren) as the node sets it.
    if (car->horn != nullptr) {
        if (hornOn != 0)
            car->horn->Activate();
        else
            car->horn->Deactivate();
    }
    car->lightsOn = lightsOn;
}

// The order here is the file layout. ReadCarSettings mirrors it field by field without version
// checks, while vzCreateCar::LoadFields reads the same fields itself because older dumps lack some
// of them.
void vzNodeCarSettings::WriteCarSettings(vzSerialWriter& w) const {
    w.WriteVec3(startVelocity);
    w.WriteFloat(hp);
    w.WriteFloat(maxHp);
    w.WriteByte(hornOn);
    w.WriteByte(lightsOn);
    w.WriteString(driverModel);
    w.WriteFloat(priority);
}

void vzNodeCarSettings::ReadCarSettings(vzSerialReader& r) {
    startVelocity = r.ReadVec3();
    hp = r.ReadFloat();
    maxHp = r.ReadFloat();
    hornOn = r.ReadByte();
    lightsOn = r.ReadByte();
    driverModel = r.ReadString();
    priority = r.ReadFloat();
}

vzCreateCar::vzCreateCar() {
    VZ_ON(msg::vzTriggerPreCache, OnPreCache);
    VZ_ON(msg::vzTriggerDestroy, OnRemoveFromGame);
    VZ_ON(msg::vzCreateCarMessage, OnCreateCarMessage);
    VZ_ON(msg::vzGetTriggerTarget, OnGetTarget);
    VZ_ON(msg::vzTriggerOrientation, OnOrientation);
    VZ_ON(msg::vzTriggerRender, OnTriggerRender);
}

// Frees the pre-cached car only; the cars in createdCars are in the game and stay there.
vzCreateCar::~vzCreateCar() { delete preCachedCar; }

const vzVehicleDef* vzCreateCar::Vehicle() const {
    // An unknown name takes a random listed vehicle; an empty list has none to take (null).
    return VehicleDefAt(FindVehicleDef(vehicleType, true));
}

// Returns the car once it is in the game, or null when there is no definition, creation fails or
// placing fails. Nothing is recorded in createdCars on failure.
vzCar* vzCreateCar::Build(const vzVehicleDef* definition, int32_t handle, bool withFuel) {
    if (definition == nullptr) return nullptr;
    // A second lookup without the random choice tells whether the name itself is known, so that a
    // replacement is logged.
    if (FindVehicleDef(vehicleType, false) < 0)
        LogPrint("Unable to find vehicle \"%s\": %s is used in its place", vehicleType, definition->name);
    vzCar* car = vzCar::Create(definition, colour);
    if (car == nullptr) return nullptr;
    car->slipperyCarContact = 0;
    car->hasHeadlight = spotAllowed;
    // PlaceCar has already deleted the car when it fails, so there is nothing to free here.
    if (!PlaceCar(car, position, rotation, handle)) return nullptr;
    ApplyTo(car);
    car->automaticGearbox = automaticGearbox;
    car->noSteerBlock = aiCar;
    // Not every car has a boost; the charge is set only where there is one.
    if (car->boost) car->boost->charge = boost;
    // The host's Trigger asks for the node's fuel; a car built from the network message keeps the
    // fuel it was created with.
    if (withFuel) car->fuel = fuel;
    // The id is kept instead of the pointer, so a car destroyed elsewhere can be detected by a
    // lookup.
    createdCars.push_back(car->id);
    return car;
}

void vzCreateCar::Trigger(int32_t activator) {
    if (!enabled || scene == nullptr) return;
    const vzVehicleDef* definition = Vehicle();
    // Checked before a handle is taken and the clients are told, so with no vehicle to build
    // nothing is sent.
    if (definition == nullptr) return;
    const int32_t handle = scene->NewId();
    MirrorSpawnToClients(this, msg::vzCreateCarMessage.id, activator, handle);
    // The links fire only after the car is in the game, so a linked node that asks for this node's
    // targets finds it.
    if (Build(definition, handle, true) == nullptr) return;
    FireLinks();
}

void vzCreateCar::OnCreateCarMessage(void* payload, int32_t size, uint32_t flags) {
    // Only the host's frame on a client: a peer's frame reaches a host with its id as flags.
    vzGameMLP* game = GameModule();
    if (flags != 0 || payload == nullptr || size < kMessageSize || game == nullptr || !game->IsNetworkClient()) return;
    const int32_t handle = ReadInt32LE(static_cast<const uint8_t*>(payload) + 4);
    // A handle already in the scene is ignored, so a repeated message does not build a second car.
    if (handle == 0 || scene == nullptr || scene->Find(handle) != nullptr) return;
    Build(Vehicle(), handle, false);
}

void vzCreateCar::OnPreCache() {
    // Does nothing once a car has been created or one is already held, so at most one car is kept
    // this way.
    if (!createdCars.empty() || preCachedCar != nullptr) return;
    const vzVehicleDef* definition = Vehicle();
    // The car is created but not placed, so it is not part of the game and does not appear in
    // createdCars.
    if (definition != nullptr) preCachedCar = vzCar::Create(definition, colour);
}

void vzCreateCar::OnRemoveFromGame() {
    if (scene != nullptr)
        for (int32_t handle : createdCars) {
            // Cars that have left the game since they were built are skipped.
            vzCar* car = FindCar(scene, handle);
            if (car == nullptr) continue;
            // A car with a driver is removed through its driver: the driver is destroyed here and
            // the car is not destroyed directly.
            if (vzObject* driver = car->GetDriver())
                vzObject::Destroy(driver);
            else
                vzObject::Destroy(car);
        }
    createdCars.clear();
    delete preCachedCar;
    // Set to null because the destructor deletes this pointer too.
    preCachedCar = nullptr;
    // Comes last, after the cars and the pre-cached car have been dealt with.
    vzObject::Destroy(this);
}

void vzCreateCar::OnGetTarget(void* payload) {
    if (payload == nullptr) return;
    // Handles whose cars are gone are dropped first, so the answer names only objects still in the
    // scene. Without a scene the whole list is emptied.
    std::erase_if(createdCars, [this](int32_t handle) { return scene == nullptr || scene->Find(handle) == nullptr; });
    // Appended, so that a node that gathers from several sources into one list keeps them all.
    auto* out = static_cast<std::vector<int32_t>*>(payload);
    out->insert(out->end(), createdCars.begin(), createdCars.end());
}

void vzCreateCar::OnOrientation(void* payload, int32_t size, uint32_t) {
    AnswerTriggerOrientation(payload, size, position, rotation);
}

namespace {
// The preview models of the create-car nodes, by vehicle index and skin index; kept for the
// program's life (never freed at exit, when the device may be gone).
vzModelInstance* CreateCarPreview(int32_t vehicle, const vzVehicleDef& def, int32_t colour) {
    static auto* cache = new std::map<std::pair<int32_t, int32_t>, std::unique_ptr<vzModelInstance>>();
    if (def.chassisModels.empty()) return nullptr;
    const int32_t skinCount = static_cast<int32_t>(def.skins.size());
    // An index outside the list takes the nearest skin: with 3 skins, 7 becomes 2 and -1 becomes
    // 0. A vehicle without skins uses 0 and an empty suffix.
    const int32_t skin = std::clamp(colour, 0, std::max(skinCount - 1, 0));
    // The lookup adds an empty slot for a new pair, and the reference lets the code below fill it.
    // Each pair of vehicle and skin therefore loads its model once, and nodes that look alike
    // share it.
    std::unique_ptr<vzModelInstance>& model = (*cache)[{vehicle, skin}];
    if (model == nullptr) {
        const vzString suffix = skinCount > 0 ? def.skins[static_cast<size_t>(skin)].suffix : vzString();
        model = std::make_unique<vzModelInstance>(def.chassisModels[0], suffix);
        // Parented to the game world, as SeatDriverModel does with its model.
        model->SetParent(GameWorld());
    }
    return model.get();
}
}  // namespace

void vzCreateCar::OnTriggerRender(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzRenderInfo))) return;
    // The named vehicle only: a preview does not draw a random one.
    const int32_t vehicle = FindVehicleDef(vehicleType, false);
    const vzVehicleDef* def = VehicleDefAt(vehicle);
    // An unknown vehicle name draws nothing.
    if (def == nullptr) return;
    vzMatrix pose;
    pose.FromQuatAndPosition(rotation, position);
    // The shared model is drawn at this node's pose, so one cached model can stand for several
    // nodes.
    def->DrawOnGround(pose, static_cast<const vzRenderInfo*>(payload)->pass, CreateCarPreview(vehicle, *def, colour));
}

// Writes the current layout, with the shared car settings in the middle. LoadFields has to read
// the fields in exactly this order.
void vzCreateCar::SaveFields(vzSerialWriter& w) {
    w.WriteString(vehicleType);
    w.WriteVec3(position);
    w.WriteQuat(rotation);
    WriteCarSettings(w);
    w.WriteInt(colour);
    w.WriteByte(spotAllowed);
    w.WriteFloat(boost);
}

void vzCreateCar::LoadFields(vzSerialReader& r) {
    // The data versions from which each group of fields is saved.
    const int32_t dv = r.dataVersion;
    vehicleType = r.ReadString();
    position = r.ReadVec3();
    rotation = r.ReadQuat();
    startVelocity = r.ReadVec3();
    // Fields a dump is too old to hold are not read and keep the values they had. A dump of
    // version 26, for example, has the colour but neither spotAllowed nor boost.
    if (dv > 2) {
        hp = r.ReadFloat();
        maxHp = r.ReadFloat();
        hornOn = r.ReadByte();
        lightsOn = r.ReadByte();
    }
    if (dv > 7) driverModel = r.ReadString();
    if (dv > 10) priority = r.ReadFloat();
    if (dv > 25) colour = r.ReadInt();
    if (dv > 27) spotAllowed = r.ReadByte();
    if (dv >= 30) boost = r.ReadFloat();
}
