// The GLTF reader: version 2 files, as JSON text (.gltf) with their buffers in data URIs or in files
// beside them, or binary (.glb) with a JSON chunk and a binary chunk. The scene's nodes are walked and
// every node with a mesh becomes one polygon list, its positions placed by the node's matrices; triangles,
// strips and fans become triangles, points and lines are drawn as such. Normals are computed per face, as
// for every format. Materials, textures, animations, skins and cameras are not read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ListSink.h"
#include "ModelState.h"

namespace quorvi {

// The content check looks at a file's first page: a binary file by its magic and version, a JSON text
// by its first byte and the asset description's key.
inline constexpr size_t kGLTFProbeBytes = 4096;

// True when the file begins with "glTF" and version 2, or is a JSON object (past blanks and a byte-order
// mark) whose first page holds one of the keys "asset", "accessors", "bufferViews", "buffers", "meshes",
// "nodes" or "scenes". A file that cannot be opened or read sets LoadFailed and
// gives false.
bool IsValidGLTF(const std::string& path, ModelState& state);
// The same check on a whole file in memory.
bool IsGLTFContent(std::string_view data);

// Loads the file into lists MeshCount + 1 onward, one per node of the scene that has a mesh. The counters
// are added to: each list's vertices (its positions) and polygons. Buffers in files are looked for in the
// model's folder and never outside it. An error opening or reading the file leaves as FileError before
// anything is touched; problems inside the file set LoadFailed and keep the lists made before them.
void LoadModelGLTF(const std::string& path, ModelState& state, ListSink& sink);

// The same load on bytes already in memory, whose buffers in files are read from `folder`.
void LoadModelGLTFFromMemoryInFolder(std::string_view data, const std::string& folder, ModelState& state,
                                     ListSink& sink);
// The same on bytes of no file: a buffer in a file fails the load, as there is no folder to look in.
void LoadModelGLTFFromMemory(std::string_view data, ModelState& state, ListSink& sink);

}  // namespace quorvi
