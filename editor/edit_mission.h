// vzEditMission: the mission's root node, the editor node of vzStartTrigger. It cannot be deleted
// (root marker 4), shows only its caption in a red box, links only with normal links and never
// to another mission node, and its dialog edits the mission's own settings: texts, start
// behaviour, the four teams with their vehicles, the rush values and the forced cars.
#pragma once

#include <QDialog>
#include <vector>

#include "editor/edit_node.h"
#include "game/script/core_nodes.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;

class vzEditMission : public vzEditNodeOf<vzStartTrigger> {
public:
    vzEditMission();

    void AddLink(vzEditItem* target, int32_t type) override;
    void ClearLink(vzEditItem* target, int32_t type) override;
    vzEditPoint GetMinSize() override { return vzEditPoint{120, 60}; }
    bool AcceptsLinkTo(vzEditItem* target, int32_t type) override;
    bool EditSettings(QWidget* parent) override;
    // The box shows no fields.
    void Describe() override {}
};

// Dialog 289, "Mission".
class vzMissionDialog : public QDialog {
public:
    static constexpr int32_t kTeams = 4;
    static constexpr int32_t kMaxSelected = 64;

    struct Team {
        uint8_t enabled = 0;
        int32_t value = 0;
        std::vector<vzString> vehicles;
    };

    explicit vzMissionDialog(QWidget* parent);

    // Copies the start node's settings in (teams of slots 0..3 only; a later record of a slot
    // replaces an earlier one) and fills the lists.
    void Load(const vzStartTrigger& start);
    // OK: the teams' selected vehicles, then the exchange; stays open when a field fails.
    void accept() override;
    // Writes the values back into the start node.
    void Store(vzStartTrigger& start) const;

    // Values.
    uint8_t allowStart = 0, pauseOnStart = 0, multiplay = 0, playOnce = 1;
    int32_t nameKey = 0, descriptionKey = 0, respect = 0, money = 0, contacts = 0, aiMode = 2;
    vzString internalName, imageName;
    Team teams[kTeams];
    vzString forcedCar[vzStartTrigger::kForcedCars];
    int32_t forcedColour[vzStartTrigger::kForcedCars] = {};  // shown from 1

    // Controls (object names "c<control id>").
    QCheckBox* allowStartBox;
    QCheckBox* pauseBox;
    QLineEdit* nameEdit;
    QLineEdit* descriptionEdit;
    QLineEdit* internalEdit;
    QLineEdit* imageEdit;
    QCheckBox* multiplayBox;
    QCheckBox* teamBoxes[kTeams];
    QLineEdit* teamValues[kTeams];
    QListWidget* teamLists[kTeams];
    QLineEdit* respectEdit;
    QLineEdit* moneyEdit;
    QLineEdit* contactsEdit;
    QComboBox* aiModeBox;
    QCheckBox* playOnceBox;
    QLineEdit* forcedCarEdits[vzStartTrigger::kForcedCars];
    QLineEdit* forcedColourEdits[vzStartTrigger::kForcedCars];

private:
    bool Exchange(bool save);
};
