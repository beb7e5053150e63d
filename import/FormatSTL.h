// The STL reader: triangle meshes stored facet by facet, in binary or as text. A binary file is one mesh
// named after the file; a text holds one mesh per solid, named by the solid, or after the file when the
// solid has no name. Every facet is one polygon of its three corners. The normals the file stores are not
// read: each polygon's normal is computed from its corners, as every reader computes them.
#pragma once

#include <string>
#include <string_view>

#include "ListSink.h"
#include "ModelState.h"

namespace quorvi {

// True when the file is a binary STL, whose size is the 84 bytes of its header and facet count plus 50
// bytes for each facet the count gives (whatever the header's text: it may begin with "solid" too), or an
// STL text, which begins with the word "solid" and has "facet" or "endsolid" in its first page. Only the
// first page and the size are looked at. A file that cannot be opened or read sets LoadFailed and gives
// false.
bool IsValidSTL(const std::string& path, ModelState& state);
// The same check on a whole file in memory.
bool IsSTLContent(std::string_view data);

// Loads the file into lists MeshCount + 1 onward; the counters are added to: VertexCount by three for each
// facet, PolygonCount by one. An error opening or reading the file leaves as FileError before anything is
// touched, so the previous lists stay; problems inside the file set LoadFailed, with the line they are in,
// and keep the facets read before them.
void LoadModelSTL(const std::string& path, ModelState& state, ListSink& sink);

// The same load on bytes already in memory: the file entry reads the file and comes here. A mesh that is
// named after its file takes state.FileName.
void LoadModelSTLFromMemory(std::string_view data, ModelState& state, ListSink& sink);

}  // namespace quorvi
