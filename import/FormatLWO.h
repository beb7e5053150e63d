// The LWO reader: first-generation LightWave objects (IFF forms of type LWOB). It reads the point list,
// the surface names and the polygon list; every surface becomes one polygon list named after it. Surface
// descriptions and every other chunk are skipped, and later LightWave generations are not accepted.
#pragma once

#include <string>
#include <string_view>

#include "ListSink.h"
#include "ModelState.h"

namespace quorvi {

// True when the file is a FORM of type LWOB whose length field, plus the 8 bytes before it, equals the
// file's size. Only the first 12 bytes and the size are looked at. A file shorter than 12 bytes is simply
// not an LWO file. A file that cannot be opened or read sets LoadFailed and gives false.
bool IsValidLWO(const std::string& path, ModelState& state);
// The same check on a whole file in memory.
bool IsLWOContent(std::string_view data);

// Loads the file into lists MeshCount + 1 onward. VertexCount is set to the file's point count; the other
// counters are added to. An error opening or reading the file leaves as FileError before anything is
// touched, so the previous lists stay; problems inside the file set LoadFailed and keep what was read
// before them.
void LoadModelLWO(const std::string& path, ModelState& state, ListSink& sink);

// The same load on bytes already in memory: the file entry reads the file and comes here.
void LoadModelLWOFromMemory(std::string_view data, ModelState& state, ListSink& sink);

}  // namespace quorvi
