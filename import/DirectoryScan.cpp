#include "DirectoryScan.h"

#include <filesystem>
#include <system_error>

#include "Detection.h"

namespace quorvi {

void ScanDirectory(const std::string& directory, const DirectoryScan& scan) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::directory_iterator entries(fs::path(directory), error);
  if (error) return;
  for (const fs::directory_entry& entry : entries) {
    if (scan.entrySeen) scan.entrySeen();
    std::error_code statError;
    if (!entry.is_regular_file(statError) || statError) continue;
    ScannedFile file;
    file.name = entry.path().filename().native();
    file.path = directory + "/" + file.name;
    const ModelType type = scan.check(file);
    if (type == MT_NONE) continue;
    // Asked of the file system only when the check has not told it.
    if (!file.size) {
      const uintmax_t size = entry.file_size(statError);
      if (!statError) file.size = size;
    }
    scan.modelFound(file, type);
  }
}

FormatCheck DetectInto(ModelState& state) {
  return [&state](ScannedFile& file) { return DetectModelType(file.path, state, &file.size); };
}

}  // namespace quorvi
