// vzTaxiCharacter: the mission node that picks the taxi driver's figure. Its trigger writes its
// CharacterName into the profile's character choice (the next player parameters take their driver
// model "Player\Drivers\<name>.VZM" from it; the profile keeps it at its next save) and fires its
// links with the activator it got.
//
// Saved fields: CharacterName (a string), then the node's shared part.
#pragma once

#include <cstdint>

#include "engine/core/string.h"
#include "game/script/trigger.h"

class vzTaxiCharacter : public vzTrigger {
    VZ_CLASS(vzTaxiCharacter, vzTrigger, names::vzTaxiCharacter)
public:
    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override { w.WriteString(CharacterName); }
    void LoadFields(vzSerialReader& r) override { CharacterName = r.ReadString(); }

    vzString CharacterName;
};
