#include "engine/net/net_frame.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine/core/registry.h"

namespace {

VZ_REGNAME(vzFrameTestMessage);

std::vector<uint8_t> Frame(int32_t target, int32_t id, const std::vector<uint8_t>& payload,
                           int32_t length = INT32_MIN) {
    vzNetFrame f;
    f.target = target;
    f.messageId = id;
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

vzNetReceiveBuffer::Result Feed(vzNetReceiveBuffer& buffer, const uint8_t* bytes, int32_t n, std::vector<Got>& got) {
    std::memcpy(buffer.Data() + buffer.Fill(), bytes, static_cast<size_t>(n));
    buffer.Added(n);
    return buffer.Drain([&](const vzNetFrame& f, uint8_t* payload, int32_t size) {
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
        const std::vector<uint8_t> bad = Frame(1, 2, {}, c.length);
        bytes.insert(bytes.end(), bad.begin(), bad.end());
        EXPECT_EQ(Feed(buffer, bytes.data(), static_cast<int32_t>(bytes.size()), got), c.result) << c.length;
        EXPECT_GE(got.size(), 1u) << "the frame before the bad one still arrives";
    }
}

TEST(NetFrame, LargestFrameFillsTheWholeBuffer) {
    vzNetReceiveBuffer buffer;
    std::vector<Got> got;
    const std::vector<uint8_t> f = Frame(3, 4, std::vector<uint8_t>(vzNetFrame::kMaxPayload, 0xAB));
    ASSERT_EQ(Feed(buffer, f.data(), static_cast<int32_t>(f.size()), got), vzNetReceiveBuffer::Result::kOk);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload.size(), static_cast<size_t>(vzNetFrame::kMaxPayload));
    EXPECT_EQ(buffer.Fill(), 0);
}

TEST(NetFrame, OnlyListedMessagesWithTheirMinimumSizeAreAllowed) {
    EXPECT_FALSE(IsNetMessageAllowed(msg::vzCollision, 64));
    EXPECT_FALSE(IsNetMessageAllowed(msg::vzConnectMessage, 64));
    EXPECT_FALSE(IsNetMessageAllowed(vzFrameTestMessage, 8));
    RegisterNetMessage(vzFrameTestMessage, 8);
    EXPECT_TRUE(IsNetMessageAllowed(vzFrameTestMessage, 8));
    EXPECT_TRUE(IsNetMessageAllowed(vzFrameTestMessage, 100));
    EXPECT_FALSE(IsNetMessageAllowed(vzFrameTestMessage, 7));
}
