// The race finish node: records, places, laps, results and best times; the race display is in
// race_finish_render.cpp.
#include "game/modes/race_finish.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/input/input.h"
#include "engine/main/engine.h"
#include "engine/net/net_frame.h"
#include "engine/render/texture.h"
#include "engine/render/video.h"
#include "game/effects/entity_messages.h"
#include "game/modes/checkpoint.h"
#include "game/modes/race_services.h"
#include "game/modes/score_records.h"
#include "game/vehicles/car.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "game/drivers/driver.h"
#include "game/drivers/race_driver.h"

namespace {

// Keys that move the spectator camera to the next racer: keypad Enter, Enter, Space.
constexpr int32_t kSpectateKeys[] = {156, 28, 57};
constexpr float kStartDistance = 1e11f;

// The car's computer-driven flag (its create-car node's AI flag); the local player's own car is
// never computer driven.
bool ComputerDriven(vzCar* car) { return car != nullptr && car->noSteerBlock != 0 && !IsLocalPlayerCar(car); }

// The cast gives null both for a car without a driver and for a driver of another type, so callers
// test this one pointer.
vzRaceDriver* RaceDriverOf(vzCar* car) { return dynamic_cast<vzRaceDriver*>(DriverOfCar(car)); }

// Empty when there is no game module or no script game. The callers use the result as the key into
// the race records.
vzString CurrentMissionName() {
    vzGameMLP* game = GameModule();
    return game != nullptr && game->scriptGame != nullptr ? game->scriptGame->scriptName : vzString();
}

void SetRacePosition(vzCar* car, float factor) {
    if (car != nullptr) car->racePosition = factor;
}

}  // namespace

// The list holds plain pointers and owns nothing: the constructor adds a node and the destructor
// takes it out. As a function static, the list is made on the first call.
std::vector<vzFinish*>& FinishNodes() {
    static std::vector<vzFinish*> nodes;
    return nodes;
}

// Adds up the completed laps; the lap still being driven is not in it. Lap times run from one
// crossing to the next, so crossings at 30 s and 65 s store 30 and 35 and the total is 65, the
// race clock at the last crossing.
float vzRaceRecord::TotalTime() const {
    float total = 0.0f;
    for (float lap : LapTimes) total += lap;
    return total;
}

float vzRaceRecord::BestLap() const {
    // A start value larger than a real lap time; it is returned unchanged when there are no laps,
    // so callers check LapTimes before showing the result.
    float best = 100000000.0f;
    for (float lap : LapTimes)
        if (lap < best) best = lap;
    return best;
}

vzString FormatRaceTime(float seconds) {
    // Written as a negated test so that NaN, for which every comparison is false, also becomes 0.
    if (!(seconds > 0.0f)) seconds = 0.0f;
    // Rounding comes before the split into minutes and seconds. 59.996 becomes 60.00 and prints as
    // 1:00.00; splitting first would print 0:60.00.
    const double rounded = std::round(static_cast<double>(seconds) * 100.0) / 100.0;
    // The factor is slightly more than 1/60, so a whole number of minutes does not truncate to one
    // less: 120 gives 2.00000016 and then 2.
    const int32_t minutes = static_cast<int32_t>(rounded * 0.016666668);
    const double rest = rounded - 60.0 * minutes;
    char text[64];
    // "%.2f" does not pad the seconds, so a remainder below 10 gets its leading zero from the
    // format: 65.5 prints as 1:05.50.
    std::snprintf(text, sizeof(text), rest < 10.0 ? "%d:0%.2f" : "%d:%.2f", minutes, rest);
    return WideFromNarrow(text);
}

// If a's last sample is at 50 s and it was closest to b's present distance at 46.5 s, the gap is
// 3.5 s. On failure gap is left untouched.
bool RaceGap(const vzRaceRecord& a, const vzRaceRecord& b, float& gap) {
    const vzProgressSample* match = nullptr;
    float closest = 1e16f;
    for (const vzProgressSample& s : a.Trail) {
        // Distances compare only between samples with the same checkpoint count, since after the
        // next checkpoint they are measured to a different one.
        if (s.Count != b.CheckpointsPassed) continue;
        const float d = std::fabs(s.Distance - b.NextDistance);
        if (d < closest) {
            closest = d;
            match = &s;
        }
    }
    if (match == nullptr) return false;
    // A match was found, so the trail is not empty and back() is valid.
    gap = a.Trail.back().Time - match->Time;
    return true;
}

// -- The node -----------------------------------------------------------------------------------

vzFinish::vzFinish() {
    VZ_ON(msg::vzGetTriggerTarget, OnGetTarget);
    VZ_ON(msg::vzTriggerFinish, OnTriggerFinish);
    VZ_ON(msg::vzUpdate, OnUpdate);
    VZ_ON(msg::vzRender, OnRender);
    VZ_ON(msg::vzEnterHighScores, OnEnterHighScores);
    // The textures and the panel exist only where a video driver does (not in the editor).
    if (vzVideo* video = Engine().video) {
        hudTexture.reset(video->GetTexture(u"HUD_Race.VZT"));
        finishTopTexture.reset(video->GetTexture(u"FinishTop.VZT"));
        finishBottomTexture.reset(video->GetTexture(u"FinishBottom.VZT"));
        // The create hook may be unset. The panel then stays null, which is why the other methods
        // test it before use.
        if (ScorePanelService().create) scorePanel.reset(ScorePanelService().create());
    }
    FinishNodes().push_back(this);
}

vzFinish::~vzFinish() {
    // The panel joins the scene at the first reset, after this node, so a container that empties
    // itself in id order reaches this node first; the panel leaves it before it goes.
    if (scorePanel && scorePanel->scene != nullptr) scorePanel->scene->Remove(scorePanel.get());
    std::vector<vzFinish*>& nodes = FinishNodes();
    nodes.erase(std::remove(nodes.begin(), nodes.end(), this), nodes.end());
}

void vzFinish::SaveFields(vzSerialWriter& w) {
    // LoadFields reads in this same order, so a change to one needs the same change in the other.
    w.WriteInt(LapCount);
    for (const std::vector<int32_t>* list : {&AlternateLinks, &TargetLinks, &SubjectLinks}) {
        // A handle that no longer resolves is written as the null reference.
        std::vector<int32_t> out;
        for (int32_t handle : *list) out.push_back(scene != nullptr && scene->Find(handle) != nullptr ? handle : 0);
        w.WriteRefList(out);
    }
}

void vzFinish::LoadFields(vzSerialReader& r) {
    LapCount = r.ReadInt();
    for (std::vector<int32_t>* list : {&AlternateLinks, &TargetLinks, &SubjectLinks}) {
        // Cleared first, so links from an earlier load do not stay beside the new ones.
        list->clear();
        r.ReadRefList(*list);
    }
}

// Answers with a car only while OnTriggerFinish fires the lap links, because LapCar is 0
// otherwise. This is how the targets of those links can ask this node which car completed the lap.
void vzFinish::OnGetTarget(void* payload) {
    if (payload != nullptr && LapCar != 0) static_cast<std::vector<int32_t>*>(payload)->push_back(LapCar);
}

// Asks the activator which cars it stands for, then reports a crossing for each one: over the
// network when there is a server router, and directly to this node's own handler.
void vzFinish::Trigger(int32_t activator) {
    if (!enabled) return;
    std::vector<int32_t> cars;
    SendGetTriggerTarget(scene, activator, cars);
    vzGameMLP* game = GameModule();
    for (int32_t car : cars) {
        uint8_t wire[kTriggerFinishBytes];
        // The payload is two little-endian integers, the car at offset 0 and the activator at
        // offset 4. OnTriggerFinish reads the same layout.
        WriteInt32LE(wire, car);
        WriteInt32LE(wire + 4, activator);
        if (game != nullptr && game->netServerRouter != nullptr)
            game->netServerRouter->Send(id, msg::vzTriggerFinish.id, wire, sizeof(wire), 0);
        // Flags of 0 are what the handler accepts; any other value would make it ignore the
        // crossing.
        OnTriggerFinish(wire, sizeof(wire), 0);
    }
}

// Rebuilds Records from the subjects, so pointers, references and indices into the old list are
// invalid afterwards. The order of the subjects becomes the order of the records, which decides
// ties in AssignPlaces.
void vzFinish::Reset() {
    RaceClock = kCountdown;
    NextPlace = 0;
    Records.clear();
    // The spectated record belonged to the old list.
    SpectatedIndex = -1;
    // The loop walks a copy, so a message handler that changes SubjectLinks cannot invalidate it.
    const std::vector<int32_t> subjects = SubjectLinks;
    for (int32_t subject : subjects) {
        if (scene == nullptr || scene->Find(subject) == nullptr) continue;
        std::vector<int32_t> cars;
        SendGetTriggerTarget(scene, subject, cars);
        for (int32_t car : cars) {
            vzRaceRecord record;
            record.Car = car;
            record.Human = ComputerDriven(FindCar(scene, car)) ? 0 : 1;
            Records.push_back(std::move(record));
        }
    }
    Running = 1;
    PlayerOut = 0;
    Result = 0;
    // The node may be reset many times; the test for a null scene keeps the panel from being added
    // twice.
    if (scorePanel && scorePanel->scene == nullptr && scene != nullptr) scene->Add(scorePanel.get());
    // The mission's entry is created first if it does not exist, so that Find has one to return an
    // index for.
    RaceRecords().FindOrAdd(CurrentMissionName());
    const int32_t index = RaceRecords().Find(CurrentMissionName());
    if (scorePanel && ScorePanelService().prepare) ScorePanelService().prepare(scorePanel.get(), u"Temp", index);
}

void vzFinish::ResetNow() {
    uint8_t signal = 1;
    HandleMessage(msg::vzTriggerReset.id, &signal, 1, 0);
    // Must follow the reset message, because Reset puts the clock at kCountdown.
    RaceClock = 0.0f;
}

void vzFinish::OnEnterHighScores() {
    if (scorePanel && ScorePanelService().show) ScorePanelService().show(scorePanel.get());
}

// The pointer goes into Records and does not outlive a reset. Null means that the local player
// drives none of the racing cars.
vzRaceRecord* vzFinish::PlayerRecord() {
    for (vzRaceRecord& record : Records)
        if (IsLocalPlayerCar(FindCar(scene, record.Car))) return &record;
    return nullptr;
}

// Leaves Result alone while a human car is still running. After that it is 1 if a human finished
// in place 0 and -1 otherwise, which also covers a race without human records.
void vzFinish::CheckResult() {
    bool won = false;
    for (const vzRaceRecord& record : Records) {
        if (record.Human == 0) continue;
        if (record.Running()) return;
        won = won || (record.Finished != 0 && record.Place == 0);
    }
    Result = won ? 1 : -1;
}

// Destroys the driver and leaves the car braking with its engine off. With takeCar the driver lets
// go of the car before it is destroyed; OnTriggerFinish asks for this for cars other than the
// local player's.
void vzFinish::StopCar(vzCar* car, bool takeCar) {
    if (car == nullptr) return;
    if (vzDriver* driver = DriverOfCar(car)) {
        if (takeCar) driver->SetCar(nullptr);
        vzObject::Destroy(driver);
    }
    car->ResetControls();
    // Set after ResetControls, so that the reset cannot release the brake again.
    car->brake = 1.0f;
    SetRacePosition(car, 0.0f);
    car->engineRunning = 0;
}

void vzFinish::OnUpdate(float* dt) {
    if (dt != nullptr) Step(*dt);
}

// The index must be valid for Records, which both callers in Spectate make sure of. It is stored
// even when there is no camera to move.
void vzFinish::Follow(int32_t index) {
    vzGameMLP* game = GameModule();
    SpectatedIndex = index;
    if (game == nullptr || game->camera == nullptr) return;
    game->camera->target = Records[static_cast<size_t>(index)].Car;
    // A free camera gets the new target but keeps its mode.
    if (game->camera->mode != kCamModeFree) game->camera->mode = 0;
}

void vzFinish::Spectate(float dt) {
    vzGameMLP* game = GameModule();
    // Spectating is for a network client whose player is out while the race is still undecided.
    // The delay below counts down only under these conditions.
    if (PlayerOut == 0 || Result != 0 || game == nullptr || !game->IsNetworkClient()) return;
    const int32_t count = static_cast<int32_t>(Records.size());
    if (SpectateDelay > 0.0f) {
        SpectateDelay -= dt;
        if (SpectateDelay < 0.0f)
            for (int32_t i = 0; i < count; ++i)
                if (Records[static_cast<size_t>(i)].Human != 0 && Records[static_cast<size_t>(i)].Running()) {
                    Follow(i);
                    break;
                }
    }
    // Covers both the -1 of "nobody followed yet" and an index left beyond the end of a shorter
    // list.
    if (SpectatedIndex < 0 || SpectatedIndex >= count) return;
    vzInput* input = Engine().input;
    bool next = false;
    for (int32_t key : kSpectateKeys) next = next || (input != nullptr && input->WasPressed(key));
    if (!next) return;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t i = (SpectatedIndex + k) % count;
        if (Records[static_cast<size_t>(i)].Human != 0 && Records[static_cast<size_t>(i)].Running()) {
            Follow(i);
            break;
        }
    }
}

// Fills one place per round with the best record not yet placed. Finished cars hold the places
// below NextPlace: with four records and one finished, the rounds give out places 1, 2 and 3.
void vzFinish::AssignPlaces() {
    const int32_t count = static_cast<int32_t>(Records.size());
    for (int32_t place = NextPlace; place < count; ++place) {
        vzRaceRecord* best = nullptr;
        int32_t bestCount = 0;
        float bestDistance = kStartDistance;
        for (vzRaceRecord& record : Records) {
            // A place given in an earlier round takes the record out of the later ones. This works
            // only because Step has put the unfinished records back to -1 beforehand.
            if (record.Finished != 0 || record.Place != -1) continue;
            // Most checkpoints first, then the least distance; a later record must do strictly
            // better, so the earlier one wins a tie.
            if (best == nullptr || record.CheckpointsPassed > bestCount ||
                (record.CheckpointsPassed == bestCount && record.NextDistance < bestDistance)) {
                best = &record;
                bestCount = record.CheckpointsPassed;
                bestDistance = record.NextDistance;
            }
        }
        if (best == nullptr) break;
        best->Place = place;
        vzCar* car = FindCar(scene, best->Car);
        // The position factor falls evenly from 1 for the leader: with four records, place 1 gets
        // 0.75 and place 3 gets 0.25. A car with no health gets 0 whatever its place.
        if (car != nullptr)
            SetRacePosition(car,
                            car->health != 0.0f ? 1.0f - static_cast<float>(place) / static_cast<float>(count) : 0.0f);
    }
}

// The order of the passes matters: progress is refreshed first, then places are given out from it,
// then boosts and driver reactions use the new places, and last the trails are extended.
void vzFinish::Step(float dt) {
    // Announce sets the timer to 1, so at a third per second an announcement lasts 3 seconds. It
    // runs down even when no race is running.
    if (AnnounceTimer > 0.0f) AnnounceTimer -= dt * 0.33333334f;
    Spectate(dt);
    if (Running == 0) return;
    RaceClock += dt;
    vzScriptNesting nesting(scene);
    vzGameMLP* game = GameModule();
    const bool network = game != nullptr && game->IsNetworkClient();

    // Start release: the first human car in gear lets the race drivers go.
    for (const vzRaceRecord& record : Records) {
        vzCar* car = record.Human != 0 ? FindCar(scene, record.Car) : nullptr;
        if (car == nullptr || car->gear == 0) continue;
        for (const vzRaceRecord& other : Records)
            if (other.Human == 0)
                if (vzRaceDriver* driver = RaceDriverOf(FindCar(scene, other.Car))) driver->startDelay = 0.0f;
        break;
    }

    for (size_t i = 0; i < Records.size(); ++i) {
        vzRaceRecord& record = Records[i];
        // A finished car keeps the place and progress it had when it crossed the line.
        if (record.Finished != 0) continue;
        vzCar* car = FindCar(scene, record.Car);
        // Cleared before the test for a missing car, so a record whose car is gone is still
        // ranked, by the last progress stored for it.
        record.Place = -1;
        if (car == nullptr) continue;
        vzOrientation pose;
        car->HandleMessage(msg::vzOrientation.id, &pose, sizeof(pose), 0);
        float nearest = kNoCheckpointDistanceSq;
        for (int32_t checkpoint : car->checkpoints) {
            vzObject* node = scene != nullptr ? scene->Find(checkpoint) : nullptr;
            if (node == nullptr) continue;
            vzOrientation at;
            node->HandleMessage(msg::vzOrientation.id, &at, sizeof(at), 0);
            // The car's pending checkpoints are compared by squared distance; the root is taken
            // once, further down. With none pending, the start value gives a distance of about
            // 316228, which ranks behind nearer cars with the same count.
            nearest = std::min(nearest, (at.position - pose.position).LengthSquared());
        }
        const bool mine = IsLocalPlayerCar(car);
        if (car->health == 0.0f && record.Wrecked == 0) {
            StopCar(car, false);
            if (mine) {
                PlayerOut = 1;
                if (!network) Result = -1;
            } else {
                CheckResult();
            }
            record.Wrecked = 1;
        }
        // Computer-driven cars are not timed out until a human car has been, which sets
        // TimeOutSeen. Wrecked cars are left out because they have already been stopped.
        if (car->raceClock <= 0.0f && record.TimedOut == 0 && record.Wrecked == 0 &&
            (TimeOutSeen != 0 || record.Human != 0)) {
            TimeOutSeen = 1;
            StopCar(car, false);
            if (mine) {
                PlayerOut = 1;
                if (!network)
                    Result = -1;
                else
                    CheckResult();
            } else {
                CheckResult();
            }
            record.TimedOut = 1;
        }
        record.CheckpointsPassed = car->checkpointsPassed;
        record.NextDistance = std::sqrt(nearest);
        SetRacePosition(car, 0.0f);
    }

    // Needs the loop above to be complete: it compares the records with one another, and each
    // unfinished one must have its new progress and a place of -1.
    AssignPlaces();

    for (vzRaceRecord& record : Records) {
        vzCar* car = FindCar(scene, record.Car);
        if (car == nullptr) continue;
        // The leader gets nothing. Place 1 gets dt / 960 and place 3 gets four times that, about
        // 0.0042 per second.
        if (record.Place > 0 && car->boost)
            car->boost->AddBoost(std::ldexp(1.0f, record.Place - 1) * dt * kBoostPerSecond);
        // The race driver keeps its place; overtaken by a person, it boosts for a second.
        vzRaceDriver* driver = record.Human == 0 ? RaceDriverOf(car) : nullptr;
        if (driver == nullptr) continue;
        // The counter still holds the place from the previous step, so it must be read before it
        // is overwritten.
        const int32_t previous = driver->counter;
        driver->counter = record.Place;
        // The driver has lost places. The loop looks for whoever now holds its old one: if it fell
        // from 1 to 2 and a human is now at 1, it gets the boost; if another computer car is
        // there, it does not.
        if (record.Place != 0 && record.Place > previous) {
            for (const vzRaceRecord& other : Records)
                if (other.Place == previous) {
                    if (other.Human != 0) driver->boostTime = 1.0f;
                    break;
                }
        }
    }

    for (vzRaceRecord& record : Records) {
        const int32_t c = record.CheckpointsPassed;
        const float d = record.NextDistance;
        // Drops samples that are ahead of the present progress, as when a car drives back. With
        // the last sample at 100 and the car now at 120, the 100 goes. Counts in the trail
        // therefore never fall, and distances shrink within one count, which RaceGap relies on for
        // a meaningful time.
        while (!record.Trail.empty() &&
               (record.Trail.back().Count > c || (record.Trail.back().Count == c && record.Trail.back().Distance < d)))
            record.Trail.pop_back();
        // After a sample at 100, a car at 95 adds nothing and a car at 90 adds the next one. This
        // keeps a slow or standing car from filling the trail.
        if (!record.Trail.empty() && record.Trail.back().Count == c &&
            std::fabs(record.Trail.back().Distance - d) < kTrailStep)
            continue;
        record.Trail.push_back({RaceClock, c, d});
    }
}

void vzFinish::Announce(int32_t text, const char16_t* sound, int32_t activator) {
    AnnounceTimer = 1.0f;
    AnnounceText = RaceText(text);
    PlayRaceSound(sound);
    if (auto* checkpoint = dynamic_cast<vzCheckpoint*>(scene != nullptr ? scene->Find(activator) : nullptr))
        checkpoint->announceArmed = 0;
}

// The final lap must already be in LapTimes, because the total is what is entered; OnTriggerFinish
// stores it before calling this.
void vzFinish::RecordPlayerTime(vzRaceRecord& record, vzCar* car, int32_t activator) {
    vzMissionScores& scores = RaceRecords().FindOrAdd(CurrentMissionName());
    vzScoreEntry entry;
    entry.PlayerName = car->nameTag;
    if (car->definition != nullptr) entry.CarName = RaceText(car->definition->nameKey);
    entry.ValueC = record.TotalTime();
    const int32_t at = InsertRaceResult(scores.Scores, entry);
    // A negative index means the time did not get into the list, so there is nothing to save or
    // announce. Index 0 is the top entry and thus a new track record.
    if (at < 0) return;
    if (ScorePanelService().saveProfile) ScorePanelService().saveProfile();
    if (at == 0) Announce(kTrackRecordText, u"TrackRecord.WAV", activator);
}

void vzFinish::OnTriggerFinish(void* payload, int32_t size, uint32_t flags) {
    // From this node itself or, on a client, from the host (flags 0); never from a peer.
    if (flags != 0 || payload == nullptr || size < kTriggerFinishBytes) return;
    const int32_t car = ReadInt32LE(static_cast<const uint8_t*>(payload));
    const int32_t activator = ReadInt32LE(static_cast<const uint8_t*>(payload) + 4);
    vzScriptNesting nesting(scene);
    // Fired lap links may reset this node and rebuild the records: walk the indices found now
    // and check each again before use.
    std::vector<size_t> matches;
    for (size_t i = 0; i < Records.size(); ++i)
        if (Records[i].Car == car) matches.push_back(i);
    for (size_t i : matches) {
        if (i >= Records.size() || Records[i].Car != car) continue;
        vzCar* vehicle = FindCar(scene, car);
        if (vehicle == nullptr) continue;
        vzRaceRecord& record = Records[i];
        // The first lap counts from LapStart 0, so the countdown is not part of it.
        record.LapTimes.push_back(RaceClock - record.LapStart);
        record.LapStart = RaceClock;
        record.LapsDone += 1;
        const bool mine = IsLocalPlayerCar(vehicle);
        // Copied out, like mine, because firing the lap links below may rebuild Records and leave
        // the reference dangling.
        const int32_t lapsDone = record.LapsDone;
        if (lapsDone == LapCount) {
            if (auto* checkpoint = dynamic_cast<vzCheckpoint*>(scene != nullptr ? scene->Find(activator) : nullptr))
                checkpoint->announceArmed = 0;
            record.Finished = 1;
            // Finishers take places in the order they cross. Raising NextPlace also makes
            // AssignPlaces start behind this car.
            record.Place = NextPlace++;
            vehicle->checkpoints.clear();
            StopCar(vehicle, !mine);
            if (mine) {
                RecordPlayerTime(Records[i], vehicle, activator);
                PlayerOut = 1;
                vzGameMLP* game = GameModule();
                if (game != nullptr && game->camera != nullptr && game->camera->mode != kCamModeFree)
                    game->camera->mode = kCamModeLookAt;
            }
            // Comes after Finished and Place are set, since CheckResult reads both to tell a win.
            CheckResult();
        } else {
            // Set just for the time of FireList, so that OnGetTarget hands out this car to the
            // targets and nothing once they are done.
            LapCar = car;
            const std::vector<int32_t> laps = TargetLinks;
            FireList(laps, id);
            LapCar = 0;
        }
        if (mine) {
            // With three laps this is the second crossing. In a race of one lap it does not
            // happen, as the count is already 1 at the first crossing.
            if (lapsDone == LapCount - 1) Announce(kFinalLapText, u"FinalLap.WAV", activator);
            RaceRecords().FindOrAdd(CurrentMissionName());
        }
    }
}
