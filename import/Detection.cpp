// Detection: the extension picks one row of the format table, and that row's probe decides.
#include "Detection.h"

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
  // The extension alone picks the one probe that runs; no other format is ever tried.
  const FormatEntry* format = FormatNamed(ExtensionOf(path));
  if (format == nullptr) return MT_NONE;
  // The file is opened once and its first page read: that is the whole of a small file, and more than
  // the probes that look at a few bytes need, so the content check on it answers as the probe would.
  // Only a longer file of a format whose probe may look further is handed to the probe.
  const bool found = ProbeFile(state, [&] {
    const FileStart start = ReadFileStartAndSize(path, kDetectionRead);
    if (size != nullptr) *size = start.size;
    const std::string_view bytes(start.bytes.data(), start.bytes.size());
    const bool decided =
        bytes.size() < kDetectionRead || (format->probeBytes != 0 && format->probeBytes <= bytes.size());
    return decided ? format->isContent(bytes) : format->probe(path, state);
  });
  return found ? format->type : MT_NONE;
}

}  // namespace quorvi
