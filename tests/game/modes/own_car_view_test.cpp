// What the player sees of the own car from the chase view where it meets the city's walls: with
// its back to a building, reversing into one, on its side or its roof there, thrown up by a blast
// beside one, and pressed into a building's corner, the view shows the car and the street round
// it, never a screen of the car's own paint (a camera inside the body or a hand's width behind
// it). Each case is watched for a few seconds, a frame every tenth of one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "game/effects/explosion.h"
#include "game/vehicles/car_math.h"
#include "game/vehicles/vehicle_def.h"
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
             if (look == 3)
                 CreateExplosion(nullptr, c.GetPosition() + vzVec3{0.0f, 0.0f, -30.0f}, {0.0f, 1.0f, 0.0f},
                                 kExplosionMine, 0, 0);
         }},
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
        for (int look = 0; look < static_cast<int>(c.seconds * 10.0f + 0.5f); ++look) {
            if (c.during) c.during(*play, *car, look);
            play->Run(0.1f);
            Draw();
            const double share = PaintShare();
            least = std::min(least, share);
            if (share > most) most = share, mostAt = look;
        }
        EXPECT_GT(least, 0.004) << "the car went out of view";
        EXPECT_LT(most, 0.25) << "its paint filled " << most * 100.0 << "% of the view after " << (mostAt + 1) * 0.1
                              << " s";
    }
}

}  // namespace
