// vzIntroVideo: plays one intro movie in the game window through the DirectShow graph
// (platform/movie). Escape or Enter skips it.
#pragma once

#include <functional>

#include "engine/core/string.h"
#include "platform/movie/dshow.h"

class vzWindow;

class vzIntroVideo {
public:
    vzIntroVideo() = default;
    ~vzIntroVideo() { Close(); }
    vzIntroVideo(const vzIntroVideo&) = delete;
    vzIntroVideo& operator=(const vzIntroVideo&) = delete;

    // Builds the graph for the file and takes its interfaces; false on any failure.
    bool Open(const vzString& fileName);
    // Blocks until the movie has played out or was skipped.
    void Play(vzWindow* window);
    // Releases the interfaces (each only when held).
    void Close();

    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    IMediaEventEx* event = nullptr;
    IMediaSeeking* seeking = nullptr;
    IVideoWindow* videoWindow = nullptr;
    IBasicVideo* basicVideo = nullptr;
    IBasicAudio* basicAudio = nullptr;
    bool playing = false;
    bool completed = false;
};

// "Intro%d.AVI" for n = 1, 2, ... while the file exists; each is handed to play. Returns how
// many there were.
int PlayIntroMovies(const std::function<void(const vzString& fileName)>& play);
// Opens, plays in the window and closes one movie (skipped when it cannot be opened).
void PlayIntroMovie(const vzString& fileName, vzWindow* window);
