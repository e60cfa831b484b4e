// The pattern every editor node class follows: the node embeds one game node (its game part),
// keeps its box in the game node's editor box, and the game part answers as its game class
// (class id, fields, save and load), so a mission file holds only game nodes. The game part's
// class name is the editor class's; loading runs the game class's load and then the node's
// description step; vzGetNodeMessage answers the node.
//
// The node owns its game part. When something else destroys that game part (a scene deleting its
// objects), the node keeps its last box and loses its link slots.
#pragma once

#include <cstring>
#include <type_traits>

#include "editor/edit_item.h"
#include "game/script/trigger.h"

// A number that grows with every save; a game part that writes itself stamps its node, so the
// document can tell which nodes a save left out.
int32_t& EditorSaveStamp();
// Marks the document that holds the node as modified (a node changed outside the view: placed by
// the running game). A node in no document changes nothing.
void EditorNodeEdited(vzEditNode* node);

template <class Game>
class vzEditNodeOf;

// What every game part knows of its node, whatever its game class.
class vzEditPartOwner {
public:
    explicit vzEditPartOwner(vzEditNode* node) : owner(node) {}
    vzEditNode* owner;
};

template <class Game>
class vzEditPart final : public Game, public vzEditPartOwner {
public:
    explicit vzEditPart(vzEditNode* node) : vzEditPartOwner(node) {}
    ~vzEditPart() override {
        if (owner != nullptr) owner->PartGone();
    }

    void GetClassName(vzString& out) const override {
        if (owner != nullptr)
            out = owner->EditClassName();
        else
            Game::GetClassName(out);
    }
    int32_t GetClassId() const override { return Game::GetClassId(); }
    bool CanHandle(int32_t messageId) override {
        return messageId == msg::vzGetNodeMessage.id || (owner != nullptr && owner->AnswersMessage(messageId)) ||
               Game::CanHandle(messageId);
    }
    int32_t HandleMessage(int32_t messageId, void* payload, int32_t size, uint32_t flags) override {
        if (messageId == msg::vzGetNodeMessage.id) {
            if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzEditNode*))) return 0;
            vzEditNode* node = owner;
            std::memcpy(payload, &node, sizeof(node));
            return 1;
        }
        if (owner != nullptr && owner->AnswersMessage(messageId))
            return owner->HandleNodeMessage(messageId, payload, size) ? 1 : 0;
        if (messageId == msg::vzSerializeSave.id && owner != nullptr) owner->lastSaveStamp = EditorSaveStamp();
        if (messageId != msg::vzSerializeLoad.id && owner != nullptr) owner->BeforePartMessage();
        const int32_t handled = Game::HandleMessage(messageId, payload, size, flags);
        if (messageId == msg::vzSerializeLoad.id && owner != nullptr) {
            owner->PartLoaded();
            owner->Describe();
        }
        return handled;
    }
};

template <class Game>
class vzEditNodeOf : public vzEditNode {
public:
    // editName: the editor class's registered name; lineCount: the description lines.
    vzEditNodeOf(const vzString& editName, int32_t lineCount) : editName_(editName) {
        part_ = new vzEditPart<Game>(this);
        lines.SetLineCount(lineCount);
        if constexpr (std::is_base_of_v<vzTrigger, Game>) RegisterLinkSlot(&part_->links, 0);
    }
    ~vzEditNodeOf() override {
        if (part_ != nullptr) {
            part_->owner = nullptr;
            delete part_;
        }
    }

    // The game part; null only after something else destroyed it.
    Game* game() { return part_; }
    const Game* game() const { return part_; }

    vzEditRect GetRect() const override {
        const int32_t* b = part_ != nullptr ? part_->editorBox : fallbackBox_;
        return vzEditRect{b[0], b[1], b[2], b[3]};
    }
    void SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override {
        int32_t* b = part_ != nullptr ? part_->editorBox : fallbackBox_;
        b[0] = left;
        b[1] = top;
        b[2] = right;
        b[3] = bottom;
    }
    vzObject* GetGameObject() override { return part_; }
    vzString EditClassName() const override { return editName_; }

    void PartGone() override {
        if (part_ == nullptr) return;
        std::memcpy(fallbackBox_, part_->editorBox, sizeof(fallbackBox_));
        part_ = nullptr;
        for (auto& lists : linkLists) lists.clear();
        for (int32_t*& field : singleLinks) field = nullptr;
    }

private:
    vzEditPart<Game>* part_ = nullptr;
    int32_t fallbackBox_[4] = {};
    vzString editName_;
};

// A node of a kind whose game class is given in full; class-specific settings dialogs come with
// the node classes themselves.
template <class Game>
class vzEditPlainNode : public vzEditNodeOf<Game> {
public:
    vzEditPlainNode(const vzString& editName, int32_t lineCount, bool logic, bool freeLinkFlag)
        : vzEditNodeOf<Game>(editName, lineCount), logic_(logic) {
        this->freeLink = freeLinkFlag;
        Describe();
    }
    void Describe() override {
        this->lines.SetLine(vzString(), 0);
        if (logic_)
            this->SetLogicColours();
        else
            this->SetActionColours();
    }

private:
    bool logic_;
};
