// The nodes of the game's core script classes: the trigger logic (time, count, key, random,
// compare), the volume's events, the script parameter and the entity cache, and the two
// editor-only volume nodes (near event, player-car trigger).
#pragma once

#include "editor/edit_nodes.h"

// The comparison operators of the count trigger: 0 "==", 1 "!=", 2 "<", 3 ">", 4 "<=", 5 ">=",
// 6 "%"; any other mode shows as "==" and any other text reads 0.
vzString CountModeToText(int32_t mode);
int32_t CountModeFromText(const vzString& text);
// The compare trigger's: 1 "!=", everything else "=="; only "!=" reads 1.
vzString CompareModeToText(int32_t mode);
int32_t CompareModeFromText(const vzString& text);

class vzEditTimeTrigger : public vzEditNodeOf<vzTimeTrigger> {
public:
    vzEditTimeTrigger();
    void Describe() override;
    bool EditSettings(QWidget* parent) override;
};

class vzEditCountTrigger : public vzEditNodeOf<vzCountTrigger> {
public:
    vzEditCountTrigger();
    void Describe() override;
    bool EditSettings(QWidget* parent) override;
};

// Dialog 212 edits a copy of the key list: "Add selected" appends the edit's key code (nothing
// when it does not parse), "Delete selected" removes the chosen line (nothing when none is).
class vzEditKeyTrigger : public vzEditNodeOf<vzKeyTrigger> {
public:
    vzEditKeyTrigger();
    void Describe() override { SetLogicColours(); }
    bool EditSettings(QWidget* parent) override;
};

class vzEditRandomTrigger : public vzEditNodeOf<vzRandomTrigger> {
public:
    vzEditRandomTrigger();
    void Describe() override;
    bool EditSettings(QWidget* parent) override;
};

// Types 1, 2 and 3 are the subject sources, the target sources and the alternate links.
class vzEditCompareTrigger : public vzEditNodeOf<vzCompareTrigger> {
public:
    vzEditCompareTrigger();
    void Describe() override;
    bool EditSettings(QWidget* parent) override;
};

// Enter and leave events: a normal link reaches them only from a volume (or a free-link node).
template <class Event>
class vzEditVolumeEvent : public vzEditNodeOf<Event> {
public:
    explicit vzEditVolumeEvent(const char16_t* editName);
    void Describe() override;
    bool AcceptsLinkFrom(vzEditItem* source, int32_t type) override;
    bool EditSettings(QWidget* parent) override;
};
using vzEditEnterEvent = vzEditVolumeEvent<vzEnterEvent>;
using vzEditLeaveEvent = vzEditVolumeEvent<vzLeaveEvent>;

class vzEditNearEvent : public vzEditNodeOf<vzNearEvent> {
public:
    vzEditNearEvent();
    void Describe() override;
    bool AcceptsLinkFrom(vzEditItem* source, int32_t type) override;
    bool EditSettings(QWidget* parent) override;
};

// Its links are kept in its own lists (normal links to enter / leave events, subject links in
// the fourth list) and registered as no slot: they are not drawn. Its dialog stores nothing.
class vzEditPlayerCarTrigger : public vzEditNodeOf<vzPlayerCarTrigger> {
public:
    vzEditPlayerCarTrigger();
    void Describe() override { SetActionColours(); }
    bool HasLinkSlot(int32_t type) override { return game() != nullptr && (type == 0 || type == 1); }
    bool AcceptsLinkTo(vzEditItem* target, int32_t type) override;
    void AddLink(vzEditItem* target, int32_t type) override;
    void ClearLink(vzEditItem* target, int32_t type) override;
    bool EditSettings(QWidget* parent) override;

private:
    std::vector<int32_t>* ListFor(vzEditItem* target, int32_t type);
};

class vzEditScriptParameter : public vzEditNodeOf<vzScriptParameter> {
public:
    vzEditScriptParameter();
    void Describe() override;
    bool EditSettings(QWidget* parent) override;
};

// Dialog 294 has OK and Cancel only.
class vzEditEntityCache : public vzEditNodeOf<vzEntityCache> {
public:
    vzEditEntityCache();
    void Describe() override { SetActionColours(); }
    bool EditSettings(QWidget* parent) override;
};

// Whether a normal link from source may reach a volume event: only from a volume trigger.
bool AcceptsEventLink(vzEditItem* source, int32_t type);
// The Enter / Leave Event dialog (218): the refer-to-target mode, written as 0 or 1.
bool EditReferMode(QWidget* parent, int32_t* mode);
