#include "DirectoryScan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "Detection.h"

namespace quorvi {

namespace {

namespace fs = std::filesystem;

bool IsHidden(const std::string& name) {
  return !name.empty() && name.front() == '.';
}

// The desktop's cache of pictures of files: pictures of models, never models.
std::optional<FolderId> ThumbnailCache() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  if (cache && *cache) return FolderIdOf(std::string(cache) + "/thumbnails");
  if (home && *home) return FolderIdOf(std::string(home) + "/.cache/thumbnails");
  return std::nullopt;
}

// A folder waiting to be walked: its path and where it lies below the scanned directory.
struct Folder {
  std::string path;
  std::string subfolder;
};

class Walk {
 public:
  Walk(const DirectoryScan& scan, std::set<FolderId>& walked) : scan_(scan), walked_(walked) {
    if (scan_.withSubfolders) thumbnailCache_ = ThumbnailCache();
  }

  void Run(const std::string& directory) {
    std::vector<Folder> waiting{{directory, {}}};
    while (!waiting.empty()) {
      Folder folder = std::move(waiting.back());
      waiting.pop_back();
      std::vector<Folder> subfolders = Enter(folder);
      // Pushed last first, so that they are walked in the order the folder lists them.
      std::move(subfolders.rbegin(), subfolders.rend(), std::back_inserter(waiting));
    }
  }

 private:
  // Reports the folder's files and gives the subfolders to walk next.
  std::vector<Folder> Enter(const Folder& folder) {
    std::vector<Folder> subfolders;
    const std::optional<FolderId> id = FolderIdOf(folder.path);
    if (!id || !walked_.insert(*id).second) return subfolders;
    std::error_code error;
    fs::directory_iterator entries(fs::path(folder.path), error);
    if (error) return subfolders;
    if (scan_.folderEntered) scan_.folderEntered(folder.path);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
      if (scan_.entrySeen) scan_.entrySeen();
      const std::string name = entries->path().filename().native();
      std::error_code statError;
      if (entries->is_regular_file(statError) && !statError) {
        Report(*entries, folder, name);
      } else if (scan_.withSubfolders && !IsHidden(name) && entries->is_directory(statError) && !statError) {
        Folder subfolder{folder.path + "/" + name,
                         folder.subfolder.empty() ? name : folder.subfolder + "/" + name};
        if (!IsThumbnailCache(subfolder.path)) subfolders.push_back(std::move(subfolder));
      }
    }
    return subfolders;
  }

  void Report(const fs::directory_entry& entry, const Folder& folder, const std::string& name) const {
    ScannedFile file;
    file.name = name;
    file.path = folder.path + "/" + name;
    file.subfolder = folder.subfolder;
    const ModelType type = scan_.check(file);
    if (type == MT_NONE) return;
    // Asked of the file system only when the check has not told it.
    if (!file.size) {
      std::error_code sizeError;
      const uintmax_t size = entry.file_size(sizeError);
      if (!sizeError) file.size = size;
    }
    scan_.modelFound(file, type);
  }

  bool IsThumbnailCache(const std::string& path) const {
    return thumbnailCache_ && FolderIdOf(path) == thumbnailCache_;
  }

  const DirectoryScan& scan_;
  std::set<FolderId>& walked_;
  std::optional<FolderId> thumbnailCache_;
};

}  // namespace

std::optional<FolderId> FolderIdOf(const std::string& path) {
  struct stat status {};
  if (path.empty() || ::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
  return FolderId{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

void ScanDirectory(const std::string& directory, const DirectoryScan& scan) {
  std::set<FolderId> ownWalked;
  Walk(scan, scan.walked ? *scan.walked : ownWalked).Run(directory);
}

FormatCheck DetectInto(ModelState& state) {
  return [&state](ScannedFile& file) { return DetectModelType(file.path, state, &file.size); };
}

}  // namespace quorvi
