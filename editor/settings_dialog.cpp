// The settings dialog of the nodes: bindings of fields to controls, the copy kept while the dialog
// is open, and the writing back after OK.
#include "editor/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "editor/data_exchange.h"
#include "editor/editor_hooks.h"
#include "editor/palette.h"

// Shows a modal form whose controls edit caller-owned fields through copies kept in the bindings.
// The methods that add a field's control create it, lay it out and record a binding with a raw
// pointer to the field. Run then loads the copies from the fields, puts them into the controls and
// waits for the user; accept reads the controls back into the copies, and Store moves the copies
// into the fields once the dialog was accepted. Controls therefore have to be added before Run,
// and the fields must stay alive and in place until it returns.
QStringList ToQStringList(const std::vector<vzString>& items) {
    QStringList out;
    for (const vzString& item : items) out.append(ToQString(item));
    return out;
}

vzSettingsDialog::vzSettingsDialog(QWidget* parent, const QString& caption) : QDialog(parent) {
    setWindowTitle(caption);
    auto* outer = new QVBoxLayout(this);
    body_ = outer;
    form_ = new QFormLayout;
    outer->addLayout(form_);
}

// Goes into the open row if BeginRow started one, otherwise onto a form row of its own. A check
// box carries its caption itself, so it gets no separate label in either case.
void vzSettingsDialog::Place(const QString& label, QWidget* widget) {
    if (row_ != nullptr) {
        if (!label.isEmpty() && qobject_cast<QCheckBox*>(widget) == nullptr) row_->addWidget(new QLabel(label, this));
        row_->addWidget(widget);
        return;
    }
    if (qobject_cast<QCheckBox*>(widget) != nullptr || label.isEmpty())
        form_->addRow(widget);
    else
        form_->addRow(label, widget);
}

void vzSettingsDialog::BeginRow(const QString& label) {
    row_ = new QHBoxLayout;
    if (label.isEmpty())
        form_->addRow(row_);
    else
        form_->addRow(label, row_);
}

// Drops the pointer alone; the row and its controls stay in the form. AddLabel, AddWidget and
// AddMultiLine go straight to the form even while a row is open.
void vzSettingsDialog::EndRow() { row_ = nullptr; }

void vzSettingsDialog::AddLabel(const QString& text) { form_->addRow(new QLabel(text, this)); }

void vzSettingsDialog::AddWidget(QWidget* widget) { form_->addRow(widget); }

// The returned reference points into a vector, so it holds only until the next Bind. Callers set
// the offset or scales through it at once.
vzSettingsDialog::Binding& vzSettingsDialog::Bind(Kind kind, QWidget* widget, void* field) {
    Binding& binding = bindings_.emplace_back();
    binding.kind = kind;
    binding.widget = widget;
    binding.field = field;
    // The id is read back from the object name, "c1017" giving 1017, so NamedControl must have run
    // on the widget before this.
    binding.control = LeadingNumber(widget->objectName().mid(1));
    return binding;
}

// Linear search in the order of adding; if two controls share an id, the first one answers.
const vzSettingsDialog::Binding* vzSettingsDialog::Find(int32_t control) const {
    for (const Binding& b : bindings_)
        if (b.control == control) return &b;
    return nullptr;
}

// Reads the integer copy, which Int, Combo and TrackBar bindings fill. An Int value comes with its
// shown offset included; a check box keeps its state elsewhere and gives 0 here.
int32_t vzSettingsDialog::IntValue(int32_t control) const {
    const Binding* b = Find(control);
    return b != nullptr ? b->i : 0;
}

vzString vzSettingsDialog::TextValue(int32_t control) const {
    const Binding* b = Find(control);
    return b != nullptr ? b->s : vzString();
}

float vzSettingsDialog::FloatValue(int32_t control) const {
    const Binding* b = Find(control);
    return b != nullptr ? b->f : 0.0f;
}

// The opened value is left as it was, so Store sees the difference and writes the new value to the
// field.
void vzSettingsDialog::SetFloatValue(int32_t control, float shown) {
    for (Binding& b : bindings_)
        if (b.control == control && b.kind == Kind::Float) b.f = shown;
}

QLineEdit* vzSettingsDialog::AddInt(int32_t control, const QString& label, int32_t* field, int32_t shownOffset) {
    auto* edit = NamedControl(new QLineEdit(this), control);
    Place(label, edit);
    // With an offset of 1 a stored 0 is shown as 1, and a typed 5 is stored as 4.
    Bind(Kind::Int, edit, field).offset = shownOffset;
    return edit;
}

// Makes no binding, so Load, the exchanges and Store pass over this edit and IntValue gives 0 for
// its id.
QLineEdit* vzSettingsDialog::AddInert(int32_t control, const QString& label) {
    auto* edit = NamedControl(new QLineEdit(this), control);
    Place(label, edit);
    return edit;
}

QLineEdit* vzSettingsDialog::AddFloat(int32_t control, const QString& label, float* field, float shownScale,
                                      float storedScale) {
    auto* edit = NamedControl(new QLineEdit(this), control);
    Place(label, edit);
    // The two scales are independent factors and nothing here checks that they are inverses. With
    // the colour pair, a stored 0.2 shows as 51, and 51 x 0.003921569 goes back as about 0.2.
    Binding& b = Bind(Kind::Float, edit, field);
    b.shownScale = shownScale;
    b.storedScale = storedScale;
    return edit;
}

QLineEdit* vzSettingsDialog::AddText(int32_t control, const QString& label, vzString* field) {
    auto* edit = NamedControl(new QLineEdit(this), control);
    Place(label, edit);
    Bind(Kind::Text, edit, field);
    return edit;
}

QCheckBox* vzSettingsDialog::AddCheck(int32_t control, const QString& label, uint8_t* field) {
    auto* box = NamedControl(new QCheckBox(label, this), control);
    Place(label, box);
    Bind(Kind::Check, box, field);
    return box;
}

QCheckBox* vzSettingsDialog::AddCheck32(int32_t control, const QString& label, int32_t* field) {
    auto* box = NamedControl(new QCheckBox(label, this), control);
    Place(label, box);
    Bind(Kind::Check32, box, field);
    return box;
}

QComboBox* vzSettingsDialog::AddCombo(int32_t control, const QString& label, int32_t* field,
                                      const std::vector<vzString>& items) {
    auto* box = NamedControl(new QComboBox(this), control);
    box->setEditable(true);
    // Typed text must not become a new item, since the item index is what the field stores.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(ToQStringList(items));
    Place(label, box);
    Bind(Kind::Combo, box, field);
    return box;
}

QComboBox* vzSettingsDialog::AddComboText(int32_t control, const QString& label, vzString* field,
                                          const std::vector<vzString>& items) {
    auto* box = NamedControl(new QComboBox(this), control);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    QStringList sorted = ToQStringList(items);
    // Sorting breaks any link between item index and the caller's order, which is why this kind is
    // bound by text and not by index.
    sorted.sort(Qt::CaseInsensitive);
    box->addItems(sorted);
    // Qt selects the first item when an empty combo box is filled; this undoes that, so no item is
    // chosen before the field's text arrives.
    box->setCurrentIndex(-1);
    Place(label, box);
    Bind(Kind::ComboText, box, field);
    return box;
}

QSlider* vzSettingsDialog::AddTrackBar(int32_t control, const QString& label, float* field) {
    auto* bar = NamedControl(new QSlider(Qt::Horizontal, this), control);
    bar->setRange(0, 100);
    Place(label, bar);
    Bind(Kind::TrackBar, bar, field);
    return bar;
}

QPlainTextEdit* vzSettingsDialog::AddMultiLine(int32_t control, const QString& label, vzString* field) {
    auto* edit = NamedControl(new QPlainTextEdit(this), control);
    if (!label.isEmpty()) form_->addRow(new QLabel(label, this));
    form_->addRow(edit);
    Bind(Kind::MultiLine, edit, field);
    return edit;
}

void vzSettingsDialog::Load() {
    for (Binding& b : bindings_) switch (b.kind) {
        case Kind::Int:
            // Added as unsigned so that an extreme field value wraps round instead of overflowing
            // a signed integer; Store subtracts the same way and gets the original back.
            b.i = static_cast<int32_t>(static_cast<uint32_t>(*static_cast<int32_t*>(b.field)) +
                                       static_cast<uint32_t>(b.offset));
            break;
        case Kind::Float:
            b.f = *static_cast<float*>(b.field) * b.shownScale;
            b.opened = b.f;
            break;
        case Kind::Check: b.b = *static_cast<uint8_t*>(b.field) != 0 ? 1 : 0; break;
        case Kind::Check32: b.b = *static_cast<int32_t*>(b.field) != 0 ? 1 : 0; break;
        case Kind::Combo: b.i = *static_cast<int32_t*>(b.field); break;
        case Kind::TrackBar: {
            // Truncated toward zero; a value outside 0..1 (or not a number) puts the bar at an end.
            const float shown = std::trunc(*static_cast<float*>(b.field) * 100.0f);
            // The test for not-a-number has to come first: fmin and fmax drop such an operand, so
            // it would otherwise end up at 100. A field of 0.505 gives 50, and 1.7 gives 100.
            b.i = std::isnan(shown) ? 0 : static_cast<int32_t>(std::fmax(0.0f, std::fmin(100.0f, shown)));
            break;
        }
        case Kind::Text:
        case Kind::ComboText:
        case Kind::MultiLine: b.s = *static_cast<vzString*>(b.field); break;
        }
}

void vzSettingsDialog::Store() {
    for (Binding& b : bindings_) switch (b.kind) {
        case Kind::Int:
            *static_cast<int32_t*>(b.field) =
                static_cast<int32_t>(static_cast<uint32_t>(b.i) - static_cast<uint32_t>(b.offset));
            break;
        case Kind::Float:
            // Compares the texts, not the numbers: 1.2345678 shown as 1.23457 is read back as a
            // different float but formats the same, so the field keeps its full precision.
            if (FormatDialogFloat(b.f) != FormatDialogFloat(b.opened))
                *static_cast<float*>(b.field) = b.f * b.storedScale;
            break;
        case Kind::Check: *static_cast<uint8_t*>(b.field) = b.b; break;
        case Kind::Check32: *static_cast<int32_t*>(b.field) = b.b; break;
        case Kind::Combo: *static_cast<int32_t*>(b.field) = b.i; break;
        case Kind::TrackBar: *static_cast<float*>(b.field) = static_cast<float>(b.i) * 0.01f; break;
        case Kind::Text:
        case Kind::ComboText:
        case Kind::MultiLine: *static_cast<vzString*>(b.field) = b.s; break;
        }
}

bool vzSettingsDialog::Exchange(bool save) { return ExchangeBindings(save, nullptr); }

// Ids without a binding are ignored, and the order of the given list has no effect.
bool vzSettingsDialog::ExchangeOnly(const std::vector<int32_t>& controls, bool save) {
    return ExchangeBindings(save, &controls);
}

// One exchange object serves the whole pass and carries a failure on to the controls after it; its
// Ok is the answer.
bool vzSettingsDialog::ExchangeBindings(bool save, const std::vector<int32_t>* only) {
    vzDataExchange dx(this, save);
    for (Binding& b : bindings_) {
        if (only != nullptr && std::find(only->begin(), only->end(), b.control) == only->end()) continue;
        switch (b.kind) {
        case Kind::Int: dx.Int(static_cast<QLineEdit*>(b.widget), b.i); break;
        case Kind::Float: dx.Float(static_cast<QLineEdit*>(b.widget), b.f); break;
        case Kind::Text: dx.Text(static_cast<QLineEdit*>(b.widget), b.s); break;
        case Kind::Check:
        case Kind::Check32: dx.Check(static_cast<QCheckBox*>(b.widget), b.b); break;
        case Kind::Combo: dx.ComboIndex(static_cast<QComboBox*>(b.widget), b.i); break;
        case Kind::ComboText: dx.ComboString(static_cast<QComboBox*>(b.widget), b.s); break;
        case Kind::TrackBar: {
            auto* bar = static_cast<QSlider*>(b.widget);
            // Sliders and multi-line edits are handled here without the exchange object, so they
            // must check for an earlier failure themselves.
            if (!dx.Ok()) break;
            if (save)
                b.i = bar->value();
            else
                bar->setValue(b.i);
            break;
        }
        case Kind::MultiLine: {
            auto* edit = static_cast<QPlainTextEdit*>(b.widget);
            if (!dx.Ok()) break;
            if (save)
                b.s = FromQString(edit->toPlainText());
            else
                edit->setPlainText(ToQString(b.s));
            break;
        }
        }
    }
    return dx.Ok();
}

void vzSettingsDialog::accept() {
    // When a control does not parse, the dialog stays open and no field has been touched.
    if (!Exchange(true)) return;
    QDialog::accept();
}

// Adds its own button row and loads the fields afresh, so it is meant for one call per dialog
// object; a second call would add a second button row.
bool vzSettingsDialog::Run() {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    body_->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
    Load();
    Exchange(false);
    if (RunModal(*this) != QDialog::Accepted) return false;
    Store();
    // Runs after Store, so the callback already sees the new field values.
    if (afterStore) afterStore();
    return true;
}
