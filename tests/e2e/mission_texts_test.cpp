// The words of the story's missions against what the missions do: each mission's script read from
// the demo data set as the game reads it, the numbers a player is told of taken from its nodes
// (the enemies or places, the seconds on the clock, the cash target, the weapon and its key), and
// the select menu's description and the goal message shown at the start each name them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/core/language.h"
#include "app/services.h"
#include "game/modes/checkpoint.h"
#include "game/modes/rush_nodes.h"
#include "game/script/boss_node.h"
#include "game/script/core_nodes.h"
#include "game/script/driver_nodes.h"
#include "game/script/item_nodes.h"
#include "game/script/script_loader.h"
#include "game/script/text_nodes.h"
#include "game/taxi/rival_taxi.h"
#include "game/taxi/taxi_manager.h"
#include "tools/demodata/demo_set.h"

namespace {

// A scene that deletes what it holds.
class ScriptScene : public vzScene {
public:
    ScriptScene() { idCounter = 1; }
    int32_t NewId() override { return idCounter++; }
    ~ScriptScene() override {
        while (!Objects().empty()) Delete(Objects().begin()->second);
    }
    template <class T>
    std::vector<T*> All() const {
        std::vector<T*> out;
        for (const auto& [handle, object] : Objects())
            if (auto* t = dynamic_cast<T*>(object)) out.push_back(t);
        return out;
    }
};

// What a mission tells the player of, as its nodes have it (0 or empty: nothing of the kind).
struct Settings {
    int32_t count = 0;  // the enemies to beat or the places to drive through
    int32_t seconds = 0;  // on the clock its display shows
    int32_t cash = 0;  // the target
    bool rockets = false;  // fired with the F key
};

Settings Read(ScriptScene& scene, const vzString& script, const char* what) {
    Settings s;
    std::vector<int32_t> roots;
    ReadScriptGraph(&scene, script, roots);
    EXPECT_EQ(roots.size(), 1u);
    // The clock: the count the time display reads the seconds left from.
    for (vzHUDLink* link : scene.All<vzHUDLink>())
        if (link->mode == vzHUDLink::StatusUpper || link->mode == vzHUDLink::StatusLower)
            for (int32_t target : link->savedTargets)
                if (auto* count = dynamic_cast<vzCountTrigger*>(scene.Find(target))) s.seconds = count->maxCount;
    const std::string kind = what;
    if (kind == "rivals") {
        for (vzCreateAIDriver* drivers : scene.All<vzCreateAIDriver>())
            s.count += static_cast<int32_t>(drivers->carSources.size());
    } else if (kind == "helicopters") {
        s.count = static_cast<int32_t>(scene.All<vzSpawnBoss>().size());
    } else if (kind == "places") {
        s.count = static_cast<int32_t>(scene.All<vzCheckpoint>().size());
    } else if (kind == "racers") {
        s.count = static_cast<int32_t>(scene.All<vzRushCreatePlayer>().size()) - 1;
    } else if (kind == "rival taxis") {
        for (vzCreateTaxiDriver* driver : scene.All<vzCreateTaxiDriver>())
            if (!driver->noPassengers) s.count += static_cast<int32_t>(driver->subjectLinks.size());
    }
    for (vzTaxiManager* manager : scene.All<vzTaxiManager>()) s.cash = manager->TargetCash;
    bool rocket = false, fKey = false;
    for (vzGiveItem* give : scene.All<vzGiveItem>()) rocket = rocket || give->item == vzGiveItem::Rocket;
    for (vzKeyTrigger* key : scene.All<vzKeyTrigger>())
        fKey = fKey || std::find(key->keys.begin(), key->keys.end(), demodata::kCombatFireKey) != key->keys.end();
    s.rockets = rocket && fKey;
    return s;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Whether the text names the number as one of its words: in figures, or in letters.
bool Names(const std::string& text, int32_t n) {
    static const char* const kWords[] = {"no", "one", "two", "three", "four", "five", "six", "seven", "eight"};
    std::vector<std::string> words(1);
    for (char c : Lower(text)) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            words.back() += c;
        else if (!words.back().empty())
            words.emplace_back();
    }
    return std::any_of(words.begin(), words.end(), [&](const std::string& w) {
        return w == std::to_string(n) || (n >= 0 && n < 9 && w == kWords[n]);
    });
}

// Whether the text tells of the rockets and their key.
bool NamesRockets(const std::string& text) {
    return Lower(text).find("rocket") != std::string::npos &&
           (text.find(" F ") != std::string::npos || text.find("(F)") != std::string::npos ||
            text.find(" F.") != std::string::npos || text.find(" F!") != std::string::npos);
}

std::string Text(int32_t key) {
    const vzString* text = vzLanguages::Instance().Get(key);
    return text != nullptr ? NarrowFromWide(*text) : std::string();
}

}  // namespace

TEST(MissionTexts, EachStoryMissionsWordsNameWhatItDoes) {
    FileSources::Instance().Reset(QZ_DEMO_DATA);
    vzLanguages::Instance().FindLanguageFiles();
    vzLanguages::Instance().SelectLanguageByName(u"English");
    // The node classes the program reads missions with.
    RegisterNodeFactories();
    InstallGameServices();
    struct Mission {
        const char16_t* script;
        const char* what;  // what its count counts
        int32_t goalKey;  // its goal message (the description comes with its root)
        Settings expected;  // what the demo data's numbers say it does
    } const missions[] = {
        {u"Scripts\\Prologue.vzScript",
         "places",
         demodata::kPrologueMessageKey,
         {static_cast<int32_t>(demodata::kProloguePlaces.size()), static_cast<int32_t>(demodata::kPrologueClock), 0,
          false}},
        {u"Scripts\\Mission01.vzScript", "racers", 0, {3, 0, 0, false}},
        {u"Scripts\\Mission02.vzScript",
         "rivals",
         demodata::kCombatGoalKey,
         {2, static_cast<int32_t>(demodata::kCombatClock), 0, true}},
        {u"Scripts\\Mission03.vzScript",
         "helicopters",
         demodata::kBossGoalKey,
         {static_cast<int32_t>(demodata::kBossWaves.size()), static_cast<int32_t>(demodata::kBossClock), 0, true}},
        {u"Scripts\\Mission04.vzScript",
         "rival taxis",
         demodata::kTaxiStoryMessageKey,
         {2, static_cast<int32_t>(demodata::kTaxiStoryClock), demodata::kTaxiDemoTarget, false}},
        {u"Scripts\\Mission05.vzScript",
         "",
         demodata::kNightDriveGoalKey,
         {0, static_cast<int32_t>(demodata::kNightDriveSeconds), 0, false}},
    };
    for (const Mission& m : missions) {
        SCOPED_TRACE(NarrowFromWide(vzString(m.script)));
        ScriptScene scene;
        const Settings s = Read(scene, m.script, m.what);
        EXPECT_EQ(s.count, m.expected.count) << m.what;
        EXPECT_EQ(s.seconds, m.expected.seconds) << "seconds on the clock";
        EXPECT_EQ(s.cash, m.expected.cash) << "cash target";
        EXPECT_EQ(s.rockets, m.expected.rockets) << "rockets on F";
        const std::vector<vzStartTrigger*> roots = scene.All<vzStartTrigger>();
        ASSERT_EQ(roots.size(), 1u);
        std::vector<std::pair<std::string, std::string>> texts;
        if (roots[0]->descriptionKey != 0) texts.emplace_back("description", Text(roots[0]->descriptionKey));
        if (m.goalKey != 0) texts.emplace_back("goal", Text(m.goalKey));
        ASSERT_FALSE(texts.empty());
        for (const auto& [which, text] : texts) {
            SCOPED_TRACE(which + ": \"" + text + "\"");
            ASSERT_FALSE(text.empty());
            if (s.count > 0) EXPECT_TRUE(Names(text, s.count)) << "does not say how many " << m.what;
            if (s.seconds > 0)
                EXPECT_NE(text.find(std::to_string(s.seconds) + " seconds"), std::string::npos)
                    << "does not give the clock's seconds";
            if (s.cash > 0)
                EXPECT_NE(text.find("$" + std::to_string(s.cash)), std::string::npos) << "does not give the target";
            if (s.rockets) EXPECT_TRUE(NamesRockets(text)) << "does not say the rockets fire with F";
        }
    }
    FileSources::Instance().Clear();
}
