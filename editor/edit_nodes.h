// The editor's own game parts and the volume trigger's node: two of the classes only the editor
// writes (the game reads and drops their records; the third, "Create AI Character", is a
// table-kept record without fields).
#pragma once

#include "editor/edit_node.h"
#include "game/script/core_nodes.h"

// "Near Event": its mode (which handle of the report becomes the activator), then the trigger
// part.
class vzNearEvent : public vzTrigger {
    VZ_CLASS(vzNearEvent, vzTrigger, names::vzNearEvent)
public:
    void SaveFields(vzSerialWriter& w) override { w.WriteInt(referToTarget); }
    void LoadFields(vzSerialReader& r) override { referToTarget = r.ReadInt(); }
    int32_t referToTarget = 0;
};

// "Player-Car Trigger": not a trigger; its editor box and four handle lists (enter, leave, near
// and a fourth), saved in that order.
class vzPlayerCarTrigger : public vzObject {
    VZ_CLASS(vzPlayerCarTrigger, vzObject, names::vzPlayerCarTrigger)
public:
    vzPlayerCarTrigger() {
        VZ_ON(msg::vzSerializeSave, OnSave);
        VZ_ON(msg::vzSerializeLoad, OnLoad);
    }
    void OnSave(void* payload);
    void OnLoad(void* payload);

    int32_t editorBox[4] = {};
    std::vector<int32_t> lists[4];
};

// The volume trigger's node: type-0 links go to the enter list for an Enter Event and to the
// leave list for a Leave Event (nowhere otherwise); type 1 is the subject list, type 2 the
// target list.
// Its normal links go only to Enter and Leave Events; the running game's placement moves its
// centre.
class vzEditVolumeTrigger : public vzEditNodeOf<vzVolumeTrigger> {
public:
    vzEditVolumeTrigger();
    void AddLink(vzEditItem* target, int32_t type) override;
    void ClearLink(vzEditItem* target, int32_t type) override;
    void Describe() override;
    bool AcceptsLinkTo(vzEditItem* target, int32_t type) override;
    bool EditSettings(QWidget* parent) override;
    bool AnswersMessage(int32_t messageId) const override { return messageId == msg::vzTriggerSendOrientation.id; }
    bool HandleNodeMessage(int32_t messageId, void* payload, int32_t size) override;
};
