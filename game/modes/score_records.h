// Best results: one list of race results per mission and the multiplayer game's score table.
//
// Race list (one per mission, in RaceRecords): an empty list takes the entry; otherwise the entry
// goes before the first entry with a greater total time, so an equal time goes behind the older
// entry, and a time that beats no stored time is not stored, however short the list. The list
// keeps at most ten entries. Index 0 is the track record.
//
// Multiplayer table: ordered by the key cash - (250 x damage + 2 x fuel used), highest first;
// equal keys keep their arrival order.
//
// RaceRecords holds the race lists of this run of the program only (nothing writes them to a
// file); a mission has at most one record, found by its script name.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/string.h"

// The most entries a race list keeps.
constexpr int32_t kRaceListLength = 10;

struct vzScoreEntry {
    vzString PlayerName;
    vzString CarName;
    float ValueA = 0.0f;  // multiplayer: cash at the end of the game
    float ValueB = 0.0f;  // multiplayer: damage, 0..1 of the hit points
    float ValueC = 0.0f;  // race: total time in seconds; multiplayer: fuel used
};

class vzScoreList {
public:
    // Inserts a copy before the position (the end allowed; a position outside is clamped).
    void Insert(int32_t position, const vzScoreEntry& entry);
    void PushBack(const vzScoreEntry& entry) { Insert(Size(), entry); }
    // Cuts to the count, or extends with copies of the fill entry.
    void Resize(int32_t count, const vzScoreEntry& fill = vzScoreEntry());
    int32_t Size() const { return static_cast<int32_t>(entries.size()); }
    bool Empty() const { return entries.empty(); }
    const vzScoreEntry& operator[](int32_t i) const { return entries[static_cast<size_t>(i)]; }
    vzScoreEntry& operator[](int32_t i) { return entries[static_cast<size_t>(i)]; }

    std::vector<vzScoreEntry> entries;

private:
    // When full, the capacity grows to the old size plus the larger of the old size and the
    // number of new elements.
    void Reserve(size_t added);
};

struct vzMissionScores {
    vzString MissionName;
    vzScoreList Scores;
};

class vzMissionScoresList {
public:
    // Appends a copy and returns the stored record.
    vzMissionScores& PushBack(const vzMissionScores& record);
    // The record of the mission; appended with an empty list when there is none yet.
    vzMissionScores& FindOrAdd(const vzString& missionName);
    // The index of the mission's record, -1 when there is none.
    int32_t Find(const vzString& missionName) const;
    int32_t Size() const { return static_cast<int32_t>(records.size()); }
    vzMissionScores& operator[](int32_t i) { return records[static_cast<size_t>(i)]; }
    void Clear() { records.clear(); }

    std::vector<vzMissionScores> records;
};

// Puts a race result (ValueC = the total time) into the list. The index it took, or -1 when it
// was not stored; 0 is a new track record.
int32_t InsertRaceResult(vzScoreList& list, const vzScoreEntry& entry);
// The multiplayer table's ordering key.
float MultiplayerScoreKey(const vzScoreEntry& entry);
// Puts a multiplayer result into the table; the index it took.
int32_t InsertMultiplayerScore(vzScoreList& table, const vzScoreEntry& entry);

// The race lists of this run, by mission.
vzMissionScoresList& RaceRecords();
