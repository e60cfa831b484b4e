// Movie playback over FFmpeg: movies made with FFmpeg's encoders in a temporary folder are
// rendered, run to their end, stopped and resumed; damaged and hostile files must fail cleanly.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/movie/dshow.h"
#include "platform/movie/movie_decoder.h"
#include "platform/movie/movie_writer.h"
#include "tests/support/temp_folder.h"

namespace {

using Seconds = std::chrono::duration<double>;

// Channel values run from 0 to 255 but are held as int, so they pass straight into EXPECT_NEAR
// without casts.
struct Rgb {
    int r, g, b;
};

// Frame 0 red, the last one blue, green in between.
Rgb ColourOf(int frame, int frames) {
    // The first frame is tested before the last, so a movie of one frame is red, not blue.
    if (frame == 0) return {255, 0, 0};
    if (frame == frames - 1) return {0, 0, 255};
    return {0, 255, 0};
}

// Checks that the buffer is tightly packed RGBA and then samples only the centre pixel: at 32x32
// that is byte (16 * 32 + 16) * 4 = 2112. The codecs are lossy, hence the tolerance of 12 per
// channel, while alpha must be exact. A failed ASSERT leaves only this helper; the calling test
// goes on.
void ExpectColour(const std::vector<uint8_t>& rgba, int width, int height, Rgb want) {
    ASSERT_EQ(rgba.size(), static_cast<size_t>(width) * height * 4);
    const uint8_t* p = &rgba[(static_cast<size_t>(height / 2) * width + width / 2) * 4];
    EXPECT_NEAR(p[0], want.r, 12);
    EXPECT_NEAR(p[1], want.g, 12);
    EXPECT_NEAR(p[2], want.b, 12);
    EXPECT_EQ(p[3], 255);
}

// Widens byte by byte without decoding, so it suits ASCII paths such as the names used here.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The interfaces of one graph, released in reverse order.
struct Graph {
    IGraphBuilder* builder = nullptr;
    IMediaControl* control = nullptr;
    IMediaEventEx* event = nullptr;
    IMediaSeeking* seeking = nullptr;
    IVideoWindow* window = nullptr;
    IBasicVideo* video = nullptr;
    IBasicAudio* audio = nullptr;

    // A constructor cannot use ASSERT, which returns from the function, so a failure is only
    // recorded here and builder must be checked by a test that depends on it.
    Graph() {
        EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&builder)),
                  S_OK);
    }
    ~Graph() { Release(); }
    // Clearing the pointers makes a second call harmless: tests release a graph early to look at
    // the effect, and the destructor then calls this again.
    void Release() {
        // The builder goes last because the other six interfaces were obtained from it.
        IUnknown* all[] = {audio, video, window, seeking, event, control, builder};
        for (IUnknown* u : all)
            if (u) u->Release();
        builder = nullptr;
        control = nullptr;
        event = nullptr;
        seeking = nullptr;
        window = nullptr;
        video = nullptr;
        audio = nullptr;
    }
    HRESULT Render(const std::string& path) { return builder->RenderFile(Wide(path).c_str(), nullptr); }
    // Needs a builder, but not a successful Render. Call it once per graph: each query overwrites
    // its pointer without releasing the old one, so a second call would lose references.
    void QueryAll() {
        ASSERT_EQ(builder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)), S_OK);
        ASSERT_EQ(builder->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&event)), S_OK);
        ASSERT_EQ(builder->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)), S_OK);
        ASSERT_EQ(builder->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)), S_OK);
        ASSERT_EQ(builder->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&video)), S_OK);
        ASSERT_EQ(builder->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio)), S_OK);
    }
    // Waits for EC_COMPLETE the way the intro player does (100 ms per wait).
    bool WaitComplete(double limit) {
        // The deadline is checked only between waits, so the call can run over the limit by about
        // one 100 ms wait.
        const auto end = std::chrono::steady_clock::now() + Seconds(limit);
        while (std::chrono::steady_clock::now() < end) {
            LONG code = 0;
            LONG_PTR a = 0, b = 0;
            // A wait that brings no event simply leads to the next round. Events other than
            // EC_COMPLETE are freed and dropped, so a test cannot look for them after this call.
            if (event->GetEvent(&code, &a, &b, 100) == S_OK) {
                event->FreeEventParams(code, a, b);
                if (code == EC_COMPLETE) return true;
            }
        }
        return false;
    }
};

class MovieTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The 1 overwrites an existing value, so each test starts with the dummy driver even if an
        // earlier one in the same process chose another.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_FALSE(temp_.Path().empty());
    }

    // Makes an AVI whose frame colours follow ColourOf, so a picture can be told apart by colour.
    // A failed write is recorded but the path is still returned, and the test then fails at its
    // own first use of the file.
    std::string Write(const std::string& name, movie::MovieSettings s) {
        const std::string path = folder_ + "/" + name;
        // Copied out so that the picture callback can capture the frame count by value.
        const int frames = s.frames;
        std::string error;
        const bool ok = movie::WriteAviMovie(
            path, s,
            [frames](int i, int w, int h, uint8_t* rgba) {
                const Rgb c = ColourOf(i, frames);
                for (int p = 0; p < w * h; ++p) {
                    rgba[p * 4 + 0] = static_cast<uint8_t>(c.r);
                    rgba[p * 4 + 1] = static_cast<uint8_t>(c.g);
                    rgba[p * 4 + 2] = static_cast<uint8_t>(c.b);
                    rgba[p * 4 + 3] = 255;
                }
            },
            [](int64_t first, int count, int16_t* out) {
                // A sawtooth of 50 samples rising from -10000 to 49 * 400 - 10000 = 9600, well
                // inside 16 bits. Counting from first keeps the wave continuous from one call to
                // the next.
                for (int i = 0; i < count; ++i) out[i] = static_cast<int16_t>(((first + i) % 50) * 400 - 10000);
            },
            &error);
        EXPECT_TRUE(ok) << error;
        return path;
    }

    // The stream is a temporary, closed at the end of its statement, so the bytes are written out
    // before the path is handed back.
    std::string WriteBytes(const std::string& name, const std::string& bytes) {
        const std::string path = folder_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // A file that cannot be opened yields an empty string, not an error.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TempFolder temp_;
    // Must stay below temp_: members are initialised in order of declaration, and this one reads
    // temp_.
    std::string folder_ = temp_.Path();
    WindowRecord owner_{};  // stands for the engine window; frames are taken by its address
};

// One row of the playback table: audioRate is 0 in the rows without sound, and audioDriver becomes
// the value of SDL_AUDIODRIVER.
struct PlayCase {
    const char* name;
    movie::MovieSettings::Codec codec;
    int audioRate;
    const char* audioDriver;
};

// Relies on the default MovieSettings giving ten 32x32 pictures at 25 per second. The row with an
// unknown audio driver must meet the same expectations as the others: lacking a sound device may
// neither stop the pictures nor hold back completion.
TEST_F(MovieTest, RunPlaysEveryPictureInTimeAndPostsCompletion) {
    const PlayCase cases[] = {
        {"mpeg4", movie::MovieSettings::Codec::Mpeg4, 0, "dummy"},
        {"mjpeg", movie::MovieSettings::Codec::Mjpeg, 0, "dummy"},
        {"mpeg4 with sound", movie::MovieSettings::Codec::Mpeg4, 22050, "dummy"},
        {"sound without a device", movie::MovieSettings::Codec::Mpeg4, 22050, "no-such-driver"},
    };
    for (const PlayCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the graph exists, so the driver choice is in place whenever playback opens
        // its sound output.
        setenv("SDL_AUDIODRIVER", c.audioDriver, 1);
        movie::MovieSettings s;
        s.codec = c.codec;
        s.audioRate = c.audioRate;
        const std::string path = Write(std::string(c.name) + ".avi", s);

        Graph g;
        ASSERT_EQ(g.Render(path), S_OK);
        g.QueryAll();
        EXPECT_EQ(g.window->put_Owner(reinterpret_cast<OAHWND>(&owner_)), S_OK);
        EXPECT_EQ(g.window->put_WindowStyle(0x46000000), S_OK);
        EXPECT_EQ(g.window->SetWindowPosition(0, 0, 800, 600), S_OK);
        // Taken before Run, so start-up time counts as well and only playback that is too fast can
        // break the lower bound. The tenth picture is due at 9 * 0.04 = 0.36 s, which leaves some
        // slack above 0.3.
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(g.control->Run(), S_OK);
        ASSERT_TRUE(g.WaitComplete(20.0));
        // Ten pictures at 25 per second take 0.4 s; the graph must not race through them.
        EXPECT_GE(Seconds(std::chrono::steady_clock::now() - start).count(), 0.3);
        LONG code = 0;
        // WaitComplete has already taken the event off the queue, so this shows that completion is
        // remembered apart from it: even a zero timeout succeeds.
        EXPECT_EQ(g.event->WaitForCompletion(0, &code), S_OK);
        EXPECT_EQ(code, EC_COMPLETE);

        MovieFrame f;
        // This is the first fetch, yet count must be 10: it counts pictures presented, not
        // pictures collected. The one handed over is the newest, hence the blue of frame 9.
        ASSERT_TRUE(GetMovieFrame(&owner_, &f));
        EXPECT_EQ(f.count, 10u);
        EXPECT_EQ(f.width, 32);
        EXPECT_EQ(f.height, 32);
        EXPECT_EQ(f.destWidth, 800);
        EXPECT_EQ(f.destHeight, 600);
        EXPECT_EQ(f.style, 0x46000000);
        ExpectColour(f.rgba, f.width, f.height, ColourOf(9, 10));
        EXPECT_FALSE(GetMovieFrame(&owner_, &f));  // nothing newer
        EXPECT_EQ(g.control->Stop(), S_OK);
        // Released by hand, ahead of the destructor, so that the window can be checked once the
        // graph is gone.
        g.Release();
        EXPECT_FALSE(GetMovieFrame(&owner_, &f));  // the movie is gone from the window
    }
}

TEST_F(MovieTest, DecoderGivesPicturesInOrderWithTheirColoursAndTimes) {
    movie::MovieSettings s;
    s.audioRate = 8000;
    // Declared before the decoder and so destroyed after it, which keeps the memory valid for as
    // long as the decoder exists.
    const std::string bytes = Read(Write("a.avi", s));
    movie::MovieDecoder d;
    ASSERT_TRUE(d.OpenMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(d.HasVideo());
    ASSERT_TRUE(d.HasAudio());
    EXPECT_EQ(d.VideoWidth(), 32);
    EXPECT_EQ(d.AudioRate(), 8000);
    // Asks for a format other than the file's 8000 Hz, so that the sound has to be converted and
    // the byte count below can prove it.
    d.SetAudioOutput(44100, 2);
    movie::DecodedFrame f;
    int pictures = 0;
    size_t soundBytes = 0;
    while (d.Next(&f)) {
        if (!f.video) {
            // Sound and pictures come interleaved from the same Next call, so sound is only
            // totalled here. The expected sum is 0.4 * 44100 * 4 = 70560 bytes, give or take 1764,
            // which is 10 ms.
            soundBytes += f.data.size();
            continue;
        }
        // Times follow from the picture's index: picture 3 must start at 0.12 s.
        EXPECT_NEAR(f.time, pictures * 0.04, 1e-6);
        EXPECT_NEAR(f.duration, 0.04, 1e-6);
        if (pictures == 0) ExpectColour(f.data, f.width, f.height, ColourOf(0, 10));
        ++pictures;
    }
    EXPECT_EQ(pictures, 10);
    // 0.4 s of sound, resampled to 44100 Hz stereo 16-bit (the resampler may hold back a little).
    EXPECT_NEAR(static_cast<double>(soundBytes), 0.4 * 44100 * 4, 0.01 * 44100 * 4);
    // Once the end is reached, a further call must keep returning false.
    EXPECT_FALSE(d.Next(&f));
}

// Widths that are not a multiple of the colour converter's block: every pixel up to the right
// edge is converted, and nothing is written past the picture.
TEST_F(MovieTest, DecoderConvertsPicturesOfAnyWidthEdgeToEdge) {
    struct Size {
        int width, height;
    };
    for (const auto codec : {movie::MovieSettings::Codec::Mpeg4, movie::MovieSettings::Codec::Mjpeg}) {
        for (const Size size : {Size{10, 16}, Size{20, 8}, Size{36, 6}, Size{50, 14}}) {
            SCOPED_TRACE(testing::Message() << (codec == movie::MovieSettings::Codec::Mjpeg ? "mjpeg " : "mpeg4 ")
                                            << size.width << "x" << size.height);
            movie::MovieSettings s;
            s.codec = codec;
            s.width = size.width;
            s.height = size.height;
            // With two frames, frame 0 is red and frame 1 blue; only the first is decoded, so red
            // is the one colour to look for.
            s.frames = 2;
            const std::string bytes = Read(Write("w.avi", s));
            movie::MovieDecoder d;
            ASSERT_TRUE(d.OpenMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
            movie::DecodedFrame f;
            ASSERT_TRUE(d.Next(&f));
            ASSERT_TRUE(f.video);
            ASSERT_EQ(f.width, size.width);
            ASSERT_EQ(f.height, size.height);
            ASSERT_EQ(f.data.size(), static_cast<size_t>(size.width) * size.height * 4);
            // Bad pixels are counted and checked once, so that a broken picture gives one failure
            // with a total instead of one for each pixel.
            int wrong = 0;
            // The bounds are wide because the codecs are lossy: red of at least 200, green and
            // blue of at most 60. A column left unconverted at the right edge would fall outside
            // them.
            for (size_t p = 0; p < f.data.size(); p += 4)
                if (f.data[p] < 200 || f.data[p + 1] > 60 || f.data[p + 2] > 60 || f.data[p + 3] != 255) ++wrong;
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST_F(MovieTest, StopHaltsPlaybackAndRunGoesOnFromThere) {
    movie::MovieSettings s;
    s.frames = 50;  // two seconds
    const std::string path = Write("long.avi", s);
    Graph g;
    ASSERT_EQ(g.Render(path), S_OK);
    g.QueryAll();
    ASSERT_EQ(g.window->put_Owner(reinterpret_cast<OAHWND>(&owner_)), S_OK);
    ASSERT_EQ(g.control->Run(), S_OK);
    MovieFrame f;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls until the first picture is shown, so that Stop lands in the middle of the movie; the
    // limit keeps a graph that shows nothing from hanging the test.
    while (!GetMovieFrame(&owner_, &f) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(g.control->Stop(), S_OK);
    // Another picture may have been presented between the last poll and Stop. Fetching again
    // brings the count up to date; a false result only means there was nothing newer.
    GetMovieFrame(&owner_, &f);
    const uint64_t shown = f.count;
    EXPECT_GT(shown, 0u);
    EXPECT_LT(shown, 50u);
    LONG code = 0;
    // Does two jobs: no completion may be reported while stopped, and the 300 ms spent waiting
    // would be time for about seven more pictures if playback had not halted.
    EXPECT_EQ(g.event->WaitForCompletion(300, &code), E_ABORT);
    EXPECT_EQ(code, 0);
    GetMovieFrame(&owner_, &f);
    EXPECT_EQ(f.count, shown);  // nothing presented while stopped

    ASSERT_EQ(g.control->Run(), S_OK);
    ASSERT_TRUE(g.WaitComplete(20.0));
    // The count carries on across Stop and Run, so a restart from the beginning would go beyond 50
    // and a skipped picture would fall short of it.
    ASSERT_TRUE(GetMovieFrame(&owner_, &f));
    EXPECT_EQ(f.count, 50u);  // none lost, none twice
    ExpectColour(f.rgba, f.width, f.height, ColourOf(49, 50));
}

// Little is asserted about the endings themselves: the test passes if every graph is destroyed
// without a crash or a hang.
TEST_F(MovieTest, ReleaseWhilePlayingOrWithoutRunEndsCleanly) {
    movie::MovieSettings s;
    s.frames = 50;
    s.audioRate = 11025;
    const std::string path = Write("b.avi", s);
    {
        // Rendered and queried but not run, so the release has to clean up a graph that never
        // played.
        Graph g;
        ASSERT_EQ(g.Render(path), S_OK);
        g.QueryAll();
    }
    {
        Graph g;
        ASSERT_EQ(g.Render(path), S_OK);
        g.QueryAll();
        ASSERT_EQ(g.control->Run(), S_OK);
        // Long enough to get playback going, yet far short of the two-second movie, so the release
        // comes in the middle of it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }  // the last Release stops and joins the playing thread
    {
        // Pausing and running again before the release covers an ending that follows a change of
        // state.
        Graph g;
        ASSERT_EQ(g.Render(path), S_OK);
        g.QueryAll();
        ASSERT_EQ(g.control->Run(), S_OK);
        ASSERT_EQ(g.control->Pause(), S_OK);
        ASSERT_EQ(g.control->Run(), S_OK);
    }
}

TEST_F(MovieTest, FilesThatCannotBePlayedFailRenderFile) {
    movie::MovieSettings s;
    // good.avi stays in the folder on purpose: the playlist and concat cases point to it, so if
    // one of them were followed there would be a playable movie behind it and Render would
    // succeed.
    const std::string good = Read(Write("good.avi", s));
    std::string garbage(3000, '\0');
    // Computed rather than random, so each run gets the same bytes: i = 1 gives 7919 >> 3 = 989,
    // whose low byte is 0xDD.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919u) >> 3);
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"missing", folder_ + "/Intro9.AVI"},
        {"folder", folder_},
        {"empty", WriteBytes("empty.avi", "")},
        {"garbage", WriteBytes("garbage.avi", garbage)},
        {"header only", WriteBytes("head.avi", good.substr(0, 64))},
        // A playlist that would make the demuxer read other files is not an accepted format.
        {"playlist", WriteBytes("list.avi", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + folder_ +
                                                "/good.avi\n#EXT-X-ENDLIST\n")},
        {"concat list", WriteBytes("concat.avi", "ffconcat version 1.0\nfile '" + folder_ + "/good.avi'\n")},
        {"protocol name", "concat:" + folder_ + "/good.avi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Graph g;
        // Any failure code will do here. The graph must remain usable afterwards: its interfaces
        // can still be queried, Run is refused and Stop succeeds.
        EXPECT_TRUE(FAILED(g.Render(c.path)));
        g.QueryAll();
        EXPECT_EQ(g.control->Run(), VFW_E_WRONG_STATE);
        EXPECT_EQ(g.control->Stop(), S_OK);
    }
    // For a missing file and for a folder the exact code matters, so these two are checked again
    // on their own.
    for (const std::string& path : {folder_ + "/missing.avi", folder_}) {
        Graph g;
        EXPECT_EQ(g.Render(path), HRESULT_FILE_NOT_FOUND);
    }
}

TEST_F(MovieTest, TruncatedMoviesStillComplete) {
    movie::MovieSettings s;
    s.audioRate = 8000;
    const std::string good = Read(Write("good.avi", s));
    // Cuts at a quarter, at half and 100 bytes before the end. Once Render accepts a file,
    // completion must still be posted within the limit.
    for (size_t cut : {good.size() / 4, good.size() / 2, good.size() - 100}) {
        SCOPED_TRACE(cut);
        const std::string path = WriteBytes("cut.avi", good.substr(0, cut));
        Graph g;
        if (FAILED(g.Render(path))) continue;  // refusing it is fine too
        g.QueryAll();
        ASSERT_EQ(g.control->Run(), S_OK);
        EXPECT_TRUE(g.WaitComplete(20.0));
    }
}

TEST_F(MovieTest, ComRules) {
    // Starts non-null, so that the check below can see the failed call clear it; the same is done
    // again before QueryInterface.
    void* p = reinterpret_cast<void*>(1);
    const GUID other = {0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(CoCreateInstance(other, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, &p), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, other, &p), E_NOINTERFACE);
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, nullptr),
              E_POINTER);

    Graph g;
    ASSERT_NE(g.builder, nullptr);
    p = reinterpret_cast<void*>(1);
    EXPECT_EQ(g.builder->QueryInterface(other, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    g.QueryAll();
    // -10000 is accepted and 1 is refused, in keeping with DirectShow's volume scale, which runs
    // from -10000 for silence to 0 for full volume.
    EXPECT_EQ(g.audio->put_Volume(-10000), S_OK);
    EXPECT_EQ(g.audio->put_Volume(1), E_INVALIDARG);
    EXPECT_EQ(g.window->SetWindowPosition(0, 0, -1, 10), E_INVALIDARG);
    LONG code = 7;
    LONG_PTR a = 0, b = 0;
    // Nothing has been played, so the queue is empty and a zero timeout must give up at once with
    // E_ABORT.
    EXPECT_EQ(g.event->GetEvent(&code, &a, &b, 0), E_ABORT);
    EXPECT_EQ(g.event->GetEvent(nullptr, &a, &b, 0), E_POINTER);
    EXPECT_EQ(g.builder->RenderFile(nullptr, nullptr), E_POINTER);
    // One graph renders one file.
    movie::MovieSettings s;
    const std::string path = Write("c.avi", s);
    EXPECT_EQ(g.Render(path), S_OK);
    EXPECT_EQ(g.Render(path), VFW_E_WRONG_STATE);
}

TEST_F(MovieTest, NewestMovieInAWindowWins) {
    movie::MovieSettings s;
    const std::string path = Write("d.avi", s);
    Graph first;
    Graph second;
    ASSERT_EQ(first.Render(path), S_OK);
    ASSERT_EQ(second.Render(path), S_OK);
    first.QueryAll();
    second.QueryAll();
    // The order matters: both graphs name the same window, and the later put_Owner takes it over.
    first.window->put_Owner(reinterpret_cast<OAHWND>(&owner_));
    second.window->put_Owner(reinterpret_cast<OAHWND>(&owner_));
    second.window->SetWindowPosition(1, 2, 3, 4);
    ASSERT_EQ(first.control->Run(), S_OK);
    // The first graph must still play to its end and complete, although its pictures no longer
    // reach the window.
    ASSERT_TRUE(first.WaitComplete(20.0));
    MovieFrame f;
    // False means there is no new picture, but the placement is filled in all the same; the next
    // two lines read the second graph's position from f.
    EXPECT_FALSE(GetMovieFrame(&owner_, &f));  // the second graph owns the window and showed nothing yet
    EXPECT_EQ(f.left, 1);
    EXPECT_EQ(f.destHeight, 4);
    first.Release();  // must not take the window from the second
    ASSERT_EQ(second.control->Run(), S_OK);
    ASSERT_TRUE(second.WaitComplete(20.0));
    ASSERT_TRUE(GetMovieFrame(&owner_, &f));
    // Ten, not twenty: the pictures the first graph played are not counted for the second.
    EXPECT_EQ(f.count, 10u);
    // An owner of 0 detaches the movie, so the window has no frame to give even though the graph
    // still exists.
    second.window->put_Owner(0);
    EXPECT_FALSE(GetMovieFrame(&owner_, &f));
}

}  // namespace
