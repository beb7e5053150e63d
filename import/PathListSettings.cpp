// The directory list's stored form: comma text, and percent-encoded bytes for names that are not UTF-8.
#include "PathListSettings.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "Text.h"

namespace quorvi {

namespace {

// Codes 1 to 32: the blanks and control characters that separate items of comma text. Code 0 is not one
// of them: it is kept as part of an item.
bool IsSeparatorBlank(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code >= 1 && code <= 32;
}

bool NeedsQuotes(std::string_view item) {
  for (const char c : item) {
    if (c == '"' || c == ',' || IsSeparatorBlank(c)) return true;
  }
  return false;
}

void AppendQuoted(std::string& out, std::string_view item) {
  out += '"';
  for (const char c : item) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

size_t SkipSeparatorBlanks(std::string_view text, size_t pos) {
  while (pos < text.size() && IsSeparatorBlank(text[pos])) ++pos;
  return pos;
}

// Reads the quoted item that starts at text[pos] (a double quote) up to its closing quote, a doubled
// quote standing for one. A quote that is never closed takes the rest of the text. Returns the position
// after the item.
size_t ReadQuotedItem(std::string_view text, size_t pos, std::string& item) {
  ++pos;  // the opening quote
  while (pos < text.size()) {
    const char c = text[pos];
    if (c != '"') {
      item += c;
      ++pos;
    } else if (pos + 1 < text.size() && text[pos + 1] == '"') {
      item += '"';
      pos += 2;
    } else {
      return pos + 1;  // after the closing quote
    }
  }
  return pos;
}

size_t ReadPlainItem(std::string_view text, size_t pos, std::string& item) {
  const size_t start = pos;
  while (pos < text.size() && text[pos] != ',' && !IsSeparatorBlank(text[pos])) ++pos;
  item.assign(text.substr(start, pos - start));
  return pos;
}

}  // namespace

std::string WriteCommaText(const std::vector<std::string>& items) {
  // Written plainly, a single empty item would be the empty text, which reads back as no item at all.
  if (items.size() == 1 && items.front().empty()) return "\"\"";

  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    if (NeedsQuotes(items[i])) {
      AppendQuoted(out, items[i]);
    } else {
      out += items[i];
    }
  }
  return out;
}

std::vector<std::string> ReadCommaText(std::string_view text) {
  std::vector<std::string> items;
  size_t pos = SkipSeparatorBlanks(text, 0);
  while (pos < text.size()) {
    std::string item;
    pos = text[pos] == '"' ? ReadQuotedItem(text, pos, item) : ReadPlainItem(text, pos, item);
    items.push_back(std::move(item));

    pos = SkipSeparatorBlanks(text, pos);
    if (pos < text.size() && text[pos] == ',') {
      // A comma that ends the text still separates: the item after it is empty.
      if (pos + 1 == text.size()) items.emplace_back();
      pos = SkipSeparatorBlanks(text, pos + 1);
    }
  }
  return items;
}

// ---------------------------------------------------------------------------------------------------------
// Names that are not UTF-8

namespace {

// Bytes that cannot be mistaken for comma-text syntax or a percent escape stay as they are.
bool KeptPlain(unsigned char c) {
  return c > 0x20 && c < 0x7F && c != '%' && c != '"' && c != ',';
}

std::string PercentEncoded(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (KeptPlain(byte)) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A "%" without two hex digits after it stands for itself.
std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && text.size() - i > 2 && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Gives each entry that shows U+FFFD the real bytes of the first unused stored name that shows as it.
// Entries without a matching name (the list was edited by hand since) stay as they are.
void RestoreNameBytes(std::vector<std::string>& paths, std::vector<std::string> names) {
  for (std::string& path : paths) {
    if (path.find(kReplacementCharacter) == std::string::npos) continue;
    const auto match = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
      return WithReplacementCharacters(name) == path;
    });
    if (match == names.end()) continue;
    path = std::move(*match);
    names.erase(match);
  }
}

// The stored names of a list's bytes value; a value that cannot be read gives none, so the list's text
// still counts.
std::vector<std::string> StoredNameBytes(RegistryKey& registry, const char* bytesValue) {
  std::vector<std::string> names;
  try {
    if (!registry.ValueExists(bytesValue)) return names;
    for (const std::string& encoded : ReadCommaText(registry.ReadString(bytesValue)))
      names.push_back(PercentDecoded(encoded));
  } catch (const RegistryError&) {
    names.clear();
  }
  return names;
}

// Writes `folders` into the open key: their text as `textValue`, the bytes of names that are not UTF-8 as
// `bytesValue`, where needed.
void WriteFolderList(RegistryKey& registry, const char* textValue, const char* bytesValue,
                     const std::vector<std::string>& folders) {
  std::vector<std::string> shown, nameBytes;
  for (const std::string& path : folders) {
    if (IsUtf8(path)) {
      shown.push_back(path);
    } else {
      shown.push_back(WithReplacementCharacters(path));
      nameBytes.push_back(PercentEncoded(path));
    }
  }
  registry.WriteString(textValue, WriteCommaText(shown));
  // Written only where it has something to say or something old to clear.
  if (!nameBytes.empty() || registry.ValueExists(bytesValue))
    registry.WriteString(bytesValue, WriteCommaText(nameBytes));
}

// The folders of an existing `textValue`, their names' bytes taken back from `bytesValue`.
std::vector<std::string> ReadFolderList(RegistryKey& registry, const char* textValue,
                                        const char* bytesValue) {
  std::vector<std::string> folders = ReadCommaText(registry.ReadString(textValue));
  RestoreNameBytes(folders, StoredNameBytes(registry, bytesValue));
  return folders;
}

}  // namespace

void WritePathList(RegistryKey& registry, const std::vector<std::string>& PathList) {
  WriteFolderList(registry, kPathListValue, kPathListBytesValue, PathList);
}

void WriteSubfolderList(RegistryKey& registry, const std::vector<std::string>& folders) {
  WriteFolderList(registry, kSubfolderListValue, kSubfolderListBytesValue, folders);
}

std::vector<std::string> LoadSubfolderList(RegistryKey& registry) {
  std::vector<std::string> folders;
  bool opened = false;
  try {
    opened = registry.OpenKey(kSettingsKey, false);
    if (opened && registry.ValueExists(kSubfolderListValue))
      folders = ReadFolderList(registry, kSubfolderListValue, kSubfolderListBytesValue);
  } catch (const std::exception&) {
    folders.clear();
  }
  try {
    if (opened) registry.CloseKey();
  } catch (const std::exception&) {
  }
  return folders;
}

void LoadPathList(RegistryKey& registry, std::vector<std::string>& PathList) {
  bool opened = false;
  try {
    opened = registry.OpenKey(kSettingsKey, true);
    if (!opened) {
      // Without the key the value counts as missing, and the empty value we would store has nowhere to
      // go: the list is emptied and nothing is written.
      PathList.clear();
      return;
    }
    if (registry.ValueExists(kPathListValue)) {
      // Assigned only once the read has succeeded, so a failed read leaves the list as it was.
      PathList = ReadFolderList(registry, kPathListValue, kPathListBytesValue);
    } else {
      PathList.clear();
      registry.WriteString(kPathListValue, "");
    }
    opened = false;
    registry.CloseKey();
  } catch (const std::exception&) {
    // Settings problems never reach the user; the list keeps what it held when the error came.
    if (opened) {
      try {
        registry.CloseKey();
      } catch (const std::exception&) {
      }
    }
  }
}

}  // namespace quorvi
