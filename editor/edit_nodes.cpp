// The volume trigger's node.
#include "editor/edit_nodes.h"

#include <algorithm>
#include <cstring>

#include "editor/settings_dialog.h"

// Binds a volume trigger in the game to its node in the editor, so edits go straight into the game
// object's own fields. The constructor registers both event lists under link type 0, which is why
// AddLink and ClearLink handle that type themselves: they pick the list from the target's class
// through EventList and leave other types to the base. The settings dialog and the placement
// message write the same volume, and Describe turns its radius and destroy flag into the node's
// text lines.
vzEditVolumeTrigger::vzEditVolumeTrigger() : vzEditNodeOf<vzVolumeTrigger>(u"vzEditVolumeTrigger", 2) {
    if (vzVolumeTrigger* volume = game()) {
        RegisterLinkSlot(&volume->enterLinks, 0);
        RegisterLinkSlot(&volume->leaveLinks, 0);
        RegisterLinkSlot(&volume->subjectSources, 1);
        RegisterLinkSlot(&volume->targetSources, 2);
    }
    Describe();
}

namespace {
// The volume's type-0 list for a target: enter list for an Enter Event, leave list for a Leave
// Event, none otherwise.
std::vector<int32_t>* EventList(vzVolumeTrigger* volume, vzEditItem* target) {
    vzObject* object = target != nullptr ? target->GetGameObject() : nullptr;
    if (volume == nullptr || object == nullptr) return nullptr;
    if (object->GetClassId() == names::vzEnterEvent.id) return &volume->enterLinks;
    if (object->GetClassId() == names::vzLeaveEvent.id) return &volume->leaveLinks;
    return nullptr;
}
}  // namespace

void vzEditVolumeTrigger::AddLink(vzEditItem* target, int32_t type) {
    if (type != 0) return vzEditNodeOf<vzVolumeTrigger>::AddLink(target, type);
    // A target that is neither event adds nothing, and there is no duplicate check: linking the
    // same event twice stores its handle twice.
    if (std::vector<int32_t>* list = EventList(game(), target)) list->push_back(target->GameHandle());
}

void vzEditVolumeTrigger::ClearLink(vzEditItem* target, int32_t type) {
    if (type != 0) return vzEditNodeOf<vzVolumeTrigger>::ClearLink(target, type);
    if (std::vector<int32_t>* list = EventList(game(), target)) {
        auto it = std::find(list->begin(), list->end(), target->GameHandle());
        // Only the first match goes, so a handle stored twice needs two calls to disappear.
        if (it != list->end()) list->erase(it);
    }
}

void vzEditVolumeTrigger::Describe() {
    SetLogicColours();
    const vzVolumeTrigger* volume = game();
    if (volume == nullptr) return;
    lines.SetLine(Format("Radius: %.2f", static_cast<double>(volume->radius)), 0);
    lines.SetLine(Format("Auto destroy : %s", BoolText(volume->autoDestroy != 0)), 1);
}

bool vzEditVolumeTrigger::AcceptsLinkTo(vzEditItem* target, int32_t type) {
    if (type != 0) return true;
    vzObject* object = target != nullptr ? target->GetGameObject() : nullptr;
    const int32_t id = object != nullptr ? object->GetClassId() : 0;
    return id == names::vzEnterEvent.id || id == names::vzLeaveEvent.id;
}

bool vzEditVolumeTrigger::HandleNodeMessage(int32_t, void* payload, int32_t size) {
    // The position only: the first three floats of the pose.
    if (game() == nullptr || payload == nullptr || size < 28) return false;
    float position[3];
    // Takes 12 of the at least 28 bytes; the rotation behind them is ignored. Describe is not
    // needed afterwards, because the text lines show no position.
    std::memcpy(position, payload, sizeof(position));
    game()->position = vzVec3{position[0], position[1], position[2]};
    EditorNodeEdited(this);
    return true;
}

bool vzEditVolumeTrigger::EditSettings(QWidget* parent) {
    vzVolumeTrigger* volume = game();
    if (volume == nullptr) return false;
    vzSettingsDialog dialog(parent, QStringLiteral("Volume Trigger"));
    dialog.BeginRow(QStringLiteral("Sphere"));
    dialog.AddFloat(1104, QString(), &volume->position.x);
    dialog.AddFloat(1105, QString(), &volume->position.y);
    dialog.AddFloat(1106, QString(), &volume->position.z);
    dialog.EndRow();
    dialog.AddFloat(1107, QStringLiteral("Radius:"), &volume->radius);
    dialog.AddCheck(1033, QStringLiteral("Auto Destroy"), &volume->autoDestroy);
    if (!dialog.Run()) return false;
    // The dialog held pointers to the volume's fields, so nothing is copied back here; only the
    // text lines must be rebuilt.
    Describe();
    return true;
}
