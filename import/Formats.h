// The format table: one row per format the browser knows, with everything the framework, the catalogue,
// the tools and the fuzzers need of it. Formats.cpp is the only file that includes every reader; a new
// format is its FormatXXX files, its code (ModelTypes.h), one row in Formats.cpp and its name in
// QUORVI_FORMATS (import/CMakeLists.txt).
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ListSink.h"
#include "ModelState.h"
#include "ModelTypes.h"

namespace quorvi {

// A colour as plain 8-bit red, green and blue, for the browser to paint with.
struct RgbColour {
  uint8_t red = 255, green = 255, blue = 255;
};

struct FormatEntry {
  ModelType type;
  // The format's name, shown by the tools.
  std::string_view name;
  // The file extensions that pick the format, in upper case and separated by blanks ("GLTF GLB"). Formats
  // may share an extension; detection then tries them in the table's order.
  std::string_view extensions;
  // The probe detection runs on a file; it reads no more of it than the content check needs.
  bool (*probe)(const std::string& path, ModelState& state);
  // The same check on a whole file in memory, made again when a file is loaded (it may have changed).
  bool (*isContent)(std::string_view data);
  // How many of a file's first bytes the probe looks at, when that is a fixed number: the content check
  // on that many answers for the file. 0 when the probe may look further.
  size_t probeBytes;
  // Why a file that fails the content check is refused.
  std::string_view notOfTheFormat;
  // The reader's load from memory.
  void (*loadFromMemory)(std::string_view data, ModelState& state, ListSink& sink);
  // The background of the format's rows in the catalogue.
  RgbColour catalogueColour;
  // For a format whose files may use other files beside them: the load from memory of a file's bytes, the
  // folder it is in given. The load step uses it for files; nullptr when the format's files stand alone.
  void (*loadFromMemoryInFolder)(std::string_view data, const std::string& folder, ModelState& state,
                                 ListSink& sink) = nullptr;
};

// Every format, in the order of their codes (which is the order detection compares their names in).
std::span<const FormatEntry> Formats();
// The row of format `type`; nullptr for MT_NONE and unknown codes.
const FormatEntry* FormatOf(ModelType type);
// The row of the format named `name` (upper case); nullptr when none is.
const FormatEntry* FormatNamed(std::string_view name);
// Whether `extension` (upper case, as ExtensionOf gives it) is one of the format's.
bool HasExtension(const FormatEntry& format, std::string_view extension);
// The first row that takes files with `extension`; nullptr when none does.
const FormatEntry* FirstFormatWithExtension(std::string_view extension);

}  // namespace quorvi
