// The car settings dialog: fields, gear and torque lists, all-or-nothing reading, Save and Close.
#include "editor/car_settings.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

#include "editor/data_exchange.h"
#include "editor/editor_hooks.h"

namespace {

// A multi-line control's text with "\r\n" between lines, as the lists are kept.
QString ControlText(const QPlainTextEdit* edit) {
    // Pairs of "\r\n" are reduced to "\n" first; replacing "\n" directly would turn them into
    // "\r\r\n", and ReadFields would take an untouched list for an edited one.
    QString text = edit->toPlainText();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\n', QStringLiteral("\r\n"));
    return text;
}

void SetControlText(QPlainTextEdit* edit, const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    edit->setPlainText(shown);
}

}  // namespace

// {3.5, 0.75} with 3 decimals gives "3.500\r\n0.750". There is no break after the last value, so
// reading a non-empty list back gives the same number of values; an empty list gives an empty
// text, which ParseRatioLines would read as a single 0.
QString FormatRatioLines(const std::vector<float>& values, int decimals) {
    QStringList parts;
    char buffer[64];
    // snprintf takes its decimal sign from the thread's current locale. Under one with a decimal
    // comma the text would be "3,500", which ParseRatioLines reads as 3. The switch affects this
    // thread only and is undone after the loop.
    locale_t old = uselocale(DialogNumberLocale());
    for (float v : values) {
        std::snprintf(buffer, sizeof(buffer), "%.*f", decimals, static_cast<double>(v));
        parts << QString::fromLatin1(buffer);
    }
    uselocale(old);
    return parts.join(QStringLiteral("\r\n"));
}

// Gives one value for each piece, blank ones included: "1\r\n\r\n2" gives 1, 0, 2, and a line
// break after the last number adds a 0. Text after a number is ignored, so "2.5x" gives 2.5.
std::vector<float> ParseRatioLines(const QString& text) {
    std::vector<float> out;
    for (const QString& piece : text.split(QStringLiteral("\r\n"))) {
        const QByteArray bytes = piece.toLatin1();
        // The number at the start of the piece; none gives 0.
        out.push_back(static_cast<float>(strtod_l(bytes.constData(), nullptr, DialogNumberLocale())));
    }
    return out;
}

CCarSettingsDlg::CCarSettingsDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Car settings"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    auto* grid = new QGridLayout(this);
    vehicles = new QComboBox(this);
    vehicles->setObjectName(QStringLiteral("c1033"));
    grid->addWidget(vehicles, 0, 0, 1, 2);
    auto* save = new QPushButton(QStringLiteral("Save"), this);
    save->setObjectName(QStringLiteral("c1080"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("c1081"));
    grid->addWidget(save, 0, 2);
    grid->addWidget(close, 0, 3);

    using D = vzVehicleDef;
    // Exactly one of f and i is set in each row, and that choice later decides how the field is
    // formatted, parsed and stored.
    struct Row {
        int control;
        const char* label;
        float D::*f;
        int32_t D::*i;
    };
    static const Row kRows[] = {
        {1097, "Name:", nullptr, &D::nameKey},
        {1098, "Differential ratio:", &D::differentialRatio, nullptr},
        {1099, "Transmission efficiency:", &D::transmissionEfficiency, nullptr},
        {1101, "Torque scale:", &D::torqueScale, nullptr},
        {1100, "Roll friction:", &D::rollFriction, nullptr},
        {1123, "Aero Friction:", &D::aeroFriction, nullptr},
        {1125, "Rotational friction:", &D::rotationalFriction, nullptr},
        {1126, "Mass:", &D::mass, nullptr},
        {1129, "Brake Power:", &D::brakePower, nullptr},
        {1130, "Suspension ERP:", &D::suspensionErp, nullptr},
        {1131, "Suspension CFM:", &D::suspensionCfm, nullptr},
        {1132, "Steering angle:", &D::steeringAngle, nullptr},
        {1139, "Collision ERP:", &D::collisionErp, nullptr},
        {1140, "Collision CFM:", &D::collisionCfm, nullptr},
        {1127, "Traffic mult:", nullptr, &D::trafficMult},
        {1128, "Parked mult:", nullptr, &D::parkedMult},
        {1133, "Accel1 pitch RPM:", &D::accel1PitchRpm, nullptr},
        {1134, "Accel2 Pitch RPM:", &D::accel2PitchRpm, nullptr},
        {1135, "Accel2 Min RPM", &D::accel2MinRpm, nullptr},
        {1136, "Accel2 Max RPM", &D::accel2MaxRpm, nullptr},
        {1137, "Accel2 Min Volume:", &D::accel2MinVolume, nullptr},
        {1138, "Accel2 Max Volume:", &D::accel2MaxVolume, nullptr},
        {1105, "0-100:", &D::time0To100, nullptr},
        {1106, "0-160:", &D::time0To160, nullptr},
        {1109, "Top Speed:", &D::topSpeedFigure, nullptr},
        {1107, "Weight:", &D::weight, nullptr},
        {1104, "Class:", nullptr, &D::carClass},
    };
    int row = 1;
    for (const Row& r : kRows) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("c%1").arg(r.control));
        grid->addWidget(new QLabel(QString::fromLatin1(r.label), this), row, 0);
        grid->addWidget(edit, row, 1);
        ++row;
        // The list keeps the row order, and ReadFields checks it in that order, so the prompt is
        // about the topmost bad field.
        fields.push_back(Field{r.control, edit, r.f, r.i, QString()});
        // The gear list follows the name in the dialog's order.
        if (r.control == 1097) {
            gears = new QPlainTextEdit(this);
            gears->setObjectName(QStringLiteral("c1122"));
            grid->addWidget(new QLabel(QStringLiteral("Gears:"), this), 1, 2);
            grid->addWidget(gears, 2, 2, 6, 1);
        }
        if (r.control == 1099) {
            torque = new QPlainTextEdit(this);
            torque->setObjectName(QStringLiteral("c1102"));
            grid->addWidget(new QLabel(QStringLiteral("Torque:"), this), 1, 3);
            grid->addWidget(torque, 2, 3, 18, 1);
        }
    }
    auto* multiplay = new QLabel(QStringLiteral("Multiplay available"), this);
    multiplay->setObjectName(QStringLiteral("c1117"));
    grid->addWidget(multiplay, row, 0);

    for (const std::unique_ptr<vzVehicleDef>& def : VehicleDefs()) vehicles->addItem(ToQString(def->name));
    const bool any = !VehicleDefs().empty();
    // Nothing to edit without definitions: no index is ever read.
    for (QWidget* w : std::initializer_list<QWidget*>{vehicles, save, gears, torque}) w->setEnabled(any);
    for (Field& f : fields) f.edit->setEnabled(any);
    if (any) {
        vehicles->setCurrentIndex(0);
        ShowDefinition(0);
    }
    // Connected only after the combo box is filled and the first car shown; otherwise the index
    // changes made while filling it would already reach OnSelectionChange.
    connect(vehicles, &QComboBox::currentIndexChanged, this, [this](int index) { OnSelectionChange(index); });
    connect(save, &QPushButton::clicked, this, [this] { OnSave(); });
    connect(close, &QPushButton::clicked, this, [this] { OnClose(); });
}

// Fills the controls from one definition and records the texts it put there, which ReadFields
// later compares against. It overwrites what the controls hold, so edits must go through
// ReadFields first, as OnSelectionChange does. An index out of range changes nothing.
void CCarSettingsDlg::ShowDefinition(int index) {
    if (index < 0 || index >= static_cast<int>(VehicleDefs().size())) return;
    selected = index;
    const vzVehicleDef& def = *VehicleDefs()[static_cast<size_t>(index)];
    for (Field& f : fields) {
        f.shown = f.floatField != nullptr ? FormatDialogFloat(def.*(f.floatField)) : QString::number(def.*(f.intField));
        f.edit->setText(f.shown);
    }
    shownGears_ = FormatRatioLines(def.gearRatios, 3);
    shownTorque_ = FormatRatioLines(def.torqueCurve, 0);
    SetControlText(gears, shownGears_);
    SetControlText(torque, shownTorque_);
}

bool CCarSettingsDlg::ReadFields() {
    // An empty list ends here too, since selected is then 0 and so is the size; OnClose tests for
    // that case itself.
    if (selected < 0 || selected >= static_cast<int>(VehicleDefs().size())) return false;
    vzVehicleDef& def = *VehicleDefs()[static_cast<size_t>(selected)];
    // Everything is parsed before anything is written.
    struct Pending {
        const Field* field;
        float f;
        int32_t i;
    };
    // Holds the parsed values until every check has passed. The pointers into fields stay valid
    // because fields is not resized meanwhile.
    std::vector<Pending> pending;
    for (const Field& f : fields) {
        const QString text = f.edit->text();
        // A stored 3.1415927 is shown as 3.14159; without this test an untouched field would be
        // written back as the rounded value.
        if (text == f.shown) continue;
        if (f.floatField != nullptr) {
            const std::optional<float> v = ParseDialogFloat(text);
            if (!v) {
                EditorMessageBox(this, QStringLiteral("Please enter a number."), QString(), vzBoxIcon::Warning);
                f.edit->setFocus();
                return false;
            }
            pending.push_back({&f, *v, 0});
        } else {
            const std::optional<int32_t> v = ParseDialogInt(text);
            if (!v) {
                EditorMessageBox(this, QStringLiteral("Please enter an integer."), QString(), vzBoxIcon::Warning);
                f.edit->setFocus();
                return false;
            }
            pending.push_back({&f, 0.0f, *v});
        }
    }
    const QString gearText = ControlText(gears);
    std::vector<float> newGears;
    if (gearText != shownGears_) {
        newGears = ParseRatioLines(gearText);
        // Blank lines count towards the three, as ParseRatioLines gives a 0 for each.
        if (newGears.size() < 3) {
            EditorMessageBox(this,
                             QStringLiteral("Enter at least three gear ratios: reverse, neutral and one forward gear."),
                             QString(), vzBoxIcon::Warning);
            gears->setFocus();
            return false;
        }
    }
    const QString torqueText = ControlText(torque);
    // No check follows from here on, so the definition gets either all the edits or none. The
    // torque text needs no check above because ParseRatioLines accepts any text.
    for (const Pending& p : pending) {
        if (p.field->floatField != nullptr)
            def.*(p.field->floatField) = p.f;
        else
            def.*(p.field->intField) = p.i;
    }
    if (gearText != shownGears_) {
        def.gearRatios = newGears;
        // Reverse and neutral are not forward gears, so seven lines give 5. The stored number
        // changes only together with an edited list.
        def.forwardGears = static_cast<int32_t>(newGears.size()) - 2;
    }
    if (torqueText != shownTorque_) def.torqueCurve = ParseRatioLines(torqueText);
    // What the controls show is now what is stored.
    for (Field& f : fields) f.shown = f.edit->text();
    // The comparison texts move to what is on screen, so a second Save does not treat the same
    // edits as new.
    shownGears_ = gearText;
    shownTorque_ = torqueText;
    return true;
}

void CCarSettingsDlg::OnSelectionChange(int index) {
    if (index == selected) return;
    if (!ReadFields()) {
        // The edits stay on screen for the old car.
        QSignalBlocker block(vehicles);
        // The combo box already shows the new car when this handler runs, so it is set back to the
        // old one. Signals are blocked so that this change does not call the handler again.
        vehicles->setCurrentIndex(selected);
        return;
    }
    ShowDefinition(index);
}

// The edits go into the shared definition before the file is written, so they stay in memory when
// writing fails and a later Save tries again with them.
bool CCarSettingsDlg::OnSave() {
    if (!ReadFields()) return false;
    const vzVehicleDef& def = *VehicleDefs()[static_cast<size_t>(selected)];
    if (!def.Save()) {
        EditorMessageBox(this, QStringLiteral("The vehicle file could not be written."), QStringLiteral("Car settings"),
                         vzBoxIcon::Error);
        return false;
    }
    return true;
}

void CCarSettingsDlg::OnClose() {
    // ReadFields fails on an empty list, so without the first test this button could not close an
    // empty dialog. Edits read here stay in memory and are not written to the file.
    if (!VehicleDefs().empty() && !ReadFields()) return;
    close();
}

CCarSettingsDlg* OpenCarSettings(QWidget* parent) {
    // The list must be loaded before the constructor runs, which fills the combo box from it and
    // decides whether the controls are enabled.
    LoadVehicleDefs(true);
    auto* dialog = new CCarSettingsDlg(parent);
    dialog->show();
    return dialog;
}
