// The one place that knows the game's sound-effect group.
#include "game/world/effect_sounds.h"

#include "engine/audio/audio.h"
#include "engine/core/logger.h"
#include "engine/main/engine.h"

vzSoundGroup& GameEffectsGroup() {
    if (vzSoundGroup* group = EffectSoundGroup()) return *group;
    // One-shots ask for the volume through here again and again, so the message is logged once per
    // run. The group is looked up anew on every call.
    static bool told = false;
    if (!told) {
        told = true;
        LogPrint("The game's sound-effect group is not set: effects follow the engine's volume");
    }
    return Engine().volumeGroup;
}

float EffectsVolume() { return GameEffectsGroup().GetVolume(); }
