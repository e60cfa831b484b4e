// Shell casings and their sensor: the resources, the pools, the flight, bounces and clinks.
#include "game/effects/shells.h"

#include <algorithm>

#include "engine/audio/audio.h"
#include "engine/core/file_sources.h"
#include "engine/core/scene.h"
#include "engine/main/engine.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "engine/render/model_instance.h"
#include "game/effects/game_effects.h"
#include "game/effects/projectile_common.h"
#include "game/world/game_mlp.h"

namespace {
// Falls back to the world class's own constant straight along y when there is no game world, so
// casings and sensors still fall without one.
vzVec3 ShellGravity() {
    vzWorld* world = GameWorld();
    return world != nullptr ? world->physics.GetGravity() : vzVec3{0.0f, vzWorld::kGravity, 0.0f};
}
}  // namespace

vzShellResources& ShellResources() {
    static vzShellResources resources;
    return resources;
}

std::vector<vzShell*>& ShellPool() {
    static std::vector<vzShell*> pool;
    return pool;
}

std::vector<vzShellSensor*>& ShellSensorPool() {
    static std::vector<vzShellSensor*> pool;
    return pool;
}

// The model doubles as the loaded flag: while it is set a second call does nothing, and
// FreeShellResources clears it so that a later call loads afresh.
void LoadShellResources() {
    vzShellResources& r = ShellResources();
    if (r.model != nullptr) return;
    r.model = std::make_unique<vzModelInstance>(u"Models\\Shell.VZM", vzString());
    r.model->SetParent(GameWorld());
    const vzArray<vzString> files = FindFiles(u"Audio\\Shell*.WAV");
    vzAudio* audio = Audio();
    for (int32_t i = 0; i < 8; ++i) {
        if (files.Count() > 0) {
            // The files are dealt round the eight slots: with three files the slots take files 0,
            // 1, 2, 0, 1, 2, 0, 1.
            r.soundNames[i] = vzString(u"Audio\\") + files[i % files.Count()];
            r.sounds[i] = audio != nullptr ? audio->LoadSound(r.soundNames[i], true, false, false) : nullptr;
            if (r.sounds[i] != nullptr) {
                r.sounds[i]->Set3DDistances(25.0f, 250.0f);
                GameEffectsGroup().Add(r.sounds[i]);
            }
        } else {
            r.soundNames[i] = u"Audio\\Shell.WAV";
            r.sounds[i] = audio != nullptr ? audio->LoadSound(r.soundNames[i], true, false, false) : nullptr;
        }
    }
    r.next = 0;
}

// Each pool is swapped into a local list before deleting, because a casing's destructor erases
// itself from ShellPool() and would otherwise change the list being walked. Casings and sensors
// still in flight are not in the pools, so they are not deleted here.
void FreeShellResources() {
    std::vector<vzShell*> shells;
    shells.swap(ShellPool());
    for (vzShell* shell : shells) delete shell;
    std::vector<vzShellSensor*> sensors;
    sensors.swap(ShellSensorPool());
    for (vzShellSensor* sensor : sensors) delete sensor;
    vzShellResources& r = ShellResources();
    for (vzSound*& sound : r.sounds) {
        if (sound == nullptr) continue;
        // The sound leaves its group before it is destroyed, so the group keeps no pointer to it.
        if (sound->parent != nullptr) sound->parent->Remove(sound);
        if (vzAudio* audio = Audio()) audio->DestroySound(sound);
        sound = nullptr;
    }
    r.model.reset();
    r.next = 0;
}

// -- Sensor -------------------------------------------------------------------------------------

vzShellSensor::vzShellSensor() {
    VZ_ON(msg::vzUpdate, Update);
    VZ_ON(msg::vzContact, OnContact);
    // Names this object as the one behind the sphere, so that contacts found on it reach
    // OnContact.
    sphere.SetOwner(this);
}

// The count starts at 1 for the caller, who must give it back with ReleaseShellSensor once the
// burst is spawned. A burst of three casings raises it to 4; the caller's release leaves 3, and
// the last casing to let go sends the sensor to the pool.
vzShellSensor* SpawnShellSensor(const vzVec3& position, const vzVec3& velocity) {
    vzShellSensor* sensor = TakeFromPool<vzShellSensor>(ShellSensorPool());
    sensor->sphere.SetPosition(position);
    sensor->velocity = velocity;
    sensor->references = 1;
    sensor->planes.clear();
    if (vzScene* scene = ProjectileScene()) scene->Add(sensor);
    return sensor;
}

void ReleaseShellSensor(vzShellSensor* sensor) {
    if (sensor == nullptr || --sensor->references > 0) return;
    if (sensor->scene != nullptr) sensor->scene->Remove(sensor);
    ShellSensorPool().push_back(sensor);
}

// The sphere is tested where it stands before the move, and OnContact refills the planes during
// that test, so the loop below already sees this step's surfaces. The planes then stay until the
// next update for the casings to read.
void vzShellSensor::Update(float* dt) {
    if (dt == nullptr) return;
    planes.clear();
    vzWorld* world = GameWorld();
    vzPhysicsWorld* pairWorld = physics != nullptr ? physics : (world != nullptr ? &world->physics : nullptr);
    vzGeom* ground = staticWorld != nullptr ? staticWorld : (world != nullptr ? world->collisionGeometry : nullptr);
    // Through the physics world, so that every contact point arrives as vzContact.
    if (pairWorld != nullptr && ground != nullptr) vzPhysicsWorld::TestPair(pairWorld, &sphere, ground);
    const vzVec3 g = pairWorld != nullptr ? pairWorld->GetGravity() : ShellGravity();
    velocity += g * *dt;
    vzVec3 p = sphere.GetPosition() + velocity * *dt;
    for (const Plane& plane : planes) {
        // m is how far the centre, not the sphere's edge, lies behind the plane. With a floor
        // plane at height 0.5 and p at -1.5, m is 2 and the push is 2.2, which puts the centre at
        // 0.7, just in front.
        const float m = plane.d - vzVec3::Dot(plane.normal, p);
        if (m <= 0.0f) continue;
        velocity = (velocity - plane.normal * (2.0f * vzVec3::Dot(velocity, plane.normal))) * vzShell::kBounce;
        p += plane.normal * (m * vzShell::kPushOut);
    }
    sphere.SetPosition(p);
}

void vzShellSensor::OnContact(vzContactData* contact) {
    if (contact == nullptr || contact->geom != &sphere) return;
    // The plane faces out of the surface, towards the sensor's centre.
    vzVec3 normal = contact->normal;
    if (vzVec3::Dot(normal, sphere.GetPosition() - contact->position) < 0.0f) normal = -normal;
    // The plane is stored through the lifted point, so bodies turn back slightly before the real
    // surface.
    const vzVec3 point = contact->position + normal * kPlaneLift;
    planes.push_back({normal, vzVec3::Dot(normal, point)});
    // The sensor only looks: no contact joint.
    contact->accept = 0;
}

// -- Casing -------------------------------------------------------------------------------------

vzShell::vzShell() {
    VZ_ON(msg::vzGameReset, OnGameReset);
    VZ_ON(msg::vzUpdate, Update);
    VZ_ON(msg::vzRender, Render);
}

// Keeps a deleted casing from staying in the pool as a dangling pointer.
vzShell::~vzShell() {
    std::vector<vzShell*>& pool = ShellPool();
    pool.erase(std::remove(pool.begin(), pool.end(), this), pool.end());
}

// A pooled casing carries the state of its last flight, so each flight field is set again here.
// The casing takes its own reference on the sensor, which ReleaseShell or coming to rest gives
// back.
vzShell* SpawnShell(const vzVec3& position, const vzQuat& orientation, const vzVec3& velocity, const vzVec3& spin,
                    vzShellSensor* sensor) {
    vzShell* shell = TakeFromPool<vzShell>(ShellPool());
    if (vzScene* scene = ProjectileScene()) scene->Add(shell);
    shell->position = position;
    shell->orientation = orientation;
    shell->velocity = velocity;
    shell->spin = spin;
    shell->flags = vzShell::kClinkPending;
    shell->lifetime = vzShell::kLifetime;
    shell->leaving = false;
    shell->sensor = sensor;
    if (sensor != nullptr) ++sensor->references;
    return shell;
}

// May be called twice for one casing: the sensor pointer is cleared after its release, so the
// count drops once, and the search keeps the casing from entering the pool a second time, where
// two spawns could share it.
void ReleaseShell(vzShell* shell) {
    if (shell == nullptr) return;
    if (shell->sensor != nullptr) {
        ReleaseShellSensor(shell->sensor);
        shell->sensor = nullptr;
    }
    if (shell->scene != nullptr) shell->scene->Remove(shell);
    shell->leaving = false;
    if (std::find(ShellPool().begin(), ShellPool().end(), shell) == ShellPool().end()) ShellPool().push_back(shell);
}

void vzShell::Update(float* dt) {
    if (dt == nullptr) return;
    if (leaving) {
        ReleaseShell(this);
        return;
    }
    const float h = *dt;
    velocity += ShellGravity() * h;
    position += velocity * h;
    // The four lines below add half of h times the product of spin (as a quaternion with w = 0)
    // and q. They need the old values throughout, hence the copy; the step also lengthens the
    // quaternion, hence the Normalize.
    const vzQuat q = orientation;
    const float a = spin.x, b = spin.y, c = spin.z;
    orientation.x += 0.5f * (q.w * a + b * q.z - c * q.y) * h;
    orientation.y += 0.5f * (q.w * b + c * q.x - a * q.z) * h;
    orientation.z += 0.5f * (q.w * c + a * q.y - b * q.x) * h;
    orientation.w += -0.5f * (a * q.x + b * q.y + c * q.z) * h;
    orientation.Normalize();
    if (sensor != nullptr) {
        for (const vzShellSensor::Plane& plane : sensor->planes) {
            const float m = plane.d - vzVec3::Dot(plane.normal, position);
            if (m <= 0.0f) continue;
            if ((flags & kClinkPending) != 0) {
                vzShellResources& r = ShellResources();
                if (vzSound* sound = r.sounds[r.next]) {
                    // The slot may still be sounding from an earlier casing, so it is stopped
                    // before it is moved and restarted.
                    sound->Stop();
                    sound->Set3DPosition(position);
                    sound->Play(false);
                }
                flags &= ~kClinkPending;
                // The turn moves on even when the slot has no sound, so the slots are used in
                // rotation: 7 is followed by 0.
                r.next = (r.next + 1) % 8;
            }
            // Mirrors the velocity about the plane, then halves it: (4, -10, 0) on a level floor
            // becomes (2, 5, 0).
            velocity = (velocity - plane.normal * (2.0f * vzVec3::Dot(velocity, plane.normal))) * kBounce;
            position += plane.normal * (m * kPushOut);
            if (velocity.LengthSquared() < kRestSpeedSquared) {
                ReleaseShellSensor(sensor);
                sensor = nullptr;
                // The release may have put the sensor back in the pool, so its planes must not be
                // read further.
                break;
            }
        }
    }
    lifetime -= h;
    if (lifetime < 0.0f) ReleaseShell(this);
}

void vzShell::Render(vzRenderInfo* info) {
    vzModelInstance* model = ShellResources().model.get();
    if (info == nullptr || info->camera == nullptr || model == nullptr || leaving) return;
    if ((model->Update(0) & info->mask) == 0) return;
    for (const vzFrustumPlane& plane : info->camera->frustum.planes) {
        // Only the casing's centre is tested, and being on or behind one frustum plane is enough
        // to skip it.
        if (vzVec3::Dot(plane.normal, position) - plane.distance <= 0.0f) {
            // Not drawn; an old casing leaves, in its next update.
            if (lifetime < kOutOfViewLifetime) leaving = true;
            return;
        }
    }
    vzMatrix world;
    world.FromQuatAndPosition(orientation, position);
    model->Draw(world, info->pass, 0);
}

void vzShell::OnGameReset() { ReleaseShell(this); }
