// The taxi character node: the profile's character choice.
#include "game/taxi/taxi_character.h"

#include "settings/profile.h"

void vzTaxiCharacter::Trigger(int32_t activator) {
    if (!enabled) return;
    Profile().characterName = CharacterName;
    FireLinksFrom(activator);
}
