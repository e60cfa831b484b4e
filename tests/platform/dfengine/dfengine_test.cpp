/*
 * Takes the engine from CreateDFEngine through a session from Init to Release, and checks that
 * asking for a source gives a negative result and a null pointer.
 */
#include "platform/dfengine/dfengine.h"

#include <gtest/gtest.h>

TEST(DFEngine, TheNullEngineAcceptsCallsAndHasNoSources) {
    IDFEngine* engine = CreateDFEngine();
    ASSERT_NE(engine, nullptr);
    engine->Init(0x2000000, "Misc\\DF");
    engine->Tick(0.016f);
    engine->LevelLoaded(0, 10.0f);
    engine->EnterZone("MainZone");
    IDFSource* source = reinterpret_cast<IDFSource*>(&engine);  // must be overwritten
    EXPECT_LT(engine->CreateSource("DFS_SCREEN", &source), 0);
    EXPECT_EQ(source, nullptr);
    engine->Shutdown(0);
    engine->Release();
}
