// Detection: the extension picks one row of the format table, and that row's probe decides.
#include "Detection.h"

#include "Formats.h"
#include "Text.h"

namespace quorvi {

std::string ExtensionOf(std::string_view path) {
  // A full stop followed by a path separator or a drive colon belongs to a directory name, not to the
  // file's name. The backslash is kept as a separator so paths written the other way round still work.
  const size_t last = path.find_last_of(".\\/:");
  if (last == std::string_view::npos || path[last] != '.') return {};
  return UpperCase(path.substr(last + 1));
}

ModelType DetectModelType(const std::string& path, ModelState& state) {
  // The extension alone picks the one probe that runs; no other format is ever tried.
  const FormatEntry* format = FormatNamed(ExtensionOf(path));
  return format != nullptr && format->probe(path, state) ? format->type : MT_NONE;
}

}  // namespace quorvi
