// CRelationalEditorDoc: one open mission. It owns the editor nodes (in creation order: the order
// of drawing and hit tests), the mission node at the root of the graph and a scene of its own in
// which the nodes' game parts live under their handles, as the game's nodes live in the game's
// scene. Files are read and written with the game's dump reader and writer, so a file written
// here is read by the game unchanged.
//
// A file is opened only when it is read whole and its first root is a mission node; otherwise the
// open fails and says why (see OnOpenDocument).
//
// Saving writes the mission node and every node reachable from it; nodes linked from nowhere are
// left out, and the save says how many. They stay in the document, which then stays changed. A
// save whose file cannot be written, or a document without a mission node (a file that was not a
// mission), reports an error instead of success.
//
// A document's scene is never destroyed (the game may read it through EditorScene); a closed
// document leaves it empty.
//
// The document knows whether it was changed since it was made, opened or saved (IsModified): the
// view marks it for every edit it makes (placing, deleting, moving or resizing a node, making or
// removing a link, a settings dialog's OK), and so does a node that the running game places. A
// save under the document's name clears the mark unless it left nodes out; the run commands' file
// does not clear it. Whoever closes a changed document asks first whether to save it (the main
// frame), and says how many nodes a save would leave out.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "editor/edit_mission.h"
#include "engine/net/net_router.h"

// The editor's state the game reads while the editor runs inside it: the node display switch,
// the scene of the document last made or hovered, and the handles of the selected nodes.
uint8_t& EditorViewFlag();
vzScene*& EditorScene();
std::vector<int32_t>& EditorSelectedHandles();

// Told before a node of the document is destroyed, so that no view keeps a pointer to it.
class vzDocumentObserver {
public:
    virtual ~vzDocumentObserver() = default;
    virtual void NodeDeleting(vzEditNode* node) = 0;
};

class CRelationalEditorDoc {
public:
    // The file written and run by the run commands.
    static constexpr const char16_t* kRunFile = u"Temp.vzScript";

    CRelationalEditorDoc();
    ~CRelationalEditorDoc();
    CRelationalEditorDoc(const CRelationalEditorDoc&) = delete;
    CRelationalEditorDoc& operator=(const CRelationalEditorDoc&) = delete;

    // A mission node at (100, 100) with its minimum size.
    bool OnNewDocument();
    // Reads the file. False, with openError saying what is wrong, when the file cannot be read,
    // is not a mission dump, is damaged (cut short, an unknown class, a refused record) or holds
    // no mission node at its root: the nodes read so far are not to be shown or saved, and the
    // caller discards the document.
    bool OnOpenDocument(const vzString& path);
    // SaveMission, then "Mission saved" (or the error).
    bool OnSaveDocument(const vzString& path);
    // The mission node and all it reaches; false (nothing claimed) when there is no mission node
    // or the file could not be written.
    bool SaveMission(const vzString& path);
    // How many nodes a save would leave out now (linked from nowhere the mission node reaches).
    int32_t CountLeftOut();
    // A dump of the given roots.
    bool SaveRoots(const vzString& path, const std::vector<int32_t>& roots);

    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }
    // The run commands: only while a game runs; write kRunFile, start it in the game, close the
    // game's console and bring the game's window to the front.
    bool RunMission();
    bool RunRoots(const std::vector<int32_t>& roots);

    void AppendNode(vzEditNode* node);
    // Refused (false) for the mission root. Otherwise every observer drops the node first, then
    // it leaves the list and the scene and is destroyed; the document is modified.
    bool DeleteNode(vzEditNode* node);
    void AddObserver(vzDocumentObserver* observer);
    void RemoveObserver(vzDocumentObserver* observer);

    vzScene* scene;
    vzEditMission* missionNode = nullptr;
    std::vector<vzEditNode*> nodes;
    // Nodes the last save left out because nothing reaches them.
    int32_t lastUnreachable = 0;
    // What the last failed open found wrong, in words for the user.
    QString openError;
    // Title and file of the document (empty path until saved or opened).
    QString title;
    QString pathName;

private:
    // The dump SaveMission writes, and how many nodes it leaves out; false without a mission node.
    bool WriteMission(std::vector<uint8_t>& bytes, int32_t& leftOut);
    bool WriteBytes(const vzString& path, const std::vector<uint8_t>& bytes);
    std::vector<vzDocumentObserver*> observers_;
    bool modified_ = false;
};
