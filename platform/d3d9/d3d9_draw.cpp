// Shaders, programs, constants and draws: what reaches GL when the caller draws.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/d3d9/d3d9_impl.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/d3dx/shader_blob.h"

namespace d3d9gl {

namespace {

// Turns the Direct3D state and shaders a caller has set into GL work at draw time. A draw checks
// its vertex and index ranges, then PrepareDraw picks or builds the GL program, feeds its
// constants, attaches the target, sends changed states and textures, and binds a vertex array.
// Dirty bits and remembered GL values limit what is sent. Uniform blocks are copied into a shared
// ring buffer that overwrites old contents, so a stored position is checked with Holds before
// reuse. Shaders arrive as blobs, as GLSL from test hooks, or generated for the fixed pipeline.
constexpr size_t kVertexFixupBytes = 112;
constexpr size_t kPixelFixupBytes = 16;
constexpr GLuint kVertexConstantBinding = 0;
constexpr GLuint kPixelConstantBinding = 1;
constexpr GLuint kVertexFixupBinding = 2;
// Must equal the binding written into the shader text by AddAlphaTest, which spells the number 3
// out.
constexpr GLuint kPixelFixupBinding = 3;
// The vertex fix-up flips y so that row 0 is the top while GL's clip origin stays lower-left (see
// Device::Init): GL measures winding with y pointing up, so Direct3D's clockwise front faces are
// GL's counter-clockwise ones.
constexpr GLenum kClockwiseFront = GL_CCW;
// Upper bound, 16 MiB, on the size a shader blob claims for itself in its header.
constexpr uint32_t kMaxBlobBytes = 16u << 20;
// Upper bound, 64 MiB, on the vertex data of one DrawPrimitiveUP call.
constexpr uint64_t kMaxUserBytes = 64u << 20;

// Direct3D passes float states as the raw bits of a DWORD, so the bits are reinterpreted, not
// converted: 0x3F800000 becomes 1.0.
float AsFloat(DWORD v) { return std::bit_cast<float>(v); }

// Both APIs list the eight comparisons in the same order, so an offset is enough: D3DCMP_LESSEQUAL
// is 4, which gives GL_NEVER + 3, that is GL_LEQUAL. Values outside 1 to 8 use the caller's
// fallback.
GLenum CompareFunc(DWORD f, GLenum fallback) {
    if (f >= D3DCMP_NEVER && f <= D3DCMP_ALWAYS) {
        return GL_NEVER + (f - D3DCMP_NEVER);
    }
    return fallback;
}

// The fallback differs by side: BlendPair passes GL_ONE for the source and GL_ZERO for the
// destination, so two unknown factors amount to no blending.
GLenum BlendFactor(DWORD b, GLenum fallback) {
    switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return fallback;
    }
}

// The two "both" modes set the destination factor as well.
void BlendPair(DWORD src, DWORD dst, GLenum* s, GLenum* d) {
    // In both of these modes the caller's destination factor is ignored.
    if (src == D3DBLEND_BOTHSRCALPHA) {
        *s = GL_SRC_ALPHA;
        *d = GL_ONE_MINUS_SRC_ALPHA;
    } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
        *s = GL_ONE_MINUS_SRC_ALPHA;
        *d = GL_SRC_ALPHA;
    } else {
        *s = BlendFactor(src, GL_ONE);
        *d = BlendFactor(dst, GL_ZERO);
    }
}

GLenum BlendOp(DWORD op) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// The names are easy to mix up: Direct3D's INCRSAT and DECRSAT stop at the limits, as GL_INCR and
// GL_DECR do, while its plain INCR and DECR wrap around.
GLenum StencilOp(DWORD op) {
    switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

GLint AddressMode(DWORD a) {
    switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case 5: return GL_MIRROR_CLAMP_TO_EDGE;  // mirror once
    default: return GL_REPEAT;
    }
}

// The 0 for an unknown type is also the value of GL_POINTS, so it can't be used to detect an
// error. Draws rely on VertexCount, which has already refused such types by returning 0 vertices.
GLenum PrimitiveMode(D3DPRIMITIVETYPE type) {
    switch (type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return 0;
    }
}

// Vertices (or indices) read by primitiveCount primitives; 0 for an unknown type or no primitive.
uint64_t VertexCount(D3DPRIMITIVETYPE type, UINT primitiveCount) {
    // Widened to 64 bits so that 3 * n and n + 2 can't overflow for a large primitive count. The
    // draws compare the result with their own limits before narrowing it.
    uint64_t n = primitiveCount;
    if (n == 0) {
        return 0;
    }
    switch (type) {
    case D3DPT_POINTLIST: return n;
    case D3DPT_LINELIST: return 2 * n;
    case D3DPT_LINESTRIP: return n + 1;
    case D3DPT_TRIANGLELIST: return 3 * n;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return n + 2;
    default: return 0;
    }
}

// Bytes a declaration reads from one vertex of a stream.
uint32_t StreamExtent(const VertexDeclaration& declaration, uint32_t stream) {
    // Takes the furthest end of the stream's elements, so their order and gaps between them don't
    // matter. Three floats at offset 0 and a colour at offset 12 give 16. A stream no element uses
    // gives 0.
    uint32_t end = 0;
    for (const D3DVERTEXELEMENT9& e : declaration.elements) {
        if (e.Stream == stream) {
            end = std::max(end, static_cast<uint32_t>(e.Offset) + ElementBytes(e.Type));
        }
    }
    return end;
}

// Pixel programs get the alpha test of the fixed pipeline: their main is wrapped, and the
// colour written to draw buffer 0 is compared with the reference as 8-bit values.
std::string AddAlphaTest(const std::string& glsl) {
    // Works purely on text, so the shader has to contain this declaration and "void main()" in
    // exactly this spelling. If either is absent the text is returned unchanged, without an alpha
    // test.
    const std::string output = "layout(location = 0) out vec4 ";
    size_t at = glsl.find(output);
    size_t main = glsl.find("void main()");
    if (at == std::string::npos || main == std::string::npos) {
        return glsl;
    }
    size_t nameStart = at + output.size();
    // The output's name is whatever stands between the declaration and its semicolon. The appended
    // code reads it after the wrapped main has written it.
    size_t nameEnd = glsl.find(';', nameStart);
    if (nameEnd == std::string::npos) {
        return glsl;
    }
    std::string name = glsl.substr(nameStart, nameEnd - nameStart);
    std::string text = glsl;
    // The 11 is the length of "void main()". The original body lives on under a new name, and the
    // main appended below calls it.
    text.replace(main, 11, "void qz_PixelMain()");
    // The function numbers are the Direct3D values 1 to 7, and 8 falls through to true. Alpha is
    // rounded to the nearest of 256 steps: 0.5 gives floor(127.5 + 0.5) = 128, which passes
    // "greater or equal" against reference 128 but fails "greater".
    text +=
        "\nlayout(std140, binding = 3) uniform qz_PixelFixup {\n"
        "    vec4 qz_AlphaTest;  // (enabled, Direct3D compare function, reference 0..255, 0)\n"
        "};\n"
        "void main()\n{\n"
        "    qz_PixelMain();\n"
        "    if (qz_AlphaTest.x != 0.0) {\n"
        "        float a = floor(clamp(" +
        name +
        ".a, 0.0, 1.0) * 255.0 + 0.5);\n"
        "        float r = qz_AlphaTest.z;\n"
        "        int f = int(qz_AlphaTest.y);\n"
        "        bool pass = f == 1 ? false : f == 2 ? a < r : f == 3 ? a == r : f == 4 ? a <= r :\n"
        "                    f == 5 ? a > r : f == 6 ? a != r : f == 7 ? a >= r : true;\n"
        "        if (!pass) {\n"
        "            discard;\n"
        "        }\n"
        "    }\n"
        "}\n";
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shaders and programs

// A compiled GL shader stage, or 0 (the log on stderr) when the text does not compile.
static GLuint CompileStage(GLenum kind, const std::string& glsl) {
    GLuint glShader = glCreateShader(kind);
    const char* source = glsl.c_str();
    // With an explicit length GL doesn't search for a terminating zero.
    auto length = static_cast<GLint>(glsl.size());
    glShaderSource(glShader, 1, &source, &length);
    glCompileShader(glShader);
    GLint ok = 0;
    glGetShaderiv(glShader, GL_COMPILE_STATUS, &ok);
    if (ok == 0) {
        // Longer logs are cut to fit the buffer, and the zeroing leaves a printable empty string
        // if GL writes nothing.
        char log[2048] = {};
        glGetShaderInfoLog(glShader, sizeof log, nullptr, log);
        std::fprintf(stderr, "d3d9: shader does not compile: %s\n", log);
        glDeleteShader(glShader);
        return 0;
    }
    return glShader;
}

// Blob shaders, generated shaders and the test hooks all end up here, so the limits on registers
// and input locations hold for each of them. They are checked before any GL object is created,
// which means a refusal has nothing to clean up. On failure the output stays null.
HRESULT Device::CreateShaderFromInfo(ShaderInfo info, Shader** shader, bool internal) {
    *shader = nullptr;
    UINT limit = info.pixel ? kPixelConstants : kVertexConstants;
    if (info.registerTotal > limit) {
        return D3DERR_INVALIDCALL;
    }
    for (const ShaderInfo::Input& input : info.inputs) {
        // GL guarantees at least 16 vertex attribute locations, 0 to 15.
        if (input.location >= 16) {
            return D3DERR_INVALIDCALL;
        }
    }
    if (!info.pixel) {
        // Read from the text before info is moved away. ChooseShaders later uses the mask to build
        // a fixed pixel stage that matches this vertex stage.
        info.outputs = VertexOutputMask(info.glsl);
    }
    GLuint glShader = CompileStage(info.pixel ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER, info.glsl);
    if (glShader == 0) {
        return D3DERR_INVALIDCALL;
    }
    auto* created = new Shader(this, std::move(info), glShader, internal);
    // Vertex layouts are looked up by this number and not by address, since a new shader could be
    // allocated where a released one used to be.
    created->id = nextShaderId_++;
    *shader = created;
    return D3D_OK;
}

// The caller passes a bare pointer without a length, so the size must come from the blob's own
// header. The magic is compared first, then the size is bounded, and only then does ReadBlob get
// to parse that many bytes.
static HRESULT ReadShaderBlob(const DWORD* function, bool pixel, ShaderInfo* info) {
    if (function == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(function);
    if (std::memcmp(bytes, "QZSB", 4) != 0) {
        return D3DERR_INVALIDCALL;
    }
    // The size is stored little-endian at bytes 12 to 15 and is assembled byte by byte,
    // independent of the host's order: 00 01 00 00 is 256.
    uint32_t size = static_cast<uint32_t>(bytes[12]) | (static_cast<uint32_t>(bytes[13]) << 8) |
                    (static_cast<uint32_t>(bytes[14]) << 16) | (static_cast<uint32_t>(bytes[15]) << 24);
    if (size < 28 || size > kMaxBlobBytes) {
        return D3DERR_INVALIDCALL;
    }
    qzshader::Blob blob;
    if (!qzshader::ReadBlob(bytes, size, blob)) {
        return D3DERR_INVALIDCALL;
    }
    // A vertex blob handed to CreatePixelShader, or the reverse, is refused here and not at
    // compile time.
    if ((blob.stage == qzshader::Stage::Pixel) != pixel) {
        return D3DERR_INVALIDCALL;
    }
    info->pixel = pixel;
    info->glsl = std::move(blob.glsl);
    info->registerTotal = blob.registerTotal;
    for (const qzshader::Varying& input : blob.inputs) {
        // Inputs at or beyond the location limit are dropped, and the shader is still accepted.
        if (input.location < qzshader::kMaxLocations) {
            info->inputs.push_back({input.usage, input.usageIndex, input.location});
        }
    }
    return D3D_OK;
}

HRESULT Device::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) {
    if (shader == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *shader = nullptr;
    ShaderInfo info;
    HRESULT hr = ReadShaderBlob(function, false, &info);
    if (FAILED(hr)) {
        return hr;
    }
    Shader* created = nullptr;
    // The result goes through a local because a Shader** can't be passed as an interface pointer
    // pointer. It stays null if creation fails, so the assignment below is right in both cases.
    hr = CreateShaderFromInfo(std::move(info), &created);
    *shader = created;
    return hr;
}

// Same path as CreateVertexShader, except that the blob must hold a pixel stage.
HRESULT Device::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
    if (shader == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *shader = nullptr;
    ShaderInfo info;
    HRESULT hr = ReadShaderBlob(function, true, &info);
    if (FAILED(hr)) {
        return hr;
    }
    Shader* created = nullptr;
    hr = CreateShaderFromInfo(std::move(info), &created);
    *shader = created;
    return hr;
}

// Looks at the current program first, then through all programs built so far, and links a new one
// only if both searches fail. A program that doesn't link is kept too, so a bad pair costs one
// attempt and one log message, not one per draw. The caller has to check linked.
Program* Device::FindProgram(Shader* vs, Shader* ps, bool alphaTest) {
    if (program_ != nullptr && program_->vs == vs && program_->ps == ps && program_->alphaTest == alphaTest) {
        return program_;
    }
    for (auto& p : programs_) {
        if (p->vs == vs && p->ps == ps && p->alphaTest == alphaTest) {
            return p.get();
        }
    }
    GLuint pixelStage = ps->glShader;
    if (alphaTest) {
        // The variant with the alpha test is compiled on first use and kept on the pixel shader,
        // where other vertex shaders can share it. The failure flag prevents a new attempt for
        // each of those pairs.
        if (ps->glAlphaTestShader == 0 && !ps->alphaTestFailed) {
            ps->glAlphaTestShader = CompileStage(GL_FRAGMENT_SHADER, AddAlphaTest(ps->info.glsl));
            ps->alphaTestFailed = ps->glAlphaTestShader == 0;
        }
        pixelStage = ps->glAlphaTestShader;
    }
    auto program = std::make_unique<Program>();
    program->vs = vs;
    program->ps = ps;
    program->alphaTest = alphaTest;
    program->program = glCreateProgram();
    if (pixelStage == 0) {
        // The alpha-test stage did not compile: the program stays unlinked and its draws fail.
        programs_.push_back(std::move(program));
        return programs_.back().get();
    }
    glAttachShader(program->program, vs->glShader);
    glAttachShader(program->program, pixelStage);
    glLinkProgram(program->program);
    GLint ok = 0;
    glGetProgramiv(program->program, GL_LINK_STATUS, &ok);
    program->linked = ok != 0;
    if (!program->linked) {
        char log[2048] = {};
        glGetProgramInfoLog(program->program, sizeof log, nullptr, log);
        std::fprintf(stderr, "d3d9: shaders do not link: %s\n", log);
    }
    // A linked program no longer needs its stages. Detaching them lets GL free a shader object as
    // soon as it is deleted, instead of holding it until the program goes.
    glDetachShader(program->program, vs->glShader);
    glDetachShader(program->program, pixelStage);
    programs_.push_back(std::move(program));
    // The list owns programs through pointers, so this address stays valid when the list grows.
    return programs_.back().get();
}

// Ring positions keep counting up, and the remainder by the ring's size is the offset in the
// buffer: with a ring of 1000 bytes, position 2300 lies at 300. The bind is skipped when this
// binding already shows the same range, since data newly written to that range is visible without
// binding again.
void Device::BindBlock(GLuint binding, uint64_t position, size_t bytes) {
    auto offset = static_cast<GLintptr>(position % ring_.size());
    auto size = static_cast<GLsizeiptr>(bytes);
    if (boundBlocks_[binding].first != offset || boundBlocks_[binding].second != size) {
        boundBlocks_[binding] = {offset, size};
        gl.Count();
        glBindBufferRange(GL_UNIFORM_BUFFER, binding, ring_.buffer(), offset, size);
    }
}

// Each shader remembers where its last copy of the registers lies and up to which change serial
// that copy is current. A new copy is made if the ring has overwritten the old one or if a
// register this shader reads has changed since. Stage 0 is the vertex stage.
void Device::FeedConstants(Shader* shader, int stage, GLint binding) {
    uint32_t total = shader->info.registerTotal;
    // A shader without registers has no block to bind.
    if (total == 0) {
        return;
    }
    const uint64_t* serials = stage == 0 ? vsSerials_.data() : psSerials_.data();
    uint64_t lastChange = stage == 0 ? vsLastChange_ : psLastChange_;
    bool push = !ring_.Holds(shader->ringPosition);
    // The newest change serial is a cheap first test. If it is past the shader's copy, the
    // registers are searched, because the change may lie outside the ones in use: a write to
    // register 10 doesn't cost a shader with 4 registers a new copy.
    if (!push && lastChange > shader->pushedSerial) {
        for (uint32_t r = 0; r < total; ++r) {
            if (serials[r] > shader->pushedSerial) {
                push = true;
                break;
            }
        }
    }
    // A register is four floats, so 10 registers take 160 bytes.
    size_t bytes = size_t{total} * 16;
    if (push) {
        const void* registers =
            stage == 0 ? static_cast<const void*>(vsConstants_.data()) : static_cast<const void*>(psConstants_.data());
        shader->ringPosition = ring_.Push(registers, bytes, uniformAlignment_);
        // The copy holds every change made so far, so it is marked with the device-wide serial.
        shader->pushedSerial = constantSerial_;
    }
    BindBlock(static_cast<GLuint>(binding), shader->ringPosition, bytes);
}

// The key bytes identify a generated stage, and the text is generated only when the key is new.
Shader* Device::FixedShader(bool pixel, const std::string& key, const std::function<std::string()>& glsl) {
    auto& cache = pixel ? fixedPixelShaders_ : fixedVertexShaders_;
    auto found = cache.find(key);
    if (found != cache.end()) {
        return found->second;
    }
    ShaderInfo info;
    info.pixel = pixel;
    info.glsl = glsl();
    if (!pixel) {
        // These locations are what ApplyVertexArray matches a declaration against, so they must
        // agree with the generated vertex text: position 0, normal 3, colours 4 and 5, texture
        // coordinates 6 to 13.
        info.inputs = {{D3DDECLUSAGE_POSITION, 0, 0},
                       {D3DDECLUSAGE_NORMAL, 0, 3},
                       {D3DDECLUSAGE_COLOR, 0, 4},
                       {D3DDECLUSAGE_COLOR, 1, 5}};
        for (uint8_t i = 0; i < 8; ++i) {
            info.inputs.push_back({D3DDECLUSAGE_TEXCOORD, i, static_cast<GLuint>(6 + i)});
        }
    }
    Shader* created = nullptr;
    // The result code isn't needed, since created stays null on failure. The last argument marks
    // the shader as internal.
    CreateShaderFromInfo(std::move(info), &created, true);
    // A stage that does not compile stays null in the cache: the set-up is refused, not retried.
    cache.emplace(key, created);
    return created;
}

// Either stage may come from the caller while the other is generated. On failure the outputs may
// be half filled, so ApplyProgram clears both.
HRESULT Device::ChooseShaders(Shader** vs, Shader** ps) {
    *vs = vertexShader_;
    *ps = pixelShader_;
    if (*vs != nullptr && *ps != nullptr) {
        return D3D_OK;
    }
    FixedInputs in;
    in.renderStates = renderStates_.data();
    in.stages = &stageStates_;
    in.declaration = declaration_;
    in.lights = lights_.data();
    in.lightEnabled = lightEnabled_.data();
    for (DWORD i = 0; i < D3D9_TEXTURE_STAGES; ++i) {
        in.textureTargets[i] = textures_[i] != nullptr ? textures_[i]->target : 0;
    }
    // The vertex stage has to be settled first, because the generated pixel stage depends on which
    // outputs it writes.
    if (*vs == nullptr) {
        FixedVertexKey key = MakeFixedVertexKey(in);
        *vs = FixedShader(false, KeyBytes(key), [&key] { return FixedVertexGlsl(key); });
        if (*vs == nullptr) {
            return D3DERR_INVALIDCALL;
        }
    }
    if (*ps == nullptr) {
        in.vertexOutputs = (*vs)->info.outputs;
        FixedPixelKey key;
        // Some fixed set-ups can't be expressed. Their code is passed on, kept in fixedError_, and
        // reported by ValidateDevice.
        HRESULT hr = MakeFixedPixelKey(in, &key);
        if (FAILED(hr)) {
            return hr;
        }
        *ps = FixedShader(true, KeyBytes(key), [&key] { return FixedPixelGlsl(key); });
        if (*ps == nullptr) {
            return D3DERR_INVALIDCALL;
        }
    }
    return D3D_OK;
}

// Works in three steps, each avoiding the next: the block is rebuilt only if a value was marked
// dirty, its old copy is dropped only if the bytes really differ, and it is pushed only if the
// ring no longer holds it.
void Device::FeedFixedVertex() {
    if (fixedVertexValuesDirty_) {
        fixedVertexValuesDirty_ = false;
        FixedVertexBlock block;
        FillFixedVertexBlock(transforms_, material_, lights_.data(), renderStates_.data(), &block);
        if (std::memcmp(&block, &fixedVertexBlock_, sizeof block) != 0) {
            fixedVertexBlock_ = block;
            // All ones is the "no position" value, which Push also returns when it can't place the
            // data. It forces a new copy below.
            fixedVertexPosition_ = ~0ull;
        }
    }
    if (!ring_.Holds(fixedVertexPosition_)) {
        fixedVertexPosition_ = ring_.Push(&fixedVertexBlock_, sizeof fixedVertexBlock_, uniformAlignment_);
    }
    BindBlock(kFixedVertexBinding, fixedVertexPosition_, sizeof fixedVertexBlock_);
}

// Same scheme as FeedFixedVertex, with render states as the only source.
void Device::FeedFixedPixel() {
    if (fixedPixelValuesDirty_) {
        fixedPixelValuesDirty_ = false;
        FixedPixelBlock block;
        FillFixedPixelBlock(renderStates_.data(), &block);
        if (std::memcmp(&block, &fixedPixelBlock_, sizeof block) != 0) {
            fixedPixelBlock_ = block;
            fixedPixelPosition_ = ~0ull;
        }
    }
    if (!ring_.Holds(fixedPixelPosition_)) {
        fixedPixelPosition_ = ring_.Push(&fixedPixelBlock_, sizeof fixedPixelBlock_, uniformAlignment_);
    }
    BindBlock(kFixedPixelBinding, fixedPixelPosition_, sizeof fixedPixelBlock_);
}

// Shaders are chosen again only after a change, but the constants are fed on each call, because
// other data may have pushed them out of the ring in the meantime. Returns false when there is no
// usable program, and the draw is then refused. It must run before ApplyVertexArray, which uses
// the active vertex shader set here.
bool Device::ApplyProgram() {
    // Without the alpha test the pixel stage has no discard (see Shader::glAlphaTestShader).
    const bool alphaTest = renderStates_[D3DRS_ALPHATESTENABLE] != 0;
    // Switching the alpha test on or off selects a different program even if the shaders stay the
    // same. With no program the choice is tried again on each call.
    if (programDirty_ || fixedKeysDirty_ || program_ == nullptr || program_->alphaTest != alphaTest) {
        programDirty_ = false;
        fixedKeysDirty_ = false;
        Shader* vs = nullptr;
        Shader* ps = nullptr;
        fixedError_ = ChooseShaders(&vs, &ps);
        // Dropping both stages keeps a half-made choice from reaching FindProgram.
        if (FAILED(fixedError_)) {
            vs = nullptr;
            ps = nullptr;
        }
        activeVertexShader_ = vs;
        activePixelShader_ = ps;
        program_ = vs != nullptr && ps != nullptr ? FindProgram(vs, ps, alphaTest) : nullptr;
    }
    if (program_ == nullptr || !program_->linked) {
        return false;
    }
    gl.UseProgram(program_->program);
    FeedConstants(activeVertexShader_, 0, kVertexConstantBinding);
    FeedConstants(activePixelShader_, 1, kPixelConstantBinding);
    // The fixed blocks are needed only for a stage the caller left unset; the caller's own shaders
    // take their values from the registers.
    if (vertexShader_ == nullptr) {
        FeedFixedVertex();
    }
    if (pixelShader_ == nullptr) {
        FeedFixedPixel();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// State

void Device::ApplyFramebuffer() {
    // Compares the wanted attachments with those already on the framebuffer object, so setting the
    // same target again costs no attachment call.
    if ((dirty_ & kDirtyFramebuffer) != 0) {
        dirty_ &= ~kDirtyFramebuffer;
        Attachment colour;
        if (renderTarget_ != nullptr) {
            if (renderTarget_->kind == Surface::Kind::TextureLevel) {
                colour.texture = renderTarget_->texture->glTexture;
                colour.level = static_cast<GLint>(renderTarget_->level);
                // A cube face is attached as a layer. The -1 marks any other texture, which is
                // attached by level alone.
                colour.face = renderTarget_->texture->target == GL_TEXTURE_CUBE_MAP
                                  ? static_cast<GLint>(renderTarget_->face)
                                  : -1;
            } else {
                colour.texture = renderTarget_->glTexture;
            }
        }
        if (!(colour == colourAttached_)) {
            colourAttached_ = colour;
            gl.Count();
            if (colour.face >= 0) {
                glNamedFramebufferTextureLayer(framebuffer_, GL_COLOR_ATTACHMENT0, colour.texture, colour.level,
                                               colour.face);
            } else {
                glNamedFramebufferTexture(framebuffer_, GL_COLOR_ATTACHMENT0, colour.texture, colour.level);
            }
        }
        Attachment depth;
        if (depthStencil_ != nullptr) {
            depth.renderbuffer = depthStencil_->glRenderbuffer;
            // For depth attachments the face field is reused as a flag: 1 when the format has
            // stencil bits. It therefore takes part in the comparison below.
            depth.face = depthStencil_->format->stencil ? 1 : 0;
        }
        if (!(depth == depthAttached_)) {
            depthAttached_ = depth;
            gl.Count();
            glNamedFramebufferRenderbuffer(framebuffer_, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth.renderbuffer);
            // Attaching 0 detaches the stencil buffer, so a previous one can't linger next to a
            // depth format without stencil.
            glNamedFramebufferRenderbuffer(framebuffer_, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                           depth.face == 1 ? depth.renderbuffer : 0);
        }
        gl.BindFramebuffer(framebuffer_);
        // A new target needs the viewport sent again. The bit also makes ApplyRenderStates rebuild
        // the vertex fix-up block.
        dirty_ |= kDirtyViewport;
    }
    // Drawing into level 0 of a texture with generated mip levels makes them stale.
    if (renderTarget_ != nullptr && renderTarget_->kind == Surface::Kind::TextureLevel && renderTarget_->level == 0 &&
        renderTarget_->texture->glLevels > renderTarget_->texture->levels) {
        // This stands outside the dirty check because each draw changes level 0 again, also when
        // the target stays the same. A GL texture with more levels than the caller sees is the
        // sign of generated ones.
        renderTarget_->texture->mipsDirty = true;
    }
    // The bit is tested but deliberately not cleared, as ApplyRenderStates still has to see it.
    if ((dirty_ & kDirtyViewport) != 0) {
        gl.Viewport(static_cast<GLint>(viewport_.X), static_cast<GLint>(viewport_.Y),
                    static_cast<GLsizei>(viewport_.Width), static_cast<GLsizei>(viewport_.Height));
        gl.DepthRange(viewport_.MinZ, viewport_.MaxZ);
    }
}

// Each dirty bit covers a group of states, and a group is translated as a whole. ApplyFramebuffer
// has to come first: it may set the viewport bit, which is read here, and all bits are cleared at
// the end.
void Device::ApplyRenderStates() {
    const auto& rs = renderStates_;
    // Without a depth-stencil surface, or without stencil bits in it, the tests are forced off
    // whatever the render states say.
    bool depthBuffer = depthStencil_ != nullptr;
    bool stencilBuffer = depthBuffer && depthStencil_->format->stencil;
    if ((dirty_ & kDirtyBlend) != 0) {
        bool on = rs[D3DRS_ALPHABLENDENABLE] != 0;
        gl.Enable(GL_BLEND, on);
        // Factors, equations and colour are sent only while blending is on, so GL may hold older
        // values while it is off.
        if (on) {
            GLenum s = GL_ONE;
            GLenum d = GL_ZERO;
            BlendPair(rs[D3DRS_SRCBLEND], rs[D3DRS_DESTBLEND], &s, &d);
            // Alpha follows the colour factors and operation unless separate alpha blending is
            // enabled.
            GLenum sa = s;
            GLenum da = d;
            GLenum op = BlendOp(rs[D3DRS_BLENDOP]);
            GLenum opa = op;
            if (rs[D3DRS_SEPARATEALPHABLENDENABLE] != 0) {
                BlendPair(rs[D3DRS_SRCBLENDALPHA], rs[D3DRS_DESTBLENDALPHA], &sa, &da);
                opa = BlendOp(rs[D3DRS_BLENDOPALPHA]);
            }
            gl.BlendFuncSeparate(s, d, sa, da);
            gl.BlendEquationSeparate(op, opa);
            gl.BlendColor(rs[D3DRS_BLENDFACTOR]);
        }
    }
    if ((dirty_ & kDirtyDepth) != 0) {
        bool on = depthBuffer && rs[D3DRS_ZENABLE] != 0;
        gl.Enable(GL_DEPTH_TEST, on);
        // With the depth test disabled GL doesn't write depth either, so function and mask don't
        // matter then.
        if (on) {
            gl.DepthFunc(CompareFunc(rs[D3DRS_ZFUNC], GL_LEQUAL));
            gl.DepthMask(rs[D3DRS_ZWRITEENABLE] != 0);
        }
    }
    if ((dirty_ & kDirtyStencil) != 0) {
        bool on = stencilBuffer && rs[D3DRS_STENCILENABLE] != 0;
        gl.Enable(GL_STENCIL_TEST, on);
        if (on) {
            // The reference is clamped while the masks are cut to their low 8 bits: a reference of
            // 300 becomes 255, not 44.
            auto ref = static_cast<GLint>(std::min<DWORD>(rs[D3DRS_STENCILREF], 0xFF));
            GLuint mask = rs[D3DRS_STENCILMASK] & 0xFF;
            // GL's front faces are Direct3D's clockwise ones (see kClockwiseFront).
            gl.StencilFunc(GL_FRONT, CompareFunc(rs[D3DRS_STENCILFUNC], GL_ALWAYS), ref, mask);
            gl.StencilOp(GL_FRONT, StencilOp(rs[D3DRS_STENCILFAIL]), StencilOp(rs[D3DRS_STENCILZFAIL]),
                         StencilOp(rs[D3DRS_STENCILPASS]));
            // GL keeps stencil state for each face. In one-sided mode the back face must therefore
            // get the same settings as the front, or it would keep those of an earlier two-sided
            // draw.
            if (rs[D3DRS_TWOSIDEDSTENCILMODE] != 0) {
                gl.StencilFunc(GL_BACK, CompareFunc(rs[D3DRS_CCW_STENCILFUNC], GL_ALWAYS), ref, mask);
                gl.StencilOp(GL_BACK, StencilOp(rs[D3DRS_CCW_STENCILFAIL]), StencilOp(rs[D3DRS_CCW_STENCILZFAIL]),
                             StencilOp(rs[D3DRS_CCW_STENCILPASS]));
            } else {
                gl.StencilFunc(GL_BACK, CompareFunc(rs[D3DRS_STENCILFUNC], GL_ALWAYS), ref, mask);
                gl.StencilOp(GL_BACK, StencilOp(rs[D3DRS_STENCILFAIL]), StencilOp(rs[D3DRS_STENCILZFAIL]),
                             StencilOp(rs[D3DRS_STENCILPASS]));
            }
            gl.StencilWriteMask(rs[D3DRS_STENCILWRITEMASK] & 0xFF);
        }
    }
    if ((dirty_ & kDirtyRaster) != 0) {
        DWORD cull = rs[D3DRS_CULLMODE];
        // Any mode other than the two winding values turns culling off. Clockwise faces are GL's
        // front faces here, so D3DCULL_CW culls the front.
        gl.Enable(GL_CULL_FACE, cull == D3DCULL_CW || cull == D3DCULL_CCW);
        gl.FrontFace(kClockwiseFront);
        if (cull == D3DCULL_CW) {
            gl.CullFace(GL_FRONT);
        } else if (cull == D3DCULL_CCW) {
            gl.CullFace(GL_BACK);
        }
        DWORD fill = rs[D3DRS_FILLMODE];
        gl.PolygonMode(fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
        // The bias is in depth-buffer units of 0..1; GL counts steps of the buffer's precision.
        float bits = 24.0f;
        if (depthBuffer) {
            bits = depthStencil_->format->format == D3DFMT_D16   ? 16.0f
                   : depthStencil_->format->format == D3DFMT_D32 ? 32.0f
                                                                 : 24.0f;
        }
        // Multiplying by two to the power of the depth bits turns the bias into steps. A bias of
        // 0.0001 is about 1678 steps with 24 bits but only about 6.6 with 16.
        float units = AsFloat(rs[D3DRS_DEPTHBIAS]) * std::exp2(bits);
        float slope = AsFloat(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
        // The caller can store any bit pattern in a float state. Infinities and NaN become 0; a
        // NaN would otherwise also count as a bias, since it compares unequal to 0.
        if (!std::isfinite(units)) {
            units = 0.0f;
        }
        if (!std::isfinite(slope)) {
            slope = 0.0f;
        }
        bool bias = units != 0.0f || slope != 0.0f;
        // Which of the three enables applies depends on the polygon mode, so they are switched
        // together.
        gl.Enable(GL_POLYGON_OFFSET_FILL, bias);
        gl.Enable(GL_POLYGON_OFFSET_LINE, bias);
        gl.Enable(GL_POLYGON_OFFSET_POINT, bias);
        if (bias) {
            gl.PolygonOffset(slope, units);
        }
        float size = AsFloat(rs[D3DRS_POINTSIZE]);
        // The finite test comes first because clamping a NaN gives no usable size.
        gl.PointSize(std::isfinite(size) ? std::clamp(size, 1.0f, 64.0f) : 1.0f);
    }
    if ((dirty_ & kDirtyColorMask) != 0) {
        // Bits 1, 2, 4 and 8 stand for red, green, blue and alpha, so 7 writes colour and leaves
        // alpha alone.
        DWORD m = rs[D3DRS_COLORWRITEENABLE];
        gl.ColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
    }
    if ((dirty_ & kDirtyScissor) != 0) {
        // The scissor rectangle is always the whole target: the test changes nothing.
        gl.Enable(GL_SCISSOR_TEST, false);
        // Keeps GL from converting colours to sRGB when they are written to an sRGB target.
        gl.Enable(GL_FRAMEBUFFER_SRGB, false);
    }
    if ((dirty_ & kDirtyClip) != 0) {
        DWORD enabled = rs[D3DRS_CLIPPLANEENABLE];
        for (int i = 0; i < kMaxClipDistances; ++i) {
            gl.Enable(GL_CLIP_DISTANCE0 + static_cast<GLenum>(i), (enabled & (1u << i)) != 0);
        }
    }
    // Rebuilt when the viewport or clip state changed, and also when nothing changed but the ring
    // has overwritten the last copy.
    if ((dirty_ & (kDirtyViewport | kDirtyClip)) != 0 || !ring_.Holds(vertexFixupPosition_)) {
        // The 112 bytes are 28 floats: four for offset and flip, then four for each of six planes.
        // Starting from zero leaves the planes that aren't enabled at 0.
        float block[kVertexFixupBytes / 4] = {};
        // Half-pixel offset: Direct3D pixel centres sit on integer window coordinates.
        block[0] = 1.0f / static_cast<float>(viewport_.Width);
        // Clip space is 2 units wide, so one over the size is half a pixel. At 800 pixels a pixel
        // is 0.0025 wide and the offset 0.00125. The sign differs in y because rows run downwards.
        block[1] = -1.0f / static_cast<float>(viewport_.Height);
        // Rows top-down through the flip (the clip origin stays lower-left for the edge rule); depth
        // is already 0..1.
        block[2] = 1.0f;
        block[3] = 0.0f;
        DWORD enabled = rs[D3DRS_CLIPPLANEENABLE];
        for (int i = 0; i < kMaxClipDistances; ++i) {
            if ((enabled & (1u << i)) != 0) {
                // Plane i starts at float 4 + 4 * i, so plane 1 occupies floats 8 to 11.
                std::memcpy(&block[4 + 4 * i], clipPlanes_[static_cast<size_t>(i)].data(), 16);
            }
        }
        vertexFixupPosition_ = ring_.Push(block, sizeof block, uniformAlignment_);
    }
    BindBlock(kVertexFixupBinding, vertexFixupPosition_, kVertexFixupBytes);
    if ((dirty_ & kDirtyAlphaTest) != 0 || !ring_.Holds(pixelFixupPosition_)) {
        // The order is the one the block in AddAlphaTest declares: enabled, function, reference,
        // unused. An invalid function counts as "always", and only the low 8 bits of the reference
        // are used.
        float block[4] = {rs[D3DRS_ALPHATESTENABLE] != 0 ? 1.0f : 0.0f,
                          static_cast<float>(rs[D3DRS_ALPHAFUNC] >= D3DCMP_NEVER && rs[D3DRS_ALPHAFUNC] <= D3DCMP_ALWAYS
                                                 ? rs[D3DRS_ALPHAFUNC]
                                                 : D3DCMP_ALWAYS),
                          static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF), 0.0f};
        pixelFixupPosition_ = ring_.Push(block, sizeof block, uniformAlignment_);
    }
    BindBlock(kPixelFixupBinding, pixelFixupPosition_, kPixelFixupBytes);
    // Cleared only here, after the last test, because several groups share a bit.
    dirty_ = 0;
}

// Brings texture units and sampler objects up to date for the stages marked dirty, and prepares
// each bound texture for sampling even when its stage is clean.
void Device::ApplyTextures() {
    uint32_t dirty = texturesDirty_ | samplerDirty_;
    for (uint32_t stage = 0; stage < D3D9_SAMPLER_STAGES; ++stage) {
        Texture* t = textures_[stage];
        uint32_t bit = 1u << stage;
        // An empty stage still has to be handled once when it is dirty, to unbind the texture that
        // was there.
        if (t == nullptr && (dirty & bit) == 0) {
            continue;
        }
        const auto& ss = samplerStates_[stage];
        if ((texturesDirty_ & bit) != 0) {
            gl.BindTextureUnit(static_cast<int>(stage), t != nullptr ? t->glTexture : 0);
        }
        if ((samplerDirty_ & bit) != 0) {
            GLuint sampler = samplerObjects_[stage];
            DWORD mip = ss[D3DSAMP_MIPFILTER];
            // Anisotropic is numbered above linear, so it counts as linear here; the degree is set
            // separately.
            bool minLinear = ss[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
            GLint minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
            // A mip filter of none keeps the plain filter, so only the base level is sampled.
            if (mip == D3DTEXF_POINT) {
                minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            } else if (mip >= D3DTEXF_LINEAR) {
                minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
            }
            // A degree of 1 switches anisotropic filtering off. The upper limit of 16 is the one
            // FillCaps reports.
            float anisotropy = ss[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC
                                   ? static_cast<float>(std::clamp<DWORD>(ss[D3DSAMP_MAXANISOTROPY], 1, 16))
                                   : 1.0f;
            float bias = AsFloat(ss[D3DSAMP_MIPMAPLODBIAS]);
            if (!std::isfinite(bias)) {
                bias = 0.0f;
            }
            DWORD border = ss[D3DSAMP_BORDERCOLOR];
            // The translated values are gathered as integers, with floats stored by their bits, so
            // that each can be compared with what the sampler object already has.
            std::array<GLint, 8> want = {AddressMode(ss[D3DSAMP_ADDRESSU]),
                                         AddressMode(ss[D3DSAMP_ADDRESSV]),
                                         AddressMode(ss[D3DSAMP_ADDRESSW]),
                                         ss[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST,
                                         minFilter,
                                         std::bit_cast<GLint>(bias),
                                         std::bit_cast<GLint>(anisotropy),
                                         static_cast<GLint>(border)};
            auto& have = samplerParams_[stage];
            // Until a sampler has been set once, the remembered values mean nothing and each
            // parameter is sent.
            bool known = samplerKnown_[stage];
            static constexpr GLenum kNames[3] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};
            for (int i = 0; i < 3; ++i) {
                if (!known || have[i] != want[i]) {
                    gl.Count();
                    glSamplerParameteri(sampler, kNames[i], want[i]);
                }
            }
            if (!known || have[3] != want[3]) {
                gl.Count();
                glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, want[3]);
            }
            if (!known || have[4] != want[4]) {
                gl.Count();
                glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, want[4]);
            }
            if (!known || have[5] != want[5]) {
                gl.Count();
                glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, bias);
            }
            if (!known || have[6] != want[6]) {
                gl.Count();
                glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
            }
            if (!known || have[7] != want[7]) {
                // The colour is packed as alpha, red, green, blue from the top byte down, while GL
                // wants red first: 0x80FF0000 becomes (1, 0, 0, 128/255).
                float colour[4] = {((border >> 16) & 0xFF) / 255.0f, ((border >> 8) & 0xFF) / 255.0f,
                                   (border & 0xFF) / 255.0f, ((border >> 24) & 0xFF) / 255.0f};
                gl.Count();
                glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, colour);
            }
            have = want;
            samplerKnown_[stage] = true;
        }
        if (t != nullptr) {
            // Called on each pass because rendering into a texture can make its mip levels stale
            // without marking the stage dirty.
            t->PrepareForSampling(ss[D3DSAMP_MAXMIPLEVEL]);
        }
    }
    texturesDirty_ = 0;
    samplerDirty_ = 0;
}

// Tells whether the buffers of all streams the declaration reads cover the given vertices. A draw
// must ask this first, because ApplyVertexArray uses the stream buffers without testing for null.
// A count of zero is refused, which also keeps count - 1 from wrapping.
bool Device::StreamsHold(uint64_t firstVertex, uint64_t vertexCount) const {
    if (declaration_ == nullptr || vertexCount == 0) {
        return false;
    }
    for (uint32_t s = 0; s < kStreams; ++s) {
        if ((declaration_->streamMask & (1u << s)) == 0) {
            continue;
        }
        const Stream& stream = streams_[s];
        // A buffer that is still locked can't be drawn from.
        if (stream.buffer == nullptr || stream.buffer->locked) {
            return false;
        }
        // The last vertex needs only the bytes the declaration reads, not a full stride. With
        // offset 0, stride 24, vertices 10 to 12 and 16 bytes read, the end is 12 * 24 + 16 = 304.
        uint64_t end = stream.offset + (firstVertex + vertexCount - 1) * stream.stride + StreamExtent(*declaration_, s);
        if (end > stream.buffer->length) {
            return false;
        }
    }
    return true;
}

// Keeps one GL vertex array per pair of declaration and vertex shader, because the declaration
// gives the format and the shader gives the locations. Formats are set once on creation, and later
// draws only swap buffers.
bool Device::ApplyVertexArray(bool indexed, const GLStream* userStream) {
    VertexDeclaration* d = declaration_;
    VertexDeclaration::Layout* layout = nullptr;
    for (VertexDeclaration::Layout& l : d->layouts) {
        if (l.shaderId == activeVertexShader_->id) {
            layout = &l;
            break;
        }
    }
    if (layout == nullptr) {
        VertexDeclaration::Layout created{};
        created.shaderId = activeVertexShader_->id;
        // All ones is used as a name no bound buffer has, so the first comparison below differs
        // and the real buffer is bound.
        created.buffers.fill(~0u);
        created.indexBuffer = ~0u;
        glCreateVertexArrays(1, &created.vao);
        for (const D3DVERTEXELEMENT9& e : d->elements) {
            const ShaderInfo::Input* input = nullptr;
            for (const ShaderInfo::Input& i : activeVertexShader_->info.inputs) {
                if (i.usage == e.Usage && i.usageIndex == e.UsageIndex) {
                    input = &i;
                }
            }
            // An element the shader doesn't read is left out.
            if (input == nullptr) {
                continue;
            }
            if (e.Type == D3DDECLTYPE_D3DCOLOR) {
                // Bytes B, G, R, A read as normalised (r, g, b, a).
                glVertexArrayAttribFormat(created.vao, input->location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, e.Offset);
            } else {
                // The float types are numbered from 0 for one component, so the type plus one is
                // the component count: D3DDECLTYPE_FLOAT3 is 2 and gives 3. This holds only for
                // FLOAT1 to FLOAT4.
                glVertexArrayAttribFormat(created.vao, input->location, static_cast<GLint>(e.Type) + 1, GL_FLOAT,
                                          GL_FALSE, e.Offset);
            }
            // The stream number serves as the GL binding point, so a stream's buffer can change
            // without touching the formats.
            glVertexArrayAttribBinding(created.vao, input->location, e.Stream);
            glEnableVertexArrayAttrib(created.vao, input->location);
        }
        d->layouts.push_back(created);
        // Taken after the insertion, as growing the list may move its entries.
        layout = &d->layouts.back();
    }
    gl.BindVertexArray(layout->vao);
    for (uint32_t s = 0; s < kStreams; ++s) {
        if ((d->streamMask & (1u << s)) == 0) {
            continue;
        }
        GLStream want{};
        // Vertices passed by pointer replace stream 0 for this draw, so the stream's own buffer
        // may be null.
        if (s == 0 && userStream != nullptr) {
            want = *userStream;
        } else {
            want = GLStream{streams_[s].buffer->glBuffer, streams_[s].offset, streams_[s].stride};
        }
        // Buffer bindings belong to the vertex array object, so the last values are remembered per
        // layout and not per device.
        if (layout->buffers[s] != want.buffer || layout->offsets[s] != want.offset ||
            layout->strides[s] != want.stride) {
            layout->buffers[s] = want.buffer;
            layout->offsets[s] = want.offset;
            layout->strides[s] = want.stride;
            gl.Count();
            glVertexArrayVertexBuffer(layout->vao, s, want.buffer, want.offset, static_cast<GLsizei>(want.stride));
        }
    }
    // The index buffer is part of the vertex array as well, and a draw without indices leaves it
    // as it is.
    if (indexed && layout->indexBuffer != indices_->glBuffer) {
        layout->indexBuffer = indices_->glBuffer;
        gl.Count();
        glVertexArrayElementBuffer(layout->vao, indices_->glBuffer);
    }
    return true;
}

// The order matters. ApplyProgram comes first because it can refuse the draw before other state is
// touched, and because it sets the shader ApplyVertexArray needs. ApplyFramebuffer must precede
// ApplyRenderStates, which reads and clears the dirty bits. Index and stream buffers must have
// been checked by the caller.
bool Device::PrepareDraw(bool indexed, const GLStream* userStream) {
    if (declaration_ == nullptr || renderTarget_ == nullptr || !ApplyProgram()) {
        return false;
    }
    ApplyFramebuffer();
    ApplyRenderStates();
    ApplyTextures();
    return ApplyVertexArray(indexed, userStream);
}

// ---------------------------------------------------------------------------------------------
// Draws

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    uint64_t count = VertexCount(type, primitiveCount);
    // GL takes the first vertex and the count as signed 32-bit numbers, so their sum is limited
    // before the casts below. Zero primitives and unknown types are refused through the count.
    if (count == 0 || uint64_t{startVertex} + count > 0x7FFFFFFFu || !StreamsHold(startVertex, count)) {
        return D3DERR_INVALIDCALL;
    }
    if (!PrepareDraw(false, nullptr)) {
        return D3DERR_INVALIDCALL;
    }
    gl.Count();
    DriverAllocations driver;  // the first GL work starts the driver's threads
    glDrawArrays(PrimitiveMode(type), static_cast<GLint>(startVertex), static_cast<GLsizei>(count));
    return D3D_OK;
}

// The vertex range is found by reading the indices themselves; the caller's numVertices is only
// tested for zero. The cost therefore grows with the number of indices drawn.
HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                                     UINT startIndex, UINT primitiveCount) {
    uint64_t count = VertexCount(type, primitiveCount);
    if (count == 0 || indices_ == nullptr || indices_->locked || numVertices == 0) {
        return D3DERR_INVALIDCALL;
    }
    uint32_t indexBytes = indices_->format == D3DFMT_INDEX16 ? 2 : 4;
    // Must hold before the scan below touches the index memory. Starting at index 6, 36 indices of
    // 2 bytes need (6 + 36) * 2 = 84 bytes.
    if ((uint64_t{startIndex} + count) * indexBytes > indices_->length || count > 0x7FFFFFFFu) {
        return D3DERR_INVALIDCALL;
    }
    // Every vertex the indices name must lie in the bound streams.
    uint32_t lo = 0xFFFFFFFFu;
    uint32_t hi = 0;
    // Reads the copy in main memory, so nothing has to be fetched back from GL.
    const uint8_t* data = indices_->memory.data() + size_t{startIndex} * indexBytes;
    if (indexBytes == 2) {
        for (uint64_t i = 0; i < count; ++i) {
            uint16_t v;
            std::memcpy(&v, data + i * 2, 2);
            lo = std::min<uint32_t>(lo, v);
            hi = std::max<uint32_t>(hi, v);
        }
    } else {
        for (uint64_t i = 0; i < count; ++i) {
            uint32_t v;
            std::memcpy(&v, data + i * 4, 4);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    // Signed 64-bit arithmetic, since the base may be negative: base -4 with indices 4 to 10 reads
    // vertices 0 to 6, a count of 7. A range starting below 0 is refused.
    int64_t first = int64_t{baseVertexIndex} + lo;
    int64_t last = int64_t{baseVertexIndex} + hi;
    if (first < 0 || last > 0x7FFFFFFF ||
        !StreamsHold(static_cast<uint64_t>(first), static_cast<uint64_t>(last - first + 1))) {
        return D3DERR_INVALIDCALL;
    }
    (void)minVertexIndex;
    if (!PrepareDraw(true, nullptr)) {
        return D3DERR_INVALIDCALL;
    }
    gl.Count();
    DriverAllocations driver;
    // With an index buffer bound the pointer argument is a byte offset into it: start index 6 with
    // 2-byte indices gives 12. GL adds the base vertex to each index itself.
    glDrawElementsBaseVertex(PrimitiveMode(type), static_cast<GLsizei>(count),
                             indexBytes == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                             reinterpret_cast<const void*>(uintptr_t{startIndex} * indexBytes), baseVertexIndex);
    return D3D_OK;
}

// Draws straight from the caller's memory. The data is copied before the draw, so the caller may
// reuse it afterwards. The declaration must read stream 0 and no other, and must fit in one
// stride.
HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data, UINT stride) {
    uint64_t count = VertexCount(type, primitiveCount);
    if (count == 0 || data == nullptr || stride == 0 || stride > 2048 || declaration_ == nullptr ||
        declaration_->streamMask != 1u || StreamExtent(*declaration_, 0) > stride) {
        return D3DERR_INVALIDCALL;
    }
    uint64_t bytes = count * stride;
    // Checked in 64 bits, before the size is narrowed for the copy.
    if (bytes > kMaxUserBytes) {
        return D3DERR_INVALIDCALL;
    }
    GLStream user{};
    uint64_t position = ring_.Push(data, static_cast<size_t>(bytes), std::max<size_t>(16, stride % 4 == 0 ? 4 : 16));
    // If the ring can't take the data, it goes into a separate scratch buffer that is given new
    // storage for each such draw.
    if (position != ~0ull) {
        user = GLStream{ring_.buffer(), static_cast<uint32_t>(position % ring_.size()), stride};
    } else {
        gl.Count();
        glNamedBufferData(scratchBuffer_, static_cast<GLsizeiptr>(bytes), data, GL_STREAM_DRAW);
        ForgetGLBuffer(scratchBuffer_);
        user = GLStream{scratchBuffer_, 0, stride};
    }
    if (!PrepareDraw(false, &user)) {
        return D3DERR_INVALIDCALL;
    }
    gl.Count();
    DriverAllocations driver;
    // The first vertex is 0 because the stream's offset already points at the copied data.
    glDrawArrays(PrimitiveMode(type), 0, static_cast<GLsizei>(count));
    // As in Direct3D 9, stream 0 and the indices are unbound afterwards.
    streams_[0] = Stream{};
    indices_ = nullptr;
    return D3D_OK;
}

// Makes the same shader choice as a draw but draws nothing. A refused fixed set-up returns its own
// code from fixedError_, and a program that exists but didn't link is reported as conflicting
// state. The pass count stays 0 unless the call succeeds.
HRESULT Device::ValidateDevice(DWORD* passes) {
    if (passes == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *passes = 0;
    if (!ApplyProgram()) {
        return FAILED(fixedError_) ? fixedError_ : D3DERR_CONFLICTINGRENDERSTATE;
    }
    *passes = 1;
    return D3D_OK;
}

}  // namespace d3d9gl

// ---------------------------------------------------------------------------------------------
// Test hooks

uint64_t D3D9GLCallCount(IDirect3DDevice9* device) {
    // The cast, here and in the hooks below, is valid only for a device made by this
    // implementation. Null counts as no calls.
    return device != nullptr ? static_cast<d3d9gl::Device*>(device)->gl.Calls() : 0;
}

void D3D9SetCooperativeLevel(IDirect3DDevice9* device, HRESULT level) {
    if (device != nullptr) {
        static_cast<d3d9gl::Device*>(device)->cooperativeLevel = level;
    }
}

// Lets a test see whether a state change led to a new generated shader or reused a cached one.
size_t D3D9FixedShaderCount(IDirect3DDevice9* device) {
    return device != nullptr ? static_cast<d3d9gl::Device*>(device)->FixedShaderCount() : 0;
}

// Skips the blob format and hands the text straight to CreateShaderFromInfo, so the same limits on
// registers and input locations apply and a text that doesn't compile is refused.
static HRESULT CreateFromGLSL(IDirect3DDevice9* device, bool pixel, const std::string& glsl,
                              const std::vector<D3D9ShaderInput>& inputs, uint32_t registerTotal,
                              d3d9gl::Shader** out) {
    *out = nullptr;
    if (device == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    d3d9gl::ShaderInfo info;
    info.pixel = pixel;
    info.glsl = glsl;
    info.registerTotal = registerTotal;
    for (const D3D9ShaderInput& input : inputs) {
        info.inputs.push_back({input.usage, input.usageIndex, input.location});
    }
    return static_cast<d3d9gl::Device*>(device)->CreateShaderFromInfo(std::move(info), out);
}

HRESULT D3D9CreateVertexShaderFromGLSL(IDirect3DDevice9* device, const std::string& glsl,
                                       const std::vector<D3D9ShaderInput>& inputs, uint32_t registerTotal,
                                       IDirect3DVertexShader9** shader) {
    if (shader == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    d3d9gl::Shader* created = nullptr;
    // As in the device's own methods, created is null on failure, so the caller's pointer is set
    // either way.
    HRESULT hr = CreateFromGLSL(device, false, glsl, inputs, registerTotal, &created);
    *shader = created;
    return hr;
}

HRESULT D3D9CreatePixelShaderFromGLSL(IDirect3DDevice9* device, const std::string& glsl, uint32_t registerTotal,
                                      IDirect3DPixelShader9** shader) {
    if (shader == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    d3d9gl::Shader* created = nullptr;
    // The input list stays empty, because only vertex shaders have inputs to match with a
    // declaration.
    HRESULT hr = CreateFromGLSL(device, true, glsl, {}, registerTotal, &created);
    *shader = created;
    return hr;
}
