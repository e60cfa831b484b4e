// The taxi run's data: the cash panel "hud3.VZT" behind the taxi's cash and the player's money,
// the score screens' pictures "Menu\SPScores.VZT" and "Menu\MPScores.VZT", and the texts of the
// run (the cash and target formats, the run won and lost) and of the score screens.
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "tools/demodata/demo_set.h"

namespace demodata {

namespace {}  // namespace

std::vector<vzLanguageEntry> TaxiRunTexts() {
    return {
        {99040, u"$%.0f"},
        {99042, u"Target: $%d"},
        {99114, u"Target reached!"},
        {99115, u"Out of business"},
        // The story's run, as it ends.
        {kTaxiStoryWonKey, u"Target reached: the fares paid your way!"},
        {kTaxiStoryOutKey, u"Your taxi is out of the run."},
        {kTaxiStoryTimeUpKey, u"Time is up: the $300 target was not reached."},
        // The score screens' column headers, row formats and the online table.
        {99000, u"Player"},
        {99001, u"Car"},
        {99002, u"Cash"},
        // The damage column's head stands 90 units before the fuel column's: a word that fits.
        {99003, u"Dmg"},
        {99004, u"Fuel used"},
        {99005, u"Score"},
        {99012, u"$%.0f"},
        {99013, u"%.0f%%"},
        {99014, u"%.1f"},
        {99015, u"%.0f"},
        {99020, u"Online player"},
        {99021, u"Online score"},
        {99031, u"%d"},
    };
}

void WriteTaxiRunAssets(Output& out) {
    if (mkdir("Textures", 0755) != 0 && errno != EEXIST) {
        out.errors.push_back("cannot create Textures");
        return;
    }
    // The cash panel (drawn at its size from the top left): the fare row from y 41, the money
    // row from y 101, both right-aligned near x 140 and 170; a yellow taxi stripe between them.
    SaveArgb(
        u"Textures\\hud3.VZT", 180, 130,
        [](int32_t x, int32_t y) {
            const bool rim = x < 2 || y < 2 || x >= 178 || y >= 128;
            if (rim) return 0xE0F0C020u;
            if (y >= 82 && y < 90) return (x / 8) % 2 == 0 ? 0xF0F0C020u : 0xF0101010u;
            return 0xA0101418u + static_cast<uint32_t>(y / 10);
        },
        out);

    if (mkdir("Menu", 0755) != 0 && errno != EEXIST) {
        out.errors.push_back("cannot make folder Menu");
        return;
    }
    // The score screens (drawn at their size over the 800 x 600 screen): a band behind the column
    // headers at y 107 and the rows from 149; the single-player picture has a second band behind
    // the online table's headers at 258 and rows from 300. Yellow for the single player, teal for
    // the network game.
    auto screen = [](bool single) {
        return [single](int32_t x, int32_t y) -> uint32_t {
            const bool header = (y >= 100 && y < 132) || (single && y >= 251 && y < 283);
            const bool inset = x >= 20 && x < 780;
            const uint32_t v = static_cast<uint32_t>(20 + y * 30 / 600);
            if (header && inset) return single ? 0xFFA08010u : 0xFF108080u;
            return 0xFF000000u | (v << 16) | (v << 8) | (v + 20);
        };
    };
    SaveArgb(u"Menu\\SPScores.VZT", 800, 600, screen(true), out);
    SaveArgb(u"Menu\\MPScores.VZT", 800, 600, screen(false), out);
}

}  // namespace demodata
