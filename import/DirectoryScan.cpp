#include "DirectoryScan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "Detection.h"

namespace quorvi {

namespace {

bool IsHidden(std::string_view name) {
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

// A folder's files are checked on two threads from this many on; fewer are not worth a thread.
constexpr size_t kFilesWorthTwoThreads = 256;

enum class EntryKind { File, Folder, Other };

// A folder open for listing; its entries are opened and looked at relative to it, which spares the system
// looking up the whole path for each.
class OpenFolder {
 public:
  explicit OpenFolder(const std::string& path) : listing_(OpenListing(path)) {
    struct stat status {};
    if (listing_ != nullptr && ::fstat(::dirfd(listing_), &status) == 0)
      id_ = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
  }
  ~OpenFolder() {
    if (listing_ != nullptr) ::closedir(listing_);
  }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  bool Listed() const { return listing_ != nullptr; }
  FolderId Id() const { return id_; }
  int Descriptor() const { return ::dirfd(listing_); }
  // The next entry, "." and ".." included; null at the end or on an error.
  const dirent* Next() const { return ::readdir(listing_); }

  // What an entry is; a link counts as what it leads to, and one that leads nowhere is neither.
  EntryKind KindOf(const dirent& entry) const {
    if (entry.d_type == DT_REG) return EntryKind::File;
    if (entry.d_type == DT_DIR) return EntryKind::Folder;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return EntryKind::Other;
    struct stat status {};
    if (::fstatat(Descriptor(), entry.d_name, &status, 0) != 0) return EntryKind::Other;
    if (S_ISREG(status.st_mode)) return EntryKind::File;
    return S_ISDIR(status.st_mode) ? EntryKind::Folder : EntryKind::Other;
  }

  std::optional<uint64_t> SizeOf(const std::string& name) const {
    struct stat status {};
    if (::fstatat(Descriptor(), name.c_str(), &status, 0) != 0) return std::nullopt;
    return static_cast<uint64_t>(status.st_size);
  }

 private:
  static DIR* OpenListing(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    DIR* listing = ::fdopendir(descriptor);
    if (listing == nullptr) ::close(descriptor);
    return listing;
  }

  DIR* listing_ = nullptr;
  FolderId id_;
};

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
    const OpenFolder open(folder.path);
    if (!open.Listed() || !walked_.insert(open.Id()).second) return subfolders;
    if (scan_.folderEntered) scan_.folderEntered(folder.path);
    std::vector<ScannedFile> files;
    while (const dirent* entry = open.Next()) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (scan_.entrySeen) scan_.entrySeen();
      const EntryKind kind = open.KindOf(*entry);
      if (kind == EntryKind::File) {
        files.push_back(FileIn(open, folder, std::string(name)));
      } else if (kind == EntryKind::Folder && scan_.withSubfolders && !IsHidden(name)) {
        Folder subfolder{
            folder.path + "/" + std::string(name),
            folder.subfolder.empty() ? std::string(name) : folder.subfolder + "/" + std::string(name)};
        if (!IsThumbnailCache(subfolder.path)) subfolders.push_back(std::move(subfolder));
      }
    }
    const std::vector<ModelType> types = Check(files);
    for (size_t i = 0; i < files.size(); ++i) Report(open, files[i], types[i]);
    return subfolders;
  }

  static ScannedFile FileIn(const OpenFolder& open, const Folder& folder, std::string name) {
    ScannedFile file;
    file.path = folder.path + "/" + name;
    file.name = std::move(name);
    file.subfolder = folder.subfolder;
    file.folder = open.Descriptor();
    return file;
  }

  // The format of each file, in their order.
  std::vector<ModelType> Check(std::vector<ScannedFile>& files) const {
    std::vector<ModelType> types(files.size(), MT_NONE);
    if (scan_.detectInto == nullptr) {
      for (size_t i = 0; i < files.size(); ++i) types[i] = scan_.check(files[i]);
      return types;
    }
    // The second half on a helper thread, whose probe failures are recorded after the first half's, as
    // if the files had been checked in order.
    size_t mine = files.size();
    ModelState helperState;
    {
      std::jthread helper;
      if (files.size() >= kFilesWorthTwoThreads && std::thread::hardware_concurrency() >= 2) {
        try {
          const size_t half = files.size() / 2;
          helper = std::jthread([&, half] { Detect(files, types, half, files.size(), helperState); });
          mine = half;
        } catch (const std::system_error&) {
          // no thread to be had: this one checks them all
        }
      }
      Detect(files, types, 0, mine, *scan_.detectInto);
    }
    if (helperState.LoadFailed) RecordLoadFailure(*scan_.detectInto, helperState.LoadError);
    return types;
  }

  static void Detect(std::vector<ScannedFile>& files, std::vector<ModelType>& types, size_t begin, size_t end,
                     ModelState& state) {
    for (size_t i = begin; i < end; ++i) {
      ScannedFile& file = files[i];
      types[i] = DetectModelTypeIn(file.folder, file.name, file.path, state, &file.size);
    }
  }

  void Report(const OpenFolder& open, ScannedFile& file, ModelType type) const {
    file.folder = -1;
    if (type == MT_NONE) return;
    // Asked of the file system only when the check has not told it.
    if (!file.size) file.size = open.SizeOf(file.name);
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

}  // namespace quorvi
