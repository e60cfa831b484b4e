// The player's display in every story mission, drawn by the real Direct3D 9 driver as the program
// draws it (the demo data set, the mission's script, the real human driver reading synthetic keys,
// the game's own fonts): at moments where each mission shows what it shows most, every object
// that draws on the display (the driver's instruments, minimap and message panel, the mission's
// clock and marks, the taxi's and the race's displays, the centre messages) is drawn alone in the
// display's passes over a clear picture and read back, and the rectangles of what it drew (each
// run of touching pixels) are compared: no object's text or panel lies over another object's.
// Marks drawn inside the minimap are the minimap's business and are left out. With $QZ_SHOT_DIR
// set, each moment's whole frame is saved there too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/language.h"
#include "engine/d3d9/d3d9_video.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"
#include "engine/render/texture_manager.h"
#include "engine/ui/font.h"
#include "engine/main/ui_draw.h"
#include "engine/ui/sprite_renderer.h"
#include "frontend/select_menu.h"
#include "game/boss/chopper_boss.h"
#include "game/drivers/human_driver.h"
#include "game/drivers/player.h"
#include "game/modes/checkpoint.h"
#include "game/modes/race_finish.h"
#include "game/modes/rush_nodes.h"
#include "game/script/text_nodes.h"
#include "game/taxi/dropoff.h"
#include "game/taxi/passenger.h"
#include "game/taxi/rival_taxi.h"
#include "game/taxi/taxi_manager.h"
#include "game/taxi/taxi_nodes.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_math.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "platform/win32/window.h"
#include "tests/support/game_process.h"
#include "tests/support/headless_window.h"
#include "tests/support/first_race.h"
#include "tests/support/mission_game.h"
#include "tests/support/turn_toward.h"
#include "tests/support/video_device.h"
#include "tools/demodata/demo_set.h"

namespace {

using testsupport::MissionGame;

constexpr int kWidth = 800;  // the virtual screen, one pixel a unit
constexpr int kHeight = 600;

// A rectangle of pixels, right and bottom excluded.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Meets(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
    bool Inside(const Box& o) const { return left >= o.left && right <= o.right && top >= o.top && bottom <= o.bottom; }
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << "(" << b.left << ", " << b.top << ") - (" << b.right << ", " << b.bottom << ")";
}

// What one object drew: the rectangles of its runs of touching pixels (pixels two apart count as
// touching, so that a text's letters make one run).
struct Drawing {
    std::string who;
    vzObject* object = nullptr;
    std::vector<Box> parts;
};

std::vector<Box> Parts(const std::vector<int32_t>& pixels) {
    constexpr int kReach = 2;
    std::vector<uint8_t> seen(pixels.size(), 0);
    std::vector<Box> parts;
    std::vector<int> stack;
    for (int start = 0; start < kWidth * kHeight; ++start) {
        if (pixels[static_cast<size_t>(start)] == 0 || seen[static_cast<size_t>(start)]) continue;
        Box box{start % kWidth, start / kWidth, start % kWidth + 1, start / kWidth + 1};
        stack.assign(1, start);
        seen[static_cast<size_t>(start)] = 1;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % kWidth, y = at / kWidth;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x + 1);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y + 1);
            for (int ny = std::max(0, y - kReach); ny <= std::min(kHeight - 1, y + kReach); ++ny)
                for (int nx = std::max(0, x - kReach); nx <= std::min(kWidth - 1, x + kReach); ++nx) {
                    const size_t n = static_cast<size_t>(ny * kWidth + nx);
                    if (pixels[n] != 0 && !seen[n]) {
                        seen[n] = 1;
                        stack.push_back(static_cast<int>(n));
                    }
                }
        }
        parts.push_back(box);
    }
    return parts;
}

// The kinds of objects that draw on the player's display, with a name for the failure messages.
std::string DisplayKind(vzObject* object) {
    if (dynamic_cast<vzHumanDriver*>(object)) return "the driver's display";
    if (auto* link = dynamic_cast<vzHUDLink*>(object))
        return link->mode == vzHUDLink::StatusUpper || link->mode == vzHUDLink::StatusLower
                   ? "a status text (the clock)"
                   : "a HUD link's marks";
    if (dynamic_cast<vzTaxiManager*>(object)) return "the taxi display";
    if (dynamic_cast<vzPassenger*>(object)) return "a fare";
    if (dynamic_cast<vzDropoff*>(object)) return "a drop-off";
    if (dynamic_cast<vzTaxiDriver*>(object)) return "a rival taxi";
    if (dynamic_cast<vzCheckpoint*>(object)) return "a checkpoint";
    if (dynamic_cast<vzFinish*>(object)) return "the race display";
    if (dynamic_cast<vzRushStart*>(object)) return "the countdown";
    if (dynamic_cast<vzRushCreatePlayer*>(object)) return "a racer's mark";
    if (dynamic_cast<vzCutSceneBars*>(object)) return "the letterbox bars";
    if (dynamic_cast<vzScreenImage*>(object)) return "a screen picture";
    if (dynamic_cast<vzChopperBoss*>(object)) return "a helicopter";
    return {};
}

class StoryDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        // The device comes first: the city's textures and meshes are made on it while it loads,
        // and the game makes its fonts with it.
        window_ = testsupport::OpenHeadlessWindow("story display", kWidth, kHeight);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        testsupport::ReadPicturesFrom(QZ_DEMO_DATA);
        ASSERT_TRUE(RegisterFontFile(vzString(WideFromUtf8(QZ_DEMO_DATA "/Fonts/HUD Font.TTF"))));
        vzLanguages::Instance().FindLanguageFiles();
        vzLanguages::Instance().SelectLanguageByName(u"English");
        video_ = std::make_unique<D3D9Video>();
        ASSERT_TRUE(testsupport::StartVideoOnWindow(*video_, window_, kWidth, kHeight));
        Engine().video = video_.get();
        SetMeshVideo(video_.get());
        sprites_ = std::make_unique<vzSpriteRenderer>(video_.get());
        Engine().spriteRenderer = sprites_.get();
        // The engine's default font, as the program makes it at its start (the centre messages
        // of the game are drawn with it).
        defaultFont_.reset(CreateDefaultFont(video_.get()));
        ASSERT_NE(defaultFont_, nullptr);
        Engine().defaultFont = defaultFont_.get();
        target_.reset(testsupport::CreatePictureTarget(*video_, kWidth, kHeight));
        ASSERT_NE(target_, nullptr);
    }
    void TearDown() override {
        EndMission();
        target_.reset();
        Engine().defaultFont = nullptr;
        defaultFont_.reset();
        Engine().spriteRenderer = nullptr;
        sprites_.reset();
        SetMeshVideo(nullptr);
        Engine().video = nullptr;
        video_.reset();
        if (window_ != nullptr) DestroyGLWindow(window_);
        window_ = nullptr;
        play.reset();
    }

    // The game on the demo city with the story mission started (one a test: the game's end quits
    // SDL); `beforeStart` puts what the select menu puts into the game before the script reads it.
    void StartMission(const char16_t* script, const std::function<void()>& beforeStart = {}) {
        play = std::make_unique<MissionGame>(40.0f);
        ASSERT_TRUE(play->loaded);
        // The taxi run's nodes, as the program installs them.
        InstallPassengerNodes();
        InstallTaxiManagerNodes();
        if (beforeStart) beforeStart();
        entity = play->Start(script);
        ASSERT_NE(entity, nullptr);
        mission_ = NarrowFromWide(vzString(script));
    }
    // The game's device objects go while the device lives; the mission's own end (which quits
    // SDL) comes after the device and its window.
    void EndMission() {
        if (play == nullptr || play->game == nullptr) return;
        uint8_t unused = 0;
        play->game->container->Broadcast(msg::vzTriggerDestroy.id, &unused, 1, 0);
        Engine().SetModule(nullptr, false);
        play->game.reset();
        entity = nullptr;
    }

    // What the object draws in the display's passes (29: the driver's display, 30: the mission's
    // display and the minimap's marks, 31: the race display and the announcements), alone over a
    // clear picture.
    std::vector<int32_t> DrawAlone(vzObject* object) {
        video_->BeginScene();
        video_->PushRenderTarget(target_.get());
        video_->Clear(vzVideo::ClearTarget | vzVideo::ClearDepth | vzVideo::ClearStencil, vzColour{0, 0, 0, 0}, 1.0f,
                      0);
        for (int32_t pass = 29; pass <= 31; ++pass) {
            vzRenderInfo info;
            info.camera = play->game->camera;
            info.pass = pass;
            info.mask = 1u << pass;
            object->HandleMessage(msg::vzRender.id, &info, sizeof(info), 0);
        }
        video_->PopRenderTarget();
        video_->EndScene();
        std::vector<int32_t> pixels;
        EXPECT_TRUE(video_->ReadRenderTarget(target_.get(), pixels));
        pixels.resize(static_cast<size_t>(kWidth) * kHeight, 0);
        return pixels;
    }

    // The display as it stands: every drawing object's parts. Also makes sure the moment shows
    // what the test meant it to (`expected` kinds each drew something).
    std::vector<Drawing> Display(const std::vector<std::string>& expected) {
        std::vector<Drawing> drawings;
        for (const auto& [handle, object] : play->game->container->Objects()) {
            std::string kind = DisplayKind(object);
            if (kind.empty()) continue;
            Drawing d{kind, object, Parts(DrawAlone(object))};
            if (!d.parts.empty()) drawings.push_back(std::move(d));
        }
        for (const std::string& kind : expected) {
            const bool drew = std::any_of(drawings.begin(), drawings.end(),
                                          [&](const Drawing& d) { return d.who.rfind(kind, 0) == 0; });
            EXPECT_TRUE(drew) << mission_ << ": nothing drawn by " << kind;
        }
        return drawings;
    }

    // The whole frame as the game module draws it, saved as "<name>.png" into $QZ_SHOT_DIR when it
    // is set (to look at the display).
    void SaveFrameIfAsked(const std::string& name) {
        const char* dir = std::getenv("QZ_SHOT_DIR");
        if (dir == nullptr) return;
        video_->BeginScene();
        video_->PushRenderTarget(target_.get());
        play->game->Render();
        video_->PopRenderTarget();
        video_->EndScene();
        std::vector<int32_t> read;
        ASSERT_TRUE(video_->ReadRenderTarget(target_.get(), read));
        testsupport::Screenshot shot{kWidth, kHeight, std::vector<uint32_t>(read.begin(), read.end())};
        std::string file = name;
        std::replace(file.begin(), file.end(), ' ', '_');
        shot.SavePng(std::string(dir) + "/" + file + ".png");
    }

    // The minimap's place on the display: where the driver's display draws its round map.
    Box Minimap() const {
        Box map;
        const vzTexture* mask = entity != nullptr ? entity->mapMask : nullptr;
        if (mask == nullptr) return map;
        const vzVec2 size = mask->GetImageSize();
        map.left = kWidth - static_cast<int>(size.x) - 2;
        map.top = kHeight - static_cast<int>(size.y) - 2;
        map.right = kWidth;
        map.bottom = kHeight;
        return map;
    }

    // No object's text or panel lies over another's (marks on the minimap aside).
    void ExpectNoOverlap(const std::string& moment, const std::vector<std::string>& expected) {
        SCOPED_TRACE(mission_ + ", " + moment);
        SaveFrameIfAsked(mission_.substr(8, mission_.find('.') - 8) + "_" + moment);
        const std::vector<Drawing> drawings = Display(expected);
        const Box map = Minimap();
        std::ostringstream layout;
        for (const Drawing& d : drawings) {
            layout << "\n  " << d.who << ":";
            for (const Box& b : d.parts) layout << " " << b;
        }
        for (size_t a = 0; a < drawings.size(); ++a)
            for (size_t b = a + 1; b < drawings.size(); ++b)
                for (const Box& pa : drawings[a].parts)
                    for (const Box& pb : drawings[b].parts) {
                        if (!pa.Meets(pb)) continue;
                        if (pa.Inside(map) || pb.Inside(map)) continue;
                        ADD_FAILURE() << drawings[a].who << " at " << pa << " lies over " << drawings[b].who << " at "
                                      << pb << "; the display:" << layout.str();
                    }
    }

    vzCar* PlayerCar() const { return LocalPlayer() != nullptr ? LocalPlayer()->GetCar() : nullptr; }

    std::unique_ptr<MissionGame> play;
    vzScriptGame* entity = nullptr;

private:
    HWND window_ = nullptr;
    std::unique_ptr<D3D9Video> video_;
    std::unique_ptr<vzSpriteRenderer> sprites_;
    std::unique_ptr<vzFont> defaultFont_;
    std::unique_ptr<vzTexture> target_;
    std::string mission_;
};

}  // namespace

// Each story mission at the moments that fill its display most.

// The prologue: its goal in the message panel, its clock, the first place's mark; then, the goal
// still showing, the first place passed (its announcement at the centre).
TEST_F(StoryDisplay, ThePrologue) {
    StartMission(u"Scripts\\Prologue.vzScript");
    play->Run(2.0f);
    ExpectNoOverlap("the start", {"the driver's display", "a status text"});
    vzCar* car = PlayerCar();
    ASSERT_NE(car, nullptr);
    const vzVec3 first = demodata::kProloguePlaces.front();
    car->Place({first.x, first.y, first.z - 20.0f}, car->GetOrientation(), {});
    play->Run(0.3f);
    ASSERT_EQ(car->checkpointsPassed, 1);
    ASSERT_FALSE(entity->messages.empty()) << "the goal has gone";
    ExpectNoOverlap("the first place passed", {"the driver's display", "a status text", "a checkpoint"});
}

// The race: the countdown, then the race display while the field drives.
TEST_F(StoryDisplay, TheRace) {
    StartMission(u"Scripts\\Mission01.vzScript", [] { testsupport::PutFirstRaceRacers(u"Coupe"); });
    play->Run(1.5f);
    ExpectNoOverlap("the countdown", {"the driver's display", "the countdown"});
    play->Run(8.0f);
    ExpectNoOverlap("racing", {"the driver's display", "the race display"});
}

// The duel once the fly-in has brought the camera behind the car: the goal, the clock, the
// rivals' marks.
TEST_F(StoryDisplay, TheDuel) {
    StartMission(u"Scripts\\Mission02.vzScript");
    play->Run(4.0f);
    ExpectNoOverlap("the fight", {"the driver's display", "a status text"});
}

// The hunt with a helicopter in the air.
TEST_F(StoryDisplay, TheHunt) {
    StartMission(u"Scripts\\Mission03.vzScript");
    play->Run(demodata::kBossArrival + 2.0f);
    ASSERT_FALSE(play->All<vzChopperBoss>().empty());
    ExpectNoOverlap("a helicopter there", {"the driver's display", "a status text"});
}

// The taxi run: a fare waiting (the target at the bottom right), then the fare riding (the ride's
// display at the top right, the destination at the bottom right, the pick-up's centre message).
TEST_F(StoryDisplay, TheTaxiRun) {
    StartMission(u"Scripts\\Mission04.vzScript");
    play->Run(2.0f);
    ExpectNoOverlap("a fare waiting", {"the driver's display", "the taxi display", "a status text"});
    vzCar* taxi = PlayerCar();
    ASSERT_NE(taxi, nullptr);
    vzPassenger* fare = nullptr;
    for (vzPassenger* p : play->All<vzPassenger>())
        if (p->active && p->car == 0) fare = p;
    ASSERT_NE(fare, nullptr);
    int32_t car = taxi->id;
    fare->HandleMessage(msg::vzPassengerEnter.id, &car, sizeof(car), 0);
    play->Run(0.2f);
    ASSERT_EQ(taxi->passenger, fare->id);
    ASSERT_FALSE(entity->bannerText.empty()) << "no centre message for the pick-up";
    ExpectNoOverlap("a fare riding", {"the driver's display", "the taxi display", "a fare", "a status text"});
    // The ride's end at the fare's drop-off, the taxi's cash short of the target by less than the
    // fare: the run is won, its words in the message panel, the clock stopped, the fare getting out.
    auto* drop = dynamic_cast<vzDropoff*>(play->game->container->Find(fare->destination));
    ASSERT_NE(drop, nullptr);
    taxi->cash = demodata::kTaxiDemoTarget - 100;
    taxi->Place(drop->position + vzVec3{0.0f, 5.0f, 0.0f}, taxi->GetOrientation(), {});
    play->Run(3.0f, {}, [&] { return !fare->active; });
    ASSERT_FALSE(fare->active) << "the fare never paid";
    play->Run(0.5f);
    ASSERT_GE(taxi->cash, demodata::kTaxiDemoTarget);
    ExpectNoOverlap("the run won", {"the driver's display", "the taxi display", "a status text"});
}

// The night drive: its goal and its clock.
TEST_F(StoryDisplay, TheNightDrive) {
    StartMission(u"Scripts\\Mission05.vzScript");
    play->Run(2.0f);
    ExpectNoOverlap("the start", {"the driver's display", "a status text"});
}
