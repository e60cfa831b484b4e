// vzTrigger: the base of the mission graph's nodes, and the firing rules they share. A node is
// triggered by vzTriggerMessage (payload: the int32 activator handle) and fires its links.
// Scripts run on the host (or without a network); a client runs only the node actions the host
// mirrors to it, never its own firing. A node's save writes only those of its own links (the list
// it fires) that lead to a node now; every other list of handles a node class saves keeps each
// entry in its place, one that leads to no node as a null reference (vzSerialWriter::WriteRefList).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "game/script/script_names.h"
#include "game/script/serializer.h"
#include "game/world/game_names.h"

// Whether this process runs the mission (host or no network).
bool ScriptsRunHere();

// Holds deletions in the scene back while a node's handler runs, so a node that a reaction of
// its own firing destroys lives until the handler is done.
class vzScriptNesting {
public:
    explicit vzScriptNesting(vzScene* scene) : scene_(scene) {
        if (scene_ != nullptr) scene_->BeginNesting();
    }
    ~vzScriptNesting() {
        if (scene_ != nullptr) scene_->EndNesting();
    }
    vzScriptNesting(const vzScriptNesting&) = delete;
    vzScriptNesting& operator=(const vzScriptNesting&) = delete;

private:
    vzScene* scene_;
};

// Sends messageId with the activator to every link that resolves in the scene: links that
// handle vzTriggerDelay wait for a second pass, the others run their whole chain at once, in
// list order. Does nothing where scripts do not run unless force is set. Firing that nests
// deeper than kMaxFiringDepth is logged and stopped (files can hold self-links and cycles).
constexpr int32_t kMaxFiringDepth = 64;
// One outermost firing or query, with everything it sets off, sends at most this many node
// messages: a file whose links fan out over and over again ends there instead of running for ever.
constexpr int32_t kMaxScriptSteps = 50000;
// The budget in force: kMaxScriptSteps, unless a tool that runs many missions lowers it.
int32_t& ScriptStepBudget();
void SendToLinks(vzScene* scene, const std::vector<int32_t>& links, int32_t messageId, int32_t activator,
                 bool force = false);
// On the host: the node's trigger, with the activator, to every peer.
void MirrorTriggerToClients(vzObject* node, int32_t activator);
// A host tells its clients' copies of the node that it fired for the activator and made an object
// under the handle: the message in 8 bytes, the activator and the handle. Nothing off a host.
void MirrorSpawnToClients(vzObject* node, int32_t messageId, int32_t activator, int32_t handle);
// A query that follows a node's links or attachments (its targets, its pose, a target record):
// held for the duration of the handler that forwards it. Queries nest at most kMaxFiringDepth
// levels and share the step budget of firing, so links or attachments that form a ring of any
// length stop with a log line; a refused query (false) answers nothing.
class vzScriptQuery {
public:
    vzScriptQuery();
    ~vzScriptQuery();
    vzScriptQuery(const vzScriptQuery&) = delete;
    vzScriptQuery& operator=(const vzScriptQuery&) = delete;
    explicit operator bool() const { return entered_; }

private:
    bool entered_ = false;
};

// Appends the entity handles the node answers to out (nothing for a dead handle).
void SendGetTriggerTarget(vzScene* scene, int32_t handle, std::vector<int32_t>& out);
// The node's place, asked with vzTriggerOrientation (position and rotation, 28 bytes); false when
// the handle is dead or the node does not answer. The rotation starts as the identity.
bool AskTriggerOrientation(vzScene* scene, int32_t handle, vzVec3& position, vzQuat& rotation);
// Writes a place into a vzTriggerOrientation payload (at least 28 bytes); false when it is short.
bool AnswerTriggerOrientation(void* payload, int32_t size, const vzVec3& position, const vzQuat& rotation);
constexpr int32_t kTriggerOrientationBytes = 28;
// Whether a name a mission file (or a peer) gives may become a file path: it must stay inside the
// data folder (no absolute path, no ".."). A refused name is logged with what it names.
bool MissionFileNameAllowed(const vzString& name, const char* what);
// The activator handle of a vzTriggerMessage payload (0 when it is short).
int32_t ActivatorOf(const void* payload, int32_t size);

class vzTrigger : public vzObject {
    VZ_CLASS(vzTrigger, vzObject, names::vzTrigger)
public:
    vzTrigger();

    // The node's reaction to vzTriggerMessage, run with deletions held back.
    virtual void Trigger(int32_t) {}
    virtual void Reset() {}
    // The node's own fields, before the shared part.
    virtual void SaveFields(vzSerialWriter&) {}
    virtual void LoadFields(vzSerialReader&) {}
    // Whether the shared part (box and links) is read; the mission root reads it only when the
    // whole graph is loaded.
    virtual bool LoadsLinks(const vzSerialReader&) const { return true; }

    void FireLinks() { FireLinksFrom(id); }
    void FireLinksFrom(int32_t activator) { SendToLinks(scene, links, msg::vzTriggerMessage.id, activator); }
    void FireList(const std::vector<int32_t>& list, int32_t activator) {
        SendToLinks(scene, list, msg::vzTriggerMessage.id, activator);
    }
    void FireListAlternate(const std::vector<int32_t>& list, int32_t activator) {
        SendToLinks(scene, list, msg::vzTriggerAlternateMessage.id, activator);
    }

    void OnTriggerMessage(void* payload, int32_t size, uint32_t flags);
    void OnDestroyMessage();
    void OnEnable() { enabled = 1; }
    void OnDisable() { enabled = 0; }
    void OnEnabled(void* payload, int32_t size, uint32_t flags);
    void OnReset();
    void OnSave(void* payload);
    void OnLoad(void* payload);

    int32_t editorBox[4] = {};
    uint8_t enabled = 1;
    std::vector<int32_t> links;
};
