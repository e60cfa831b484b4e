// The engine's and the front end's short sounds, synthesised. They live in the archive's
// "Audio" folder, where the sound resource set looks for them.
#include "tools/demodata/demo_set.h"
#include "tools/demodata/synth.h"

namespace demodata {

namespace {

void AddSound(Output& out, const char* name, const Pcm& pcm) {
    MemoryWriter writer;
    WriteWav(writer, pcm);
    out.archive.push_back({std::string("Audio/") + name, writer.Bytes()});
}

}  // namespace

void WriteSounds(Output& out) {
    // The console opening and closing: a short rising blip.
    Pcm console;
    AddTone(console, 0.12f, 660.0f, 990.0f, 0.5f, 4.0f);
    AddSound(out, "Console.WAV", console);
}

}  // namespace demodata
