// A game built a second time in the same process repeats the first one exactly: the busy demo city
// (cars with traffic and computer drivers, pedestrians, fires, gunfire) played for 400 frames,
// ended, built again from the same seeds and played again, frame by frame the same entities in the
// same places and now and then the same picture. State that outlives a game (pools, counters,
// generators, caches) shows here as the first entity that departs. No car leaves the city.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/string.h"
#include "game/effects/mine.h"
#include "game/effects/rocket.h"
#include "tests/support/busy_city.h"

namespace {

constexpr int kFrames = 400;
// Every this many frames the picture is compared too (reading it back is slow).
constexpr int kPictureEvery = 50;

// What one entity is at the end of a frame: its id and class, and for cars and pedestrians their
// pose, for cars also their velocities and health. The frame's picture is an entry of its own
// (class "picture", the hash of its pixels as the id).
struct Entry {
    uint32_t id = 0;
    std::string type;
    std::vector<float> state;

    bool operator==(const Entry& o) const {
        return id == o.id && type == o.type && state.size() == o.state.size() &&
               (state.empty() || std::memcmp(state.data(), o.state.data(), state.size() * sizeof(float)) == 0);
    }
};
using Snapshot = std::vector<Entry>;

std::string Describe(const Entry& e) {
    std::ostringstream s;
    s << e.type << " #" << e.id;
    if (!e.state.empty()) {
        s << " (";
        for (size_t i = 0; i < e.state.size(); ++i) s << (i > 0 ? ", " : "") << e.state[i];
        s << ")";
    }
    return s.str();
}

Snapshot Take(vzGameMLP& game) {
    Snapshot out;
    for (const auto& [id, object] : game.container->Objects()) {
        Entry e;
        e.id = id;
        e.type = Utf8FromWide(object->ClassName());
        if (auto* car = dynamic_cast<vzCar*>(object); car != nullptr && car->body != nullptr) {
            const vzVec3 p = car->GetPosition();
            const vzQuat q = car->GetOrientation();
            const vzVec3 v = car->body->GetLinearVelocity();
            const vzVec3 w = car->body->GetAngularVelocity();
            e.state = {p.x, p.y, p.z, q.x, q.y, q.z, q.w, v.x, v.y, v.z, w.x, w.y, w.z, car->health};
        } else if (auto* ped = dynamic_cast<vzSmartPed*>(object); ped != nullptr && ped->body != nullptr) {
            const vzVec3 p = ped->GetPosition();
            const vzQuat q = ped->GetRotation();
            e.state = {p.x, p.y, p.z, q.x, q.y, q.z, q.w};
        }
        out.push_back(std::move(e));
    }
    return out;
}

Entry Picture(testsupport::BusyCity& city) {
    Entry e;
    e.type = "picture";
    uint32_t h = 2166136261u;  // FNV-1a
    for (int32_t p : city.Pixels()) h = (h ^ static_cast<uint32_t>(p)) * 16777619u;
    e.id = h;
    return e;
}

using Extra = std::function<void(vzGameMLP&, int)>;

// Builds the city, plays `frames` frames (`extra` adds to each before it runs) and ends the game;
// one snapshot after the build and one after every frame. Empty (with `failure` set) when the
// window, the driver or the city could not be made.
std::vector<Snapshot> Play(int frames, std::string& failure, const Extra& extra = {}) {
    std::vector<Snapshot> out;
    testsupport::BusyCity city;
    if (!city.Open(320, 240) || !city.Build()) {
        failure = city.error;
        city.Shut();
        return out;
    }
    out.push_back(Take(*city.game()));
    for (int i = 1; i <= frames; ++i) {
        if (extra) extra(*city.game(), i);
        city.PlainFrame();
        out.push_back(Take(*city.game()));
        if (i % kPictureEvery == 0 || i == frames) out.back().push_back(Picture(city));
    }
    city.Shut();
    return out;
}

// The first frame where two runs part, with the first entity that differs and the entities only
// one of them has; "" when they agree throughout.
std::string FirstDeparture(const std::vector<Snapshot>& a, const std::vector<Snapshot>& b) {
    if (a.size() != b.size()) return "the runs have different lengths";
    for (size_t f = 0; f < a.size(); ++f) {
        if (a[f] == b[f]) continue;
        std::ostringstream s;
        s << "frame " << f << ": " << a[f].size() << " entities, then " << b[f].size();
        for (size_t i = 0; i < std::min(a[f].size(), b[f].size()); ++i)
            if (!(a[f][i] == b[f][i])) {
                s << "; first " << Describe(a[f][i]) << ", then " << Describe(b[f][i]);
                break;
            }
        std::set<std::pair<uint32_t, std::string>> inA, inB;
        for (const Entry& e : a[f]) inA.insert({e.id, e.type});
        for (const Entry& e : b[f]) inB.insert({e.id, e.type});
        for (const auto& [id, type] : inA)
            if (inB.count({id, type}) == 0) s << "; only the first has " << type << " #" << id;
        for (const auto& [id, type] : inB)
            if (inA.count({id, type}) == 0) s << "; only the second has " << type << " #" << id;
        return s.str();
    }
    return "";
}

// Whether every car stayed in the city throughout a run: on its ground (1000 from the centre on
// every side, closed by the edge walls) and not below it; the first car that left, otherwise "".
std::string CarOutsideTheCity(const std::vector<Snapshot>& run) {
    constexpr float kEdge = 1000.0f;
    constexpr float kBelowGround = -10.0f;
    for (size_t f = 0; f < run.size(); ++f)
        for (const Entry& e : run[f])
            if (e.type == "vzCar" && e.state.size() >= 3 &&
                (std::fabs(e.state[0]) >= kEdge || std::fabs(e.state[2]) >= kEdge || e.state[1] < kBelowGround))
                return "frame " + std::to_string(f) + ": " + Describe(e);
    return "";
}

// The cars in the game, by id.
std::vector<vzCar*> Cars(vzGameMLP& game) {
    std::vector<vzCar*> cars;
    for (const auto& [id, object] : game.container->Objects())
        if (auto* car = dynamic_cast<vzCar*>(object); car != nullptr && car->body != nullptr) cars.push_back(car);
    return cars;
}

// Heavy weapons in the city: every 20 frames a rocket from above homes on one car, a missile on
// another, a grenade lands beside a third and a mine under a fourth, so that explosions, debris,
// wrecks and every projectile pool take part.
void Fight(vzGameMLP& game, int frame) {
    if (frame % 20 != 0) return;
    const std::vector<vzCar*> cars = Cars(game);
    if (cars.size() < 4) return;
    const size_t k = static_cast<size_t>(frame / 20);
    const vzVec3 down{0.0f, -1.0f, 0.0f};
    vzCar* a = cars[k % cars.size()];
    vzCar* b = cars[(k + 5) % cars.size()];
    vzCar* c = cars[(k + 10) % cars.size()];
    vzCar* d = cars[(k + 15) % cars.size()];
    FireRocket(nullptr, a->GetPosition() + vzVec3{0.0f, 80.0f, 0.0f}, down, 400.0f, a->id);
    FireMissile(nullptr, b->GetPosition() + vzVec3{30.0f, 60.0f, 0.0f}, down, 400.0f, b->id);
    ThrowGrenade(nullptr, c->GetPosition() + vzVec3{0.0f, 20.0f, 8.0f}, vzVec3{0.0f, -10.0f, 0.0f}, 1.0f, 0.0f);
    DropMine(nullptr, d->GetPosition() + vzVec3{0.0f, 2.0f, 0.0f}, vzVec3{}, 0.5f, 0.0f);
}

TEST(Replay, ASecondBusyGameInTheSameProcessRepeatsTheFirst) {
    std::string failure;
    const std::vector<Snapshot> first = Play(kFrames, failure);
    ASSERT_FALSE(first.empty()) << failure;
    const std::vector<Snapshot> second = Play(kFrames, failure);
    ASSERT_EQ(second.size(), first.size()) << failure;
    // The city is still busy at the end, so the runs compare a moving city rather than an empty one.
    size_t cars = 0, peds = 0;
    for (const Entry& e : first.back()) {
        cars += e.type == "vzCar" ? 1 : 0;
        peds += e.type == "vzAmbientPed" ? 1 : 0;
    }
    EXPECT_EQ(cars, size_t{testsupport::BusyCity::kTrafficCars + testsupport::BusyCity::kComputerCars});
    EXPECT_GT(peds, 0u);
    EXPECT_EQ(CarOutsideTheCity(first), "");
    EXPECT_EQ(FirstDeparture(first, second), "");
}

TEST(Replay, AFightWithHeavyWeaponsRepeatsToo) {
    constexpr int kFightFrames = 300;
    std::string failure;
    const std::vector<Snapshot> first = Play(kFightFrames, failure, Fight);
    ASSERT_FALSE(first.empty()) << failure;
    const std::vector<Snapshot> second = Play(kFightFrames, failure, Fight);
    ASSERT_EQ(second.size(), first.size()) << failure;
    // The weapons hit: explosions went off and cars lost health.
    bool exploded = false;
    float lowest = vzCar::kMaxHealth;
    for (const Snapshot& frame : first)
        for (const Entry& e : frame) {
            exploded = exploded || e.type == "vzExplosion";
            if (e.type == "vzCar" && !e.state.empty()) lowest = std::min(lowest, e.state.back());
        }
    EXPECT_TRUE(exploded);
    EXPECT_LT(lowest, vzCar::kMaxHealth);
    // The blasts throw cars about, but none out of the city.
    EXPECT_EQ(CarOutsideTheCity(first), "");
    EXPECT_EQ(FirstDeparture(first, second), "");
}

}  // namespace
