// Message framing on the engine's TCP streams, the list of messages that may arrive from the
// network, and the receive buffer that cuts a stream into frames.
//
// A frame: target object id (int32), message id (int32), total length in bytes including this
// 12-byte header (int32), then the payload; little-endian; at most 65536 bytes in all.
#pragma once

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
    static vzNetFrame ReadHeader(const uint8_t* in);
};

void WriteInt32LE(uint8_t* out, int32_t value);
int32_t ReadInt32LE(const uint8_t* in);

// Messages a peer may send. A frame whose message id is not listed, or whose payload is shorter
// than the listed minimum, is dropped before it reaches any object: in-process messages carry
// pointers and must never be taken from the wire. Register at start-up.
void RegisterNetMessage(int32_t messageId, int32_t minimumSize);
bool IsNetMessageAllowed(int32_t messageId, int32_t payloadSize);

// The bytes of one stream waiting to become frames.
class vzNetReceiveBuffer {
public:
    static constexpr int32_t kCapacity = vzNetFrame::kMaxSize;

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
    uint8_t* Aligned(uint8_t* payload, int32_t size);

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
