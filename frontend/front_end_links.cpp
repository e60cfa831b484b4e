#include "frontend/front_end_links.h"

#include "engine/main/engine.h"
#include "engine/menu/menu_page.h"
#include "engine/net/net_server.h"
#include "frontend/front_end.h"
#include "frontend/high_score.h"
#include "frontend/lobby.h"
#include "frontend/mp_screen.h"
#include "frontend/online_scores.h"
#include "frontend/select_menu.h"
#include "game/modes/race_services.h"
#include "game/modes/rush_nodes.h"
#include "game/world/game_mlp.h"
#include "game/world/program_links.h"
#include "settings/profile.h"

void InstallFrontEndLinks() {
    // The game's way to the menus, the two display modes and, after a network game, its lobby.
    vzGameFrontEnd& game = GameFrontEnd();
    game.setGameActive = SetGameActive;
    game.mainMenu = [] { return static_cast<vzMLP*>(GetMainMenu()); };
    game.applyMenuDisplayMode = ApplyMenuDisplayMode;
    game.applyGameDisplayMode = ApplyGameDisplayMode;
    game.returnToLobby = ReturnToLobby;

    // The end of a mission: the screens it goes on to and the taxi score screens it shows.
    vzRushEndScreens& screens = RushEndScreens();
    screens.credits = [] {
        if (vzGameMLP* game = GameModule(); game != nullptr && game->netServer != nullptr) game->netServer->Stop();
        if (vzMenuPage* credits = GetCreditsPage()) Engine().PushModule(credits, true);
    };
    screens.storyMenu = [] { Engine().PushModule(new vzSelectMenuModule(0), true); };
    screens.multiplayerScreen = [] {
        if (vzMPScreen* screen = MultiplayerScreen()) Engine().SetModule(screen, true);
    };
    screens.setGameActive = [](bool active) { SetGameActive(active); };
    screens.enableSelectEntry = [] { SetSelectEntryEnabled(true); };
    screens.startedFromNewGame = [] { return StartedFromNewGame != 0; };
    // The taxi score screens (they need the driver for their pictures).
    screens.makeScores = [](bool network) -> vzObject* {
        if (Engine().video == nullptr) return nullptr;
        if (network) return new vzMPTaxiHighScores;
        return new vzTaxiHighScores;
    };
    screens.showScores = [](vzObject* screen, const vzRushEndGame& node, bool network) {
        if (auto* table = dynamic_cast<vzMPTaxiHighScores*>(screen); table != nullptr && network) {
            table->results = node.networkScores;
            table->Show();
        } else if (auto* story = dynamic_cast<vzTaxiHighScores*>(screen); story != nullptr && !network) {
            story->entries.clear();
            for (const vzScoreEntry& entry : node.storyScores.entries) {
                vzTaxiScoreEntry row;
                static_cast<vzScoreEntry&>(row) = entry;
                row.PenaltyApplies = node.finishedDead;
                story->entries.push_back(row);
            }
            story->playerName = node.shownPlayer;
            story->uploadScore = node.shownMoney;
            story->levelId = node.shownRespected;
            story->Show();
        }
    };
    screens.scoresDone = [](vzObject* screen) {
        if (auto* table = dynamic_cast<vzMPTaxiHighScores*>(screen)) return table->done != 0;
        if (auto* story = dynamic_cast<vzTaxiHighScores*>(screen)) return story->done != 0;
        return false;
    };

    // The finish node's high-score panel.
    vzScorePanelService& panels = ScorePanelService();
    panels.create = [] { return static_cast<vzObject*>(new vzNewHighScore); };
    panels.prepare = [](vzObject* panel, const vzString& player, int32_t scoresIndex) {
        static_cast<vzNewHighScore*>(panel)->playerName = player;
        static_cast<vzNewHighScore*>(panel)->scoresIndex = scoresIndex;
    };
    panels.show = [](vzObject* panel) { static_cast<vzNewHighScore*>(panel)->Refresh(); };
    panels.showing = [](vzObject* panel) { return static_cast<vzNewHighScore*>(panel)->showing != 0; };
    panels.saveProfile = [] { Profile().Save(); };

    // The end of the story: a fresh profile and the credits page.
    FlowHooks().endStory = [] {
        Profile().ResetForNewGame();
        if (vzMenuPage* credits = GetCreditsPage()) Engine().PushModule(credits, true);
    };

    // Every effect sound follows the effects volume, every music node's track the music volume.
    EffectSoundGroup() = &GameSoundGroup();
    ScriptMusicGroup() = &MusicGroup();
}
