// The character nodes: vzCreateCharacter puts a character on foot from a folder under "Player"
// into the game, with its health, placed when the node says so (an unplaced character stays out
// of the street), and answers the characters it made. vzCreateCharacterAI (made only by the
// mission editor) and vzModifyCharacter keep just the shared node record and do nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "game/script/trigger.h"

class vzCreateCharacter : public vzTrigger {
    VZ_CLASS(vzCreateCharacter, vzTrigger, names::vzCreateCharacter)
public:
    vzCreateCharacter();
    // Makes one character on every trigger, enabled or not, then fires its links.
    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    // The characters it made that are still in the game.
    void OnGetTarget(void* payload);
    // Destroys the characters it made, then itself.
    void OnRemoveFromGame();
    void OnTriggerRender() {}

    vzString characterName;
    // Stored in the character (its creatorValue); nothing reads it there.
    int32_t characterParam = 0;
    float health = 150.0f;
    float maxHealth = 150.0f;
    vzVec3 position;
    vzQuat rotation;
    uint8_t placeIt = 0;
    // Not saved: the characters this node made.
    std::vector<int32_t> createdCharacters;
};

class vzCreateCharacterAI : public vzTrigger {
    VZ_CLASS(vzCreateCharacterAI, vzTrigger, names::vzCreateCharacterAI)
};

class vzModifyCharacter : public vzTrigger {
    VZ_CLASS(vzModifyCharacter, vzTrigger, names::vzModifyCharacter)
};
