/*
 * Gives out an engine that ignores notifications and refuses every source request; the caller owns
 * it and ends it with Release, which deletes it.
 */
#include "platform/dfengine/dfengine.h"

namespace {

// Accepts every call; has no sources.
class NullDFEngine final : public IDFEngine {
public:
    void Init(uint32_t, const char*) override {}
    void Tick(float) override {}
    void Shutdown(int32_t) override {}
    void LevelLoaded(int32_t, float) override {}
    void EnterZone(const char*) override {}
    int32_t CreateSource(const char*, IDFSource** source) override {
        // Cleared on failure too, so the caller never keeps a stale pointer.
        if (source) *source = nullptr;
        return -1;
    }
    void ReleaseSource(IDFSource*) override {}
    void Release() override { delete this; }
};

}  // namespace

IDFEngine* CreateDFEngine() { return new NullDFEngine; }
