// Textures, surfaces, buffers, vertex declarations, queries and the stream ring.
#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "platform/d3d9/d3d9_impl.h"

namespace d3d9gl {

namespace {

// Checks a lock rectangle against a level and gives its first byte; null rect = whole level.
bool LockOffset(const FormatInfo& format, uint32_t width, uint32_t height, const RECT* rect, size_t* offset) {
    *offset = 0;
    // With no rectangle the offset stays 0, so the caller gets the start of the level.
    if (rect == nullptr) {
        return true;
    }
    // Negative edges are rejected first, so the casts to unsigned below cannot turn them into huge
    // values. Empty and inverted rectangles fail as well.
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        static_cast<uint32_t>(rect->right) > width || static_cast<uint32_t>(rect->bottom) > height) {
        return false;
    }
    // Compressed formats are addressed in 4x4 blocks, so the top-left corner must fall on a block
    // boundary; the right and bottom edges are not checked for this. With 8-byte blocks, left 8
    // and top 4 give one row pitch plus 2 * 8 = 16 bytes.
    uint32_t block = format.compressed ? 4 : 1;
    if (rect->left % block != 0 || rect->top % block != 0) {
        return false;
    }
    *offset = static_cast<size_t>(rect->top / block) * RowPitch(format, width) +
              static_cast<size_t>(rect->left / block) * format.blockBytes;
    return true;
}

// Shared by surfaces and texture levels so both describe themselves the same way. Multisampling is
// reported as none in every case.
void FillDesc(D3DSURFACE_DESC* desc, const FormatInfo* format, D3DRESOURCETYPE type, DWORD usage, D3DPOOL pool,
              uint32_t width, uint32_t height) {
    desc->Format = format->format;
    desc->Type = type;
    desc->Usage = usage;
    desc->Pool = pool;
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->MultiSampleQuality = 0;
    desc->Width = width;
    desc->Height = height;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Surface

Surface::Surface(Device* device, IUnknown* owner, Kind kind, const FormatInfo* format, uint32_t width, uint32_t height,
                 DWORD usage, D3DPOOL pool)
    : device(device), kind(kind), format(format), width(width), height(height), usage(usage), pool(pool) {
    owner_ = owner;
    // A surface without an owner keeps the device alive itself. One with an owner takes no device
    // reference, and the destructor makes the same test so that the count balances.
    if (owner_ == nullptr) {
        device->AddRef();
    }
}

Surface::~Surface() {
    // The device is told before the GL names are deleted, because GL may hand a deleted name out
    // again and a remembered one would then match a different object.
    device->Forget(this);
    device->ForgetGLAttachment(glTexture, glRenderbuffer);
    if (glTexture != 0) {
        glDeleteTextures(1, &glTexture);
    }
    if (glRenderbuffer != 0) {
        glDeleteRenderbuffers(1, &glRenderbuffer);
    }
    // This comes last because it may drop the final reference to the device, which the lines above
    // still use.
    if (owner_ == nullptr) {
        device->Release();
    }
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
    if (desc == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    FillDesc(desc, format, D3DRTYPE_SURFACE, usage, pool, width, height);
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    // A texture level keeps its lock state and memory in the texture, so locking through the
    // surface and locking through the texture exclude each other.
    if (kind == Kind::TextureLevel) {
        return texture->LockLevel(face, level, lockedRect, rect, flags);
    }
    // Only one lock may be open at a time, and depth-stencil surfaces cannot be locked at all.
    if (lockedRect == nullptr || locked || kind == Kind::DepthStencil) {
        return D3DERR_INVALIDCALL;
    }
    size_t offset = 0;
    if (!LockOffset(*format, width, height, rect, &offset)) {
        return D3DERR_INVALIDCALL;
    }
    if (kind == Kind::RenderTarget) {
        // Render targets are read back from GL; writes go back at unlock.
        memory.resize(LevelBytes(*format, width, height));
        // The whole surface is read even for a small rectangle, because unlock writes the whole
        // surface back. With the discard flag the caller gives up the old contents and the
        // readback, which makes the CPU wait for the GPU, is skipped.
        if ((flags & D3DLOCK_DISCARD) == 0) {
            device->gl.Count();
            glGetTextureImage(glTexture, 0, format->uploadFormat, format->uploadType,
                              static_cast<GLsizei>(memory.size()), memory.data());
        }
    }
    locked = true;
    lockFlags = flags;
    // The pitch is that of the full surface width, not of the locked rectangle, since pBits points
    // into the full image.
    lockedRect->Pitch = static_cast<INT>(RowPitch(*format, width));
    lockedRect->pBits = memory.data() + offset;
    return D3D_OK;
}

HRESULT Surface::UnlockRect() {
    if (kind == Kind::TextureLevel) {
        return texture->UnlockLevel(face, level);
    }
    if (!locked) {
        return D3DERR_INVALIDCALL;
    }
    locked = false;
    // Only render targets have a GL copy to refresh here, and a read-only lock has changed nothing
    // that needs uploading.
    if (kind == Kind::RenderTarget && (lockFlags & D3DLOCK_READONLY) == 0) {
        device->gl.Count();
        glTextureSubImage2D(glTexture, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                            format->uploadFormat, format->uploadType, memory.data());
    }
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Texture

Texture::Texture(Device* device, GLenum target, const FormatInfo* format, uint32_t width, uint32_t height,
                 uint32_t depth, uint32_t levels, DWORD usage, D3DPOOL pool)
    : device(device),
      target(target),
      format(format),
      width(width),
      height(height),
      depth(depth),
      usage(usage),
      pool(pool) {
    device->AddRef();
    // Depth counts towards the mip chain only for volume textures; for the other targets it is
    // replaced by 1.
    uint32_t largest = std::max({width, height, target == GL_TEXTURE_3D ? depth : 1u});
    uint32_t full = 1;
    // Counts the levels down to 1x1 by halving the largest side. For 5 the shifts give 2, 1 and 0,
    // so full ends at 3, for sides of 5, 2 and 1.
    while ((largest >> full) != 0) {
        ++full;
    }
    // With automatic mipmaps the application sees one level while GL holds the full chain. The
    // difference between levels and glLevels is what later tells UnlockLevel that the lower levels
    // must be regenerated.
    if ((usage & D3DUSAGE_AUTOGENMIPMAP) != 0) {
        this->levels = 1;
        glLevels = full;
    } else {
        // Zero asks for the full chain, and a larger request is cut to it, because GL refuses
        // storage with more levels than the size allows.
        this->levels = levels == 0 ? full : std::min(levels, full);
        glLevels = this->levels;
    }
    faces = target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
    glCreateTextures(target, 1, &glTexture);
    if (target == GL_TEXTURE_3D) {
        glTextureStorage3D(glTexture, static_cast<GLsizei>(glLevels), format->internalFormat,
                           static_cast<GLsizei>(width), static_cast<GLsizei>(height), static_cast<GLsizei>(depth));
    } else {
        // For a cube map this one call allocates all six faces.
        glTextureStorage2D(glTexture, static_cast<GLsizei>(glLevels), format->internalFormat,
                           static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    }
    glTextureParameteriv(glTexture, GL_TEXTURE_SWIZZLE_RGBA, format->swizzle.data());
    glTextureParameteri(glTexture, GL_TEXTURE_BASE_LEVEL, 0);
    // A texture is complete with the levels it has, mip filter or not.
    glTextureParameteri(glTexture, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(glLevels - 1));
    // One entry per face and visible level, stored face by face: with 3 levels, face 2 level 1 is
    // entry 2 * 3 + 1 = 7. Levels that only GL holds have no entry.
    levelData.resize(static_cast<size_t>(faces) * this->levels);
}

Texture::~Texture() {
    device->Forget(this);
    device->ForgetGLAttachment(glTexture, 0);
    // The level surfaces call into the device when destroyed. They must go before the Release
    // below, which may destroy the device; left to member destruction they would go after it.
    for (Level& level : levelData) {
        level.surface.reset();
    }
    glDeleteTextures(1, &glTexture);
    device->Release();
}

// Gives null for a null pointer or an object of another class. The null test must come first,
// since typeid on a dereferenced null pointer throws std::bad_typeid.
Texture* Texture::FromBase(IDirect3DBaseTexture9* base) {
    // Texture is final, so an object of that dynamic type is one; dynamic_cast<void*> (an offset
    // read from the vtable) then finds it from any of its three base interfaces, without the
    // search of a cross-cast.
    if (base == nullptr || typeid(*base) != typeid(Texture)) {
        return nullptr;
    }
    return static_cast<Texture*>(dynamic_cast<void*>(base));
}

D3DRESOURCETYPE Texture::GetType() {
    if (target == GL_TEXTURE_CUBE_MAP) {
        return D3DRTYPE_CUBETEXTURE;
    }
    return target == GL_TEXTURE_3D ? D3DRTYPE_VOLUMETEXTURE : D3DRTYPE_TEXTURE;
}

// This is the count visible to the application, so a texture with automatic mipmaps answers 1
// although GL holds more levels.
DWORD Texture::GetLevelCount() { return levels; }

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (desc == nullptr || level >= levels || target == GL_TEXTURE_3D) {
        return D3DERR_INVALIDCALL;
    }
    FillDesc(desc, format, D3DRTYPE_SURFACE, usage, pool, LevelWidth(level), LevelHeight(level));
    return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (target != GL_TEXTURE_2D) {
        return D3DERR_INVALIDCALL;
    }
    // A 2D texture has a single face with index 0, which is the value of POSITIVE_X, so the cube
    // map path serves both targets.
    return GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_X, level, surface);
}

HRESULT Texture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) {
    if (surface == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *surface = nullptr;
    if (target == GL_TEXTURE_3D || face >= faces || level >= levels) {
        return D3DERR_INVALIDCALL;
    }
    Level& entry = levelData[face * levels + level];
    // The surface is made on first request and kept in the level entry, so repeated calls return
    // the same object. Passing the texture as owner keeps the surface from taking a device
    // reference of its own.
    if (!entry.surface) {
        entry.surface =
            std::make_unique<Surface>(device, static_cast<IDirect3DTexture9*>(this), Surface::Kind::TextureLevel,
                                      format, LevelWidth(level), LevelHeight(level), usage, pool);
        entry.surface->texture = this;
        entry.surface->face = face;
        entry.surface->level = level;
    }
    // The caller receives a counted reference, as COM requires, and has to release it.
    entry.surface->AddRef();
    *surface = entry.surface.get();
    return D3D_OK;
}

// The 2D and cube map overloads only check that the texture has the matching target; the remaining
// checks and the lock itself are in LockLevel.
HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (target != GL_TEXTURE_2D) {
        return D3DERR_INVALIDCALL;
    }
    return LockLevel(0, level, locked, rect, flags);
}

HRESULT Texture::UnlockRect(UINT level) {
    if (target != GL_TEXTURE_2D) {
        return D3DERR_INVALIDCALL;
    }
    return UnlockLevel(0, level);
}

HRESULT Texture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (target != GL_TEXTURE_CUBE_MAP) {
        return D3DERR_INVALIDCALL;
    }
    return LockLevel(face, level, locked, rect, flags);
}

HRESULT Texture::UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
    if (target != GL_TEXTURE_CUBE_MAP) {
        return D3DERR_INVALIDCALL;
    }
    return UnlockLevel(face, level);
}

// Reads one whole level of one face into out, resizing it to fit. The face is passed as the z
// offset with a depth of 1, which is how GL addresses cube map faces in these calls; a 2D texture
// passes 0.
bool Texture::ReadLevel(uint32_t face, uint32_t level, std::vector<uint8_t>& out) {
    uint32_t w = LevelWidth(level);
    uint32_t h = LevelHeight(level);
    out.resize(LevelBytes(*format, w, h));
    device->gl.Count();
    if (format->compressed) {
        glGetCompressedTextureSubImage(glTexture, static_cast<GLint>(level), 0, 0, static_cast<GLint>(face),
                                       static_cast<GLsizei>(w), static_cast<GLsizei>(h), 1,
                                       static_cast<GLsizei>(out.size()), out.data());
    } else {
        glGetTextureSubImage(glTexture, static_cast<GLint>(level), 0, 0, static_cast<GLint>(face),
                             static_cast<GLsizei>(w), static_cast<GLsizei>(h), 1, format->uploadFormat,
                             format->uploadType, static_cast<GLsizei>(out.size()), out.data());
    }
    return glGetError() == GL_NO_ERROR;
}

// Hands out a pointer into a CPU copy of the level. The rectangle only moves that pointer:
// UnlockLevel uploads the complete level, so the bytes outside the rectangle must hold valid
// contents too.
HRESULT Texture::LockLevel(uint32_t face, uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (locked == nullptr || target == GL_TEXTURE_3D || face >= faces || level >= levels) {
        return D3DERR_INVALIDCALL;
    }
    // Render targets and static default-pool textures are not lockable.
    if ((usage & D3DUSAGE_RENDERTARGET) != 0 || (pool == D3DPOOL_DEFAULT && (usage & D3DUSAGE_DYNAMIC) == 0)) {
        return D3DERR_INVALIDCALL;
    }
    Level& entry = levelData[face * levels + level];
    // A level can be locked once at a time, but different levels and faces lock independently.
    if (entry.locked) {
        return D3DERR_INVALIDCALL;
    }
    uint32_t w = LevelWidth(level);
    uint32_t h = LevelHeight(level);
    size_t offset = 0;
    if (!LockOffset(*format, w, h, rect, &offset)) {
        return D3DERR_INVALIDCALL;
    }
    if (pool == D3DPOOL_DEFAULT) {
        // Dynamic textures keep no copy of their own between locks.
        if ((flags & D3DLOCK_DISCARD) == 0) {
            ReadLevel(face, level, entry.memory);
        } else {
            entry.memory.resize(LevelBytes(*format, w, h));
        }
    } else if (entry.memory.empty()) {
        // Outside the default pool the copy stays for the life of the texture, so later locks see
        // earlier writes without asking GL. The first lock starts from zeros.
        entry.memory.assign(LevelBytes(*format, w, h), 0);
    }
    entry.locked = true;
    entry.lockFlags = flags;
    locked->Pitch = static_cast<INT>(RowPitch(*format, w));
    locked->pBits = entry.memory.data() + offset;
    return D3D_OK;
}

HRESULT Texture::UnlockLevel(uint32_t face, uint32_t level) {
    if (target == GL_TEXTURE_3D || face >= faces || level >= levels) {
        return D3DERR_INVALIDCALL;
    }
    Level& entry = levelData[face * levels + level];
    if (!entry.locked) {
        return D3DERR_INVALIDCALL;
    }
    entry.locked = false;
    // A read-only lock returns before the upload and before the mip chain is marked, and it leaves
    // the memory in place.
    if ((entry.lockFlags & D3DLOCK_READONLY) != 0) {
        return D3D_OK;
    }
    auto w = static_cast<GLsizei>(LevelWidth(level));
    auto h = static_cast<GLsizei>(LevelHeight(level));
    device->gl.Count();
    // Compressed updates must cover whole blocks or reach the edge of the level. Uploading the
    // full level meets that rule even for levels smaller than 4x4.
    if (format->compressed) {
        auto bytes = static_cast<GLsizei>(entry.memory.size());
        if (target == GL_TEXTURE_CUBE_MAP) {
            glCompressedTextureSubImage3D(glTexture, static_cast<GLint>(level), 0, 0, static_cast<GLint>(face), w, h, 1,
                                          format->internalFormat, bytes, entry.memory.data());
        } else {
            glCompressedTextureSubImage2D(glTexture, static_cast<GLint>(level), 0, 0, w, h, format->internalFormat,
                                          bytes, entry.memory.data());
        }
    } else if (target == GL_TEXTURE_CUBE_MAP) {
        glTextureSubImage3D(glTexture, static_cast<GLint>(level), 0, 0, static_cast<GLint>(face), w, h, 1,
                            format->uploadFormat, format->uploadType, entry.memory.data());
    } else {
        glTextureSubImage2D(glTexture, static_cast<GLint>(level), 0, 0, w, h, format->uploadFormat, format->uploadType,
                            entry.memory.data());
    }
    // Only level 0 feeds the generated chain, and only when GL holds levels the application cannot
    // see. Regeneration waits until PrepareForSampling, so several locks in a row cost one
    // rebuild.
    if (level == 0 && glLevels > levels) {
        mipsDirty = true;
    }
    if (pool == D3DPOOL_DEFAULT) {
        // A dynamic texture's memory is only lock storage; drop it so the next lock reads GL.
        std::vector<uint8_t>().swap(entry.memory);
    }
    return D3D_OK;
}

void Texture::PrepareForSampling(uint32_t maxMipLevel) {
    if (mipsDirty) {
        mipsDirty = false;
        device->gl.Count();
        glGenerateTextureMipmap(glTexture);
    }
    // The requested top level is clamped to the last one that exists: with 9 GL levels, a request
    // for 12 gives 8. The value is remembered so that an unchanged setting costs no GL call.
    GLint base = static_cast<GLint>(std::min(maxMipLevel, glLevels - 1));
    if (base != baseLevel) {
        baseLevel = base;
        device->gl.Count();
        glTextureParameteri(glTexture, GL_TEXTURE_BASE_LEVEL, base);
    }
}

// ---------------------------------------------------------------------------------------------
// Buffer

Buffer::Buffer(Device* device, bool index, uint32_t length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : device(device), index(index), length(length), usage(usage), format(format), pool(pool) {
    device->AddRef();
    // This CPU copy is what locks hand out, and the GL buffer is filled from it. Both start as
    // zeros.
    memory.assign(length, 0);
    glCreateBuffers(1, &glBuffer);
    glNamedBufferData(glBuffer, length, memory.data(),
                      (usage & D3DUSAGE_DYNAMIC) != 0 ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
}

Buffer::~Buffer() {
    device->Forget(this);
    device->ForgetGLBuffer(glBuffer);
    glDeleteBuffers(1, &glBuffer);
    device->Release();
}

// Locks return a pointer into the CPU copy, so they never read from GL or wait for the GPU. The
// range is recorded here and sent by Unlock.
HRESULT Buffer::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    if (data == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *data = nullptr;
    if (offset > length || (size == 0 && offset != 0 && offset == length)) {
        return D3DERR_INVALIDCALL;
    }
    // Size 0 means everything from offset to the end: offset 100 in a 256-byte buffer gives 156
    // bytes.
    if (size == 0) {
        size = length - offset;
    }
    // The sum is taken in 64 bits because it can wrap in 32: offset 16 with size 0xFFFFFFF8 would
    // come out as 8 and pass.
    if (static_cast<uint64_t>(offset) + size > length) {
        return D3DERR_INVALIDCALL;
    }
    if (locked) {
        // Nested locks widen the range written back at the last unlock.
        uint32_t end = std::max(lockOffset + lockSize, offset + size);
        lockOffset = std::min(lockOffset, offset);
        lockSize = end - lockOffset;
        lockFlags &= flags;
    } else {
        locked = true;
        lockOffset = offset;
        lockSize = size;
        lockFlags = flags;
    }
    *data = memory.data() + offset;
    return D3D_OK;
}

HRESULT Buffer::Unlock() {
    if (!locked) {
        return D3DERR_INVALIDCALL;
    }
    locked = false;
    if ((lockFlags & D3DLOCK_READONLY) != 0 || lockSize == 0) {
        return D3D_OK;
    }
    device->gl.Count();
    if ((lockFlags & D3DLOCK_DISCARD) != 0) {
        // New storage: draws still reading the old contents keep it.
        glNamedBufferData(glBuffer, length, memory.data(), GL_DYNAMIC_DRAW);
    } else if ((lockFlags & D3DLOCK_NOOVERWRITE) != 0) {
        // The caller promises not to touch data that pending draws use, so the range is mapped
        // without waiting for them. If mapping fails, the ordinary update below gives the same
        // contents.
        void* mapped = glMapNamedBufferRange(
            glBuffer, lockOffset, lockSize, GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
        if (mapped != nullptr) {
            std::memcpy(mapped, memory.data() + lockOffset, lockSize);
            glUnmapNamedBuffer(glBuffer);
        } else {
            glNamedBufferSubData(glBuffer, lockOffset, lockSize, memory.data() + lockOffset);
        }
    } else {
        // Without a promise from the caller, GL has to order this update after the draws already
        // issued.
        glNamedBufferSubData(glBuffer, lockOffset, lockSize, memory.data() + lockOffset);
    }
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Vertex declaration, shader, query, swap chain

VertexDeclaration::VertexDeclaration(Device* device, std::vector<D3DVERTEXELEMENT9> elements)
    : device(device), elements(std::move(elements)) {
    device->AddRef();
    // Uses the member, because the parameter of the same name has been moved from. Each stream
    // number must be below 32 for the shift to be defined, so the D3DDECL_END marker with stream
    // 0xFF must not be in the list.
    for (const D3DVERTEXELEMENT9& e : this->elements) {
        streamMask |= 1u << e.Stream;
    }
}

VertexDeclaration::~VertexDeclaration() {
    device->Forget(this);
    for (Layout& layout : layouts) {
        glDeleteVertexArrays(1, &layout.vao);
    }
    device->Release();
}

Shader::Shader(Device* device, ShaderInfo info, GLuint glShader, bool internal)
    : device(device), info(std::move(info)), glShader(glShader), id(0), internal(internal) {
    // An internal shader holds no device reference and so does not keep the device alive. The
    // destructor tests the same flag to keep the count balanced.
    if (!internal) {
        device->AddRef();
    }
}

Shader::~Shader() {
    device->Forget(this);
    glDeleteShader(glShader);
    if (glAlphaTestShader != 0) {
        glDeleteShader(glAlphaTestShader);
    }
    if (!internal) {
        device->Release();
    }
}

Query::Query(Device* device, GLuint glQuery) : device(device), glQuery(glQuery) { device->AddRef(); }

Query::~Query() {
    // A query destroyed while counting is ended first, and the device's pointer to it is cleared
    // so that a later Issue does not reach a dead object.
    if (state == State::Building) {
        glEndQuery(GL_SAMPLES_PASSED);
        device->activeQuery = nullptr;
    }
    device->Forget(this);
    glDeleteQueries(1, &glQuery);
    device->Release();
}

// Moves the query between counting (Building) and finished (Issued). The device's activeQuery
// names the one query GL is counting for, across all Query objects.
HRESULT Query::Issue(DWORD flags) {
    if (flags == D3DISSUE_BEGIN) {
        // A second begin restarts the count: the running query is ended, and glBeginQuery below
        // resets its result to zero.
        if (state == State::Building) {
            glEndQuery(GL_SAMPLES_PASSED);
        }
        // GL counts one query of a kind at a time: end any other one still counting.
        if (device->activeQuery != nullptr && device->activeQuery != this) {
            glEndQuery(GL_SAMPLES_PASSED);
            device->activeQuery->state = State::Issued;
        }
        device->activeQuery = this;
        glBeginQuery(GL_SAMPLES_PASSED, glQuery);
        device->gl.Count();
        state = State::Building;
        everIssued = true;
        return D3D_OK;
    }
    if (flags == D3DISSUE_END) {
        if (state == State::Building) {
            glEndQuery(GL_SAMPLES_PASSED);
            device->gl.Count();
            // Cleared so that the next begin on another query does not end a GL query that is no
            // longer running.
            device->activeQuery = nullptr;
            state = State::Issued;
            emptyResult = false;
        } else {
            // An end without a begin counts nothing.
            state = State::Issued;
            emptyResult = true;
        }
        everIssued = true;
        return D3D_OK;
    }
    return D3DERR_INVALIDCALL;
}

// Polls without blocking: S_FALSE means the result is not there yet. A null pointer with size 0 is
// allowed and only asks whether the query has finished.
HRESULT Query::GetData(void* data, DWORD size, DWORD flags) {
    if ((data == nullptr && size != 0) || (data != nullptr && size < sizeof(DWORD))) {
        return D3DERR_INVALIDCALL;
    }
    if (!everIssued) {
        return D3DERR_INVALIDCALL;
    }
    if (state == State::Building) {
        return S_FALSE;
    }
    DWORD samples = 0;
    // An empty query has no GL result to wait for and reports 0 samples at once.
    if (!emptyResult) {
        GLuint available = 0;
        // Availability is asked first because fetching GL_QUERY_RESULT too early would block until
        // the GPU catches up.
        glGetQueryObjectuiv(glQuery, GL_QUERY_RESULT_AVAILABLE, &available);
        if (available == 0) {
            // Without a flush the commands may still sit in the driver's queue, and a caller
            // polling in a loop could wait a long time.
            if ((flags & D3DGETDATA_FLUSH) != 0) {
                glFlush();
            }
            return S_FALSE;
        }
        GLuint result = 0;
        glGetQueryObjectuiv(glQuery, GL_QUERY_RESULT, &result);
        samples = result;
    }
    if (data != nullptr) {
        std::memcpy(data, &samples, sizeof samples);
    }
    return S_OK;
}

// The swap chain has no count of its own; references to it are references to the device, so
// holding one keeps the device alive.
ULONG SwapChain::AddRef() { return device->AddRef(); }
ULONG SwapChain::Release() { return device->Release(); }

HRESULT SwapChain::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) {
    return device->GetBackBuffer(0, index, type, surface);
}

// ---------------------------------------------------------------------------------------------
// Stream ring

bool StreamRing::Init(size_t bytes) {
    size_ = bytes;
    segment_ = bytes / kSegments;
    glCreateBuffers(1, &buffer_);
    // The same flags serve storage and mapping, as GL allows a persistent, coherent map only on
    // storage created with those bits. Coherent writes reach later draws without an explicit
    // flush, and the pointer stays valid while GL uses the buffer.
    GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    glNamedBufferStorage(buffer_, static_cast<GLsizeiptr>(bytes), nullptr, flags);
    mapped_ = static_cast<uint8_t*>(glMapNamedBufferRange(buffer_, 0, static_cast<GLsizeiptr>(bytes), flags));
    // On failure mapped_ stays null, which makes every Push refuse its data.
    return mapped_ != nullptr;
}

void StreamRing::Destroy() {
    // Pointers and names are reset as they are released, so a second call does nothing.
    for (GLsync& fence : fences_) {
        if (fence != nullptr) {
            glDeleteSync(fence);
            fence = nullptr;
        }
    }
    if (buffer_ != 0) {
        if (mapped_ != nullptr) {
            glUnmapNamedBuffer(buffer_);
        }
        glDeleteBuffers(1, &buffer_);
    }
    buffer_ = 0;
    mapped_ = nullptr;
}

// Copies data into the ring and returns its position, or ~0 if there is no mapping, no data, or
// more than one segment can hold. Positions keep growing and do not wrap; the place in the buffer
// is the position modulo size_. Alignment must not be zero.
uint64_t StreamRing::Push(const void* data, size_t bytes, size_t alignment) {
    if (mapped_ == nullptr || bytes == 0 || bytes > segment_) {
        return ~0ull;
    }
    // Rounds up to the alignment, then moves to the next segment if the data would cross a border,
    // so one fence covers each block. With 64-byte segments, head 50, alignment 4 and 20 bytes,
    // start becomes 52; the last byte would be 71, so start moves to 64.
    uint64_t start = (head_ + alignment - 1) / alignment * alignment;
    if (start / segment_ != (start + bytes - 1) / segment_) {
        start = (start / segment_ + 1) * segment_;
    }
    uint64_t segment = start / segment_;
    if (segment != current_) {
        // Every draw that read the segment being left was issued before this fence.
        GLsync& left = fences_[current_ % kSegments];
        if (left != nullptr) {
            glDeleteSync(left);
        }
        left = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        GLsync& entered = fences_[segment % kSegments];
        // The slot being entered may hold data from the previous lap that the GPU still reads, so
        // the copy below has to wait for its fence, for up to ten seconds. The comparison with
        // left skips the fence just made when both are the same slot.
        if (entered != nullptr && entered != left) {
            glClientWaitSync(entered, GL_SYNC_FLUSH_COMMANDS_BIT, 10000000000ull);
            glDeleteSync(entered);
            entered = nullptr;
        }
        current_ = segment;
    }
    std::memcpy(mapped_ + start % size_, data, bytes);
    head_ = start + bytes;
    return start;
}

}  // namespace d3d9gl
