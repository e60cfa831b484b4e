// vzGame and vzScriptGame: construction (camera, minimap resources), messages, target markers,
// mission helpers, script loading and start, respawn and the script game's console commands.
#include "game/world/game_entity.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/file_sources.h"
#include "engine/core/language.h"
#include "engine/core/logger.h"
#include "engine/main/engine.h"
#include "engine/net/net_frame.h"
#include "engine/net/net_router.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/render/video.h"
#include "engine/ui/sprite_renderer.h"
#include "game/world/game_mlp.h"

namespace {

// A console command that runs a function with the argument text.
class vzGameCommand : public vzConsoleCommand {
public:
    // The name is a string rather than a literal pointer, and the function may capture the game
    // that creates it; such a command must be removed before that game goes, which the
    // vzScriptGame destructor does.
    vzGameCommand(const vzString& commandName, std::function<void(const vzString&)> run)
        : vzConsoleCommand(commandName), run_(std::move(run)) {}
    void Execute(const vzString& arguments) override { run_(arguments); }

private:
    std::function<void(const vzString&)> run_;
};

// Changes only a to z; accented and other letters stay as they are, so both sides of a comparison
// must agree on those already.
vzString UpperCase(const vzString& text) {
    vzString out = text;
    for (char16_t& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return out;
}

// The characters after the last backslash and before the last dot.
vzString BaseName(const vzString& path) {
    const size_t slash = path.rfind(u'\\');
    const size_t start = slash == vzString::npos ? 0 : slash + 1;
    size_t end = path.rfind(u'.');
    // A dot that lies before the last backslash belongs to a folder and is no extension:
    // "Scripts\v1.2\race" gives "race", while "Scripts\race.vzScript" drops its extension and
    // gives "race" too.
    if (end == vzString::npos || end < start) end = path.size();
    return path.substr(start, end - start);
}

}  // namespace

// -- vzGame -------------------------------------------------------------------------------------

vzGame::vzGame() {
    VZ_ON(msg::vzGameReset, OnGameReset);
    VZ_ON(msg::vzUpdate, OnUpdate);
    VZ_ON(msg::vzRender, OnRender);
    if (vzGameMLP* game = GameModule()) {
        if (game->camera != nullptr) {
            // An earlier game's camera goes first, so that the container does not end up with two
            // main cameras. The module and the world each keep a pointer, and both are set to the
            // new camera below.
            vzObject::Destroy(game->camera);
            game->camera = nullptr;
        }
        auto* camera = new vzEntityCamera;
        camera->mainCamera = 1;
        camera->testMode = game->testStart;
        game->camera = camera;
        game->container->Add(camera);
        game->world.camera = camera;
    }
    if (vzVideo* video = Engine().video) {
        mapMask = video->GetTexture(u"MapMask.VZT");
        mapMaskShader = video->CreateShader(u"vzSprite_MapMask.VZS");
        mapTexture = video->GetTexture(u"Map.VZT");
        mapShader = video->CreateShader(u"vzSprite_Map.VZS");
        // The shaders are attached only when a sprite renderer exists, and each is checked because
        // a shader may not have been created.
        if (Engine().spriteRenderer != nullptr) {
            if (mapMaskShader != nullptr) mapMaskShader->SetParent(Engine().spriteRenderer);
            if (mapShader != nullptr) mapShader->SetParent(Engine().spriteRenderer);
        }
        mapBorder = video->GetTexture(u"MapBorder.VZT");
        mapDot = video->GetTexture(u"MapDot.VZT");
    }
    // Handle 0 stands for no player when no player service is registered.
    player = PlayerService().makePlayer ? PlayerService().makePlayer() : 0;
    targetFade = 0.0f;
    bannerFont = Engine().defaultFont;
    bannerScale = 1.0f;
}

vzGame::~vzGame() {
    // Sounds are played with the address of this member as their owner, so the audio is told to
    // forget it while the member still exists.
    if (vzAudio* audio = Audio()) audio->ForgetOwner(&soundOwner);
    SafeDelete(mapMask);
    SafeDelete(mapTexture);
    SafeDelete(mapBorder);
    SafeDelete(mapDot);
    SafeDelete(mapMaskShader);
    SafeDelete(mapShader);
    if (vzGameMLP* game = GameModule()) {
        // The module's and the container's pointers are cleared only if they still name this
        // object; a game that has already taken its place stays registered.
        if (game->scriptGame == static_cast<vzObject*>(this)) game->scriptGame = nullptr;
        if (game->container != nullptr && game->container->defaultReceiver == this)
            game->container->defaultReceiver = nullptr;
    }
}

// The definitions are read before the restart, so that whatever the restart creates uses the new
// values.
void vzGame::ReloadAndRestart() {
    // The vehicle definitions ("Vehicles\*.VZC", without models).
    if (VehicleService().loadDefinitions) VehicleService().loadDefinitions(false);
    Restart();
}

// Replaces whatever is queued, so the new text shows at once. A key without a text still queues an
// empty message, and the sound is played either way.
void vzGame::ShowMessage(int32_t kind, int32_t key) {
    const vzString* text = vzLanguages::Instance().Get(key);
    messages.clear();
    messages.push_back(vzGameMessage{kind, text != nullptr ? *text : vzString()});
    messageTimer = kMessageTime;
    vzAudio* audio = Audio();
    if (audio == nullptr) return;
    vzString voice;
    FormatString(voice, "Audio\\%d.WAV", key);
    // The recording is found by its key: key 12 looks for "Audio\12.WAV". A voice that is still
    // playing is stopped first so that two do not overlap; a message without a recording gets the
    // beep.
    if (FileExists(voice)) {
        if (soundOwner.sound != nullptr) {
            soundOwner.sound->Stop();
            soundOwner.sound = nullptr;
        }
        audio->PlaySound2D(voice, EffectsVolume(), &soundOwner);
    } else {
        audio->PlaySound2D(u"MessageBeep.WAV", EffectsVolume(), &soundOwner);
    }
}

void vzGame::AddTargetMarker(float x, float y, float z, const vzColour& colour) {
    markers.push_back(vzTargetMarker{vzVec3{x, y, z}, colour});
}

// Leaves both outputs untouched when it returns false. The fade is returned as the alpha, so a
// marker on its way out is still reported, at its last position, until the fade reaches 0.
bool vzGame::GetObjective(vzVec3& position, vzColour& colour) const {
    if (targetFade == 0.0f) return false;
    position = targetPosition;
    colour = vzColour{targetColour.x, targetColour.y, targetColour.z, targetFade};
    return true;
}

void vzGame::OnGameReset(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < 1) return;
    const uint8_t reason = *static_cast<const uint8_t*>(payload);
    messages.clear();
    areas.clear();
    playerRecords.clear();
    // Reason 0 ends the game object itself; any other reason keeps it and only makes a new player.
    // LoadScript sends 1 for that, as it goes on using the object afterwards.
    if (reason == 0)
        vzObject::Destroy(this);
    else
        player = PlayerService().makePlayer ? PlayerService().makePlayer() : 0;
}

void vzGame::OnUpdate(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(float))) return;
    float dt;
    // Copied bytewise because a message payload need not be aligned for a float.
    std::memcpy(&dt, payload, sizeof(dt));
    // The centre message's timer runs down from 1 while it shows.
    if (!bannerText.empty() && std::isfinite(dt)) bannerScale = std::max(0.0f, bannerScale - dt);
    // Only the front message is timed. When it expires the next one gets kNextMessageTime, not the
    // kMessageTime a fresh message starts with.
    if (!messages.empty()) {
        messageTimer -= dt;
        if (messageTimer <= 0.0f) {
            messages.erase(messages.begin());
            messageTimer = kNextMessageTime;
        }
    }
    if (!markers.empty()) {
        vzGameMLP* game = GameModule();
        const vzVec3 eye = (game != nullptr && game->camera != nullptr) ? game->camera->Position() : vzVec3{};
        // Distances are compared squared, so this limit is 1.0e7 units. If every marker is farther
        // away, none is chosen and the fade-out at the end runs as if there were no markers.
        float best = 1.0e14f;
        const vzTargetMarker* nearest = nullptr;
        for (const vzTargetMarker& marker : markers) {
            const float d = (marker.position - eye).LengthSquared();
            if (d < best) {
                best = d;
                nearest = &marker;
            }
        }
        if (nearest != nullptr) {
            const vzColour& c = nearest->colour;
            // A change of colour is never abrupt: the old marker fades out at its old position,
            // and only at 0 is the new colour taken over. The position follows on the next update,
            // before the fade rises, so GetObjective never pairs the new colour with the old
            // place. Between markers of the same colour the position jumps at once.
            if (c.r != targetColour.x || c.g != targetColour.y || c.b != targetColour.z) {
                targetFade -= dt;
                if (targetFade <= 0.0f) {
                    targetColour = vzVec3{c.r, c.g, c.b};
                    targetFade = 0.0f;
                }
            } else {
                targetPosition = nearest->position;
                // Rises at the marker's own alpha per second, so the full value takes one second
                // whatever it is: with alpha 0.5 and a step of 0.1 the fade grows by 0.05. The
                // fade-out runs at 1 per second and takes half a second from there.
                targetFade = std::min(targetFade + c.a * dt, c.a);
            }
            return;
        }
    }
    // Reached only when no marker was chosen. Position and colour are kept, so the last marker
    // fades where it stood.
    targetFade = std::max(targetFade - dt, 0.0f);
}

// Finds the next helper whose name begins with the searched text, and returns the index after it,
// which the caller passes back as `start` to get the following match. The rest of the name goes to
// `rest`: searching "gate" meets "GATE7" and gives "7". Returns -1 when there is none.
int32_t vzGame::FindMissionHelper(const vzString& searched, vzString& rest, vzVec3& point, vzVec3& second,
                                  vzVec3& direction, int32_t start) const {
    // Only the searched text is upper-cased; a helper name with small letters in the compared part
    // does not match.
    const vzString upper = UpperCase(searched);
    vzWorld* world = GameWorld();
    if (world != nullptr) {
        const vzArray<vzMissionHelper>& helpers = world->missionHelpers;
        for (int32_t i = start < 0 ? 0 : start; i < helpers.Count(); ++i) {
            const vzMissionHelper& helper = helpers[i];
            if (helper.name.compare(0, upper.size(), upper) != 0 || helper.name.size() < upper.size()) continue;
            rest = helper.name.substr(upper.size());
            point = helper.point;
            second = helper.second;
            // Points from the second point towards the first: with second (0, 0, 0) and point (0,
            // 0, 10) it is (0, 0, 1).
            direction = helper.point - helper.second;
            direction.Normalize();
            return i + 1;
        }
    }
    // Usable defaults and the log line are given only to a search from the beginning. A continued
    // search that runs out is the normal end of a loop and leaves the outputs as they were.
    if (start == 0) {
        LogPrintLevel1("Cannot find missionhelper %s. Crash might result.", searched);
        rest = searched;
        point = vzVec3{};
        second = vzVec3{};
        direction = vzVec3{0.0f, 0.0f, 1.0f};
    }
    return -1;
}

// -- vzScriptGame -------------------------------------------------------------------------------

vzScriptGame::vzScriptGame(const vzString& path) {
    VZ_ON(msg::vzRespawnMessage, OnRespawnMessage);
    scriptName = path;
    scriptPath = path;
    restartPath = path;
    vzGameMLP* game = GameModule();
    if (game == nullptr) return;
    if (game->testStart) {
        // Captures this object and is only valid while it lives, as is PCPATH below.
        commands_.push_back(std::make_unique<vzGameCommand>(u"LOADSCRIPT", [this](const vzString& name) {
            vzString file;
            FormatString(file, "Scripts\\%s.vzScript", name);
            LoadScript(file);
            Start();
        }));
        commands_.push_back(std::make_unique<vzGameCommand>(u"PCPATH", [this](const vzString& name) {
            PlayerEntities().clear();
            // The race test is prepared before the script loads and started after it; its own
            // start takes the place of Start(), so the script's roots are not triggered by this
            // command.
            if (RaceTestService().prepare) RaceTestService().prepare();
            vzString file;
            FormatString(file, "Scripts\\%s.vzScript", name);
            LoadScript(file);
            if (RaceTestService().start) RaceTestService().start();
        }));
    }
    // The captured pointer refers to a string literal, which lasts as long as the program, so the
    // command may keep it.
    for (const char16_t* weapon : {u"AIRSTRIKE", u"MISSILE", u"ROCKET", u"MINE", u"FLAMER", u"MINIGUN", u"ROCK"}) {
        // The weapon goes to the local player's car; without one the command does nothing.
        commands_.push_back(std::make_unique<vzGameCommand>(weapon, [weapon](const vzString&) {
            if (WeaponCommandService().give) WeaponCommandService().give(weapon);
        }));
    }
    for (auto& command : commands_) game->AddCommand(command.get());
}

vzScriptGame::~vzScriptGame() {
    // The module holds raw pointers to these commands. This body runs before the members are
    // destroyed, so each command is unregistered while it still exists; one without an owner has
    // nothing to leave.
    for (auto& command : commands_)
        if (command->owner != nullptr) command->owner->RemoveCommand(command.get());
}

void vzScriptGame::LoadScript(const vzString& path) {
    scriptName = BaseName(path);
    restartPath = path;
    vzGameMLP* game = GameModule();
    if (game != nullptr && game->container != nullptr) {
        // Both broadcasts come before the new script is read, so that they clear the old objects
        // and do not reach the triggers it is about to create.
        uint8_t reason = 1;
        game->container->Broadcast(msg::vzGameReset.id, &reason, 1, 0);
        uint8_t unused = 0;
        game->container->Broadcast(msg::vzTriggerDestroy.id, &unused, 1, 0);
    }
    roots.clear();
    racers.clear();
    vzScriptService& service = ScriptService();
    // A missing file leaves the lists empty, and Start then triggers no roots.
    if (game != nullptr && game->container != nullptr && service.readScript && FileExists(path))
        service.readScript(game->container.get(), path, roots);
}

void vzScriptGame::Start() {
    vzGameMLP* game = GameModule();
    if (game == nullptr || game->container == nullptr) return;
    if (game->RunsScripts()) {
        // Roots are kept as handles and looked up one at a time, because triggering one may remove
        // another; a dead handle is skipped. Activator 0 means that no entity set the trigger off.
        for (int32_t handle : roots) {
            vzObject* root = game->container->Find(handle);
            if (root == nullptr) continue;
            int32_t activator = 0;
            root->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
        }
        uint8_t unused = 0;
        game->container->Broadcast(msg::vzTriggerPreCache.id, &unused, 1, 0);
    }
    if (game->netClientRouter != nullptr) game->netClientRouter->idCounter = static_cast<int32_t>(0x80000000u);
    // A machine that joined makes its own objects (effects, players, drivers) under handles the
    // host never hands out: from the host's next handle on they would take the handles of the
    // cars the host makes later, and either would fail to join the container.
    if (game->IsNetworkClient() && !game->IsNetworkHost())
        game->container->idCounter = static_cast<int32_t>(0x80000000u);
}

void vzScriptGame::RequestRespawn(vzObject* entity) {
    vzGameMLP* game = GameModule();
    if (entity == nullptr || game == nullptr) return;
    int32_t handle = entity->id;
    // The machine that runs the scripts handles the message directly with flags 0, which skips the
    // ownership check. Another machine sends it to the host, and without a client router the
    // request is dropped.
    if (game->RunsScripts()) {
        HandleMessage(msg::vzRespawnMessage.id, &handle, sizeof(handle), 0);
    } else if (game->netClientRouter != nullptr) {
        uint8_t wire[4];
        // Lowest byte first, the order in which OnRespawnMessage puts the handle together:
        // 0x01020304 travels as 04 03 02 01.
        WriteInt32LE(wire, handle);
        game->netClientRouter->Send(id, msg::vzRespawnMessage.id, wire, sizeof(wire));
    }
}

void vzScriptGame::OnRespawnMessage(void* payload, int32_t size, uint32_t flags) {
    // The handle may come from a peer: a short payload, a dead handle or an entity that is not a
    // car is ignored, and a peer (its id as flags) respawns only the car it owns.
    if (payload == nullptr || size < 4 || scene == nullptr) return;
    const uint8_t* bytes = static_cast<const uint8_t*>(payload);
    const int32_t handle =
        static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                             static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    if (handle == 0) return;
    vzObject* car = scene->Find(handle);
    if (car == nullptr || !IsCarClass(car->GetClassId())) return;
    vzRespawnService& service = RespawnService();
    // Flags 0 marks a local request. For a peer the owner must be known and match, so without an
    // ownership service its request is refused.
    if (flags != 0 && (!service.ownerPeer || service.ownerPeer(car) != static_cast<int32_t>(flags))) return;
    if (!service.nearestPathNode || !service.respawnDriver) return;
    vzVec3 nodePosition;
    // A graph whose nodes all lack links has no nearest node: no respawn rather than node -1.
    if (service.nearestPathNode(car, nodePosition) < 0) return;
    // The driver is placed at the nearest path node with the identity rotation, and the count goes
    // up only when the respawn succeeded.
    if (service.respawnDriver(car, nodePosition, vzQuat{0.0f, 0.0f, 0.0f, 1.0f})) ++respawns;
}
