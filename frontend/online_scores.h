// The taxi game's score screens, shown over the running game when a taxi game ends: a
// full-screen picture, a table of results and a back button, drawn in the last render pass (31).
// Like the race's high-score panel they are not modules: their receivers sit in the game's scene
// and drive their widgets from the game's vzUserInput, vzUpdate and vzRender once Show has run.
// The back button sets `done`, which the game-over node reads.
//
// vzMPTaxiHighScores ("MPScores.VZT") lists every player of a network game by final value (cash
// less the penalty of damage and fuel used), highest first; equal values keep their arrival order.
//
// vzTaxiHighScores ("SPScores.VZT") shows the player's own result and takes part in the online
// table of the lobby and score web server (LobbyServer(), http_client.h): Show starts an upload
// thread that connects, posts the score ("/Game_Kelvo_AddScore.php") and only then sets the
// connected event; the main thread polls the replies once the event was seen, asks for the
// level's table ("/Game_Kelvo_GetScore.php") the frame after "AS_OK" and appends one row per
// "GS_OK name score" line (at most kMaxOnlineRows; the score follows the name's last blank, so
// names with blanks read whole). The two threads never use the connection at the same time, and
// the destructor waits for the upload thread before the client goes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/string.h"
#include "engine/net/http_client.h"
#include "frontend/panel.h"
#include "game/modes/score_records.h"

class vzEvent;
class vzTexture;
class vzThread;

namespace names {
VZ_REGNAME(vzTaxiHighScores);
VZ_REGNAME(vzMPTaxiHighScores);
}  // namespace names

// The render pass the screens draw in.
constexpr int32_t kTaxiScoresPass = 31;
// The game id the score requests carry.
constexpr int32_t kTaxiScoresGameId = 6710075;

// A player's result in the single-player table; the penalty counts only when PenaltyApplies.
struct vzTaxiScoreEntry : vzScoreEntry {
    uint8_t PenaltyApplies = 0;
};

// ValueA - (250 ValueB + 2 ValueC).
float TaxiFinalValue(const vzScoreEntry& entry);
// As above, the penalty only when the entry says it applies.
float TaxiFinalValue(const vzTaxiScoreEntry& entry);

struct vzOnlineScore {
    vzString name;
    int32_t score = 0;
};
// A "GS_OK" value: the name before the last blank (space or tab) and the decimal score after it;
// without a blank the whole text is the name and the score 0. Line ends are dropped and the name
// is cut to kMaxOnlineName characters.
constexpr size_t kMaxOnlineName = 64;
vzOnlineScore ParseOnlineScore(const vzByteBlock& value);
// Form encoding of a field value: letters, digits and "-_.~" stay, a blank becomes '+', every
// other byte of the narrow text "%XX".
vzString FormEncode(const vzString& text);

class vzMPTaxiHighScores : public vzNewPanel {
    VZ_CLASS(vzMPTaxiHighScores, vzNewPanel, names::vzMPTaxiHighScores)

public:
    vzMPTaxiHighScores();
    ~vzMPTaxiHighScores() override;

    // Inserts the entry before the first one whose final value is smaller.
    void AddResult(const vzScoreEntry& entry);
    void Show();
    void OnItemClicked(void* payload, int32_t size, uint32_t flags);
    void OnUserInput();
    void OnUpdate(void* payload, int32_t size, uint32_t flags);
    void OnRender(void* payload, int32_t size, uint32_t flags);

    vzTexture* background = nullptr;
    vzTexture* cursor = nullptr;
    vzButton backButton;
    vzWidgetStack stack;
    uint8_t shown = 0;
    uint8_t done = 0;
    vzScoreList results;
};

class vzTaxiHighScores : public vzNewPanel {
    VZ_CLASS(vzTaxiHighScores, vzNewPanel, names::vzTaxiHighScores)

public:
    // Rows of the online table kept at most (a server may send any number).
    static constexpr size_t kMaxOnlineRows = 100;
    static constexpr float kUploadPriority = 0.5f;
    static constexpr float kStartSleep = 0.1f;

    vzTaxiHighScores();
    ~vzTaxiHighScores() override;

    void Show();
    void OnItemClicked(void* payload, int32_t size, uint32_t flags);
    void OnUserInput();
    void OnUpdate(void* payload, int32_t size, uint32_t flags);
    void OnRender(void* payload, int32_t size, uint32_t flags);

    // The upload (on the upload thread): connect, post the score, then set the event.
    void UploadScore();
    void RequestScores();
    void OnReply(const vzString& code, const vzByteBlock& value);
    // The body of the upload request.
    vzString UploadBody() const;
    // The index of the online row drawn pulsing: the first with the player's name and score;
    // -1 when none matches.
    int32_t HighlightedRow() const;
    // Whether the main thread reads replies now (the event was seen).
    bool Connected() const { return connected != 0; }

    class Client : public vzHttpClient {
    public:
        explicit Client(vzTaxiHighScores& owner) : owner_(owner) {}
        void OnReply(const vzString& code, vzByteBlock value) override { owner_.OnReply(code, value); }

    private:
        vzTaxiHighScores& owner_;
    };

    Client http{*this};
    vzTexture* background = nullptr;
    vzTexture* cursor = nullptr;
    vzButton backButton;
    vzWidgetStack stack;
    vzThread* uploadThread = nullptr;
    std::unique_ptr<vzEvent> connectedEvent;
    float elapsed = 0.0f;
    uint8_t scoresRequested = 0;
    uint8_t shown = 0;
    uint8_t done = 0;
    uint8_t connected = 0;
    vzString playerName;
    int32_t uploadScore = 0;
    std::vector<vzOnlineScore> onlineScores;
    std::vector<vzTaxiScoreEntry> entries;
    int32_t levelId = 0;

private:
    void JoinUpload();
};
