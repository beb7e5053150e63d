// The DXF reader: the 3D faces, plain polylines and polyface meshes of the entities section of an ASCII
// DXF drawing, compiled into one list per run of consecutive polygons on the same layer, one polygon per
// face, polyline or face record. Every other entity is skipped, but its coordinates still widen the
// bounds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ListSink.h"
#include "ModelState.h"

namespace quorvi {

// True when the first 255 bytes (up to a NUL byte), with their spaces removed and in upper case, hold a
// 0 line followed by a SECTION line, with CR LF or bare LF line ends. A file that cannot be opened or read
// sets LoadFailed and gives false.
bool IsValidDXF(const std::string& path, ModelState& state);
// How many of a file's first bytes IsValidDXF looks at.
inline constexpr size_t kDXFProbeBytes = 255;
// The same check on a file's bytes in memory.
bool IsDXFContent(std::string_view data);

// Loads the file into lists MeshCount + 1 onward, adding to the counters. An error opening or reading
// the file leaves as FileError before anything is touched, so the previous lists stay; problems inside
// the file set LoadFailed and keep what was read before them.
void LoadModelDXF(const std::string& path, ModelState& state, ListSink& sink);

// The same load on bytes already in memory: the file entry reads the file and comes here.
void LoadModelDXFFromMemory(std::string_view data, ModelState& state, ListSink& sink);

}  // namespace quorvi
