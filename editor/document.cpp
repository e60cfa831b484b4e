// The mission document: new, open, save, the run file, node ownership.
#include "editor/document.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

#include "editor/data_exchange.h"
#include "editor/editor_hooks.h"
#include "editor/palette.h"
#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/core/path_resolver.h"
#include "engine/core/stream.h"
#include "engine/core/window.h"
#include "engine/main/engine.h"
#include "engine/main/gui_console.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "platform/win32/window_messages.h"

uint8_t& EditorViewFlag() {
    static uint8_t flag = 0;
    return flag;
}

// Points at the scene of the document constructed last. It is not reset when that document goes,
// and stays valid because Scenes keeps the scene alive.
vzScene*& EditorScene() {
    static vzScene* scene = nullptr;
    return scene;
}

std::vector<int32_t>& EditorSelectedHandles() {
    static std::vector<int32_t> handles;
    return handles;
}

// Raised by each WriteMission; a node whose lastSaveStamp differs from the new number counts as
// not reached by that dump.
int32_t& EditorSaveStamp() {
    static int32_t stamp = 0;
    return stamp;
}

namespace {

// The documents alive now, for nodes that tell their document of a change.
std::vector<CRelationalEditorDoc*>& LiveDocuments() {
    static std::vector<CRelationalEditorDoc*> documents;
    return documents;
}

}  // namespace

// Finds the owner by searching the node list of each live document; a node that is in no list,
// such as one not appended yet, marks nothing as changed.
void EditorNodeEdited(vzEditNode* node) {
    if (node == nullptr) return;
    for (CRelationalEditorDoc* document : LiveDocuments())
        if (std::find(document->nodes.begin(), document->nodes.end(), node) != document->nodes.end())
            document->SetModifiedFlag();
}

namespace {

// Every document scene ever made: they outlive their documents.
std::vector<std::unique_ptr<vzNetServerRouter>>& Scenes() {
    // Held by pointer, so a scene keeps its address when the vector grows and the raw pointers in
    // documents and EditorScene stay good.
    static std::vector<std::unique_ptr<vzNetServerRouter>> scenes;
    return scenes;
}

bool GameRunning() { return GameModule() != nullptr; }

// The document's own factory of the mission node (no palette entry; its caption stays).
class vzEditMissionFactory : public vzNodeFactory {
public:
    explicit vzEditMissionFactory(CRelationalEditorDoc* doc) : vzNodeFactory(names::vzStartTrigger.id), document(doc) {}
    // The node goes into the document's list, which owns it, and the caller gets only its game
    // part. A mission node made while reading a dump is therefore deleted with the document like
    // the others.
    vzObject* Create() const override {
        auto* node = new vzEditMission();
        document->AppendNode(node);
        return node->GetGameObject();
    }
    CRelationalEditorDoc* document;
};

bool ReadWholeFile(const vzString& path, std::vector<uint8_t>& out) {
    std::string real;
    // A path that resolves to a real file is settled here: if that file cannot be opened, the file
    // sources are not tried.
    if (vzPath::ResolveExisting(std::string(), path, &real)) {
        std::ifstream in(real, std::ios::binary);
        if (!in) return false;
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return !in.bad();
    }
    // A name for the file sources (the game's folder, then its archive).
    vzStreamPtr stream = OpenFile(path);
    if (!stream || stream->size < 0) return false;
    const std::vector<char> rest = stream->ReadRest();
    out.assign(rest.begin(), rest.end());
    return true;
}

}  // namespace

CRelationalEditorDoc::CRelationalEditorDoc() {
    Scenes().push_back(std::make_unique<vzNetServerRouter>());
    scene = Scenes().back().get();
    EditorScene() = scene;
    LiveDocuments().push_back(this);
}

CRelationalEditorDoc::~CRelationalEditorDoc() {
    std::vector<CRelationalEditorDoc*>& live = LiveDocuments();
    // Taken out of the live list before the nodes are deleted, so an EditorNodeEdited call during
    // their deletion does not search a list that holds deleted nodes.
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    missionNode = nullptr;
    // Each node takes its game part out of the scene.
    for (vzEditNode* node : nodes) delete node;
    nodes.clear();
}

void CRelationalEditorDoc::AppendNode(vzEditNode* node) {
    if (node != nullptr) nodes.push_back(node);
}

bool CRelationalEditorDoc::OnNewDocument() {
    auto* mission = new vzEditMission();
    const vzEditPoint size = mission->GetMinSize();
    // The far corner follows from the node's minimum size: 80 by 40 would give a rectangle from
    // 100, 100 to 180, 140.
    mission->SetRect(100, 100, 100 + size.x, 100 + size.y);
    scene->Add(mission->GetGameObject());
    AppendNode(mission);
    missionNode = mission;
    modified_ = false;
    return true;
}

namespace {
// The reader's fault, in words for the user.
QString DescribeReadFault(const vzSerialReader& reader, size_t fileSize) {
    const qulonglong at = reader.errorOffset;
    switch (reader.Error()) {
    case vzSerialError::None: return QString();
    case vzSerialError::NotADump: return QStringLiteral("The file is not a mission file.");
    case vzSerialError::CutShort:
        return QStringLiteral("The file is cut short: it ends after %1 bytes, inside a node.")
            .arg(static_cast<qulonglong>(fileSize));
    // The byte shown is four before errorOffset, so 24 is reported as 20. Offsets up to 4 are
    // shown as they are, which keeps the unsigned subtraction from wrapping. The unknown class
    // case does the same.
    case vzSerialError::BadCount:
        return QStringLiteral("The file is damaged: a count at byte %1 is larger than the data that follows.")
            .arg(at > 4 ? at - 4 : at);
    case vzSerialError::UnknownClass:
        return QStringLiteral("The file holds a node of an unknown class (id %1) at byte %2.")
            .arg(reader.errorClassId)
            .arg(at > 4 ? at - 4 : at);
    case vzSerialError::TooDeep: return QStringLiteral("The file is damaged: its nodes nest too deeply.");
    case vzSerialError::BadRecord:
        return QStringLiteral("The file is damaged: a node's settings before byte %1 cannot be read.").arg(at);
    }
    return QString();
}
}  // namespace

bool CRelationalEditorDoc::OnOpenDocument(const vzString& path) {
    openError.clear();
    if (GameRunning()) Engine().RestoreDirectory();
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) {
        LogPrint("Cannot read %s", path);
        openError = QStringLiteral("The file does not exist or cannot be read.");
        return false;
    }
    BuildEditorPalette();
    vzSerialReader reader(scene, true);
    // The palette and its factories are program-wide, so they are pointed at this document only
    // for the read and cleared right after it, before the error returns below.
    for (vzEditPaletteEntry& entry : EditorPalette()) {
        if (entry.factory == nullptr) continue;
        entry.factory->document = this;
        reader.AddFactory(entry.factory);
    }
    vzEditMissionFactory missionFactory(this);
    reader.AddFactory(&missionFactory);
    std::vector<int32_t> roots;
    reader.ReadDump(bytes, path, roots);
    for (vzEditPaletteEntry& entry : EditorPalette())
        if (entry.factory != nullptr) entry.factory->document = nullptr;
    missionNode = nullptr;
    // A graph read in part would be saved over the whole one: the file is refused.
    if (reader.Error() != vzSerialError::None) {
        openError = DescribeReadFault(reader, bytes.size());
        LogPrintLevel1("%s cannot be opened", path);
        return false;
    }
    // Only the first root is considered. The cast gives null when it is another kind of node, and
    // the check below then refuses the file.
    if (!roots.empty()) missionNode = dynamic_cast<vzEditMission*>(FindEditNode(scene, roots.front()));
    if (missionNode == nullptr) {
        LogPrintLevel1("%s has no mission node", path);
        openError = QStringLiteral("The file is not a mission: it holds no mission node at its root.");
        return false;
    }
    modified_ = false;
    return true;
}

bool CRelationalEditorDoc::WriteBytes(const vzString& path, const std::vector<uint8_t>& bytes) {
    {
        // The inner block destroys the writer before the file is read back; bytes it still held
        // could otherwise be missing from the comparison.
        vzFileWriter writer(path);
        if (!writer.IsOpen()) return false;
        writer.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    // The stream reports nothing: the file is read back to know it holds the dump.
    std::vector<uint8_t> check;
    return ReadWholeFile(path, check) && check == bytes;
}

// Dumps into memory, starting from the mission node, and counts in leftOut the nodes that do not
// carry this dump's stamp. Without a mission node or its game part it answers false with leftOut 0
// and bytes unchanged.
bool CRelationalEditorDoc::WriteMission(std::vector<uint8_t>& bytes, int32_t& leftOut) {
    leftOut = 0;
    if (missionNode == nullptr || missionNode->GetGameObject() == nullptr) return false;
    // Raised before the dump, so that a stamp left on a node by an earlier save does not pass for
    // this one.
    const int32_t stamp = ++EditorSaveStamp();
    vzSerialWriter writer(scene);
    writer.dataVersion = vzSerialReader::kDataVersion;
    writer.WriteDump({missionNode->GameHandle()});
    for (vzEditNode* node : nodes)
        if (node->lastSaveStamp != stamp) ++leftOut;
    bytes = std::move(writer.bytes);
    return true;
}

// Runs a full dump and throws the bytes away, so it costs as much as a save without the file. It
// answers 0 when there is no mission node.
int32_t CRelationalEditorDoc::CountLeftOut() {
    std::vector<uint8_t> bytes;
    int32_t leftOut = 0;
    WriteMission(bytes, leftOut);
    return leftOut;
}

bool CRelationalEditorDoc::SaveMission(const vzString& path) {
    std::vector<uint8_t> bytes;
    if (!WriteMission(bytes, lastUnreachable)) {
        LogPrintLevel1("No mission node: %s not written", path);
        return false;
    }
    const bool written = WriteBytes(path, bytes);
    if (GameRunning()) Engine().RestoreDirectory();
    if (!written) LogPrintLevel1("Cannot write %s", path);
    return written;
}

// Writes just the given roots and does not count nodes left out; lastUnreachable and modified_
// stay as they were.
bool CRelationalEditorDoc::SaveRoots(const vzString& path, const std::vector<int32_t>& roots) {
    vzSerialWriter writer(scene);
    writer.dataVersion = vzSerialReader::kDataVersion;
    writer.WriteDump(roots);
    const bool written = WriteBytes(path, writer.bytes);
    if (GameRunning()) Engine().RestoreDirectory();
    if (!written) LogPrintLevel1("Cannot write %s", path);
    return written;
}

bool CRelationalEditorDoc::OnSaveDocument(const vzString& path) {
    // SaveMission would refuse as well, but testing here lets the user see the reason instead of
    // the general message below.
    if (missionNode == nullptr) {
        EditorMessageBox(nullptr, QStringLiteral("This document has no mission node; nothing was saved."),
                         QStringLiteral("Orvandel"), vzBoxIcon::Error);
        return false;
    }
    if (!SaveMission(path)) {
        EditorMessageBox(nullptr, QStringLiteral("The mission could not be saved to %1.").arg(ToQString(path)),
                         QStringLiteral("Orvandel"), vzBoxIcon::Error);
        return false;
    }
    if (lastUnreachable > 0)
        EditorMessageBox(nullptr,
                         QStringLiteral("%1 node(s) not linked from the mission node were left out of the file.")
                             .arg(lastUnreachable),
                         QStringLiteral("Orvandel"), vzBoxIcon::Warning);
    // Nodes left out are still shown: the document keeps what the file lacks, so it stays changed
    // and closing it asks again.
    modified_ = lastUnreachable > 0;
    EditorMessageBox(nullptr, QStringLiteral("Mission saved"), QStringLiteral("Orvandel"), vzBoxIcon::None);
    return true;
}

namespace {
// Plays whatever kRunFile holds, so both callers write that file first and come here only when the
// write succeeded.
bool StartRunFile() {
    vzGameMLP* game = GameModule();
    if (game == nullptr || game->scriptGame == nullptr) return false;
    game->scriptGame->LoadScript(CRelationalEditorDoc::kRunFile);
    game->scriptGame->Start();
    // The game's console, where "MISSIONEDITOR" was typed, closes: the mission is played at once,
    // its keys driving the car, not typing under a console that dims the picture.
    if (vzGUIConsole* console = Engine().console; console != nullptr && console->IsOpen()) console->Deactivate();
    // The mission is played in the game's window, which comes to the front (restored when it was
    // minimised) with the pointer and the keyboard.
    if (vzWindow* window = Engine().window; window != nullptr) SetForegroundWindow(window->handle);
    return true;
}
}  // namespace

// Saves to kRunFile and leaves modified_ alone, so edits that were unsaved before the run still
// count as unsaved. Nodes left out are counted in lastUnreachable but no message is shown.
bool CRelationalEditorDoc::RunMission() {
    if (!GameRunning()) return false;
    if (!SaveMission(kRunFile)) return false;
    return StartRunFile();
}

bool CRelationalEditorDoc::RunRoots(const std::vector<int32_t>& roots) {
    if (!GameRunning()) return false;
    if (!SaveRoots(kRunFile, roots)) return false;
    return StartRunFile();
}

bool CRelationalEditorDoc::DeleteNode(vzEditNode* node) {
    if (node == nullptr) return false;
    if (node->rootMarker == vzEditNode::kMissionRoot) {
        EditorMessageBox(nullptr, QStringLiteral("Root mission node cannot be deleted"),
                         QStringLiteral("Error: There must always be a mission node"), vzBoxIcon::Error);
        return false;
    }
    auto it = std::find(nodes.begin(), nodes.end(), node);
    // A node of another document is not in the list and is refused before any observer hears of
    // it.
    if (it == nodes.end()) return false;
    // Copied: an observer may stop observing meanwhile.
    const std::vector<vzDocumentObserver*> observers = observers_;
    // Observers are told while the node is still whole and listed, so they can drop their pointers
    // to it. They must not add or remove nodes here, since the iterator found above is used right
    // after.
    for (vzDocumentObserver* observer : observers) observer->NodeDeleting(node);
    nodes.erase(it);
    if (node == missionNode) missionNode = nullptr;
    // The game part is reached through the node, so it has to leave the scene before the node is
    // deleted.
    if (vzObject* part = node->GetGameObject()) scene->Remove(part);
    delete node;
    modified_ = true;
    return true;
}

void CRelationalEditorDoc::AddObserver(vzDocumentObserver* observer) {
    // Null is ignored and a second add has no effect, so an observer is told once per deletion.
    if (observer != nullptr && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void CRelationalEditorDoc::RemoveObserver(vzDocumentObserver* observer) {
    // An observer removed from within NodeDeleting may still be called for that deletion, as
    // DeleteNode walks a copy of the list; it must stay alive until that loop ends.
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}
