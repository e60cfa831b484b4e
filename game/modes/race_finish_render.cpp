// The race display of the finish node (pass 31): the announcement, the in-race standings with
// time gaps, the lap counter and checkpoint clock, and the results once the player is out.
#include <cstdio>

#include "engine/main/engine.h"
#include "engine/render/texture.h"
#include "engine/ui/font.h"
#include "engine/ui/sprite_renderer.h"
#include "game/drivers/human_driver.h"
#include "game/modes/checkpoint.h"
#include "game/modes/race_finish.h"
#include "game/modes/race_services.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_payloads.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "game/world/world.h"

namespace {

// Language texts of the display.
constexpr int32_t kLapText = 60005;
constexpr int32_t kPlaceTitleText = 60010;  // + place
constexpr int32_t kLastPlaceText = 60013;
constexpr int32_t kTimedOutTitle = 60014;
constexpr int32_t kWreckedTitle = 60015;
// RenderResults shows this text once Result is no longer 0, and the pending one until then.
constexpr int32_t kResultDecided = 60020;
constexpr int32_t kResultPending = 60021;
constexpr int32_t kTopSpeedText = 60022;
constexpr int32_t kBestLapText = 60023;
constexpr int32_t kTotalText = 60024;
constexpr int32_t kTimedOutRow = 60030;
constexpr int32_t kWreckedRow = 60031;
constexpr int32_t kEstimateRow = 60032;
// Added to the place counted from 0, so third place, which is Place 2, reads text 60044.
constexpr int32_t kOrdinalText = 60042;  // + place

const vzColour kWhite{1.0f, 1.0f, 1.0f, 1.0f};
const vzColour kGreen{0.0f, 1.0f, 0.0f, 1.0f};
const vzColour kRed{1.0f, 0.0f, 0.0f, 1.0f};
// The band behind the mission's message on the results screen: the results pictures' navy.
const vzColour kMessageBand{0.094f, 0.125f, 0.251f, 0.69f};
constexpr float kMessageTop = 20.0f;  // below the screen centre
constexpr float kMessagePadding = 12.0f;

vzString Format(const vzString& pattern, double value) {
    vzString out;
    FormatStringWide(out, pattern, value);
    return out;
}

// A missing font counts as height 0, so positions can be worked out without testing the font at
// each use.
float LineHeight(vzFont* font) { return font != nullptr ? static_cast<float>(font->size) : 0.0f; }

// Text with its top-left at the position relative to the screen anchor; centred when asked.
void Text(const vzString& text, vzFont* font, vzVec2 at, uint32_t anchor, const vzColour& colour, bool centred) {
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    // Missing fonts and empty strings are skipped here, so callers may pass them without a check
    // of their own.
    if (sprites == nullptr || font == nullptr || text.empty()) return;
    // Centres the text about at.x: a text 80 wide placed at 50 starts at 10.
    if (centred) at.x -= font->MeasureText(text) * 0.5f;
    sprites->DrawText(text, font, AlignTop | AlignLeft, at, anchor, colour, SpriteShaderAlpha, false);
}

// Draws the texture at its own image size against the left edge. The sprite's own anchor follows
// the screen anchor, so a bottom picture stands on the bottom edge instead of hanging below it.
void Picture(vzTexture* texture, uint32_t anchor) {
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    if (sprites == nullptr || texture == nullptr) return;
    const vzVec2 size = texture->GetImageSize();
    const uint32_t spriteAnchor = (anchor & AlignBottom) != 0 ? AlignBottom | AlignLeft : AlignTop | AlignLeft;
    sprites->DrawSprite(texture, vzRect{0.0f, 0.0f, size.x, size.y}, spriteAnchor, vzVec2{0.0f, 0.0f}, anchor, kWhite,
                        SpriteShaderAlpha);
}

// Gives an empty name when the car is gone, so a standings row keeps its number and loses just the
// name.
vzString CarName(vzScene* scene, int32_t handle) {
    vzCar* car = FindCar(scene, handle);
    return car != nullptr ? car->nameTag : vzString();
}

}  // namespace

// A time-out or a wreck goes before the place, because such a car is still ranked by AssignPlaces
// and would otherwise get a place title.
int32_t ResultTitleText(const vzRaceRecord& player, size_t racers) {
    if (player.TimedOut != 0) return kTimedOutTitle;
    if (player.Wrecked != 0) return kWreckedTitle;
    // Places count from 0, so among four racers the last one is place 3.
    if (racers > 1 && player.Place == static_cast<int32_t>(racers) - 1) return kLastPlaceText;
    return kPlaceTitleText + player.Place;
}

void vzFinish::OnRender(vzRenderInfo* info) {
    if (info == nullptr || info->pass != kHudPass) return;
    // While the high-score panel is showing, nothing of the race display is drawn, the results
    // included.
    if (scorePanel && ScorePanelService().showing && ScorePanelService().showing(scorePanel.get())) return;
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    if (sprites == nullptr) return;
    // Positions and sizes in the drawing methods are in this 800 x 600 space. ResetScale at the
    // end undoes it, so do not return between the two.
    sprites->SetVirtualSize(800.0f, 600.0f);
    // The display switch (Scroll Lock) hides the announcement and the in-race display; the
    // results screen stays.
    const bool hud = HudVisible();
    if (hud && AnnounceTimer > 0.0f) {
        vzFont* big = HudFont(45);
        // The text's lower edge is 120 units above the screen centre whatever the font's height.
        // The timer running from 1 to 0 drives the fade.
        Text(AnnounceText, big, vzVec2{0.0f, -LineHeight(big) - 120.0f}, AlignVCenter | AlignHCenter,
             vzColour{1.0f, 1.0f, 1.0f, vzCheckpoint::AnnounceAlpha(AnnounceTimer)}, true);
    }
    if (Running != 0) {
        vzRaceRecord* player = PlayerRecord();
        // PlayerOut alone picks the screen, so the results appear as soon as the local player
        // finishes or drops out, while others may still be racing.
        if (PlayerOut == 0) {
            if (hud) RenderRace(player);
        } else {
            RenderResults(player);
        }
    }
    sprites->ResetScale();
}

void vzFinish::RenderRace(vzRaceRecord* player) {
    Picture(hudTexture.get(), AlignTop | AlignLeft);
    const uint32_t topLeft = AlignTop | AlignLeft;
    Text(RaceText(kLapText), HudFont(9), vzVec2{50.0f, 20.0f}, topLeft, kWhite, true);
    vzString lap;
    // LapsDone counts completed laps, so the lap being driven is one more: after one crossing of
    // three the counter shows 2/3. Without a player it shows 0.
    FormatString(lap, "%d/%d", player != nullptr ? player->LapsDone + 1 : 0, LapCount);
    Text(lap, HudFont(19), vzVec2{50.0f, 30.0f}, topLeft, kWhite, true);
    if (player == nullptr) return;  // a race between other cars: no clock, place or gaps
    if (vzCar* car = FindCar(scene, player->Car)) {
        carmsg::GetCheckpoint clock;
        car->HandleMessage(msg::vzGetCheckpoint.id, &clock, sizeof(clock), 0);
        // A clock below zero reads 0, and fractions are cut off: 83.9 becomes 83 and prints as
        // 1:23.
        const int32_t whole = static_cast<int32_t>(clock.raceClock > 0.0f ? clock.raceClock : 0.0f);
        vzString text;
        FormatString(text, "%d:%02d", whole / 60, whole % 60);
        vzFont* clockFont = HudFont(27);
        // Subtracting the line height keeps the lower edge of the clock at 45 for a font of any
        // size.
        Text(text, clockFont, vzVec2{156.0f, 45.0f - LineHeight(clockFont)}, topLeft, kWhite, true);
    }
    // The place is -1 from a reset until the first step has ranked the cars, and nothing is drawn
    // for it until then.
    if (player->Place >= 0) {
        vzString place;
        FormatString(place, "%d", player->Place + 1);
        vzFont* placeFont = HudFont(22);
        vzFont* suffixFont = HudFont(10);
        const uint32_t corner = AlignBottom | AlignRight;
        Text(place, placeFont, vzVec2{-189.0f, -55.0f}, corner, kWhite, false);
        const float width = placeFont != nullptr ? placeFont->MeasureText(place) : 0.0f;
        // The suffix starts a quarter of the number's width past its end: a number 16 wide puts it
        // at -169. It is centred on the number's lower edge, so heights of 22 and 10 give a y of
        // -38.
        Text(RaceText(kOrdinalText + player->Place), suffixFont,
             vzVec2{-189.0f + 1.25f * width, -55.0f + LineHeight(placeFont) - LineHeight(suffixFont) * 0.5f}, corner,
             kWhite, false);
    }
    for (const vzRaceRecord& record : Records) {
        if (record.Place < 0) continue;
        // The row follows from the place and not from the order of the records: place 0 is at 85
        // and place 2 at 105.
        const float y = static_cast<float>(record.Place) * 10.0f + 85.0f;
        vzString row;
        FormatString(row, "%d. %s", record.Place + 1, CarName(scene, record.Car));
        Text(row, HudFont(9), vzVec2{23.0f, y}, topLeft, kWhite, false);
        // Comparing addresses works because PlayerRecord returns a pointer into this same list.
        if (&record == player) continue;
        float gap = 0.0f;
        // RaceGap takes the car in front first, because the gap is read from that car's trail. For
        // a car behind, the player's trail is searched and the gap is shown green with a plus; for
        // a car ahead, that car's trail is searched and it is red with a minus. Without a matching
        // sample the column stays empty.
        if (record.Place > player->Place) {
            if (RaceGap(*player, record, gap))
                Text(vzString(u"+") + FormatRaceTime(gap), HudFont(9), vzVec2{145.0f, y}, topLeft, kGreen, false);
        } else if (RaceGap(record, *player, gap)) {
            Text(vzString(u"-") + FormatRaceTime(gap), HudFont(9), vzVec2{145.0f, y}, topLeft, kRed, false);
        }
    }
}

void vzFinish::RenderResults(vzRaceRecord* player) {
    Picture(finishTopTexture.get(), AlignTop | AlignLeft);
    Picture(finishBottomTexture.get(), AlignBottom | AlignLeft);
    const uint32_t centre = AlignVCenter | AlignHCenter;
    const uint32_t topLeft = AlignTop | AlignLeft;
    vzFont* big = HudFont(45);
    if (player != nullptr) {
        // The number of records stands for the number of racers, including those wrecked or timed
        // out.
        Text(RaceText(ResultTitleText(*player, Records.size())), big, vzVec2{0.0f, -100.0f}, centre, kWhite, true);
    }
    Text(RaceText(Result != 0 ? kResultDecided : kResultPending), HudFont(9),
         vzVec2{0.0f, LineHeight(big) * 1.6f - 100.0f}, centre, kWhite, true);
    vzFont* lines = HudFont(19);
    RenderMessage(lines);
    const uint32_t bottom = AlignBottom | AlignHCenter;
    if (player != nullptr) {
        if (vzCar* car = FindCar(scene, player->Car))
            Text(Format(RaceText(kTopSpeedText), car->topSpeed * 0.36), lines, vzVec2{5.0f, -89.0f}, bottom, kWhite,
                 true);
        // Without a completed lap BestLap would return its start value of 1e8, so both time lines
        // are left out.
        if (!player->LapTimes.empty()) {
            Text(RaceText(kBestLapText) + vzString(u" ") + FormatRaceTime(player->BestLap()), lines,
                 vzVec2{5.0f, -67.0f}, bottom, kWhite, true);
            // For a player who did not finish, this is the sum of the laps completed before
            // dropping out.
            Text(RaceText(kTotalText) + vzString(u" ") + FormatRaceTime(player->TotalTime()), lines,
                 vzVec2{5.0f, -45.0f}, bottom, kWhite, true);
        }
    }
    vzFont* small = HudFont(9);
    Text(RaceText(kTotalText), small, vzVec2{155.0f, 5.0f}, topLeft, kWhite, false);
    Text(RaceText(kBestLapText), small, vzVec2{280.0f, 5.0f}, topLeft, kWhite, false);
    for (const vzRaceRecord& record : Records) {
        if (record.Place < 0) continue;
        // The first row is at 15, below the headings at 5, and rows follow every 10 units by
        // place.
        const float y = static_cast<float>(record.Place) * 10.0f + 15.0f;
        vzString row;
        FormatString(row, "%d. %s", record.Place + 1, CarName(scene, record.Car));
        Text(row, small, vzVec2{23.0f, y}, topLeft, kWhite, false);
        vzString total;
        float gap = 0.0f;
        // The first state that applies fills the column. A finished car shows its real total, a
        // stopped one the reason, and one still racing behind the player an estimate.
        if (record.Finished != 0)
            total = FormatRaceTime(record.TotalTime());
        else if (record.TimedOut != 0)
            total = RaceText(kTimedOutRow);
        else if (record.Wrecked != 0)
            total = RaceText(kWreckedRow);
        else if (player != nullptr && record.Place > player->Place && !player->Trail.empty() &&
                 RaceGap(*player, record, gap)) {
            // The present race clock plus the time the car is behind the player: a clock of 92 s
            // and a gap of 4.5 s show 1:36.50.
            const vzString estimate = FormatRaceTime(RaceClock + gap);
            FormatStringWide(total, RaceText(kEstimateRow), estimate);
        }
        // A car that matches none of the cases, such as one still racing ahead of the player,
        // leaves the string empty and Text draws nothing.
        Text(total, small, vzVec2{155.0f, y}, topLeft, kWhite, false);
        if (!record.LapTimes.empty())
            Text(FormatRaceTime(record.BestLap()), small, vzVec2{280.0f, y}, topLeft, kWhite, false);
    }
}

void vzFinish::RenderMessage(vzFont* font) {
    // The mission's current message (how the race ended, who won it): the driver's display that
    // shows messages during the race is gone once the player is out, so the results carry it,
    // centred on a band under the title.
    vzGameMLP* game = GameModule();
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    if (game == nullptr || game->scriptGame == nullptr || game->scriptGame->messages.empty() || font == nullptr ||
        sprites == nullptr)
        return;
    // Reads the front of the queue without removing it. The test for an empty queue above must
    // come first.
    const vzString& text = game->scriptGame->messages.front().text;
    if (text.empty()) return;
    const float width = font->MeasureText(text);
    // DrawRect takes positions in the 800 x 600 space, while Text takes an offset from the centre.
    // Adding 300, half the height, puts both at the same y, 320.
    const float top = 300.0f + kMessageTop;
    // Wraps the text with 12 units at the sides and 6 above and below: a text 200 wide gets a band
    // from 288 to 512.
    sprites->DrawRect(vzRect{400.0f - width * 0.5f - kMessagePadding, top - kMessagePadding * 0.5f,
                             400.0f + width * 0.5f + kMessagePadding, top + LineHeight(font) + kMessagePadding * 0.5f},
                      kMessageBand, SpriteShaderAlpha);
    // Drawn after the band, so that the text lies on top of it.
    Text(text, font, vzVec2{0.0f, kMessageTop}, AlignVCenter | AlignHCenter, kWhite, true);
}
