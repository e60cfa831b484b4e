// The ambient sounds: a looping sound or random one-shots near the game camera.
#include "game/world/ambient_sound.h"

#include "engine/core/file_sources.h"
#include "engine/core/rand.h"
#include "game/world/effect_sounds.h"
#include "game/world/game_mlp.h"
#include "game/world/world_geometry.h"

vzAmbientSound::vzAmbientSound() { VZ_ON(msg::vzUpdate, OnUpdate); }

vzAmbientSound::~vzAmbientSound() {
    vzAudio* audio = Audio();
    if (audio == nullptr) return;
    // A one-shot still playing must not report to an owner that is gone.
    audio->ForgetOwner(this);
    if (loop != nullptr) audio->DestroySound(loop);
}

void vzAmbientSound::SetUp(const vzString& soundName) {
    vzString pattern;
    FormatString(pattern, "Audio\\Ambient\\%s*.WAV", soundName);
    files.clear();
    CollectFiles(files, pattern, true, true);
    timer = 0.0f;
    vzAudio* audio = Audio();
    if (files.size() != 1 || audio == nullptr) return;
    loop = audio->LoadSound(files[0], true, false, false);
    if (loop == nullptr) return;
    loop->Set3DDistances(minDistance, maxDistance);
    loop->Set3DPosition(position);
    // In the effects group: the effects volume sets it and the menus silence it.
    GameEffectsGroup().Add(loop);
    loop->Play(true);
}

void vzAmbientSound::OnUpdate(float* dt) {
    if (files.empty() || loop != nullptr || dt == nullptr) return;
    timer -= *dt;
    if (timer >= 0.0f) return;
    vzGameMLP* game = GameModule();
    if (game == nullptr || game->camera == nullptr) return;
    if ((game->camera->Position() - position).LengthSquared() >= maxDistance * maxDistance) return;
    timer = kPlaying;
    const vzString& file = files[static_cast<size_t>(vzRand()) % files.size()];
    if (vzAudio* audio = Audio()) audio->PlaySound3D(file, position, minDistance, maxDistance, EffectsVolume(), this);
}

void vzAmbientSound::OnSoundEnd() {
    sound = nullptr;
    timer = RandomRange(5.0f, 10.0f);
}
