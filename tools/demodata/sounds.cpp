// The engine's and the front end's short sounds, synthesised. They live in the archive's
// "Audio" folder, where the sound resource set looks for them.
#include "tools/demodata/demo_set.h"
#include "tools/demodata/synth.h"

namespace demodata {

void WriteSounds(Output& out) {
    // The console opening and closing: a short rising blip.
    Pcm console;
    AddTone(console, 0.12f, 660.0f, 990.0f, 0.5f, 4.0f);
    AddAudio(out, "Console.WAV", console);

    // The menu pages and their items.
    Pcm move;  // the focus moves: a short high tick
    AddTone(move, 0.05f, 1320.0f, 1320.0f, 0.4f, 30.0f);
    AddAudio(out, "MenuMove.WAV", move);
    Pcm leave;  // a page is left: a falling sweep with a breath of noise
    AddTone(leave, 0.18f, 880.0f, 440.0f, 0.45f, 6.0f);
    AddNoise(leave, 0.06f, 0.1f, 20.0f, 7u);
    AddAudio(out, "Menu.WAV", leave);
    Pcm slider;  // the slider preview: a steady tone, looped while the value moves
    AddTone(slider, 0.25f, 440.0f, 440.0f, 0.35f, 0.0f);
    AddAudio(out, "Slider.WAV", slider);
    Pcm click;  // a choice steps or a key item toggles
    AddNoise(click, 0.02f, 0.5f, 60.0f, 11u);
    AddTone(click, 0.03f, 2000.0f, 1600.0f, 0.3f, 40.0f);
    AddAudio(out, "Click.WAV", click);
    Pcm refuse;  // a click on a disabled item: a low double buzz
    AddTone(refuse, 0.08f, 180.0f, 170.0f, 0.5f, 8.0f);
    AddSilence(refuse, 0.03f);
    AddTone(refuse, 0.08f, 160.0f, 150.0f, 0.5f, 8.0f);
    AddAudio(out, "False.WAV", refuse);
    Pcm back;  // back to the previous page: a two-note fall
    AddTone(back, 0.07f, 990.0f, 990.0f, 0.4f, 12.0f);
    AddTone(back, 0.1f, 660.0f, 660.0f, 0.4f, 10.0f);
    AddAudio(out, "Back.WAV", back);
}

}  // namespace demodata
