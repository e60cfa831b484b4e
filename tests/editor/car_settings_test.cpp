// The car settings dialog: gear lists, switching cars, Save, fields that do not parse, short gear
// lists, no rounding on open-and-close, no definitions at all, and the demo cars edited, saved and
// read back by the game's vehicle list.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <filesystem>

#include "editor/car_settings.h"
#include "engine/core/file_sources.h"
#include "game/vehicles/vehicle_def.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/demo_data.h"
#include "tests/support/temp_folder.h"

namespace {

using editortest::EditorTest;
using editortest::ReadFile;

// Only "\r\n" ends a line, and each line is read from its start as far as it makes a number, so
// "2x" gives 2 and "a" gives 0. The piece after a last "\r\n" counts too, which is why "1.5\r\n"
// yields 1.5 and an extra 0, and empty text still yields one 0.
TEST(CarLists, GearAndTorqueText) {
    struct Case {
        const char* text;
        std::vector<float> values;
    } cases[] = {
        {"", {0.0f}},     {"1.5\r\n", {1.5f, 0.0f}}, {"a", {0.0f}}, {"2x\r\n-1\r\n3.25", {2.0f, -1.0f, 3.25f}},
        {"4\n5", {4.0f}},  // only "\r\n" cuts
    };
    for (const Case& c : cases) EXPECT_EQ(ParseRatioLines(QString::fromLatin1(c.text)), c.values) << c.text;
    // The second argument is the number of decimals, and values are rounded to it, not cut: 300.6
    // with 0 decimals becomes "301". The breaks stand between values only, so a formatted list
    // read back gains no extra 0 at its end.
    EXPECT_EQ(FormatRatioLines({-3.1f, 0.0f, 2.5f}, 3), "-3.100\r\n0.000\r\n2.500");
    EXPECT_EQ(FormatRatioLines({250.4f, 300.6f}, 0), "250\r\n301");
    EXPECT_EQ(FormatRatioLines({}, 3), "");
}

// Works on two small made-up cars in a temporary folder, so the expected numbers are known
// exactly. The list of definitions is global, so it is emptied before and after each test.
class CarSettingsTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        for (const char* name : {"Alpha", "Bravo"}) {
            vzVehicleDef def;
            def.forwardGears = 2;
            // The values carry more digits than the dialog shows (-3.14159 appears as -3.142), so
            // a value read back from the text instead of kept would differ. Four ratios go with
            // two forward gears: the first two entries, the negative one and the 0, are not
            // counted.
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
        // Entries left by an earlier test would spoil both the count of 2 and the positions that
        // Def() relies on.
        VehicleDefs().clear();
        ASSERT_EQ(LoadVehicleDefs(false), 2);
        dialog = OpenCarSettings(nullptr);
    }
    void TearDown() override {
        // The pointer is null when the test has already closed the dialog, and deleting null does
        // nothing. The dialog goes before the definitions it was opened on.
        delete dialog.data();
        VehicleDefs().clear();
        FileSources::Instance().Clear();
        // Leaves the temporary folder before the fixture's members, that folder among them, are
        // destroyed.
        std::filesystem::current_path(previous);
        EditorTest::TearDown();
    }
    // The fields are found by object name, "c" and the control number, such as "c1126" for the
    // mass. An unknown number gives null.
    QLineEdit* Edit(int control) { return dialog->findChild<QLineEdit*>(QStringLiteral("c%1").arg(control)); }
    // The reference is good only until the list is cleared.
    vzVehicleDef& Def(int i) { return *VehicleDefs()[static_cast<size_t>(i)]; }

    TempFolder folder;
    std::filesystem::path previous;
    // Turns null by itself when the dialog is destroyed, which is how the tests tell a closed
    // dialog from one that refused to close.
    QPointer<CCarSettingsDlg> dialog;
};

TEST_F(CarSettingsTest, SwitchingKeepsEditsAndOnlySaveWrites) {
    ASSERT_EQ(dialog->vehicles->count(), 2);
    EXPECT_EQ(Edit(1126)->text(), "1000");
    EXPECT_EQ(dialog->gears->toPlainText(), "-3.142\n0.000\n3.333\n1.235");
    const std::vector<uint8_t> fileBefore = ReadFile(folder / "Vehicles/Alpha.VZC");
    Edit(1126)->setText("1234.5");
    // The text box breaks lines with "\n" alone, yet all five lines must arrive as five ratios,
    // although ParseRatioLines cuts only at "\r\n".
    dialog->gears->setPlainText("-3\n0\n3\n2\n1");
    // Changing the index stores the fields in the car being left before those of the next car are
    // shown. Five ratios less the first two make the three forward gears expected below.
    dialog->vehicles->setCurrentIndex(1);
    EXPECT_EQ(dialog->selected, 1);
    EXPECT_EQ(Edit(1126)->text(), "2000");
    EXPECT_EQ(Def(0).mass, 1234.5f);
    EXPECT_EQ(Def(0).forwardGears, 3);
    EXPECT_EQ(Def(0).gearRatios, (std::vector<float>{-3.0f, 0.0f, 3.0f, 2.0f, 1.0f}));
    // The switch changed the definition in memory only; the file has to wait for OnSave.
    EXPECT_EQ(ReadFile(folder / "Vehicles/Alpha.VZC"), fileBefore);

    dialog->vehicles->setCurrentIndex(0);
    EXPECT_EQ(Edit(1126)->text(), "1234.5");
    ASSERT_TRUE(dialog->OnSave());
    const std::vector<uint8_t> saved = ReadFile(folder / "Vehicles/Alpha.VZC");
    vzVehicleDef back;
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

    // The switch first has to store the current fields, which fails, so the dialog puts the index
    // back to 0 and keeps the text as typed.
    dialog->vehicles->setCurrentIndex(1);
    EXPECT_EQ(dialog->selected, 0);
    EXPECT_EQ(dialog->vehicles->currentIndex(), 0);
    EXPECT_EQ(Edit(1132)->text(), "sharp");

    dialog->OnClose();
    // The deletion of a closed dialog is a posted event and no event loop runs here, so it is
    // delivered by hand. Without this the check below would pass even if the close had been
    // accepted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog.isNull());
    // One box each from the save, the switch and the close.
    EXPECT_EQ(CountBoxes("Please enter a number."), 3);
}

TEST_F(CarSettingsTest, FewerThanThreeGearsAreRefused) {
    // These give one, one and two ratios; even the empty text counts as a single 0. A car needs at
    // least three: the two leading entries and one forward gear.
    for (const char* text : {"", "3.5", "-3\n0"}) {
        boxes.clear();
        dialog->gears->setPlainText(QString::fromLatin1(text));
        EXPECT_FALSE(dialog->OnSave()) << text;
        EXPECT_EQ(boxes.size(), 1u);
        EXPECT_EQ(Def(0).forwardGears, 2);
    }
}

TEST_F(CarSettingsTest, OpenAndCloseRoundsNothing) {
    // Copies, because a reference into the definition would change along with it and the
    // comparison would prove nothing.
    const std::vector<float> ratios = Def(0).gearRatios;
    const std::vector<float> torque = Def(0).torqueCurve;
    dialog->OnClose();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(Def(0).gearRatios, ratios);
    EXPECT_EQ(Def(0).torqueCurve, torque);
}

// The demo cars as the game's data set holds them, with their models: one is edited and saved, and
// a fresh game list reads the edited values back while the untouched fields keep their exact
// stored values and the car edited without Save keeps its file.
class CarSettingsDemoTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        ASSERT_TRUE(testsupport::CopyDemoData(folder, QZ_DEMO_DATA, {"Vehicles"}));
        FileSources::Instance().Reset(folder.Path());
        // Left empty on purpose: OpenCarSettings fills the list in the test.
        VehicleDefs().clear();
    }
    void TearDown() override {
        delete dialog.data();
        VehicleDefs().clear();
        FileSources::Instance().Clear();
        EditorTest::TearDown();
    }
    QLineEdit* Edit(int control) { return dialog->findChild<QLineEdit*>(QStringLiteral("c%1").arg(control)); }
    vzVehicleDef& Named(const char16_t* name) {
        vzVehicleDef* def = VehicleDefAt(FindVehicleDef(name, false));
        EXPECT_NE(def, nullptr) << NarrowFromWide(name);
        return *def;
    }

    TempFolder folder;
    // Built from the folder's path, so it must stay declared after the folder; members are
    // destroyed in reverse order.
    CurrentFolder here{folder.Path()};  // the game writes vehicle files under its working folder
    QPointer<CCarSettingsDlg> dialog;
};

TEST_F(CarSettingsDemoTest, SavedCarIsWhatTheGameReads) {
    dialog = OpenCarSettings(nullptr);
    ASSERT_EQ(dialog->vehicles->count(), 3);
    // Opened from the editor the list is loaded with the models, as the game needs it.
    for (const auto& def : VehicleDefs()) EXPECT_TRUE(def->IsDrivable()) << NarrowFromWide(def->name);
    // This reference dies when the list is cleared further down, so the values compared at the end
    // are copied out first.
    const vzVehicleDef& truckBefore = Named(u"Truck");
    const std::vector<float> torque = truckBefore.torqueCurve;
    const float differential = truckBefore.differentialRatio;
    const float suspensionCfm = truckBefore.suspensionCfm;
    const std::vector<float> coupeGears = Named(u"Coupe").gearRatios;
    const float coupeMass = Named(u"Coupe").mass;
    const std::vector<uint8_t> coupeFile = ReadFile(folder / "Vehicles/Coupe.VZC");

    const int truck = dialog->vehicles->findText(QStringLiteral("Truck"));
    const int coupe = dialog->vehicles->findText(QStringLiteral("Coupe"));
    ASSERT_GE(truck, 0);
    ASSERT_GE(coupe, 0);
    dialog->vehicles->setCurrentIndex(truck);
    EXPECT_EQ(Edit(1126)->text(), QString::number(static_cast<int>(Named(u"Truck").mass)));
    Edit(1126)->setText("2500");
    Edit(1132)->setText("0.45");
    Edit(1104)->setText("2");
    dialog->gears->setPlainText("-4\n0\n4.5\n3\n2\n1.5\n1.1\n0.9");
    dialog->vehicles->setCurrentIndex(coupe);  // the Truck's edits are kept, not written
    Edit(1126)->setText("1100");
    // Leaving the Coupe stores its 1100 in memory, so the save that follows has two changed cars
    // before it and must write only the selected one.
    dialog->vehicles->setCurrentIndex(truck);
    EXPECT_EQ(Edit(1126)->text(), "2500");
    ASSERT_TRUE(dialog->OnSave());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(ReadFile(folder / "Vehicles/Coupe.VZC"), coupeFile);
    delete dialog.data();

    // Emptying the list forces the values below to come from the files and not from the edited
    // definitions.
    VehicleDefs().clear();
    ASSERT_EQ(LoadVehicleDefs(false), 3);
    const vzVehicleDef& back = Named(u"Truck");
    EXPECT_EQ(back.nameKey, 9101);
    EXPECT_EQ(back.mass, 2500.0f);
    EXPECT_EQ(back.steeringAngle, 0.45f);
    EXPECT_EQ(back.carClass, 2);
    // Eight lines were typed, and 8 - 2 leaves six forward gears.
    EXPECT_EQ(back.forwardGears, 6);
    EXPECT_EQ(back.gearRatios, (std::vector<float>{-4.0f, 0.0f, 4.5f, 3.0f, 2.0f, 1.5f, 1.1f, 0.9f}));
    // Fields left alone are written as stored, not as shown ("%.0f" torque, 6-digit floats).
    EXPECT_EQ(back.torqueCurve, torque);
    EXPECT_EQ(back.differentialRatio, differential);
    EXPECT_EQ(back.suspensionCfm, suspensionCfm);
    // The Coupe was edited but never saved.
    EXPECT_EQ(Named(u"Coupe").mass, coupeMass);
    EXPECT_EQ(Named(u"Coupe").gearRatios, coupeGears);
}

TEST(CarSettingsEmpty, NoDefinitionsNothingToRead) {
    // A plain TEST has no fixture to set up the Qt application, which must exist before any widget
    // is made.
    editortest::App();
    VehicleDefs().clear();
    // Made directly, since OpenCarSettings would load definitions. With no car selected, saving
    // reports failure but closing must still go through.
    QPointer<CCarSettingsDlg> dialog = new CCarSettingsDlg(nullptr);
    EXPECT_FALSE(dialog->vehicles->isEnabled());
    EXPECT_FALSE(dialog->OnSave());
    dialog->OnClose();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

}  // namespace
