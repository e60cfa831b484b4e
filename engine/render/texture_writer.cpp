/*
 * Turns a texture held in memory into ".VZT" bytes and builds such textures from raw pixels.
 * MakeTextureFile supplies level 0, AddTextureLevel then adds the smaller levels in descending
 * order, and the result goes to WriteTextureFile or, by file name, to SaveTextureFile. A level's
 * byte count is the length of its pixel vector and is not worked out from its size.
 */
#include "engine/render/texture_writer.h"

bool WriteTextureFile(vzOutStream& out, const vzTextureFile& texture) {
    const int32_t formatByte = TextureFileFormatByte(texture.format);
    if (formatByte < 0 || texture.levels.empty()) return false;
    out.Write("VZ2", 3);
    out.WriteInt(2);  // kind: texture
    out.WriteInt(1);  // frames
    out.WriteFloat(texture.lodValue);
    out.WriteInt(0);
    out.WriteInt(texture.imageWidth);
    out.WriteInt(texture.imageHeight);
    out.WriteInt(0);
    out.WriteByte(formatByte);
    out.WriteInt(static_cast<int32_t>(texture.levels.size()));
    out.WriteInt(texture.levels[0].width);
    out.WriteInt(texture.levels[0].height);
    for (size_t i = 0; i < texture.levels.size(); ++i) {
        const vzTextureLevel& level = texture.levels[i];
        out.WriteInt(static_cast<int32_t>(level.pixels.size()));
        out.Write(level.pixels.data(), static_cast<int32_t>(level.pixels.size()));
        if (i + 1 < texture.levels.size()) {
            out.WriteInt(texture.levels[i + 1].width);
            out.WriteInt(texture.levels[i + 1].height);
        }
    }
    return true;
}

bool SaveTextureFile(const vzString& fileName, const vzTextureFile& texture) {
    // Repeats the test of WriteTextureFile ahead of time, so that a texture that cannot be stored
    // never gets as far as opening the file.
    if (TextureFileFormatByte(texture.format) < 0 || texture.levels.empty()) return false;
    vzFileWriter writer(fileName);
    if (!writer.IsOpen()) return false;
    return WriteTextureFile(writer, texture);
}

vzTextureFile MakeTextureFile(int32_t format, int32_t width, int32_t height, std::vector<uint8_t> pixels) {
    vzTextureFile t;
    t.format = format;
    t.imageWidth = t.width = width;
    t.imageHeight = t.height = height;
    t.levels.push_back({width, height, std::move(pixels)});
    t.levelCount = 1;
    t.valid = true;
    return t;
}

void AddTextureLevel(vzTextureFile& texture, std::vector<uint8_t> pixels) {
    if (texture.levels.empty()) return;
    // This refers into the vector, which push_back may move, so both sizes are worked out first. A
    // 5 x 1 level is followed by one of 2 x 1.
    const vzTextureLevel& last = texture.levels.back();
    const int32_t w = last.width > 1 ? last.width / 2 : 1;
    const int32_t h = last.height > 1 ? last.height / 2 : 1;
    texture.levels.push_back({w, h, std::move(pixels)});
    texture.levelCount = static_cast<int32_t>(texture.levels.size());
}
