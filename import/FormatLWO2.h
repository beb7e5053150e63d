// The LWO2 reader: second-generation LightWave objects (IFF forms of type LWO2). It reads the layers with
// their points, the polygon lists of faces and patches (a patch is drawn as its cage), the tag names and
// which surface each polygon has; every surface becomes one polygon list named after it. Surface
// descriptions, vertex maps, images, envelopes and every other chunk are skipped.
#pragma once

#include <string>
#include <string_view>

#include "ListSink.h"
#include "ModelState.h"

namespace quorvi {

// True when the file is a FORM of type LWO2 whose length field, plus the 8 bytes before it, equals the
// file's size. Only the first 12 bytes and the size are looked at. A file shorter than 12 bytes is simply
// not an LWO2 file. A file that cannot be opened or read sets LoadFailed and gives false.
bool IsValidLWO2(const std::string& path, ModelState& state);
// The same check on a whole file in memory.
bool IsLWO2Content(std::string_view data);

// Loads the file into lists MeshCount + 1 onward. VertexCount is set to the points of all layers; the
// other counters are added to. An error opening or reading the file leaves as FileError before anything
// is touched, so the previous lists stay; problems inside the file set LoadFailed with their reason and
// place and keep what was read before them.
void LoadModelLWO2(const std::string& path, ModelState& state, ListSink& sink);

// The same load on bytes already in memory: the file entry reads the file and comes here.
void LoadModelLWO2FromMemory(std::string_view data, ModelState& state, ListSink& sink);

}  // namespace quorvi
