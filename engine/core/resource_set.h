// Resource sets turn a short asset name into a name the file sources can read: the name as
// given, then "<folder>\<name>" over the search folders from the last added to the first.
#pragma once

#include <vector>

#include "engine/core/string.h"

class vzResourceSet {
public:
    vzResourceSet();
    vzResourceSet(const vzString& factoryName, const vzString& kindName);
    virtual ~vzResourceSet() = default;

    void AddFolder(const vzString& folder) { folders.push_back(folder); }

    // The name itself when readable; otherwise the first readable "<folder>\<name>" (from the
    // last folder added), upper case; otherwise empty, logging
    // "<factory>: <kind> ^1<name>^7 not found!" when report is set.
    vzString Find(const vzString& name, bool report) const;

    vzString factoryName;
    vzString kindName;
    std::vector<vzString> folders;
};

// The sets of the engine's asset kinds (their folders are added at the engine's pre-start).
vzResourceSet& TextureResources();  // "TextureFactory" / "Texture"
vzResourceSet& ShaderResources();  // "ShaderFactory" / "Shader"
vzResourceSet& SoundResources();  // "SoundFactory" / "Sound"
vzResourceSet& ModelResources();  // "ResourceFactory" / "Resource"
vzResourceSet& SkinnedMeshResources();  // "ResourceFactory" / "Resource"
