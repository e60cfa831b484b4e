// The taxi score screens: the network game's table, the single-player result with the online
// table, the web exchange and the reply parsing.
#include "frontend/online_scores.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/core/thread.h"
#include "engine/main/engine.h"
#include "engine/render/texture.h"
#include "engine/render/video.h"
#include "engine/ui/font.h"
#include "engine/ui/sprite_renderer.h"
#include "game/vehicles/car.h"
#include "game/world/game_mlp.h"
#include "game/world/world.h"

namespace {

// Language texts of the screens.
constexpr int32_t kHeaderTexts[6] = {99000, 99001, 99002, 99003, 99004, 99005};
// The single-player screen starts at index 2, so the first two positions serve the network table
// alone. The value columns have their own x positions in the render methods (284, 410, 534 and
// 684), so moving a header here does not move the values under it.
constexpr float kHeaderX[6] = {35.0f, 164.0f, 284.0f, 390.0f, 480.0f, 618.0f};
constexpr int32_t kCashText = 99012;
constexpr int32_t kDamageText = 99013;
constexpr int32_t kFuelText = 99014;
constexpr int32_t kFinalText = 99015;
constexpr int32_t kOnlineNameHeader = 99020;
constexpr int32_t kOnlineScoreHeader = 99021;
constexpr int32_t kOnlineScoreText = 99031;

// All positions are in the 800 by 600 space that DrawBackground sets. Result row r is drawn at 149
// + 28 r, so rows 0 to 3 start at 149, 177, 205 and 233, above the online header at 258.
constexpr float kHeaderY = 107.0f;
constexpr float kFirstRowY = 149.0f;
constexpr float kRowStep = 28.0f;
constexpr float kOnlineHeaderY = 258.0f;
constexpr float kFirstOnlineRowY = 300.0f;
constexpr float kOnlineNameX = 154.0f;
constexpr float kOnlineScoreX = 388.0f;

const char16_t kAddScorePath[] = u"/Game_Kelvo_AddScore.php";
const char16_t kGetScorePath[] = u"/Game_Kelvo_GetScore.php";

vzFont* ListFont() { return GameFontOfSize(15); }

// Leaves the text out when there is no renderer, no font or nothing to draw, so callers need no
// checks of their own. The position counts in the virtual size, so DrawBackground has to run
// earlier in the same pass.
void Text(const vzString& text, float x, float y, const vzColour& colour = ColourWhite) {
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    vzFont* font = ListFont();
    if (sprites == nullptr || font == nullptr || text.empty()) return;
    sprites->DrawTextAt(text, font, vzVec2{x, y}, colour, SpriteShaderAlpha, false);
}

// The language text itself is the format string, so the type of the value has to suit its
// placeholder. The result columns pass doubles, the online score an int32_t.
template <class T>
vzString Formatted(int32_t key, T value) {
    vzString out;
    FormatStringWide(out, WidgetText(key), value);
    return out;
}

// The back button of both screens: text 50000, its right part at x 725, top 20.
void BuildBackButton(vzNewPanel& panel, vzButton& button, vzWidgetStack& stack) {
    // Taking the button out first keeps it from being in the panel twice when Show runs again.
    panel.RemoveItem(&button);
    button.label.SetFont(GameFontOfSize(20));
    button.label.SetText(WidgetText(kWidgetTextBack));
    button.label.SetColour(NamedColours[kColourWhite]);
    // The position depends on the text width, so font and text are set before it. A label 60 wide
    // puts the button at x 665.
    button.placement.SetPosition(725.0f - button.label.TextWidth(), 20.0f);
    button.placement.SetSize(200.0f, 30.0f);
    button.sprite.SetColour(0.0f, 0.0f, 0.0f, 0.0f);
    button.sprite.SetVisible(0);
    button.label.SetPosition({20.0f, 0.0f}, 30.0f);
    button.SetOwner(&panel);
    panel.AddItem(&button);
    // The stack is rebuilt with the panel as its single entry, since the handlers pass it on in
    // each widget context and a repeated Show must not push the panel twice.
    stack.Clear();
    stack.Push(&panel);
    panel.sprite.SetVisible(0);
    panel.border = 0;
}

// A missing or too short payload counts as a frame of zero length, so the widgets still update but
// no time passes.
float PayloadFrameTime(void* payload, int32_t size) {
    return payload != nullptr && size >= static_cast<int32_t>(sizeof(float)) ? *static_cast<const float*>(payload)
                                                                             : 0.0f;
}

// The size is checked before the payload is read as render info. Without the pass test the screen
// would be drawn again in every pass that sends vzRender.
bool IsRenderPass(void* payload, int32_t size) {
    return payload != nullptr && size >= static_cast<int32_t>(sizeof(vzRenderInfo)) &&
           static_cast<const vzRenderInfo*>(payload)->pass == kTaxiScoresPass;
}

// The picture, the panel, then (after the caller's texts) the cursor.
void DrawBackground(vzTexture* background) {
    // The renderer is not checked here: both OnRender methods return early without one. The
    // virtual size set here stays in force for the panel and the texts until DrawCursor resets the
    // scale.
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    sprites->SetVirtualSize(800.0f, 600.0f);
    if (background != nullptr)
        sprites->DrawSpriteAt(background, vzTexture::FullRect(*background), vzVec2{0.0f, 0.0f}, ColourWhite,
                              SpriteShaderAlpha);
}

// Has to be the last drawing step, so that the cursor lies over the texts. The scale is reset even
// when there is no cursor or no input, because DrawBackground changed it in any case.
void DrawCursor(vzTexture* cursor) {
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    if (cursor != nullptr && Engine().input != nullptr)
        sprites->DrawSpriteAt(cursor, vzTexture::FullRect(*cursor), widgetinput::Cursor(), ColourWhite,
                              SpriteShaderAlpha);
    sprites->ResetScale();
}

// Entry point of the upload thread. The parameter is the screen that Show passed, which stays
// alive because its destructor joins the thread first.
uint32_t UploadProcedure(vzThread*, void* parameter) {
    static_cast<vzTaxiHighScores*>(parameter)->UploadScore();
    return 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// With ValueA 1000, ValueB 0.2 and ValueC 30 the penalty is 50 + 60 = 110 and the result 890.
float TaxiFinalValue(const vzScoreEntry& entry) { return entry.ValueA - ComputePenalty(entry.ValueB, entry.ValueC); }

// The cast to the base type picks the other overload; without it this function would call itself
// without end.
float TaxiFinalValue(const vzTaxiScoreEntry& entry) {
    return entry.PenaltyApplies != 0 ? TaxiFinalValue(static_cast<const vzScoreEntry&>(entry)) : entry.ValueA;
}

vzOnlineScore ParseOnlineScore(const vzByteBlock& value) {
    // For example "John Smith 1200\r\n" loses its line end, is split at the blank before 1200, and
    // gives the name "John Smith" with the score 1200.
    std::string text(value.begin(), value.end());
    // The reply's line end (and anything after a NUL) is not part of the row.
    if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    vzOnlineScore row;
    size_t blank = std::string::npos;
    // Searches from the end, so that blanks inside the name stay part of it. Counting i from the
    // size down to 1 and reading i - 1 keeps the unsigned index from wrapping on an empty text.
    for (size_t i = text.size(); i > 0; --i)
        if (IsBlank(text[i - 1])) {
            blank = i - 1;
            break;
        }
    std::string name = text;
    if (blank != std::string::npos) {
        name = text.substr(0, blank);
        size_t at = blank + 1;
        bool negative = false;
        if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
        // The 64-bit sum is capped at every digit, so no length of number overflows: "9999999999"
        // gives 2147483647. Reading stops at the first character that is not a digit, so "12a"
        // gives 12 and a text without digits gives 0.
        int64_t score = 0;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
            score = std::min<int64_t>(score * 10 + (text[at] - '0'), INT32_MAX);
        row.score = static_cast<int32_t>(negative ? -score : score);
    }
    // The cut is made on the narrow text, so the limit counts bytes before the conversion.
    if (name.size() > kMaxOnlineName) name.resize(kMaxOnlineName);
    row.name = WideFromNarrow(name.c_str());
    return row;
}

// Encoding '&' and '=' keeps a name from adding fields of its own to the request body: "A&B c"
// becomes "A%26B+c".
vzString FormEncode(const vzString& text) {
    static const char kDigits[] = "0123456789ABCDEF";
    const std::string narrow = NarrowFromWide(text);
    std::string out;
    // The bytes are taken as unsigned because the shift below indexes the digit table. Byte 0xE9
    // gives 14 and 9, so "%E9"; as a negative char it would index before the table.
    for (unsigned char c : narrow) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    return WideFromNarrow(out.c_str());
}

// -- The network game's table --------------------------------------------------------------------

vzMPTaxiHighScores::vzMPTaxiHighScores() {
    // The receivers are registered from construction on, but each handler returns at once until
    // Show has set shown.
    VZ_ON(msg::vzItemClicked, OnItemClicked);
    VZ_ON(msg::vzUserInput, OnUserInput);
    VZ_ON(msg::vzUpdate, OnUpdate);
    VZ_ON(msg::vzRender, OnRender);
    if (vzVideo* video = Engine().video) {
        background = video->GetTexture(u"MPScores.VZT");
        cursor = video->GetTexture(u"Mouse.VZT");
    }
}

vzMPTaxiHighScores::~vzMPTaxiHighScores() {
    // The button is a member and is destroyed before the base panel's destructor runs, so it has
    // to leave the panel's list here.
    RemoveItem(&backButton);
    delete cursor;
    delete background;
}

// The final values are worked out again for each comparison rather than stored. With 900 and 700
// in the list, a new 800 goes to position 1 and a new 700 to position 2, behind its equal. An
// empty list or a lowest value leads to an append.
void vzMPTaxiHighScores::AddResult(const vzScoreEntry& entry) {
    const float value = TaxiFinalValue(entry);
    int32_t position = results.Size();
    for (int32_t i = 0; i < results.Size(); ++i)
        if (TaxiFinalValue(results[i]) < value) {
            position = i;
            break;
        }
    results.Insert(position, entry);
}

void vzMPTaxiHighScores::Show() {
    shown = 1;
    BuildBackButton(*this, backButton, stack);
}

// Clicks are told apart by item id, so one on any other item is ignored. The method just raises
// done; closing the screen is left to whoever reads it.
void vzMPTaxiHighScores::OnItemClicked(void* payload, int32_t size, uint32_t) {
    if (shown == 0 || payload == nullptr || size < static_cast<int32_t>(sizeof(vzItemIdPayload))) return;
    if (static_cast<const vzItemIdPayload*>(payload)->id == backButton.id) done = 1;
}

void vzMPTaxiHighScores::OnUserInput() {
    if (shown == 0) return;
    vzWidgetContext context{&stack, 0.0f};
    HandleInput(context);
}

void vzMPTaxiHighScores::OnUpdate(void* payload, int32_t size, uint32_t) {
    if (shown == 0) return;
    vzWidgetContext context{&stack, PayloadFrameTime(payload, size)};
    Update(context);
}

void vzMPTaxiHighScores::OnRender(void* payload, int32_t size, uint32_t) {
    if (shown == 0 || !IsRenderPass(payload, size) || Engine().spriteRenderer == nullptr) return;
    DrawBackground(background);
    vzWidgetContext context{&stack, 0.0f};
    Render(context);
    for (int32_t k = 0; k < 6; ++k) Text(WidgetText(kHeaderTexts[k]), kHeaderX[k], kHeaderY);
    for (int32_t r = 0; r < results.Size(); ++r) {
        const vzScoreEntry& e = results[r];
        const float y = kFirstRowY + kRowStep * static_cast<float>(r);
        Text(e.PlayerName, 34.0f, y);
        Text(e.CarName, 160.0f, y);
        Text(Formatted(kCashText, static_cast<double>(e.ValueA)), 284.0f, y);
        // ValueB is a fraction shown as a percentage: 0.25 is drawn as 25, while its share of the
        // penalty is 250 * 0.25 = 62.5.
        Text(Formatted(kDamageText, static_cast<double>(e.ValueB) * 100.0), 410.0f, y);
        Text(Formatted(kFuelText, static_cast<double>(e.ValueC)), 534.0f, y);
        Text(Formatted(kFinalText, static_cast<double>(TaxiFinalValue(e))), 684.0f, y);
    }
    DrawCursor(cursor);
}

// -- The single-player result and the online table ----------------------------------------------

vzTaxiHighScores::vzTaxiHighScores() : connectedEvent(std::make_unique<vzEvent>(true)) {
    VZ_ON(msg::vzItemClicked, OnItemClicked);
    VZ_ON(msg::vzUserInput, OnUserInput);
    VZ_ON(msg::vzUpdate, OnUpdate);
    VZ_ON(msg::vzRender, OnRender);
    if (vzVideo* video = Engine().video) {
        background = video->GetTexture(u"SPScores.VZT");
        cursor = video->GetTexture(u"Mouse.VZT");
    }
}

vzTaxiHighScores::~vzTaxiHighScores() {
    // The upload thread uses the client and the event: it ends before they go.
    JoinUpload();
    RemoveItem(&backButton);
    delete cursor;
    delete background;
}

// Blocks until the upload thread has ended. Clearing the pointer makes another call do nothing,
// which matters because OnUpdate, Show and the destructor can each get here for the same upload.
void vzTaxiHighScores::JoinUpload() {
    if (uploadThread == nullptr) return;
    uploadThread->Join();
    uploadThread->Close();
    uploadThread = nullptr;
}

// Only the name needs encoding, as the other fields are integers. Level 3, name "Al B" and score
// 500 give "GameID=6710075&LevelID=3&Name=Al+B&Score=500".
vzString vzTaxiHighScores::UploadBody() const {
    vzString body;
    FormatString(body, "GameID=%d&LevelID=%d&Name=%s&Score=%d", kTaxiScoresGameId, levelId, FormEncode(playerName),
                 uploadScore);
    return body;
}

// Set playerName, uploadScore and levelId before calling this: the upload thread reads them
// without a lock while it builds the request body.
void vzTaxiHighScores::Show() {
    shown = 1;
    BuildBackButton(*this, backButton, stack);
    // A second Show waits for the first upload before it starts another.
    JoinUpload();
    // The reset comes after the join, so an earlier thread can no longer set the event, and before
    // the start, so the new thread's signal is not lost. Clearing connected stops OnUpdate from
    // polling while the new thread uses the client.
    connectedEvent->Reset();
    connected = 0;
    scoresRequested = 0;
    uploadThread = vzThread::Start(UploadProcedure, this, kUploadPriority);
    // Holds the calling thread for a tenth of a second. It does not stand in for the event, which
    // alone tells when the connection may be read.
    SleepSeconds(kStartSleep);
}

// Neither result is looked at, so the event is set after a failed connection or post as well and
// OnUpdate can still collect the thread.
void vzTaxiHighScores::UploadScore() {
    http.Connect(LobbyServer().host, LobbyServer().port);
    http.Post(kAddScorePath, UploadBody());
    // Only now may the main thread read the connection: the post has replaced it already.
    connectedEvent->Set();
}

void vzTaxiHighScores::RequestScores() {
    vzString body;
    FormatString(body, "GameID=%d&LevelID=%d", kTaxiScoresGameId, levelId);
    http.Post(kGetScorePath, body);
}

void vzTaxiHighScores::OnReply(const vzString& code, const vzByteBlock& value) {
    if (code == u"AS_OK") {
        scoresRequested = 1;
    } else if (code == u"GS_OK") {
        if (onlineScores.size() < kMaxOnlineRows) onlineScores.push_back(ParseOnlineScore(value));
    }
}

// Name and score both have to match, so another player's equal score or an older score of the same
// player is not marked.
int32_t vzTaxiHighScores::HighlightedRow() const {
    for (size_t i = 0; i < onlineScores.size(); ++i)
        if (onlineScores[i].name == playerName && onlineScores[i].score == uploadScore) return static_cast<int32_t>(i);
    return -1;
}

void vzTaxiHighScores::OnItemClicked(void* payload, int32_t size, uint32_t) {
    if (shown == 0 || payload == nullptr || size < static_cast<int32_t>(sizeof(vzItemIdPayload))) return;
    if (static_cast<const vzItemIdPayload*>(payload)->id == backButton.id) done = 1;
}

void vzTaxiHighScores::OnUserInput() {
    if (shown == 0) return;
    vzWidgetContext context{&stack, 0.0f};
    HandleInput(context);
}

void vzTaxiHighScores::OnUpdate(void* payload, int32_t size, uint32_t) {
    if (shown == 0) return;
    // Runs ahead of the poll below. An "AS_OK" polled in frame n sets the flag, frame n + 1 posts
    // the request and clears it, and the "GS_OK" rows arrive through later polls.
    if (scoresRequested != 0) {
        RequestScores();
        scoresRequested = 0;
    }
    const float dt = PayloadFrameTime(payload, size);
    elapsed += dt;
    vzWidgetContext context{&stack, dt};
    Update(context);
    // The event is automatic: the first wait that sees it is remembered.
    if (connected == 0 && connectedEvent->WaitFor(0)) {
        connected = 1;
        // The thread has nothing left to do once it set the event.
        JoinUpload();
    }
    // Since connected was set just above, polling begins in the very frame that saw the event,
    // after the upload thread was joined.
    if (connected != 0) http.Poll();
}

void vzTaxiHighScores::OnRender(void* payload, int32_t size, uint32_t) {
    if (shown == 0 || !IsRenderPass(payload, size) || Engine().spriteRenderer == nullptr) return;
    DrawBackground(background);
    vzWidgetContext context{&stack, 0.0f};
    Render(context);
    // Starts at index 2 because this table has no player or car column.
    for (int32_t k = 2; k < 6; ++k) Text(WidgetText(kHeaderTexts[k]), kHeaderX[k], kHeaderY);
    for (size_t r = 0; r < entries.size(); ++r) {
        const vzTaxiScoreEntry& e = entries[r];
        const float y = kFirstRowY + kRowStep * static_cast<float>(r);
        Text(Formatted(kCashText, static_cast<double>(e.ValueA)), 284.0f, y);
        Text(Formatted(kDamageText, static_cast<double>(e.ValueB) * 100.0), 410.0f, y);
        Text(Formatted(kFuelText, static_cast<double>(e.ValueC)), 534.0f, y);
        Text(Formatted(kFinalText, static_cast<double>(TaxiFinalValue(e))), 684.0f, y);
    }
    Text(WidgetText(kOnlineNameHeader), kOnlineNameX, kOnlineHeaderY);
    Text(WidgetText(kOnlineScoreHeader), kOnlineScoreX, kOnlineHeaderY);
    const int32_t highlighted = HighlightedRow();
    const vzGameMLP* game = GameModule();
    const float t = game != nullptr ? game->activeTime : 0.0f;
    // The alpha swings between 0.5 and 1: at t = 0 it is 0.5, at t = 0.785 the sine is 1 and so is
    // the alpha. Without a game module t stays 0 and the row keeps a steady half alpha.
    const vzColour pulse{1.0f, 1.0f, 1.0f, std::fabs(std::sin(2.0f * t)) * 0.5f + 0.5f};
    for (size_t r = 0; r < onlineScores.size(); ++r) {
        const float y = kFirstOnlineRowY + kRowStep * static_cast<float>(r);
        // Compared as signed numbers, so the -1 for no match equals no row and all of them stay
        // white.
        const vzColour& colour = static_cast<int32_t>(r) == highlighted ? pulse : ColourWhite;
        Text(onlineScores[r].name, kOnlineNameX, y, colour);
        Text(Formatted(kOnlineScoreText, onlineScores[r].score), kOnlineScoreX, y, colour);
    }
    DrawCursor(cursor);
}
