// The texture manager of the video driver: texture loaders by file extension, the ".VZT" loader,
// and the 64 x 64 placeholder that stands in for an image that cannot be found or read.
// vzVideo::GetTexture (video.h) hands out textures by name through the texture resource set
// ("Textures", then "Menu") and keeps one cache entry per file, whose users share one device
// texture (a 2D texture hands itself back to its entry when deleted). The 64 x 64 checkerboard
// stands in for missing, damaged or unconvertible files.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/string.h"
#include "engine/render/texture.h"
#include "engine/render/texture_file.h"

class vzVideo;

class vzTextureLoader {
public:
    virtual ~vzTextureLoader() = default;
    // The texture of a resolved file name, or null when the file cannot be read.
    virtual vzTexture* Load(const vzString& resolvedName, vzVideo* video) = 0;

    // Upper-case extensions with their dot (".VZT").
    std::vector<vzString> extensions;
};

// ".VZT" files.
class vzVZTTextureLoader : public vzTextureLoader {
public:
    vzVZTTextureLoader() { extensions.push_back(u".VZT"); }
    vzTexture* Load(const vzString& resolvedName, vzVideo* video) override;
};

// Makes the placeholder whatever the name (its one extension is empty); never registered.
class vzPlaceholderLoader : public vzTextureLoader {
public:
    vzPlaceholderLoader() { extensions.push_back(vzString()); }
    vzTexture* Load(const vzString& resolvedName, vzVideo* video) override;
};

// The loaders of the texture resource set, in registration order.
std::vector<std::unique_ptr<vzTextureLoader>>& TextureLoaders();
// Registers the ".VZT" loader once.
void RegisterTextureLoaders();
// The first loader with an extension the upper-cased name ends with. Null at once without
// loaders; otherwise logs "TextureFactory: Texture <name> cannot be decoded!" when none fits.
vzTextureLoader* FindTextureLoader(const vzString& name);

// A 2D texture of the file's content: image size, level-0 size and levels from the file, its LOD
// bias, clamp and no mip filter for a level 0 that is not a power of two. Each level is copied
// straight into the locked level when the device took the file's format, else converted. Null
// when the file is empty or the driver cannot make the texture.
vzTexture* CreateTextureFromFile(vzVideo& video, const vzTextureFile& file);

// A 64 x 64 24-bit texture, one level: texel (row r, column c) white when r + c is odd, black
// when even. Null when the driver cannot make it.
vzTexture* CreatePlaceholderTexture(vzVideo& video);
