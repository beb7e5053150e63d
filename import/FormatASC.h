// The ASC reader: triangle meshes of the named objects in a 3D Studio ASCII scene file, compiled into
// one triangle list per object. Lights, cameras, materials, smoothing groups, mapping coordinates and
// edge flags are not read; vertices are used as written.
#pragma once

#include <string>
#include <string_view>

#include "ListSink.h"
#include "ModelState.h"

namespace quorvi {

// True when some line of the file begins with "NAMED OBJECT" in any letter case, after its leading
// blanks. The file is read a block at a time and only up to the first such line. A file that cannot be
// opened or read sets LoadFailed and gives false.
bool IsValidASC(const std::string& path, ModelState& state);
// The same check on a file's text in memory; it reads only up to the first such line.
bool IsASCContent(std::string_view data);

// Loads the file into lists MeshCount + 1 onward, adding to the counters. An error opening or reading
// the file leaves as FileError before anything is touched, so the previous lists stay; problems inside
// the file set LoadFailed and keep the objects completed before them.
void LoadModelASC(const std::string& path, ModelState& state, ListSink& sink);

// The same load on text already in memory: the file entry reads the file and comes here.
void LoadModelASCFromMemory(std::string_view data, ModelState& state, ListSink& sink);

}  // namespace quorvi
