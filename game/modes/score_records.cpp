// Score lists: the race list's insertion rules, the multiplayer table's order and the per-mission
// race records of the run.
#include "game/modes/score_records.h"

#include <algorithm>

// Keeps sorted result lists and finds or creates the record of a mission. Both ranking functions
// scan for the first entry the new one beats and insert there through vzScoreList, whose Insert
// clamps the position and makes room first. A full list of 8 that takes one more grows its
// capacity to 16. RaceRecords owns the mission records, and FindOrAdd gives access to the list
// that InsertRaceResult then fills.
void vzScoreList::Reserve(size_t added) {
    const size_t size = entries.size();
    if (size + added > entries.capacity()) entries.reserve(size + std::max(size, added));
}

void vzScoreList::Insert(int32_t position, const vzScoreEntry& entry) {
    const int32_t at = std::clamp(position, 0, Size());
    Reserve(1);
    entries.insert(entries.begin() + at, entry);
}

void vzScoreList::Resize(int32_t count, const vzScoreEntry& fill) {
    // A negative count is taken as 0 and empties the list.
    const auto n = static_cast<size_t>(std::max(count, 0));
    if (n > entries.size()) Reserve(n - entries.size());
    entries.resize(n, fill);
}

vzMissionScores& vzMissionScoresList::PushBack(const vzMissionScores& record) {
    const size_t size = records.size();
    if (size + 1 > records.capacity()) records.reserve(size + std::max<size_t>(size, 1));
    records.push_back(record);
    return records.back();
}

int32_t vzMissionScoresList::Find(const vzString& missionName) const {
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].MissionName == missionName) return static_cast<int32_t>(i);
    return -1;
}

// The reference points into the vector, so it holds only until the next record is appended.
vzMissionScores& vzMissionScoresList::FindOrAdd(const vzString& missionName) {
    const int32_t i = Find(missionName);
    if (i >= 0) return records[static_cast<size_t>(i)];
    vzMissionScores record;
    record.MissionName = missionName;
    return PushBack(record);
}

int32_t InsertRaceResult(vzScoreList& list, const vzScoreEntry& entry) {
    if (list.Size() == 0) {
        list.PushBack(entry);
        return 0;
    }
    int32_t at = -1;
    for (int32_t i = 0; i < list.Size(); ++i) {
        // With stored times 60 and 70, a time of 65 takes index 1, while 70 finds no greater time
        // and is not stored.
        if (list[i].ValueC > entry.ValueC) {
            at = i;
            break;
        }
    }
    // Slower than (or as slow as) every stored time: not a best time.
    if (at < 0) return -1;
    list.Insert(at, entry);
    // Inserting into a full list makes eleven entries, and the cut drops the slowest. The new
    // entry survives, as it went in before an existing one.
    if (list.Size() > kRaceListLength) list.Resize(kRaceListLength);
    return at;
}

float MultiplayerScoreKey(const vzScoreEntry& entry) {
    // Cash 1000, damage 0.5 and 20 fuel give 1000 - (125 + 40) = 835.
    return entry.ValueA - (250.0f * entry.ValueB + 2.0f * entry.ValueC);
}

int32_t InsertMultiplayerScore(vzScoreList& table, const vzScoreEntry& entry) {
    const float key = MultiplayerScoreKey(entry);
    for (int32_t i = 0; i < table.Size(); ++i) {
        if (MultiplayerScoreKey(table[i]) < key) {
            table.Insert(i, entry);
            return i;
        }
    }
    // No stored key is lower, or the table is empty, so the entry goes last.
    table.PushBack(entry);
    return table.Size() - 1;
}

vzMissionScoresList& RaceRecords() {
    static vzMissionScoresList records;
    return records;
}
