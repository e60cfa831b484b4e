// The sound nodes: vzCreateSound plays a sound effect picked at random among the files matching
// its pattern under "Audio", once or looped, flat or placed (following a target's entity);
// vzDestroySound stops the looped sounds of the sound nodes it links to; vzPlayMusic plays a
// streamed track, flat when it belongs to the player's own car and placed otherwise, and fades
// it out when reset.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "game/script/trigger.h"
#include "game/world/program_links.h"

class vzSound;
class vzSoundGroup;

namespace msg {
// Asks a sound node for its looped sounds (payload: std::vector<vzSound*>*, in-process only); the
// node moves every sound it holds into the list and forgets them.
VZ_REGNAME(vzGetTriggerSound);
}  // namespace msg

// The music sound group the music nodes' tracks join: ScriptMusicGroup() (program_links.h; null:
// none).

// Whether an entity is the local player's own (its car while driving, its character on foot), as
// the player proxy answers it (PlayerBodyHook); without the drivers library a car asks the car
// hooks (isLocalPlayerCar) and anything else is not the player's.
bool IsLocalPlayerEntity(vzScene* scene, int32_t handle);

class vzCreateSound : public vzTrigger {
    VZ_CLASS(vzCreateSound, vzTrigger, names::vzCreateSound)
public:
    vzCreateSound();
    ~vzCreateSound() override;

    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    void OnUpdate();
    void OnGetTriggerSound(void* payload, int32_t size, uint32_t flags);
    void OnRemoveFromGame();
    // Offset, or the target node's last entity's position plus its rotation applied to the
    // offset; false when the target does not answer (the offset is then left).
    bool TargetPosition(vzVec3& out) const;
    void DestroyLoops();

    int32_t targetNode = 0;
    vzString soundName;
    uint8_t spatial = 0;
    vzVec3 offset;
    float nearDistance = 100.0f;
    float farDistance = 1000.0f;
    uint8_t looped = 0;
    uint8_t specialVolume = 0;
    // Every looped sound this node started and still holds: a second trigger starts another,
    // and all of them stop with the node.
    std::vector<vzSound*> loops;
};

class vzDestroySound : public vzTrigger {
    VZ_CLASS(vzDestroySound, vzTrigger, names::vzDestroySound)
public:
    // Takes the looped sounds of its links and destroys them; never fires them.
    void Trigger(int32_t activator) override;
};

class vzPlayMusic : public vzTrigger {
    VZ_CLASS(vzPlayMusic, vzTrigger, names::vzPlayMusic)
public:
    // Placement of a playing track.
    enum : int32_t { JustStarted = -1, Flat = 0, Placed = 1 };
    // A placed track: its share of the volume and its distances.
    static constexpr float kPlacedVolume = 0.5f;
    static constexpr float kNearDistance = 100.0f;
    static constexpr float kFarDistance = 1000.0f;

    vzPlayMusic();
    ~vzPlayMusic() override;

    void Trigger(int32_t activator) override;
    void Reset() override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    void OnUpdate(void* payload, int32_t size, uint32_t flags);
    void OnRemoveFromGame();
    void DestroyTrack();

    vzSound* music = nullptr;
    uint8_t playing = 0;
    uint8_t removeWhenFaded = 0;
    int32_t activator = 0;
    int32_t placement = Flat;
    vzString trackName;
    float volume = 1.0f;
    // Not saved: a loaded node always fades.
    uint8_t immediateStop = 0;
};
