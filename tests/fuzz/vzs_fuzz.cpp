// Arbitrary bytes as a ".VZS" effect: loading keeps what parses, and every style, technique, pass
// and fragment index the source offers (and a few it does not) can be validated and applied.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/core/resource_set.h"
#include "engine/render/shader_source.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

struct Program : vzVertexProgram {
    void Apply(const vzShaderVars*, vzBindingCache&) override {}
};
struct Pixel : vzPixelProgram {
    void Apply(const vzShaderVars*, vzBindingCache&) override {}
    void UpdateTextures(const vzShaderVars*, vzBindingCache&) override {}
};

// A device that accepts everything, with programs counted like the compiler's.
class NullDevice : public vzRenderDevice {
public:
    void SetRenderState(uint32_t, uint32_t) override {}
    void SetTextureStageState(uint32_t, uint32_t, uint32_t) override {}
    // Reading the first and last element means the caller's plane has to hold all four floats.
    void SetClipPlane(uint32_t, const float plane[4]) override { sink += plane[0] + plane[3]; }
    // The counter goes up before the test, so calls 1, 2 and 3 pass and call 4 fails, then the
    // same again; both outcomes of validation are met in one run.
    bool ValidateDevice() override { return (++calls & 3) != 0; }
    // Nothing is shared or cached: each call makes a new object that needs its own release, which
    // deletes it and takes the count back down.
    vzVertexProgram* GetVertexProgram(const vzString&, const std::vector<vzShaderDefine>&) override {
        ++live;
        return new Program;
    }
    vzPixelProgram* GetPixelProgram(const vzString&, const std::vector<vzShaderDefine>&) override {
        ++live;
        return new Pixel;
    }
    void ReleaseVertexProgram(vzVertexProgram* p) override {
        --live;
        delete p;
    }
    void ReleasePixelProgram(vzPixelProgram* p) override {
        --live;
        delete p;
    }
    // Programs handed out and not yet released; a negative value would mean more releases than
    // gets.
    int live = 0;
    int calls = 0;
    float sink = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        FileSources::Instance().Reset(FuzzFolder());
        WriteFuzzFile(FuzzFolder() + "/A.vsh", reinterpret_cast<const uint8_t*>("x"), 1);
        return true;
    }();
    (void)ready;
    WriteFuzzFile(FuzzFolder() + "/Fuzz.VZS", data, size);
    // Declared outside the block below so that it outlives the shader source, which is given its
    // address.
    NullDevice device;
    {
        vzShaderVars vars;
        static const float plane[4] = {1, 0, 0, 1};
        vars.Declare(u"P", kShaderVarBytes, false);
        vars.SetValue(ShaderVarId(u"P"), plane, 16);
        vars.Declare(u"F", kShaderVarFloat, false);

        vzShaderSource s;
        s.Load(&device, u"Fuzz.VZS");
        for (int32_t level : {0, 2}) {
            s.detailLevel = level;
            s.ResetValidation();
            // Runs one past both ends: with two styles it asks for -1, 0, 1 and 2.
            for (int32_t style = -1; style <= s.StyleCount(); ++style) {
                int32_t t = style;
                s.ValidateTechnique(style, t, 0, &vars);
                // The style is checked before it indexes the vector; a missing one counts as 1, so
                // techniques -1, 0 and 1 are still asked of it.
                const int32_t techniques =
                    s.HasStyle(style) ? static_cast<int32_t>(s.styles[static_cast<size_t>(style)].techniques.size())
                                      : 1;
                for (int32_t tech = -1; tech <= techniques; ++tech) {
                    s.PassMask(style, tech);
                    for (int32_t pass : {0, 1, 33}) {
                        const int32_t n = s.FragmentCount(style, tech, pass);
                        // With three fragments f runs from -1 to 3; the cap of 64 bounds the work
                        // when the count is large.
                        for (int32_t f = -1; f <= n && f < 64; ++f) {
                            vzBindingCache vc, pc;
                            s.ApplyFragment(style, tech, pass, f, &vars, vc, pc);
                        }
                    }
                }
            }
        }
    }
    // Checked only after the block has destroyed the source, so programs released by its
    // destructor are counted too.
    if (device.live != 0) __builtin_trap();
    return 0;
}
