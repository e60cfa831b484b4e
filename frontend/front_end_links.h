// The one place that fills what the game needs of the front end (vzFrontEndLinks,
// game/world/program_links.h): the game's screens and display modes, the end of a mission's
// screens, the finish node's high-score panel, the end of the story and the sound groups. The
// program calls InstallFrontEndLinks at its start (InstallGameServices, app/services.cpp); a test
// that wants the program's links calls that. Every call fills every entry afresh.
#pragma once

void InstallFrontEndLinks();
