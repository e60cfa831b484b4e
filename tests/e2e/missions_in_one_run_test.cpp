// Three missions in one run of the real program: the test start's mission, then two more started
// through the loading screen as the menus start them. The city is read once a run: a later start
// loads no world data, and every entity the city's load made (ambient sounds, decorative objects,
// hookers, pickups, traffic-light groups, world objects, street lights) exists once after each
// load. The game's sounds sit in the sound-effect group the program named at its start: the
// effects volume reaches their gain in the mixer, and the main menu silences them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services.h"
#include "engine/audio/ds8_audio.h"
#include "frontend/front_end.h"
#include "frontend/menu_bar.h"
#include "settings/profile.h"
#include "game/characters/ambient_ped.h"
#include "game/drivers/player.h"
#include "game/vehicles/car.h"
#include "game/weapons/bonus.h"
#include "game/world/ambient_sound.h"
#include "game/world/deco_object.h"
#include "game/world/effect_sounds.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "game/world/traffic_light.h"
#include "game/world/world_geometry.h"
#include "game/world/world_object.h"
#include "game/world/world_render.h"
#include "tests/support/program_run.h"

namespace {

// What the city's load made, by kind.
struct WorldCounts {
    int ambientSounds = 0;
    int decoObjects = 0;
    int hookers = 0;
    int pickups = 0;
    int trafficLightGroups = 0;
    int worldObjects = 0;
    int streetLights = 0;
    int geometries = 0;
    bool operator==(const WorldCounts&) const = default;
};

std::string Describe(const WorldCounts& c) {
    return "ambient " + std::to_string(c.ambientSounds) + ", deco " + std::to_string(c.decoObjects) + ", hookers " +
           std::to_string(c.hookers) + ", pickups " + std::to_string(c.pickups) + ", light groups " +
           std::to_string(c.trafficLightGroups) + ", world objects " + std::to_string(c.worldObjects) +
           ", street lights " + std::to_string(c.streetLights) + ", geometries " + std::to_string(c.geometries);
}

WorldCounts CountWorld() {
    WorldCounts c;
    vzGameMLP* game = GameModule();
    for (const auto& [id, object] : game->container->Objects()) {
        c.ambientSounds += dynamic_cast<vzAmbientSound*>(object) != nullptr;
        c.decoObjects += dynamic_cast<vzDecoObject*>(object) != nullptr;
        c.hookers += dynamic_cast<vzHookerPed*>(object) != nullptr;
        if (auto* bonus = dynamic_cast<vzBonus*>(object)) c.pickups += bonus->worldObject != 0;
        c.trafficLightGroups += dynamic_cast<vzTLGroup*>(object) != nullptr;
        c.worldObjects += dynamic_cast<vzWorldObject*>(object) != nullptr;
        c.geometries += dynamic_cast<vzWorldGeometry*>(object) != nullptr;
        if (auto* d = dynamic_cast<vzDynamicObject*>(object))
            for (const auto& owned : d->ownedAttachments)
                c.streetLights += dynamic_cast<vzLightDecal*>(owned.get()) != nullptr;
    }
    return c;
}

// The gain the mixer gives the sound: its own volume times its group's.
float Gain(vzSound* sound) {
    auto* ds8 = dynamic_cast<DS8Sound*>(sound);
    return ds8 != nullptr ? ds8->effectiveVolume : -1.0f;
}

// Every sound of the game that must follow the effects volume, with what it is.
std::vector<std::pair<std::string, vzSound*>> GameSounds() {
    std::vector<std::pair<std::string, vzSound*>> sounds;
    vzGameMLP* game = GameModule();
    for (const auto& [id, object] : game->container->Objects())
        if (auto* ambient = dynamic_cast<vzAmbientSound*>(object); ambient != nullptr && ambient->loop != nullptr)
            sounds.emplace_back("ambient loop", ambient->loop);
    for (const auto& set : ImpactSoundSets())
        if (set != nullptr)
            for (vzSound* s : set->sounds) sounds.emplace_back("impact " + NarrowFromWide(set->name), s);
    vzCar* car = LocalPlayer() != nullptr ? LocalPlayer()->GetCar() : nullptr;
    if (car != nullptr) {
        for (auto [what, s] : {std::pair{"engine 1", car->engineSound1}, std::pair{"engine 2", car->engineSound2},
                               std::pair{"skid", car->skidSound}, std::pair{"gear", car->gearSound},
                               std::pair{"boost", car->boost != nullptr ? car->boost->sound : nullptr}})
            sounds.emplace_back(what, s);
        for (const auto& bucket : car->crashSounds)
            for (vzSound* s : bucket) sounds.emplace_back("crash", s);
    }
    return sounds;
}

// The game runs the mission; with a player car when the mission seats the player in one.
bool GameIsCurrent(const char16_t* script, bool withCar) {
    vzGameMLP* game = GameModule();
    return game != nullptr && Engine().CurrentModule() == static_cast<vzMLP*>(game) && game->IsLoadingDone() &&
           game->scriptGame != nullptr && game->scriptGame->restartPath == vzString(script) &&
           (!withCar || (LocalPlayer() != nullptr && LocalPlayer()->GetCar() != nullptr));
}

}  // namespace

TEST(MissionsInOneRun, TheCityLoadsOnceAndItsSoundsFollowTheEffectsVolume) {
    testsupport::ProgramRun run;
    ASSERT_TRUE(run.HasData()) << "no demo data";
    testsupport::Walk walk(300.0);
    std::vector<WorldCounts> counts;
    const vzWorldObject* firstStatic = nullptr;
    const vzWorldGeometry* geometry = nullptr;
    bool sameCity = true;
    float effects = 0.0f;
    auto loaded = [&] {
        vzGameMLP* game = GameModule();
        counts.push_back(CountWorld());
        const vzWorldRender& render = game->world.Renderer();
        const vzWorldObject* first = render.staticObjects.empty() ? nullptr : render.staticObjects.front();
        if (firstStatic == nullptr) {
            firstStatic = first;
            geometry = game->world.worldGeometry;
        } else if (first != firstStatic || game->world.worldGeometry != geometry) {
            sameCity = false;
        }
    };
    // In the game: every sound at the effects volume, the message beep too.
    auto soundsAtEffectsVolume = [&](const char* when) {
        effects = Profile().options.effectsVolume.value;
        ASSERT_GT(effects, 0.0f);
        EXPECT_EQ(EffectSoundGroup(), &GameSoundGroup()) << "the program names the game's effects group";
        const auto sounds = GameSounds();
        EXPECT_GT(sounds.size(), 10u) << when;
        for (const auto& [what, s] : sounds) {
            ASSERT_NE(s, nullptr) << what << " " << when;
            EXPECT_EQ(s->parent, &GameSoundGroup()) << what << " " << when;
            EXPECT_FLOAT_EQ(Gain(s), effects * s->GetVolume()) << what << " " << when;
        }
        vzGame* entity = GameModule()->scriptGame;
        entity->ShowMessage(0, 1);  // no voice: the beep
        ASSERT_NE(entity->soundOwner.sound, nullptr) << when;
        EXPECT_FLOAT_EQ(Gain(entity->soundOwner.sound), effects) << "the message beep " << when;
    };
    walk.Then(
        "the test start's mission", [] { return GameIsCurrent(u"Scripts\\Autoload.vzScript", true); },
        [&] {
            loaded();
            soundsAtEffectsVolume("in the first mission");
            walk.Press(SDL_SCANCODE_ESCAPE);
        });
    int escapeFrames = 0;
    walk.Then(
        "the main menu over the game",
        [&] {
            if (GetMainMenu() != nullptr && Engine().CurrentModule() == static_cast<vzMLP*>(GetMainMenu())) return true;
            // A start pause takes the first key for itself: Escape again.
            if (++escapeFrames % 20 == 0) walk.Press(SDL_SCANCODE_ESCAPE);
            return false;
        },
        [&] {
            // The menu silences every game sound, the ambient loop with them.
            for (const auto& [what, s] : GameSounds()) EXPECT_FLOAT_EQ(Gain(s), 0.0f) << what << " over the menu";
            StartGame(u"Maps\\World.VZW", u"Scripts\\CarDemo.vzScript");
        });
    walk.Then(
        "the second mission", [] { return GameIsCurrent(u"Scripts\\CarDemo.vzScript", false); },
        [&] {
            loaded();
            // Back in a game, its sounds have the effects volume again.
            EXPECT_FLOAT_EQ(GameSoundGroup().GetVolume(), Profile().options.effectsVolume.value);
            StartGame(u"Maps\\World.VZW", u"Scripts\\Autoload.vzScript");
        });
    walk.Then(
        "the third mission", [&] { return counts.size() == 2 && GameIsCurrent(u"Scripts\\Autoload.vzScript", true); },
        [&] {
            loaded();
            soundsAtEffectsVolume("in the third mission");
            Engine().console->QueueCommand(u"EXIT");
        });
    EXPECT_EQ(run.Run(u"-F -M -TEST", [&] { walk.Frame(); }), 0);
    ASSERT_TRUE(walk.Done());
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_TRUE(sameCity) << "a later start read the city again";
    // The demo city: one ambient sound, one hooker, three pickups, one traffic-light group, the
    // four street lights among its objects.
    EXPECT_EQ(counts[0].ambientSounds, 1) << Describe(counts[0]);
    EXPECT_EQ(counts[0].hookers, 1) << Describe(counts[0]);
    EXPECT_EQ(counts[0].trafficLightGroups, 1) << Describe(counts[0]);
    EXPECT_EQ(counts[0].streetLights, 4) << Describe(counts[0]);
    EXPECT_EQ(counts[0].geometries, 1) << Describe(counts[0]);
    EXPECT_GE(counts[0].pickups, 3) << Describe(counts[0]);
    for (size_t i = 1; i < counts.size(); ++i) EXPECT_EQ(counts[i], counts[0]) << i << ": " << Describe(counts[i]);
}
