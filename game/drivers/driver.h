// vzDriver: the base of everything that drives a car (the human driver, the computer and race
// opponents, remote peers, traffic). A driver is an entity of the game's container; it reaches
// its car and its character on foot only through its player proxy (vzPlayer), and may hold the
// game camera, which it points at that player. The car's weapons read the aim record.
//
// The links are kept safe against either side going first: the player proxy and the driver clear
// each other's pointer when destroyed, the camera is resolved by its handle, and the bodies by
// their handles in the proxy's container.
//
// The drivers answer what the car asks of drivers and players (CarHooks: the players' positions,
// the local player's car, personDriven, OnCarHit, the car's driver and its active flag) and the
// game entity's player proxy (PlayerService) and respawns (RespawnService: the nearest linked node
// of the car graph, the driver's Respawn): the game links' drivers part (game/world/game_links.h,
// filled by InstallGameLinks).
#pragma once

#include <cstdint>
#include <functional>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "game/world/game_links.h"
#include "game/world/game_names.h"

class vzCar;
class vzEntityCamera;
class vzPlayer;

// The character on foot is reached through CharacterHooks() (game/world/game_links.h).

class vzDriver : public vzObject {
    VZ_CLASS(vzDriver, vzObject, names::vzDriver)
public:
    vzDriver();
    ~vzDriver() override;

    // Removes the driver from the game (deferred while a broadcast runs).
    virtual void OnGameReset();
    // Places the car at the pose with zero velocity; nothing without a car.
    virtual void Respawn(const vzVec3& position, const vzQuat& rotation);
    // The car touched another car.
    virtual void OnCarHit() {}
    virtual void Idle() {}
    virtual void AddDamageFlash(float) {}
    virtual void Activate() { active = 1; }
    virtual void Deactivate() { active = 0; }

    // The player's car and character; null without a player or body.
    vzCar* GetCar() const;
    vzObject* GetCharacter() const;
    vzPlayer* GetPlayer() const { return player; }
    // The camera while it still exists (null otherwise).
    vzEntityCamera* GetCamera() const;

    // Resets the old car's controls (its gear stays), then the player's car handle becomes the
    // car's (0 for null). Nothing without a player.
    void SetCar(vzCar* car);
    void SetCharacter(vzObject* character);
    // Attach without a camera: links player, driver, car and character.
    void SetPlayer(vzPlayer* newPlayer);
    // Attach with a camera: as SetPlayer, and the camera follows the player in view mode 0 (a free
    // camera, mode 16, keeps its mode).
    void Attach(vzPlayer* newPlayer, vzEntityCamera* newCamera);
    // Joins the game's container under the handle (a new one for 0), then links player and car.
    void AddToGame(int32_t handle);

    vzPlayer* player = nullptr;
    vzEntityCamera* camera = nullptr;
    vzVec3 aimOrigin;
    vzVec3 aimDirection;
    int32_t aimTarget = 0;
    int32_t lockedTarget = 0;
    uint8_t taxiFlag = 0;
    uint8_t personDriven = 0;
    uint8_t active = 1;

private:
    friend class vzPlayer;
    // The camera's handle when it was attached (0: the camera is in no container).
    int32_t cameraHandle_ = 0;
    // Sets player and the player's back link to this driver.
    void LinkPlayer(vzPlayer* newPlayer);
};

// The driver of the car (through its player link and the player's driver handle); null when the
// car has no live player or the player no driver.
vzDriver* DriverOfCar(const vzCar* car);
