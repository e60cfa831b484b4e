// What the editor tests share: one offscreen QApplication, hooks that record message boxes and
// beeps instead of showing them, a modal-dialog runner that a test fills in, and dump helpers.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QSettings>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "editor/document.h"
#include "editor/editor_app.h"
#include "editor/editor_hooks.h"
#include "editor/palette.h"
#include "engine/core/file_sources.h"
#include "game/modes/mp_nodes.h"
#include "game/modes/race_services.h"
#include "game/script/script_loader.h"
#include "game/taxi/taxi_manager.h"
#include "game/taxi/taxi_nodes.h"
#include "tests/support/temp_folder.h"

namespace editortest {

inline QApplication& App() {
    // Tests never need a display: the offscreen platform unless the environment chose another.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "qz_test_editor";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

struct Box {
    QString text;
    QString caption;
    vzBoxIcon icon;
    vzBoxButtons buttons = vzBoxButtons::Ok;
};

// Records boxes and beeps; a question box takes the next of `answers` (Cancel when none is left);
// modal dialogs go to `runDialog` (rejected when unset).
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        MessageBoxHook() = [this](QWidget*, const QString& text, const QString& caption, vzBoxIcon icon,
                                  vzBoxButtons buttons) {
            boxes.push_back(Box{text, caption, icon, buttons});
            if (buttons == vzBoxButtons::Ok) return vzBoxAnswer::Ok;
            if (answers.empty()) return vzBoxAnswer::Cancel;
            const vzBoxAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        };
        BeepHook() = [this] { ++beeps; };
        DialogRunner() = [this](QDialog& dialog) {
            ++dialogsRun;
            if (!runDialog) return static_cast<int>(QDialog::Rejected);
            return runDialog(dialog);
        };
        FileNameHook() = [this](QWidget*, bool, const QString&) { return nextFileName; };
    }
    void TearDown() override { ResetEditorHooks(); }

    int CountBoxes(const QString& text) const {
        int n = 0;
        for (const Box& b : boxes) n += b.text == text ? 1 : 0;
        return n;
    }

    std::vector<Box> boxes;
    std::deque<vzBoxAnswer> answers;
    int beeps = 0;
    int dialogsRun = 0;
    std::function<int(QDialog&)> runDialog;
    QString nextFileName;
};

// The editor application started by the test, with its settings in a folder of the test's own
// (emptied first); the application ends and the file sources are cleared at the end.
class AppInstanceTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(settings.Path()));
        QSettings(QStringLiteral("Orvandel"), QStringLiteral("RelationalEditor")).clear();
    }
    void TearDown() override {
        EditorApp().ExitInstance();
        FileSources::Instance().Clear();
        EditorTest::TearDown();
    }

    TempFolder settings;
};

// Every node class of the game in its factory table, as the program's start puts them there.
inline void InstallGameNodes() {
    RegisterNodeFactories();
    InstallRaceNodes();
    InstallMPNodes();
    InstallPassengerNodes();
    InstallTaxiManagerNodes();
}

// A scene for the game's reading of what the editor saved; it deletes what it holds.
class GameScene : public vzScene {
public:
    ~GameScene() override {
        while (!Objects().empty()) Delete(Objects().begin()->second);
    }
    int32_t NewId() override { return ++idCounter; }
};

// Reads the folder's mission into the scene as the game's script load does; the roots.
inline std::vector<int32_t> ReadAsTheGame(vzScene& scene, const TempFolder& folder, const char16_t* name) {
    std::vector<int32_t> roots;
    FileSources::Instance().Reset(folder.Path());
    ReadScriptGraph(&scene, name, roots);
    FileSources::Instance().Clear();
    return roots;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian dump bytes.
struct Bytes {
    std::vector<uint8_t> data;
    Bytes& I(int32_t v) {
        for (int s = 0; s < 32; s += 8) data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> s));
        return *this;
    }
    Bytes& B(uint8_t v) {
        data.push_back(v);
        return *this;
    }
    Bytes& Header(int32_t roots, int32_t format = 5, int32_t dv = 40) {
        data.insert(data.end(), {'V', 'Z', '2'});
        return I(0).I(format).I(dv).I(roots);
    }
};

// A node of the palette entry with this label (null when there is none).
inline vzEditNode* Tool(const char16_t* label) {
    BuildEditorPalette();
    for (const vzEditPaletteEntry& entry : EditorPalette())
        if (entry.label == vzString(label) && entry.factory != nullptr) return entry.factory->CreateDetached();
    return nullptr;
}

// Places a palette node in the document (as the view does).
inline vzEditNode* Place(CRelationalEditorDoc& doc, const char16_t* label, int32_t x, int32_t y) {
    vzEditNode* node = Tool(label);
    if (node == nullptr) return nullptr;
    const vzEditPoint size = node->GetMinSize();
    node->SetRect(x, y, x + size.x, y + size.y);
    doc.AppendNode(node);
    doc.scene->Add(node->GetGameObject());
    return node;
}

// A test on one new mission document, with the nodes' dialogs run through the injected runner.
class DocTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        doc.OnNewDocument();
    }
    // The dump of one node as the document saves it.
    std::vector<uint8_t> Dump(vzEditNode* node) {
        vzSerialWriter writer(doc.scene);
        writer.WriteDump({node->GameHandle()});
        return writer.bytes;
    }
    // Runs the node's dialog: `edit` works the controls, then OK (or Cancel) is pressed.
    bool Edit(vzEditNode* node, const std::function<void(QDialog&)>& edit, bool ok = true) {
        runDialog = [&](QDialog& dialog) {
            if (edit) edit(dialog);
            if (!ok) return static_cast<int>(QDialog::Rejected);
            dialog.accept();
            return dialog.result();
        };
        return node->EditSettings(nullptr);
    }

    CRelationalEditorDoc doc;
};

}  // namespace editortest
