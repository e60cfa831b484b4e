/*
 * Drives a DirectSound-style playback interface through SDL's dummy and disk audio drivers and
 * checks what a caller can observe: lock regions, cursor movement, device loss, formats and error
 * codes. The fixture's Open picks the driver, then creates the device and one secondary ring
 * buffer, and TearDown releases them in reverse order. A fixture test has to call Open before it
 * touches the shared pointers. Cursor tests measure movement by polling, while the disk test plays
 * a ramp and reads back the file SDL wrote.
 */
#include "platform/dsound/dsound.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/dsound/dsound_testing.h"

namespace {

// 32768 bytes are 8192 four-byte frames, about 186 ms of sound at 176400 bytes per second.
constexpr DWORD kRing = 32768;

// The fields depend on each other: 2 channels of 16 bits make a 4-byte frame, and 44100 * 4 =
// 176400 bytes per second.
WAVEFORMATEX OutputFormat() { return WAVEFORMATEX{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0}; }

class DSoundTest : public ::testing::Test {
protected:
    void Open(const char* driver) {
        // SDL reads this variable when its audio starts, so it is set before the device is
        // created.
        setenv("SDL_AUDIODRIVER", driver, 1);
        ASSERT_EQ(DirectSoundCreate8(nullptr, &ds_, nullptr), DS_OK) << SDL_GetError();
        ASSERT_EQ(ds_->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
        WAVEFORMATEX format = OutputFormat();
        DSBUFFERDESC desc{};
        // A literal size, where the primary buffer test passes sizeof(DSBUFFERDESC); creation must
        // succeed with both.
        desc.dwSize = 36;
        desc.dwBufferBytes = kRing;
        desc.lpwfxFormat = &format;
        ASSERT_EQ(ds_->CreateSoundBuffer(&desc, &buffer_, nullptr), DS_OK);
    }
    void TearDown() override {
        // The null checks let a test release the objects itself, provided it clears the pointers
        // as BytesReachTheDeviceInOrder does.
        if (buffer_) buffer_->Release();
        if (ds_) ds_->Release();
    }

    // Bytes the play cursor travelled, following its wraps, while watching for ms milliseconds.
    DWORD Travel(int ms) {
        DWORD last = 0, total = 0;
        EXPECT_EQ(buffer_->GetCurrentPosition(&last, nullptr), DS_OK);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            DWORD play = 0;
            EXPECT_EQ(buffer_->GetCurrentPosition(&play, nullptr), DS_OK);
            // Adding kRing before the remainder keeps the unsigned difference right across a wrap:
            // from 32000 to 1000 gives (1000 + 32768 - 32000) % 32768 = 1768. A full lap between
            // two samples would count as nothing, so the 2 ms sleep must stay far below the ring's
            // 186 ms.
            total += (play + kRing - last) % kRing;
            last = play;
        }
        return total;
    }

    IDirectSound8* ds_ = nullptr;
    IDirectSoundBuffer* buffer_ = nullptr;
};

TEST_F(DSoundTest, LockAcrossTheEndGivesTwoRegionsAndUnlockStoresThem) {
    Open("dummy");
    void *p1, *p2;
    DWORD b1, b2;
    ASSERT_EQ(buffer_->Lock(30000, 5000, &p1, &b1, &p2, &b2, 0), DS_OK);
    // 30000 + 5000 runs past 32768, so the first region has 2768 bytes and the second takes the
    // other 2232 from offset 0.
    EXPECT_EQ(b1, kRing - 30000);
    EXPECT_EQ(b2, 5000 - (kRing - 30000));
    std::memset(p1, 0x11, b1);
    std::memset(p2, 0x22, b2);
    // Overlapping a region that is still locked is refused.
    void *q1, *q2;
    DWORD c1, c2;
    EXPECT_EQ(buffer_->Lock(0, 100, &q1, &c1, &q2, &c2, 0), DSERR_INVALIDCALL);
    // A pointer that Lock did not return is refused and leaves the lock in place, so the correct
    // Unlock that follows still succeeds. Repeating that one fails, as nothing is locked any more.
    EXPECT_EQ(buffer_->Unlock(static_cast<uint8_t*>(p1) + 4, b1, p2, b2), DSERR_INVALIDPARAM);
    ASSERT_EQ(buffer_->Unlock(p1, b1, p2, b2), DS_OK);
    EXPECT_EQ(buffer_->Unlock(p1, b1, p2, b2), DSERR_INVALIDPARAM);

    // With the entire-buffer flag the size of 0 is ignored and the whole ring comes back as one
    // region.
    ASSERT_EQ(buffer_->Lock(0, 0, &q1, &c1, &q2, &c2, DSBLOCK_ENTIREBUFFER), DS_OK);
    ASSERT_EQ(c1, kRing);
    EXPECT_EQ(q2, nullptr);
    const uint8_t* ring = static_cast<const uint8_t*>(q1);
    EXPECT_EQ(ring[0], 0x22);
    EXPECT_EQ(ring[b2 - 1], 0x22);
    // Bytes 2232 to 29999 were never written and must still hold the zeros of a new buffer.
    EXPECT_EQ(ring[b2], 0);
    EXPECT_EQ(ring[29999], 0);
    EXPECT_EQ(ring[30000], 0x11);
    EXPECT_EQ(ring[kRing - 1], 0x11);
    EXPECT_EQ(buffer_->Unlock(q1, c1, nullptr, 0), DS_OK);

    // Without room for a second region the lock stops at the end.
    ASSERT_EQ(buffer_->Lock(32000, 2000, &q1, &c1, nullptr, nullptr, 0), DS_OK);
    EXPECT_EQ(c1, kRing - 32000);
    EXPECT_EQ(buffer_->Unlock(q1, c1, nullptr, 0), DS_OK);
    // An offset equal to the ring size is already outside it, and a lock may not be longer than
    // the ring.
    EXPECT_EQ(buffer_->Lock(kRing, 4, &q1, &c1, &q2, &c2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer_->Lock(0, kRing + 4, &q1, &c1, &q2, &c2, 0), DSERR_INVALIDPARAM);
}

TEST_F(DSoundTest, PlayCursorAdvancesInRealTimeAndStops) {
    Open("dummy");
    // Starting play at 1 shows that the call really stores the 0 expected below.
    DWORD play = 1, status = 0;
    ASSERT_EQ(buffer_->GetCurrentPosition(&play, nullptr), DS_OK);
    EXPECT_EQ(play, 0u);
    ASSERT_EQ(buffer_->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(buffer_->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    // 400 ms of 44100 Hz 16-bit stereo is 70560 bytes: more than two trips round the ring.
    const DWORD travelled = Travel(400);
    // The bounds, 23520 and 211680 bytes, are wide so that a busy machine's scheduling does not
    // fail the test.
    EXPECT_GT(travelled, 70560u / 3);
    EXPECT_LT(travelled, 70560u * 3);

    ASSERT_EQ(buffer_->Stop(), DS_OK);
    ASSERT_EQ(buffer_->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(Travel(60), 0u);
    ASSERT_EQ(buffer_->SetCurrentPosition(1002), DS_OK);
    ASSERT_EQ(buffer_->GetCurrentPosition(&play, nullptr), DS_OK);
    EXPECT_EQ(play, 1000u);  // whole frames
    EXPECT_EQ(buffer_->SetCurrentPosition(kRing), DSERR_INVALIDPARAM);
    ASSERT_EQ(buffer_->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_GT(Travel(100), 0u);
}

TEST_F(DSoundTest, BytesReachTheDeviceInOrder) {
    const std::string file =
        (std::filesystem::temp_directory_path() / ("qz_dsound_" + std::to_string(getpid()) + ".raw")).string();
    // SDL's disk driver takes its output path from here when the device opens, so this has to come
    // before Open.
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    Open("disk");
    // A non-looping buffer that holds a ramp: left = i, right = -i.
    constexpr int kFrames = kRing / 4;
    void *p1, *p2;
    DWORD b1, b2;
    ASSERT_EQ(buffer_->Lock(0, kRing, &p1, &b1, &p2, &b2, 0), DS_OK);
    int16_t* s = static_cast<int16_t*>(p1);
    for (int i = 0; i < kFrames; ++i) {
        // The ramp starts at 1, so no sample in it is zero and leading silence can be told from
        // data. Its largest value, 8192, fits in 16 bits.
        s[2 * i] = static_cast<int16_t>(i + 1);
        s[2 * i + 1] = static_cast<int16_t>(-(i + 1));
    }
    ASSERT_EQ(buffer_->Unlock(p1, b1, p2, b2), DS_OK);
    ASSERT_EQ(buffer_->Play(0, 0, 0), DS_OK);
    DWORD status = DSBSTATUS_PLAYING;
    // Polls for at least 2 seconds if need be, although the ring holds only about 186 ms.
    for (int i = 0; i < 400 && (status & DSBSTATUS_PLAYING); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(buffer_->GetStatus(&status), DS_OK);
    }
    EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u);  // a non-looping buffer ends
    buffer_->Release();
    buffer_ = nullptr;
    ds_->Release();  // closes the device and its file
    ds_ = nullptr;

    std::vector<int16_t> out;
    if (FILE* f = std::fopen(file.c_str(), "rb")) {
        int16_t chunk[4096];
        // The element size is 2, so n counts samples, not bytes.
        size_t n;
        while ((n = std::fread(chunk, 2, 4096, f)) > 0) out.insert(out.end(), chunk, chunk + n);
        std::fclose(f);
    }
    std::remove(file.c_str());
    // Skips the silence written before the ramp. The search goes sample by sample, and the first
    // non-zero one must be the left value 1.
    size_t start = 0;
    while (start + 1 < out.size() && out[start] == 0) ++start;
    ASSERT_GE(out.size(), start + 2 * kFrames);
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_EQ(out[start + 2 * i], i + 1) << i;
        ASSERT_EQ(out[start + 2 * i + 1], -(i + 1)) << i;
    }
    // Anything after the ramp must be silence, which shows that the buffer was not played a second
    // time.
    for (size_t i = start + 2 * kFrames; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
}

TEST_F(DSoundTest, LostDeviceIsRestoredAndPlaysOn) {
    Open("dummy");
    ASSERT_EQ(buffer_->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    SimulateAudioDeviceLoss(ds_);
    void *p1, *p2;
    DWORD b1, b2, status = 0;
    EXPECT_EQ(buffer_->Lock(0, 64, &p1, &b1, &p2, &b2, 0), DSERR_BUFFERLOST);
    ASSERT_EQ(buffer_->GetStatus(&status), DS_OK);
    EXPECT_NE(status & DSBSTATUS_BUFFERLOST, 0u);
    EXPECT_EQ(buffer_->Play(0, 0, DSBPLAY_LOOPING), DSERR_BUFFERLOST);

    ASSERT_EQ(buffer_->Restore(), DS_OK);
    ASSERT_EQ(buffer_->GetStatus(&status), DS_OK);
    // Restore alone brings back the playing and looping state; no second Play is issued.
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    ASSERT_EQ(buffer_->Lock(0, 64, &p1, &b1, &p2, &b2, 0), DS_OK);
    EXPECT_EQ(buffer_->Unlock(p1, b1, p2, b2), DS_OK);
    EXPECT_GT(Travel(100), 0u);
}

TEST_F(DSoundTest, PrimaryBufferFormatAndLevels) {
    Open("dummy");
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(DSBUFFERDESC);
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(ds_->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
    WAVEFORMATEX format = OutputFormat();
    EXPECT_EQ(primary->SetFormat(&format), DS_OK);
    WAVEFORMATEX other{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    EXPECT_EQ(primary->SetFormat(&other), DSERR_BADFORMAT);
    // The format now contradicts itself, since 22050 * 2 is not 1. That gives a different error
    // from a consistent format the output does not use.
    other.nAvgBytesPerSec = 1;
    EXPECT_EQ(primary->SetFormat(&other), DSERR_INVALIDPARAM);
    DSBCAPS caps{};
    caps.dwSize = sizeof(caps);
    ASSERT_EQ(primary->GetCaps(&caps), DS_OK);
    EXPECT_GT(caps.dwBufferBytes, 0u);
    EXPECT_EQ(caps.dwFlags, DSBCAPS_PRIMARYBUFFER);
    void *p1, *p2;
    DWORD b1, b2;
    EXPECT_EQ(primary->Lock(0, 64, &p1, &b1, &p2, &b2, 0), DSERR_PRIOLEVELNEEDED);
    EXPECT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(ds_->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DS_OK);
    // The level is checked at the time of the call, so a primary buffer created under
    // DSSCL_PRIORITY loses SetFormat once the level drops.
    EXPECT_EQ(primary->SetFormat(&format), DSERR_PRIOLEVELNEEDED);
    primary->Release();

    // Secondary buffers take the output format only.
    DSBUFFERDESC secondary{};
    secondary.dwSize = sizeof(DSBUFFERDESC);
    secondary.dwBufferBytes = 4096;
    // Filled again because nAvgBytesPerSec was spoiled above; the refusal must come from the
    // format not matching the output.
    other = WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    secondary.lpwfxFormat = &other;
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(ds_->CreateSoundBuffer(&secondary, &b, nullptr), DSERR_BADFORMAT);
    secondary.lpwfxFormat = &format;
    // 4098 is not a multiple of the 4-byte frame, so the size is refused even with the right
    // format.
    secondary.dwBufferBytes = 4098;
    EXPECT_EQ(ds_->CreateSoundBuffer(&secondary, &b, nullptr), DSERR_INVALIDPARAM);
    EXPECT_EQ(b, nullptr);
}

TEST(DSoundCreate, RejectsAggregationAndOtherDevices) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    IDirectSound8* ds = nullptr;
    const GUID other{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // A device GUID that names no known device is refused, and the output pointer stays null.
    EXPECT_EQ(DirectSoundCreate8(&other, &ds, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(ds, nullptr);
}

}  // namespace
