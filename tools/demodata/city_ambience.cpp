// The demo city's ambience: the loop the "SOUND_City" helper plays ("Audio\Ambient\City.WAV",
// one file, so it loops), a low hum of traffic under a soft wash of noise.
#include "tools/demodata/demo_set.h"
#include "tools/demodata/synth.h"

namespace demodata {

void WriteCityAmbience(Output& out) {
    Pcm hum;
    AddTone(hum, 2.0f, 70.0f, 70.0f, 0.2f, 0.0f);
    AddNoise(hum, 2.0f, 0.05f, 0.0f, 23u);
    MemoryWriter writer;
    WriteWav(writer, hum);
    out.archive.push_back({"Audio/Ambient/City.WAV", writer.Bytes()});
}

}  // namespace demodata
