// Score lists: where a race result goes, the ten-entry cut, the track record, the multiplayer
// table's order, and one race list per mission.
#include "game/modes/score_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

vzScoreEntry Race(const char16_t* name, float time) {
    vzScoreEntry e;
    e.PlayerName = name;
    e.ValueC = time;
    return e;
}

std::vector<std::u16string> Names(const vzScoreList& list) {
    std::vector<std::u16string> out;
    for (const vzScoreEntry& e : list.entries) out.push_back(e.PlayerName);
    return out;
}

TEST(ScoreRecordsTest, RaceResultsInsertBehindEqualTimesAndKeepTheTenBest) {
    vzScoreList list;
    struct Step {
        const char16_t* name;
        float time;
        int32_t index;  // where it went, -1 not stored
    };
    const Step steps[] = {
        {u"a", 60.0f, 0},  // the first result is the track record
        {u"b", 50.0f, 0},  // faster: a new record
        {u"c", 60.0f, -1},  // as slow as the slowest: no entry is greater, not stored
        {u"d", 70.0f, -1},  // slower than all, with room left: not stored either
        {u"e", 55.0f, 1},
    };
    for (const Step& s : steps) EXPECT_EQ(InsertRaceResult(list, Race(s.name, s.time)), s.index) << s.time;
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"b", u"e", u"a"}));

    // Three stored times: a slower one is not stored and leaves the list as it was.
    vzScoreList three;
    for (float t : {30.0f, 20.0f, 10.0f}) InsertRaceResult(three, Race(u"t", t));  // each a new best
    ASSERT_EQ(three.Size(), 3);
    EXPECT_EQ(InsertRaceResult(three, Race(u"slow", 35.0f)), -1);
    EXPECT_EQ(three.Size(), 3);
    EXPECT_EQ(three[2].ValueC, 30.0f);
    // Equal times go behind the older entry.
    EXPECT_EQ(InsertRaceResult(three, Race(u"tie", 20.0f)), 2);
    EXPECT_EQ(Names(three), (std::vector<std::u16string>{u"t", u"t", u"tie", u"t"}));

    for (int i = 0; i < 8; ++i) InsertRaceResult(list, Race(u"f", 40.0f - static_cast<float>(i)));
    ASSERT_EQ(list.Size(), kRaceListLength) << "eleven entries cut to ten";
    EXPECT_EQ(list[9].ValueC, 55.0f) << "the slowest entry fell out";
    EXPECT_EQ(InsertRaceResult(list, Race(u"slow", 100.0f)), -1);
    EXPECT_EQ(InsertRaceResult(list, Race(u"g", 45.0f)), 8);
    EXPECT_EQ(list.Size(), kRaceListLength);
    EXPECT_EQ(list[9].ValueC, 50.0f);
    EXPECT_EQ(list[8].PlayerName, u"g");
    EXPECT_EQ(InsertRaceResult(list, Race(u"best", 10.0f)), 0);
    EXPECT_EQ(list[0].PlayerName, u"best");
}

TEST(ScoreRecordsTest, MultiplayerTableOrdersByKeyAndKeepsArrivalOrderOfTies) {
    auto mp = [](const char16_t* name, float cash, float damage, float fuel) {
        vzScoreEntry e;
        e.PlayerName = name;
        e.ValueA = cash;
        e.ValueB = damage;
        e.ValueC = fuel;
        return e;
    };
    EXPECT_EQ(MultiplayerScoreKey(mp(u"", 1000, 0.5f, 10)), 1000.0f - 125.0f - 20.0f);
    vzScoreList table;
    InsertMultiplayerScore(table, mp(u"a", 500, 0, 0));  // 500
    InsertMultiplayerScore(table, mp(u"b", 1000, 1, 0));  // 750
    InsertMultiplayerScore(table, mp(u"c", 600, 0, 50));  // 500, after a
    InsertMultiplayerScore(table, mp(u"d", 0, 0, 0));  // 0
    EXPECT_EQ(InsertMultiplayerScore(table, mp(u"e", 502, 0, 1)), 3);  // 500, after c
    EXPECT_EQ(Names(table), (std::vector<std::u16string>{u"b", u"a", u"c", u"e", u"d"}));
}

TEST(ScoreRecordsTest, MissionsWithTheSameScriptNameShareOneList) {
    vzMissionScoresList records;
    InsertRaceResult(records.FindOrAdd(u"Scripts\\Mission1.vzScript").Scores, Race(u"a", 30.0f));
    InsertRaceResult(records.FindOrAdd(u"Scripts\\Mission2.vzScript").Scores, Race(u"b", 30.0f));
    InsertRaceResult(records.FindOrAdd(u"Scripts\\Mission1.vzScript").Scores, Race(u"c", 20.0f));
    ASSERT_EQ(records.Size(), 2);
    EXPECT_EQ(Names(records[0].Scores), (std::vector<std::u16string>{u"c", u"a"}));
    EXPECT_EQ(records.Find(u"Scripts\\Mission2.vzScript"), 1);
    EXPECT_EQ(records.Find(u"none"), -1);
    // Resize extends with the fill entry and cuts.
    vzScoreList list;
    list.Resize(3, Race(u"x", 1.0f));
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"x", u"x", u"x"}));
    list.Resize(1);
    EXPECT_EQ(list.Size(), 1);
}

}  // namespace
