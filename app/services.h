// What the program entry needs of the front end, the settings and the game's libraries. The front
// end (frontend/front_end.h) makes the menus, the option pages and the game module; the mission
// editor's start is AfxWinMain in editor/editor_app.h. InstallGameServices joins the libraries
// that cannot see each other (effects, vehicles, the select menu) before the front end is built.
#pragma once

#include "frontend/front_end.h"
#include "frontend/menu_bar.h"
#include "frontend/settings/profile.h"
#include "platform/win32/com.h"

// Hands the game module its effects and vehicle definitions, the effects their sound group, the
// main menu and select menu their ways to each other, the script table every node library's
// factories, and the game the mission editor that may run inside it.
void InstallGameServices();
