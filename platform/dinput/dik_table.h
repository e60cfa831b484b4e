// SDL scan codes and DirectInput keyboard scan codes (the DIK_* numbers of dinput.h), both ways.
// Every key of a 104/105-key keyboard and the keypad has a code, and so do the common media,
// browser and Japanese/Brazilian layout keys that DirectInput numbers.
#pragma once

#include <SDL.h>

// The DIK code of an SDL scan code; 0 when DirectInput has none.
int DikFromScancode(SDL_Scancode scancode);

// The SDL scan code of a DIK code (0-255); SDL_SCANCODE_UNKNOWN when none or out of range. For
// the two SDL keys that share a DirectInput code (backslash and the ISO '#' key give
// DIK_BACKSLASH; mute and audio mute give DIK_MUTE) the first of each pair is returned.
SDL_Scancode ScancodeFromDik(int dik);
