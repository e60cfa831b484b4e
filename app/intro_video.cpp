/*
 * Plays the numbered intro movies one after another, each with its own short-lived vzIntroVideo.
 * Open must succeed before Play has anything to run, and Close gives the interfaces back. Play
 * loops on the shared playing flag, which either the key handler or the graph's completion event
 * clears.
 */
#include "app/intro_video.h"

#include "engine/core/file_sources.h"
#include "engine/core/path_resolver.h"
#include "engine/core/window.h"
#include "engine/main/engine.h"
#include "engine/main/ui_draw.h"
#include "engine/render/texture.h"
#include "platform/win32/window_messages.h"

namespace {

// Escape or Enter ends the movie that plays.
class vzSkipHandler : public vzWindowHandler {
public:
    explicit vzSkipHandler(vzIntroVideo* video) : video_(video) { messages.push_back(WM_KEYDOWN); }
    // Play's own PumpMessages call delivers the key, so clearing playing here ends that loop.
    intptr_t Handle(vzWindow*, uint32_t, uintptr_t wParam, intptr_t) override {
        if (wParam == VK_ESCAPE || wParam == VK_RETURN) {
            video_->playing = false;
            video_->completed = false;
        }
        return 0;
    }

private:
    vzIntroVideo* video_;
};

template <class T>
void ReleaseInterface(T*& p) {
    if (p != nullptr) p->Release();
    p = nullptr;
}

}  // namespace

bool vzIntroVideo::Open(const vzString& fileName) {
    // An object opened twice would otherwise lose the first graph's references.
    Close();
    std::string path;
    if (!vzPath::ResolveExisting(std::string(), fileName, &path)) return false;
    void* object = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, &object)) ||
        object == nullptr)
        return false;
    graph = static_cast<IGraphBuilder*>(object);
    const vzString widePath = WideFromNarrow(path.c_str());
    // From here on a failure leaves the interfaces taken so far in their fields, for Close or the
    // destructor to release.
    if (FAILED(graph->RenderFile(widePath.c_str(), nullptr))) return false;
    // QueryInterface adds a reference, so each filled field owns one. The chain below stops at the
    // first failure and the later fields stay null.
    const auto query = [this](REFIID iid, auto*& out) {
        void* p = nullptr;
        if (FAILED(graph->QueryInterface(iid, &p)) || p == nullptr) return false;
        out = static_cast<std::remove_reference_t<decltype(out)>>(p);
        return true;
    };
    if (!query(IID_IMediaControl, control) || !query(IID_IMediaEventEx, event) || !query(IID_IMediaSeeking, seeking) ||
        !query(IID_IVideoWindow, videoWindow) || !query(IID_IBasicVideo, basicVideo) ||
        !query(IID_IBasicAudio, basicAudio))
        return false;
    // Play loops only while this is set and never sets it itself, so playing the movie again needs
    // another Open.
    playing = true;
    completed = true;
    return true;
}

void vzIntroVideo::Play(vzWindow* window) {
    if (window == nullptr || control == nullptr || event == nullptr || videoWindow == nullptr) return;
    videoWindow->put_Owner(reinterpret_cast<OAHWND>(window->handle));
    videoWindow->put_WindowStyle(0x46000000);
    videoWindow->SetWindowPosition(0, 0, window->width, window->height);
    // The window starts black, drawn the way the pictures are: the drawing is ready before the
    // movie's clock runs, and the first pictures are not lost to building it.
    MovieFrame frame;
    // The same pointer goes to every DrawMovieFrame call, and both ways out after this delete it.
    vzTexture* picture = nullptr;
    const uint8_t black[4] = {0, 0, 0, 255};
    DrawMovieFrame(Engine(), black, 1, 1, picture);
    if (FAILED(control->Run())) {
        delete picture;
        return;
    }
    vzSkipHandler skip(this);
    // The handler lives on this stack frame, so it must be removed before the function returns.
    vzWindow::AddHandler(&skip);
    while (playing) {
        window->PumpMessages();
        // A skip during the pump leaves at once, without another picture or wait.
        if (!playing) break;
        if (GetMovieFrame(window->handle, &frame))
            DrawMovieFrame(Engine(), frame.rgba.data(), frame.width, frame.height, picture);
        // The graph posts an event for every new picture, so the wait ends in time to draw it.
        LONG code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        // With no event the call fails after 100 ms and the loop goes round, so keys are still
        // read while the graph is quiet.
        if (SUCCEEDED(event->GetEvent(&code, &p1, &p2, 100))) {
            event->FreeEventParams(code, p1, p2);
            if (code == EC_COMPLETE) {
                playing = false;
                completed = true;
            }
        }
    }
    vzWindow::RemoveHandler(&skip);
    delete picture;
    // After a skip the graph is still running.
    control->Stop();
}

// Every pointer is null afterwards, so the destructor can call this again after an explicit Close.
void vzIntroVideo::Close() {
    ReleaseInterface(basicAudio);
    ReleaseInterface(basicVideo);
    ReleaseInterface(videoWindow);
    ReleaseInterface(seeking);
    ReleaseInterface(event);
    ReleaseInterface(control);
    ReleaseInterface(graph);
}

int PlayIntroMovies(const std::function<void(const vzString& fileName)>& play) {
    int count = 0;
    // The first gap ends the run: with Intro1, Intro2 and Intro4 present, two are played and 2 is
    // returned.
    for (int32_t n = 1;; ++n) {
        vzString fileName;
        FormatString(fileName, "Intro%d.AVI", n);
        if (!FileExists(fileName)) break;
        play(fileName);
        ++count;
    }
    return count;
}

void PlayIntroMovie(const vzString& fileName, vzWindow* window) {
    vzIntroVideo movie;
    if (movie.Open(fileName)) movie.Play(window);
    movie.Close();
}
