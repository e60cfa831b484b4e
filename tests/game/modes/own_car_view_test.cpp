// What the player sees of the own car from the chase view where it meets the city's walls: with
// its back to a building, reversing into one, on its side or its roof there, thrown up by a blast
// beside one, and pressed into a building's corner, the view shows the car and the street round
// it, never a screen of the car's own paint (a camera inside the body or a hand's width behind
// it). Each case is watched for a few seconds, a frame every tenth of one. The own wreck, too,
// stays in sight without filling the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "engine/physics/geom.h"
#include "engine/physics/physics_world.h"
#include "game/effects/explosion.h"
#include "game/modes/mp_nodes.h"
#include "game/vehicles/car_math.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/world.h"
#include "tests/game/modes/mission_view.h"

namespace {

using missionview::Blue;
using missionview::Green;
using missionview::kViewHeight;
using missionview::kViewWidth;
using missionview::Red;

// The demo city's middle block: a building 160 across standing on the square from -80 to 80.
constexpr float kBlockFace = 80.0f;
constexpr float kPi = 3.14159265f;

class OwnCarView : public missionview::MissionViewTest {
protected:
    void SetUp() override {
        MissionViewTest::SetUp();
        if (HasFatalFailure()) return;
        StartMission(u"Scripts\\Prologue.vzScript");
        if (HasFatalFailure()) return;
        ReadPaint();
    }

    // The car's paint as the game draws it: the middle of its roof, seen from the chase view at
    // the start on the open street.
    void ReadPaint() {
        Draw();
        const vzVehicleDef& def = *car->definition;
        const vzVec3 roof{def.boxCentre.x, def.boxCentre.y + def.boxHalfExtents.y - 0.5f, def.boxCentre.z};
        const vzIntPoint at = camera->Project(car->LocalToWorld(roof)).ToPoint();
        ASSERT_TRUE(at.x >= 0 && at.x < kViewWidth && at.y >= 0 && at.y < kViewHeight) << "the roof is out of view";
        paint_ = At(at.x, at.y);
        ASSERT_GT(Red(paint_), 0);
        ASSERT_GT(
            std::max({Red(paint_), Green(paint_), Blue(paint_)}) - std::min({Red(paint_), Green(paint_), Blue(paint_)}),
            60)
            << "the roof's pixel " << std::hex << paint_ << " is no paint";
    }

    // Paint, lit or in shade: the reference colour's hue, any brightness but black. (Written for a
    // paint whose strongest channel is red, as the prologue's Coupe wears.)
    bool Paint(uint32_t p) const {
        const int r = Red(p);
        if (r < 24) return false;
        const float g0 = static_cast<float>(Green(paint_)) / static_cast<float>(Red(paint_));
        const float b0 = static_cast<float>(Blue(paint_)) / static_cast<float>(Red(paint_));
        return std::fabs(static_cast<float>(Green(p)) / static_cast<float>(r) - g0) <= 0.08f &&
               std::fabs(static_cast<float>(Blue(p)) / static_cast<float>(r) - b0) <= 0.08f;
    }
    double PaintShare() const {
        int hits = 0;
        for (uint32_t p : pixels) hits += Paint(p) ? 1 : 0;
        return static_cast<double>(hits) / static_cast<double>(pixels.size());
    }

    // The car at rest at the place, turned so; the camera placed behind it at once.
    void Put(const vzVec3& at, const vzQuat& rotation) {
        car->Place(at, rotation, {});
        car->body->SetAngularVelocity({});
        camera->Snap();
    }

    uint32_t paint_ = 0;
};

struct Case {
    const char* name;
    vzVec3 at;
    vzQuat rotation;
    float seconds;
    // Called before each tenth of a second with its number.
    std::function<void(testsupport::MissionGame&, vzCar&, int)> during;
    // The case throws the car: its body moves at least this fast at some look (units a second).
    float thrown = 0.0f;
};

TEST_F(OwnCarView, TheChaseViewShowsTheCarNeverAScreenOfItsPaint) {
    // The car's back is +z: unturned, it backs toward the block's south face (z = -80).
    const vzQuat unturned{};
    const vzQuat onItsSide = carmath::AxisAngle({0.0f, 0.0f, 1.0f}, 0.5f * kPi);
    const vzQuat onItsRoof = carmath::AxisAngle({0.0f, 0.0f, 1.0f}, kPi);
    // Backing toward the block's south-west corner (-80, -80) along the diagonal.
    const vzQuat towardTheCorner = carmath::RotationY(0.25f * kPi);
    const float length = car->definition->boxHalfExtents.z;
    const float backTo = -kBlockFace - length;  // the car's z when its back touches the south face
    const Case cases[] = {
        {"the back to a building's wall", {0.0f, 0.0f, backTo - 3.0f}, unturned, 1.0f, {}},
        {"reversing into a wall",
         {0.0f, 0.0f, -200.0f},
         unturned,
         6.0f,
         [](testsupport::MissionGame& game, vzCar&, int look) {
             if (look == 0) game.Press(SDL_SCANCODE_DOWN);
             if (look == 45) game.Release(SDL_SCANCODE_DOWN);
         }},
        {"on its side", {0.0f, 12.0f, backTo - 3.0f}, onItsSide, 1.5f, {}},
        {"on its roof", {0.0f, 21.0f, backTo - 3.0f}, onItsRoof, 1.5f, {}},
        {"thrown up by a blast",
         {0.0f, 0.0f, backTo - 10.0f},
         unturned,
         3.0f,
         [](testsupport::MissionGame&, vzCar& c, int look) {
             // A rocket on its front corner, its blast following the car.
             if (look != 3) return;
             const vzVec3& b = c.definition->boxCentre;
             const vzVec3& h = c.definition->boxHalfExtents;
             CreateExplosion(nullptr, c.LocalToWorld({b.x + 0.8f * h.x, b.y, b.z - h.z}), {0.0f, 1.0f, 0.0f},
                             kExplosionRocket, 0, c.id);
         },
         30.0f},
        {"pressed into a building's corner",
         {-kBlockFace - (length + 2.0f) * 0.7071f, 0.0f, -kBlockFace - (length + 2.0f) * 0.7071f},
         towardTheCorner,
         1.0f,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.at, c.rotation);
        double least = 1.0, most = 0.0;
        int mostAt = -1;
        float fastest = 0.0f;
        for (int look = 0; look < static_cast<int>(c.seconds * 10.0f + 0.5f); ++look) {
            if (c.during) c.during(*play, *car, look);
            play->Run(0.1f);
            fastest = std::max(fastest, car->body->GetLinearVelocity().Length());
            Draw();
            const double share = PaintShare();
            least = std::min(least, share);
            if (share > most) most = share, mostAt = look;
        }
        // The case: the blast threw the car.
        if (c.thrown > 0.0f) EXPECT_GT(fastest, c.thrown) << "the blast never moved the car";
        EXPECT_GT(least, 0.004) << "the car went out of view";
        EXPECT_LT(most, 0.25) << "its paint filled " << most * 100.0 << "% of the view after " << (mostAt + 1) * 0.1
                              << " s";
    }
}

// The own wreck in the Streets, where a homing missile wrecks the player's car wherever it drives:
// on its start by a block's face, driving away from it, and backing up. Through the seconds before
// it comes back, watched a frame every tenth of a second, the camera turns to the wreck from where
// the car left it. The wreck, or the road past it, stays in sight: its body covers well under half
// the view, yet some of it shows in every frame, and no part of the city stands between the camera
// and the wreck (a camera pushed into a block shows the street through the block's inside faces,
// which are not drawn). Its share is the share of the picture that changes when the car is left
// out of it: a wreck that slid far down the street covers a few pixels of the small picture.
class OwnWreckInTheStreets : public missionview::MissionViewTest {
protected:
    void SetUp() override {
        MissionViewTest::SetUp();
        if (HasFatalFailure()) return;
        MPLocalPlayerId() = 1;
        StartMission(u"Scripts\\MP\\Streets.vzScript", [] {
            AddMPSide(0, u"Alfa", {{1, u"Alfa", u"Coupe"}});
            AddMPSide(1, u"Bert", {{2, u"Bert", u"Coupe"}});
        });
    }
    void TearDown() override {
        MPLocalPlayerId() = 0;
        MissionViewTest::TearDown();
    }
};

TEST_F(OwnWreckInTheStreets, TheWreckOrTheRoadPastItIsInSight) {
    constexpr double kMostCovered = 0.4;
    // At least two pixels of the picture.
    constexpr double kLeastCovered = 1.5 / (kViewWidth * kViewHeight);
    vzWorld* world = GameWorld();
    ASSERT_NE(world, nullptr);
    ASSERT_NE(world->collisionGeometry, nullptr);
    // Whether a wall or the ground lies on the line from the camera to the wreck's middle.
    vzGeomRay sight(1.0f);
    sight.SetParams(false, true);
    const auto hidden = [&] {
        vzVec3 along = car->GetPosition() - camera->Position();
        const float length = along.Length();
        if (length <= 0.0f) return false;
        along.Normalize();
        sight.Set(camera->Position(), along);
        dGeomRaySetLength(sight.GetOdeGeom(), length);
        return vzPhysicsWorld::TestPair(nullptr, &sight, world->collisionGeometry);
    };
    const vzVec3 start = car->GetPosition() - vzVec3{0.0f, car->definition->groundOffset, 0.0f};
    const vzQuat facing = car->GetOrientation();
    struct Wreck {
        const char* name;
        float ahead;  // driven ahead from the start first
        float speed;  // forward at the hit (negative: backing up)
        float along;  // where the missile hits along the car: +1 its back, -1 its front
    };
    const Wreck wrecks[] = {
        {"on its start, from behind", 0.0f, 0.0f, 1.0f},     {"on its start, in the front", 0.0f, 0.0f, -1.0f},
        {"driving away, from behind", 100.0f, 250.0f, 1.0f}, {"driving away, in the front", 100.0f, 250.0f, -1.0f},
        {"backing up, from behind", 100.0f, -120.0f, 1.0f},  {"backing up, in the front", 100.0f, -120.0f, -1.0f},
    };
    for (const Wreck& w : wrecks) {
        SCOPED_TRACE(w.name);
        car->health = car->maxHealth;
        car->fuel = vzCar::kFuelCapacity;
        car->Place(start + carmath::Rotate({0.0f, 0.0f, -w.ahead}, facing), facing, {0.0f, 0.0f, -w.speed});
        camera->Snap();
        play->Run(0.5f);
        car->body->SetLinearVelocity(carmath::Rotate({0.0f, 0.0f, -w.speed}, facing));
        const vzVec3& c = car->definition->boxCentre;
        const vzVec3& h = car->definition->boxHalfExtents;
        CreateExplosion(nullptr, car->LocalToWorld({c.x, c.y, c.z + w.along * h.z}), {0.0f, 1.0f, 0.0f},
                        kExplosionMissile, 0, car->id);
        car->Wreck(nullptr);
        double most = 0.0, least = 1.0;
        int mostAt = -1, leastAt = -1, hiddenAt = -1, looks = 0;
        for (int look = 0; look < 40; ++look) {
            play->Run(0.1f);
            if (car->health != 0.0f) break;  // back on its start
            ++looks;
            if (hiddenAt < 0 && hidden()) hiddenAt = look;
            Draw();
            const std::vector<uint32_t> with = pixels;
            car->hidden = 1;
            Draw();
            car->hidden = 0;
            int changed = 0;
            for (size_t i = 0; i < pixels.size(); ++i) changed += pixels[i] != with[i] ? 1 : 0;
            const double share = static_cast<double>(changed) / static_cast<double>(pixels.size());
            if (share > most) most = share, mostAt = look;
            if (share < least) least = share, leastAt = look;
        }
        std::printf("%s: most %.3f at %d, least %.5f at %d of %d\n", w.name, most, mostAt, least, leastAt, looks);
        // The case: the car lay wrecked for the seconds before it comes back.
        EXPECT_GE(looks, 30);
        EXPECT_LT(most, kMostCovered) << "the wreck covered " << most * 100.0 << "% of the view after "
                                      << (mostAt + 1) * 0.1 << " s";
        EXPECT_GT(least, kLeastCovered) << "the wreck went out of view after " << (leastAt + 1) * 0.1 << " s";
        EXPECT_LT(hiddenAt, 0) << "the city stands between the camera and the wreck after " << (hiddenAt + 1) * 0.1
                               << " s";
    }
}

}  // namespace
