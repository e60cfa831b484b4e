// Printing the graph view through the main window: Print to a PDF file gives the pages the
// layout asks for, each with the boxes that fall on it in the colours the view shows them in;
// the preview shows the same pages.
#include <zlib.h>

#include <QMenu>
#include <QMenuBar>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QSettings>
#include <map>
#include <regex>
#include <set>

#include "editor/editor_app.h"
#include "editor/view.h"
#include "engine/core/file_sources.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

// The objects of a PDF file written by the print path, streams inflated.
struct PdfFile {
    explicit PdfFile(const std::vector<uint8_t>& bytes) : raw(bytes.begin(), bytes.end()) {
        static const std::regex object(R"((\d+) 0 obj)");
        for (auto it = std::sregex_iterator(raw.begin(), raw.end(), object); it != std::sregex_iterator(); ++it) {
            const size_t begin = static_cast<size_t>(it->position(0));
            const size_t end = raw.find("endobj", begin);
            if (end == std::string::npos) break;
            objects[std::stoi((*it)[1])] = raw.substr(begin, end - begin);
        }
    }
    // The object's stream, inflated when it is compressed.
    std::string Stream(int number) const {
        auto found = objects.find(number);
        if (found == objects.end()) return std::string();
        const std::string& text = found->second;
        size_t start = text.find("stream");
        if (start == std::string::npos) return std::string();
        start += 6;
        if (text[start] == '\r') ++start;
        if (text[start] == '\n') ++start;
        const size_t end = text.rfind("endstream");
        std::string data = text.substr(start, end - start);
        if (text.find("/FlateDecode") == std::string::npos) return data;
        std::string out;
        z_stream z{};
        inflateInit(&z);
        z.next_in = reinterpret_cast<Bytef*>(data.data());
        z.avail_in = static_cast<uInt>(data.size());
        char buffer[16384];
        int result = Z_OK;
        while (result == Z_OK) {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof(buffer);
            result = inflate(&z, Z_NO_FLUSH);
            out.append(buffer, sizeof(buffer) - z.avail_out);
        }
        inflateEnd(&z);
        return out;
    }
    // The content of each page, in page order (the page tree's kids).
    std::vector<std::string> Pages() const {
        std::vector<std::string> pages;
        static const std::regex kids(R"(/Type\s*/Pages[\s\S]*?/Kids\s*\[([^\]]*)\])");
        static const std::regex ref(R"((\d+) 0 R)");
        static const std::regex contents(R"(/Contents\s+(\d+) 0 R)");
        std::smatch m;
        for (const auto& [number, text] : objects) {
            if (!std::regex_search(text, m, kids)) continue;
            const std::string list = m[1];
            for (auto it = std::sregex_iterator(list.begin(), list.end(), ref); it != std::sregex_iterator(); ++it) {
                const std::string& page = objects.at(std::stoi((*it)[1]));
                std::smatch c;
                pages.push_back(std::regex_search(page, c, contents) ? Stream(std::stoi(c[1])) : std::string());
            }
        }
        return pages;
    }
    std::string raw;
    std::map<int, std::string> objects;
};

// The fill colours a content stream sets ("r g b scn" or "r g b rg"), as 0..255 values.
std::set<QRgb> FillColours(const std::string& content) {
    static const std::regex fill(R"(([\d.]+) ([\d.]+) ([\d.]+) (scn|rg)\b)");
    std::set<QRgb> out;
    for (auto it = std::sregex_iterator(content.begin(), content.end(), fill); it != std::sregex_iterator(); ++it) {
        auto c = [&](int i) { return static_cast<int>(std::lround(std::stod((*it)[i]) * 255.0)); };
        out.insert(qRgb(c(1), c(2), c(3)));
    }
    return out;
}

class PrintTest : public editortest::AppInstanceTest {
protected:
    void SetUp() override {
        AppInstanceTest::SetUp();
        ASSERT_TRUE(EditorApp().InitInstance(vzString(), 1));
        frame = EditorApp().MainFrame();
        view = frame->ActiveView();
        // A4 upright with 10 mm margins, to a PDF file: 190 x 277 mm to draw on.
        QPrinter& printer = EditorPrinter();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(out / "graph.pdf"));
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                          QPageLayout::Millimeter));
    }
    QAction* FileEntry(const QString& text) {
        for (QAction* a : frame->menuBar()->actions())
            if (a->menu() != nullptr && a->text() == "&File")
                for (QAction* entry : a->menu()->actions())
                    if (entry->text() == text) return entry;
        return nullptr;
    }

    TempFolder out;
    CMainFrame* frame = nullptr;
    CRelationalEditorView* view = nullptr;
};

constexpr QRgb kMissionBody = 0xFF800000;  // RGB(128, 0, 0)
constexpr QRgb kLogicBody = 0xFFFF9B9B;  // RGB(255, 155, 155)
constexpr QRgb kLogicSelected = 0xFFFF9B00;  // RGB(255, 155, 0)
constexpr QRgb kTitleBar = 0xFF000064;  // RGB(0, 0, 100)

TEST_F(PrintTest, PrintToAPdfFileGivesThePagesAndTheBoxColours) {
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->SetZoom(100));
    // The mission box at (100, 100); a timer far to the right, selected; one left alone below.
    vzEditNode* timer = editortest::Tool(u"Time Trigger");
    view->PlaceNode(timer, {1500, 100});
    vzEditNode* other = editortest::Tool(u"Time Trigger");
    view->PlaceNode(other, {1500, 1300});
    view->selection.Select(timer, true);
    ASSERT_TRUE(timer->selected);

    // At 100 % a logical unit is 1/96 inch: a page holds 190 / 25.4 x 96 = 718 units across and
    // 277 / 25.4 x 96 = 1046 down. The picture reaches the lower timer's right and bottom edge
    // plus 100: three columns by two rows.
    const vzEditRect lower = other->GetRect();
    ASSERT_LT(lower.right + 100, 3 * 718);
    ASSERT_GT(lower.right + 100, 2 * 718);
    ASSERT_GT(lower.bottom + 100, 1046);
    int dialogs = 0;
    runDialog = [&](QDialog& dialog) {
        ++dialogs;
        EXPECT_NE(dynamic_cast<QPrintDialog*>(&dialog), nullptr);
        return static_cast<int>(QDialog::Accepted);
    };
    QAction* print = FileEntry("&Print...");
    ASSERT_NE(print, nullptr);
    print->trigger();
    EXPECT_EQ(dialogs, 1);

    const PdfFile pdf(editortest::ReadFile(out / "graph.pdf"));
    const std::vector<std::string> pages = pdf.Pages();
    ASSERT_EQ(pages.size(), 6u);
    EXPECT_NE(pdf.raw.find("/Count 6"), std::string::npos);
    // Row by row: the mission on page 1, the selected timer on page 3, the other on page 6.
    const std::set<QRgb> boxes[] = {{kMissionBody}, {}, {kLogicSelected}, {}, {}, {kLogicBody, kTitleBar}};
    const QRgb kinds[] = {kMissionBody, kLogicBody, kLogicSelected};
    for (size_t page = 0; page < pages.size(); ++page) {
        SCOPED_TRACE(page + 1);
        const std::set<QRgb> colours = FillColours(pages[page]);
        for (QRgb colour : boxes[page]) EXPECT_EQ(colours.count(colour), 1u) << std::hex << colour;
        for (QRgb kind : kinds)
            if (boxes[page].count(kind) == 0) {
                EXPECT_EQ(colours.count(kind), 0u) << std::hex << kind;
            }
    }

    // Cancelling the dialog prints nothing.
    std::filesystem::remove(out / "graph.pdf");
    runDialog = [](QDialog&) { return static_cast<int>(QDialog::Rejected); };
    FileEntry("&Print...")->trigger();
    EXPECT_FALSE(std::filesystem::exists(out / "graph.pdf"));

    // At half the zoom everything fits on one page.
    ASSERT_TRUE(view->SetZoom(50));
    EXPECT_EQ(view->LayOutPages(EditorPrinter()).Pages(), 2);  // 1700 x 0.5 = 850 units across
    ASSERT_TRUE(view->SetZoom(25));
    runDialog = [](QDialog&) { return static_cast<int>(QDialog::Accepted); };
    FileEntry("&Print...")->trigger();
    const std::vector<std::string> one = PdfFile(editortest::ReadFile(out / "graph.pdf")).Pages();
    ASSERT_EQ(one.size(), 1u);
    const std::set<QRgb> all = FillColours(one[0]);
    for (QRgb colour : {kMissionBody, kLogicBody, kLogicSelected, kTitleBar}) EXPECT_EQ(all.count(colour), 1u);
}

TEST_F(PrintTest, PreviewShowsThePrintedPages) {
    ASSERT_TRUE(view->SetZoom(100));
    view->PlaceNode(editortest::Tool(u"Time Trigger"), {1500, 100});
    int previewPages = -1;
    runDialog = [&](QDialog& dialog) {
        auto* preview = dynamic_cast<QPrintPreviewDialog*>(&dialog);
        EXPECT_NE(preview, nullptr);
        if (preview == nullptr) return static_cast<int>(QDialog::Rejected);
        auto* widget = preview->findChild<QPrintPreviewWidget*>();
        EXPECT_NE(widget, nullptr);
        if (widget != nullptr) {
            widget->updatePreview();
            previewPages = widget->pageCount();
        }
        return static_cast<int>(QDialog::Rejected);
    };
    QAction* preview = FileEntry("Print Pre&view");
    ASSERT_NE(preview, nullptr);
    preview->trigger();
    EXPECT_EQ(previewPages, 3);  // three pages across, one down
}

}  // namespace
