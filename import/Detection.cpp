// Detection: the extension picks rows of the format table, and the first whose probe accepts the file
// decides.
#include "Detection.h"

#include <fcntl.h>

#include "FileReading.h"
#include "Formats.h"
#include "ReaderSteps.h"
#include "Text.h"

namespace quorvi {

namespace {

// How much of a file detection reads first: one page.
constexpr size_t kDetectionRead = size_t{1} << 12;

}  // namespace

std::string ExtensionOf(std::string_view path) {
  // A full stop followed by a path separator or a drive colon belongs to a directory name, not to the
  // file's name. The backslash is kept as a separator so paths written the other way round still work.
  const size_t last = path.find_last_of(".\\/:");
  if (last == std::string_view::npos || path[last] != '.') return {};
  return UpperCase(path.substr(last + 1));
}

ModelType DetectModelType(const std::string& path, ModelState& state, std::optional<uint64_t>* size) {
  return DetectModelTypeIn(AT_FDCWD, path, path, state, size);
}

ModelType DetectModelTypeIn(int folder, const std::string& name, const std::string& path, ModelState& state,
                            std::optional<uint64_t>* size) {
  // The extension picks the formats whose probes run, in the table's order; no other format is tried.
  const std::string extension = ExtensionOf(name);
  if (FirstFormatWithExtension(extension) == nullptr) return MT_NONE;
  // The file is opened once and its first page read: that is the whole of a small file, and more than
  // the probes that look at a few bytes need, so the content check on it answers as the probe would.
  // Only a longer file of a format whose probe may look further is handed to the probe.
  ModelType found = MT_NONE;
  ProbeFile(state, [&] {
    const FileStart start = ReadFileStartAndSizeIn(folder, name, path, kDetectionRead);
    if (size != nullptr) *size = start.size;
    const std::string_view bytes(start.bytes.data(), start.bytes.size());
    for (const FormatEntry& format : Formats()) {
      if (!HasExtension(format, extension)) continue;
      const bool decided =
          bytes.size() < kDetectionRead || (format.probeBytes != 0 && format.probeBytes <= bytes.size());
      if (decided ? format.isContent(bytes) : format.probe(path, state)) {
        found = format.type;
        return true;
      }
    }
    return false;
  });
  return found;
}

}  // namespace quorvi
