// The PLY reader: polygon files in text or in binary of either byte order. The vertex element's x, y and z
// and the face element's lists of vertex indices make one mesh, named after the file, each face a polygon
// of its own with a normal computed from its corners. Every other element and property (stored normals,
// colours, edges, materials) is read past. A file of vertices and no faces is drawn as points.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ListSink.h"
#include "ModelState.h"

namespace quorvi {

// The probe looks at the first page of a file: it must begin with "ply" and a line end, and hold a
// format line in that page.
inline constexpr size_t kPLYProbeBytes = size_t{1} << 12;

// True when the file's first kPLYProbeBytes bytes pass IsPLYContent. A file that cannot be opened or
// read sets LoadFailed and gives false.
bool IsValidPLY(const std::string& path, ModelState& state);
// The same check on a whole file in memory: it looks at its first kPLYProbeBytes bytes only.
bool IsPLYContent(std::string_view data);

// Loads the file into list MeshCount + 1, adding to the counters: VertexCount by the vertices read,
// PolygonCount by the faces. An error opening or reading the file leaves as FileError before anything is
// touched, so the previous lists stay; a header that cannot be read, a body that ends early, a value that
// is no number and a face naming a vertex past the vertex count set LoadFailed with the place, and what
// was read before is still compiled.
void LoadModelPLY(const std::string& path, ModelState& state, ListSink& sink);

// The same load on bytes already in memory: the file entry reads the file and comes here. The mesh is
// named after state.FileName, or "Mesh" when it is empty.
void LoadModelPLYFromMemory(std::string_view data, ModelState& state, ListSink& sink);

}  // namespace quorvi
