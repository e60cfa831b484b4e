// Vehicle definitions: the ".VZC" versions and their defaults, the writer's round trip, damaged
// files, the vehicle folder's parts, dummies and skins, the list and its look-ups.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "engine/core/file_sources.h"
#include "engine/core/rand.h"
#include "engine/core/resource_set.h"
#include "engine/render/mesh_writer.h"
#include "engine/render/model_instance.h"
#include "game/links/install.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/game_entity.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

namespace {

// Builds a ".VZC" of a version by hand, with the fields that version has.
std::vector<uint8_t> FileOfVersion(int32_t version) {
    // The magic takes bytes 0 to 2, so each later four-byte value starts at an odd offset. The
    // damage test relies on this when it patches the gear count in place.
    std::vector<uint8_t> b = {'V', 'Z', '2'};
    // Writes the lowest byte first whatever the host's byte order, so 77 becomes 4D 00 00 00. The
    // cast to unsigned keeps the shift well defined for negative values.
    auto i32 = [&b](int32_t v) {
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
    };
    // Stores the float's bit pattern and not its converted value: 1.0f goes out as 0x3F800000, the
    // bytes 00 00 80 3F.
    auto f32 = [&i32](float f) {
        int32_t v;
        std::memcpy(&v, &f, 4);
        i32(v);
    };
    i32(0);
    i32(32);
    i32(version);
    i32(77);  // name key
    // The ratio list that follows is two longer than the forward gears: a negative ratio and a
    // zero come before the 2 forward ones, hence the count of 4.
    i32(2);  // forward gears
    i32(4);
    for (float g : {-3.0f, 0.0f, 3.0f, 1.5f}) f32(g);
    f32(3.5f);
    f32(0.8f);
    i32(3);
    for (float t : {100.0f, 200.0f, 150.0f}) f32(t);
    if (version >= 3) f32(1.25f);
    // The last of these five, 1200, is the mass, which is present in every version.
    for (float f : {5.0f, 0.3f, 2.0f, 9.0f, 1200.0f}) f32(f);
    i32(4);
    i32(2);
    // From here on each block exists only from its version upwards. The first two values are the
    // brake power and the suspension ERP; an older file has no bytes for them at all, so a reader
    // must skip the block and not read zeros.
    if (version >= 1) {
        f32(0.9f);
        f32(0.2f);
        f32(0.0004f);
    }
    if (version >= 2) f32(0.55f);
    if (version >= 4)
        for (float f : {5000.0f, 7000.0f, 2000.0f, 5000.0f, 0.1f, 0.9f}) f32(f);
    if (version >= 5)
        for (float f : {0.3f, 0.002f, 4.0f, 9.0f, 250.0f}) f32(f);
    if (version >= 6) f32(1300.0f);
    // The car class came with version 5 but is written behind the weight of version 6. In a
    // version 5 file it directly follows the five floats above; moving this line would break the
    // layout of versions 6 and 7.
    if (version >= 5) i32(2);
    if (version >= 7) f32(12.0f);
    return b;
}

// Parses one hand-built file for each row and compares the fields a version may lack. A version 2
// file, for example, carries a brake power of 0.9 but no torque scale, so the latter must stay at
// 1.0.
TEST(VehicleDefFile, OlderVersionsTakeTheirDefaults) {
    struct Case {
        int32_t version;
        float torqueScale, brakePower, suspensionErp, steeringAngle, accel2MinRpm, topSpeed, weight, fuelEconomy;
        int32_t carClass;
    };
    // Each value in a row is either the one FileOfVersion writes or the default. Version 0 shows
    // the defaults, version 2 ends just before the torque scale, and versions 6 and 7 differ only
    // in the fuel economy, 10 against 12.
    const Case cases[] = {
        {0, 1.0f, 1.0f, 0.0f, 0.66f, 3000.0f, 322.0f, 1200.0f, 10.0f, 1},
        {2, 1.0f, 0.9f, 0.2f, 0.55f, 3000.0f, 322.0f, 1200.0f, 10.0f, 1},
        {6, 1.25f, 0.9f, 0.2f, 0.55f, 2000.0f, 250.0f, 1300.0f, 10.0f, 2},
        {7, 1.25f, 0.9f, 0.2f, 0.55f, 2000.0f, 250.0f, 1300.0f, 12.0f, 2},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = FileOfVersion(c.version);
        vzVehicleDef def;
        // Without a successful parse the field checks mean nothing, so a failure here ends the
        // test. The version streamed behind it names the row.
        ASSERT_TRUE(def.Parse(bytes.data(), bytes.size())) << c.version;
        EXPECT_EQ(def.nameKey, 77);
        // The name key, the two lists, the mass and parkedMult do not depend on the version. If
        // they come out wrong for one row only, the reader has lost its place in that layout.
        EXPECT_EQ(def.gearRatios, (std::vector<float>{-3.0f, 0.0f, 3.0f, 1.5f}));
        EXPECT_EQ(def.torqueCurve, (std::vector<float>{100.0f, 200.0f, 150.0f}));
        EXPECT_FLOAT_EQ(def.mass, 1200.0f);
        EXPECT_EQ(def.parkedMult, 2);
        EXPECT_FLOAT_EQ(def.torqueScale, c.torqueScale) << c.version;
        EXPECT_FLOAT_EQ(def.brakePower, c.brakePower) << c.version;
        EXPECT_FLOAT_EQ(def.suspensionErp, c.suspensionErp) << c.version;
        EXPECT_FLOAT_EQ(def.steeringAngle, c.steeringAngle) << c.version;
        EXPECT_FLOAT_EQ(def.accel2MinRpm, c.accel2MinRpm) << c.version;
        // These fields have no column in the table because one version step decides them: the
        // accelerator sounds came with version 4, the collision CFM with version 5.
        EXPECT_FLOAT_EQ(def.accel1PitchRpm, c.version >= 4 ? 5000.0f : 6000.0f) << c.version;
        EXPECT_FLOAT_EQ(def.accel2MaxVolume, c.version >= 4 ? 0.9f : 1.0f) << c.version;
        EXPECT_FLOAT_EQ(def.collisionCfm, c.version >= 5 ? 0.002f : 0.001f) << c.version;
        EXPECT_FLOAT_EQ(def.topSpeedFigure, c.topSpeed) << c.version;
        EXPECT_FLOAT_EQ(def.weight, c.weight) << c.version;
        EXPECT_FLOAT_EQ(def.fuelEconomy, c.fuelEconomy) << c.version;
        EXPECT_EQ(def.carClass, c.carClass) << c.version;
    }
}

// Parsing and writing again must give the same bytes, which also covers fields that no other test
// compares, such as the two words in front of the version.
TEST(VehicleDefFile, WriterRoundTripsAtVersion7) {
    const std::vector<uint8_t> v7 = FileOfVersion(7);
    vzVehicleDef def;
    ASSERT_TRUE(def.Parse(v7.data(), v7.size()));
    const std::vector<uint8_t> written = def.Serialize();
    // Equality holds only because the input is already version 7. An older file would lack blocks
    // that the version 7 layout contains.
    EXPECT_EQ(written, v7);
    // 143 + 4 (n + m) bytes.
    EXPECT_EQ(written.size(), 143u + 4u * (4u + 3u));

    TempFolder folder;
    std::filesystem::create_directories(folder / "Vehicles");
    // Save works from the current directory, so the test moves into the temporary folder for the
    // call. The directory belongs to the whole process and must be put back for the tests that
    // follow.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    // The name decides the file name: "Saved" ends up as Vehicles/Saved.VZC.
    def.name = u"Saved";
    // A non-fatal check on purpose of order: the test goes on after a failure, so the next line
    // still restores the directory.
    EXPECT_TRUE(def.Save());
    std::filesystem::current_path(previous);
    const std::string saved = folder.Get("Vehicles/Saved.VZC");
    EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.end()), v7);
}

TEST(VehicleDefFile, DamagedFilesAreBounded) {
    const std::vector<uint8_t> good = FileOfVersion(7);
    // Too short or a foreign magic: ignored, the definition keeps its defaults.
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>(good.begin(), good.begin() + 9),
                                              std::vector<uint8_t>{'X', 'Z', '2', 0, 0, 0, 0, 0, 0, 0, 0}}) {
        // The first input has 9 bytes, one less than the shortest prefix accepted further down.
        // The second has 11, long enough, so only its first letter can be the cause of the
        // refusal.
        vzVehicleDef def;
        EXPECT_FALSE(def.Parse(bytes.data(), bytes.size()));
        // Zero mass and no gear ratios are the state of a fresh definition, so a refused file has
        // left nothing behind.
        EXPECT_EQ(def.mass, 0.0f);
        EXPECT_TRUE(def.gearRatios.empty());
        EXPECT_FALSE(def.IsDrivable());
    }
    // A negative and a huge gear count, and a file cut inside the torque list: the counts are not
    // believed, the later values keep their defaults.
    for (int32_t count : {-1, 0x7FFFFFFF, 1000}) {
        std::vector<uint8_t> bytes = good;
        // The gear count lies at byte 23: 3 bytes of magic and five four-byte integers come before
        // it. A new field ahead of the count would move this offset.
        std::memcpy(&bytes[23], &count, 4);
        vzVehicleDef def;
        testsupport::LogCapture log;
        // Damage behind the header is not a refusal: Parse still returns true and reports the
        // damage in the log. Of the 171 bytes, 144 follow the count, room for 36 floats, so a
        // count of 1000 cannot be met.
        EXPECT_TRUE(def.Parse(bytes.data(), bytes.size()));
        EXPECT_TRUE(def.gearRatios.empty()) << count;
        EXPECT_EQ(def.mass, 0.0f) << count;
        // The file holds 12 here. Reading 10 shows that nothing behind the bad count was taken
        // over, even though those bytes are intact.
        EXPECT_FLOAT_EQ(def.fuelEconomy, 10.0f) << count;
        EXPECT_TRUE(log.Contains(u"damaged")) << count;
    }
    // Cuts at 10, 17, 24 and so on up to 164. As 7 and 4 share no factor, the cuts fall on field
    // borders as well as one, two and three bytes into a field.
    for (size_t cut = 10; cut < good.size(); cut += 7) {
        vzVehicleDef def;
        EXPECT_TRUE(def.Parse(good.data(), cut));
        // However much is missing, the list never grows beyond the three values the whole file
        // has.
        EXPECT_LE(def.torqueCurve.size(), 3u);
    }
}

// A vehicle folder with a chassis model whose parts and dummies the test chooses.
class VehicleFolder : public ::testing::Test {
protected:
    // File look-ups go through a process-wide instance, which is pointed at the temporary folder
    // so that "Vehicles/Test" is found there.
    void SetUp() override {
        folder.MakeFolder("Vehicles/Test");
        FileSources::Instance().Reset(folder.Path());
    }
    // Runs before the folder member is destroyed, so the sources let go of the path while it still
    // exists. The definition list is process-wide too and would otherwise leak into the next test.
    void TearDown() override {
        FileSources::Instance().Clear();
        VehicleDefs().clear();
    }

    // A box is a centre and half extents: the chassis box {0, 8, 0}, {10, 6, 30} below spans y 2
    // to 14.
    static vzMeshFilePart Part(const char16_t* name, const vzBox& box) {
        vzMeshFilePart part;
        part.name = name;
        part.box = box;
        return part;
    }
    // Writes a body and four wheels, one node for each part, with the given dummies. A failed
    // write returns from this helper only; the calling test runs on without a model.
    void PutChassis(const std::vector<vzMeshPoint>& points) {
        vzMeshFile file;
        file.parts.push_back(Part(u"CAR", {{0, 8, 0}, {10, 6, 30}}));
        // Wheels 1 and 2 are the front pair at negative z, 3 and 4 the rear pair. The part names
        // count from one, the array from zero.
        const vzVec3 wheels[4] = {{-9, 5, -20}, {9, 5, -20}, {-9, 5, 20}, {9, 5, 20}};
        // The wheel boxes are centred on their own origin. Where a wheel sits comes from its node,
        // its radius from the half extent of 5.
        for (int i = 0; i < 4; ++i) file.parts.push_back(Part(Format("WHEEL_%d", i + 1).c_str(), {{}, {5, 5, 5}}));
        for (int i = 0; i < 5; ++i) {
            vzMeshFileNode node;
            node.name = file.parts[static_cast<size_t>(i)].name;
            node.part = i;
            // Node 0 is the body and keeps the default position, so the wheel of node i is entry i
            // - 1.
            if (i > 0) node.position = wheels[i - 1];
            file.nodes.push_back(node);
        }
        file.points = points;
        ASSERT_TRUE(WriteMeshFile(folder.Wide("Vehicles/Test/Chassis.VZM"), file));
    }

    TempFolder folder;
};

TEST_F(VehicleFolder, PartsDummiesAndMissingTapes) {
    // A dummy has a start and an end point. Rocket_1 runs from z 3 to z 2 and so points along (0,
    // 0, -1). The names mix upper and lower case to show that the match ignores it, and the huge
    // number would ask for an enormous list if it were used as a size.
    PutChassis({{u"Rocket_1", {1, 2, 3}, {1, 2, 2}},
                {u"ROCKET_3", {4, 5, 6}, {4, 5, 5}},
                {u"ROCKET_999999999", {0, 0, 0}, {0, 0, -1}},
                {u"HEADLIGHT_A", {-5, 8, -30}, {-5, 8, -31}},
                {u"COP_RED1", {0, 14, 0}, {0, 17, 4}}});
    vzVehicleDef def;
    def.name = u"Test";
    // Must exist before the assets are gathered, because the missing tape is reported during that
    // call.
    testsupport::LogCapture log;
    def.GatherAssets();
    ASSERT_EQ(def.chassisModels.size(), 1u);
    // No C*.VZT: one skin with an empty suffix.
    ASSERT_EQ(def.skins.size(), 1u);
    EXPECT_TRUE(def.skins[0].suffix.empty());
    // The box's bottom is raised to the wheel centres (y 5): it spans 5..14.
    EXPECT_FLOAT_EQ(def.boxCentre.y, 9.5f);
    // As written the box spans y 2 to 14. With the bottom at 5 the centre is (5 + 14) / 2 = 9.5
    // and the half height (14 - 5) / 2 = 4.5, while the length stays as it was.
    EXPECT_FLOAT_EQ(def.boxHalfExtents.y, 4.5f);
    EXPECT_FLOAT_EQ(def.boxHalfExtents.z, 30.0f);
    EXPECT_FLOAT_EQ(def.wheelRadii[2], 5.0f);
    // Each axle is the midpoint of its two wheels: x is (-9 + 9) / 2 = 0.
    EXPECT_EQ(def.frontAxle, (vzVec3{0, 5, -20}));
    EXPECT_EQ(def.rearAxle, (vzVec3{0, 5, 20}));
    // Wheel centres at y 5 with a radius of 5 reach down to exactly y 0.
    EXPECT_FLOAT_EQ(def.groundOffset, 0.0f);
    // Tapes 1 and 3 set, tape 2 reported; the absurd number is ignored.
    ASSERT_EQ(def.rocketTapes.size(), 3u);
    EXPECT_EQ(def.rocketTapes[2].direction, (vzVec3{0, 0, -1}));
    // The gap stays in the list as a zero direction, so tape 3 keeps index 2 and does not slide
    // into the place of tape 2.
    EXPECT_EQ(def.rocketTapes[1].direction, vzVec3{});
    EXPECT_TRUE(log.Has(u"Missing tape Rocket_2 in Test"));
    // The trailing space ends the number, so the check would not trip over a name such as
    // Rocket_10.
    EXPECT_FALSE(log.Contains(u"Rocket_1 "));
    ASSERT_EQ(def.headlights.size(), 1u);
    ASSERT_EQ(def.copLights.size(), 1u);
    // The size is the dummy's length: from (0, 14, 0) to (0, 17, 4) it is the root of 3 * 3 + 4 *
    // 4, which is 5.
    EXPECT_FLOAT_EQ(def.copLights[0].size, 5.0f);
    // Defaults of the dummies the model lacks.
    EXPECT_EQ(def.minePoint, (vzVec3{0, 0, 10}));
    EXPECT_NEAR(def.missileDirection.z, -0.995f, 0.001f);
    // Missing camera files give the default set-up.
    EXPECT_EQ(def.cameras[3].snap, 1);
    EXPECT_EQ(def.cameras[3].mode, 3);
}

TEST_F(VehicleFolder, ListKeepsUnusableFilesAndLooksUpByUpperName) {
    PutChassis({});
    vzVehicleDef written;
    written.name = u"Test";
    written.mass = 900.0f;
    const std::vector<uint8_t> bytes = written.Serialize();
    folder.Put("Vehicles/Test.VZC", std::string(bytes.begin(), bytes.end()));
    // Two bytes are too short to parse, yet the file still takes a place in the list, which makes
    // the count below 2.
    folder.Put("Vehicles/Broken.VZC", "XX");
    EXPECT_EQ(LoadVehicleDefs(false), 2);
    EXPECT_EQ(LoadVehicleDefs(false), 2);  // once only
    // The tests keep the indices and use them again after the second load, so that load must
    // extend the entries in place.
    const int32_t test = FindVehicleDef(u"tEsT", false);
    const int32_t broken = FindVehicleDef(u"BROKEN", false);
    ASSERT_GE(test, 0);
    ASSERT_GE(broken, 0);
    EXPECT_FALSE(VehicleDefAt(test)->assetsLoaded);
    EXPECT_FALSE(VehicleDefAt(broken)->IsDrivable());
    EXPECT_EQ(FindVehicleDef(u"Nothing", false), -1);
    // The seed makes the random pick repeatable. With the flag set a miss yields one of the two
    // indices instead of -1.
    vzSrand(3);
    const int32_t random = FindVehicleDef(u"Nothing", true);
    EXPECT_TRUE(random == 0 || random == 1);
    // Asked again with assets, the loaded list gains them.
    LoadVehicleDefs(true);
    EXPECT_TRUE(VehicleDefAt(test)->IsDrivable());
    // Loading assets does not rescue this entry: neither its file nor a folder of models gives it
    // anything to drive.
    EXPECT_FALSE(VehicleDefAt(broken)->IsDrivable());
}

TEST(VehicleDefHash, UpperCaseCrcOfUtf16Bytes) {
    // The checksum starts at 0 and an empty name feeds it no bytes, so it stays 0.
    EXPECT_EQ(HashUpperName(u""), 0);
    EXPECT_EQ(HashUpperName(u"coupe"), HashUpperName(u"COUPE"));
    EXPECT_NE(HashUpperName(u"COUPE"), HashUpperName(u"TRUCK"));
    // The letter 'a' is first raised to 'A' and then hashed as a two-byte UTF-16 unit, low byte
    // first: 41 00.
    const uint8_t bytes[] = {'A', 0};
    EXPECT_EQ(HashUpperName(u"a"), static_cast<int32_t>(Crc32Update(0, bytes, 2)));
}

TEST(VehicleDefDemo, TheDemoCarsLoadWithTheirAssets) {
    FileSources::Instance().Reset(QZ_DEMO_DATA);
    // A filled list is not loaded a second time, so entries from elsewhere would spoil the count
    // of 3.
    VehicleDefs().clear();
    // The game entity reloads the list through the installed service (without assets).
    InstallGameLinks(kVehicleLinks);
    ASSERT_TRUE(VehicleService().loadDefinitions);
    EXPECT_EQ(VehicleService().loadDefinitions(false), 3);
    EXPECT_FALSE(VehicleDefs()[0]->assetsLoaded);
    // The list already exists without assets. This call fills them in and must still report 3 and
    // not 6.
    ASSERT_EQ(LoadVehicleDefs(true), 3);
    // The truck has the race rivals' red and blue besides its own two skins.
    const struct {
        const char16_t* name;
        size_t skins;
        const char16_t* lastSuffix;
    } cars[] = {{u"Coupe", 2, u"C2"}, {u"Truck", 4, u"C4"}, {u"Buggy", 2, u"C2"}};
    for (const auto& car : cars) {
        const char16_t* name = car.name;
        vzVehicleDef* def = VehicleDefAt(FindVehicleDef(name, false));
        ASSERT_NE(def, nullptr) << NarrowFromWide(name);
        EXPECT_TRUE(def->IsDrivable());
        EXPECT_EQ(def->chassisModels.size(), 2u);
        EXPECT_EQ(def->lodModels.size(), 1u);
        ASSERT_EQ(def->skins.size(), car.skins);
        EXPECT_EQ(def->skins.back().suffix, vzString(car.lastSuffix));
        // The same rule as in the hand-built file: one negative ratio and one zero come before the
        // forward gears.
        EXPECT_EQ(static_cast<int32_t>(def->gearRatios.size()), def->forwardGears + 2);
        EXPECT_LT(def->gearRatios[0], 0.0f);
        EXPECT_EQ(def->gearRatios[1], 0.0f);
        for (float r : def->wheelRadii) EXPECT_GT(r, 0.0f);
        EXPECT_GT(def->wheelPositions[0].z, -100.0f);
        EXPECT_LT(def->wheelPositions[0].z, 0.0f);  // front wheels at -z
        EXPECT_EQ(def->headlights.size(), 2u);
        EXPECT_EQ(def->trailPoints.size(), 2u);
        EXPECT_EQ(def->rocketTapes.size(), 2u);
        EXPECT_GT(def->cameras[0].fov1, 1.0f);
        EXPECT_EQ(def->cameras[2].rigidMount, 1);
    }
    EXPECT_FALSE(VehicleDefAt(FindVehicleDef(u"Truck", false))->copLights.empty());
    // There is no fixture here, so the process-wide list and file sources are emptied by hand.
    VehicleDefs().clear();
    FileSources::Instance().Clear();
}

}  // namespace
