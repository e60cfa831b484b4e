// The mission node and its settings dialog.
#include "editor/edit_mission.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "editor/data_exchange.h"
#include "editor/editor_hooks.h"
#include "engine/core/file_sources.h"

// Lets the user edit the mission's start node, both its links and its settings. Links are changed
// directly in the game object's list. Settings take a longer path: EditSettings has the dialog
// copy them into its own fields with Load, runs it, and calls Store only if it was accepted, so
// cancelling leaves the node untouched. In between, Exchange moves values between fields and
// controls in either direction, while the teams' vehicle selections are handled apart from it,
// filled in Load and collected in accept.
vzEditMission::vzEditMission() : vzEditNodeOf<vzStartTrigger>(u"vzEditMission", 0) {
    caption = u"Mission";
    SetSelectedBrush(QColor(255, 0, 0));
    SetNormalBrush(QColor(128, 0, 0));
    SetCaptionColour(QColor(255, 255, 255));
    SetLineColour(QColor(255, 255, 255));
    rootMarker = kMissionRoot;
}

// The type is ignored because AcceptsLinkTo admits only type 0 and there is a single list. The
// handle is appended without a check for duplicates.
void vzEditMission::AddLink(vzEditItem* target, int32_t) {
    if (target != nullptr && game() != nullptr) game()->links.push_back(target->GameHandle());
}

void vzEditMission::ClearLink(vzEditItem* target, int32_t) {
    if (target == nullptr || game() == nullptr) return;
    std::vector<int32_t>& links = game()->links;
    auto it = std::find(links.begin(), links.end(), target->GameHandle());
    // Erases only the first match, so a target linked twice keeps one link; a target that is not
    // in the list changes nothing.
    if (it != links.end()) links.erase(it);
}

// The cast gives null both for a null target and for an item that is not a vzEditNode, and both
// are refused. A nonzero root marker rules out root nodes, which includes this node itself.
bool vzEditMission::AcceptsLinkTo(vzEditItem* target, int32_t type) {
    auto* node = dynamic_cast<vzEditNode*>(target);
    return type == 0 && node != nullptr && node->rootMarker == 0;
}

bool vzEditMission::EditSettings(QWidget* parent) {
    if (game() == nullptr) return false;
    vzMissionDialog dialog(parent);
    dialog.Load(*game());
    if (RunModal(dialog) != QDialog::Accepted) return false;
    dialog.Store(*game());
    return true;
}

// -- Dialog ---------------------------------------------------------------------------------------

vzMissionDialog::vzMissionDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Mission"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    int row = 0;
    // Captures grid and row by reference, so the same helper serves the second grid once those two
    // variables are reassigned further down.
    auto addRow = [&](const char* label, QWidget* field) {
        grid->addWidget(new QLabel(QString::fromLatin1(label), this), row, 0);
        grid->addWidget(field, row, 1);
        ++row;
    };
    allowStartBox = NamedControl(new QCheckBox(QStringLiteral("Allow Start"), this), 1115);
    pauseBox = NamedControl(new QCheckBox(QStringLiteral("Pause On Start"), this), 1119);
    grid->addWidget(allowStartBox, row, 0);
    // The two check boxes share one row, so row advances only with the second of them.
    grid->addWidget(pauseBox, row++, 1);
    nameEdit = NamedControl(new QLineEdit(this), 1097);
    addRow("Name", nameEdit);
    descriptionEdit = NamedControl(new QLineEdit(this), 1103);
    addRow("Description", descriptionEdit);
    internalEdit = NamedControl(new QLineEdit(this), 1116);
    addRow("Internal Name", internalEdit);
    imageEdit = NamedControl(new QLineEdit(this), 1111);
    addRow("Image Name", imageEdit);
    multiplayBox = NamedControl(new QCheckBox(QStringLiteral("Multiplay"), this), 1117);
    grid->addWidget(multiplayBox, row++, 0);

    static const char* const kTeamNames[kTeams] = {"Red Team", "Blue Team", "Green Team", "Gold Team"};
    // For each team, in the order of the names above: the control ids of its check box, its name
    // field and its vehicle list.
    static const int32_t kTeamControls[kTeams][3] = {
        {1033, 1100, 1118}, {1034, 1101, 1090}, {1035, 1102, 1089}, {1036, 1104, 1091}};
    auto* teamsRow = new QHBoxLayout;
    layout->addLayout(teamsRow);
    for (int32_t t = 0; t < kTeams; ++t) {
        auto* group = new QGroupBox(this);
        auto* box = new QVBoxLayout(group);
        teamBoxes[t] = NamedControl(new QCheckBox(QString::fromLatin1(kTeamNames[t]), group), kTeamControls[t][0]);
        teamValues[t] = NamedControl(new QLineEdit(group), kTeamControls[t][1]);
        teamLists[t] = NamedControl(new QListWidget(group), kTeamControls[t][2]);
        // Several vehicles may belong to a team. In the default single selection mode, Load could
        // not mark more than one.
        teamLists[t]->setSelectionMode(QAbstractItemView::MultiSelection);
        box->addWidget(teamBoxes[t]);
        box->addWidget(new QLabel(QStringLiteral("Name"), group));
        box->addWidget(teamValues[t]);
        box->addWidget(teamLists[t]);
        teamsRow->addWidget(group);
    }

    auto* grid2 = new QGridLayout;
    layout->addLayout(grid2);
    row = 0;
    // From here on addRow fills the lower grid; row has to restart at 0 along with it.
    grid = grid2;
    respectEdit = NamedControl(new QLineEdit(this), 1105);
    addRow("Respect", respectEdit);
    moneyEdit = NamedControl(new QLineEdit(this), 1106);
    addRow("Money", moneyEdit);
    contactsEdit = NamedControl(new QLineEdit(this), 1107);
    addRow("Contacts", contactsEdit);
    aiModeBox = NamedControl(new QComboBox(this), 1138);
    aiModeBox->setEditable(true);
    // Text typed into the editable box is not added as an item, so the item positions keep
    // matching the AI mode numbers.
    aiModeBox->setInsertPolicy(QComboBox::NoInsert);
    addRow("AI Mode", aiModeBox);
    playOnceBox = NamedControl(new QCheckBox(QStringLiteral("Play once"), this), 1120);
    grid->addWidget(playOnceBox, row++, 0);
    // One pair for each forced car: the id of the car field, then that of its colour field.
    static const int32_t kForcedControls[vzStartTrigger::kForcedCars][2] = {
        {1108, 1109}, {1110, 1112}, {1121, 1122}, {1123, 1124}};
    grid->addWidget(new QLabel(QStringLiteral("Forced cars:"), this), row, 0);
    grid->addWidget(new QLabel(QStringLiteral("Forced colors"), this), row++, 1);
    for (int32_t i = 0; i < vzStartTrigger::kForcedCars; ++i) {
        forcedCarEdits[i] = NamedControl(new QLineEdit(this), kForcedControls[i][0]);
        forcedColourEdits[i] = NamedControl(new QLineEdit(this), kForcedControls[i][1]);
        grid->addWidget(forcedCarEdits[i], row, 0);
        grid->addWidget(forcedColourEdits[i], row++, 1);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // Calls accept through the object, so the override that collects the vehicles and checks the
    // fields runs before the dialog can close.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
}

// Works in two stages: first the plain fields and the team blocks, then the vehicle lists and AI
// modes, which need items before anything can be selected. The items are appended without
// clearing, so Load is meant for a freshly built dialog, as EditSettings uses it.
void vzMissionDialog::Load(const vzStartTrigger& start) {
    allowStart = start.allowStart;
    pauseOnStart = start.pauseOnStart;
    nameKey = start.nameKey;
    descriptionKey = start.descriptionKey;
    internalName = start.internalName;
    imageName = start.imageName;
    multiplay = start.multiplay;
    respect = start.respect;
    money = start.money;
    contacts = start.contacts;
    aiMode = start.aiMode;
    playOnce = start.playOnce;
    for (int32_t i = 0; i < vzStartTrigger::kForcedCars; ++i) {
        forcedCar[i] = start.forcedCar[i];
        // Shown one higher than stored: a stored -1 appears as 0 and a stored 0 as 1. Store takes
        // the 1 off again, so the two must change together.
        forcedColour[i] = start.forcedColour[i] + 1;
    }
    // Clears all four blocks first, so a team without a record ends up disabled and empty.
    for (Team& team : teams) team = Team{};
    for (const vzMissionTeam& record : start.teams) {
        // Slots outside the four blocks (only in files not written here) touch nothing.
        if (record.slot < 0 || record.slot >= kTeams) continue;
        Team& team = teams[record.slot];
        // A record has no flag of its own for this: its presence in the list is what ticks the
        // team's box.
        team.enabled = 1;
        team.value = record.nameKey;
        team.vehicles = record.vehicles;
    }
    Exchange(false);

    // The vehicle files, without their extension, in every team list.
    std::vector<vzString> files;
    CollectFiles(files, u"Vehicles\\*.VZC", false, true);
    for (vzString& name : files) {
        // Cuts the four characters of ".VZC", so "TRUCK.VZC" becomes "TRUCK", the form in which
        // teams hold their vehicles. The length test keeps the unsigned subtraction from wrapping
        // round on a shorter name.
        if (name.size() >= 4) name.resize(name.size() - 4);
        for (int32_t t = 0; t < kTeams; ++t) {
            // A list item belongs to one list, so each team gets its own. Passing the list to the
            // constructor inserts the item at once, which must happen before setSelected can take
            // effect.
            auto* item = new QListWidgetItem(ToQString(name), teamLists[t]);
            const std::vector<vzString>& chosen = teams[t].vehicles;
            // Selection starts from the files found: a saved vehicle without a file has no line
            // here, and as accept rebuilds the team from the lines, OK leaves that name out.
            item->setSelected(std::find(chosen.begin(), chosen.end(), name) != chosen.end());
        }
    }
    // The position is the stored AI mode, 0 to 4, so the order matters; the field's default of 2
    // is "Equal Class".
    for (const char* text : {"Equal Type", "Equal Color", "Equal Class", "Higher Class", "Lower Class"})
        aiModeBox->addItem(QString::fromLatin1(text));
    // Repeated because the AI mode refers to items that did not exist at the first exchange.
    Exchange(false);
}

// With save true the controls are read into the fields, with false the fields are shown in the
// controls. One list of calls serves both directions, so a new setting needs only one entry here,
// besides its lines in Load and Store. The result is false when a field could not be taken over.
bool vzMissionDialog::Exchange(bool save) {
    vzDataExchange dx(this, save);
    dx.Check(allowStartBox, allowStart);
    dx.Check(pauseBox, pauseOnStart);
    dx.Int(nameEdit, nameKey);
    dx.Int(descriptionEdit, descriptionKey);
    dx.Text(internalEdit, internalName);
    dx.Text(imageEdit, imageName);
    dx.Check(multiplayBox, multiplay);
    for (int32_t t = 0; t < kTeams; ++t) {
        dx.Check(teamBoxes[t], teams[t].enabled);
        dx.Int(teamValues[t], teams[t].value);
    }
    dx.Int(respectEdit, respect);
    dx.Int(moneyEdit, money);
    dx.Int(contactsEdit, contacts);
    dx.ComboIndex(aiModeBox, aiMode);
    dx.Check(playOnceBox, playOnce);
    for (int32_t i = 0; i < vzStartTrigger::kForcedCars; ++i) {
        dx.Text(forcedCarEdits[i], forcedCar[i]);
        dx.Int(forcedColourEdits[i], forcedColour[i]);
    }
    return dx.Ok();
}

void vzMissionDialog::accept() {
    for (int32_t t = 0; t < kTeams; ++t) {
        // Emptied on each attempt, since a failed exchange leaves the dialog open and a second OK
        // would otherwise add the same vehicles again.
        teams[t].vehicles.clear();
        int32_t taken = 0;
        // Stops at kMaxSelected per team, counting selected lines from the top: with 70 selected,
        // the first 64 are kept and the other six are skipped.
        for (int i = 0; i < teamLists[t]->count() && taken < kMaxSelected; ++i) {
            QListWidgetItem* item = teamLists[t]->item(i);
            if (!item->isSelected()) continue;
            teams[t].vehicles.push_back(FromQString(item->text()));
            ++taken;
        }
    }
    // Returning without calling the base class keeps the dialog open, so EditSettings does not
    // reach Store with values that failed.
    if (!Exchange(true)) return;
    QDialog::accept();
}

void vzMissionDialog::Store(vzStartTrigger& start) const {
    start.allowStart = allowStart;
    start.pauseOnStart = pauseOnStart;
    start.nameKey = nameKey;
    start.descriptionKey = descriptionKey;
    start.internalName = internalName;
    start.imageName = imageName;
    start.multiplay = multiplay;
    start.respect = respect;
    start.money = money;
    start.contacts = contacts;
    start.aiMode = aiMode;
    start.playOnce = playOnce;
    // The list is rebuilt from the blocks, not patched. A team that is not ticked loses its name
    // key and vehicles, and records with a slot outside 0 to 3 are not carried over.
    start.teams.clear();
    for (int32_t t = 0; t < kTeams; ++t) {
        if (!teams[t].enabled) continue;
        vzMissionTeam record;
        // The slot keeps the team's identity, as the position in the list does not: with only Red
        // and Green ticked, the two records carry slots 0 and 2.
        record.slot = t;
        record.nameKey = teams[t].value;
        record.vehicles = teams[t].vehicles;
        start.teams.push_back(std::move(record));
    }
    for (int32_t i = 0; i < vzStartTrigger::kForcedCars; ++i) {
        start.forcedCar[i] = forcedCar[i];
        // Undoes the shift made in Load: a shown 1 is stored as 0, and a shown 0 as -1.
        start.forcedColour[i] = forcedColour[i] - 1;
    }
}
