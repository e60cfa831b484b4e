// The force-feedback effects of the player's car, "Misc\*.FFE": the steering-wheel spring, the
// boost rumble and four collision jolts. One force axis (the steering axis) each, so that they
// play unchanged on a wheel and on a two-axis stick alike.
#include <cstring>

#include "platform/dinput/ffe_file.h"
#include "tools/demodata/demo_set.h"

namespace demodata {

namespace {

FfeEffect OnSteeringAxis(const GUID& type, const char* name, DWORD duration) {
    FfeEffect e;
    e.type = type;
    e.name = name;
    e.flags = DIEFF_OBJECTOFFSETS | DIEFF_CARTESIAN;
    e.duration = duration;
    e.axes = {DIJOFS_X};
    e.directions = {1};
    return e;
}

template <class T>
std::vector<uint32_t> Words(const T& block) {
    static_assert(sizeof(T) % 4 == 0);
    std::vector<uint32_t> words(sizeof(T) / 4);
    std::memcpy(words.data(), &block, sizeof(T));
    return words;
}

// The spring that centres the wheel; the driver moves its centre (the first value, the offset)
// with the steering and scales it (the gain) with speed and grip.
FfeEffect SteerSpring() {
    FfeEffect e = OnSteeringAxis(GUID_Spring, "SteerSpring", INFINITE);
    e.typeSpecific = Words(DICONDITION{0, 10000, 10000, 10000, 10000, 0});
    return e;
}

// A 25 Hz rumble while the boost burns; the driver sets its strength through the gain.
FfeEffect Boost() {
    FfeEffect e = OnSteeringAxis(GUID_Sine, "Boost", INFINITE);
    e.typeSpecific = Words(DIPERIODIC{6000, 0, 0, 40000});
    return e;
}

// A side hit: a short push of the wheel away from the side that was hit, fading out.
FfeEffect SideHit(const char* name, LONG magnitude) {
    FfeEffect e = OnSteeringAxis(GUID_ConstantForce, name, 150000);
    e.hasEnvelope = true;
    e.envelope = {sizeof(DIENVELOPE), 10000, 0, 0, 100000};
    e.typeSpecific = Words(DICONSTANTFORCE{magnitude});
    return e;
}

// A head-on or rear hit: a short, hard shake of the wheel.
FfeEffect EndHit(const char* name, DWORD magnitude, DWORD period) {
    FfeEffect e = OnSteeringAxis(GUID_Sine, name, 200000);
    e.hasEnvelope = true;
    e.envelope = {sizeof(DIENVELOPE), 10000, 0, 0, 150000};
    e.typeSpecific = Words(DIPERIODIC{magnitude, 0, 0, period});
    return e;
}

}  // namespace

void WriteEffects(Output& out) {
    const struct {
        const char16_t* file;
        FfeEffect effect;
    } files[] = {
        {u"Misc\\SteerSpring.FFE", SteerSpring()},
        {u"Misc\\Boost.FFE", Boost()},
        {u"Misc\\CollisionL.FFE", SideHit("CollisionL", 8000)},
        {u"Misc\\CollisionR.FFE", SideHit("CollisionR", -8000)},
        {u"Misc\\CollisionF.FFE", EndHit("CollisionF", 10000, 30000)},
        {u"Misc\\CollisionB.FFE", EndHit("CollisionB", 7000, 50000)},
    };
    for (const auto& f : files) {
        const std::vector<uint8_t> bytes = WriteFfe({f.effect});
        vzFileWriter writer(f.file);
        if (!writer.IsOpen()) {
            out.errors.push_back("cannot write " + NarrowFromWide(f.file));
            continue;
        }
        writer.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
}

}  // namespace demodata
