// Message framing on the engine's TCP streams, the list of messages that may arrive from the
// network, and the receive buffer that cuts a stream into frames.
//
// A frame: target object id (int32), message id (int32), total length in bytes including this
// 12-byte header (int32), then the payload; little-endian; at most 65536 bytes in all.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

struct vzNetFrame {
    static constexpr int32_t kHeaderSize = 12;
    static constexpr int32_t kMaxSize = 65536;
    static constexpr int32_t kMaxPayload = kMaxSize - kHeaderSize;

    int32_t target = 0;
    int32_t messageId = 0;
    int32_t length = 0;

    // A length the stream can carry: the header alone up to the receive buffer's size.
    bool HasValidLength() const { return length >= kHeaderSize && length <= kMaxSize; }

    void WriteHeader(uint8_t* out) const;
    // The header of a frame to `target` carrying `payloadSize` bytes of message `messageId`.
    static void WriteHeaderFor(int32_t target, int32_t messageId, int32_t payloadSize, uint8_t* out) {
        vzNetFrame frame;
        frame.target = target;
        frame.messageId = messageId;
        frame.length = kHeaderSize + payloadSize;
        frame.WriteHeader(out);
    }
    static vzNetFrame ReadHeader(const uint8_t* in);
};

// Little-endian whatever the host: one plain move on a little-endian host, where a
// byte-by-byte form costs a shift and a store per byte in the loops that frame messages.
inline void WriteInt32LE(uint8_t* out, int32_t value) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &value, sizeof(value));
    } else {
        const uint32_t v = static_cast<uint32_t>(value);
        out[0] = static_cast<uint8_t>(v);
        out[1] = static_cast<uint8_t>(v >> 8);
        out[2] = static_cast<uint8_t>(v >> 16);
        out[3] = static_cast<uint8_t>(v >> 24);
    }
}

inline int32_t ReadInt32LE(const uint8_t* in) {
    if constexpr (std::endian::native == std::endian::little) {
        int32_t value;
        std::memcpy(&value, in, sizeof(value));
        return value;
    } else {
        return static_cast<int32_t>(static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
                                    (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24));
    }
}

inline void vzNetFrame::WriteHeader(uint8_t* out) const {
    WriteInt32LE(out, target);
    WriteInt32LE(out + 4, messageId);
    WriteInt32LE(out + 8, length);
}

inline vzNetFrame vzNetFrame::ReadHeader(const uint8_t* in) {
    vzNetFrame frame;
    frame.target = ReadInt32LE(in);
    frame.messageId = ReadInt32LE(in + 4);
    frame.length = ReadInt32LE(in + 8);
    return frame;
}

// Messages a peer may send. A frame whose message id is not listed, or whose payload is shorter
// than the listed minimum, is dropped before it reaches any object: in-process messages carry
// pointers and must never be taken from the wire. Register at start-up. The list is a flat
// open-addressed table that receivers read without a lock.
void RegisterNetMessage(int32_t messageId, int32_t minimumSize);
bool IsNetMessageAllowed(int32_t messageId, int32_t payloadSize);

// The bytes of one stream waiting to be sent: frames are written once, straight into place at
// the back, and leave from the front as the socket takes them. The storage grows to the most
// that ever waited at once and is kept.
class vzNetSendBuffer {
public:
    const uint8_t* Data() const { return storage_.get() + head_; }
    size_t Size() const { return tail_ - head_; }
    bool Empty() const { return head_ == tail_; }

    // Appends the 12-byte header and size bytes of payload (size within 0..kMaxPayload).
    void AppendFrame(int32_t target, int32_t messageId, const void* payload, int32_t size) {
        uint8_t header[vzNetFrame::kHeaderSize];
        vzNetFrame::WriteHeaderFor(target, messageId, size, header);
        AppendFrame(header, payload, size);
    }
    // The same with the header already written (its length field 12 + size): a frame that goes
    // to several streams is framed once.
    void AppendFrame(const uint8_t* header, const void* payload, int32_t size) {
        const size_t length = static_cast<size_t>(vzNetFrame::kHeaderSize + size);
        uint8_t* out = capacity_ - tail_ >= length ? storage_.get() + tail_ : Reserve(length);
        std::memcpy(out, header, vzNetFrame::kHeaderSize);
        if (size > 0) std::memcpy(out + vzNetFrame::kHeaderSize, payload, static_cast<size_t>(size));
        tail_ += length;
    }
    // Appends bytes that are already framed (the rest of a frame begun elsewhere).
    void Append(const uint8_t* bytes, size_t count) {
        uint8_t* out = capacity_ - tail_ >= count ? storage_.get() + tail_ : Reserve(count);
        std::memcpy(out, bytes, count);
        tail_ += count;
    }
    // Forgets the first count bytes (at most Size()): the socket took them.
    void Consume(size_t count);
    void Clear() { head_ = tail_ = 0; }

private:
    // Room for count more bytes at the back; the bytes waiting move to the front first when
    // that makes the room.
    uint8_t* Reserve(size_t count);

    std::unique_ptr<uint8_t[]> storage_;
    size_t capacity_ = 0;
    size_t head_ = 0;
    size_t tail_ = 0;
};

// The bytes of one stream waiting to become frames.
class vzNetReceiveBuffer {
public:
    // Room for four frames of the largest size: a stream of many frames is taken in a quarter of
    // the receives one frame's room would need.
    static constexpr int32_t kCapacity = 4 * vzNetFrame::kMaxSize;

    vzNetReceiveBuffer() : storage_(new uint8_t[kCapacity + kSkew]) {}

    uint8_t* Data() { return storage_.get() + kSkew; }
    int32_t Fill() const { return fill_; }
    int32_t Free() const { return kCapacity - fill_; }
    void Added(int32_t count) { fill_ += count; }
    // Forgets every byte. A drain in progress stops at once.
    void Reset() {
        fill_ = 0;
        ++generation_;
    }

    enum class Result { kOk, kStopped, kBadFrame };

    // Hands every whole frame at the front to deliver(frame, payload), in order, then moves the
    // rest of the bytes to the front. The payload is 8-byte aligned and valid during the call.
    // deliver returns false to stop (the connection went away): kStopped, as when the receiver
    // reset this buffer during the call. kBadFrame: a header with a
    // length below 12 or above 65536; the stream cannot be trusted any further.
    template <class F>
    Result Drain(F&& deliver);

private:
    uint8_t* Aligned(uint8_t* payload, int32_t size) {
        return reinterpret_cast<uintptr_t>(payload) % 8 == 0 ? payload : CopyAligned(payload, size);
    }
    uint8_t* CopyAligned(const uint8_t* payload, int32_t size);

    // The bytes start 4 bytes into the allocation, so that the payload of a frame that starts
    // at a multiple of 8 is itself 8-byte aligned.
    static constexpr int32_t kSkew = 4;

    std::unique_ptr<uint8_t[]> storage_;
    std::unique_ptr<uint8_t[]> scratch_;
    int32_t fill_ = 0;
    uint32_t generation_ = 0;
};

template <class F>
vzNetReceiveBuffer::Result vzNetReceiveBuffer::Drain(F&& deliver) {
    const uint32_t generation = generation_;
    int32_t offset = 0;
    Result result = Result::kOk;
    while (fill_ - offset >= vzNetFrame::kHeaderSize) {
        const vzNetFrame frame = vzNetFrame::ReadHeader(Data() + offset);
        if (!frame.HasValidLength()) {
            result = Result::kBadFrame;
            break;
        }
        if (fill_ - offset < frame.length) break;
        const int32_t size = frame.length - vzNetFrame::kHeaderSize;
        uint8_t* payload = Aligned(Data() + offset + vzNetFrame::kHeaderSize, size);
        offset += frame.length;
        const bool go = deliver(frame, payload, size);
        if (generation_ != generation) return Result::kStopped;  // reset by the receiver
        if (!go) {
            result = Result::kStopped;
            break;
        }
    }
    if (offset > 0) {
        std::memmove(Data(), Data() + offset, static_cast<size_t>(fill_ - offset));
        fill_ -= offset;
    }
    return result;
}
