// vzAmbientSound ("vzAmbientSound"): a point of the city that sounds. The files
// "Audio\Ambient\<name>*.WAV" decide how: exactly one file loops for ever as a 3D sound; several
// are one-shot variants, one of them (rand() modulo the count) played whenever the game camera
// is within the outer distance and the pause is over; each one-shot's end starts a pause of 5 to
// 10 s. Without files it stays silent. The world's helper step makes one for every "SOUND..."
// mission helper (world_load.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/string.h"
#include "game/world/game_names.h"

class vzAmbientSound : public vzObject, public vzSoundOwner {
    VZ_CLASS(vzAmbientSound, vzObject, names::vzAmbientSound)
public:
    // The timer while a one-shot plays (its end brings it back).
    static constexpr float kPlaying = 10000000.0f;

    vzAmbientSound();
    ~vzAmbientSound() override;

    // Collects the files (position and distances are set first); one file starts the loop.
    void SetUp(const vzString& soundName);
    // vzUpdate: the one-shots' timer and range test.
    void OnUpdate(float* dt);
    // The one-shot ended: a pause of RandomRange(5, 10) seconds.
    void OnSoundEnd() override;

    vzSound* loop = nullptr;  // owned (the audio destroys it)
    std::vector<vzString> files;  // with their folder
    vzVec3 position;
    float timer = 0.0f;
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
};
