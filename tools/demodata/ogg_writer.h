// The Ogg Vorbis writer of the demo sounds (libvorbisenc, variable bit rate).
#pragma once

#include "engine/core/stream.h"
#include "tools/demodata/synth.h"

namespace demodata {

// Encodes the samples (interleaved, 1 or 2 channels) at the given rate and VBR quality
// (-0.1 .. 1). The stream serial is fixed, so the same samples give the same bytes. False when
// the encoder refuses the format.
bool WriteOgg(vzOutStream& out, const Pcm& pcm, int rate = kSampleRate, float quality = 0.1f);

}  // namespace demodata
