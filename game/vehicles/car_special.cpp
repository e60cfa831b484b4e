// The car's special devices: the switch message, the horn, the police lights and siren, and the
// pooled rock.
#include "game/vehicles/car_special.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio.h"
#include "engine/core/rand.h"
#include "engine/main/engine.h"
#include "engine/net/net_router.h"
#include "engine/render/video.h"
#include "game/effects/game_effects.h"
#include "game/effects/particles.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_math.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"

namespace {

// The police halos' groups, in the order of kHaloTextures.
constexpr size_t kCopRedHalo = 1;
constexpr size_t kCopBlueHalo = 2;

vzSoundGroup& EffectsGroup() { return GameEffectsGroup(); }

// A looping 3-D sound of the effects group at full volume, or null.
vzSound* LoadLoop(const vzString& file, float minDistance, float maxDistance) {
    vzAudio* audio = Audio();
    if (audio == nullptr) return nullptr;
    vzSound* sound = audio->LoadSound(file, true, false, false);
    if (sound == nullptr) return nullptr;
    sound->Set3DDistances(minDistance, maxDistance);
    sound->SetVolume(1.0f);
    EffectsGroup().Add(sound);
    return sound;
}

// Takes the pointer by reference and nulls it, so a second call on the same sound does nothing.
void ReleaseSound(vzSound*& sound) {
    if (sound == nullptr) return;
    sound->Stop();
    if (vzAudio* audio = Audio()) audio->DestroySound(sound);
    sound = nullptr;
}

// Moves the sound with the car. Without a car or its body the sound keeps its last place and
// velocity.
void FollowCar(vzSound* sound, vzCar* car) {
    if (sound == nullptr || car == nullptr || car->body == nullptr) return;
    sound->Set3DPosition(car->GetPosition());
    sound->Set3DVelocity(car->GetVelocity());
}

}  // namespace

// -- The base -----------------------------------------------------------------------------------

vzCarSpecialImpl::vzCarSpecialImpl() { VZ_ON(msg::vzSpecialMessage, OnSpecialMessage); }

void vzCarSpecialImpl::SetOwner(vzCar* car, bool) { owner = car; }

void vzCarSpecialImpl::Trigger(bool, bool) {}

void vzCarSpecialImpl::OnSpecialMessage(void* payload, int32_t size, uint32_t flags) {
    if (payload == nullptr || size < 1) return;
    vzGameMLP* game = GameModule();
    // Nonzero flags mark a message from the network. Send passes 0 for its own local call, so a
    // local switch skips this test, while a networked one is dropped on a host or when there is no
    // game.
    if (flags != 0 && (game == nullptr || !game->IsNetworkClient() || game->IsNetworkHost())) return;
    if (*static_cast<const uint8_t*>(payload) == 1)
        OnActivate();
    else
        OnDeactivate();
}

void vzCarSpecialImpl::Send(uint8_t on) {
    vzGameMLP* game = GameModule();
    if (game != nullptr && game->IsNetworkHost()) game->netServerRouter->Send(id, msg::vzSpecialMessage.id, &on, 1, 0);
    // Reaches OnSpecialMessage through the handler set in the base constructor, and from there
    // OnActivate or OnDeactivate. A client that is not hosting does only this step, so its switch
    // stays local.
    HandleMessage(msg::vzSpecialMessage.id, &on, 1, 0);
}

void vzCarSpecialImpl::Activate() { Send(1); }

void vzCarSpecialImpl::Deactivate() { Send(0); }

// -- The horn -----------------------------------------------------------------------------------

vzCarHorn::vzCarHorn(const vzString& soundFile) {
    VZ_ON(msg::vzUpdate, Update);
    hornSound = LoadLoop(soundFile, 500.0f, 1000.0f);
}

vzCarHorn::~vzCarHorn() { ReleaseSound(hornSound); }

void vzCarHorn::SetOwner(vzCar* car, bool sameKind) {
    vzCarSpecialImpl::SetOwner(car, sameKind);
    // Calls the handler directly instead of Deactivate, so taking the horn off sends nothing to
    // the peers.
    if (car == nullptr) OnDeactivate();
}

void vzCarHorn::Trigger(bool held, bool) {
    // Comparing the button with active turns a held button into single switches: held for three
    // steps, it sends 1 on the first, nothing on the next two, and 0 on release.
    if (held && active == 0)
        Activate();
    else if (!held && active != 0)
        Deactivate();
}

void vzCarHorn::OnActivate() {
    if (hornSound != nullptr) hornSound->Play(true);
    active = 1;
}

void vzCarHorn::OnDeactivate() {
    if (hornSound != nullptr) hornSound->Stop();
    active = 0;
}

void vzCarHorn::Update(float*) { FollowCar(hornSound, owner); }

// -- Police lights and siren --------------------------------------------------------------------

vzCarCop::vzCarCop(const vzString& soundFile) {
    VZ_ON(msg::vzUpdate, Update);
    sirenSound = LoadLoop(soundFile, 1000.0f, 2500.0f);
    // These two entries have no halo, so Update only advances their phase. SetOwner replaces them
    // with one light per police mount.
    lights.resize(2);
}

vzCarCop::~vzCarCop() {
    ReleaseHalos();
    ReleaseSound(sirenSound);
}

void vzCarCop::ReleaseHalos() {
    for (Light& light : lights) {
        // The group can end before the device does, so it is checked before the particle is handed
        // back. Both pointers are cleared either way, which makes a repeated call harmless.
        if (light.halo != nullptr && HaloGroupAlive(light.group)) light.group->FreeParticle(light.halo);
        light.halo = nullptr;
        light.group = nullptr;
    }
}

void vzCarCop::SetOwner(vzCar* car, bool sameKind) {
    // The halos are kept here and are freed at the next fitting or in the destructor. With no
    // owner, Update returns before it can make them visible.
    if (car == nullptr) {
        OnDeactivate();
        owner = nullptr;
        return;
    }
    vzCarSpecialImpl::SetOwner(car, sameKind);
    if (vzVideo* video = Engine().video) {
        // The halo groups hold these textures; asking keeps them loaded.
        delete video->GetTexture(u"halo_copred.VZT");
        delete video->GetTexture(u"halo_copblue.VZT");
    }
    // Must come before the assign below, which overwrites the halo pointers and would leave the
    // old particles with nobody to free them.
    ReleaseHalos();
    // The definition is read without a test, so a car passed here must have one.
    // CreateBuiltInSpecial checks this before fitting.
    const std::vector<vzCopLight>& mounts = car->definition->copLights;
    lights.assign(mounts.size(), Light{});
    for (size_t i = 0; i < mounts.size(); ++i) {
        Light& light = lights[i];
        light.mount = mounts[i].position;
        light.group = HaloGroup(mounts[i].colour == 0 ? kCopRedHalo : kCopBlueHalo);
        // A light left without a group or particle keeps a null halo, and Update passes over it.
        if (light.group == nullptr) continue;
        light.halo = light.group->Emit(vzParticleGroup::ModeAlways);
        if (light.halo == nullptr) continue;
        // Drawn only in the frames the car places it.
        light.halo->flags =
            static_cast<uint16_t>((light.halo->flags | vzParticle::FlagDrawOnce) & ~vzParticle::FlagVisible);
        light.halo->position = light.mount;
        const float size = mounts[i].size;
        // Centres the quad on the particle: a size of 40 starts at -20, -20 and spans 40 each way.
        light.halo->SetQuad(-0.5f * size, -0.5f * size, size, size);
        light.halo->colour = vzColour{0.0f, 0.0f, 0.0f, 0.0f};
    }
}

void vzCarCop::Trigger(bool, bool pressed) {
    if (!pressed) return;
    if (active != 0)
        Deactivate();
    else
        Activate();
}

void vzCarCop::OnActivate() {
    const float r = static_cast<float>(vzRand()) / 32767.0f;
    if (sirenSound != nullptr) {
        // Any start within the sound: the random fraction of its length.
        sirenSound->SetPosition(r * sirenSound->GetLength());
        sirenSound->Play(true);
    }
    // The lights start one radian apart so that they do not flash in step: r = 0.5 gives phases
    // 0.5, 1.5, 2.5.
    for (size_t i = 0; i < lights.size(); ++i) lights[i].phase = r + static_cast<float>(i);
    active = 1;
}

void vzCarCop::OnDeactivate() {
    if (sirenSound != nullptr) sirenSound->Stop();
    // The fade is left as it is, and Update then runs it down so the lights die away rather than
    // cut out.
    active = 0;
}

float vzCarCop::Brightness(float fade, float phase) {
    // The fast sine flickers four times inside each swell of the slow one, and squaring the fade
    // softens its low end. With phase pi/8 the sines give 1 and about 0.38, so fade 1 yields 0.38
    // and fade 0.5 about 0.1.
    return fade * fade * std::fabs(std::sin(4.0f * phase)) * std::fabs(std::sin(phase));
}

void vzCarCop::Update(float* dt) {
    const float step = dt != nullptr ? *dt : 0.0f;
    for (Light& light : lights) light.phase += 8.0f * step;
    if (owner == nullptr) return;
    // A wrecked car's siren is stopped by the handler itself, without a message, as each machine
    // running this sees the health of its own copy.
    if (owner->health == 0.0f && active != 0) OnDeactivate();
    // Per second the fade gains 6 or loses 4, so it fills in about 0.17 s and empties in 0.25 s. A
    // step of 0.05 adds 0.3 or takes 0.2.
    fade = active != 0 ? std::min(fade + 6.0f * step, 1.0f) : std::max(fade - 4.0f * step, 0.0f);
    FollowCar(sirenSound, owner);
    // The car's visibility test clears effectsOn when the game camera does not see it. Returning
    // only here keeps the phase, fade and siren position current while the halos stay unplaced.
    if (owner->effectsOn == 0 || owner->body == nullptr) return;
    const vzVec3 position = owner->GetPosition();
    const vzQuat rotation = owner->GetOrientation();
    for (Light& light : lights) {
        if (light.halo == nullptr || !HaloGroupAlive(light.group)) continue;
        light.halo->position = position + carmath::Rotate(light.mount, rotation);
        const float b = Brightness(fade, light.phase);
        light.halo->colour = vzColour{b, b, b, b};
        // The halo is drawn once per request, so the flag is set again on each update. A fully
        // dark light does not ask to be drawn.
        if (b != 0.0f) light.halo->flags |= vzParticle::FlagVisible;
    }
}

// -- The rock -----------------------------------------------------------------------------------

std::vector<vzCarRock*>& CarRockPool() {
    static std::vector<vzCarRock*> pool;
    return pool;
}

void vzCarRock::SetOwner(vzCar* car, bool sameKind) {
    if (car != nullptr) {
        owner = car;
        // The pickup sound is left out only when the rock replaces one of its own kind and
        // giveFlag is set. Either condition alone still plays it.
        if (!(sameKind && giveFlag != 0) && car->body != nullptr)
            if (vzAudio* audio = Audio())
                audio->PlaySound3D(u"Rock.WAV", car->GetPosition(), 100.0f, 250.0f, EffectsVolume(), nullptr);
    } else {
        owner = nullptr;
        // Leaving the scene before entering the pool lets CreateCarRock add the same object again
        // under another handle.
        if (scene != nullptr) scene->Remove(this);
        std::vector<vzCarRock*>& pool = CarRockPool();
        // Taking the rock off twice must not pool it twice, or two later calls of CreateCarRock
        // would lend one object to two cars.
        if (std::find(pool.begin(), pool.end(), this) == pool.end()) pool.push_back(this);
    }
    active = 0;
    timer = 30.0f;
}

// The rock never stays switched on: active returns to 0 at once, and only the timer shows the use,
// dropping to 0.
void vzCarRock::OnActivate() {
    timer = 0.0f;
    active = 0;
}

vzCarRock* CreateCarRock(vzCar* car, uint8_t giveFlag, int32_t handle) {
    std::vector<vzCarRock*>& pool = CarRockPool();
    vzCarRock* rock = nullptr;
    if (!pool.empty()) {
        rock = pool.back();
        pool.pop_back();
    } else {
        rock = new vzCarRock;
    }
    // Set before the car is fitted, because SetOwner reads the flag to decide on the sound. A
    // pooled rock still carries the flag of its last loan.
    rock->giveFlag = giveFlag;
    rock->owner = car;
    if (vzGameMLP* game = GameModule(); game != nullptr && game->container != nullptr)
        game->container->AddWithId(rock, handle);
    if (car != nullptr) car->SetSpecial(rock);
    return rock;
}

vzCarRock* GiveCarRock(vzCar* car, uint8_t giveFlag) {
    vzGameMLP* game = GameModule();
    // Handle 0 stands in when there is no container. CreateCarRock makes the same test and then
    // adds the rock to no scene, so the 0 is not used as a handle.
    const int32_t handle = game != nullptr && game->container != nullptr ? game->container->NewId() : 0;
    return CreateCarRock(car, giveFlag, handle);
}

// -- The built-in device ------------------------------------------------------------------------

vzCarSpecialImpl* CreateBuiltInSpecial(vzCar* car) {
    if (car == nullptr || car->definition == nullptr) return nullptr;
    const vzString sound = Format("Vehicles\\%s\\Horn.wav", car->definition->name);
    vzCarSpecialImpl* device = nullptr;
    if (!car->definition->copLights.empty())
        device = new vzCarCop(sound);
    else
        device = new vzCarHorn(sound);
    // The constructors know no car, so this call supplies the owner and, for the police device,
    // builds the halos from the mounts.
    device->SetOwner(car, false);
    if (vzGameMLP* game = GameModule(); game != nullptr && game->container != nullptr) game->container->Add(device);
    return device;
}
