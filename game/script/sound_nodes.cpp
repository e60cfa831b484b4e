// The sound nodes: sound effects (one-shot and looped), stopping them, and music tracks.
#include "game/script/sound_nodes.h"

#include <algorithm>
#include <cstring>

#include "engine/audio/audio.h"
#include "engine/core/file_sources.h"
#include "engine/core/rand.h"
#include "game/effects/entity_messages.h"
#include "settings/profile.h"
#include "game/effects/game_effects.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_hooks.h"
#include "game/world/world_object.h"
#include "game/world/game_entity.h"

namespace {
// A pattern from a script file stays inside the "Audio" folder of the file sources.
bool SafePattern(const vzString& name) { return !name.empty() && MissionFileNameAllowed(name, "sound"); }

// The entity's position plus its rotation applied to the offset; false without an answer.
bool PlaceOn(vzScene* scene, int32_t entity, const vzVec3& offset, vzVec3& out) {
    // The pose is queried before anything is written, so on failure out keeps the caller's value;
    // vzCreateSound::Trigger relies on that for its fallback position.
    vzOrientation pose;
    if (!QueryOrientation(scene, entity, pose)) return false;
    vzMatrix turn;
    turn.FromQuat(pose.rotation);
    out = pose.position + offset.RotateByMatrix(turn);
    return true;
}
}  // namespace

// Once a PlayerBodyHook is set it decides alone and the car hooks are not asked. Handle 0 is ruled
// out first, so a hook answering 0 does not make "no entity" count as the player.
bool IsLocalPlayerEntity(vzScene* scene, int32_t handle) {
    if (PlayerBodyHook()) return handle != 0 && PlayerBodyHook()() == handle;
    const vzCar* car = FindCar(scene, handle);
    return car != nullptr && CarHooks().isLocalPlayerCar && CarHooks().isLocalPlayerCar(car);
}

// -- Create sound ---------------------------------------------------------------------------------

vzCreateSound::vzCreateSound() {
    VZ_ON(msg::vzUpdate, OnUpdate);
    VZ_ON(msg::vzGetTriggerSound, OnGetTriggerSound);
    VZ_ON(msg::vzTriggerDestroy, OnRemoveFromGame);
}

vzCreateSound::~vzCreateSound() { DestroyLoops(); }

// The loops are raw pointers the node must give back to the audio system itself. Clearing the list
// makes a second call harmless, which matters because both OnRemoveFromGame and the destructor
// come through here. Without an audio system the pointers are only forgotten.
void vzCreateSound::DestroyLoops() {
    vzAudio* audio = Audio();
    if (audio != nullptr)
        for (vzSound* sound : loops) audio->DestroySound(sound);
    loops.clear();
}

bool vzCreateSound::TargetPosition(vzVec3& out) const {
    if (targetNode == 0) return false;
    std::vector<int32_t> entities;
    SendGetTriggerTarget(scene, targetNode, entities);
    // The empty test has to come first, since back() on an empty list is undefined. The last
    // entity answered is the one used.
    return !entities.empty() && PlaceOn(scene, entities.back(), offset, out);
}

// A disabled node does nothing at all, but an enabled one fires its links even when the name is
// refused, no file matches or there is no audio, so a script chain does not stall on a missing
// sound.
void vzCreateSound::Trigger(int32_t activator) {
    if (!enabled) return;
    MirrorTriggerToClients(this, activator);
    std::vector<vzString> files;
    vzAudio* audio = Audio();
    if (SafePattern(soundName)) {
        vzString pattern;
        FormatString(pattern, "Audio\\%s", soundName);
        CollectFiles(files, pattern, true, true);
    }
    // The empty test also protects the modulo below from dividing by zero.
    if (!files.empty() && audio != nullptr) {
        // The position starts as the bare offset and TargetPosition overwrites it only on success,
        // so without an answering target the offset serves as a world position.
        vzVec3 position = offset;
        TargetPosition(position);
        // The remainder keeps the pick inside the list: with 3 files a random value of 7 gives
        // index 1.
        const vzString& file = files[static_cast<size_t>(vzRand()) % files.size()];
        vzSoundGroup& effects = GameEffectsGroup();
        if (looped) {
            vzSound* sound = audio->LoadSound(file, spatial != 0, false, false);
            if (sound != nullptr) {
                if (spatial) {
                    sound->Set3DPosition(position);
                    sound->Set3DDistances(nearDistance, farDistance);
                }
                effects.Add(sound);
                sound->Play(true);
                // Only looped sounds are kept. A one-shot is handed to the audio system and cannot
                // be moved or stopped through this node later.
                loops.push_back(sound);
            }
        } else {
            // The special volume is the player's setting itself, whatever the group is lowered to.
            const float v = specialVolume ? Profile().options.effectsVolume.value : effects.GetVolume();
            if (spatial)
                audio->PlaySound3D(file, position, nearDistance, farDistance, v, nullptr);
            else
                audio->PlaySound2D(file, v, nullptr);
        }
    }
    FireLinksFrom(activator);
}

// Carries the loops along with the target. When the target stops answering, they stay at the last
// position set.
void vzCreateSound::OnUpdate() {
    if (loops.empty() || targetNode == 0) return;
    vzVec3 position;
    if (!TargetPosition(position)) return;
    for (vzSound* sound : loops) sound->Set3DPosition(position);
}

// The payload is the address of a pointer to the asker's list, so size is checked against a
// pointer and not against the vector. The pointer is copied out with memcpy, which needs no
// alignment of the payload.
void vzCreateSound::OnGetTriggerSound(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(std::vector<vzSound*>*))) return;
    std::vector<vzSound*>* out;
    std::memcpy(&out, payload, sizeof(out));
    if (out == nullptr) return;
    out->insert(out->end(), loops.begin(), loops.end());
    // Ownership has passed to the asker. Keeping the pointers here would let OnUpdate or the
    // destructor touch sounds the asker has already destroyed.
    loops.clear();
}

// Destroying the node comes last, as no member may be used after it.
void vzCreateSound::OnRemoveFromGame() {
    DestroyLoops();
    vzObject::Destroy(this);
}

// The fields carry no tags, so this order is the format and LoadFields must read in the same
// order. The special volume stands last because older data lacks it.
void vzCreateSound::SaveFields(vzSerialWriter& w) {
    w.WriteObjectRef(targetNode);
    w.WriteString(soundName);
    w.WriteByte(spatial);
    w.WriteVec3(offset);
    w.WriteFloat(nearDistance);
    w.WriteFloat(farDistance);
    w.WriteByte(looped);
    w.WriteByte(specialVolume);
}

// Reads in the order of SaveFields. Data of version 20 ends after looped, while version 21 has one
// more byte; reading that byte from older data would consume the start of whatever follows, so
// specialVolume keeps its value there.
void vzCreateSound::LoadFields(vzSerialReader& r) {
    targetNode = r.ReadObjectRef();
    soundName = r.ReadString();
    spatial = r.ReadByte();
    offset = r.ReadVec3();
    nearDistance = r.ReadFloat();
    farDistance = r.ReadFloat();
    looped = r.ReadByte();
    // The data version from which the special volume is saved.
    if (r.dataVersion > 20) specialVolume = r.ReadByte();
}

// -- Destroy sound --------------------------------------------------------------------------------

void vzDestroySound::Trigger(int32_t activator) {
    if (!enabled || scene == nullptr) return;
    MirrorTriggerToClients(this, activator);
    vzAudio* audio = Audio();
    for (size_t i = 0; i < links.size(); ++i) {
        vzObject* link = scene->Find(links[i]);
        if (link == nullptr) continue;
        // A fresh list for each link keeps sounds destroyed for one link from being destroyed
        // again for the next.
        std::vector<vzSound*> sounds;
        std::vector<vzSound*>* payload = &sounds;
        // Passes the address of the list pointer, the form vzCreateSound::OnGetTriggerSound
        // unpacks. Afterwards the sounds belong to this call; a link that does not answer leaves
        // the list empty.
        link->HandleMessage(msg::vzGetTriggerSound.id, &payload, sizeof(payload), 0);
        for (vzSound* sound : sounds)
            if (sound != nullptr && audio != nullptr) audio->DestroySound(sound);
    }
}

// -- Play music -----------------------------------------------------------------------------------

vzPlayMusic::vzPlayMusic() {
    VZ_ON(msg::vzUpdate, OnUpdate);
    VZ_ON(msg::vzTriggerDestroy, OnRemoveFromGame);
}

vzPlayMusic::~vzPlayMusic() { DestroyTrack(); }

// Setting music to null makes repeated calls harmless and also stops OnUpdate, which returns early
// without a track.
void vzPlayMusic::DestroyTrack() {
    if (music != nullptr)
        if (vzAudio* audio = Audio()) audio->DestroySound(music);
    music = nullptr;
}

// A trigger while the track plays neither restarts it nor changes its activator, but still fires
// the links. If loading fails, playing stays 0 and a later trigger tries again.
void vzPlayMusic::Trigger(int32_t firingActivator) {
    if (!enabled) return;
    MirrorTriggerToClients(this, firingActivator);
    vzAudio* audio = Audio();
    if (!playing && audio != nullptr && MissionFileNameAllowed(trackName, "music track")) {
        // A track still fading out goes first: the new one takes its place.
        DestroyTrack();
        music = audio->LoadSound(trackName, false, true, false);
        if (music != nullptr) {
            if (vzSoundGroup* group = ScriptMusicGroup()) group->Add(music);
            // Holds until the first OnUpdate with the track playing, which chooses Flat or Placed.
            placement = JustStarted;
            music->Play(true);
            activator = firingActivator;
            playing = 1;
        }
    }
    FireLinks();
}

// Has two modes once a track exists: while playing is set, it chooses flat or placed sound anew on
// each update; after Reset has cleared playing, it fades the track out and then destroys it.
void vzPlayMusic::OnUpdate(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(float)) || music == nullptr) return;
    float dt;
    std::memcpy(&dt, payload, sizeof(dt));
    if (playing) {
        std::vector<int32_t> entities;
        SendGetTriggerTarget(scene, activator, entities);
        vzOrientation pose;
        // The order of the tests matters: back() needs a non-empty list, and the player's own
        // entity must be flat even though it has a position. An entity that gives no orientation
        // is also played flat.
        if (entities.empty() || IsLocalPlayerEntity(scene, entities.back()) ||
            !QueryOrientation(scene, entities.back(), pose)) {
            placement = Flat;
            music->Disable3D();
            music->SetVolume(volume);
        } else {
            placement = Placed;
            music->Enable3D();
            // With a volume of 0.8 a placed track plays at 0.4, and returns to 0.8 when it becomes
            // flat.
            music->SetVolume(volume * kPlacedVolume);
            music->Set3DDistances(kNearDistance, kFarDistance);
            music->Set3DPosition(pose.position);
        }
        return;
    }
    // The step is proportional to the node's volume, so a flat track fades over a total dt of 1 at
    // any setting: at volume 0.8 and dt 0.05 each update takes off 0.04, about 20 updates. A
    // placed track starts from half and takes half as long.
    const float faded = music->GetVolume() - volume * dt;
    if (faded > 0.0f) {
        music->SetVolume(faded);
        return;
    }
    DestroyTrack();
    if (removeWhenFaded) vzObject::Destroy(this);
}

// Clearing playing is what starts the fade in OnUpdate; the track itself lives on until it is
// silent, unless immediateStop cuts it here.
void vzPlayMusic::Reset() {
    playing = 0;
    if (immediateStop) DestroyTrack();
}

void vzPlayMusic::OnRemoveFromGame() {
    playing = 0;
    if (immediateStop) {
        DestroyTrack();
        return;
    }
    removeWhenFaded = 1;
    vzObject::Destroy(this);
}

// Only the settings are saved, not whether a track is playing. LoadFields must read them in this
// order.
void vzPlayMusic::SaveFields(vzSerialWriter& w) {
    w.WriteString(trackName);
    w.WriteFloat(volume);
}

void vzPlayMusic::LoadFields(vzSerialReader& r) {
    trackName = r.ReadString();
    volume = r.ReadFloat();
}
