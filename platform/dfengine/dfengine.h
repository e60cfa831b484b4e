// The outside DF engine: a component that provides textures drawn by itself ("DFS_"/"DFD_"
// names) and is ticked with the frame. No such engine exists on this platform: CreateDFEngine
// gives an engine that accepts every call and provides no texture, so the engine's code paths
// that talk to it run unchanged. Tests may implement the interface themselves.
#pragma once

#include <cstdint>

// What a source tells about its pixels.
struct DFSourceInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t reserved0 = 0;
    int32_t reserved1 = 0;
    // 0 or 2: 24-bit RGB; 1 or 3: 32-bit ARGB.
    int32_t format = 0;
    const void* pixels = nullptr;
    // Nonzero when pixels are available.
    int32_t ready = 0;
};

// A request for new pixels: the area the texture covers on screen (pixels) and its screen
// rectangle.
struct DFUpdateRequest {
    float area = 0.0f;
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

class IDFSource {
public:
    virtual void RequestUpdate(int32_t flags, const DFUpdateRequest& request) = 0;
    virtual void GetInfo(DFSourceInfo* info) = 0;

protected:
    virtual ~IDFSource() = default;
};

class IDFEngine {
public:
    // Started once with a number and the data folder ("<program folder>\Misc\DF").
    virtual void Init(uint32_t number, const char* dataFolder) = 0;
    // Once a frame with the frame time in seconds.
    virtual void Tick(float frameTime) = 0;
    // Called with 0 before release at exit.
    virtual void Shutdown(int32_t code) = 0;
    // The loading screen's two calls when a level has finished loading.
    virtual void LevelLoaded(int32_t code, float value) = 0;
    virtual void EnterZone(const char* zoneName) = 0;
    // 0 or more on success (source set); negative when the engine has no such source.
    virtual int32_t CreateSource(const char* name, IDFSource** source) = 0;
    virtual void ReleaseSource(IDFSource* source) = 0;
    virtual void Release() = 0;

protected:
    virtual ~IDFEngine() = default;
};

// The engine object, or null when none can be made.
IDFEngine* CreateDFEngine();
