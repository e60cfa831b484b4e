/*
 * Looks up asset files by probing a name directly and then under a set's search folders, and hands
 * out shared sets for the different asset kinds. Each accessor builds its set on the first call
 * and never frees it, so the returned reference, and the folders added through it, last until the
 * process ends.
 */
#include "engine/core/resource_set.h"

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"

vzResourceSet::vzResourceSet() : factoryName(u"ResourceFactory"), kindName(u"Resource") {}

vzResourceSet::vzResourceSet(const vzString& factory, const vzString& kind) : factoryName(factory), kindName(kind) {}

vzString vzResourceSet::Find(const vzString& name, bool report) const {
    if (FileReadable(name)) return name;
    // Later folders win: with A added before B, B\X is probed before A\X.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        vzString candidate = Format("%s\\%s", *it, name);
        if (FileReadable(candidate)) {
            candidate.ToUpper();
            return candidate;
        }
    }
    if (report) LogPrint("%s: %s ^1%s^7 not found!", factoryName, kindName, name);
    return vzString();
}

vzResourceSet& TextureResources() {
    static vzResourceSet* set = new vzResourceSet(u"TextureFactory", u"Texture");
    return *set;
}

vzResourceSet& ShaderResources() {
    static vzResourceSet* set = new vzResourceSet(u"ShaderFactory", u"Shader");
    return *set;
}

vzResourceSet& SoundResources() {
    static vzResourceSet* set = new vzResourceSet(u"SoundFactory", u"Sound");
    return *set;
}

vzResourceSet& ModelResources() {
    static vzResourceSet* set = new vzResourceSet();
    return *set;
}

vzResourceSet& SkinnedMeshResources() {
    static vzResourceSet* set = new vzResourceSet();
    return *set;
}
