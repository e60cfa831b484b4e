// Vertex and index buffers, vertex declarations and occlusion queries.
#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

#include "engine/core/logger.h"
#include "engine/d3d9/d3d9_video.h"

namespace {

// Usage and pool by (dynamic, hardware).
void UsageAndPool(bool dynamic, bool hardware, DWORD& usage, D3DPOOL& pool) {
    // Without hardware processing the buffer is marked for software vertex processing and lives in
    // system memory, dynamic or not. A hardware buffer goes to the default pool when dynamic and
    // to the managed pool when static.
    usage = D3DUSAGE_WRITEONLY | (dynamic ? D3DUSAGE_DYNAMIC : 0) | (hardware ? 0 : D3DUSAGE_SOFTWAREPROCESSING);
    pool = hardware ? (dynamic ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED) : D3DPOOL_SYSTEMMEM;
}

DWORD DeviceLockFlags(uint32_t flags) {
    // Only these two flags reach the device; kLockReadBack is not translated here and is acted on
    // in vzD3D9IndexBuffer16::Element.
    return ((flags & kLockDiscard) != 0 ? D3DLOCK_DISCARD : 0) |
           ((flags & kLockNoOverwrite) != 0 ? D3DLOCK_NOOVERWRITE : 0);
}

// A range [first, first + count) of a buffer of n elements.
bool ValidRange(int32_t first, int32_t count, int32_t n) {
    // The sum is taken in 64 bits so that a huge first cannot wrap round to a small number. With n
    // = 10, first 8 and count 2 pass (10 <= 10), while count 3 fails. Requiring count > 0 also
    // matters because Direct3D 9 reads a lock of size 0 as the whole buffer.
    return first >= 0 && count > 0 && static_cast<int64_t>(first) + count <= n;
}

constexpr int64_t kMaxBufferBytes = std::numeric_limits<int32_t>::max();

// Copies a buffer's bytes into its replacement (made in another pool) and puts the replacement
// in its place.
template <class Buffer>
void MoveContents(Buffer*& buffer, Buffer* moved, UINT bytes) {
    void* from = nullptr;
    void* to = nullptr;
    if (SUCCEEDED(buffer->Lock(0, bytes, &from, D3DLOCK_READONLY)) && from != nullptr) {
        if (SUCCEEDED(moved->Lock(0, bytes, &to, 0)) && to != nullptr) {
            std::memcpy(to, from, bytes);
            moved->Unlock();
        }
        buffer->Unlock();
    }
    // The holder's reference passes to the replacement here. A device that still has the old
    // buffer bound does not notice the swap, which is why MoveBuffersToSystemMemory binds each
    // moved buffer again.
    buffer->Release();
    buffer = moved;
}

// Locks elements [first, first + n) of a vertex or index buffer's device buffer and keeps the
// lock's place; null when the buffer is missing or locked already, the range is off or the device
// refuses.
template <class Holder>
void* LockElements(Holder& holder, int32_t first, int32_t n, UINT elementSize, uint32_t flags) {
    // A non-null lockPointer is the mark of an open lock, so a holder has at most one at a time.
    if (holder.buffer == nullptr || holder.lockPointer != nullptr || !ValidRange(first, n, holder.count)) {
        return nullptr;
    }
    void* data = nullptr;
    // The device wants bytes: first 10 with 32-byte elements gives offset 320. The products fit in
    // a UINT because the create functions cap the whole buffer at kMaxBufferBytes.
    if (FAILED(holder.buffer->Lock(static_cast<UINT>(first) * elementSize, static_cast<UINT>(n) * elementSize, &data,
                                   DeviceLockFlags(flags))) ||
        data == nullptr) {
        return nullptr;
    }
    // The pointer is to the first locked element, not to the start of the buffer, so later element
    // indices count from the lock. After locking 10 elements from 100, index 0 is element 100 and
    // the valid indices are 0 to 9.
    holder.lockPointer = static_cast<uint8_t*>(data);
    holder.lockFirst = first;
    holder.lockCount = n;
    return holder.lockPointer;
}

// Remakes an unlocked buffer through create(&replacement) on the device (which makes it in the
// holder's pool) and carries its contents over; a failed remake keeps the buffer as it was.
template <class Holder, class Create>
void MoveToNewBuffer(Holder& holder, IDirect3DDevice9* device, Create create) {
    if (device == nullptr || holder.buffer == nullptr || holder.lockPointer != nullptr) {
        return;
    }
    std::remove_pointer_t<decltype(holder.buffer)>* moved = nullptr;
    if (FAILED(create(&moved)) || moved == nullptr) {
        return;
    }
    MoveContents(holder.buffer, moved, holder.ByteSize());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Vertex buffers

vzD3D9VertexBuffer::vzD3D9VertexBuffer(D3D9Video* video_, int32_t stride_, int32_t count_, DWORD usage_, D3DPOOL pool_)
    : video(video_), usage(usage_), pool(pool_) {
    count = count_;
    stride = stride_;
    // If the device is absent or refuses, the object still exists with a null buffer; locks then
    // return null, and a later OnDeviceReset tries again.
    OnDeviceReset();
    video->vertexBuffers.push_back(this);
}

vzD3D9VertexBuffer::~vzD3D9VertexBuffer() {
    // The stream slots are cleared first, while the device buffer still exists, so that neither
    // the device nor the video keeps pointing at an object about to go.
    video->ForgetVertexBuffer(this);
    auto& list = video->vertexBuffers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    OnDeviceLost();
}

void* vzD3D9VertexBuffer::Lock(int32_t first, int32_t n, uint32_t flags) {
    return LockElements(*this, first, n, static_cast<UINT>(stride), flags);
}

void* vzD3D9VertexBuffer::ElementPointer(int32_t i) {
    if (lockPointer == nullptr || i < 0 || i >= lockCount) {
        return nullptr;
    }
    return lockPointer + static_cast<size_t>(i) * static_cast<size_t>(stride);
}

// The lock mark is cleared even when there is no device buffer, and a call without an open lock
// does nothing, so OnDeviceLost can call this unconditionally.
void vzD3D9VertexBuffer::Unlock() {
    if (lockPointer != nullptr && buffer != nullptr) {
        buffer->Unlock();
    }
    lockPointer = nullptr;
}

void vzD3D9VertexBuffer::OnDeviceLost() {
    Unlock();
    ReleaseCom(buffer);
}

// Does nothing when a buffer already exists, so it can be repeated. A buffer made here starts
// without the old contents, and the caller has to fill it again.
void vzD3D9VertexBuffer::OnDeviceReset() {
    if (video->device == nullptr || buffer != nullptr) {
        return;
    }
    if (FAILED(video->device->CreateVertexBuffer(ByteSize(), usage, 0, pool, &buffer, nullptr))) {
        buffer = nullptr;
    }
    base = 0;
    lockPointer = nullptr;
}

// The replacement is made from the usage and pool fields as they stand now, so a caller must
// change those before calling.
void vzD3D9VertexBuffer::Move() {
    MoveToNewBuffer(*this, video->device, [this](IDirect3DVertexBuffer9** moved) {
        return video->device->CreateVertexBuffer(ByteSize(), usage, 0, pool, moved, nullptr);
    });
}

// ---------------------------------------------------------------------------------------------
// Index buffers

vzD3D9IndexBuffer::vzD3D9IndexBuffer(D3D9Video* video_, int32_t count_, bool is32_, DWORD usage_, D3DPOOL pool_)
    : video(video_), usage(usage_), pool(pool_), is32(is32_) {
    count = count_;
    OnDeviceReset();
    video->indexBuffers.push_back(this);
}

vzD3D9IndexBuffer::~vzD3D9IndexBuffer() {
    video->ForgetIndexBuffer(this);
    auto& list = video->indexBuffers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // Unlock is implemented by the 16-bit and 32-bit subclasses, whose parts are already destroyed
    // when this runs, so the device buffer is unlocked directly here.
    if (lockPointer != nullptr && buffer != nullptr) {
        buffer->Unlock();
    }
    lockPointer = nullptr;
    ReleaseCom(buffer);
}

void* vzD3D9IndexBuffer::LockDevice(int32_t first, int32_t n, uint32_t flags) {
    return LockElements(*this, first, n, is32 ? 4u : 2u, flags);
}

void vzD3D9IndexBuffer::OnDeviceLost() {
    Unlock();
    ReleaseCom(buffer);
}

void vzD3D9IndexBuffer::OnDeviceReset() {
    if (video->device == nullptr || buffer != nullptr) {
        return;
    }
    if (FAILED(video->device->CreateIndexBuffer(ByteSize(), usage, is32 ? D3DFMT_INDEX32 : D3DFMT_INDEX16, pool,
                                                &buffer, nullptr))) {
        buffer = nullptr;
    }
    base = 0;
    lockPointer = nullptr;
}

void vzD3D9IndexBuffer::MoveToPool() {
    MoveToNewBuffer(*this, video->device, [this](IDirect3DIndexBuffer9** moved) {
        return video->device->CreateIndexBuffer(ByteSize(), usage, is32 ? D3DFMT_INDEX32 : D3DFMT_INDEX16, pool, moved,
                                                nullptr);
    });
}

void* vzD3D9IndexBuffer16::Lock(int32_t first, int32_t n, uint32_t flags) {
    void* data = LockDevice(first, n, flags);
    if (data != nullptr) {
        // The flags are kept because Element needs to know later whether old values must be read,
        // and no element is pending at the start of a lock.
        lockFlags = flags;
        pendingIndex = -1;
    }
    return data;
}

// Callers write 32-bit values, but the buffer holds 16-bit ones, so they all get the same slot,
// pendingValue, and the value is stored later. If a caller writes 7 through Element(0) and then 8
// through Element(1), the second call stores the 7 and Unlock stores the 8. A returned pointer is
// therefore good only until the next call.
uint32_t* vzD3D9IndexBuffer16::Element(int32_t i) {
    auto* indices = reinterpret_cast<uint16_t*>(lockPointer);
    if (indices == nullptr || i < 0 || i >= lockCount) {
        // Nothing to write into: the value goes nowhere.
        pendingValue = 0;
        pendingIndex = -1;
        return &pendingValue;
    }
    // Storing comes before the read below, so asking for the same element twice with kLockReadBack
    // gives the value just written.
    if (pendingIndex >= 0) {
        indices[pendingIndex] = static_cast<uint16_t>(pendingValue);
    }
    pendingIndex = i;
    // Without kLockReadBack the slot still holds whatever was written last, so the caller must
    // write it rather than read it.
    if ((lockFlags & kLockReadBack) != 0) {
        pendingValue = indices[i];
    }
    return &pendingValue;
}

void vzD3D9IndexBuffer16::Unlock() {
    // The last value has no following Element call to store it, and it must go in before the
    // device unlock makes the memory invalid.
    if (lockPointer != nullptr && pendingIndex >= 0) {
        reinterpret_cast<uint16_t*>(lockPointer)[pendingIndex] = static_cast<uint16_t>(pendingValue);
    }
    pendingIndex = -1;
    if (lockPointer != nullptr && buffer != nullptr) {
        buffer->Unlock();
    }
    lockPointer = nullptr;
}

uint32_t* vzD3D9IndexBuffer32::Element(int32_t i) {
    // An index outside the lock gets this dummy, so callers can write without checking for null.
    // What they write stays in it for the thread and never reaches the buffer.
    static thread_local uint32_t nowhere = 0;
    if (lockPointer == nullptr || i < 0 || i >= lockCount) {
        return &nowhere;
    }
    return reinterpret_cast<uint32_t*>(lockPointer) + i;
}

void vzD3D9IndexBuffer32::Unlock() {
    if (lockPointer != nullptr && buffer != nullptr) {
        buffer->Unlock();
    }
    lockPointer = nullptr;
}

vzVertexBuffer* D3D9Video::CreateVertexBuffer(int32_t stride, int32_t count, bool dynamic, bool hardware) {
    // The product is taken in 64 bits: a stride of 65536 with 65536 elements would wrap to 0 in 32
    // bits and slip past the limit.
    if (stride <= 0 || count <= 0 || int64_t{stride} * count > kMaxBufferBytes) {
        return nullptr;
    }
    DWORD usage = 0;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    UsageAndPool(dynamic, hardware, usage, pool);
    // A non-null result does not promise a device buffer, since the constructor carries on when
    // the device refuses.
    return new vzD3D9VertexBuffer(this, stride, count, usage, pool);
}

vzIndexBuffer* D3D9Video::CreateIndexBuffer(int32_t count, int32_t vertexCount, bool dynamic, bool hardware) {
    // 65536 vertices have 65535 as their highest index, which still fits in 16 bits; 65537 need
    // 32-bit indices. This is also what makes the narrowing in vzD3D9IndexBuffer16 lossless for
    // indices below vertexCount.
    const bool is32 = vertexCount > 0x10000;
    if (count <= 0 || vertexCount < 0 || int64_t{count} * (is32 ? 4 : 2) > kMaxBufferBytes) {
        return nullptr;
    }
    DWORD usage = 0;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    UsageAndPool(dynamic, hardware, usage, pool);
    if (is32) {
        return new vzD3D9IndexBuffer32(this, count, usage, pool);
    }
    return new vzD3D9IndexBuffer16(this, count, usage, pool);
}

void D3D9Video::ForgetVertexBuffer(vzVertexBuffer* buffer) {
    for (size_t i = 0; i < streams.size(); ++i) {
        if (streams[i] == buffer) {
            if (device != nullptr) {
                device->SetStreamSource(static_cast<UINT>(i), nullptr, 0, 0);
            }
            streams[i] = nullptr;
        }
    }
    // Only empty slots at the end are dropped, because a slot's position is its stream number.
    // Forgetting B in [A, null, B] leaves [A], while forgetting A leaves [null, null, B].
    while (!streams.empty() && streams.back() == nullptr) {
        streams.pop_back();
    }
}

void D3D9Video::ForgetIndexBuffer(vzIndexBuffer* buffer) {
    if (currentIndices == buffer) {
        SetIndices(nullptr);
    }
}

// Switches the buffers bound at this moment to software vertex processing, passing over those
// already marked for it. Buffers that are not bound stay as they are.
void D3D9Video::MoveBuffersToSystemMemory() {
    for (size_t i = 0; i < streams.size(); ++i) {
        auto* vb = static_cast<vzD3D9VertexBuffer*>(streams[i]);
        if (vb == nullptr || (vb->usage & D3DUSAGE_SOFTWAREPROCESSING) != 0) {
            continue;
        }
        // Both fields change before Move, which creates the replacement from them, and they stay
        // changed so that a later device reset makes the same kind of buffer.
        vb->pool = D3DPOOL_SYSTEMMEM;
        vb->usage |= D3DUSAGE_SOFTWAREPROCESSING;
        vb->Move();
        // The slot already names this buffer, so it is emptied first to make the binding count as
        // a change; the device has to be given the new buffer.
        streams[i] = nullptr;
        SetStreamSource(static_cast<int32_t>(i), vb);
    }
    auto* ib = static_cast<vzD3D9IndexBuffer*>(currentIndices);
    if (ib != nullptr && (ib->usage & D3DUSAGE_SOFTWAREPROCESSING) == 0) {
        ib->pool = D3DPOOL_SYSTEMMEM;
        ib->usage |= D3DUSAGE_SOFTWAREPROCESSING;
        ib->MoveToPool();
        currentIndices = nullptr;
        SetIndices(ib);
    }
}

// ---------------------------------------------------------------------------------------------
// Vertex declarations

vzD3D9VertexDeclaration::vzD3D9VertexDeclaration(vzD3D9DeclarationRecord* record_) : record(record_) {
    ++record->users;
}

vzD3D9VertexDeclaration::~vzD3D9VertexDeclaration() {
    // Declarations with equal elements share one record, and only the last user to go takes it
    // apart.
    if (--record->users > 0) {
        return;
    }
    // A record without a video has no binding or list entry to clean up, so only its device
    // declaration and memory are released.
    if (D3D9Video* video = record->video; video != nullptr) {
        video->ForgetDeclaration(record);
        auto& list = video->declarations;
        list.erase(std::remove(list.begin(), list.end(), record), list.end());
    }
    if (record->declaration != nullptr) {
        record->declaration->Release();
    }
    delete record;
}

vzVertexDeclaration* D3D9Video::CreateVertexDeclaration(const std::vector<vzVertexElement>& elements) {
    // Direct3D 9 takes at most 64 elements with the end marker.
    if (elements.empty() || elements.size() > 63) {
        return nullptr;
    }
    // Elements must match in order as well as in value. Sharing the record lets ForgetDeclaration
    // compare pointers instead of layouts.
    for (vzD3D9DeclarationRecord* record : declarations) {
        if (record->elements == elements) {
            return new vzD3D9VertexDeclaration(record);
        }
    }
    auto* record = new vzD3D9DeclarationRecord;
    record->video = this;
    record->elements = elements;
    std::vector<D3DVERTEXELEMENT9> array;
    array.reserve(elements.size() + 1);
    for (const vzVertexElement& e : elements) {
        array.push_back(D3DVERTEXELEMENT9{static_cast<uint16_t>(e.stream), static_cast<uint16_t>(e.offset), e.type,
                                          e.method, e.usage, e.usageIndex});
    }
    // These are the values of D3DDECL_END. The device is given no element count and reads on until
    // it meets this marker.
    array.push_back(D3DVERTEXELEMENT9{0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0});
    if (device != nullptr && SUCCEEDED(device->CreateVertexDeclaration(array.data(), &record->declaration))) {
        LogPrintLevel3("D3D9Video: VertexFormat created");
    } else {
        // The record is listed and returned even without a device declaration, so callers get an
        // object either way.
        record->declaration = nullptr;
        LogPrintLevel3("D3D9Video: Failed creating vertexformat");
    }
    declarations.push_back(record);
    return new vzD3D9VertexDeclaration(record);
}

void D3D9Video::ForgetDeclaration(vzD3D9DeclarationRecord* record) {
    if (currentDeclaration == record) {
        if (device != nullptr) {
            device->SetVertexDeclaration(nullptr);
        }
        currentDeclaration = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Occlusion queries

void D3D9Video::CreateQuery(vzOcclusionQuery* query) {
    // A query that is already attached is left alone, which keeps it from appearing twice in the
    // list and taking a second device query.
    if (query == nullptr || std::find(queries.begin(), queries.end(), query) != queries.end()) {
        return;
    }
    query->video = this;
    if (!spareQueries.empty()) {
        query->deviceQuery = spareQueries.back();
        spareQueries.pop_back();
    } else {
        IDirect3DQuery9* created = nullptr;
        if (device == nullptr || FAILED(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &created)) || created == nullptr) {
            return;
        }
        query->deviceQuery = created;
    }
    // A reused device query may still carry an earlier result; with issued at 0, PollQueries
    // ignores it until EndQuery is called.
    query->issued = 0;
    queries.push_back(query);
}

// The device query is kept for the next CreateQuery rather than released. The result is true only
// if the query was attached.
bool D3D9Video::ReleaseQuery(vzOcclusionQuery* query) {
    if (query == nullptr) {
        return false;
    }
    if (query->deviceQuery != nullptr) {
        spareQueries.push_back(query->deviceQuery);
        query->deviceQuery = nullptr;
    }
    query->video = nullptr;
    query->issued = 0;
    auto it = std::find(queries.begin(), queries.end(), query);
    if (it == queries.end()) {
        return false;
    }
    queries.erase(it);
    return true;
}

void D3D9Video::BeginQuery(vzOcclusionQuery* query) {
    if (query != nullptr && query->deviceQuery != nullptr) {
        query->deviceQuery->Issue(D3DISSUE_BEGIN);
    }
}

void D3D9Video::EndQuery(vzOcclusionQuery* query) {
    if (query != nullptr && query->deviceQuery != nullptr) {
        // Set at the end and not at the beginning, because the device has a result to give only
        // once the query has been ended.
        query->issued = 1;
        query->deviceQuery->Issue(D3DISSUE_END);
    }
}

void D3D9Video::PollQueries(bool flush) {
    // A result handler may release queries: walk a copy and skip those gone.
    const std::vector<vzOcclusionQuery*> attached = queries;
    for (vzOcclusionQuery* query : attached) {
        // The pointer is only compared until it is found in the live list, since an earlier
        // handler may have deleted the query it points to.
        if (std::find(queries.begin(), queries.end(), query) == queries.end()) {
            continue;
        }
        // Counts down by one on every poll, whether or not a result is due, and stops at 0: 2, 1,
        // 0, 0.
        query->age = std::max(query->age - 1, 0);
        if (query->issued == 0 || query->deviceQuery == nullptr) {
            continue;
        }
        DWORD pixels = 0;
        // Any answer but S_OK, such as S_FALSE for a result not ready yet, leaves issued set so
        // the next poll asks again. The flush flag makes the driver submit its queued commands,
        // which a caller waiting in a loop needs.
        if (query->deviceQuery->GetData(&pixels, sizeof(pixels), flush ? D3DGETDATA_FLUSH : 0) == S_OK) {
            // Cleared before the handler runs, because the handler may issue the query again or
            // release it; nothing touches the query afterwards. The handler gets true when no
            // pixel passed, so 0 gives true and 37 gives false.
            query->issued = 0;
            query->OnResult(pixels == 0);
        }
    }
}
