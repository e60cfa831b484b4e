// The exchange between a dialog's controls and its values, both ways, control by control in the
// dialog's order. Reading stops at the first control whose text does not parse: the prompt is
// shown (through the message-box hook), that control gets the focus, the values read before it
// keep their new contents and the rest keep the old ones; the dialog stays open.
//
// Integers are shown "%d"; floats with 6 significant digits ("%.*g"); both are read in the C
// locale with blanks allowed around the number and nothing else.
#pragma once

#include <QString>
#include <cstdint>
#include <locale.h>
#include <optional>

#include "engine/core/string.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

QString ToQString(const vzString& text);
vzString FromQString(const QString& text);

// Parsers of the exchange (nullopt: the text is not a number of that kind).
std::optional<int32_t> ParseDialogInt(const QString& text);
std::optional<float> ParseDialogFloat(const QString& text);
QString FormatDialogFloat(float value);
// The C numeric locale (made once), in which the dialogs read and write numbers.
locale_t DialogNumberLocale();

// The widget named "c<control>", the control number by which a dialog's controls are found.
template <class W>
W* NamedControl(W* widget, int32_t control) {
    widget->setObjectName(QStringLiteral("c%1").arg(control));
    return widget;
}

class vzDataExchange {
public:
    // save: controls into values (reading); otherwise values into controls.
    vzDataExchange(QWidget* dialog, bool save) : dialog_(dialog), saving(save) {}

    void Int(QLineEdit* edit, int32_t& value);
    void Float(QLineEdit* edit, float& value);
    void Text(QLineEdit* edit, vzString& value);
    void Check(QCheckBox* box, uint8_t& value);
    // The item index; typed text that names no item reads -1.
    void ComboIndex(QComboBox* box, int32_t& value);
    // Loading selects the first item beginning with the text (any case), else sets the text;
    // reading takes the edit text.
    void ComboString(QComboBox* box, vzString& value);

    // False once a control failed to parse; the later calls then do nothing.
    bool Ok() const { return !failed_; }

    QWidget* dialog_;
    bool saving;

private:
    void Fail(QWidget* control, const QString& prompt);
    bool failed_ = false;
};
