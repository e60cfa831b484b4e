/*
 * Loads a force-feedback effect file onto one controller and drives the resulting effects as a
 * group. LoadFile enumerates the file, and its callback collects the created effects in the list
 * that the other methods walk. LoadFile should come before Start, since effects added once the
 * group has started are not started, and before the setters, which change only effects already in
 * the list.
 */
#include "engine/input/force_effect.h"

#include <cstring>

#include "engine/core/math.h"

namespace {

BOOL CreateFileEffect(const DIFILEEFFECT* file, void* ref) {
    auto* loading = static_cast<std::pair<IDirectInputDevice8*, std::vector<IDirectInputEffect*>*>*>(ref);
    IDirectInputEffect* effect = nullptr;
    if (SUCCEEDED(loading->first->CreateEffect(file->GuidEffect, file->lpDiEffect, &effect, nullptr)) && effect)
        loading->second->push_back(effect);
    // Enumeration goes on after a failed creation, so one unsupported effect does not cost the
    // rest of the file.
    return DIENUM_CONTINUE;
}

// value x 10000 within lo..hi, cut to an integer (NaN gives 0).
LONG Scaled(float value, float lo, float hi) {
    // With limits of 0 and 10000, 0.25 gives 2500 and 1.5 is cut from 15000 to 10000. NaN fails
    // both comparisons and reaches the conversion.
    float v = value * 10000.0f;
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    return TruncateToInt(v);
}

}  // namespace

vzForceEffect::vzForceEffect(IDirectInputDevice8* controller) : controller_(controller) {
    if (controller_) controller_->AddRef();
}

vzForceEffect::~vzForceEffect() {
    for (IDirectInputEffect* e : effects_) {
        e->Stop();
        e->Release();
    }
    if (controller_) controller_->Release();
}

void vzForceEffect::LoadFile(const vzString& fileName) {
    if (!controller_) return;
    std::pair<IDirectInputDevice8*, std::vector<IDirectInputEffect*>*> loading{controller_, &effects_};
    controller_->EnumEffectsInFile(fileName.c_str(), &CreateFileEffect, &loading, DIFEF_MODIFYIFNEEDED);
}

void vzForceEffect::Start() {
    if (!controller_ || started_) return;
    started_ = true;
    for (IDirectInputEffect* e : effects_) e->Start(INFINITE, 0);
}

void vzForceEffect::Stop() {
    if (!started_) return;
    started_ = false;
    for (IDirectInputEffect* e : effects_) e->Stop();
}

void vzForceEffect::SetForce(float value, bool applyNow) {
    if (!controller_) return;
    force_ = value;
    const LONG first = Scaled(value, -10000.0f, 10000.0f);
    for (IDirectInputEffect* e : effects_) {
        uint8_t block[48] = {};
        DIEFFECT p{};
        p.dwSize = sizeof(DIEFFECT);
        p.cbTypeSpecificParams = sizeof(block);
        p.lpvTypeSpecificParams = block;
        // The current block is read first so that the fields after the first value go back
        // unchanged. Effects whose block is over 48 bytes or under 4 are skipped.
        if (FAILED(e->GetParameters(&p, DIEP_TYPESPECIFICPARAMS)) || p.cbTypeSpecificParams < 4) continue;
        std::memcpy(block, &first, 4);
        e->SetParameters(&p, DIEP_TYPESPECIFICPARAMS | (applyNow ? 0 : DIEP_NODOWNLOAD));
    }
}

void vzForceEffect::SetGain(float value, bool applyNow) {
    if (!controller_) return;
    gain_ = value;
    const DWORD gain = static_cast<DWORD>(Scaled(value, 0.0f, 10000.0f));
    for (IDirectInputEffect* e : effects_) {
        DIEFFECT p{};
        p.dwSize = sizeof(DIEFFECT);
        if (FAILED(e->GetParameters(&p, DIEP_GAIN))) continue;
        p.dwGain = gain;
        e->SetParameters(&p, DIEP_GAIN | (applyNow ? 0 : DIEP_NODOWNLOAD));
    }
}
