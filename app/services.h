// What the program entry needs of the front end, the settings and the game's libraries. The front
// end (frontend/front_end.h) makes the menus, the option pages and the game module; the mission
// editor's start is AfxWinMain in editor/editor_app.h. InstallGameServices joins the libraries
// that cannot see each other (effects, vehicles, the select menu) before the front end is built.
#pragma once

#include "frontend/front_end.h"
#include "frontend/menu_bar.h"
#include "settings/profile.h"
#include "platform/win32/com.h"

// Hands the game module its effects and vehicle definitions, the effects their sound group, the
// main menu and select menu their ways to each other, the script table every node library's
// factories, and the game the mission editor that may run inside it.
void InstallGameServices();
// Hands the player profile's graphics options, as the renderer's capability level allows them
// (the Video page's rules), to the game: the car lights' detail, the detail of the pedestrians
// and of the world's detail objects (the shader detail) and the water reflection. The profile is
// left as it is. The main loop runs it every frame, so a changed option applies at once.
void ApplyGraphicsSettings(const vzProfile& profile, int32_t capabilityLevel);
// The same with the program's profile and its video driver's level.
void ApplyGraphicsSettings();
