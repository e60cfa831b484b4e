// The taxi character node: the profile's character choice.
#include "game/taxi/taxi_character.h"

#include "settings/profile.h"

void vzTaxiCharacter::Trigger(int32_t activator) {
    if (!enabled) return;
    // The choice becomes a file name (the driver model, the select menu's picture) and stays in the
    // profile: a name that leaves the data folder is not taken; the mission goes on.
    if (CharacterName.empty() || MissionFileNameAllowed(CharacterName, "character"))
        Profile().characterName = CharacterName;
    FireLinksFrom(activator);
}
