// The 3DS reader: triangle meshes of the named objects in a binary 3D Studio chunk file, compiled
// into one triangle list per object. Materials, lights, cameras, texture coordinates, smoothing
// groups and animation are skipped; vertices are used as stored.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ListSink.h"
#include "ModelState.h"

namespace quorvi {

// True when the file begins with the main-chunk id (bytes 4D 4D). A file shorter than two bytes is
// simply not a 3DS file. A file that cannot be opened or read sets LoadFailed and gives false.
bool IsValid3DS(const std::string& path, ModelState& state);
// How many of a file's first bytes IsValid3DS looks at.
inline constexpr size_t k3DSProbeBytes = 2;
// The same check on a file's bytes in memory.
bool Is3DSContent(std::string_view data);

// Loads the file into lists MeshCount + 1 onward, adding to the counters. An error opening or reading
// the file leaves as FileError before anything is touched, so the previous lists stay; problems inside
// the file set LoadFailed and keep what was read before them.
void LoadModel3DS(const std::string& path, ModelState& state, ListSink& sink);

// The same load on bytes already in memory: the file entry reads the file and comes here.
void LoadModel3DSFromMemory(std::string_view data, ModelState& state, ListSink& sink);

}  // namespace quorvi
