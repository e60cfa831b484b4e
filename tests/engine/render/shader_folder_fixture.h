// What the shader tests share: a device whose programs are the compiler's own, the demo shaders
// and the test's own programs in a folder of the test's, read as the file sources, and the check
// that every compiled program is released by the end of each test.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "engine/core/file_sources.h"
#include "engine/core/resource_set.h"
#include "engine/render/render_device.h"
#include "engine/render/shader_compiler.h"
#include "tests/support/demo_data.h"
#include "tests/support/temp_folder.h"

namespace rendertest {

// A device that takes its vertex and pixel programs from the compiler's caches.
class CompilerProgramsDevice : public vzRenderDevice {
public:
    vzVertexProgram* GetVertexProgram(const vzString& n, const std::vector<vzShaderDefine>& d) override {
        return ::GetVertexProgram(this, n, d);
    }
    vzPixelProgram* GetPixelProgram(const vzString& n, const std::vector<vzShaderDefine>& d) override {
        return ::GetPixelProgram(this, n, d);
    }
    void ReleaseVertexProgram(vzVertexProgram* p) override { ::ReleaseVertexProgram(p); }
    void ReleasePixelProgram(vzPixelProgram* p) override { ::ReleasePixelProgram(p); }
};

class ShaderFolderTest : public ::testing::Test {
protected:
    // Writes the demo shaders and the files (a path in the folder and its text), then reads the
    // folder.
    void UseShaders(std::initializer_list<std::pair<const char*, const char*>> files) {
        testsupport::AddFolderOnce(ShaderResources(), u"Shaders");
        testsupport::PutDemoShaders(folder);
        for (const auto& [path, text] : files) folder.Put(path, text);
        FileSources::Instance().Reset(folder.Path());
    }
    void TearDown() override {
        EXPECT_TRUE(VertexPrograms().empty());
        EXPECT_TRUE(PixelPrograms().empty());
        FileSources::Instance().Clear();
    }

    TempFolder folder;
};

}  // namespace rendertest
