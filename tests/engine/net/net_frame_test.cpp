/*
 * Checks how messages are packed into a byte stream and recovered from it: the 12-byte header, the
 * receive buffer that cuts the stream back into frames, the send buffer that holds frames until
 * they are taken, and the list of messages allowed in. Frame builds the bytes of one frame, with a
 * wrong length on request, and Feed pushes bytes into a receive buffer and collects what comes
 * out. The tests then compare that with what went in, without any socket.
 */
#include "engine/net/net_frame.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine/core/registry.h"

namespace {

// The allow-list test counts on this id being unlisted until it registers the id itself.
VZ_REGNAME(vzFrameTestMessage);

std::vector<uint8_t> Frame(int32_t target, int32_t id, const std::vector<uint8_t>& payload,
                           int32_t length = INT32_MIN) {
    vzNetFrame f;
    f.target = target;
    f.messageId = id;
    // The header's length counts the header too: 3 payload bytes give 15. INT32_MIN stands for the
    // true length, which leaves 0 and small negative numbers free for tests that want a wrong one.
    f.length = length == INT32_MIN ? vzNetFrame::kHeaderSize + static_cast<int32_t>(payload.size()) : length;
    std::vector<uint8_t> out(vzNetFrame::kHeaderSize);
    f.WriteHeader(out.data());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

struct Got {
    int32_t target, id;
    std::vector<uint8_t> payload;
};

// Does what a socket read would do: put bytes behind those already waiting, report them with
// Added, then drain. The caller must not pass more than the buffer has room for.
vzNetReceiveBuffer::Result Feed(vzNetReceiveBuffer& buffer, const uint8_t* bytes, int32_t n, std::vector<Got>& got) {
    std::memcpy(buffer.Data() + buffer.Fill(), bytes, static_cast<size_t>(n));
    buffer.Added(n);
    return buffer.Drain([&](const vzNetFrame& f, uint8_t* payload, int32_t size) {
        // Payloads begin 12 bytes into frames that may themselves start at any offset in the
        // stream, yet each one has to be handed over on an 8-byte boundary.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(payload) % 8, 0u);
        got.push_back({f.target, f.messageId, std::vector<uint8_t>(payload, payload + size)});
        return true;
    });
}

}  // namespace

TEST(NetFrame, HeaderIsTwelveLittleEndianBytes) {
    vzNetFrame f;
    f.target = 0x01020304;
    f.messageId = -2;
    f.length = 12 + 3;
    uint8_t bytes[12];
    f.WriteHeader(bytes);
    // Lowest byte first: 0x01020304 starts with 4, and -2 is 0xFFFFFFFE, so its FE comes first.
    const uint8_t expected[12] = {4, 3, 2, 1, 0xFE, 0xFF, 0xFF, 0xFF, 15, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, expected, 12), 0);
    const vzNetFrame back = vzNetFrame::ReadHeader(bytes);
    EXPECT_EQ(back.target, f.target);
    EXPECT_EQ(back.messageId, f.messageId);
    EXPECT_EQ(back.length, f.length);
}

TEST(NetFrame, SplitFramesArriveOnceAndCoalescedFramesInOrder) {
    std::vector<uint8_t> stream;
    for (int i = 0; i < 3; ++i) {
        // Payloads of 5, 12 and 19 bytes make frames of 17, 24 and 31, which is 72 bytes in all.
        const std::vector<uint8_t> payload(static_cast<size_t>(5 + i * 7), static_cast<uint8_t>(i + 1));
        const std::vector<uint8_t> f = Frame(10 + i, 100 + i, payload);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    // Byte by byte: each frame comes out once, when its last byte is in.
    vzNetReceiveBuffer split;
    std::vector<Got> got;
    for (size_t i = 0; i < stream.size(); ++i) {
        const size_t before = got.size();
        ASSERT_EQ(Feed(split, &stream[i], 1, got), vzNetReceiveBuffer::Result::kOk);
        if (got.size() != before) {
            // The indexes of the three last bytes: 16, 40 and 71. A frame appearing at another
            // index came out early or late.
            EXPECT_TRUE(i == 16 || i == 16 + 24 || i == stream.size() - 1) << i;
        }
    }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(split.Fill(), 0);
    // All at once: in order.
    vzNetReceiveBuffer whole;
    std::vector<Got> all;
    ASSERT_EQ(Feed(whole, stream.data(), static_cast<int32_t>(stream.size()), all), vzNetReceiveBuffer::Result::kOk);
    ASSERT_EQ(all.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(all[i].target, 10 + i);
        EXPECT_EQ(all[i].id, 100 + i);
        EXPECT_EQ(all[i].payload, got[i].payload);
        EXPECT_EQ(all[i].payload.size(), static_cast<size_t>(5 + i * 7));
    }
}

TEST(NetFrame, HeadersTheStreamCannotCarryAreBad) {
    struct Case {
        int32_t length;
        vzNetReceiveBuffer::Result result;
    } cases[] = {
        {0, vzNetReceiveBuffer::Result::kBadFrame},     {11, vzNetReceiveBuffer::Result::kBadFrame},
        {-5, vzNetReceiveBuffer::Result::kBadFrame},    {70000, vzNetReceiveBuffer::Result::kBadFrame},
        {65537, vzNetReceiveBuffer::Result::kBadFrame}, {12, vzNetReceiveBuffer::Result::kOk},
    };
    for (const Case& c : cases) {
        vzNetReceiveBuffer buffer;
        std::vector<Got> got;
        const std::vector<uint8_t> good = Frame(1, 2, {9});
        std::vector<uint8_t> bytes = good;
        // Only the header follows, whatever length it claims. A length of 70000 must therefore be
        // refused from the header alone, not treated as a frame that is still on its way.
        const std::vector<uint8_t> bad = Frame(1, 2, {}, c.length);
        bytes.insert(bytes.end(), bad.begin(), bad.end());
        EXPECT_EQ(Feed(buffer, bytes.data(), static_cast<int32_t>(bytes.size()), got), c.result) << c.length;
        // At least one, because the valid length of 12 is a frame with no payload and arrives as a
        // second one.
        EXPECT_GE(got.size(), 1u) << "the frame before the bad one still arrives";
    }
}

TEST(NetFrame, LargestFrameFillsTheWholeBuffer) {
    vzNetReceiveBuffer buffer;
    std::vector<Got> got;
    // The longest payload allowed must still be accepted, and Fill() back at 0 shows that the
    // buffer can be used from its start again.
    const std::vector<uint8_t> f = Frame(3, 4, std::vector<uint8_t>(vzNetFrame::kMaxPayload, 0xAB));
    ASSERT_EQ(Feed(buffer, f.data(), static_cast<int32_t>(f.size()), got), vzNetReceiveBuffer::Result::kOk);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload.size(), static_cast<size_t>(vzNetFrame::kMaxPayload));
    EXPECT_EQ(buffer.Fill(), 0);
}

TEST(NetFrame, OnlyListedMessagesWithTheirMinimumSizeAreAllowed) {
    // Engine messages that are not on the list are refused however large their payload is.
    EXPECT_FALSE(IsNetMessageAllowed(msg::vzCollision, 64));
    EXPECT_FALSE(IsNetMessageAllowed(msg::vzConnectMessage, 64));
    EXPECT_FALSE(IsNetMessageAllowed(vzFrameTestMessage, 8));
    RegisterNetMessage(vzFrameTestMessage, 8);
    EXPECT_TRUE(IsNetMessageAllowed(vzFrameTestMessage, 8));
    EXPECT_TRUE(IsNetMessageAllowed(vzFrameTestMessage, 100));
    // The minimum is inclusive: 8 bytes pass and 7 do not, while a longer payload is no obstacle.
    EXPECT_FALSE(IsNetMessageAllowed(vzFrameTestMessage, 7));
}

TEST(NetFrame, AllowListKeepsManyIdsWhoseLowBitsCollide) {
    // Ids equal in their low 20 bits land on the same slot at every table size.
    std::vector<int32_t> ids;
    // For k = 1 this gives 0x0010A5A5 and for k = 2 0x0020A5A5: different ids with the same low 20
    // bits.
    for (int32_t k = 1; k <= 40; ++k) ids.push_back(static_cast<int32_t>(0x0A5A5u | (static_cast<uint32_t>(k) << 20)));
    // Zero and a negative number are ids like the others: refused until registered and kept from
    // then on.
    ids.push_back(0);
    ids.push_back(-7);
    for (size_t i = 0; i < ids.size(); ++i) {
        // Each id's minimum is its own index, so the loop below notices an id that was lost or
        // that answers with another one's minimum. All earlier ids are tested again after every
        // registration.
        RegisterNetMessage(ids[i], static_cast<int32_t>(i));
        for (size_t j = 0; j <= i; ++j) {
            EXPECT_TRUE(IsNetMessageAllowed(ids[j], static_cast<int32_t>(j))) << i << " " << j;
            EXPECT_FALSE(IsNetMessageAllowed(ids[j], static_cast<int32_t>(j) - 1)) << i << " " << j;
        }
        if (i + 1 < ids.size()) {
            EXPECT_FALSE(IsNetMessageAllowed(ids[i + 1], 1000)) << i;
        }
    }
    // A second registration replaces the minimum; a negative one counts as 0.
    RegisterNetMessage(ids[5], 100);
    EXPECT_FALSE(IsNetMessageAllowed(ids[5], 99));
    EXPECT_TRUE(IsNetMessageAllowed(ids[5], 100));
    RegisterNetMessage(ids[6], -3);
    EXPECT_TRUE(IsNetMessageAllowed(ids[6], 0));
    EXPECT_TRUE(IsNetMessageAllowed(ids[7], 7)) << "the others stay";
}

TEST(NetFrame, SendBufferKeepsFramesInOrderAcrossPartialSendsAndGrowth) {
    vzNetSendBuffer out;
    std::vector<uint8_t> expected;
    size_t sent = 0;
    // Frames of growing size; after each, "the socket" takes an uneven share from the front,
    // so the waiting bytes are moved to the front and the storage grows along the way.
    for (int i = 0; i < 60; ++i) {
        // Sizes climb by 331 and wrap at 9000: 8937 bytes for i = 27, then 268 for i = 28. The
        // first frame has no payload at all.
        const std::vector<uint8_t> payload(static_cast<size_t>(i * 331 % 9000), static_cast<uint8_t>(i + 1));
        out.AppendFrame(i, 1000 + i, payload.data(), static_cast<int32_t>(payload.size()));
        const std::vector<uint8_t> f = Frame(i, 1000 + i, payload);
        expected.insert(expected.end(), f.begin(), f.end());
        ASSERT_EQ(out.Size(), expected.size() - sent);
        ASSERT_EQ(std::memcmp(out.Data(), expected.data() + sent, out.Size()), 0) << i;
        // Takes none, a quarter, half and three quarters in turn. sent counts what has left, so
        // the buffer must always equal expected from that position on.
        const size_t take = out.Size() * static_cast<size_t>(i % 4) / 4;
        out.Consume(take);
        sent += take;
    }
    // A null payload is fine with a size of 0 and adds just the 12 header bytes.
    out.AppendFrame(7, 8, nullptr, 0);
    EXPECT_EQ(out.Size(), expected.size() - sent + vzNetFrame::kHeaderSize);
    out.Consume(out.Size() + 100);  // more than waits: all of it
    EXPECT_TRUE(out.Empty());
    // The emptied buffer takes new frames as before: 12 header bytes and 3 of payload.
    out.AppendFrame(1, 2, "abc", 3);
    EXPECT_EQ(out.Size(), 15u);
    out.Clear();
    EXPECT_EQ(out.Size(), 0u);
}
