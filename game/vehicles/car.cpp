// vzCar: construction and destruction, placement, devices, queries and the message handlers of
// the car's own interface (scene, queries, camera, listeners, checkpoints, cash).
#include "game/vehicles/car.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/core/scene.h"
#include "engine/net/net_router.h"
#include "engine/render/model_instance.h"
#include "game/effects/emitters.h"
#include "game/effects/particles.h"
#include "game/effects/skid_marks.h"
#include "game/effects/speed_trail.h"
#include "game/vehicles/car_light.h"
#include "game/vehicles/car_special.h"
#include "game/vehicles/car_math.h"
#include "game/vehicles/car_payloads.h"
#include "game/world/effect_sounds.h"
#include "game/world/entity_camera.h"
#include "game/world/game_mlp.h"
#include "game/world/world.h"

// Turns a handle into a car, or null for handle 0, a missing scene, an object that is gone or one
// of another class. Code that keeps handles instead of pointers can call this each time and so
// survive the car's deletion.
vzCar* FindCar(vzScene* scene, int32_t handle) {
    if (scene == nullptr || handle == 0) return nullptr;
    vzObject* object = scene->Find(handle);
    // The class test is what makes the static_cast below valid.
    if (object == nullptr || !IsCarClass(object->GetClassId())) return nullptr;
    return static_cast<vzCar*>(object);
}

vzVec3 vzCar::CentreOfMass() { return {0.0f, kCentreOfMassY, 0.0f}; }

vzVec3 vzCar::ScaledInertia(const vzVehicleDef& definition) {
    const vzVec3& h = definition.boxHalfExtents;
    return {(2 * h.y) * (2 * h.y) + (2 * h.z) * (2 * h.z), (4 * h.x) * (4 * h.x) + (4 * h.z) * (4 * h.z),
            (2 * h.x) * (2 * h.x) + (2 * h.y) * (2 * h.y)};
}

// The centre of mass is the same for every car, while the box offset, mass and inertia come from
// the definition. The body only refers to the box, so the box has to live as long as the body uses
// it.
void vzCar::ShapeBody(vzBody& body, vzGeomBox& chassis, const vzVehicleDef& definition) {
    body.flags |= vzBody::PoseCheck;
    body.SetCentreOfMass(CentreOfMass());
    body.SetGeom(&chassis);
    chassis.SetOffset(definition.boxCentre);
    body.SetMass(definition.mass);
    body.SetScaledInertia(ScaledInertia(definition));
}

// The way to build a car: the constructor uses the definition and the game world without testing
// them, and relies on the checks made here. Returns null when one fails; otherwise the car belongs
// to no scene until AddToGame.
vzCar* vzCar::Create(const vzVehicleDef* definition, int32_t skin) {
    if (definition == nullptr) return nullptr;
    // The front end and the game start load the definitions without their models; the first car
    // of a kind gathers them (every definition lives in the program-wide list, which is not const).
    if (!definition->assetsLoaded) const_cast<vzVehicleDef*>(definition)->GatherAssets();
    if (!definition->IsDrivable()) {
        LogPrint("Vehicle %s cannot be built: it has no chassis model or no mass", definition->name);
        return nullptr;
    }
    if (GameWorld() == nullptr) {
        LogPrint("Vehicle %s cannot be built without a game world", definition->name);
        return nullptr;
    }
    return new vzCar(definition, skin);
}

// Builds the models, body, wheels and sounds, but leaves the car inert: its geometry is in no
// space and the body is disabled. OnSceneAdd and Place bring it to life.
vzCar::vzCar(const vzVehicleDef* def, int32_t skin) : definition(def) {
    // 1. The message map, in the order of the interface.
    VZ_ON(msg::vzGameReset, OnGameReset);
    VZ_ON(msg::vzSceneAdd, OnSceneAdd);
    VZ_ON(msg::vzSceneDel, OnSceneDel);
    VZ_ON(msg::vzOrientation, OnOrientation);
    VZ_ON(msg::vzGetGeometry, OnGetGeometry);
    VZ_ON(msg::vzTargetMessage, OnTargetMessage);
    VZ_ON(msg::vzUpdate, Update);
    VZ_ON(msg::vzVisTest, OnVisTest);
    VZ_ON(msg::vzRender, OnRender);
    VZ_ON(msg::vzCamOrientation, OnCamOrientation);
    VZ_ON(msg::vzCamModeOverride, OnCamModeOverride);
    VZ_ON(msg::vzCamMode, OnCamMode);
    VZ_ON(msg::vzDamageMessage, OnDamage);
    VZ_ON(msg::vzExtDamageMessage, OnExtDamage);
    VZ_ON(msg::vzContact, OnContact);
    VZ_ON(msg::vzPhysicsForce, OnPhysicsForce);
    VZ_ON(msg::vzAddEntityListener, OnAddEntityListener);
    VZ_ON(msg::vzDelEntityListener, OnDelEntityListener);
    VZ_ON(msg::vzAddCheckpoint, OnAddCheckpoint);
    VZ_ON(msg::vzDelCheckpoint, OnDelCheckpoint);
    VZ_ON(msg::vzGetCheckpoint, OnGetCheckpoint);
    VZ_ON(msg::vzGiveCash, OnGiveCash);
    VZ_ON(msg::vzGetCash, OnGetCash);
    VZ_ON(msg::vzCarInit, OnCarInit);
    VZ_ON(msg::vzCarInput, OnCarInput);
    VZ_ON(msg::vzCarData, OnCarData);
    VZ_ON(msg::vzCarSetWeapon, OnCarSetWeapon);

    // 2. The skin, clamped.
    const int32_t skinCount = static_cast<int32_t>(def->skins.size());
    // With three skins, a request for 7 gives index 2 and -1 gives 0. Without skins the inner max
    // turns -1 into 0, so the clamp's bounds stay in order, and the suffix is left empty.
    skinIndex = std::clamp(skin, 0, std::max(skinCount - 1, 0));
    const vzString suffix = skinCount > 0 ? def->skins[static_cast<size_t>(skinIndex)].suffix : vzString();
    vzWorld* world = GameWorld();

    // 3.-5. Models.
    for (const vzString& name : def->chassisModels) {
        auto* model = new vzModelInstance(name, suffix);
        model->SetParent(world);
        model->Declare(u"BoostFader", kShaderVarFloat, false);
        chassisModels.push_back(model);
    }
    // Only points into chassisModels, so the destructor must not delete it separately.
    currentModel = chassisModels.empty() ? nullptr : chassisModels[0];
    for (const vzString& name : def->lodModels) {
        auto* model = new vzModelInstance(name, suffix);
        model->SetParent(world);
        lodModels.push_back(model);
    }
    wreckModel = new vzModelInstance(def->wreckModel, suffix);
    wreckModel->SetParent(world);
    std::vector<vzString> debris;
    CollectFiles(debris, u"Models\\Damage*.VZM", false, true);
    // Without a matching file the list still gets one entry, so debrisModels is not empty.
    if (debris.empty()) debris.push_back(u"Damage.VZM");
    for (const vzString& file : debris) {
        vzString base = file;
        // Cuts the four characters of the extension: Damage1.VZM becomes Damage1, which names the
        // folder in the skin path. The length test keeps a shorter name from wrapping the unsigned
        // size.
        if (base.size() >= 4) base.resize(base.size() - 4);
        auto* model = new vzModelInstance(Format("Models\\%s", file), Format("\\%s\\%s", base, suffix));
        model->SetParent(world);
        debrisModels.push_back(model);
    }

    // 7. Chassis box and body.
    chassisBox = std::make_unique<vzGeomBox>(def->boxHalfExtents);
    // The owner leads from a geometry back to its car; the wheel spheres get the same one.
    chassisBox->SetOwner(this);
    chassisBox->SetCategoryBits(kChassisCategory);
    chassisBox->SetCollideBits(kChassisCollide);
    body = std::make_unique<vzBody>(&world->physics);
    ShapeBody(*body, *chassisBox, *def);
    // A car outside the scene must not be simulated; Place or OnSceneAdd enables the body.
    body->Disable();

    // 8. Wheels.
    for (int32_t i = 0; i < 4; ++i) {
        vzCarWheel& w = wheels[i];
        w.sphere = std::make_unique<vzGeomSphere>(1.0f);
        // A wheel the model lacks has no size: it is left out (never in the space, no drive).
        w.sphere->SetRadius(def->wheelRadii[i] > 0.0f ? def->wheelRadii[i] : 0.0f);
        w.sphere->SetOwner(this);
        w.sphere->flags |= vzGeom::Active;
        w.sphere->SetCategoryBits(0);
        w.sphere->SetCollideBits(1);
        w.mount = def->wheelPositions[i];
        // Gives the four wheels different starting angles, 0, 1, 2 and 3, so they do not turn in
        // step.
        w.spinAngle = static_cast<float>(i);
    }

    // 9. Health, fuel, trails.
    speedTrails.assign(def->trailPoints.size(), nullptr);

    // 10. Sounds.
    if (vzAudio* audio = Audio()) {
        // Returns null when the file does not load. The car then simply lacks that sound, and the
        // code that plays or destroys it tests for null.
        auto load = [audio, def](const char* file, float minDistance, float maxDistance) {
            vzSound* s =
                audio->LoadSound(Format("Vehicles\\%s\\%s", def->name, WideFromNarrow(file)), true, false, false);
            if (s != nullptr) {
                s->Set3DDistances(minDistance, maxDistance);
                GameEffectsGroup().Add(s);
            }
            return s;
        };
        engineSound1 = load("Engine_1.WAV", 100.0f, 500.0f);
        engineSound2 = load("Engine_2.WAV", 100.0f, 500.0f);
        skidSound = load("Skid.WAV", 100.0f, 500.0f);
        gearSound = load("Gear.WAV", 100.0f, 250.0f);
        // Each of the six buckets collects the variants of its own number, so k = 3 takes the
        // files matching Crash3*.WAV. A bucket may stay empty.
        for (int32_t k = 0; k < 6; ++k) {
            std::vector<vzString> files;
            CollectFiles(files, Format("Audio\\Crash%d*.WAV", k), true, true);
            for (const vzString& file : files) {
                vzSound* s = audio->LoadSound(file, true, false, false);
                if (s == nullptr) continue;
                s->Set3DDistances(100.0f, 500.0f);
                GameEffectsGroup().Add(s);
                crashSounds[k].push_back(s);
            }
        }
    }
}

namespace {

// The halo groups are made in the order of their textures (kHaloTextures): "Halo02.VZT" first,
// "Halo01.VZT" fourth.
constexpr size_t kWhiteHalo = 0;
constexpr size_t kRedHalo = 3;

}  // namespace

// Gives a particle to each flare that has none yet. Flares that hold one are skipped, so a
// repeated call takes nothing twice, and a missing group or a refused particle leaves the flare
// without one.
void vzCar::TakeFlareParticles() {
    // Head and reversing lights glow with the white halo, brake lights with the red one.
    auto take = [](std::vector<vzCarFlare>& flares, vzParticleGroupImpl* group) {
        for (vzCarFlare& f : flares) {
            if (f.particle != nullptr || group == nullptr) continue;
            f.particle = group->Emit(vzParticleGroup::ModeAlways);
            if (f.particle == nullptr) continue;
            // The group is remembered because the particle has to go back to the one it came from.
            f.group = group;
            // Still, and drawn only in the frames the car places it.
            f.particle->flags &= static_cast<uint16_t>(~(vzParticle::FlagMoving | vzParticle::FlagVisible));
            f.particle->colour = vzColour{0.0f, 0.0f, 0.0f, 0.0f};
            f.particle->SetQuad(0.0f, 0.0f, 0.0f, 0.0f);
        }
    };
    take(headlightFlares, HaloGroup(kWhiteHalo));
    take(rearLightFlares, HaloGroup(kRedHalo));
    take(reverseLightFlares, HaloGroup(kWhiteHalo));
}

// A particle is handed back only while its group still exists, since the group may be gone before
// the car. Both pointers are cleared either way, which makes a second call harmless.
void vzCar::ReleaseFlareParticles() {
    for (std::vector<vzCarFlare>* flares : {&headlightFlares, &rearLightFlares, &reverseLightFlares}) {
        for (vzCarFlare& f : *flares) {
            if (f.particle != nullptr && HaloGroupAlive(f.group)) f.group->FreeParticle(f.particle);
            f.particle = nullptr;
            f.group = nullptr;
        }
    }
}

// Ends each trail before giving it up. The slots stay, one for each trail point of the definition,
// and null marks a point without a trail.
void vzCar::ReleaseSpeedTrails() {
    for (vzSpeedTrail*& trail : speedTrails) {
        if (trail != nullptr) {
            trail->EndTrail();
            ReleaseSpeedTrail(trail);
        }
        trail = nullptr;
    }
}

// Emits one puff, or none when there is no smoke maker or it yields no particle. The particle must
// come from the smoke maker, because the cast to Puff below relies on that type.
void vzCar::EmitSmoke(const vzVec3& position, const vzVec3& velocity, float alpha, float growth, float side) {
    vzSmokeMaker* smoke = SmokeMaker();
    if (smoke == nullptr) return;
    vzParticle* p = smoke->NewParticle(vzParticleGroup::ModeAlways);
    if (p == nullptr) return;
    p->blend = kBlendModulate;
    p->position = position;
    p->velocity = velocity;
    p->colour.a = alpha;
    static_cast<vzSmokeMaker::Puff*>(p)->growth = growth;
    // Centres a square on the position: a side of 2 gives a corner at -1, -1 and a size of 2 by 2.
    // A side of 0 keeps the quad the particle came with.
    if (side > 0.0f) p->SetQuad(-0.5f * side, -0.5f * side, side, side);
}

// Takes the car apart from the outside in: effects and horn, then the scene, then sounds, and last
// the geometry, body and models.
vzCar::~vzCar() {
    ReleaseFlareParticles();
    // The built-in device goes with its car (its deletion may wait for the end of a broadcast).
    if (horn != nullptr) {
        horn->owner = nullptr;
        vzObject::Destroy(horn);
        horn = nullptr;
    }
    // Has to come while the body, the box and the wheel spheres still exist, since OnSceneDel uses
    // all of them.
    if (scene != nullptr) scene->Remove(this);
    for (vzCarWheel& w : wheels) {
        if (w.skidMarks != nullptr) {
            // The strip is ended before it is released, so the car's last contact closes it and
            // the car writes no more to it.
            w.skidMarks->EndStrip();
            ReleaseSkidMarks(w.skidMarks);
        }
        w.skidMarks = nullptr;
    }
    ReleaseSpeedTrails();
    if (vzAudio* audio = Audio()) {
        if (!silent) {
            for (vzSound* s : {engineSound1, engineSound2, skidSound, gearSound})
                if (s != nullptr) audio->DestroySound(s);
        } else if (gearSound != nullptr) {
            audio->DestroySound(gearSound);
        }
        for (auto& bucket : crashSounds)
            for (vzSound* s : bucket) audio->DestroySound(s);
    }
    damageParts.clear();
    for (vzCarWheel& w : wheels) w.sphere.reset();
    body.reset();
    chassisBox.reset();
    delete wreckModel;
    delete driverModel;
    for (vzModelInstance* m : debrisModels) delete m;
    for (vzModelInstance* m : lodModels) delete m;
    for (vzModelInstance* m : chassisModels) delete m;
}

// Adds the car to the game's container, places it and, on the host, tells the peers about its
// horn. The position is the ground point; Place adds the height. When the car cannot be added it
// is not placed either.
void vzCar::AddToGame(const vzVec3& position, const vzQuat& rotation, const vzVec3& velocity, int32_t handle) {
    vzGameMLP* game = AddToGameContainer(this, handle);
    if (game == nullptr) return;
    Place(position, rotation, velocity);
    if (game->IsNetworkHost()) {
        uint8_t wire[kCarInitSize];
        // Read after the car has been added, because OnSceneAdd is where a missing horn is
        // created. A handle of 0 tells the peers there is none.
        const int32_t hornHandle = horn != nullptr ? horn->id : 0;
        // Written low byte first whatever the machine's own order: 0x01020304 goes out as 04 03 02
        // 01.
        for (int i = 0; i < 4; ++i) wire[i] = static_cast<uint8_t>(static_cast<uint32_t>(hornHandle) >> (8 * i));
        game->netServerRouter->Send(handle, msg::vzCarInit.id, wire, kCarInitSize, 0);
    }
}

// Sets the pose and motion at once, for a new car as well as for a respawn. The velocity is given
// in the car's own axes and turned into the world here, so the same value drives any heading
// forward.
void vzCar::Place(const vzVec3& position, const vzQuat& rotation, const vzVec3& velocity) {
    body->SetPosition(position + vzVec3{0.0f, definition->groundOffset, 0.0f});
    body->SetOrientation(rotation);
    body->SetLinearVelocity(carmath::Rotate(velocity, rotation));
    body->Enable();
    // Starts equal to the new velocity, so the jump from the old motion to the new does not show
    // as a change of speed.
    previousVelocity = body->GetLinearVelocity();
    // The wheel spheres go with the body: left where they were (at the origin for a new car),
    // their contacts in the next collision pass would pull the body across the world.
    for (vzCarWheel& w : wheels) {
        // Uses the body's pose, so it has to follow the calls that set position and orientation.
        w.lastPosition = LocalToWorld(w.mount);
        if (w.sphere) w.sphere->SetPosition(w.lastPosition);
    }
    placeCounter = kPlaceSnapshots;
}

// Lets go of all the controls. The horn and boost are made only when the car enters a scene, so
// either may still be missing.
void vzCar::ResetControls() {
    throttle = brake = steering = handbrake = 0.0f;
    if (horn != nullptr) horn->Trigger(false, false);
    if (boost) boost->SetBoosting(false);
}

void vzCar::SetWeapon(vzObject* newWeapon) {
    // Compared before the member is overwritten, while both the old and the new weapon are known.
    const bool sameKind = newWeapon != nullptr && weapon != nullptr && newWeapon->GetClassId() == weapon->GetClassId();
    // The old weapon loses its owner before the new one gains it, so passing the weapon already
    // held detaches it and then attaches it again. The car deletes neither.
    if (weapon != nullptr && CarHooks().setWeaponOwner) CarHooks().setWeaponOwner(weapon, nullptr, false);
    weapon = newWeapon;
    if (weapon != nullptr && CarHooks().setWeaponOwner) CarHooks().setWeaponOwner(weapon, this, sameKind);
    vzGameMLP* game = GameModule();
    if (game != nullptr && game->IsNetworkHost()) {
        uint8_t wire[kCarSetWeaponSize];
        // Having no weapon is sent as class id -1 with handle 0, since the peers need to hear of
        // the removal too.
        EncodeCarSetWeapon({weapon != nullptr ? weapon->GetClassId() : -1, weapon != nullptr ? weapon->id : 0}, wire);
        game->netServerRouter->Send(id, msg::vzCarSetWeapon.id, wire, kCarSetWeaponSize, 0);
    }
}

// Works as SetWeapon does, but calls the device directly instead of through a hook and sends
// nothing to the peers.
void vzCar::SetSpecial(vzCarSpecialImpl* newSpecial) {
    const bool sameKind =
        newSpecial != nullptr && special != nullptr && newSpecial->GetClassId() == special->GetClassId();
    if (special != nullptr) special->SetOwner(nullptr, false);
    special = newSpecial;
    if (special != nullptr) special->SetOwner(this, sameKind);
}

// Null when no hook is set or the car has no driver, so the checkpoint handlers test the result
// before passing anything on.
vzObject* vzCar::GetDriver() { return CarHooks().driverOf ? CarHooks().driverOf(this) : nullptr; }

// -- Messages -----------------------------------------------------------------------------------

void vzCar::OnGameReset() {
    // The skid-mark strips and speed trails end themselves on the same reset, and their deletion
    // may come before the car's: the car forgets them rather than hand them back.
    for (vzCarWheel& w : wheels) w.skidMarks = nullptr;
    speedTrails.assign(speedTrails.size(), nullptr);
    vzObject::Destroy(this);
}

// Builds what exists only while the car is in a scene, and OnSceneDel takes it down again. A car
// may come back after leaving, so the horn is reused and the flares start from empty lists.
void vzCar::OnSceneAdd() {
    vzGameMLP* game = GameModule();
    // (1) The horn, or the siren of a car with police lights.
    if (horn == nullptr)
        horn = CreateBuiltInSpecial(this);
    else if (horn->scene == nullptr && game != nullptr && game->container != nullptr)
        game->container->Add(horn);
    // (2) The boost.
    boost = std::make_unique<vzCarBoost>(this);
    // (3) One flare per light point.
    ReleaseFlareParticles();
    // The particles were released just above; clearing the lists first would lose the pointers
    // needed to hand them back.
    headlightFlares.clear();
    rearLightFlares.clear();
    reverseLightFlares.clear();
    auto flares = [](std::vector<vzCarFlare>& list, size_t count) {
        list.assign(count, vzCarFlare{});
        // The flare keeps the index of its light point in the definition, so the flare lists and
        // the light lists must keep the same order.
        for (size_t i = 0; i < count; ++i) list[i].mount = static_cast<int32_t>(i);
    };
    flares(headlightFlares, definition->headlights.size());
    flares(rearLightFlares, definition->brakeLights.size());
    flares(reverseLightFlares, definition->reverseLights.size());
    // Only now are all three lists filled; a flare added later would have no particle.
    TakeFlareParticles();
    // (4) Geometry into the space; the body wakes.
    if (vzWorld* world = GameWorld()) {
        chassisBox->AddToSpace(&world->physics);
        for (vzCarWheel& w : wheels)
            if (w.sphere->GetRadius() > 0.0f) w.sphere->AddToSpace(&world->physics);
    }
    body->Enable();
    // (5) Engine and skid sounds loop silently.
    if (!silent) {
        for (vzSound* s : {engineSound1, engineSound2, skidSound}) {
            if (s == nullptr) continue;
            // The loops run from the start at zero volume, so they can be heard later by raising
            // the volume, without a restart.
            s->SetVolume(0.0f);
            s->Play(true);
        }
    }
    // (6)
    impactCooldown = impact = 0.0f;
    sparkBudget = 0;
    ghost = 0;
    // (7) The projector light.
    headlight = nullptr;
    if (hasHeadlight && game != nullptr && game->container != nullptr) {
        headlight = new vzCarLight(this);
        game->container->Add(headlight);
    }
}

// Undoes OnSceneAdd without destroying the car. The body is disabled along with its geometry
// leaving the space, because it would otherwise fall with nothing to hold it.
void vzCar::OnSceneDel() {
    ReleaseFlareParticles();
    headlightFlares.clear();
    rearLightFlares.clear();
    reverseLightFlares.clear();
    chassisBox->RemoveFromSpace();
    for (vzCarWheel& w : wheels) w.sphere->RemoveFromSpace();
    body->Disable();
    // The horn leaves the scene with the car but stays its property; OnSceneAdd puts the same one
    // back.
    if (horn != nullptr && horn->scene != nullptr) horn->scene->Remove(horn);
    if (headlight != nullptr) {
        headlight->car = nullptr;  // its deletion may wait for the end of a broadcast
        vzObject::Destroy(headlight);
        headlight = nullptr;
    }
    // On the host this also sends the peers the message for no weapon.
    SetWeapon(nullptr);
    SetSpecial(nullptr);
    if (!silent) {
        for (vzSound* s : {engineSound1, engineSound2, skidSound}) {
            if (s == nullptr) continue;
            s->SetVolume(0.0f);
            s->Stop();
        }
    }
}

void vzCar::OnOrientation(void* payload, int32_t size, uint32_t) {
    // Queries are answered in the sender's own payload. One that is missing or too short is left
    // untouched, so the sender should fill in defaults first.
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzOrientation))) return;
    auto* o = static_cast<vzOrientation*>(payload);
    o->position = body->GetPosition();
    o->rotation = body->GetOrientation();
}

void vzCar::OnGetGeometry(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzGetGeometry))) return;
    static_cast<vzGetGeometry*>(payload)->geometry = chassisBox.get();
}

void vzCar::OnTargetMessage(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzTargetMessage))) return;
    auto* t = static_cast<vzTargetMessage*>(payload);
    t->geometry = chassisBox.get();
    t->position = body->GetPosition();
    t->rotation = body->GetOrientation();
    t->velocity = body->GetLinearVelocity();
    t->health = health;
    t->maxHealth = maxHealth;
    // Half the box's diagonal: half extents of 3, 4 and 12 give 13, the radius of a sphere around
    // the box.
    t->size = chassisBox->GetHalfExtents().Length();
    t->weight = targetWeight;
}

void vzCar::OnCamOrientation(vzCamOrientation* o, int32_t size, uint32_t) {
    if (o == nullptr || size < static_cast<int32_t>(sizeof(vzCamOrientation))) return;
    const vzQuat rotation = body->GetOrientation();
    o->targetPosition = body->GetPosition();
    o->mountRotation = rotation;
    // The direction from the travel back toward the camera, in the car's own axes. Driving forward
    // at 200 is a velocity of (0, 0, -200) and gives (0, 0, 200). In reverse gear the sign is
    // turned so the camera stays behind the car.
    vzVec3 view = -carmath::RotateInverse(body->GetLinearVelocity(), rotation);
    if (gear < 0) view = -view;
    // Below a speed of about 141, the root of 20000, the direction of travel is too unsteady to
    // follow, and straight back is used. This also keeps a standing car from normalising a zero
    // vector.
    if (view.LengthSquared() < 20000.0f) view = {0.0f, 0.0f, 1.0f};
    view.Normalize();
    // Back into the world, where the third axis it is mixed with and the up axis are: the chase
    // rotation then turns with the car, its +z toward the car's back (as the body's own).
    view = carmath::Rotate(view, rotation);
    // Three parts direction of travel and one part the car's own back, so in a slide the camera
    // follows the motion but still leans toward where the car points.
    view = vzVec3::Lerp(view, carmath::Rotate({0.0f, 0.0f, 1.0f}, rotation), 0.25f);
    view.Normalize();
    vzVec3 up = carmath::Rotate({0.0f, 1.0f, 0.0f}, rotation);
    // An overturned car has an up axis pointing down; taking the absolute height keeps the chase
    // view upright.
    up.y = std::fabs(up.y);
    o->chaseRotation = carmath::LookRotation(view, up);
    o->targetVelocity = carmath::Rotate(smoothedVelocity, rotation);
}

// The distance from the car's position to the farthest corner of its box. A centre of (0, -1, 0)
// with half extents of (2, 2, 6) gives (2, 3, 6) and so 7.
float vzCar::BodyReach() const {
    const vzVec3& c = definition->boxCentre;
    const vzVec3& h = definition->boxHalfExtents;
    return vzVec3{std::fabs(c.x) + h.x, std::fabs(c.y) + h.y, std::fabs(c.z) + h.z}.Length();
}

void vzCar::OnCamModeOverride(int32_t* mode, int32_t size, uint32_t) {
    // Acts only on a car whose health is exactly 0; any other car leaves the requested mode alone.
    if (mode == nullptr || size < 4 || health != 0.0f) return;
    if (*mode != 13) *mode = kCamModeLookAt;
    vzGameMLP* game = GameModule();
    if (game == nullptr || game->camera == nullptr) return;
    // A wreck sunk in a deadly place pulls the game camera back to watch it go down. Any other
    // wreck keeps the camera that watches it out of its body: the camera stays where the car left
    // it, but a wreck that slides or is thrown toward it would come to rest against it and fill
    // the view with its body for as long as it lies there.
    const float least = ghost != 0 ? kGhostCameraDistance : kWreckCameraReaches * BodyReach();
    // The maximum only ever moves the camera away: one that is already farther out keeps its
    // distance.
    game->camera->distance = std::max(game->camera->distance, least);
}

void vzCar::OnCamMode(vzCamSetup* setup, int32_t size, uint32_t) {
    // Only the eight car modes have set-ups; the camera also asks in its own modes.
    if (setup == nullptr || size < static_cast<int32_t>(sizeof(vzCamSetup))) return;
    if (setup->mode < 0 || setup->mode >= kCarCameraSetups) return;
    // Saved because the assignment below replaces the whole structure, including who asked and for
    // which mode; both are put back afterwards.
    vzObject* requester = setup->requester;
    const int32_t mode = setup->mode;
    *setup = definition->cameras[mode];
    setup->requester = requester;
    setup->mode = mode;
    // How far the body reaches from the car's position: the farthest corner of its box.
    if (auto* camera = dynamic_cast<vzEntityCamera*>(requester)) camera->targetReach = BodyReach();
    const float range = setup->upperSpeed - setup->lowerSpeed;
    // A set-up with equal speeds has no range to blend over and keeps fov1. Otherwise fov1 moves
    // toward fov2 with speed: for 60 and 80 between speeds 100 and 300, a speed of 200 gives 70.
    if (range != 0.0f) {
        const float speed = body->GetLinearVelocity().Length();
        setup->fov1 = Lerp(setup->fov1, setup->fov2, (speed - setup->lowerSpeed) / range);
    }
}

void vzCar::OnAddEntityListener(int32_t* handle, int32_t size, uint32_t) {
    if (handle == nullptr || size < 4) return;
    // A listener is stored once however often it registers, so a single removal is enough.
    if (std::find(listeners.begin(), listeners.end(), *handle) == listeners.end()) listeners.push_back(*handle);
}

void vzCar::OnDelEntityListener(int32_t* handle, int32_t size, uint32_t) {
    if (handle == nullptr || size < 4) return;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), *handle), listeners.end());
}

void vzCar::OnAddCheckpoint(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(carmsg::AddCheckpoint))) return;
    const auto* p = static_cast<const carmsg::AddCheckpoint*>(payload);
    // The checkpoint's bonus goes onto the race clock when the checkpoint is added, not when it is
    // passed.
    raceClock += p->bonus;
    checkpoints.push_back(p->handle);
    if (vzObject* driver = GetDriver()) {
        // A local copy, because the message takes a pointer it may write through and the incoming
        // payload is const here.
        int32_t handle = p->handle;
        driver->HandleMessage(msg::vzAddTarget.id, &handle, 4, 0);
    }
}

void vzCar::OnDelCheckpoint(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < 4) return;
    int32_t handle;
    std::memcpy(&handle, payload, 4);
    ++checkpointsPassed;
    // Removes every entry with this handle. The driver is then told to drop the same target that
    // OnAddCheckpoint gave it.
    checkpoints.erase(std::remove(checkpoints.begin(), checkpoints.end(), handle), checkpoints.end());
    if (vzObject* driver = GetDriver()) driver->HandleMessage(msg::vzDelTarget.id, &handle, 4, 0);
}

void vzCar::OnGetCheckpoint(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(carmsg::GetCheckpoint))) return;
    auto* p = static_cast<carmsg::GetCheckpoint*>(payload);
    p->passed = checkpointsPassed;
    p->raceClock = raceClock;
}

void vzCar::OnGiveCash(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(carmsg::GiveCash))) return;
    const auto* p = static_cast<const carmsg::GiveCash*>(payload);
    // A double holds every int32 exactly, so the sum can be tested before it is narrowed. The
    // fraction is cut at each gift: 100 plus 25.75 leaves 125. A negative amount takes cash away.
    const double total = static_cast<double>(cash) + static_cast<double>(p->amount);
    // Non-finite or out-of-range amounts leave the cash as it is rather than wrap.
    if (std::isfinite(total) && total > -2147483648.0 && total < 2147483647.0) cash = static_cast<int32_t>(total);
}

void vzCar::OnGetCash(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < 4) return;
    // The answer is a float although the car counts whole units; CarCash in the taxi manager
    // expects exactly these four bytes.
    const float value = static_cast<float>(cash);
    std::memcpy(payload, &value, 4);
}

// Uses the same rates as TaxiRepairPrice but charges for actual damage and fuel used, and keeps
// the fraction: damage 0.5 with 20 units of fuel gives 125 + 40 = 165.
float ComputePenalty(float damage, float fuelUsed) { return 250.0f * damage + 2.0f * fuelUsed; }
