// The nodes' settings dialogs: one dialog class that maps node fields to controls. Each binding
// names its control (object name "c<control id>"), its label and the field it edits; the dialog
// keeps its own copy of every value while it is open, so the node changes only after an OK whose
// every control parsed. Conversions between what is stored and what is shown are part of the
// binding: an offset for indices shown from 1, a scale for degrees, colours 0..255 and the track
// bar's percent. A float whose control still shows the text it opened with keeps its stored
// value, so opening and pressing OK does not round fields to the six digits shown.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/string.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QPlainTextEdit;
class QSlider;
class QWidget;

// Shown = stored x 180 / pi; stored = shown x pi / 180 (both as the 32-bit floats the files use).
constexpr float kDegreesPerRadian = 180.0f / 3.1415927f;
constexpr float kRadiansPerDegree = 3.1415927f * (1.0f / 180.0f);
// Colour components: 0..1 stored, 0..255 shown; 0.003921569 is the float nearest 1/255.
constexpr float kColourShown = 255.0f;
constexpr float kColourStored = 0.003921569f;

class vzSettingsDialog : public QDialog {
public:
    vzSettingsDialog(QWidget* parent, const QString& caption);

    // Every Add returns the control (object name "c<control>").
    QLineEdit* AddInt(int32_t control, const QString& label, int32_t* field, int32_t shownOffset = 0);
    QLineEdit* AddFloat(int32_t control, const QString& label, float* field, float shownScale = 1.0f,
                        float storedScale = 1.0f);
    QLineEdit* AddText(int32_t control, const QString& label, vzString* field);
    QCheckBox* AddCheck(int32_t control, const QString& label, uint8_t* field);
    // A 32-bit field written as 0 or 1.
    QCheckBox* AddCheck32(int32_t control, const QString& label, int32_t* field);
    // A drop-down list whose item index is the field; a text typed over the list stores -1.
    QComboBox* AddCombo(int32_t control, const QString& label, int32_t* field, const std::vector<vzString>& items);
    // A sorted drop-down list whose text is the field: opening selects the first item that begins
    // with the stored text (any case), else shows the text as typed.
    QComboBox* AddComboText(int32_t control, const QString& label, vzString* field, const std::vector<vzString>& items);
    // A track bar of 0..100 for a 0..1 volume: opening shows trunc(value x 100), OK stores
    // position x 0.01.
    QSlider* AddTrackBar(int32_t control, const QString& label, float* field);
    QPlainTextEdit* AddMultiLine(int32_t control, const QString& label, vzString* field);
    void AddLabel(const QString& text);
    // An edit exchanged with nothing.
    QLineEdit* AddInert(int32_t control, const QString& label);
    // A widget of the dialog's own making, on a row of its own.
    void AddWidget(QWidget* widget);
    // A row of its own for the controls added next, until EndRow.
    void BeginRow(const QString& label);
    void EndRow();

    // Runs the dialog modally (through the editor's dialog runner); after OK the fields hold the
    // new values and the answer is true; after Cancel nothing changed and the answer is false.
    bool Run();

    // The controls' values into the copies (save) or back; false when a control did not parse.
    bool Exchange(bool save);
    // The same for the named controls only (in the dialog's order).
    bool ExchangeOnly(const std::vector<int32_t>& controls, bool save);
    void accept() override;
    // The dialog's copy of an integer or text control's value (after Exchange(true), what the
    // control holds); 0 or empty for a control without one.
    int32_t IntValue(int32_t control) const;
    vzString TextValue(int32_t control) const;
    // The dialog's copy of a float control's value, as shown; SetFloatValue changes the copy (the
    // control shows it after the next Exchange(false)).
    float FloatValue(int32_t control) const;
    void SetFloatValue(int32_t control, float shown);

    template <class W>
    W* Control(int32_t control) const {
        return findChild<W*>(QStringLiteral("c%1").arg(control));
    }

    // Called after the fields were written back (OK only).
    std::function<void()> afterStore;

protected:
    QBoxLayout* body_;

private:
    enum class Kind { Int, Float, Text, Check, Check32, Combo, ComboText, TrackBar, MultiLine };
    struct Binding {
        Kind kind;
        QWidget* widget;
        void* field;
        int32_t offset = 0;
        float shownScale = 1.0f;
        float storedScale = 1.0f;
        int32_t control = 0;
        // The dialog's own copy.
        int32_t i = 0;
        float f = 0.0f;
        uint8_t b = 0;
        vzString s;
        // The float as opened: OK keeps the field when the control still shows it.
        float opened = 0.0f;
    };
    void Place(const QString& label, QWidget* widget);
    Binding& Bind(Kind kind, QWidget* widget, void* field);
    const Binding* Find(int32_t control) const;
    bool ExchangeBindings(bool save, const std::vector<int32_t>* only);
    void Load();
    void Store();

    QFormLayout* form_;
    QBoxLayout* row_ = nullptr;
    std::vector<Binding> bindings_;
};

// The item names of a list as the combo boxes show them.
QStringList ToQStringList(const std::vector<vzString>& items);
