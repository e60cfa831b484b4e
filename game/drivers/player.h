// vzPlayer: the proxy of one player, human or computer, in the game's container. It holds the
// handles of the player's car and of its character on foot and says which of the two the player
// is now (inCar); the camera, script nodes and drivers talk to the proxy and it forwards their
// questions to that body. It listens to its bodies (vzAddEntityListener) and passes a death on to
// its own listeners only for the body in use. Removing the proxy removes its car and character.
//
// Bodies are held by handle and looked up in the proxy's container on every use, so a body that
// is gone reads as none. The driver that controls the proxy is a handle too; the car's player link
// is a plain pointer, which the car resolves through AsLivePlayer.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/string.h"
#include "game/world/game_names.h"

class vzCar;
class vzDriver;

class vzPlayer : public vzObject {
    VZ_CLASS(vzPlayer, vzObject, names::vzPlayer)
public:
    vzPlayer();
    ~vzPlayer() override;

    // The bodies by their handles in the proxy's container; null for 0, a handle no longer there
    // or (for the car) an object that is not a car.
    vzCar* GetCar() const;
    vzObject* GetCharacter() const;
    // The car while inCar, else the character.
    vzObject* GetBody() const;
    int32_t BodyHandle() const { return inCar ? car : character; }
    // The driver under the driver handle; null when it is gone.
    vzDriver* GetDriver() const;

    // Moves this proxy's listener registration from the old body to the new one (Del to the old,
    // then Add to the new, even when both are the same).
    void SetCar(int32_t handle);
    void SetCharacter(int32_t handle);

    // The body in use is dead: the car's health is 0 while inCar, else the character's (as its
    // vzTargetMessage answers it). A missing body is not dead.
    bool IsDead() const;

    virtual void OnGameReset();
    virtual void OnSceneAdd() {}
    virtual void OnSceneDel();
    virtual void OnCamOrientation(void* payload, int32_t size, uint32_t flags);
    virtual void OnOrientation(void* payload, int32_t size, uint32_t flags);
    virtual void OnTargetMessage(void* payload, int32_t size, uint32_t flags);
    virtual void OnGetGeometry(void* payload, int32_t size, uint32_t flags);
    virtual void OnCamModeOverride(void* payload, int32_t size, uint32_t flags);
    virtual void OnCamMode(void* payload, int32_t size, uint32_t flags);
    virtual void OnAddEntityListener(int32_t* handle, int32_t size, uint32_t flags);
    virtual void OnDelEntityListener(int32_t* handle, int32_t size, uint32_t flags);
    virtual void OnEntityKilled(void* payload, int32_t size, uint32_t flags);

    std::vector<int32_t> listeners;  // duplicates kept: each entry hears each death
    vzString name;
    float values[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int32_t character = 0;
    int32_t car = 0;
    int32_t driver = 0;
    uint8_t inCar = 1;
    uint8_t flags[2] = {0, 0};

private:
    friend class vzDriver;
    // The driver object that links to this proxy (cleared by either side's destruction).
    vzDriver* driverLink_ = nullptr;
    // The car's link back to this proxy is cleared when the proxy leaves the car or goes.
    void LeaveCarLink();
    // The same message with the same payload to the body in use; the payload stays as the sender
    // filled it when there is no body.
    void ForwardToBody(int32_t messageId, void* payload, int32_t size);
    vzObject* Resolve(int32_t handle) const;
};

// The object as a player proxy when it is one that still exists (a car's player link may outlive
// the proxy it points to); null otherwise.
vzPlayer* AsLivePlayer(const vzObject* object);
// Every player proxy that exists, oldest first.
const std::vector<vzPlayer*>& LivePlayers();

// The game entity's local player: set makes the proxy the local player (null clears it); get
// resolves the game entity's player handle (null without a game, a player or when it is gone).
void SetLocalPlayer(vzPlayer* player);
vzPlayer* LocalPlayer();
