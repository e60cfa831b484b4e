// The network screens' data: the multiplayer screen's and the lobby's texts.
#include "tools/demodata/demo_set.h"

namespace demodata {

std::vector<vzLanguageEntry> NetworkScreenTexts() {
    return {
        // The multiplayer screen's host list.
        {1100300, u"Game"},
        {1100301, u"Host"},
        {1100302, u"Players"},
        // What a host shows of itself in the lists.
        {1100317, u"Demo host"},
        // The lobby's notices: a player's first name, then a new one.
        {1100400, u"%s joined the game"},
        {1100401, u"%s is now called %s"},
        {50043, u"Kick"},
        {50150, u"Player"},
        {50151, u"Car"},
        {50152, u"Ready"},
        {50301, u"Game"},
        {50302, u"No car"},
        {50303, u"Ready"},
        {50304, u"Waiting"},
    };
}

}  // namespace demodata
