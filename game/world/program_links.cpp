/*
 * Holds the two shared tables through which the game calls up into the program, and reports which
 * of their entries are still empty. Each table is built on the first call of its accessor and
 * handed out by reference, so what one caller fills in, the others see. The two check functions go
 * through a table by hand and collect the label of each empty entry. They look at the table as it
 * is at that moment, so filling has to come first.
 */
#include "game/world/program_links.h"

vzFrontEndLinks& FrontEndLinks() {
    static vzFrontEndLinks links;
    return links;
}

vzEditorLink& EditorLink() {
    static vzEditorLink link;
    return link;
}

// The tables hold only their entries, so their sizes count them: a new entry joins the lists below.
static_assert(sizeof(vzFrontEndLinks) == 20 * sizeof(std::function<void()>) + 2 * sizeof(vzSoundGroup*),
              "every entry is checked below");
// A fourth callback would change the size and stop the build until the count here and the list in
// UnfilledEditorLink are extended.
static_assert(sizeof(vzEditorLink) == 3 * sizeof(std::function<void()>), "every entry is checked below");

namespace {

// Appends the entry's name when it is empty.
template <typename Entry>
void NoteUnfilledProgramLink(std::vector<const char*>& unfilled, const char* name, const Entry& entry) {
    // An empty std::function and a null pointer both test false, so one template serves callbacks
    // and sound groups.
    if (!entry) unfilled.push_back(name);
}

}  // namespace

std::vector<const char*> UnfilledFrontEndLinks() {
    const vzFrontEndLinks& l = FrontEndLinks();
    std::vector<const char*> unfilled;
    auto note = [&unfilled](const char* name, const auto& entry) { NoteUnfilledProgramLink(unfilled, name, entry); };
    note("frontEnd.setGameActive", l.frontEnd.setGameActive);
    note("frontEnd.mainMenu", l.frontEnd.mainMenu);
    note("frontEnd.applyGameDisplayMode", l.frontEnd.applyGameDisplayMode);
    note("frontEnd.applyMenuDisplayMode", l.frontEnd.applyMenuDisplayMode);
    note("frontEnd.returnToLobby", l.frontEnd.returnToLobby);
    note("endScreens.credits", l.endScreens.credits);
    note("endScreens.storyMenu", l.endScreens.storyMenu);
    note("endScreens.multiplayerScreen", l.endScreens.multiplayerScreen);
    note("endScreens.setGameActive", l.endScreens.setGameActive);
    note("endScreens.enableSelectEntry", l.endScreens.enableSelectEntry);
    note("endScreens.startedFromNewGame", l.endScreens.startedFromNewGame);
    note("endScreens.makeScores", l.endScreens.makeScores);
    note("endScreens.showScores", l.endScreens.showScores);
    note("endScreens.scoresDone", l.endScreens.scoresDone);
    note("scorePanel.create", l.scorePanel.create);
    note("scorePanel.prepare", l.scorePanel.prepare);
    note("scorePanel.show", l.scorePanel.show);
    note("scorePanel.showing", l.scorePanel.showing);
    note("scorePanel.saveProfile", l.scorePanel.saveProfile);
    note("flow.endStory", l.flow.endStory);
    note("effectSounds", l.effectSounds);
    note("music", l.music);
    return unfilled;
}

std::vector<const char*> UnfilledEditorLink() {
    const vzEditorLink& l = EditorLink();
    std::vector<const char*> unfilled;
    NoteUnfilledProgramLink(unfilled, "editor.viewOn", l.viewOn);
    NoteUnfilledProgramLink(unfilled, "editor.scene", l.scene);
    NoteUnfilledProgramLink(unfilled, "editor.selected", l.selected);
    return unfilled;
}
