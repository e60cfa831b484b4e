// The car settings dialog.
#include "editor/car_settings.h"

#include "engine/core/logger.h"

// stand-in: the vehicle definitions (their reader and writer) come with the car's issue; until
// then the command only says that there is nothing to edit.
void OpenCarSettings(QWidget*) { LogPrint("Car settings: no vehicle definitions are loaded"); }
