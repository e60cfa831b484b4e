// The car settings dialog: edits the driving data of the loaded vehicle definitions in place and
// writes the chosen one back to its ".VZC" file.
#pragma once

class QWidget;

// Loads the vehicle definitions (once per process) and opens a modeless dialog on them.
void OpenCarSettings(QWidget* parent);
