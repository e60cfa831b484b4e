/*
 * Keeps the tree of volume groups consistent and turns sound names into sounds or one-shots. A
 * name is resolved to a file, a loader chosen by the file's ending makes the source, and the
 * source's format is checked before the device's virtual methods get the descriptor. A name that
 * fails becomes silence in LoadSound but is dropped by the one-shots. Loaders must be registered
 * before names can resolve, since the loader list and the device pointer are process-wide state.
 */
#include "engine/audio/audio.h"

#include <algorithm>
#include <cstring>

#include "engine/core/logger.h"
#include "engine/core/resource_set.h"

// ---------------------------------------------------------------------------------------------
// Volume nodes

vzSoundVolume::~vzSoundVolume() {
    // Erases directly instead of calling Remove, which would call SetVolume, pure virtual by the
    // time this base destructor runs.
    if (parent) {
        auto& list = parent->children;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

vzSoundGroup::~vzSoundGroup() {
    // Clearing the pointer keeps a child that outlives the group from reaching into a dead list.
    for (vzSoundVolume* child : children) child->parent = nullptr;
}

void vzSoundGroup::SetVolume(float v) {
    volume = v;
    // The new volume is stored first because children read it through GetVolume; child groups pass
    // the call down. Own 0.5 under a parent at 0.8 gives 0.4.
    for (vzSoundVolume* child : children) child->SetVolume(child->volume);
}

float vzSoundGroup::GetVolume() const { return parent ? volume * parent->GetVolume() : volume; }

void vzSoundGroup::Add(vzSoundVolume* node) {
    if (!node) return;
    // Leaving the old group first keeps a node in one list only; adding it again to the same group
    // moves it to the end.
    if (node->parent) node->parent->Remove(node);
    children.push_back(node);
    node->parent = this;
    node->SetVolume(node->volume);
}

void vzSoundGroup::Remove(vzSoundVolume* node) {
    if (!node) return;
    auto it = std::find(children.begin(), children.end(), node);
    if (it == children.end()) return;
    children.erase(it);
    node->parent = nullptr;
    node->SetVolume(node->volume);
}

// ---------------------------------------------------------------------------------------------
// Sources

namespace {
// Bounds of what the mixer takes: up to 384 kHz, at most 4 bytes per frame.
constexpr uint32_t kMaxSampleRate = 384000;
constexpr uint32_t kMaxBytesPerSecond = kMaxSampleRate * 4;
}  // namespace

bool vzSoundSource::IsPlayable() const {
    if (formatTag != 1) return false;
    if (channels != 1 && channels != 2) return false;
    if (bitsPerSample != 8 && bitsPerSample != 16) return false;
    // 16-bit stereo gives 2 x 16 / 8 = 4 bytes, 8-bit mono 1; the data must hold at least one such
    // frame.
    const uint32_t frameSize = channels * bitsPerSample / 8u;
    if (sampleRate == 0 || sampleRate > kMaxSampleRate) return false;
    if (bytesPerSecond < frameSize || bytesPerSecond > kMaxBytesPerSecond) return false;
    return dataSize >= frameSize;
}

vzSilentSource::vzSilentSource() {
    formatTag = 1;
    channels = 1;
    sampleRate = 22050;
    bytesPerSecond = 44100;
    blockAlign = 2;
    bitsPerSample = 16;
    dataSize = 44100;
}

int32_t vzSilentSource::Read(void* buffer, int32_t n) {
    // A negative count would turn into a huge size_t in the memset.
    if (n <= 0) return 0;
    std::memset(buffer, 0, static_cast<size_t>(n));
    return n;
}

vzSoundDesc::~vzSoundDesc() {
    if (streamed != 1) delete source;
}

// ---------------------------------------------------------------------------------------------
// Loaders

std::vector<std::unique_ptr<vzSoundLoader>>& SoundLoaders() {
    // Never deleted, so the loaders stay valid while other statics are destroyed at exit.
    static auto* loaders = new std::vector<std::unique_ptr<vzSoundLoader>>;
    return *loaders;
}

vzSoundLoader* FindLoader(const vzString& name) {
    auto& loaders = SoundLoaders();
    if (loaders.empty()) return nullptr;
    const vzString upper = name.Upper();
    for (const auto& loader : loaders)
        for (const vzString& extension : loader->extensions)
            if (upper.EndsWith(extension)) return loader.get();
    const vzResourceSet& set = SoundResources();
    LogPrint("%s: %s %s cannot be decoded!", set.factoryName, set.kindName, name);
    return nullptr;
}

bool ResolveSound(const vzString& name, vzSoundDesc& desc) {
    // Overwrites the descriptor's name even on failure, leaving it empty.
    desc.name = SoundResources().Find(name, true);
    if (desc.name.empty()) return false;
    vzSoundLoader* loader = FindLoader(desc.name);
    if (!loader) return false;
    desc.source = loader->Create(desc);
    return desc.source != nullptr;
}

// ---------------------------------------------------------------------------------------------
// The device's conveniences

namespace {
// A source that resolved but cannot be played counts as a failed load.
bool ResolvePlayable(const vzString& name, vzSoundDesc& desc) {
    if (!ResolveSound(name, desc)) return false;
    if (desc.source->IsPlayable()) return true;
    // Deleted by hand because the descriptor's destructor skips the source when streamed is 1.
    delete desc.source;
    desc.source = nullptr;
    return false;
}
}  // namespace

vzSound* vzAudio::LoadSound(const vzString& name, bool is3D, bool streamed, bool third) {
    vzSoundDesc desc;
    desc.is3D = is3D ? 1 : 0;
    desc.streamed = streamed ? 1 : 0;
    desc.third = third ? 1 : 0;
    if (!ResolvePlayable(name, desc)) {
        desc.name = u"Default";
        // Back to 0 so that the descriptor deletes the silent source, even if streaming was asked
        // for.
        desc.streamed = 0;
        desc.third = 0;
        desc.source = new vzSilentSource;
        desc.source->name = desc.name;
    }
    return CreateSound(desc);
}

void vzAudio::PlaySound2D(const vzString& name, float volume, vzSoundOwner* owner) {
    // Written as a negation so that NaN is turned away too.
    if (!(volume > 0.0f)) return;
    vzSoundDesc desc;
    if (!ResolvePlayable(name, desc)) return;
    desc.streamed = 1;
    Play2D(desc, volume, owner);
}

void vzAudio::PlaySound3D(const vzString& name, const vzVec3& position, float minDistance, float maxDistance,
                          float volume, vzSoundOwner* owner) {
    if (!(volume > 0.0f)) return;
    vzSoundDesc desc;
    desc.is3D = 1;
    if (!ResolvePlayable(name, desc)) return;
    // From here the source is the device's to release; the local descriptor leaves it alone.
    desc.streamed = 1;
    Play3D(desc, position, minDistance, maxDistance, volume, owner);
}

namespace {
vzAudio* g_audio = nullptr;
}  // namespace

vzAudio* Audio() { return g_audio; }

// Only swaps the pointer; the previous device is not deleted.
void SetAudio(vzAudio* audio) { g_audio = audio; }
