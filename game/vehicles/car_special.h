// A car's special devices besides its weapon: the built-in one the car makes when it enters the
// scene (the horn, or the police lights and siren of a car with police light mounts), worked by
// the two horn bits of its input, and the picked-up rock. Switching a device on or off travels as
// vzSpecialMessage to the peers and to the device itself; the effect happens in its handler, so
// every machine switches the same way.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/string.h"
#include "game/world/game_names.h"

class vzCar;
class vzParticle;
class vzParticleGroupImpl;
class vzSound;

class vzCarSpecial : public vzObject {
    VZ_CLASS(vzCarSpecial, vzObject, names::vzCarSpecial)
};

class vzCarSpecialImpl : public vzCarSpecial {
    VZ_CLASS(vzCarSpecialImpl, vzCarSpecial, names::vzCarSpecialImpl)
public:
    vzCarSpecialImpl();

    // The car fitting the device (null: taken off); sameKind when it replaces one of its class.
    virtual void SetOwner(vzCar* car, bool sameKind);
    // The control state: held now, went down this step.
    virtual void Trigger(bool held, bool pressed);
    virtual void OnActivate() {}
    virtual void OnDeactivate() {}
    // Payload byte 1 switches on, anything else off. From the network only a client takes it (the
    // host decides what its devices do).
    void OnSpecialMessage(void* payload, int32_t size, uint32_t flags);

    // Sends the switch to the peers when hosting, then to the device itself.
    void Activate();
    void Deactivate();

    vzCar* owner = nullptr;
    uint8_t active = 0;
    uint8_t giveFlag = 0;

private:
    void Send(uint8_t on);
};

// The horn: sounds exactly while its button is held.
class vzCarHorn : public vzCarSpecialImpl {
    VZ_CLASS(vzCarHorn, vzCarSpecialImpl, names::vzCarHorn)
public:
    explicit vzCarHorn(const vzString& soundFile);
    ~vzCarHorn() override;

    void SetOwner(vzCar* car, bool sameKind) override;
    void Trigger(bool held, bool pressed) override;
    void OnActivate() override;
    void OnDeactivate() override;
    void Update(float* dt);

    vzSound* hornSound = nullptr;
};

// Police lights and siren: a press toggles them; the lights fade in and out and flash.
class vzCarCop : public vzCarSpecialImpl {
    VZ_CLASS(vzCarCop, vzCarSpecialImpl, names::vzCarCop)
public:
    struct Light {
        float phase = 0.0f;
        vzParticle* halo = nullptr;
        vzParticleGroupImpl* group = nullptr;
        vzVec3 mount;
    };

    explicit vzCarCop(const vzString& soundFile);
    ~vzCarCop() override;

    void SetOwner(vzCar* car, bool sameKind) override;
    void Trigger(bool held, bool pressed) override;
    void OnActivate() override;
    void OnDeactivate() override;
    void Update(float* dt);

    // The flash of a light at the phase with the fade.
    static float Brightness(float fade, float phase);

    vzSound* sirenSound = nullptr;
    float fade = 0.0f;
    std::vector<Light> lights;

private:
    void ReleaseHalos();
};

// The rock, given by a pickup or the give-item node; it only announces itself with a sound.
// Rocks are lent from a pool and return to it when taken off.
class vzCarRock : public vzCarSpecialImpl {
    VZ_CLASS(vzCarRock, vzCarSpecialImpl, names::vzCarRock)
public:
    vzCarRock() = default;

    void SetOwner(vzCar* car, bool sameKind) override;
    void Trigger(bool, bool) override {}
    void OnActivate() override;

    float timer = 0.0f;
};

// The built-in device of a car entering the scene: "Vehicles\NAME\Horn.wav" as a siren with
// police lights when the definition has police light mounts, else as a horn.
vzCarSpecialImpl* CreateBuiltInSpecial(vzCar* car);

// A rock from the pool (or a new one) with the flag, added to the game's scene under the handle
// and fitted to the car when there is one.
vzCarRock* CreateCarRock(vzCar* car, uint8_t giveFlag, int32_t handle);
// The same under a fresh handle of the game's scene.
vzCarRock* GiveCarRock(vzCar* car, uint8_t giveFlag);
// The rocks waiting in the pool, the last returned last.
std::vector<vzCarRock*>& CarRockPool();
