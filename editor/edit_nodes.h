// The volume trigger's node. (The classes only the editor places, the near event and the
// player-car trigger, live with the game's nodes, so both sides read and answer them alike.)
#pragma once

#include "editor/edit_node.h"
#include "game/script/core_nodes.h"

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
