// vzFinish: the mission node that runs a lap race. Its reset collects the racing cars from the
// nodes linked to it as subjects (one RaceRecord per car) and starts the clock at -3 s (the
// countdown). A checkpoint on the line reports crossings (vzTriggerFinish {car, activator});
// the node counts laps, finishes cars, fires its lap links between laps, enters the player's
// race time into the mission's best times (score_records.h) and announces the final lap and a
// new track record. Every step it orders the cars into places (most checkpoints passed, then the
// least distance to the next one; the earlier record wins a tie), gives the cars behind a
// catch-up boost of 2^(place - 1) x dt / 960, keeps each car's progress trail (a sample at least
// every 10 units) and stops wrecked and timed-out cars. Pass 31 draws the in-race standings and,
// once the player is out, the results with the mission's current message (the player's driver,
// whose display shows messages during the race, is gone by then).
//
// Every finish node is on the list FinishNodes while it lives (the test start resets them all).
// The high-score panel is the front end's (ScorePanelService); the drivers are stopped, released
// and boosted directly (a race driver keeps its place in its counter).
//
// Saved fields: lap count, then the alternate, target (lap) and subject link lists, then the
// node's shared part.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/string.h"
#include "game/script/trigger.h"

class vzCar;
class vzFont;
class vzTexture;
struct vzRenderInfo;

struct vzProgressSample {
    float Time = 0.0f;
    int32_t Count = 0;
    float Distance = 0.0f;
};

struct vzRaceRecord {
    int32_t Car = 0;
    int32_t LapsDone = 0;
    float LapStart = 0.0f;
    std::vector<float> LapTimes;
    int32_t CheckpointsPassed = 0;
    float NextDistance = 0.0f;
    int32_t Place = -1;
    uint8_t Finished = 0;
    uint8_t TimedOut = 0;
    uint8_t Wrecked = 0;
    uint8_t Human = 0;
    std::vector<vzProgressSample> Trail;

    bool Running() const { return Finished == 0 && TimedOut == 0 && Wrecked == 0; }
    float TotalTime() const;
    // The best lap, 1e8 without laps.
    float BestLap() const;
};

// "m:ss.hh": negative times read 0, rounded to hundredths.
vzString FormatRaceTime(float seconds);
// The language text of the results screen's title for the player's record among `racers`: out
// of time, wrecked, last place (only with others in the race: a lone racer who crossed the line
// won it), else the place's own text.
int32_t ResultTitleText(const vzRaceRecord& player, size_t racers);
// How far car b is behind car a: the time of a's last sample minus that of a's sample with b's
// checkpoint count closest to b's distance. False when a's trail has no sample of that count.
bool RaceGap(const vzRaceRecord& a, const vzRaceRecord& b, float& gap);

class vzFinish : public vzTrigger {
    VZ_CLASS(vzFinish, vzTrigger, names::vzFinish)
public:
    // The distance a car without pending checkpoints is given (squared).
    static constexpr float kNoCheckpointDistanceSq = 1e11f;
    static constexpr float kCountdown = -3.0f;
    static constexpr float kBoostPerSecond = 0.0010416667f;  // 1 / 960
    static constexpr float kTrailStep = 10.0f;
    static constexpr int32_t kHudPass = 31;
    // Texts: the final lap and the track record announcements.
    static constexpr int32_t kFinalLapText = 60051;
    static constexpr int32_t kTrackRecordText = 60053;

    vzFinish();
    ~vzFinish() override;

    void Trigger(int32_t activator) override;
    void Reset() override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;

    void OnGetTarget(void* payload);
    void OnTriggerFinish(void* payload, int32_t size, uint32_t flags);
    void OnUpdate(float* dt);
    void OnRender(vzRenderInfo* info);
    void OnEnterHighScores();

    // Reset, then the clock at 0: the test start races at once.
    void ResetNow();
    // One step of the race of dt seconds.
    void Step(float dt);
    // The places of the records that have not finished (from NextPlace on).
    void AssignPlaces();
    // Decides Result once no human car is running.
    void CheckResult();
    // The local player's record, or null.
    vzRaceRecord* PlayerRecord();

    std::unique_ptr<vzTexture> hudTexture;
    std::unique_ptr<vzTexture> finishTopTexture;
    std::unique_ptr<vzTexture> finishBottomTexture;
    std::unique_ptr<vzObject> scorePanel;
    std::vector<vzRaceRecord> Records;
    float RaceClock = 0.0f;
    int32_t NextPlace = 0;
    int32_t LapCar = 0;
    uint8_t TimeOutSeen = 0;
    uint8_t Running = 0;
    uint8_t PlayerOut = 0;
    int32_t Result = 0;
    vzString AnnounceText;
    float AnnounceTimer = 0.0f;
    float SpectateDelay = 5.0f;
    int32_t SpectatedIndex = -1;
    std::vector<int32_t> AlternateLinks;
    std::vector<int32_t> TargetLinks;
    std::vector<int32_t> SubjectLinks;
    int32_t LapCount = 1;

private:
    void Spectate(float dt);
    void Follow(int32_t index);
    // The driver and the car stop for good (a wreck, a time-out, the finish).
    void StopCar(vzCar* car, bool takeCar);
    void RecordPlayerTime(vzRaceRecord& record, vzCar* car, int32_t activator);
    void Announce(int32_t text, const char16_t* sound, int32_t activator);
    void RenderRace(vzRaceRecord* player);
    void RenderResults(vzRaceRecord* player);
    void RenderMessage(vzFont* font);
};

// The finish nodes alive now, in the order they were made.
std::vector<vzFinish*>& FinishNodes();
