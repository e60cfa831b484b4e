// For tests of the buffer-lost path: closes the SDL audio device as an unplugged device would
// be, so that every buffer reports DSERR_BUFFERLOST until Restore reopens it.
#pragma once

#include "platform/dsound/dsound.h"

void SimulateAudioDeviceLoss(IDirectSound8* sound);
