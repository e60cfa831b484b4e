// The car settings dialog: gear lists, switching cars, Save, fields that do not parse, short gear
// lists, no rounding on open-and-close, and no definitions at all.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <filesystem>

#include "editor/car_settings.h"
#include "engine/core/file_sources.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using editortest::EditorTest;
using editortest::ReadFile;

TEST(CarLists, GearAndTorqueText) {
    struct Case {
        const char* text;
        std::vector<float> values;
    } cases[] = {
        {"", {0.0f}},     {"1.5\r\n", {1.5f, 0.0f}}, {"a", {0.0f}}, {"2x\r\n-1\r\n3.25", {2.0f, -1.0f, 3.25f}},
        {"4\n5", {4.0f}},  // only "\r\n" cuts
    };
    for (const Case& c : cases) EXPECT_EQ(ParseRatioLines(QString::fromLatin1(c.text)), c.values) << c.text;
    EXPECT_EQ(FormatRatioLines({-3.1f, 0.0f, 2.5f}, 3), "-3.100\r\n0.000\r\n2.500");
    EXPECT_EQ(FormatRatioLines({250.4f, 300.6f}, 0), "250\r\n301");
    EXPECT_EQ(FormatRatioLines({}, 3), "");
}

class CarSettingsTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        for (const char* name : {"Alpha", "Bravo"}) {
            vzCarDefinition def;
            def.forwardGears = 2;
            def.gearRatios = {-3.14159f, 0.0f, 3.33333f, 1.23456f};
            def.torqueCurve = {100.4f, 200.6f};
            def.mass = name[0] == 'A' ? 1000.0f : 2000.0f;
            const std::vector<uint8_t> bytes = def.Serialize();
            folder.Put(std::string("Vehicles/") + name + ".VZC", std::string(bytes.begin(), bytes.end()));
        }
        // The game writes vehicle files under its working folder.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        FileSources::Instance().Reset(folder.Path());
        CarDefinitions().clear();
        ASSERT_EQ(LoadCarDefinitions(), 2);
        dialog = OpenCarSettings(nullptr);
    }
    void TearDown() override {
        delete dialog.data();
        CarDefinitions().clear();
        FileSources::Instance().Clear();
        std::filesystem::current_path(previous);
        EditorTest::TearDown();
    }
    QLineEdit* Edit(int control) { return dialog->findChild<QLineEdit*>(QStringLiteral("c%1").arg(control)); }
    vzCarDefinition& Def(int i) { return *CarDefinitions()[static_cast<size_t>(i)]; }

    TempFolder folder;
    std::filesystem::path previous;
    QPointer<CCarSettingsDlg> dialog;
};

TEST_F(CarSettingsTest, SwitchingKeepsEditsAndOnlySaveWrites) {
    ASSERT_EQ(dialog->vehicles->count(), 2);
    EXPECT_EQ(Edit(1126)->text(), "1000");
    EXPECT_EQ(dialog->gears->toPlainText(), "-3.142\n0.000\n3.333\n1.235");
    const std::vector<uint8_t> fileBefore = ReadFile(folder / "Vehicles/Alpha.VZC");
    Edit(1126)->setText("1234.5");
    dialog->gears->setPlainText("-3\n0\n3\n2\n1");
    dialog->vehicles->setCurrentIndex(1);
    EXPECT_EQ(dialog->selected, 1);
    EXPECT_EQ(Edit(1126)->text(), "2000");
    EXPECT_EQ(Def(0).mass, 1234.5f);
    EXPECT_EQ(Def(0).forwardGears, 3);
    EXPECT_EQ(Def(0).gearRatios, (std::vector<float>{-3.0f, 0.0f, 3.0f, 2.0f, 1.0f}));
    EXPECT_EQ(ReadFile(folder / "Vehicles/Alpha.VZC"), fileBefore);

    dialog->vehicles->setCurrentIndex(0);
    EXPECT_EQ(Edit(1126)->text(), "1234.5");
    ASSERT_TRUE(dialog->OnSave());
    const std::vector<uint8_t> saved = ReadFile(folder / "Vehicles/Alpha.VZC");
    vzCarDefinition back;
    ASSERT_TRUE(back.Parse(saved.data(), saved.size()));
    EXPECT_EQ(back.mass, 1234.5f);
    EXPECT_EQ(back.forwardGears, 3);
    EXPECT_EQ(back.gearRatios.size(), 5u);
    EXPECT_EQ(saved, Def(0).Serialize());
}

TEST_F(CarSettingsTest, AFieldThatFailsStopsSaveSwitchAndClose) {
    const std::vector<uint8_t> fileBefore = ReadFile(folder / "Vehicles/Alpha.VZC");
    Edit(1126)->setText("1500");  // before the failing field
    Edit(1132)->setText("sharp");
    EXPECT_FALSE(dialog->OnSave());
    EXPECT_EQ(Def(0).mass, 1000.0f);  // nothing written, not even the fields before
    EXPECT_EQ(ReadFile(folder / "Vehicles/Alpha.VZC"), fileBefore);
    EXPECT_EQ(CountBoxes("Please enter a number."), 1);

    dialog->vehicles->setCurrentIndex(1);
    EXPECT_EQ(dialog->selected, 0);
    EXPECT_EQ(dialog->vehicles->currentIndex(), 0);
    EXPECT_EQ(Edit(1132)->text(), "sharp");

    dialog->OnClose();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog.isNull());
    EXPECT_EQ(CountBoxes("Please enter a number."), 3);
}

TEST_F(CarSettingsTest, FewerThanThreeGearsAreRefused) {
    for (const char* text : {"", "3.5", "-3\n0"}) {
        boxes.clear();
        dialog->gears->setPlainText(QString::fromLatin1(text));
        EXPECT_FALSE(dialog->OnSave()) << text;
        EXPECT_EQ(boxes.size(), 1u);
        EXPECT_EQ(Def(0).forwardGears, 2);
    }
}

TEST_F(CarSettingsTest, OpenAndCloseRoundsNothing) {
    const std::vector<float> ratios = Def(0).gearRatios;
    const std::vector<float> torque = Def(0).torqueCurve;
    dialog->OnClose();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(Def(0).gearRatios, ratios);
    EXPECT_EQ(Def(0).torqueCurve, torque);
}

TEST(CarSettingsEmpty, NoDefinitionsNothingToRead) {
    editortest::App();
    CarDefinitions().clear();
    QPointer<CCarSettingsDlg> dialog = new CCarSettingsDlg(nullptr);
    EXPECT_FALSE(dialog->vehicles->isEnabled());
    EXPECT_FALSE(dialog->OnSave());
    dialog->OnClose();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

}  // namespace
