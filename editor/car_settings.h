// The car settings dialog (modeless, deletes itself when closed): edits the driving data of the
// program-wide vehicle definitions (VehicleDefs) in place, so cars made afterwards use the new
// values; "Save" writes the chosen definition back to its ".VZC" (vzVehicleDef::Save).
//
// Reading the fields is all or nothing: every field is parsed first, and a field that does not
// parse (or a gear list of fewer than three lines: reverse, neutral and one forward gear) stops
// Save, Close and a switch to another car with the prompt, leaving the definition untouched. Only
// fields whose text was changed are written back, so opening and closing does not round the
// stored ratios and torque to the shown decimals.
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

#include "game/vehicles/vehicle_def.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// Gear ratios and torque values as the dialog shows them ("%.3f" / "%.0f", joined by "\r\n"),
// and read back: cut at "\r\n", the number at the start of each piece (0 when none).
QString FormatRatioLines(const std::vector<float>& values, int decimals);
std::vector<float> ParseRatioLines(const QString& text);

class CCarSettingsDlg : public QDialog {
public:
    explicit CCarSettingsDlg(QWidget* parent = nullptr);

    // Reads the fields into the selected definition; false (nothing written) when one fails.
    bool ReadFields();
    void ShowDefinition(int index);
    // The handlers of the combo box, Save and Close.
    void OnSelectionChange(int index);
    bool OnSave();
    void OnClose();

    int selected = 0;
    QComboBox* vehicles;
    QPlainTextEdit* gears;
    QPlainTextEdit* torque;
    // Every single-value field, in the dialog's order.
    struct Field {
        int control;
        QLineEdit* edit;
        float vzVehicleDef::*floatField;
        int32_t vzVehicleDef::*intField;
        QString shown;  // the text put into the control
    };
    std::vector<Field> fields;

private:
    QString shownGears_;
    QString shownTorque_;
};

// Loads the definitions with their models (once) and opens a modeless dialog on them; with none
// the dialog opens with its fields disabled.
CCarSettingsDlg* OpenCarSettings(QWidget* parent);
