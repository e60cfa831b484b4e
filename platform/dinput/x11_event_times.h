// The time each key and mouse-button event was made, for the buffered device data.
//
// SDL stamps an event when it reads it from the window system, and a program reads it once a
// frame: two presses a tenth of a second apart, one read before and one after a long frame, would
// seem that frame apart. Under X11 every key and button event carries the X server's time of the
// event. While started, an SDL event watch asks SDL for the X events behind its own (SDL's window
// manager events), and gives the key or button event that SDL makes of an X event that event's
// time as its timestamp, moved onto SDL's clock: the X server's time plus the difference of SDL's
// clock and the system's monotonic clock. When the X server runs on this machine its times are
// that monotonic clock's, so the stamp says when the input came on SDL's own clock; an X server
// elsewhere keeps a clock of its own, and the stamps then still lie as far apart as the inputs
// came (all of them are moved alike). Under other video drivers, and for events that come from no
// X event (those a program pushes itself), SDL's own stamps stay.
//
// Main thread only (the watch runs inside SDL_PumpEvents on the thread that pumps).
#pragma once

namespace dinputtimes {

// Starts or stops taking the X server's times. Start does nothing unless SDL's video runs on its
// "x11" driver.
void Start();
void Stop();

}  // namespace dinputtimes
