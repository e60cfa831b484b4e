// The core mission nodes: relays and switches, counting, random and compare, the mission root,
// time and key triggers, the volume trigger and its events, and script parameters.
#pragma once

#include <cstdint>
#include <vector>

#include "game/script/trigger.h"

class vzScriptParameterImplBase;

// Sends a one-byte message to every link that resolves (reset, enable, disable); deep nesting is
// stopped as in SendToLinks.
void SendSignalToLinks(vzScene* scene, const std::vector<int32_t>& links, int32_t messageId);

// -- Relays and switches --------------------------------------------------------------------------

class vzDummyTrigger : public vzTrigger {
    VZ_CLASS(vzDummyTrigger, vzTrigger, names::vzDummyTrigger)
public:
    void Trigger(int32_t activator) override;
    // Passes the reset on whether enabled or not.
    void Reset() override { SendSignalToLinks(scene, links, msg::vzTriggerReset.id); }
};

// A relay fired in the second pass of its referrer's firing.
class vzDelayTrigger : public vzTrigger {
    VZ_CLASS(vzDelayTrigger, vzTrigger, names::vzDelayTrigger)
public:
    vzDelayTrigger() { VZ_ON(msg::vzTriggerDelay, OnDelay); }
    void Trigger(int32_t activator) override;
    void OnDelay() {}
};

// Sends its signal to its links without firing them.
template <class Self>
class vzSignalTrigger : public vzTrigger {
public:
    void Trigger(int32_t activator) override {
        if (!enabled) return;
        MirrorTriggerToClients(this, activator);
        SendSignalToLinks(scene, links, Self::kSignal.id);
    }
};

class vzEnableTrigger : public vzSignalTrigger<vzEnableTrigger> {
    VZ_CLASS(vzEnableTrigger, vzTrigger, names::vzEnableTrigger)
public:
    static constexpr vzRegName kSignal = msg::vzTriggerEnable;
};

class vzDisableTrigger : public vzSignalTrigger<vzDisableTrigger> {
    VZ_CLASS(vzDisableTrigger, vzTrigger, names::vzDisableTrigger)
public:
    static constexpr vzRegName kSignal = msg::vzTriggerDisable;
};

class vzResetTrigger : public vzSignalTrigger<vzResetTrigger> {
    VZ_CLASS(vzResetTrigger, vzTrigger, names::vzResetTrigger)
public:
    static constexpr vzRegName kSignal = msg::vzTriggerReset;
};

// -- Counting, random and compare -----------------------------------------------------------------

class vzCountTrigger : public vzTrigger {
    VZ_CLASS(vzCountTrigger, vzTrigger, names::vzCountTrigger)
public:
    enum Mode : int32_t { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual, Modulo };

    vzCountTrigger() { VZ_ON(msg::vzTriggerText, OnText); }
    void Trigger(int32_t activator) override;
    void Reset() override { count = initialCount; }
    void OnText(void* payload, int32_t size, uint32_t flags);
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    // Whether the present count passes the test against maxCount.
    bool Passes() const;

    int32_t initialCount = 0;
    int32_t maxCount = 0;
    int32_t count = 0;
    int32_t mode = Less;
};

class vzRandomTrigger : public vzTrigger {
    VZ_CLASS(vzRandomTrigger, vzTrigger, names::vzRandomTrigger)
public:
    vzRandomTrigger() { VZ_ON(msg::vzGetTriggerTarget, OnGetTarget); }
    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override { w.WriteInt(pickCount); }
    void LoadFields(vzSerialReader& r) override { pickCount = r.ReadInt(); }
    void OnGetTarget(void* payload);

    int32_t pickCount = 1;

private:
    bool answering_ = false;
};

// Fires its links when the entities its subject sources (or else its activator) stand for meet
// those of its target sources by its mode, else its alternate links. It runs where the script
// runs and sends nothing to clients.
class vzCompareTrigger : public vzTrigger {
    VZ_CLASS(vzCompareTrigger, vzTrigger, names::vzCompareTrigger)
public:
    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;

    int32_t mode = 0;
    std::vector<int32_t> targetSources;
    std::vector<int32_t> subjectSources;
    std::vector<int32_t> alternateLinks;
};

// Keeps the entities each activator stands for (duplicates too) and answers them as its own;
// fires its links with itself as activator. It runs where the script runs and sends nothing to
// clients: a client's cache stays empty.
class vzEntityCache : public vzTrigger {
    VZ_CLASS(vzEntityCache, vzTrigger, names::vzEntityCache)
public:
    vzEntityCache() { VZ_ON(msg::vzGetTriggerTarget, OnGetTarget); }
    void Trigger(int32_t activator) override;
    void Reset() override {
        cache.clear();
        reportedFull = false;
    }
    void OnGetTarget(void* payload);

    // The most entities a cache keeps (a mission's whole cast is far fewer).
    static constexpr size_t kMaxEntities = 4096;
    std::vector<int32_t> cache;
    bool reportedFull = false;
};

// -- The mission root -----------------------------------------------------------------------------

struct vzMissionTeam {
    int32_t slot = 0;
    int32_t nameKey = 0;
    std::vector<vzString> vehicles;
};

class vzStartTrigger : public vzTrigger {
    VZ_CLASS(vzStartTrigger, vzTrigger, names::vzStartTrigger)
public:
    static constexpr int32_t kForcedCars = 4;
    // The pass in which the start screen's darkening is drawn.
    static constexpr int32_t kFadePass = 29;

    vzStartTrigger() { VZ_ON(msg::vzRender, OnRender); }
    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    bool LoadsLinks(const vzSerialReader& r) const override { return r.fullGraph; }
    // Pass 29: darkens the screen by half the game's start-screen fade.
    void OnRender(void* payload, int32_t size, uint32_t flags);

    uint8_t pauseOnStart = 0;
    uint8_t allowStart = 0;
    int32_t nameKey = 0;
    int32_t descriptionKey = 0;
    vzString internalName;
    vzString imageName;
    uint8_t multiplay = 0;
    std::vector<vzMissionTeam> teams;
    int32_t respect = 0;
    int32_t money = 0;
    int32_t contacts = 0;
    int32_t aiMode = 2;
    uint8_t playOnce = 1;
    vzString forcedCar[kForcedCars];
    int32_t forcedColour[kForcedCars] = {};
};

// "m:ss" for a time in seconds (negative counts as 0); the race and taxi displays use it too.
vzString FormatMinutesSeconds(float seconds);

// The play-once byte of the running mission (the root copies its own in when triggered).
uint8_t& MissionPlayOnce();

// -- Time and key triggers ------------------------------------------------------------------------

class vzTimeTrigger : public vzTrigger {
    VZ_CLASS(vzTimeTrigger, vzTrigger, names::vzTimeTrigger)
public:
    vzTimeTrigger() {
        VZ_ON(msg::vzUpdate, OnUpdate);
        VZ_ON(msg::vzTriggerText, OnText);
    }
    void Trigger(int32_t activator) override;
    void Reset() override { remaining = -1.0; }
    void SaveFields(vzSerialWriter& w) override { w.WriteFloat(duration); }
    void LoadFields(vzSerialReader& r) override { duration = r.ReadFloat(); }
    // Counts down, enabled or not, and fires once the time is up.
    void OnUpdate(void* payload, int32_t size, uint32_t flags);
    // Elapsed or remaining time: tenths of seconds up to a minute, minutes and seconds beyond.
    void OnText(void* payload, int32_t size, uint32_t flags);

    float duration = 0.0f;
    // Seconds left; negative while the timer is stopped. Counted in double: a float that loses a
    // step's rounding at every frame would end a five-minute match some 50 ms early.
    double remaining = -1.0;
};

// Fires on the player's keys. Scripts run on the host only, so in a network game the keys of the
// players who only joined reach it from their machines: every machine that joined sends each
// press and release of a key trigger's keys to the host, addressed to the trigger
// (vzKeyTriggerInput). A trigger armed by a parameter that stands for network players (a match
// side) fires on those players' keys alone: this machine's keyboard when its own player is among
// them, and the keys their machines sent. Armed by anything else it fires on this machine's
// keyboard, as in a game without network.
class vzKeyTrigger : public vzTrigger {
    VZ_CLASS(vzKeyTrigger, vzTrigger, names::vzKeyTrigger)
public:
    enum Mode : int32_t { Pressed, Released, Held };
    // The input's code space (keyboard, mouse, controllers); other codes never pass.
    static constexpr int32_t kMaxInputCode = 4096;
    // vzKeyTriggerInput: key code and state (1 down, 0 up), little-endian.
    static constexpr int32_t kInputBytes = 8;
    // Peers' key changes kept between two input steps, and keys they hold: a peer that floods
    // the host loses its extra presses, nothing else.
    static constexpr size_t kMaxPeerKeys = 64;

    vzKeyTrigger();
    // Arms the trigger when it is enabled; the next passing key fires it. The activator says
    // whose keys count.
    void Trigger(int32_t activator) override;
    void Reset() override { armed = false; }
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    void OnUserInput();
    // A key change a peer sent the host (the peer's id as flags).
    void OnPeerKey(void* payload, int32_t size, uint32_t flags);

    struct PeerKey {
        int32_t peer = 0;
        int32_t key = 0;
        bool down = false;
    };

    int32_t mode = Pressed;
    // Space, numpad enter, enter (scan codes).
    std::vector<int32_t> keys{57, 156, 28};
    bool armed = false;
    // The parameter that armed the trigger when it stands for network players; 0: this machine's
    // keyboard.
    int32_t players = 0;
    // Peers' presses and releases since the last input step, and the keys they hold down.
    std::vector<PeerKey> peerChanges;
    std::vector<PeerKey> peerHeld;

private:
    bool Watches(int32_t key) const;
    // The parameter that armed the trigger, while it is there.
    const vzScriptParameterImplBase* Players() const;
    // A machine that only joined: sends its key changes to the host.
    void SendKeysToHost();
    bool PeerPasses(int32_t key, const std::vector<PeerKey>& changes) const;
};

// -- Volume trigger and events --------------------------------------------------------------------

// Watches a sphere and reports who crosses it to its enter and leave links. Not a vzTrigger: it
// ignores enabling and disabling.
class vzVolumeTrigger : public vzObject {
    VZ_CLASS(vzVolumeTrigger, vzObject, names::vzVolumeTrigger)
public:
    vzVolumeTrigger();
    void OnTriggerMessage(void* payload, int32_t size, uint32_t flags);
    void OnEnter(void* payload, int32_t size, uint32_t flags);
    void OnLeave(void* payload, int32_t size, uint32_t flags);
    void OnDestroyMessage() { vzObject::Destroy(this); }
    void OnGetTarget(void* payload);
    // The sphere's centre (vzTriggerOrientation); the rotation stays as the asker set it.
    void OnTriggerOrientation(void* payload, int32_t size, uint32_t flags);
    // Node display: the unit sphere scaled by the radius, at the centre, or at the centre carried
    // by each subject source that answers its place.
    void OnTriggerRender(void* payload, int32_t size, uint32_t flags);
    void OnSave(void* payload);
    void OnLoad(void* payload);

    int32_t volumeType = 0;
    vzVec3 position;
    float radius = 10.0f;
    uint8_t autoDestroy = 1;
    int32_t editorBox[4] = {};
    std::vector<int32_t> enterLinks;
    std::vector<int32_t> leaveLinks;
    std::vector<int32_t> targetSources;
    std::vector<int32_t> subjectSources;
    // The entities the last firing watches, and the detectors made for them.
    std::vector<int32_t> watched;
    std::vector<int32_t> detectors;
};

// Keeps the crosser (mode 0) or the carrier (mode 1) of the report it gets and fires.
template <class Self>
class vzVolumeEvent : public vzTrigger {
public:
    void SaveFields(vzSerialWriter& w) override { w.WriteInt(mode); }
    void LoadFields(vzSerialReader& r) override { mode = r.ReadInt(); }
    void OnReport(void* payload, int32_t size, uint32_t) {
        if (payload == nullptr || size < 8 || !enabled) return;
        int32_t pair[2];
        std::memcpy(pair, payload, sizeof(pair));
        // Mode 0 keeps the crosser, mode 1 the carrier; any other mode keeps what it had.
        if (mode == 0) kept = pair[1];
        if (mode == 1) kept = pair[0];
        vzScriptNesting nesting(scene);
        FireLinks();
    }
    void OnGetTarget(void* payload) {
        if (payload != nullptr && kept != 0) static_cast<std::vector<int32_t>*>(payload)->push_back(kept);
    }

    int32_t mode = 0;
    int32_t kept = 0;
};

class vzEnterEvent : public vzVolumeEvent<vzEnterEvent> {
    VZ_CLASS(vzEnterEvent, vzTrigger, names::vzEnterEvent)
public:
    vzEnterEvent() {
        VZ_ON(msg::vzVolumeEnter, OnReport);
        VZ_ON(msg::vzGetTriggerTarget, OnGetTarget);
    }
};

class vzLeaveEvent : public vzVolumeEvent<vzLeaveEvent> {
    VZ_CLASS(vzLeaveEvent, vzTrigger, names::vzLeaveEvent)
public:
    vzLeaveEvent() {
        VZ_ON(msg::vzVolumeLeave, OnReport);
        VZ_ON(msg::vzGetTriggerTarget, OnGetTarget);
    }
};

// The near report's event node: only the editor places it and the game has no factory for it,
// but it answers as the other two do, so the file means the same to both.
class vzNearEvent : public vzVolumeEvent<vzNearEvent> {
    VZ_CLASS(vzNearEvent, vzTrigger, names::vzNearEvent)
public:
    vzNearEvent() {
        VZ_ON(msg::vzVolumeNear, OnReport);
        VZ_ON(msg::vzGetTriggerTarget, OnGetTarget);
    }
};

// A relay of volume reports that places no detector of its own: enter, near and leave reports go
// on to its enter, near and leave lists; a trigger is accepted and does nothing. Only the editor
// places it (the game has no factory for it). Not a vzTrigger. Saved: editor box, then the enter,
// leave, near and subject lists, every entry (a dead one as a null reference).
class vzPlayerCarTrigger : public vzObject {
    VZ_CLASS(vzPlayerCarTrigger, vzObject, names::vzPlayerCarTrigger)
public:
    enum List : int32_t { EnterList = 0, LeaveList = 1, NearList = 2, SubjectList = 3 };
    vzPlayerCarTrigger();
    void OnTriggerMessage() {}
    void OnEnter(void* payload, int32_t size, uint32_t flags);
    void OnNear(void* payload, int32_t size, uint32_t flags);
    void OnLeave(void* payload, int32_t size, uint32_t flags);
    void OnSave(void* payload);
    void OnLoad(void* payload);

    int32_t editorBox[4] = {};
    uint8_t enabled = 1;
    std::vector<int32_t> lists[4];
};

// -- Script parameters ----------------------------------------------------------------------------

// A value the front end sets for a mission (a player slot, ...), found by name.
class vzScriptParameterImplBase : public vzObject {
    VZ_CLASS(vzScriptParameterImplBase, vzObject, names::vzScriptParameterImplBase)
public:
    vzScriptParameterImplBase() { VZ_ON(msg::vzTriggerMessage, OnTriggerMessage); }
    virtual void Apply(const std::vector<int32_t>& links) = 0;
    // A parameter that stands for network players (a match side) says so, and whether the player
    // with a network id, or this machine's own player, is one of them.
    virtual bool StandsForPlayers() const { return false; }
    virtual bool HasPlayer(int32_t) const { return false; }
    virtual bool HasLocalPlayer() const { return false; }
    void OnTriggerMessage() {}
    vzString name;
};

// The parameter objects' handles, in the order the front end registered them.
std::vector<int32_t>& ScriptParameters();

// Applies every registered parameter of its name to its links; does not fire them.
class vzScriptParameter : public vzTrigger {
    VZ_CLASS(vzScriptParameter, vzTrigger, names::vzScriptParameter)
public:
    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override { w.WriteString(name); }
    void LoadFields(vzSerialReader& r) override { name = r.ReadString(); }

    vzString name;
};
