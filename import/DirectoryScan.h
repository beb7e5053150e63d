// The walk of one model directory that the catalogue and the thumbnailer's contact sheet share: the regular
// files directly in it, each with the format it holds. Names and paths are bytes as on disk: a name need
// not be UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ModelState.h"
#include "ModelTypes.h"

namespace quorvi {

// A regular file directly in the scanned directory.
struct ScannedFile {
  std::string name;              // its name
  std::string path;              // the directory as given, "/", the name: what opens the file
  std::optional<uint64_t> size;  // in bytes, for a model; none when it cannot be told
};

// Tells the format of a scanned file; MT_NONE leaves the file out.
// It may fill in the file's size when it learns it.
using FormatCheck = std::function<ModelType(ScannedFile& file)>;

struct DirectoryScan {
  // Called for every entry of the directory, whatever it is, before it is looked into: a count of the calls
  // is the scan's progress. May be empty.
  std::function<void()> entrySeen;
  // Tells each regular file's format; `DetectInto` gives the usual check.
  FormatCheck check;
  // Called for each file whose format was told, in the order the directory lists them.
  std::function<void(const ScannedFile& file, ModelType type)> modelFound;
};

// Walks the entries directly in `directory`. Only regular files (a link counts as what it leads to) are
// checked: opening a FIFO or a device could block or never end. A directory that is missing or cannot be
// read gives nothing.
void ScanDirectory(const std::string& directory, const DirectoryScan& scan);

// The format check of the catalogue: DetectModelType on the file's path, the probe of the format its
// extension names. A probe that cannot read its file records that in `state`, which outlives the scan.
FormatCheck DetectInto(ModelState& state);

}  // namespace quorvi
