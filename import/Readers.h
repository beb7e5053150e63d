// One entry for every reader: the load step and the tools pick the reader by format code.
#pragma once

#include <string>
#include <string_view>

#include "FileReading.h"
#include "ListSink.h"
#include "ModelState.h"
#include "ModelTypes.h"

namespace quorvi {

// Runs the load entry of format `type` on the file at `path`; other codes load nothing. An error
// opening or reading the file leaves as FileError, before any list is touched. A file that no longer
// passes its format's content check (the one the probe makes) deletes the lists, loads nothing and fails
// the load with the reason.
void LoadModel(ModelType type, const std::string& path, ModelState& state, ListSink& sink);

// The same on a file already in memory. A format whose files use others beside them (GLTF buffers) finds
// none: there is no folder to look in.
void LoadModelFromMemory(ModelType type, std::string_view data, ModelState& state, ListSink& sink);

}  // namespace quorvi
