// The T3D reader: the first polygon list of a T3D text file, compiled into one polygon per list,
// each named by the polygon's position in the file. Of a polygon only its vertex lines are used; its
// origin, normal, texture axes and flags are ignored.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ListSink.h"
#include "ModelState.h"

namespace quorvi {

// True when the file begins with the 14 characters "BEGIN POLYLIST" in any letter case, with nothing
// before them; what follows them is not looked at. A file that cannot be opened or read sets LoadFailed
// and gives false.
bool IsValidT3D(const std::string& path, ModelState& state);
// How many of a file's first bytes IsValidT3D looks at: its header's.
inline constexpr size_t kT3DProbeBytes = 14;
// The same check on a file's bytes in memory.
bool IsT3DContent(std::string_view data);

// Loads the file into lists MeshCount + 1 onward, adding to the counters. An error opening or reading
// the file leaves as FileError before anything is touched, so the previous lists stay; a vertex line that
// cannot be read sets LoadFailed and keeps the polygons closed before it.
void LoadModelT3D(const std::string& path, ModelState& state, ListSink& sink);

// The same load on bytes already in memory: the file entry reads the file and comes here.
void LoadModelT3DFromMemory(std::string_view data, ModelState& state, ListSink& sink);

}  // namespace quorvi
