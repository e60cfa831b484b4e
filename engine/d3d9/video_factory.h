// Making the engine's video driver. Code that only draws sees vzVideo (engine/render/video.h);
// the one place that starts the engine makes the driver here.
#pragma once

#include "engine/render/video.h"

// The engine's one video driver (a D3D9Video).
vzVideo* CreateVideo();
