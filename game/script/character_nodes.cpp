// The create character node: making, placing and answering its characters, and its saved fields.
#include "game/script/character_nodes.h"

#include <algorithm>

#include "game/characters/character.h"

// Makes a character each time the node is triggered with an allowed name, and keeps its id in
// createdCharacters. That list links the handlers: Trigger appends to it, OnGetTarget prunes it
// and hands it out, and OnRemoveFromGame destroys what it still reaches. The saved fields are read
// back in the order they were written.
vzCreateCharacter::vzCreateCharacter() {
    VZ_ON(msg::vzGetTriggerTarget, OnGetTarget);
    VZ_ON(msg::vzTriggerDestroy, OnRemoveFromGame);
    VZ_ON(msg::vzTriggerRender, OnTriggerRender);
}

void vzCreateCharacter::Trigger(int32_t) {
    if (scene == nullptr || !MissionFileNameAllowed(characterName, "character set-up")) return;
    // The character's folder is "Player\<name>".
    auto* character = new vzCharacter(characterName);
    character->health = health;
    character->maxHealth = maxHealth;
    character->creatorValue = characterParam;
    // Joins the scene before its id goes on the list, because the other methods look that id up
    // through the scene.
    scene->Add(character);
    if (placeIt != 0) character->Place(position, rotation, 1);
    createdCharacters.push_back(character->id);
    FireLinks();
}

void vzCreateCharacter::OnGetTarget(void* payload) {
    if (payload == nullptr) return;
    // Without a scene every handle counts as gone, so the list empties and nothing is added to the
    // answer.
    std::erase_if(createdCharacters,
                  [this](int32_t handle) { return scene == nullptr || scene->Find(handle) == nullptr; });
    auto* out = static_cast<std::vector<int32_t>*>(payload);
    out->insert(out->end(), createdCharacters.begin(), createdCharacters.end());
}

void vzCreateCharacter::OnRemoveFromGame() {
    // A handle may no longer find anything, or find another kind of object; the cast then gives
    // null and the entry is skipped.
    if (scene != nullptr)
        for (int32_t handle : createdCharacters)
            if (auto* character = dynamic_cast<vzCharacter*>(scene->Find(handle))) vzObject::Destroy(character);
    createdCharacters.clear();
    vzObject::Destroy(this);
}

void vzCreateCharacter::SaveFields(vzSerialWriter& w) {
    w.WriteString(characterName);
    w.WriteInt(characterParam);
    w.WriteFloat(health);
    w.WriteFloat(maxHealth);
    w.WriteVec3(position);
    w.WriteQuat(rotation);
    w.WriteByte(placeIt);
}

void vzCreateCharacter::LoadFields(vzSerialReader& r) {
    characterName = r.ReadString();
    characterParam = r.ReadInt();
    health = r.ReadFloat();
    maxHealth = r.ReadFloat();
    position = r.ReadVec3();
    rotation = r.ReadQuat();
    // Dumps before data version 10 have no place flag: their characters are never placed.
    if (r.dataVersion > 9) placeIt = r.ReadByte();
}
