// The settings store's interface and the directory list's stored form: comma text, and the bytes of
// folder names that are not UTF-8. controls/Registry implements the store over the application's settings.
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvi {

inline constexpr const char* kSettingsKey = "Software\\Halvenor\\Quorvi3D";

// Raised by a RegistryKey when a value is read as another type than it holds, or cannot be written.
struct RegistryError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A typed key/value store in the role of the system registry: one key open at a time.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  virtual bool OpenKey(const std::string& key, bool canCreate) = 0;  // false on failure
  virtual void CloseKey() = 0;
  virtual bool ValueExists(const std::string& name) = 0;
  virtual std::string ReadString(const std::string& name) = 0;  // RegistryError on a wrong type
  virtual int32_t ReadInteger(const std::string& name) = 0;
  virtual bool ReadBool(const std::string& name) = 0;
  virtual void WriteString(const std::string& name,
                           const std::string& value) = 0;  // RegistryError on failure
  virtual void WriteInteger(const std::string& name, int32_t value) = 0;
  virtual void WriteBool(const std::string& name, bool value) = 0;
  // Where the values are kept, as a user would look for it (a file's path); empty when there is no such
  // place.
  virtual std::string Location() const { return {}; }
  // Why the last OpenKey or write failed, in words for the user; empty when that is not known.
  virtual std::string LastError() const { return {}; }
};

std::string WriteCommaText(const std::vector<std::string>& items);
std::vector<std::string> ReadCommaText(std::string_view text);

// The settings hold text, and a folder's name is bytes that need not be UTF-8. PATH_LIST keeps every
// directory as text, a name that is not UTF-8 with U+FFFD for each byte that is not; the real bytes of
// those names go to PATH_LIST_BYTES (comma text of percent-encoded names), where the reading takes them
// back. A list of UTF-8 names is stored exactly as PATH_LIST alone.
inline constexpr const char* kPathListValue = "PATH_LIST";
inline constexpr const char* kPathListBytesValue = "PATH_LIST_BYTES";
// Fills PathList from PATH_LIST; writes an empty PATH_LIST when it is missing. Errors end it silently.
void LoadPathList(RegistryKey& registry, std::vector<std::string>& PathList);
// Writes PathList into the open key as PATH_LIST, and PATH_LIST_BYTES where needed. RegistryError on failure.
void WritePathList(RegistryKey& registry, const std::vector<std::string>& PathList);

// The listed folders that are scanned with their subfolders, in values of their own stored as the list's
// are: PATH_LIST_SUBFOLDERS the comma text, PATH_LIST_SUBFOLDERS_BYTES the bytes of names that are not
// UTF-8. Read and written apart from PATH_LIST, so a bad value of one never stops the other.
inline constexpr const char* kSubfolderListValue = "PATH_LIST_SUBFOLDERS";
inline constexpr const char* kSubfolderListBytesValue = "PATH_LIST_SUBFOLDERS_BYTES";
// The stored folders; none when the value is missing or cannot be read. Opens and closes the key itself.
std::vector<std::string> LoadSubfolderList(RegistryKey& registry);
// Writes `folders` into the open key. RegistryError on failure.
void WriteSubfolderList(RegistryKey& registry, const std::vector<std::string>& folders);

}  // namespace quorvi
