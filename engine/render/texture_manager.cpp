/*
 * Finds, loads and shares textures by name, and keeps the DF textures supplied with new pixels.
 * GetTexture tries the DF engine for names with its prefixes, then the cache, then a loader chosen
 * by extension, and falls back to a checkerboard placeholder. A cache entry lists the textures
 * handed out under one name, and a repeated request is answered with a clone of the first of them.
 * Textures leave the cache through HandBackTexture, which drops an entry once its last user is
 * gone. For DF textures, RequestDFUpdates marks the records used by a draw and asks their sources
 * for pixels, and UpdateDFTextures later uploads what is ready.
 */
#include "engine/render/texture_manager.h"

#include <algorithm>
#include <cstring>

#include "engine/core/logger.h"
#include "engine/core/resource_set.h"
#include "engine/render/camera.h"
#include "engine/render/video.h"
#include "platform/dfengine/dfengine.h"

// ---------------------------------------------------------------------------------------------
// Loaders

std::vector<std::unique_ptr<vzTextureLoader>>& TextureLoaders() {
    static auto* loaders = new std::vector<std::unique_ptr<vzTextureLoader>>;
    return *loaders;
}

// May be called more than once: the type check keeps a second VZT loader from being added.
void RegisterTextureLoaders() {
    for (const auto& loader : TextureLoaders()) {
        if (dynamic_cast<vzVZTTextureLoader*>(loader.get()) != nullptr) {
            return;
        }
    }
    TextureLoaders().push_back(std::make_unique<vzVZTTextureLoader>());
}

vzTextureLoader* FindTextureLoader(const vzString& name) {
    auto& loaders = TextureLoaders();
    if (loaders.empty()) {
        return nullptr;
    }
    // Only the name is upper-cased, so a loader must list its extensions in capitals. Loaders are
    // tried in order of registration, and the first match wins.
    const vzString upper = name.Upper();
    for (const auto& loader : loaders) {
        for (const vzString& extension : loader->extensions) {
            if (upper.EndsWith(extension)) {
                return loader.get();
            }
        }
    }
    const vzResourceSet& set = TextureResources();
    LogPrint("%s: %s %s cannot be decoded!", set.factoryName, set.kindName, name);
    return nullptr;
}

vzTexture* vzVZTTextureLoader::Load(const vzString& resolvedName, vzVideo* video) {
    if (video == nullptr) {
        return nullptr;
    }
    // A file that cannot be read yields an invalid description, which CreateTextureFromFile turns
    // into null; GetTexture then uses the placeholder.
    const vzTextureFile file = LoadTextureFile(resolvedName);
    vzTexture* texture = CreateTextureFromFile(*video, file);
    if (texture != nullptr) {
        texture->name = resolvedName;
    }
    return texture;
}

vzTexture* vzPlaceholderLoader::Load(const vzString& resolvedName, vzVideo* video) {
    vzTexture* texture = video != nullptr ? CreatePlaceholderTexture(*video) : nullptr;
    if (texture != nullptr) {
        texture->name = resolvedName;
    }
    return texture;
}

// Creates the texture first, then fills it level by level, either by a straight copy or through a
// conversion. The result is complete or null: a level that fails deletes the texture, which
// nothing else refers to yet.
vzTexture* CreateTextureFromFile(vzVideo& video, const vzTextureFile& file) {
    if (!file.IsValid()) {
        return nullptr;
    }
    vzTextureDesc desc;
    desc.format = file.format;
    desc.kind = kTexture2D;
    // The image size is what the picture was made for and the alloc size is the storage of level
    // 0; the two can differ.
    desc.width = file.imageWidth;
    desc.height = file.imageHeight;
    desc.allocWidth = file.width;
    desc.allocHeight = file.height;
    desc.mipLevels = file.levelCount;
    vzTexture* texture = video.CreateTexture(desc);
    if (texture == nullptr) {
        return nullptr;
    }
    texture->name = file.name;
    texture->SetLODBias(file.lodValue);
    if (file.NeedsClamp()) {
        texture->SetAddressU(3);
        texture->SetAddressV(3);
        texture->SetMipFilter(false);
    }
    // The device may have given another format than the one asked for, so the created texture is
    // queried. RGB data in an X8R8G8B8 texture, for example, has 3 bytes per pixel against 4 and
    // must be converted.
    const bool direct = texture->GetFormat() == file.format;
    for (size_t i = 0; i < file.levels.size(); ++i) {
        const vzTextureLevel& level = file.levels[i];
        if (level.width <= 0 || level.height <= 0) {
            continue;  // the file gave the level no rectangle
        }
        const auto index = static_cast<int32_t>(i);
        const vzIntRect rect{0, 0, level.width, level.height};
        if (!direct) {
            // A level that cannot be converted would leave the texture without its image: the
            // load fails instead, and the manager shows its placeholder.
            const std::vector<uint8_t> pixels = TightTextureLevel(level, file.format);
            if (!texture->UpdateFromMemory(rect, index, pixels.data(),
                                           static_cast<int32_t>(PixelFormatPitch(file.format, level.width)),
                                           file.format)) {
                LogPrintLevel1("%s cannot be converted to the device's texture format", file.name);
                delete texture;
                return nullptr;
            }
            continue;
        }
        // Starts as null so that a texture kind or level that cannot be locked is recognised
        // below.
        void* bits = nullptr;
        int32_t pitch = 0;
        texture->Lock(&bits, &pitch, &rect, index);
        // A pitch shorter than the tight row would cut off the right edge of the image, so it
        // counts as a failure. The level is unlocked before the texture is deleted.
        if (bits == nullptr || static_cast<uint64_t>(pitch) < PixelFormatPitch(file.format, level.width)) {
            if (bits != nullptr) texture->Unlock(index);
            LogPrintLevel1("%s cannot be converted to the device's texture format", file.name);
            delete texture;
            return nullptr;
        }
        CopyTextureLevel(level, file.format, static_cast<uint8_t*>(bits), static_cast<size_t>(pitch));
        texture->Unlock(index);
    }
    return texture;
}

// Makes a 64x64 black and white checkerboard with squares of one pixel, which stands out in a
// scene as a missing texture.
vzTexture* CreatePlaceholderTexture(vzVideo& video) {
    constexpr int32_t kSize = 64;
    vzTextureDesc desc;
    desc.format = kPixelR8G8B8;
    desc.kind = kTexture2D;
    desc.width = desc.height = desc.allocWidth = desc.allocHeight = kSize;
    desc.mipLevels = 1;
    vzTexture* texture = video.CreateTexture(desc);
    if (texture == nullptr) {
        return nullptr;
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(kSize) * kSize * 3, 0);
    for (int32_t r = 0; r < kSize; ++r) {
        for (int32_t c = 0; c < kSize; ++c) {
            // Pixels whose row and column add up to an odd number turn white: row 1, column 2
            // starts at byte (64 + 2) * 3 = 198 and becomes 255, 255, 255, while row 0, column 0
            // stays black.
            if (((r + c) & 1) != 0) {
                std::memset(&pixels[(static_cast<size_t>(r) * kSize + static_cast<size_t>(c)) * 3], 255, 3);
            }
        }
    }
    texture->UpdateFromMemory(vzIntRect{0, 0, kSize, kSize}, 0, pixels.data(), kSize * 3, kPixelR8G8B8);
    return texture;
}

// ---------------------------------------------------------------------------------------------
// The cache

namespace {

// The returned pointer goes into the cache vector, so it must not be kept across a push_back or
// erase. Entries without users are passed over because AddUser needs a first user to clone.
vzTextureCacheEntry* FindEntry(std::vector<vzTextureCacheEntry>& cache, const vzString& name) {
    for (vzTextureCacheEntry& entry : cache) {
        if (entry.name == name && !entry.users.empty()) {
            return &entry;
        }
    }
    return nullptr;
}

vzTexture* AddUser(vzTextureCacheEntry& entry) {
    vzTexture* clone = entry.users.front()->Clone();
    // The base class Clone returns the texture itself. Such a texture is handed out again without
    // a second listing, and a null clone is passed on to the caller.
    if (clone == nullptr || clone == entry.users.front()) {
        return clone;
    }
    clone->name = entry.name;
    entry.users.push_back(clone);
    return clone;
}

// The DF side of GetTexture. False when the DF engine has no such source (or the texture cannot
// be made): the name then goes through the normal look-up. True with the result otherwise.
bool GetDFTexture(vzVideo& video, const vzString& name, bool dynamic, vzTexture** result) {
    IDFEngine* engine = GetDFEngine();
    if (engine == nullptr) {
        return false;
    }
    // Cuts the last four characters, the room of an extension such as ".vzt": "DFS_logo.vzt" asks
    // for "DFS_logo". The caller has matched a four-character prefix, so the subtraction cannot go
    // below zero.
    const std::string sourceName = NarrowFromWide(std::u16string_view(name).substr(0, name.size() - 4));
    IDFSource* source = nullptr;
    if (engine->CreateSource(sourceName.c_str(), &source) < 0 || source == nullptr) {
        return false;
    }
    // From here the record holds the source and its destructor hands it back, so the failure paths
    // below delete the record and do not release the source themselves.
    auto* record = new vzDFTexture(&video, name, source);
    vzDFTexture* earlier = nullptr;
    // Looks for a DF texture already made under this name. The new one then clones its texture and
    // takes over its format, but keeps a source of its own. The new record is not in the list yet,
    // so it cannot find itself.
    for (vzDFTexture* other : DFTextures()) {
        if (other->name == name && other->texture != nullptr) {
            earlier = other;
            break;
        }
    }
    if (earlier != nullptr) {
        record->format = earlier->format;
        record->texture = earlier->texture->Clone();
    } else {
        DFSourceInfo info;
        source->GetInfo(&info);
        if (info.format == 0 || info.format == 2) {
            record->format = kPixelR8G8B8;
        } else if (info.format == 1 || info.format == 3) {
            record->format = kPixelA8R8G8B8;
        } else {
            // An unknown format returns true with a null result, so GetTexture returns null and
            // tries neither the normal look-up nor the placeholder.
            LogPrint("Unknown DF format %d", info.format);
            delete record;
            *result = nullptr;
            return true;
        }
        vzTextureDesc desc;
        desc.format = record->format;
        desc.kind = kTexture2D;
        desc.width = desc.allocWidth = info.width;
        desc.height = desc.allocHeight = info.height;
        desc.mipLevels = 1;
        desc.dynamic = dynamic ? 1 : 0;
        record->texture = video.CreateTexture(desc);
        if (record->texture != nullptr) {
            record->texture->name = name;
            // The first pixels go in at once, without waiting for a request; Upload does nothing
            // if the source has none yet.
            record->Upload(info.pixels);
        }
    }
    // A clone that is the earlier texture itself counts as a failure, because a texture has room
    // for only one dfRecord and deletes it when destroyed.
    if (record->texture == nullptr || record->texture == (earlier != nullptr ? earlier->texture : nullptr)) {
        record->texture = nullptr;
        delete record;
        return false;
    }
    // The texture now owns the record. Both are registered only after everything that can fail has
    // succeeded.
    record->texture->dfRecord = record;
    DFTextures().push_back(record);
    // A DF texture gets a cache entry of its own with one user, even if an entry of the same name
    // exists.
    video.textureCache.push_back(vzTextureCacheEntry{name, {record->texture}});
    *result = record->texture;
    return true;
}

}  // namespace

vzTexture* vzVideo::GetTexture(const vzString& name) {
    const vzString upper = name.Upper();
    if (upper.StartsWith(u"DFS_") || upper.StartsWith(u"DFD_")) {
        vzTexture* texture = nullptr;
        if (GetDFTexture(*this, name, upper.StartsWith(u"DFD_"), &texture)) {
            return texture;
        }
    }
    // The cache key is the resolved name, so different spellings that resolve to the same file
    // share one entry.
    const vzString resolved = TextureResources().Find(name, true);
    if (!resolved.empty()) {
        if (vzTextureCacheEntry* entry = FindEntry(textureCache, resolved)) {
            return AddUser(*entry);
        }
        vzTexture* master = nullptr;
        if (vzTextureLoader* loader = FindTextureLoader(name)) {
            master = loader->Load(resolved, this);
        }
        // The placeholder is cached under the resolved name like a real texture, so later requests
        // clone it instead of trying the failed load again.
        if (master == nullptr) {
            master = vzPlaceholderLoader().Load(resolved, this);
        }
        if (master == nullptr) {
            return nullptr;
        }
        master->name = resolved;
        textureCache.push_back(vzTextureCacheEntry{resolved, {master}});
        return master;
    }
    // The name resolved to nothing, but an earlier request may have cached a placeholder under the
    // raw name.
    if (vzTextureCacheEntry* entry = FindEntry(textureCache, name)) {
        return AddUser(*entry);
    }
    vzTexture* placeholder = vzPlaceholderLoader().Load(name, this);
    if (placeholder != nullptr) {
        textureCache.push_back(vzTextureCacheEntry{name, {placeholder}});
    }
    return placeholder;
}

// Only takes the texture out of the cache and does not delete it. Removing the first user is fine
// while others remain: the next one becomes the source for clones. When the last is gone, the next
// request for the name loads it anew.
void vzVideo::HandBackTexture(vzTexture* texture) {
    for (vzTextureCacheEntry& entry : textureCache) {
        entry.users.erase(std::remove(entry.users.begin(), entry.users.end(), texture), entry.users.end());
    }
    textureCache.erase(std::remove_if(textureCache.begin(), textureCache.end(),
                                      [](const vzTextureCacheEntry& entry) { return entry.users.empty(); }),
                       textureCache.end());
}

// ---------------------------------------------------------------------------------------------
// DF updates

void vzVideo::UpdateDFTextures() {
    // Works on a copy, so the loop stays valid if the global list changes during a refresh.
    const std::vector<vzDFTexture*> records = DFTextures();
    for (vzDFTexture* record : records) {
        // A refresh deletes nothing, but stay safe should a record have gone meanwhile.
        const auto& live = DFTextures();
        if (std::find(live.begin(), live.end(), record) != live.end()) {
            record->Refresh(false);
        }
    }
}

// Serves the records in drawDFTextures. With a camera the drawn box is projected to the screen,
// and draws that are too small ask for nothing; without one the request goes out with its default
// values.
void vzVideo::RequestDFUpdates() {
    if (drawDFTextures.empty()) {
        return;
    }
    DFUpdateRequest request;
    vzRect rect;
    if (drawCamera != nullptr) {
        const float vw = static_cast<float>(viewportWidth);
        const float vh = static_cast<float>(viewportHeight);
        if (vw <= 0.0f || vh <= 0.0f) {
            return;
        }
        // drawBounds holds the minimum corner in 0 to 2 and the maximum in 3 to 5. An x range of
        // 10 to 30 gives centre 20 and half extent 10.
        vzBox box;
        box.centre = vzVec3{(drawBounds[0] + drawBounds[3]) * 0.5f, (drawBounds[1] + drawBounds[4]) * 0.5f,
                            (drawBounds[2] + drawBounds[5]) * 0.5f};
        box.halfExtents = vzVec3{(drawBounds[3] - drawBounds[0]) * 0.5f, (drawBounds[4] - drawBounds[1]) * 0.5f,
                                 (drawBounds[5] - drawBounds[2]) * 0.5f};
        rect = drawCamera->ScreenRectOfBox(box);
        // An inverted rectangle covers nothing (two negative extents must not make an area).
        const float w = std::clamp(rect.right - rect.left, 0.0f, vw);
        const float h = std::clamp(rect.bottom - rect.top, 0.0f, vh);
        const float area = w * h;
        // The limit is a thousandth of the viewport: at 1280x720 that is 921.6 pixels, so 30x30 is
        // too small and 31x30 passes. The negated form also rejects NaN. Returning before
        // lastFrame is touched leaves a larger draw in the same frame free to make the request.
        if (!(area / (vw * vh) > 0.001f)) {
            return;
        }
        // The area was limited to the viewport, while the edges are passed on as projected and may
        // lie outside it.
        request = DFUpdateRequest{area, rect.left, rect.top, rect.right, rect.bottom};
    }
    const int32_t frame = DFFrameNumber();
    const std::vector<vzDFTexture*> records = drawDFTextures;
    for (vzDFTexture* record : records) {
        // A texture used by several draws in a frame is requested once, with the rectangle of the
        // first draw that gets here. Since lastFrame starts at 0, a new record asks for nothing
        // while the frame number is still 0.
        if (record->lastFrame == frame) {
            continue;
        }
        record->lastFrame = frame;
        if (record->source != nullptr) {
            record->source->RequestUpdate(0, request);
        }
        // Tells Refresh to look for new pixels at the next UpdateDFTextures; without this mark it
        // returns at once.
        record->dirty = 1;
        // The rectangle is only filled in when there is a camera, so the debug drawing needs one
        // too.
        if (drawCamera != nullptr && DFDebug() && DFDebugDrawer() != nullptr) {
            DFDebugDrawer()(this, rect, record->debugColour);
        }
    }
}
