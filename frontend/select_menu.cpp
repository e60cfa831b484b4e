// The select menu: its module, the panel with the back button and the car section, the mission
// page read from the mission files, and the single-player start with its opponents.
#include "frontend/select_menu.h"

#include <algorithm>
#include <cmath>

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/core/rand.h"
#include "engine/main/engine.h"
#include "engine/render/texture.h"
#include "engine/render/video.h"
#include "engine/ui/sprite_renderer.h"
#include "frontend/lobby.h"
#include "frontend/mp_screen.h"
#include "frontend/front_end.h"
#include "settings/profile.h"
#include "game/modes/rush_nodes.h"
#include "game/script/core_nodes.h"
#include "game/script/script_loader.h"
#include "game/world/game_mlp.h"
#include "game/world/sky.h"

namespace {

// The map every story mission plays on.
constexpr const char16_t* kWorldFile = u"Maps\\World.VZW";
// The number of AI opponents of a story start.
constexpr int32_t kOpponents = 3;

// A scene that only holds the roots of a mission file while its start node is read.
class ScratchScene : public vzScene {
public:
    // Ids count up from 1 in each scratch scene, apart from the ids of the game's own container.
    ScratchScene() { idCounter = 1; }
    // Takes the first object again and again instead of iterating, because each deletion changes
    // the map being walked.
    ~ScratchScene() override {
        while (!Objects().empty()) Delete(Objects().begin()->second);
    }
    int32_t NewId() override { return idCounter++; }
};

// The console command CAR empties the profile's list of owned cars; its argument is ignored. It is
// registered only as long as the select menu module lives.
class CarCommand : public vzConsoleCommand {
public:
    CarCommand() : vzConsoleCommand(u"CAR") {}
    void Execute(const vzString&) override { Profile().ClearOwnedCars(); }
};

}  // namespace

vzSelectMenuServices& SelectMenuServices() {
    static vzSelectMenuServices services;
    return services;
}

std::vector<vzPlayerChoice>& SelectMenuPlayers() {
    static std::vector<vzPlayerChoice> players;
    return players;
}

// The created parameters are remembered by id, not by pointer, and are deleted through the
// container. The id list is emptied even when there is no game or container, so stale ids are not
// used on a later container.
void DropPlayerParameters() {
    vzGameMLP* game = GameModule();
    if (game != nullptr && game->container != nullptr)
        for (int32_t id : PlayerParameterIds()) game->container->DeleteById(id);
    PlayerParameterIds().clear();
}

// Replaces the whole set: the earlier parameters go first, so starting repeatedly does not pile up
// players.
void PutPlayerParameters(const std::vector<vzPlayerChoice>& players) {
    DropPlayerParameters();
    vzGameMLP* game = GameModule();
    if (game == nullptr || game->container == nullptr) return;
    for (const vzPlayerChoice& choice : players) {
        auto* parameter = new vzRushCreatePlayerParameter;
        parameter->name = choice.parameterName;
        parameter->playerName = choice.playerName;
        parameter->driverName = choice.driverName;
        parameter->vehicleName = choice.carName;
        parameter->colour = choice.skin;
        parameter->automaticGearbox = choice.option;
        // Only an owned car brings its own condition and fuel; for any other car the node keeps
        // the values it was constructed with.
        if (choice.owned != 0) {
            parameter->handicap = choice.ownedCondition;
            parameter->fuel = choice.ownedFuel;
        }
        parameter->computer = choice.ai;
        parameter->local = choice.local;
        parameter->ownerPeer = choice.ownerPeer;
        parameter->AddToScene(game->container.get());
        // A parameter without a scene was not taken in, so it still belongs to this function and
        // is deleted here. Only ids of parameters that are in the container reach the list.
        if (parameter->scene == nullptr) {
            delete parameter;
            continue;
        }
        PlayerParameterIds().push_back(parameter->id);
    }
}

// -- Opponents ----------------------------------------------------------------------------------

std::vector<vzOpponentCandidate> OpponentCandidates(int32_t rule, int32_t playerDef, int32_t playerSkin) {
    const std::vector<std::unique_ptr<vzVehicleDef>>& defs = VehicleDefs();
    std::vector<vzOpponentCandidate> out;
    // A car index out of range, negative included, gives an empty list, and StartSinglePlayer then
    // starts without AI players.
    if (playerDef < 0 || playerDef >= static_cast<int32_t>(defs.size())) return out;
    const vzVehicleDef& player = *defs[static_cast<size_t>(playerDef)];
    const int32_t playerSkins = CarSkinCount(player);
    auto allSkins = [&](int32_t d) {
        for (int32_t s = 0; s < CarSkinCount(*defs[static_cast<size_t>(d)]); ++s) out.push_back({d, s});
    };
    // The player's own car in the other skins: with four skins and the player in skin 1, the
    // candidates are 0, 2 and 3. A car with a single skin gives none.
    auto rule0 = [&] {
        if (playerSkins == 1) return;
        for (int32_t s = 0; s < playerSkins; ++s)
            if (s != playerSkin) out.push_back({playerDef, s});
    };
    // Every skin of the other cars in the player's class. When the player's car is alone in its
    // class, the other skins of that car are used instead.
    auto rule2 = [&] {
        for (int32_t d = 0; d < static_cast<int32_t>(defs.size()); ++d)
            if (d != playerDef && defs[static_cast<size_t>(d)]->carClass == player.carClass) allSkins(d);
        if (out.empty()) rule0();
    };
    switch (rule) {
    case 0: rule0(); break;
    // Exactly the player's car and skin as the single candidate, so all opponents look the same.
    // The clamp keeps a stored skin number within the skins the car has.
    case 1: out.push_back({playerDef, std::clamp(playerSkin, 0, playerSkins - 1)}); break;
    case 2: rule2(); break;
    // Every skin of the cars in a higher class. For a player already in the top class this falls
    // back to rule 2, and from there possibly to rule 0.
    case 3:
        for (int32_t d = 0; d < static_cast<int32_t>(defs.size()); ++d)
            if (defs[static_cast<size_t>(d)]->carClass > player.carClass) allSkins(d);
        if (out.empty()) rule2();
        break;
    default: break;
    }
    return out;
}

// -- Mission page -------------------------------------------------------------------------------

vzMissionPage::vzMissionPage(vzNewSelectMenu* menu, bool multiplayer) : owner(menu) {
    groups.emplace_back();
    vzMissionGroup& group = groups.back();
    group.panel = std::make_unique<vzNewPanel>();
    vzNewPanel& panel = *group.panel;
    panel.border = 0;
    panel.SetPosition(x, y);
    vzString picture;
    FormatString(picture, "Menu_%s.VZT", Profile().characterName);
    panel.sprite.LoadTexture(picture);
    if (vzTexture* t = panel.sprite.GetTexture())
        panel.SetSize(t->GetWidth(), t->GetHeight());
    else
        panel.SetSize(0.0f, 0.0f);
    panel.SetOwner(owner);

    const vzString folder = multiplayer ? u"Scripts\\MP\\" : u"Scripts\\";
    const vzArray<vzString> files = FindFiles(multiplayer ? u"Scripts\\MP\\*.vzScript" : u"Scripts\\Mission*.vzScript");
    const int32_t progress = Profile().progress;
    for (int32_t i = 0; i < files.Count(); ++i) {
        group.missions.emplace_back();
        vzMissionRecord& record = group.missions.back();
        const vzString& file = files[i];
        // The loader is given the name without folder and extension: "Mission3.vzScript" has its
        // last dot at 8 and becomes "Mission3". A name without a dot, or with its only dot at the
        // start, is used whole.
        const int32_t dot = file.FindLastChar(u'.');
        const vzString base = dot > 0 ? file.Mid(0, dot) : file;
        // Each file gets a scene of its own, which deletes the loaded nodes at the end of the
        // pass. Whatever the page needs later must therefore be copied into the record; no pointer
        // to a start node may be kept.
        ScratchScene scene;
        const std::vector<int32_t> roots = LoadScriptRoots(&scene, multiplayer ? vzString(u"MP\\" + base) : base);
        for (int32_t handle : roots) {
            // Roots of other types are passed over, and the first start trigger decides; later
            // ones in the same file are not read.
            auto* start = dynamic_cast<vzStartTrigger*>(scene.Find(handle));
            if (start == nullptr) continue;
            record.title = WidgetText(start->nameKey);
            record.description = WidgetText(start->descriptionKey);
            record.opponentRule = start->aiMode;
            // A mission whose node sets allowStart is open only when its position in the file list
            // equals the profile's progress: at progress 2 the third file is open and the others
            // with the flag are locked. Without the flag it is never locked here.
            record.locked = start->allowStart != 0 && i != progress ? 1 : 0;
            record.noOption = 0;
            for (int32_t k = 0; k < 4; ++k) {
                record.carHash[k] = MissionNameHash(start->forcedCar[k]);
                record.carSkin[k] = start->forcedColour[k];
            }
            break;
        }
        // Done for a file without a start trigger too, so record numbers stay equal to file
        // numbers, which the comparison with the progress relies on.
        record.scripts.push_back(folder + file);
    }
}

vzMissionGroup* vzMissionPage::CurrentGroup() {
    if (groupIndex < 0 || groupIndex >= static_cast<int32_t>(groups.size())) return nullptr;
    return &groups[static_cast<size_t>(groupIndex)];
}

// Wraps the progress into the list, so finishing the last mission leads back to the first: with 5
// missions, 7 gives 2. The second modulo handles negative values: -1 gives 4. Returns -1 without a
// valid group or without missions.
int32_t vzMissionPage::RecordIndexFor(int32_t progress) const {
    if (groupIndex < 0 || groupIndex >= static_cast<int32_t>(groups.size())) return -1;
    const auto count = static_cast<int32_t>(groups[static_cast<size_t>(groupIndex)].missions.size());
    if (count == 0) return -1;
    return ((progress % count) + count) % count;
}

// The result points into the group's own list, so it holds only as long as the page and that list
// stay unchanged.
const vzMissionRecord* vzMissionPage::RecordFor(int32_t progress) const {
    const int32_t index = RecordIndexFor(progress);
    if (index < 0) return nullptr;
    return &groups[static_cast<size_t>(groupIndex)].missions[static_cast<size_t>(index)];
}

void vzMissionPage::Reset() {
    x = 0.0f;
    y = 50.0f;
    slide = 0;
    ready = 1;
}

void vzMissionPage::Update(float frameTime) {
    if (slide == 0) {
        // Moves a share of the remaining distance each frame: 0.02 seconds cover a fifth of it.
        // The limit of 1 makes a long frame land on the target instead of overshooting it.
        x += (0.0f - x) * std::min(frameTime * 10.0f, 1.0f);
        y += (50.0f - y) * std::min(frameTime * 10.0f, 1.0f);
    } else {
        // A sliding page leaves to the left at 1500 units a second, so from x 0 it is past -500
        // after about a third of a second. Only then does the group change, while the old panel is
        // out of the way.
        x -= frameTime * 1500.0f;
        if (x < -500.0f) {
            // The last reachable group is bounded both by the menu's missionSettingC and by the
            // groups there are. With one group the bound is 0, and a slide ends on the same group.
            // A slide of 1 goes forward, any other nonzero value back.
            const int32_t last =
                std::min(owner != nullptr ? owner->missionSettingC : 0, static_cast<int32_t>(groups.size()) - 1);
            groupIndex = std::clamp(groupIndex + (slide == 1 ? 1 : -1), 0, std::max(last, 0));
            slide = 0;
            x = 0.0f;
        }
    }
    if (vzMissionGroup* group = CurrentGroup()) group->panel->SetPosition(x, y);
    ready = 1;
}

void vzMissionPage::HandleInput(vzWidgetContext& context) {
    if (vzMissionGroup* group = CurrentGroup()) group->panel->HandleInput(context);
}

void vzMissionPage::Render(vzWidgetContext& context) {
    if (vzMissionGroup* group = CurrentGroup()) group->panel->Render(context);
}

// -- Select menu panel --------------------------------------------------------------------------

vzNewSelectMenu::vzNewSelectMenu(bool multiplayer) {
    VZ_ON(msg::vzItemClicked, OnItemClicked);
    VZ_ON(msg::vzItemStateChanged, OnStateChanged);
    VZ_ON(msg::vzKeyDownMessage, OnKeyDown);
    VZ_ON(msg::vzItemDoubleClicked, OnDoubleClicked);
    // The car preview is lit by this sky.
    ReplaceWorldSky(new vzSky(u"Skies\\Orange1"));
    LoadSelectCarDefs();
    missionPage = std::make_unique<vzMissionPage>(this, multiplayer);
    sprite.LoadTexture(u"MS_background.vzt");

    backButton.label.SetFont(GameFontOfSize(20));
    backButton.label.SetText(WidgetText(kWidgetTextBack));
    backButton.sprite.SetColour(NamedColours[kColourBlack]);
    backButton.sprite.SetVisible(0);
    backButton.label.SetColour(NamedColours[kColourWhite]);
    backButton.placement.SetSize(200.0f, 30.0f);
    backButton.label.SetPosition({20.0f, 0.0f}, 30.0f);
    backButton.placement.SetPosition(backButtonX, backButtonY);
    // The button is a member of the menu; the child list only refers to it. Setting the menu as
    // its owner is what brings its clicks to OnItemClicked.
    AddItem(&backButton);
    backButton.SetOwner(this);

    singlePlayer = 1;
    isHost = 1;
    if (vzVideo* video = Engine().video) cursorTexture = video->GetTexture(u"Mouse.VZT");
    missionSettingA = 0;
    missionSettingB = static_cast<int32_t>(std::lround(Profile().cash));
    missionSettingC = 1;
}

// The section pointer only refers to one of the two sections, so it is cleared before they go.
// Sections and mission page were given a pointer to this menu and are therefore destroyed while
// its members still exist. The cursor texture belongs to the menu.
vzNewSelectMenu::~vzNewSelectMenu() {
    delete cursorTexture;
    section = nullptr;
    lobbySection.reset();
    soloSection.reset();
    missionPage.reset();
}

// Without the host role the mission panels are disabled and take no input. The flag is also kept
// on the page, and CreateSection hands it to a new lobby section.
void vzNewSelectMenu::SetHost(uint8_t on) {
    isHost = on;
    for (vzMissionGroup& group : missionPage->groups) group.panel->SetEnabledAll(on);
    missionPage->isHost = on;
}

void vzNewSelectMenu::CreateSection() {
    if (singlePlayer != 0) {
        // The old section's widgets leave the focus stack with it.
        if (soloSection != nullptr && stack != nullptr) stack->items = {this};
        // The old section is destroyed before the new one is constructed; a plain assignment would
        // build the new one while the old still existed.
        soloSection.reset();
        soloSection = std::make_unique<vzSoloCarSection>(this);
        soloSection->singlePlayer = 1;
        section = soloSection.get();
    } else {
        if (lobbySection != nullptr && stack != nullptr) stack->items = {this};
        lobbySection.reset();
        auto lobby = std::make_unique<vzNewCarMPSection>(this);
        lobby->isHost = isHost;
        missionPage->isHost = isHost;
        missionPage->singlePlayer = singlePlayer;
        const vzProfile& profile = Profile();
        lobby->SelectByName(profile.carName, profile.carVariant);
        lobby->nameField.SetText(profile.playerName);
        lobby->SetGameName(profile.lobbyText);
        lobby->SetOption(profile.carOption);
        // The plain pointer has to be taken before the move, which leaves the local one null.
        section = lobby.get();
        lobbySection = std::move(lobby);
        // The lobby has been filled from the profile above; the steps below use the solo section
        // and would fail here.
        return;
    }
    const vzProfile& profile = Profile();
    section->SelectByName(profile.carName, profile.carVariant);
    soloSection->nameField.SetText(profile.playerName);
    section->SetOption(profile.carOption);
}

// Puts the page and the section back to their starting state on each activation. In single player
// the module creates the section just before; otherwise there may be none yet, hence the check.
void vzNewSelectMenu::Refresh() {
    missionPage->groupIndex = 0;
    missionPage->slide = 0;
    missionPage->Reset();
    if (section != nullptr) {
        section->Enter();
        section->RefreshOption();
    }
    backButtonX = 540.0f;
    backButtonY = 10.0f;
    refreshed = 1;
}

void vzNewSelectMenu::Update(vzWidgetContext& context) {
    if (leaving != 0) return;
    const float dt = context.frameTime;
    if (section != nullptr) section->RefreshOption();
    // In single player and on the host these values come from the local profile each frame. A
    // lobby guest's values are left as they are.
    if (singlePlayer != 0 || isHost != 0) {
        missionSettingB = static_cast<int32_t>(std::lround(Profile().cash));
        missionSettingA = 0;
        missionSettingC = 1;
    }
    vzNewPanel::Update(context);
    FrontEndHoverTimer += dt;
    missionPage->Update(dt);
    if (section != nullptr) section->Update(dt);
    // Slides the button in from the right only: at x 640 a frame of 0.02 seconds moves it 18 units
    // to 622. At 540 or further left it is left alone.
    if (backButton.placement.x > 540.0f)
        backButton.placement.x += (540.0f - backButton.placement.x) * std::min(dt * 9.0f, 1.0f);
}

void vzNewSelectMenu::Render(vzWidgetContext& context) {
    // The drawing order is the stacking order: panel and back button, mission page, section, and
    // the mouse cursor last so that nothing covers it.
    vzNewPanel::Render(context);
    missionPage->Render(context);
    if (section != nullptr) section->Render(context);
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    if (cursorTexture != nullptr && sprites != nullptr && Engine().input != nullptr)
        sprites->DrawSpriteAt(cursorTexture, vzTexture::FullRect(*cursorTexture), widgetinput::Cursor(),
                              vzColour{1.0f, 1.0f, 1.0f, 1.0f}, SpriteShaderAlpha);
}

void vzNewSelectMenu::HandleInput(vzWidgetContext& context) {
    vzWidgetStack* s = context.stack;
    if (leaving != 0 || s == nullptr || s->Empty()) return;
    // The menu's own clip bounds its children's hit rectangles.
    ComputeClip();
    // The start button refuses clicks until the mission page is ready, matching the test in
    // StartSinglePlayer.
    if (singlePlayer != 0 && soloSection != nullptr) soloSection->startButton.refuse = missionPage->ready != 0 ? 0 : 1;
    if (widgetinput::Pressed(kKeyEscape)) {
        PlayFrontEndSound(u"click.wav");
        GoBack();
        return;
    }
    // Enter starts the game only when the menu is alone on the stack or the start button has the
    // focus, so confirming the text in a focused name field does not start a race.
    if ((widgetinput::Pressed(kWidgetKeyEnter) || widgetinput::Pressed(kWidgetKeyPadEnter)) && soloSection != nullptr &&
        section == soloSection.get() && (s->Size() == 1 || s->Top() == &soloSection->startButton)) {
        StartSinglePlayer(false);
    }
    // Walks a copy because a handler may change the child list. Unlike the base panel's walk it
    // also stops once a child, such as the back button, has made the menu leave.
    const std::vector<vzItem*> snapshot = children;
    for (vzItem* child : snapshot) {
        if (leaving != 0) break;
        if (std::find(children.begin(), children.end(), child) != children.end()) child->HandleInput(context);
    }
    if (leaving != 0) return;
    if (singlePlayer != 0 || isHost != 0) missionPage->HandleInput(context);
    if (section != nullptr) section->Input(context);
    // The arrows change the car, each with its click, only where they may: in single player not
    // while the name is being edited; in the lobby as its Input just decided (the set-up view
    // with neither name field being edited). A key that does nothing makes no sound.
    const bool carKeys =
        section != nullptr && (singlePlayer != 0 ? s->Top() != &section->nameField : section->holdCarKeys == 0);
    if (carKeys && section->chooser != nullptr && section->chooser->forced == -1) {
        if (widgetinput::Pressed(kWidgetKeyLeft)) {
            section->PreviousCar();
            PlayFrontEndSound(u"click.wav");
        }
        if (widgetinput::Pressed(kWidgetKeyRight)) {
            section->NextCar();
            PlayFrontEndSound(u"click.wav");
        }
    }
}

// The back button is tested first, then the lobby section may claim the click, and only ids it
// does not handle reach the buttons both kinds of section share. What remains can only be a skin
// button. The size is checked before the payload is read as an item id.
void vzNewSelectMenu::OnItemClicked(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzItemIdPayload))) return;
    const int32_t id = static_cast<const vzItemIdPayload*>(payload)->id;
    if (id == backButton.id) {
        GoBack();
        return;
    }
    if (section == nullptr) return;
    if (auto* lobby = dynamic_cast<vzNewCarMPSection*>(section); lobby != nullptr && lobby->HandleClick(id)) return;
    if (id == section->optionButton.id) {
        section->SetOption(section->optionOn != 0 ? 0 : 1);
    } else if (id == section->startButton.id) {
        if (singlePlayer != 0) StartSinglePlayer(true);
    } else if (id == section->previousButton.id) {
        section->PreviousCar();
    } else if (id == section->nextButton.id) {
        section->NextCar();
    } else {
        for (const vzCarEntry& entry : section->entries)
            for (size_t k = 0; k < entry.skinButtons.size(); ++k)
                if (entry.skinButtons[k]->id == id) {
                    // The position of the button within its entry is the skin number; the chosen
                    // car itself stays the same.
                    section->SelectCar(section->chooser->carIndex, static_cast<int32_t>(k));
                    return;
                }
    }
}

void vzNewSelectMenu::OnStateChanged(void* payload, int32_t size, uint32_t) {
    // Only the network lobby acts on state changes (its chat line, game name and player name).
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzItemStatePayload))) return;
    const auto* p = static_cast<const vzItemStatePayload*>(payload);
    if (auto* lobby = dynamic_cast<vzNewCarMPSection*>(section)) lobby->HandleStateChange(p->id, p->flag);
}

void vzNewSelectMenu::OnKeyDown(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzItemKeyPayload))) return;
    const auto* p = static_cast<const vzItemKeyPayload*>(payload);
    // Only an Escape reported under the menu's own id goes back; one raised by a child widget is
    // ignored here.
    if (p->key == kKeyEscape && p->id == vzItem::id) GoBack();
}

// The leaving flag is set first, as it stops Update and HandleInput from working on a menu that is
// being left. In the lobby, gone ensures that the multiplayer screen is pushed only once.
void vzNewSelectMenu::GoBack() {
    leaving = 1;
    // From the lobby back to the multiplayer screen; a client says it leaves first.
    if (auto* lobby = dynamic_cast<vzNewCarMPSection*>(section)) {
        lobby->Leave();
        if (lobby->gone == 0) Engine().PushModule(MultiplayerScreen(), true);
        lobby->gone = 1;
        return;
    }
    vzMLP* menu = SelectMenuServices().mainMenu ? SelectMenuServices().mainMenu() : nullptr;
    // The callback in the services comes first; the front end's main menu is the fallback when it
    // is unset or returns null.
    if (menu == nullptr && GameFrontEnd().mainMenu) menu = GameFrontEnd().mainMenu();
    if (menu != nullptr) Engine().PushModule(menu, true);
}

// Stores the choices of the section in the profile, builds the player list from the profile, puts
// the parameters into the game and starts it. The store has to come first, since everything after
// it reads the car, skin and name from there. With silent set neither sound is played.
bool vzNewSelectMenu::StartSinglePlayer(bool silent) {
    const vzMissionRecord* record = missionPage->RecordFor(Profile().progress);
    // No ready page, no mission to play or no section to read the choice from: refused.
    if (missionPage->ready == 0 || record == nullptr || record->scripts.empty() || soloSection == nullptr) {
        if (!silent) PlayFrontEndSound(u"false.wav");
        return false;
    }
    if (!silent) PlayFrontEndSound(u"Click.wav");
    vzProfile& profile = Profile();
    profile.playerName = soloSection->nameField.GetText();
    soloSection->StoreSelection(profile.carName, profile.carVariant);
    profile.carOption = soloSection->optionOn;

    // One of the mission's scripts at random. The test above has ruled out an empty list, which
    // would make this a division by zero.
    const vzString script = record->scripts[static_cast<size_t>(vzRand()) % record->scripts.size()];
    const uint8_t option = record->noOption != 0 ? 0 : profile.carOption;

    std::vector<vzPlayerChoice>& players = SelectMenuPlayers();
    players.clear();
    const int32_t playerDef = FindVehicleDef(profile.carName, false);
    const std::vector<vzOpponentCandidate> candidates =
        OpponentCandidates(record->opponentRule, playerDef, profile.carVariant);

    vzPlayerChoice player;
    player.parameterName = u"Player 1";
    player.playerName = profile.playerName;
    player.driverName = profile.characterName;
    player.option = option;
    player.carName = profile.carName;
    player.skin = profile.carVariant;
    // Owned cars are compared with the upper-case name, so their names must be kept in upper case
    // to be found. The first match supplies condition and fuel.
    const vzString upper = profile.carName.Upper();
    for (const vzOwnedCar& owned : profile.ownedCars) {
        if (owned.name != upper) continue;
        player.owned = 1;
        player.ownedCondition = owned.condition;
        player.ownedFuel = owned.fuel;
        break;
    }
    players.push_back(player);

    // Draws without replacement; the list is refilled once used up. With no candidates at all
    // the AI players are left out.
    std::vector<vzOpponentCandidate> pool = candidates;
    // With two candidates, the first two opponents use each once and the third repeats one after
    // the refill. The human is "Player 1", so opponent k becomes "Player k+1" with the name "AI
    // k": the first is "Player 2", "AI 1".
    for (int32_t k = 1; k <= kOpponents && !pool.empty(); ++k) {
        const size_t index = static_cast<size_t>(vzRand()) % pool.size();
        const vzOpponentCandidate drawn = pool[index];
        vzPlayerChoice ai;
        ai.parameterName = Format("Player %d", k + 1);
        ai.playerName = Format("AI %d", k);
        ai.driverName = u"AI";
        ai.carName = VehicleDefAt(drawn.definition)->name;
        ai.skin = drawn.skin;
        ai.ai = 1;
        players.push_back(ai);
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(index));
        if (pool.empty()) pool = candidates;
    }
    // The parameters must be in the game's container before the start below is called.
    PutPlayerParameters(players);
    if (SelectMenuServices().startGame)
        SelectMenuServices().startGame(kWorldFile, script);
    else
        StartGame(kWorldFile, script);
    return true;
}

// -- Module -------------------------------------------------------------------------------------

vzSelectMenuModule::vzSelectMenuModule(int32_t multiplayerFlag) : multiplayer(multiplayerFlag) {
    name = u"SelectMenu";
    if (vzGameMLP* game = GameModule(); game != nullptr && game->container != nullptr) game->container->idCounter = 3;
    // The parameter ids and the player list outlive the module, so leftovers of an earlier start
    // are removed here.
    DropPlayerParameters();
    SelectMenuPlayers().clear();
    menu = std::make_unique<vzNewSelectMenu>(multiplayer != 0);
    menu->stack = &stack;
    // The menu is the root of the focus stack. With an empty stack its input, update and panel
    // drawing would return at once.
    stack.Push(menu.get());
    // Begins in the state of a lobby host; Activate switches to single player when the module was
    // not made for multiplayer.
    menu->SetSinglePlayer(0);
    menu->SetHost(1);
    carCommand_ = std::make_unique<CarCommand>();
    AddCommand(carCommand_.get());
}

vzSelectMenuModule::~vzSelectMenuModule() {
    // The command is taken off the console before its object is freed with the members, so the
    // console keeps no dangling pointer. The menu goes next, while the stack it points to still
    // exists.
    RemoveCommand(carCommand_.get());
    menu.reset();
}

void vzSelectMenuModule::Input() {
    // Input and drawing get a frame time of 0; only Update passes the real one, so movement and
    // timers advance once per frame.
    vzWidgetContext context{&stack, 0.0f};
    menu->HandleInput(context);
}

void vzSelectMenuModule::Update() {
    vzWidgetContext context{&stack, Engine().frameTime};
    menu->Update(context);
}

void vzSelectMenuModule::Render() {
    vzWidgetContext context{&stack, 0.0f};
    menu->Render(context);
}

void vzSelectMenuModule::Activate() {
    if (multiplayer == 0) {
        menu->SetSinglePlayer(1);
        // Each activation builds a fresh section from the profile. It has to exist before Refresh,
        // which enters it.
        menu->CreateSection();
    }
    menu->Refresh();
    fade = 1.5f;
}

// The module frees itself when it is removed, so it must have been created with new and must not
// be touched after this call.
void vzSelectMenuModule::Removed() { delete this; }
