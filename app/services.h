// What the program entry needs of the front end, the settings and the mission editor. The front
// end (frontend/front_end.h) makes the menus, the option pages and the game module; the editor is
// not built yet: its start says it is missing.
#pragma once

#include "frontend/front_end.h"
#include "frontend/menu_bar.h"
#include "frontend/profile.h"
#include "platform/win32/com.h"

// The mission editor's start ("-ME"). The editor is not built yet: says so and returns 1.
int AfxWinMain(HINSTANCE instance, HINSTANCE previousInstance, const char16_t* commandLine, int showCommand);
