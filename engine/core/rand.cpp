#include "engine/core/rand.h"

#include <atomic>

namespace {

// The process-wide state; advanced with compare-and-swap so that no draw is lost or repeated
// when two threads draw at once.
std::atomic<uint32_t> g_state{CRand().State()};

}  // namespace

int vzRand() {
    uint32_t x = g_state.load(std::memory_order_relaxed);
    uint32_t next = CRand::Step(x);
    while (!g_state.compare_exchange_weak(x, next, std::memory_order_relaxed)) next = CRand::Step(x);
    return CRand::Output(next);
}

void vzSrand(unsigned seed) { g_state.store(seed, std::memory_order_relaxed); }

float RandomRange(float a, float b) {
    const float r = static_cast<float>(vzRand());
    return a + r * ((b - a) * 0.000030518509f);
}
