// The car tests that draw: the car test's game with a 64 x 64 headless window shared by the
// suite, the driver started on it for the models, and the demo data's shaders.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/file_sources.h"
#include "engine/core/resource_set.h"
#include "engine/d3d9/d3d9_video.h"
#include "engine/render/mesh.h"
#include "engine/render/texture_manager.h"
#include "tests/game/vehicles/car_fixture.h"
#include "tests/support/demo_data.h"
#include "tests/support/headless_window.h"
#include "tests/support/video_device.h"

namespace cartest {

constexpr int kCarViewSize = 64;

class CarVideoTest : public testsupport::HeadlessWindowTest<kCarViewSize, kCarViewSize, CarTest> {
protected:
    // The demo data as the file sources and the driver started on the window, drawing the
    // models with the shaders of "Shaders"; false when the driver does not start. The suite's
    // set-up calls this before CarTest::SetUp().
    bool StartVideo() {
        FileSources::Instance().Reset(QZ_DEMO_DATA);
        RegisterTextureLoaders();
        if (!testsupport::StartVideoOnWindow(video, window_, kCarViewSize, kCarViewSize)) return false;
        SetMeshVideo(&video);
        testsupport::AddFolderOnce(ShaderResources(), u"Shaders");
        return true;
    }

    D3D9Video video;
};

}  // namespace cartest
