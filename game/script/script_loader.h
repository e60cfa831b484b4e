// The node factory table and the loading of mission scripts ("Scripts\<name>.vzScript").
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/scene.h"
#include "engine/core/string.h"
#include "game/script/serializer.h"

// Fills the table once (later calls change nothing) and lets the game entity read scripts.
void RegisterNodeFactories();
// Puts a factory into its slot of the table (for the node classes built outside this folder);
// a class id that is not in the table is refused.
bool RegisterNodeFactory(const vzNodeFactory* factory);
// The table in its fixed order; slots of classes without a factory yet are null.
const std::vector<const vzNodeFactory*>& NodeFactories();
// The read-and-drop factories of the classes only the editor makes.
const std::vector<const vzNodeFactory*>& EditorOnlyFactories();
// A reader on the scene with every factory of the table added.
void AddAllFactories(vzSerialReader& reader);

// Reads a script's whole graph into the scene; the roots land in roots. Nothing happens when the
// file does not exist.
void ReadScriptGraph(vzScene* scene, const vzString& path, std::vector<int32_t>& roots);
// Reads only the roots' own fields (the mission list). Everything else the read made is deleted
// again; the caller deletes the roots.
std::vector<int32_t> LoadScriptRoots(vzScene* scene, const vzString& name);
// Reads the whole graph and triggers every root at once, host or not.
std::vector<int32_t> RunScriptFile(vzScene* scene, const vzString& name);
