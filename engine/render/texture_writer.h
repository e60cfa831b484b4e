// Writes ".VZT" texture files (layout in texture_file.h) for the tools and tests.
#pragma once

#include "engine/core/stream.h"
#include "engine/render/texture_file.h"

// Writes the texture as it is: header, then each level's byte count and bytes, with the next
// level's size after every level but the last. False (nothing written) when the format cannot be
// stored in a ".VZT" file or there are no levels.
bool WriteTextureFile(vzOutStream& out, const vzTextureFile& texture);
// Writes the file by name (vzFileWriter); false when it cannot be created.
bool SaveTextureFile(const vzString& fileName, const vzTextureFile& texture);

// A texture of one level from raw pixels in the file layout of the format (image size = size).
vzTextureFile MakeTextureFile(int32_t format, int32_t width, int32_t height, std::vector<uint8_t> pixels);
// Appends the next mip level (half the size of the last one, at least 1) from its pixels.
void AddTextureLevel(vzTextureFile& texture, std::vector<uint8_t> pixels);
