// Where the real model files of Debian's data packages are installed (scripts/deps installs the
// packages), and how tests find the files of one format among them at run time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Utils.h"

namespace quorvi {

struct ModelPackage {
  const char* name;
  const char* directory;  // searched with its subdirectories
  size_t min3DSFiles;     // 3DS files the package is known to hold, at least
};

inline constexpr ModelPackage kModelPackages[] = {
    {"glmark2-data", "/usr/share/glmark2/models", 5},
    {"gl-117-data", "/usr/share/games/gl-117/models", 50},
    {"assimp-testmodels", "/usr/share/assimp/models", 10},
};

// Files of these packages that carry a model extension but are not models, and why.
inline const std::map<std::string, std::string> kNotModels = {
    {"/usr/share/assimp/models/invalid/empty.3ds", "an empty file, kept there to test importers' errors"},
};

// The regular files under `directory` whose extension is `extension` (upper case), sorted; none when
// the directory is missing.
inline std::vector<std::string> FindModelFiles(const std::string& directory, std::string_view extension) {
  std::vector<std::string> files;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(directory, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file() && ExtensionOf(it->path().string()) == extension)
      files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace quorvi
