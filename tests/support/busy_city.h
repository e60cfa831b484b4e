// The busy demo city the game frame benchmark draws and the replay test plays twice: the game
// module over the demo data, seen through the Direct3D 9 driver on a headless GL window, with 20
// cars driving (14 traffic drivers on the streets, 6 computer opponents chasing them), 30
// pedestrians walking the pavements, four fires standing in the streets (flames and smoke) and a
// steady rain of bullets into the streets (smoke puffs and bullet holes), seen by the game camera
// from above the south edge of the city. Every frame is one engine frame of 1/60 s: the game
// module's frame (the world's fixed steps at 75 a second, the camera), its render of the 32
// passes, then the present. Header only: for programs that link the game libraries up to the
// weapons and read the demo data set (QZ_DEMO_DATA).
#pragma once

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/core/rand.h"
#include "engine/core/resource_set.h"
#include "engine/d3d9/d3d9_video.h"
#include "engine/main/engine.h"
#include "engine/main/ui_draw.h"
#include "engine/render/mesh.h"
#include "engine/render/skeleton.h"
#include "engine/render/texture_manager.h"
#include "game/characters/ambient_ped.h"
#include "game/characters/ped_type.h"
#include "game/characters/smart_ped.h"
#include "game/drivers/ai_driver.h"
#include "game/drivers/driver.h"
#include "game/drivers/traffic_driver.h"
#include "game/effects/bullet.h"
#include "game/effects/fire.h"
#include "game/effects/game_effects.h"
#include "game/links/install.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_hooks.h"
#include "game/vehicles/car_math.h"
#include "game/vehicles/vehicle_def.h"
#include "game/weapons/car_weapon.h"
#include "game/world/entity_camera.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "game/world/path_graph.h"
#include "game/world/sky.h"
#include "platform/win32/window.h"
#include "tests/support/demo_data.h"
#include "tests/support/headless_window.h"

namespace testsupport {

class BusyCity {
public:
    static constexpr float kFrameTime = 1.0f / 60.0f;
    static constexpr int kTrafficCars = 14;
    static constexpr int kComputerCars = 6;
    static constexpr int kPedestrians = 30;
    static constexpr int kBulletsPerFrame = 2;

    // The window, the driver and the services the program installs; false (with `error`) when
    // the machine cannot make them.
    bool Open(int width = 800, int height = 600) {
        FileSources::Instance().Reset(QZ_DEMO_DATA);
        RegisterTextureLoaders();
        AddFolderOnce(ShaderResources(), u"Shaders");
        AddFolderOnce(TextureResources(), u"Textures");
        AddFolderOnce(ModelResources(), u"Models");
        width_ = width;
        height_ = height;
        window_ = OpenHeadlessWindow("busy city", width, height);
        if (window_ == nullptr) return Fail("no window");
        // The driver reads the picture back at the engine window's position, which this program
        // does not make: the desktop's corner.
        SDL_SetWindowPosition(window_->window, 0, 0);
        video_ = std::make_unique<D3D9Video>();
        std::vector<vzTexture*> none;
        video_->InitWithHandle(window_, false, width, height, none);
        Engine().video = video_.get();
        SetMeshVideo(video_.get());
        Engine().spriteRenderer = CreateSpriteRenderer(video_.get());
        InstallGameLinks();
        return true;
    }

    // The game: the city, its camera, the cars, pedestrians, fires and bullet holes, after 30
    // frames. Every generator the scene and the game draw from starts from the same seed.
    bool Build() {
        vzEngine& engine = Engine();
        engine.frameTime = 0.0f;
        StepAccumulator() = 0.0f;
        StepRate() = 75;
        PhysicsPaused() = false;
        vzSrand(7);
        std::srand(7);
        seed_ = 12345u;
        VehicleDefs().clear();
        if (LoadVehicleDefs(true) <= 0) return Fail("no vehicles");
        game_ = std::make_unique<vzGameMLP>(false);
        game_->motionBlurOption = false;
        engine.SetModule(game_.get(), false);
        game_->world.name = u"Maps\\World.VZW";
        for (int32_t i = 0; i < 100000 && !game_->IsLoadingDone(); ++i) game_->RunLoadingStep();
        if (!game_->IsLoadingDone() || game_->world.loadFailed) return Fail("the demo city did not load");
        // The sky the select menu starts a mission with.
        ReplaceWorldSky(new vzSky(u"Skies\\Orange1"));
        LoadPedTypes();
        if (FindPedType(u"PedDemo") == nullptr) return Fail("no pedestrian types");

        // The game entity makes the game camera: free, over the south edge of the city, looking
        // north and down across it.
        game_->container->Add(new vzGame);
        vzEntityCamera* camera = game_->camera;
        if (camera == nullptr) return Fail("no game camera");
        camera->mode = kCamModeFree;
        camera->SetFarClip(30000.0f);
        camera->ownPosition = {-200.0f, 70.0f, 760.0f};
        vzVec3 back = camera->ownPosition - vzVec3{-200.0f, 0.0f, 0.0f};
        back.Normalize();
        camera->ownRotation = QuaternionFromMatrix(OrientationFromDirection(back)).Conjugate();
        camera->UpdateView();

        if (!AddCars() || !AddPedestrians()) return false;
        // Four fires in the streets for the whole run.
        for (const vzVec3& at :
             {vzVec3{-200, 0, 200}, vzVec3{200, 0, -200}, vzVec3{-600, 0, -200}, vzVec3{600, 0, 200}})
            if (StartFire(0, 0, at, 1.0e6f, 0.0f) == nullptr) return Fail("no fire");
        // Bullet holes already in the streets.
        for (int i = 0; i < 300; ++i) Shoot();
        // Let the bullets land and the drivers get going.
        for (int i = 0; i < 30; ++i) PlainFrame();
        return true;
    }

    // The game ended, the services and the window gone: the process as it was before Open.
    void Shut() {
        if (game_ != nullptr) {
            uint8_t unused = 0;
            game_->container->Broadcast(msg::vzTriggerDestroy.id, &unused, 1, 0);
            Engine().SetModule(nullptr, false);
            game_.reset();
        }
        ReleasePedShared();
        ReleasePedTypes();
        VehicleDefs().clear();
        ClearPathGraphs();
        EffectsService() = vzEffectsService{};
        CarHooks() = vzCarHooks{};
        DestroySpriteRenderer(Engine().spriteRenderer);
        Engine().spriteRenderer = nullptr;
        SetMeshVideo(nullptr);
        Engine().video = nullptr;
        video_.reset();
        if (window_ != nullptr) DestroyGLWindow(window_);
        window_ = nullptr;
        FileSources::Instance().Clear();
    }

    // One engine frame as the engine runs it.
    void PlainFrame() {
        Engine().frameTime = kFrameTime;
        Gunfire();
        game_->Frame();
        video_->BeginScene();
        game_->Render();
        video_->EndScene();
        PresentVideo(video_.get());
    }

    // A bullet straight down into the streets in front of the camera, from the scene's own
    // generator.
    void Shoot() {
        const float lines[4] = {-600.0f, -200.0f, 200.0f, 600.0f};
        const float along = static_cast<float>(Next() % 1400u) - 700.0f;
        const float across = lines[Next() % 4u] + static_cast<float>(Next() % 60u) - 30.0f;
        const vzVec3 start = (Next() & 1u) != 0 ? vzVec3{across, 60.0f, along} : vzVec3{along, 60.0f, across};
        FireBullet(nullptr, start, vzVec3{0.0f, -1.0f, 0.0f}, false, 1.0f);
    }
    void Gunfire() {
        for (int i = 0; i < kBulletsPerFrame; ++i) Shoot();
    }

    std::vector<int32_t> Pixels() {
        std::vector<int32_t> p;
        video_->ReadFrontBuffer(p);
        return p;
    }

    // What is in the game now.
    void Count(int& cars, int& peds, int& drawCalls) const {
        cars = peds = 0;
        for (const auto& [key, object] : game_->container->Objects()) {
            cars += dynamic_cast<vzCar*>(object) != nullptr ? 1 : 0;
            peds += dynamic_cast<vzSmartPed*>(object) != nullptr ? 1 : 0;
        }
        drawCalls = video_->stats.drawCalls;
    }

    vzGameMLP* game() const { return game_.get(); }
    int width() const { return width_; }
    int height() const { return height_; }

    const char* error = "";

protected:
    bool Fail(const char* why) {
        error = why;
        return false;
    }

    const vzVehicleDef* Def(int i) const {
        const char16_t* names[] = {u"Coupe", u"Buggy", u"Truck"};
        return VehicleDefAt(FindVehicleDef(names[i % 3], false));
    }

    bool AddCars() {
        // Traffic: one car on each of 14 of the 16 crossings of the first traffic graph.
        std::vector<PathNode>& graph = FirstPathGraph();
        if (graph.size() < static_cast<size_t>(kTrafficCars)) return Fail("no traffic graph");
        std::vector<int32_t> traffic;
        for (int i = 0; i < kTrafficCars; ++i) {
            PathNode& node = graph[static_cast<size_t>(i)];
            vzCar* car = vzCar::Create(Def(i), 0);
            if (car == nullptr) return Fail("no car");
            car->AddToGame(node.position + vzVec3{0.0f, 5.0f, 0.0f}, vzQuat{}, {}, 0);
            auto* driver = new vzTrafficDriver();
            driver->SetCar(car);
            driver->Spawn(&graph, &SecondPathGraph(), &node, 1000 + i, 0);
            traffic.push_back(car->id);
        }
        // Computer opponents in the middle of the blocks' streets, each chasing the traffic.
        const vzVec3 at[kComputerCars] = {{-600, 5, 0},  {600, 5, 0},  {-200, 5, -400},
                                          {200, 5, 400}, {0, 5, -600}, {0, 5, 600}};
        for (int i = 0; i < kComputerCars; ++i) {
            vzCar* car = vzCar::Create(Def(i + 1), 0);
            if (car == nullptr) return Fail("no car");
            car->AddToGame(at[i], carmath::RotationY(static_cast<float>(i) * 1.1f), {}, 0);
            auto* ai = new vzAIDriver();
            ai->SetCar(car);
            ai->AddToGame(0);
            for (int k = 0; k < 3; ++k) ai->targets.push_back(traffic[static_cast<size_t>((i * 3 + k) % kTrafficCars)]);
        }
        return true;
    }

    bool AddPedestrians() {
        std::vector<vzPlacement>& paths = PedestrianPathGraph();
        if (paths.empty()) return Fail("no pedestrian paths");
        vzPedType* types[] = {FindPedType(u"PedDemo"), FindPedType(u"HookerDemo"), FindPedType(u"PedDemo")};
        for (int i = 0; i < kPedestrians; ++i) {
            vzPedType* type = types[i % 3] != nullptr ? types[i % 3] : types[0];
            auto* ped = new vzAmbientPed(type);
            ped->Spawn(&paths[static_cast<size_t>(i) % paths.size()], static_cast<float>(i % 5) * 3.0f - 6.0f);
        }
        return true;
    }

    // The scene's own generator, apart from the game's.
    uint32_t Next() {
        seed_ = seed_ * 1664525u + 1013904223u;
        return seed_ >> 8;
    }

    HWND window_ = nullptr;
    std::unique_ptr<D3D9Video> video_;
    std::unique_ptr<vzGameMLP> game_;
    uint32_t seed_ = 0;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace testsupport
