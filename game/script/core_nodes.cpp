// The core mission nodes' behaviour and saved fields.
#include "game/script/core_nodes.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/core/logger.h"
#include "engine/core/rand.h"
#include "engine/input/input.h"
#include "engine/main/engine.h"
#include "engine/net/net_frame.h"
#include "engine/net/net_router.h"
#include "engine/render/model_instance.h"
#include "engine/render/video.h"
#include "engine/ui/sprite_renderer.h"
#include "game/effects/detector.h"
#include "game/world/game_mlp.h"

namespace {
// Team and vehicle-name records of the mission root are at least this many bytes each.
constexpr int32_t kTeamRecordBytes = 12;
}  // namespace

// Signals each link that the scene still finds. The handlers get one zero byte and no activator,
// so this suits messages whose arrival says everything.
void SendSignalToLinks(vzScene* scene, const std::vector<int32_t>& links, int32_t messageId) {
    if (scene == nullptr) return;
    // Signals relayed on (resets through dummies, in cycles or fanning out) nest and count like
    // queries: at most 64 levels and the shared step budget, logged once.
    vzScriptQuery budget;
    if (!budget) return;
    vzScriptNesting nesting(scene);
    // Walks by index and reads the size again each round: a handler that changes the list would
    // invalidate the iterators of a range loop.
    for (size_t i = 0; i < links.size(); ++i) {
        vzObject* link = scene->Find(links[i]);
        if (link == nullptr) continue;
        // A new byte for each link, so whatever one handler writes into it does not reach the
        // next.
        uint8_t unused = 0;
        link->HandleMessage(messageId, &unused, 1, 0);
    }
}

// -- Relays ---------------------------------------------------------------------------------------

void vzDummyTrigger::Trigger(int32_t activator) {
    if (!enabled) return;
    MirrorTriggerToClients(this, activator);
    // Hands on the activator it was given, not its own id, so the links can still ask the entity
    // that set off the chain.
    FireLinksFrom(activator);
}

void vzDelayTrigger::Trigger(int32_t activator) {
    if (!enabled) return;
    MirrorTriggerToClients(this, activator);
    FireLinksFrom(activator);
}

// -- Counting -------------------------------------------------------------------------------------

bool vzCountTrigger::Passes() const {
    // Tests the count as it stands and changes nothing. A mode that matches no case, such as a bad
    // number from saved data, never passes.
    switch (mode) {
    case Equal: return count == maxCount;
    case NotEqual: return count != maxCount;
    case Less: return count < maxCount;
    case Greater: return count > maxCount;
    case LessEqual: return count <= maxCount;
    case GreaterEqual: return count >= maxCount;
    case Modulo:
        // No remainder by 0, and INT_MIN % -1 traps: it is 0.
        if (maxCount == 0) return false;
        if (maxCount == -1) return true;
        // With maxCount 3 the counts 0, 3 and 6 pass. A count of 0 passes for every maxCount but
        // 0.
        return count % maxCount == 0;
    default: return false;
    }
}

void vzCountTrigger::Trigger(int32_t activator) {
    if (!enabled) return;
    MirrorTriggerToClients(this, activator);
    // The test uses the count from before this trigger. With a count of 0, maxCount 3 and mode
    // Equal, the first three triggers only raise the count to 3 and the fourth fires the links.
    const bool held = Passes();
    // The count rises whether or not the test held. Adding as unsigned lets INT_MAX step round to
    // INT_MIN, where signed overflow would be undefined.
    count = static_cast<int32_t>(static_cast<uint32_t>(count) + 1u);
    // Fires after the new count is stored, so a link that triggers this node again meets the
    // raised count.
    if (held) FireLinksFrom(activator);
}

void vzCountTrigger::OnText(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzTriggerTextRequest))) return;
    const auto* request = static_cast<const vzTriggerTextRequest*>(payload);
    if (request->text == nullptr) return;
    // Mode 0 shows the count, 1 the difference to maxCount and 2 both. Any other mode leaves the
    // caller's text as it was. The difference is not held at 0: count 5 with maxCount 3 shows -2.
    switch (request->mode) {
    case 0: FormatString(*request->text, "%d", count); break;
    case 1: FormatString(*request->text, "%d", maxCount - count); break;
    case 2: FormatString(*request->text, "%d/%d", count, maxCount); break;
    default: break;
    }
}

void vzCountTrigger::SaveFields(vzSerialWriter& w) {
    w.WriteInt(initialCount);
    w.WriteInt(maxCount);
    w.WriteInt(mode);
}

void vzCountTrigger::LoadFields(vzSerialReader& r) {
    initialCount = r.ReadInt();
    maxCount = r.ReadInt();
    mode = r.ReadInt();
    // The running count is not saved, so a loaded node starts again from its initial value.
    count = initialCount;
}

// -- Random ---------------------------------------------------------------------------------------

void vzRandomTrigger::Trigger(int32_t activator) {
    // Draws only where ScriptsRunHere allows it: machines drawing for themselves could each pick
    // different links.
    if (!enabled || scene == nullptr || !ScriptsRunHere()) return;
    std::vector<int32_t> candidates;
    for (int32_t handle : links) {
        vzObject* link = scene->Find(handle);
        uint8_t on = 0;
        // A link joins the pool only if it handles the question and leaves a nonzero byte. The
        // byte starts at 0, so a handler that writes nothing counts as disabled.
        if (link != nullptr && link->HandleMessage(msg::vzTriggerEnabled.id, &on, 1, 0) && on != 0)
            candidates.push_back(handle);
    }
    // Draws without putting back. With three candidates and a pickCount of 5, each of the three
    // fires once and the loop ends on the empty pool. A handle listed twice in links is in the
    // pool twice and can fire twice.
    for (int32_t pick = 0; pick < pickCount && !candidates.empty(); ++pick) {
        const size_t index = static_cast<size_t>(vzRand()) % candidates.size();
        const int32_t handle = candidates[index];
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(index));
        std::vector<int32_t> one{handle};
        // The pool was filled before the first send, so a link that an earlier pick disables can
        // still be drawn and sent the message.
        SendToLinks(scene, one, msg::vzTriggerMessage.id, activator);
    }
}

void vzRandomTrigger::OnGetTarget(void* payload) {
    // A forwarding cycle would ask this node again from inside its own answer.
    if (payload == nullptr || answering_ || scene == nullptr || links.empty()) return;
    // Must be cleared again on every way out below this line; a return added in between would
    // leave the node answering nothing from then on.
    answering_ = true;
    auto* out = static_cast<std::vector<int32_t>*>(payload);
    // Works on a copy, since picks are removed as they are drawn. Unlike Trigger, it draws from
    // all links without asking whether they are enabled, and each question makes a new draw, so
    // two askers may get different targets.
    std::vector<int32_t> candidates = links;
    for (int32_t pick = 0; pick < pickCount && !candidates.empty(); ++pick) {
        const size_t index = static_cast<size_t>(vzRand()) % candidates.size();
        const int32_t handle = candidates[index];
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(index));
        SendGetTriggerTarget(scene, handle, *out);
    }
    answering_ = false;
}

// -- Compare --------------------------------------------------------------------------------------

namespace {
// The entities the sources answer; when they answer nothing (or there are none) and the
// fallback is on, what the activator answers (possibly nothing).
std::vector<int32_t> GatherCompareEntities(vzScene* scene, const std::vector<int32_t>& sources, int32_t activator,
                                           bool activatorFallback) {
    // Answers are appended in source order and repeats stay in; the caller only asks whether a
    // handle is present, so they do no harm.
    std::vector<int32_t> out;
    for (int32_t source : sources) SendGetTriggerTarget(scene, source, out);
    if (out.empty() && activatorFallback) SendGetTriggerTarget(scene, activator, out);
    return out;
}
}  // namespace

// Gathers the subjects' and the targets' entities, looks for one they share and fires one of two
// link lists. Mode 1 turns the test round, so that sharing nothing counts as success; every other
// mode wants a shared entity.
void vzCompareTrigger::Trigger(int32_t activator) {
    // Not mirrored: it acts on nothing a client shows, and the nodes it fires mirror themselves.
    if (!enabled || scene == nullptr) return;
    // Only the subjects fall back on the activator. Targets that answer nothing leave b empty, so
    // nothing is shared: mode 1 then fires the main links and the other modes fire alternateLinks.
    const std::vector<int32_t> a = GatherCompareEntities(scene, subjectSources, activator, true);
    const std::vector<int32_t> b = GatherCompareEntities(scene, targetSources, activator, false);
    // One common handle is enough, and 0 never counts as one. Subjects {4, 7} and targets {7, 9}
    // share 7, so the main links fire, or alternateLinks in mode 1.
    bool shared = false;
    for (int32_t e : a)
        if (e != 0 && std::find(b.begin(), b.end(), e) != b.end()) shared = true;
    const bool result = mode == 1 ? !shared : shared;
    // Both lists are fired with this node's own id as activator, unlike the relays, which pass on
    // the one they were given.
    if (result)
        FireLinksFrom(id);
    else
        FireList(alternateLinks, id);
}

void vzCompareTrigger::SaveFields(vzSerialWriter& w) {
    // The targets are written before the subjects, although Trigger gathers them the other way
    // round. LoadFields relies on this order.
    w.WriteInt(mode);
    w.WriteRefList(targetSources);
    w.WriteRefList(subjectSources);
    w.WriteRefList(alternateLinks);
}

void vzCompareTrigger::LoadFields(vzSerialReader& r) {
    mode = r.ReadInt();
    r.ReadRefList(targetSources);
    r.ReadRefList(subjectSources);
    // Data before version 6 ends without this list; reading it anyway would take bytes that belong
    // to whatever follows.
    if (r.dataVersion >= 6) r.ReadRefList(alternateLinks);
}

// -- Entity cache ---------------------------------------------------------------------------------

void vzEntityCache::Trigger(int32_t activator) {
    // Not mirrored: the cache is kept on the host, where the script that reads it runs.
    if (!enabled || scene == nullptr) return;
    // Asked into a list of its own: the activator may be this cache, which answers its own list.
    std::vector<int32_t> answer;
    SendGetTriggerTarget(scene, activator, answer);
    // Entities are kept as often as they are answered, up to a bound: a cache fed by itself would
    // double at every firing.
    const size_t room = cache.size() < kMaxEntities ? kMaxEntities - cache.size() : 0;
    // Keeps the front of the answer and drops the rest: with room for 5 and 8 answered, the last 3
    // are lost. The flag stops later overfull firings from logging again.
    if (answer.size() > room) {
        if (!reportedFull) LogPrintLevel1("Entity cache %d is full; further entities are not kept", id);
        reportedFull = true;
        answer.resize(room);
    }
    cache.insert(cache.end(), answer.begin(), answer.end());
    // Fires even when nothing was added, and only after the store, so a link that asks this cache
    // already finds the new entities.
    FireLinks();
}

void vzEntityCache::OnGetTarget(void* payload) {
    if (payload == nullptr) return;
    auto* out = static_cast<std::vector<int32_t>*>(payload);
    // Hands out the handles as stored, repeats included, without checking that the scene still
    // finds them. Whoever asks must cope with a handle that leads nowhere.
    out->insert(out->end(), cache.begin(), cache.end());
}

// -- Mission root ---------------------------------------------------------------------------------

uint8_t& MissionPlayOnce() {
    // One value for the whole process, 1 until a mission root is triggered. It is returned by
    // reference, so callers both read and set it through this function.
    static uint8_t playOnce = 1;
    return playOnce;
}

void vzStartTrigger::Trigger(int32_t activator) {
    MissionPlayOnce() = playOnce;
    FireLinksFrom(activator);
    // The links have fired by this point whether or not the mission starts paused. A missing game
    // module or scene only cancels the pause.
    if (!pauseOnStart) return;
    vzGameMLP* game = GameModule();
    if (game == nullptr || scene == nullptr) return;
    game->startPaused = 1;
    for (int32_t handle : links) {
        vzObject* link = scene->Find(handle);
        // Only linked screen images go on the pause list; other links have fired but are not
        // listed. Entries are added to whatever the list already holds.
        if (link != nullptr && link->GetClassId() == names::vzScreenImage.id) game->startPauseList.push_back(handle);
    }
}

void vzStartTrigger::OnRender(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzRenderInfo))) return;
    // Draws in a single pass. Without this test the black rectangle would be laid over the picture
    // again in each pass the node is asked to render.
    if (static_cast<const vzRenderInfo*>(payload)->pass != kFadePass) return;
    const vzGameMLP* game = GameModule();
    vzEngine& engine = Engine();
    if (game == nullptr || game->startFade == 0.0f || engine.spriteRenderer == nullptr || engine.video == nullptr)
        return;
    // The alpha is half of startFade, so a fade of 1 darkens the picture by half and does not hide
    // it.
    engine.spriteRenderer->DrawRect(engine.video->viewport, vzColour{0.0f, 0.0f, 0.0f, game->startFade * 0.5f},
                                    SpriteShaderAlpha);
}

void vzStartTrigger::SaveFields(vzSerialWriter& w) {
    // Writes every field without a version test, so saved data has the newest layout. The order
    // must stay in step with LoadFields, since the stream carries no field names.
    w.WriteByte(pauseOnStart);
    w.WriteByte(allowStart);
    w.WriteInt(nameKey);
    w.WriteInt(descriptionKey);
    w.WriteString(internalName);
    w.WriteString(imageName);
    w.WriteByte(multiplay);
    // The count goes ahead of the records, here and for each team's vehicles, because the reader
    // has no other way to know where a list ends.
    w.WriteInt(static_cast<int32_t>(teams.size()));
    for (const vzMissionTeam& team : teams) {
        w.WriteInt(team.slot);
        w.WriteInt(team.nameKey);
        w.WriteInt(static_cast<int32_t>(team.vehicles.size()));
        for (const vzString& vehicle : team.vehicles) w.WriteString(vehicle);
    }
    w.WriteInt(respect);
    w.WriteInt(money);
    w.WriteInt(contacts);
    w.WriteInt(aiMode);
    w.WriteByte(playOnce);
    for (int32_t i = 0; i < kForcedCars; ++i) {
        w.WriteString(forcedCar[i]);
        w.WriteInt(forcedColour[i]);
    }
}

void vzStartTrigger::LoadFields(vzSerialReader& r) {
    const int32_t dv = r.dataVersion;
    // Data versions at which the root's fields appeared.
    if (dv >= 20) pauseOnStart = r.ReadByte();
    // The tests follow the order of the stream, not of the versions, which is why the flag from
    // version 20 comes before this group. A skipped group reads nothing and leaves its members
    // unchanged. Version 15 data, for example, gives only the five fields from allowStart to
    // imageName.
    if (dv >= 13) {
        allowStart = r.ReadByte();
        nameKey = r.ReadInt();
        descriptionKey = r.ReadInt();
        internalName = r.ReadString();
        imageName = r.ReadString();
    }
    if (dv >= 18) {
        multiplay = r.ReadByte();
        // The smallest team is a slot, a name key and a vehicle count with no names after it.
        // Those three integers are the 12 bytes given as the minimum record size.
        const int32_t teamCount = r.ReadCount(kTeamRecordBytes);
        teams.assign(static_cast<size_t>(teamCount), vzMissionTeam{});
        for (vzMissionTeam& team : teams) {
            // A slot outside 0 to 3 moves to the nearer end: 7 becomes 3 and -1 becomes 0.
            team.slot = std::clamp(r.ReadInt(), 0, 3);
            team.nameKey = r.ReadInt();
            const int32_t vehicleCount = r.ReadCount(4);
            // Stops as soon as the reader has failed, so broken data does not go on filling the
            // team with names.
            for (int32_t i = 0; i < vehicleCount && !r.Failed(); ++i) team.vehicles.push_back(r.ReadString());
        }
    }
    if (dv >= 25) {
        respect = r.ReadInt();
        money = r.ReadInt();
        contacts = r.ReadInt();
    }
    if (dv >= 27) aiMode = r.ReadInt();
    if (dv >= 31) playOnce = r.ReadByte();
    if (dv >= 33)
        for (int32_t i = 0; i < kForcedCars; ++i) {
            // Name and colour alternate for each car, so the two arrays cannot be read one after
            // the other.
            forcedCar[i] = r.ReadString();
            forcedColour[i] = r.ReadInt();
        }
}

// -- Time trigger ---------------------------------------------------------------------------------

void vzTimeTrigger::Trigger(int32_t activator) {
    // Triggering a timer that is already running starts it over with the full duration; the time
    // left is not added. A negative duration is raised to the same tiny minimum as zero, because a
    // negative remaining means stopped.
    if (!enabled) return;
    MirrorTriggerToClients(this, activator);
    // A zero duration still waits for the next step.
    remaining = std::max(static_cast<double>(duration), 1e-9);
}

void vzTimeTrigger::OnUpdate(void* payload, int32_t size, uint32_t) {
    // A negative remaining marks a stopped timer, so steps pass it by until Trigger sets a new
    // time.
    if (remaining < 0.0 || payload == nullptr || size < static_cast<int32_t>(sizeof(float))) return;
    float dt;
    std::memcpy(&dt, payload, sizeof(dt));
    remaining -= dt;
    // Reaching exactly 0 counts as run out: 0.5 left and a step of 0.5 fires in this step.
    if (remaining > 0.0) return;
    // Marked as stopped before the links fire. If a link triggers this timer again, the new time
    // it sets stays; resetting afterwards would wipe it out.
    remaining = -1.0;
    vzScriptNesting nesting(scene);
    FireLinks();
}

void vzTimeTrigger::OnText(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzTriggerTextRequest))) return;
    const auto* request = static_cast<const vzTriggerTextRequest*>(payload);
    if (request->text == nullptr) return;
    // A stopped timer (not started, reset or run out) has nothing left.
    const float left = static_cast<float>(std::max(remaining, 0.0));
    // A stopped timer therefore shows as fully run, even before its first start: with a duration
    // of 30, mode 0 gives 30.0 and mode 1 gives 0.0.
    const float elapsed = duration - left;
    vzString& text = *request->text;
    // Durations up to and including 60 show seconds with tenths, longer ones minutes and seconds.
    // The choice rests on the duration and not on the time left, so the format does not switch
    // during the countdown.
    if (duration <= 60.0f) {
        switch (request->mode) {
        case 0: FormatString(text, "%.1f", elapsed); break;
        case 1: FormatString(text, "%.1f", left); break;
        case 2: FormatString(text, "%.1f/%.1f", elapsed, duration); break;
        default: break;
        }
        return;
    }
    switch (request->mode) {
    case 0: text = FormatMinutesSeconds(elapsed); break;
    case 1: text = FormatMinutesSeconds(left); break;
    case 2: FormatString(text, "%s/%s", FormatMinutesSeconds(elapsed), FormatMinutesSeconds(duration)); break;
    default: break;
    }
}

// Drops the fraction of a second and pads the seconds to two digits: 75.9 becomes 1:15 and 65
// becomes 1:05. Negative input counts as 0.
vzString FormatMinutesSeconds(float seconds) {
    const float t = std::max(seconds, 0.0f);
    int32_t minutes = static_cast<int32_t>(t * 0.016666668f);  // the float nearest 1/60
    int32_t secs = static_cast<int32_t>(t) - 60 * minutes;
    // Just below a whole minute the product can round up to it; keep the seconds in 0..59.
    if (secs < 0) {
        // For 119 whole seconds with the minutes rounded up to 2, secs is -1; this turns it into 1
        // minute and 59 seconds.
        --minutes;
        secs += 60;
    }
    return Format(secs < 10 ? "%d:0%d" : "%d:%d", minutes, secs);
}

// -- Key trigger ----------------------------------------------------------------------------------

void vzKeyTrigger::SaveFields(vzSerialWriter& w) {
    w.WriteInt(mode);
    w.WriteInt(static_cast<int32_t>(keys.size()));
    for (int32_t key : keys) w.WriteInt(key);
}

void vzKeyTrigger::LoadFields(vzSerialReader& r) {
    mode = r.ReadInt();
    const int32_t count = r.ReadCount(4);
    // Emptied first because the loop appends; loading into a node that already has keys would
    // otherwise keep the old ones as well.
    keys.clear();
    for (int32_t i = 0; i < count && !r.Failed(); ++i) keys.push_back(r.ReadInt());
}

vzKeyTrigger::vzKeyTrigger() {
    // Two sources feed the node: this machine's input step, where the firing is decided, and the
    // key frames peers send, which are only stored until that step.
    VZ_ON(msg::vzUserInput, OnUserInput);
    VZ_ON(msg::vzKeyTriggerInput, OnPeerKey);
}

void vzKeyTrigger::Trigger(int32_t activator) {
    if (!enabled) return;
    // Only arms the node. The links fire later, from OnUserInput, when a listed key matches the
    // mode.
    armed = true;
    auto* parameter =
        scene != nullptr && activator != 0 ? dynamic_cast<vzScriptParameterImplBase*>(scene->Find(activator)) : nullptr;
    // Keeps the parameter's handle, not its pointer, since the object may leave the scene while
    // the node waits. Any activator that does not stand for players gives 0, and then only this
    // machine's keys count.
    players = parameter != nullptr && parameter->StandsForPlayers() ? activator : 0;
}

bool vzKeyTrigger::Watches(int32_t key) const {
    // The range test holds even for a key that the mission lists, so a code outside the input
    // range neither matches nor gets stored.
    return key >= 0 && key < kMaxInputCode && std::find(keys.begin(), keys.end(), key) != keys.end();
}

void vzKeyTrigger::OnPeerKey(void* payload, int32_t size, uint32_t flags) {
    // Only a peer's frame on the host (its id as flags) counts.
    vzGameMLP* game = GameModule();
    if (flags == 0 || payload == nullptr || size < kInputBytes || game == nullptr || !game->IsNetworkHost()) return;
    const auto* wire = static_cast<const uint8_t*>(payload);
    // The frame holds two little-endian integers, the key code and then nonzero for down. The
    // peer's id comes from the flags and not from the payload.
    PeerKey change{static_cast<int32_t>(flags), ReadInt32LE(wire), ReadInt32LE(wire + 4) != 0};
    if (!Watches(change.key)) return;
    // A change lasts only until the next OnUserInput, while a held key stays listed until its
    // release arrives. Both lists stop growing at kMaxPeerKeys; further entries are dropped.
    if (peerChanges.size() < kMaxPeerKeys) peerChanges.push_back(change);
    const auto same = [&](const PeerKey& k) { return k.peer == change.peer && k.key == change.key; };
    // The old entry goes first in either case: a release ends there, and a repeated press does not
    // list the key twice.
    std::erase_if(peerHeld, same);
    if (change.down && peerHeld.size() < kMaxPeerKeys) peerHeld.push_back(change);
}

void vzKeyTrigger::SendKeysToHost() {
    vzGameMLP* game = GameModule();
    vzInput* input = Engine().input;
    // Neither armed nor mode is looked at here. Every press and release of a listed key is sent,
    // and the host decides what counts.
    if (game == nullptr || game->netClientRouter == nullptr || input == nullptr) return;
    for (int32_t key : keys) {
        if (key < 0 || key >= kMaxInputCode) continue;
        // A key that goes down and up within one step sends both changes, the press first, so the
        // host does not end up with the key still held.
        for (const bool down : {true, false}) {
            if (down ? !input->WasPressed(key) : !input->WasReleased(key)) continue;
            uint8_t wire[kInputBytes];
            WriteInt32LE(wire, key);
            WriteInt32LE(wire + 4, down ? 1 : 0);
            game->netClientRouter->Send(id, msg::vzKeyTriggerInput.id, wire, kInputBytes);
        }
    }
}

const vzScriptParameterImplBase* vzKeyTrigger::Players() const {
    // Looks the handle up on each call, so a parameter that has left the scene gives null and not
    // a stale pointer.
    return players != 0 && scene != nullptr ? dynamic_cast<const vzScriptParameterImplBase*>(scene->Find(players))
                                            : nullptr;
}

bool vzKeyTrigger::PeerPasses(int32_t key, const std::vector<PeerKey>& changes) const {
    // Peers count only through a parameter that names them. Without one, no peer's key passes,
    // whatever was received.
    const vzScriptParameterImplBase* side = Players();
    if (side == nullptr) return false;
    const auto passes = [&](const PeerKey& k) {
        // The last comparison gives the wanted direction: Pressed needs a change with down set,
        // Released one without it. In mode Held an entry in peerHeld is proof enough.
        return k.key == key && side->HasPlayer(k.peer) && (mode == Held || k.down == (mode == Pressed));
    };
    if (mode == Held) return std::any_of(peerHeld.begin(), peerHeld.end(), passes);
    return (mode == Pressed || mode == Released) && std::any_of(changes.begin(), changes.end(), passes);
}

void vzKeyTrigger::OnUserInput() {
    vzGameMLP* game = GameModule();
    // A machine that does not run the scripts only reports its keys and leaves the firing to the
    // host.
    if (game != nullptr && !game->RunsScripts()) {
        SendKeysToHost();
        return;
    }
    // The peers' presses count in the step after they came, armed or not, as this machine's do.
    const std::vector<PeerKey> changes = std::move(peerChanges);
    peerChanges.clear();
    if (!armed) return;
    vzInput* input = Engine().input;
    // This machine's keys count unless the trigger waits for other players' keys.
    const vzScriptParameterImplBase* side = Players();
    // When players is set but its parameter is gone, side is null: local keys stop counting, and
    // PeerPasses refuses the peers' keys too.
    const bool local = input != nullptr && (players == 0 || (side != nullptr && side->HasLocalPlayer()));
    for (int32_t key : keys) {
        if (key < 0 || key >= kMaxInputCode) continue;
        const bool here = local && (mode == Pressed    ? input->WasPressed(key)
                                    : mode == Released ? input->WasReleased(key)
                                    : mode == Held     ? input->IsDown(key)
                                                       : false);
        if (!here && !PeerPasses(key, changes)) continue;
        vzScriptNesting nesting(scene);
        // The first key that passes fires the links and ends the scan, so two listed keys pressed
        // in the same step fire them once.
        FireLinks();
        armed = false;
        return;
    }
}

// -- Volume trigger -------------------------------------------------------------------------------

vzVolumeTrigger::vzVolumeTrigger() {
    // Takes the raw message because its handler needs the flags to tell a peer's frame from a
    // local one.
    VZ_ON(msg::vzTriggerMessage, OnTriggerMessage);
    VZ_ON(msg::vzTriggerDestroy, OnDestroyMessage);
    VZ_ON(msg::vzVolumeEnter, OnEnter);
    VZ_ON(msg::vzVolumeLeave, OnLeave);
    VZ_ON(msg::vzGetTriggerTarget, OnGetTarget);
    VZ_ON(msg::vzTriggerOrientation, OnTriggerOrientation);
    VZ_ON(msg::vzTriggerRender, OnTriggerRender);
    VZ_ON(msg::vzSerializeSave, OnSave);
    VZ_ON(msg::vzSerializeLoad, OnLoad);
}

void vzVolumeTrigger::OnTriggerOrientation(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < kTriggerOrientationBytes) return;
    // Fills in only the position, the first three floats; the rest of the payload keeps what the
    // sender put there.
    std::memcpy(payload, &position, sizeof(float) * 3);
}

void vzVolumeTrigger::OnTriggerRender(void* payload, int32_t size, uint32_t) {
    vzGameMLP* game = GameModule();
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzRenderInfo)) || game == nullptr ||
        game->unitSphere == nullptr)
        return;
    const auto* info = static_cast<const vzRenderInfo*>(payload);
    vzMatrix scale;
    scale.Identity();
    // The mesh is a unit sphere, so scaling each axis by the radius gives the volume's size. The
    // centre then goes into the fourth row of the matrix.
    scale.m[0][0] = scale.m[1][1] = scale.m[2][2] = radius;
    auto drawAt = [&](const vzVec3& centre) {
        vzMatrix m = scale;
        m.m[3][0] = centre.x;
        m.m[3][1] = centre.y;
        m.m[3][2] = centre.z;
        game->unitSphere->Draw(m, info->pass, info->style);
    };
    // Without subjects, position is a place in the world. With them it is an offset from each
    // carrier, and one sphere is drawn per subject that answers.
    if (subjectSources.empty()) {
        drawAt(position);
        return;
    }
    for (int32_t source : subjectSources) {
        vzVec3 carrierPosition;
        vzQuat carrierRotation;
        if (!AskTriggerOrientation(scene, source, carrierPosition, carrierRotation)) continue;
        vzMatrix turn;
        turn.FromQuat(carrierRotation);
        // The offset is turned with the carrier before it is added, so the volume keeps its place
        // relative to the carrier when that one turns.
        drawAt(carrierPosition + position.RotateByMatrix(turn));
    }
}

void vzVolumeTrigger::OnTriggerMessage(void* payload, int32_t size, uint32_t flags) {
    // A peer's frame (flags: its id) never starts a volume on the host.
    if (scene == nullptr || flags != 0) return;
    const int32_t activator = ActivatorOf(payload, size);
    // Rebuilt at every firing. The activator's answer is used only when no target sources are set;
    // sources that answer nothing leave the list empty and do not fall back on the activator.
    watched.clear();
    if (!targetSources.empty())
        for (int32_t source : targetSources) SendGetTriggerTarget(scene, source, watched);
    else
        SendGetTriggerTarget(scene, activator, watched);
    // One fixed detector, or one carried by the last entity of each subject that answers; each
    // reports to this node. Earlier detectors stay: a second firing reports each crossing twice.
    std::vector<vzEntityDetector*> made;
    if (subjectSources.empty()) {
        // A carrier handle of 0 stands for no carrier, so the detector stays at position.
        made.push_back(new vzEntityDetector(0, position, radius, autoDestroy, watched));
    } else {
        for (int32_t source : subjectSources) {
            std::vector<int32_t> carriers;
            SendGetTriggerTarget(scene, source, carriers);
            if (carriers.empty()) continue;
            made.push_back(new vzEntityDetector(carriers.back(), position, radius, autoDestroy, watched));
        }
    }
    for (vzEntityDetector* detector : made) {
        // Set before the detector joins the scene, so it knows where to report from its first step
        // on.
        detector->listener = id;
        scene->Add(detector);
        detectors.push_back(detector->id);
    }
}

namespace {
// Passes a detector's report on to one list of links under the given message id. The report is two
// integers; a shorter payload is dropped, and anything after the first 8 bytes is not passed on.
void ForwardVolumeReport(vzScene* scene, const std::vector<int32_t>& links, int32_t messageId, void* payload,
                         int32_t size) {
    if (scene == nullptr || payload == nullptr || size < 8) return;
    int32_t pair[2];
    std::memcpy(pair, payload, sizeof(pair));
    // Relays that report to each other in a ring stop at the query limit.
    vzScriptQuery query;
    if (!query) return;
    vzScriptNesting nesting(scene);
    for (size_t i = 0; i < links.size(); ++i) {
        vzObject* link = scene->Find(links[i]);
        if (link == nullptr) continue;
        // Each link gets its own copy, so a handler that writes into the payload does not change
        // the report for the links after it.
        int32_t copy[2] = {pair[0], pair[1]};
        link->HandleMessage(messageId, copy, sizeof(copy), 0);
    }
}
}  // namespace

void vzVolumeTrigger::OnEnter(void* payload, int32_t size, uint32_t) {
    ForwardVolumeReport(scene, enterLinks, msg::vzVolumeEnter.id, payload, size);
}

void vzVolumeTrigger::OnLeave(void* payload, int32_t size, uint32_t) {
    ForwardVolumeReport(scene, leaveLinks, msg::vzVolumeLeave.id, payload, size);
}

void vzVolumeTrigger::OnGetTarget(void* payload) {
    if (payload == nullptr) return;
    // Detectors can leave the scene without this node being told, so dead handles are dropped
    // before answering. The answer is the detectors themselves, not the entities they watch.
    std::erase_if(detectors, [this](int32_t handle) { return scene == nullptr || scene->Find(handle) == nullptr; });
    auto* out = static_cast<std::vector<int32_t>*>(payload);
    out->insert(out->end(), detectors.begin(), detectors.end());
}

void vzVolumeTrigger::OnSave(void* payload) {
    // The order must match OnLoad, which reads every field without a version test. The detectors
    // and the watched entities are not written, so a loaded node needs a new trigger before it
    // watches anything.
    vzSerialWriter& w = *static_cast<vzSerialWriter*>(payload);
    w.WriteInt(volumeType);
    w.WriteVec3(position);
    w.WriteFloat(radius);
    w.WriteByte(autoDestroy);
    for (int32_t v : editorBox) w.WriteInt(v);
    w.WriteRefList(enterLinks);
    w.WriteRefList(leaveLinks);
    w.WriteRefList(targetSources);
    w.WriteRefList(subjectSources);
}

void vzVolumeTrigger::OnLoad(void* payload) {
    vzSerialReader& r = *static_cast<vzSerialReader*>(payload);
    volumeType = r.ReadInt();
    position = r.ReadVec3();
    radius = r.ReadFloat();
    autoDestroy = r.ReadByte();
    // Nothing else in the volume's handlers here uses these numbers, but they must still be read
    // to reach the link lists behind them.
    for (int32_t& v : editorBox) v = r.ReadInt();
    enterLinks.clear();
    leaveLinks.clear();
    targetSources.clear();
    subjectSources.clear();
    r.ReadRefList(enterLinks);
    r.ReadRefList(leaveLinks);
    r.ReadRefList(targetSources);
    r.ReadRefList(subjectSources);
}

// -- Player-car trigger ---------------------------------------------------------------------------

vzPlayerCarTrigger::vzPlayerCarTrigger() {
    VZ_ON(msg::vzTriggerMessage, OnTriggerMessage);
    // The three reports each have their own list of links in lists, picked by EnterList, NearList
    // and LeaveList, and go out under the message they came in with.
    VZ_ON(msg::vzVolumeEnter, OnEnter);
    VZ_ON(msg::vzVolumeNear, OnNear);
    VZ_ON(msg::vzVolumeLeave, OnLeave);
    VZ_ON(msg::vzSerializeSave, OnSave);
    VZ_ON(msg::vzSerializeLoad, OnLoad);
}

void vzPlayerCarTrigger::OnEnter(void* payload, int32_t size, uint32_t) {
    ForwardVolumeReport(scene, lists[EnterList], msg::vzVolumeEnter.id, payload, size);
}

void vzPlayerCarTrigger::OnNear(void* payload, int32_t size, uint32_t) {
    ForwardVolumeReport(scene, lists[NearList], msg::vzVolumeNear.id, payload, size);
}

void vzPlayerCarTrigger::OnLeave(void* payload, int32_t size, uint32_t) {
    ForwardVolumeReport(scene, lists[LeaveList], msg::vzVolumeLeave.id, payload, size);
}

void vzPlayerCarTrigger::OnSave(void* payload) {
    vzSerialWriter& w = *static_cast<vzSerialWriter*>(payload);
    for (int32_t v : editorBox) w.WriteInt(v);
    // The lists are saved in index order with nothing to name them. Changing the order of the list
    // constants would swap the links of missions already saved.
    for (const std::vector<int32_t>& list : lists) w.WriteRefList(list);
}

void vzPlayerCarTrigger::OnLoad(void* payload) {
    vzSerialReader& r = *static_cast<vzSerialReader*>(payload);
    for (int32_t& v : editorBox) v = r.ReadInt();
    for (std::vector<int32_t>& list : lists) {
        list.clear();
        r.ReadRefList(list);
    }
}

// -- Script parameters ----------------------------------------------------------------------------

std::vector<int32_t>& ScriptParameters() {
    // One registry for the whole process, created on first use. It holds handles, so an entry can
    // outlast its parameter and must be looked up before use.
    static std::vector<int32_t> parameters;
    return parameters;
}

void vzScriptParameter::Trigger(int32_t activator) {
    if (!enabled || scene == nullptr) return;
    MirrorTriggerToClients(this, activator);
    std::vector<int32_t>& registry = ScriptParameters();
    // The index moves on only when an entry is kept. After an erase the next entry has slid into
    // the same place and still has to be looked at.
    for (size_t i = 0; i < registry.size();) {
        auto* parameter = dynamic_cast<vzScriptParameterImplBase*>(scene->Find(registry[i]));
        // Tidies the registry along the way: a handle that finds no script parameter in this scene
        // is removed for good.
        if (parameter == nullptr) {
            registry.erase(registry.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // The search goes on after a match, so every registered parameter with this name receives
        // the links.
        if (parameter->name == name) parameter->Apply(links);
        ++i;
    }
}
