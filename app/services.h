// What the program entry needs of the front end, the settings and the game's libraries. The front
// end (frontend/front_end.h) makes the menus, the option pages and the game module; the mission
// editor's start is AfxWinMain in editor/editor_app.h. InstallGameServices joins the libraries
// that cannot see each other before the front end is built: it fills the program's link tables
// (docs/architecture.md, "Links between the libraries"), each in its one place, and registers
// every node library's factories.
#pragma once

#include <string>
#include <vector>

#include "frontend/front_end.h"
#include "frontend/menu_bar.h"
#include "settings/profile.h"
#include "platform/win32/com.h"

// Fills the game links (InstallGameLinks), the front end's links (InstallFrontEndLinks) and the
// editor link (InstallEditorLink), and registers the race, network match, passenger and taxi
// nodes in the script table. Every call fills every entry afresh.
void InstallGameServices();
// Gives a "-TEST" game the mission editor that may run inside it: its node display switch, its
// document's scene and the selected nodes.
void InstallEditorLink();
// The entries of the three link tables left empty, each named with its table ("game links:
// car.driverOf"); empty when every entry is filled.
std::vector<std::string> UnfilledLinks();
// The start check: logs every empty entry as an error and answers false when there is one. The
// program entry runs it right after InstallGameServices.
bool CheckLinksAtStart();
// Hands the player profile's graphics options, as the renderer's capability level allows them
// (the Video page's rules), to the game: the car lights' detail, the detail of the pedestrians
// and of the world's detail objects (the shader detail) and the water reflection. The profile is
// left as it is. The main loop runs it every frame, so a changed option applies at once.
void ApplyGraphicsSettings(const vzProfile& profile, int32_t capabilityLevel);
// The same with the program's profile and its video driver's level.
void ApplyGraphicsSettings();
