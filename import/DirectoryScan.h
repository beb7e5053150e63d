// The walk of one model directory that the catalogue and the thumbnailer's contact sheet share: the regular
// files in it, each with the format it holds, and on request those of its subfolders. Names and paths are
// bytes as on disk: a name need not be UTF-8.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "ModelState.h"
#include "ModelTypes.h"

namespace quorvi {

// A regular file found by the walk.
struct ScannedFile {
  std::string name;              // its name
  std::string path;              // the directory as given, "/", the subfolder and "/" if any, the name
  std::optional<uint64_t> size;  // in bytes, for a model; none when it cannot be told
  std::string subfolder;         // its folder below the scanned directory ("a/b"), empty directly in it
  // While the walk is in the file's folder, a descriptor of that folder to open the file by its name in;
  // -1 otherwise.
  int folder = -1;
};

// Tells the format of a scanned file; MT_NONE leaves the file out.
// It may fill in the file's size when it learns it.
using FormatCheck = std::function<ModelType(ScannedFile& file)>;

// A folder as the system knows it, whatever path leads there: a link to a folder is the folder.
struct FolderId {
  uint64_t device = 0, inode = 0;
  auto operator<=>(const FolderId&) const = default;
};
// The folder `path` leads to (links followed); none when it is no folder that can be looked at.
std::optional<FolderId> FolderIdOf(const std::string& path);

struct DirectoryScan {
  // Called for every entry of a walked folder, whatever it is, before it is looked into: a count of the
  // calls is the scan's progress. May be empty.
  std::function<void()> entrySeen;
  // Tells each regular file's format, unless `detectInto` is set.
  FormatCheck check;
  // When set, each file's format is told by the catalogue's check: DetectModelType on the file, the probe
  // of the format its extension names. A probe that cannot read its file records that here, as it would
  // in the file order. The files of a large folder are then checked on two threads.
  ModelState* detectInto = nullptr;
  // Called for each file whose format was told, in the order the folders list them.
  std::function<void(const ScannedFile& file, ModelType type)> modelFound;
  // Walks the subfolders too, depth first: links to folders are followed, a folder reached twice is walked
  // once, and folders that cannot be read, hidden ones (".git") and the desktop's thumbnail cache are left
  // out without a word.
  bool withSubfolders = false;
  // Called with each folder's path as it is entered, the scanned directory first. May be empty.
  std::function<void(const std::string& folder)> folderEntered;
  // The folders walked so far; a folder found here is not entered again. The walk adds what it enters. May
  // be null: the walk then keeps its own.
  std::set<FolderId>* walked = nullptr;
};

// Walks `directory`, and its subfolders when asked. Only regular files (a link counts as what it leads to)
// are checked: opening a FIFO or a device could block or never end. A directory that is missing or cannot
// be read gives nothing.
void ScanDirectory(const std::string& directory, const DirectoryScan& scan);

}  // namespace quorvi
