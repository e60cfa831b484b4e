// The end of a mission: the end action and its network twin, the scores of the story and of a
// network game, the profile's booking, the game-over script and the next screen.
#include <algorithm>
#include <cstring>

#include "engine/input/input.h"
#include "engine/main/engine.h"
#include "engine/net/net_frame.h"
#include "engine/net/net_router.h"
#include "settings/profile.h"
#include "game/drivers/driver.h"
#include "game/drivers/player.h"
#include "game/modes/checkpoint.h"
#include "game/modes/rush_nodes.h"
#include "game/vehicles/car.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/entity_camera.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"

namespace {

// The camera looks at the player's car from outside while the scores show.
constexpr int32_t kScoresCameraMode = 9;
// ShowScores leaves a camera already in this mode as it is and only points it at the car.
constexpr int32_t kFreeCameraMode = 16;

// The three values are what the ranking in InsertByScore is built on. A car without a definition
// keeps the entry's default car name.
vzScoreEntry EntryOf(const vzCar& car) {
    vzScoreEntry entry;
    entry.PlayerName = car.nameTag;
    if (car.definition != nullptr) entry.CarName = RaceText(car.definition->nameKey);
    entry.ValueA = static_cast<float>(car.cash);
    entry.ValueB = car.damageShown;
    entry.ValueC = car.fuelUsed;
    return entry;
}

}  // namespace

uint8_t& EndSequence() {
    static uint8_t flag = 0;
    return flag;
}

void InsertByScore(vzScoreList& list, const vzScoreEntry& entry) {
    const float score = MultiplayerScoreKey(entry);
    // Starting at the end means an entry that beats nobody is appended. With keys 500, 300, 300 a
    // new 400 goes in at index 1, while a new 300 finds no lower key and goes last.
    int32_t at = list.Size();
    for (int32_t i = 0; i < list.Size(); ++i)
        if (MultiplayerScoreKey(list[i]) < score) {
            at = i;
            break;
        }
    list.Insert(at, entry);
}

vzRushEndGame::vzRushEndGame() {
    VZ_ON(msg::vzTriggerDestroy, OnRemoveFromGame);
    VZ_ON(msg::vzDeadSequence, OnDeadSequence);
    VZ_ON(msg::vzUserInput, OnUserInput);
    VZ_ON(msg::vzRushEndAction, OnEndAction);
    // The kind of screen is settled here, once, while ShowScores asks again whether this is a
    // network client when it fills the scores.
    vzGameMLP* game = GameModule();
    if (RushEndScreens().makeScores)
        scoreScreen = RushEndScreens().makeScores(game != nullptr && game->IsNetworkClient());
    // Trigger refuses to run while the flag is set, so one left over from an earlier mission has
    // to be cleared before this node can end its own.
    EndSequence() = 0;
}

vzRushEndGame::~vzRushEndGame() { DestroyScoreScreen(); }

void vzRushEndGame::DestroyScoreScreen() {
    // Both fields are emptied before anything is deleted, so a second call, such as the
    // destructor's after OnRemoveFromGame, finds null and returns.
    vzObject* screen = scoreScreen;
    const int32_t handle = scoreScreenHandle;
    scoreScreen = nullptr;
    scoreScreenHandle = 0;
    if (screen == nullptr) return;
    if (handle == 0) {
        delete screen;
        return;
    }
    // Shown: the screen lives in the game's scene, which may have deleted it already.
    vzGameMLP* game = GameModule();
    vzScene* container = game != nullptr ? game->container.get() : nullptr;
    // The pointer may dangle by now, so it is only compared and not followed until the scene
    // confirms it. The comparison also covers a handle that has passed to another object.
    if (container != nullptr && container->Find(handle) == screen) vzObject::Destroy(screen);
}

void vzRushEndGame::OnRemoveFromGame() {
    DestroyScoreScreen();
    OnDestroyMessage();
}

void vzRushEndGame::Trigger(int32_t) {
    if (!enabled || EndSequence() != 0) return;
    const int32_t action = showHighScores != 0 ? 0 : 1;
    // Set before the action goes out, because SendAction also runs it here: an end node reached
    // through the links GoOn fires must find the flag already set.
    EndSequence() = 1;
    // Only shown scores wait for a confirmation: a node that went on at once must not book again
    // at the next Enter.
    waiting = action == 0 ? 1 : 0;
    SendAction(action);
}

void vzRushEndGame::SendAction(int32_t action) {
    uint8_t wire[kRushEndActionBytes];
    WriteInt32LE(wire, action);
    vzGameMLP* game = GameModule();
    // Without a server router nothing is sent and the action runs on this machine alone.
    if (game != nullptr && game->netServerRouter != nullptr)
        game->netServerRouter->Send(id, msg::vzRushEndAction.id, wire, kRushEndActionBytes, 0);
    // The host runs the same handler as its clients, from the same bytes. The flags must be 0,
    // since OnEndAction drops anything else.
    HandleMessage(msg::vzRushEndAction.id, wire, kRushEndActionBytes, 0);
}

void vzRushEndGame::OnUserInput() {
    if (waiting == 0) return;
    // Either the screen's own report or one of the keys is enough, so a game without a score
    // screen can still be confirmed from the keyboard.
    bool confirmed = scoreScreen != nullptr && RushEndScreens().scoresDone && RushEndScreens().scoresDone(scoreScreen);
    if (vzInput* input = Engine().input)
        for (int32_t key : kConfirmKeys) confirmed = confirmed || input->WasPressed(key);
    if (!confirmed) return;
    // Cleared before the action is sent: GoOn adds the money each time it runs, so a second
    // confirmation would book it twice.
    waiting = 0;
    SendAction(1);
}

void vzRushEndGame::OnEndAction(void* payload, int32_t size, uint32_t flags) {
    // From this node itself or, on a client, from the host; never a peer's.
    if (flags != 0 || payload == nullptr || size < kRushEndActionBytes) return;
    const int32_t action = ReadInt32LE(static_cast<const uint8_t*>(payload));
    // Held for the whole action, because GoOn can load another script while this node's code is
    // still running. Actions other than 0 and 1 do nothing.
    vzScriptNesting nesting(scene);
    if (action == 0)
        ShowScores();
    else if (action == 1)
        GoOn();
}

void vzRushEndGame::OnDeadSequence(void* payload, int32_t size, uint32_t flags) {
    vzGameMLP* game = GameModule();
    if (flags != 0 || payload == nullptr || size < kDeadSequenceBytes || game == nullptr || !game->IsNetworkClient() ||
        scene == nullptr)
        return;
    const auto* bytes = static_cast<const uint8_t*>(payload);
    // The host's counter is taken over before the trigger message is handled, so handles given out
    // from here on continue from the host's number.
    scene->idCounter = ReadInt32LE(bytes);
    int32_t activator = ReadInt32LE(bytes + 4);
    HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
}

void vzRushEndGame::ShowScores() {
    vzGameMLP* game = GameModule();
    vzPlayer* local = LocalPlayer();
    vzCar* car = local != nullptr ? local->GetCar() : nullptr;
    if (car != nullptr) {
        if (vzDriver* driver = DriverOfCar(car)) {
            // The driver lets go of the car before it is destroyed. The car itself stays, as the
            // camera and the scores below still need it.
            driver->SetCar(nullptr);
            vzObject::Destroy(driver);
        }
        if (game != nullptr && game->camera != nullptr) {
            game->camera->target = car->id;
            if (game->camera->mode != kFreeCameraMode) game->camera->mode = kScoresCameraMode;
        }
    }
    const vzString mission = game != nullptr && game->scriptGame != nullptr ? game->scriptGame->scriptName : vzString();
    // The result is dropped: the call is only there so that the mission has a record. Without a
    // script game the name is empty.
    RaceRecords().FindOrAdd(mission);
    const bool network = game != nullptr && game->IsNetworkClient();
    if (network) {
        // Emptied first, so showing the scores again does not list each racer twice.
        networkScores.entries.clear();
        // The loop walks a copy of the racers, or an empty list without a script game. Racers
        // whose car is gone are left out.
        for (const vzRacerEntry& racer :
             game->scriptGame != nullptr ? game->scriptGame->racers : std::vector<vzRacerEntry>{})
            if (vzCar* racerCar = FindCar(scene, racer.car)) InsertByScore(networkScores, EntryOf(*racerCar));
    } else {
        storyScores.entries.clear();
        if (car != nullptr) {
            storyScores.PushBack(EntryOf(*car));
            // Either one at exactly zero counts. Without a car the flag keeps its earlier value.
            finishedDead = car->health == 0.0f || car->fuel == 0.0f ? 1 : 0;
        }
        const vzProfile& profile = Profile();
        shownPlayer = profile.playerName;
        // A preview: GoOn books the money later. With 1200 in the profile and 500 earned the
        // screen shows 1700 while the profile still holds 1200.
        shownMoney = static_cast<int32_t>(static_cast<float>(money) + profile.cash);
        shownRespected = profile.progress;
    }
    // The lists and shown values are filled in even when there is no screen to show them.
    if (scoreScreen == nullptr || !RushEndScreens().showScores) return;
    RushEndScreens().showScores(scoreScreen, *this, network);
    // The screen is added once. Its non-zero handle then tells DestroyScoreScreen that the scene
    // holds it, so it must not be deleted directly.
    if (scoreScreenHandle == 0 && scene != nullptr) {
        scene->Add(scoreScreen);
        scoreScreenHandle = scoreScreen->id;
    }
}

void vzRushEndGame::GoOn() {
    // A node with links hands over to them completely: no money, result or car is booked and no
    // screen is chosen.
    if (!links.empty()) {
        FireLinks();
        return;
    }
    vzGameMLP* game = GameModule();
    const bool network = game != nullptr && game->IsNetworkClient();
    vzProfile& profile = Profile();
    if (!network) {
        // The amount can be negative: 300 in the profile and -300 here leaves 0, which already
        // ends the story below.
        profile.cash += static_cast<float>(money);
        profile.Save();
        if (profile.cash <= 0.0f) {
            // The story is over.
            profile.ResetForNewGame();
            // Writes the reset profile over the balance saved a moment ago, so the file holds a
            // new game and not the spent one.
            profile.Save();
            if (game != nullptr && game->netServerRouter != nullptr && scene != nullptr) {
                uint8_t wire[kDeadSequenceBytes];
                // The counter is read and sent before the game-over script is loaded here, so
                // clients get its value from before that load.
                WriteInt32LE(wire, scene->idCounter);
                WriteInt32LE(wire + 4, 0);
                game->netServerRouter->Send(id, msg::vzDeadSequence.id, wire, kDeadSequenceBytes, 0);
            }
            if (game != nullptr && game->scriptGame != nullptr) {
                // This node and the old script live until the new one is read and started.
                vzScriptNesting hold(scene);
                game->scriptGame->LoadScript(u"Scripts\\GameOver.vzScript");
                game->scriptGame->Start();
            }
            // The respect, the cars and the choice of the next screen are all skipped once the
            // story is over.
            return;
        }
    }
    // Kept in a local because the else branch below sets the profile's flag, and the choice of
    // screen still needs the old value.
    const bool storyWasOn = profile.prologueDone != 0;
    if (storyWasOn) {
        // The size of the respect does not matter, only its sign: 5 records result 1 and raises
        // the progress by one, -5 records result 0 and leaves the progress alone, and 0 records
        // nothing.
        if (respect != 0 && !network) {
            vzMissionResult result;
            result.name = game != nullptr && game->scriptGame != nullptr ? game->scriptGame->scriptName : vzString();
            result.result = respect > 0 ? 1 : 0;
            profile.missionResults.push_back(result);
            if (respect > 0) ++profile.progress;
        }
    } else {
        profile.prologueDone = 1;
        if (RushEndScreens().enableSelectEntry) RushEndScreens().enableSelectEntry();
    }
    // Losses come before wins, so a car on both lists ends up owned, as a fresh entry. Names are
    // compared in upper case.
    for (const vzString& lost : carsLost) {
        const vzString name = lost.Upper();
        auto owned = std::find_if(profile.ownedCars.begin(), profile.ownedCars.end(),
                                  [&](const vzOwnedCar& c) { return c.name == name; });
        if (owned != profile.ownedCars.end()) profile.ownedCars.erase(owned);
    }
    for (const vzString& won : carsWon) {
        const vzString name = won.Upper();
        const bool owned = std::any_of(profile.ownedCars.begin(), profile.ownedCars.end(),
                                       [&](const vzOwnedCar& c) { return c.name == name; });
        if (owned) continue;
        profile.ownedCars.push_back(vzOwnedCar{name, 1.0f, 60.0f});
        // Only a newly gained car becomes the current one, and with several the last on the list
        // wins. A car already owned leaves the choice as it was.
        profile.carName = name;
    }
    // The save above holds only the money: the story flag, the result, the progress and the cars
    // reach the file here, so that a program ended on the next screen keeps what was booked.
    if (!network) profile.Save();
    const vzRushEndScreens& screens = RushEndScreens();
    // The order decides: the credits come before everything else, then the lobby for a network
    // client, and only then the story's own screens.
    if (endGame != 0) {
        if (screens.credits) screens.credits();
    } else if (network) {
        if (GameFrontEnd().returnToLobby) GameFrontEnd().returnToLobby();
    } else if (storyWasOn || (screens.startedFromNewGame && screens.startedFromNewGame())) {
        if (screens.storyMenu) screens.storyMenu();
    } else {
        if (screens.multiplayerScreen) screens.multiplayerScreen();
    }
    // Reached whichever screen was chosen, even if its hook is unset, but not after links or the
    // game-over script.
    if (screens.setGameActive) screens.setGameActive(false);
}

// LoadFields reads in exactly this order. The two flags stay last because older dumps end before
// them.
void vzRushEndGame::SaveFields(vzSerialWriter& w) {
    w.WriteInt(respect);
    w.WriteInt(money);
    w.WriteInt(contacts);
    w.WriteInt(static_cast<int32_t>(carsWon.size()));
    for (const vzString& car : carsWon) w.WriteString(car);
    w.WriteInt(static_cast<int32_t>(carsLost.size()));
    for (const vzString& car : carsLost) w.WriteString(car);
    w.WriteByte(showHighScores);
    w.WriteByte(endGame);
}

void vzRushEndGame::LoadFields(vzSerialReader& r) {
    respect = r.ReadInt();
    money = r.ReadInt();
    contacts = r.ReadInt();
    // Each name takes at least its 4-byte length: a count beyond the rest stops the dump.
    for (std::vector<vzString>* list : {&carsWon, &carsLost}) {
        // Loading replaces the names a node already holds instead of adding to them.
        list->clear();
        const int32_t count = r.ReadCount(4);
        for (int32_t i = 0; i < count; ++i) list->push_back(r.ReadString());
    }
    // Dumps of version 36 or lower lack both bytes, so the fields keep their values, by default
    // scores shown and no end of the game.
    if (r.dataVersion > kFlagsVersion) {
        showHighScores = r.ReadByte();
        endGame = r.ReadByte();
    }
}
