// The shared import framework: format codes and detection, bounds and normals, the directory list's
// stored form, whole-file reads, and the byte, line and number parsers the readers are built on.
#include "Utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Format3DS.h"
#include "FormatASC.h"
#include "FormatDXF.h"
#include "FormatLWO.h"
#include "FormatOBJ.h"
#include "FormatT3D.h"

namespace quorvi {

namespace {

// ---------------------------------------------------------------------------------------------------------
// Character classes. Every test goes through unsigned char, so bytes of 128 and above are ordinary
// characters and never blanks.

// Codes 1 to 32: the blanks and control characters that separate items of comma text. Code 0 is not one
// of them: it is kept as part of an item.
bool IsSeparatorBlank(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code >= 1 && code <= 32;
}

// Codes 0 to 32: what trimming removes.
bool IsTrimmed(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// ---------------------------------------------------------------------------------------------------------
// The formats we know, in the order detection compares their extensions. A format's probe is plugged in
// here when its reader lands; until then the entry's probe is null and its files count as no model.

using ModelProbe = bool (*)(const std::string& path, ModelState& state);

struct FormatEntry {
  std::string_view extension;
  ModelType type;
  ModelProbe probe;
};

constexpr FormatEntry kFormats[] = {
    {"3DS", MT_3DS, IsValid3DS},  // Format3DS.h
    {"DXF", MT_DXF, IsValidDXF},  // FormatDXF.h
    {"ASC", MT_ASC, IsValidASC},  // FormatASC.h
    {"LWO", MT_LWO, IsValidLWO},  // FormatLWO.h
    {"T3D", MT_T3D, IsValidT3D},  // FormatT3D.h
    {"OBJ", MT_OBJ, IsValidOBJ},  // FormatOBJ.h
};

}  // namespace

std::string_view ModelTypeName(ModelType type) {
  for (const FormatEntry& format : kFormats) {
    if (format.type == type) return format.extension;
  }
  return {};
}

// ---------------------------------------------------------------------------------------------------------
// Failure reasons

void RecordLoadFailure(ModelState& state, std::string_view reason) {
  if (!state.LoadFailed || state.LoadError.empty()) state.LoadError.assign(reason);
  state.LoadFailed = true;
}

void RecordLoadFailure(ModelState& state, const std::exception& error) {
  const bool outOfMemory = dynamic_cast<const std::bad_alloc*>(&error) != nullptr ||
                           dynamic_cast<const std::length_error*>(&error) != nullptr;
  RecordLoadFailure(state, outOfMemory ? std::string_view("out of memory") : std::string_view(error.what()));
}

// ---------------------------------------------------------------------------------------------------------
// Bounds, centring and scaling

void ResetModelBounds(ModelState& state) {
  Bounds& b = state.ModelBounds;
  b.MinX = b.MinY = b.MinZ = kBoundsSentinel;
  b.MaxX = b.MaxY = b.MaxZ = -kBoundsSentinel;
  state.ModelExtent = -kBoundsSentinel;
  state.ModelScale = 1;
}

namespace {

// Centres one axis on 0 and returns the shift that did it.
float CentreAxis(float& min, float& max) {
  const float centre = -(min + max) / 2;
  min = min + centre;
  max = max + centre;
  return centre;
}

}  // namespace

void FinishModelBounds(ModelState& state) {
  Bounds& b = state.ModelBounds;
  state.ModelCenter.x = CentreAxis(b.MinX, b.MaxX);
  state.ModelCenter.y = CentreAxis(b.MinY, b.MaxY);
  state.ModelCenter.z = CentreAxis(b.MinZ, b.MaxZ);

  // After centring, each Max is half its axis' span; the largest of them is scaled to kModelHalfSpan.
  // An extent of 0 (one point) gives an infinite scale, no vertex at all a tiny negative one: both are
  // accepted, a model's shape is never an error here.
  state.ModelExtent = MaxSingle(state.ModelExtent, b.MaxX);
  state.ModelExtent = MaxSingle(state.ModelExtent, b.MaxY);
  state.ModelExtent = MaxSingle(state.ModelExtent, b.MaxZ);
  state.ModelScale = kModelHalfSpan / state.ModelExtent;
}

namespace {

// `value` rounded to a 32-bit float, for certain: GCC 12's vectoriser (at -O2 and up) drops the rounding
// of a double stored in a float and read back when it computes several such components side by side.
float StoredAsFloat(double value) {
  volatile float stored = static_cast<float>(value);
  return stored;
}

}  // namespace

Vec3 ComputeFaceNormal(Vec3 p0, Vec3 p1, Vec3 p2, float length) {
  // The products are taken in double, where the product of two floats is exact, so only the running
  // sums round; each sum runs left to right in the order written and is rounded to float once, where the
  // component is stored. The build keeps the compiler from fusing multiply and add (standard C++ mode
  // turns contraction off), so every machine gives the same normals.
  const double x0 = p0.x, y0 = p0.y, z0 = p0.z;
  const double x1 = p1.x, y1 = p1.y, z1 = p1.z;
  const double x2 = p2.x, y2 = p2.y, z2 = p2.z;

  Vec3 n;
  n.x = StoredAsFloat(y0 * z1 - y0 * z2 + z0 * y2 - z0 * y1 + y1 * z2 - z1 * y2);
  n.y = StoredAsFloat(x0 * z2 - x0 * z1 + z0 * x1 - z0 * x2 - x1 * z2 + z1 * x2);
  n.z = StoredAsFloat(x0 * y1 - x0 * y2 + y0 * x2 - y0 * x1 + x1 * y2 - y1 * x2);

  const double nx = n.x, ny = n.y, nz = n.z;
  const float len = StoredAsFloat(std::sqrt(nx * nx + ny * ny + nz * nz));
  // Points on a line give the zero vector, and NaN input a NaN length: both are left as computed.
  if (len == 0 || std::isnan(len)) return n;

  const double scale = length;
  n.x = static_cast<float>(scale * nx / len);
  n.y = static_cast<float>(scale * ny / len);
  n.z = static_cast<float>(scale * nz / len);
  return n;
}

#if defined(__SSE2__)
namespace {

// Two lanes: the first triangle's value, then the second's.
__m128d Lanes(float first, float second) {
  return _mm_set_pd(second, first);
}

// Each lane rounded to a 32-bit float, as storing it in one does.
__m128d RoundToFloat(__m128d lanes) {
  return _mm_cvtps_pd(_mm_cvtpd_ps(lanes));
}

// ComputeFaceNormal of two triangles at once: every operation in the same order, on two lanes.
void ComputeFaceNormalPair(const std::array<Vec3, 3>& a, const std::array<Vec3, 3>& b, float length,
                           Vec3* normals) {
  const __m128d x0 = Lanes(a[0].x, b[0].x), y0 = Lanes(a[0].y, b[0].y), z0 = Lanes(a[0].z, b[0].z);
  const __m128d x1 = Lanes(a[1].x, b[1].x), y1 = Lanes(a[1].y, b[1].y), z1 = Lanes(a[1].z, b[1].z);
  const __m128d x2 = Lanes(a[2].x, b[2].x), y2 = Lanes(a[2].y, b[2].y), z2 = Lanes(a[2].z, b[2].z);
  // The vector types take the arithmetic operators lane by lane: the expressions are ComputeFaceNormal's.
  const __m128d nx = RoundToFloat(y0 * z1 - y0 * z2 + z0 * y2 - z0 * y1 + y1 * z2 - z1 * y2);
  const __m128d ny = RoundToFloat(x0 * z2 - x0 * z1 + z0 * x1 - z0 * x2 - x1 * z2 + z1 * x2);
  const __m128d nz = RoundToFloat(x0 * y1 - x0 * y2 + y0 * x2 - y0 * x1 + x1 * y2 - y1 * x2);

  const __m128d len = RoundToFloat(_mm_sqrt_pd(nx * nx + ny * ny + nz * nz));
  const __m128d unscaled = _mm_or_pd(_mm_cmpeq_pd(len, _mm_setzero_pd()), _mm_cmpunord_pd(len, len));
  const __m128d scale = _mm_set1_pd(length);
  const auto scaled = [&](__m128d n) {
    return _mm_or_pd(_mm_and_pd(unscaled, n), _mm_andnot_pd(unscaled, scale * n / len));
  };

  alignas(16) double x[2], y[2], z[2];
  _mm_store_pd(x, scaled(nx));
  _mm_store_pd(y, scaled(ny));
  _mm_store_pd(z, scaled(nz));
  for (int lane = 0; lane < 2; ++lane) {
    normals[lane] = {static_cast<float>(x[lane]), static_cast<float>(y[lane]), static_cast<float>(z[lane])};
  }
}

}  // namespace
#endif

void ComputeFaceNormals(std::span<const std::array<Vec3, 3>> triangles, float length,
                        std::span<Vec3> normals) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 2 <= triangles.size(); i += 2)
    ComputeFaceNormalPair(triangles[i], triangles[i + 1], length, &normals[i]);
#endif
  for (; i < triangles.size(); ++i) {
    const std::array<Vec3, 3>& t = triangles[i];
    normals[i] = ComputeFaceNormal(t[0], t[1], t[2], length);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Detection

std::string ExtensionOf(std::string_view path) {
  // A full stop followed by a path separator or a drive colon belongs to a directory name, not to the
  // file's name. The backslash is kept as a separator so paths written the other way round still work.
  const size_t last = path.find_last_of(".\\/:");
  if (last == std::string_view::npos || path[last] != '.') return {};
  return UpperCase(path.substr(last + 1));
}

ModelType DetectModelType(const std::string& path, ModelState& state) {
  const std::string extension = ExtensionOf(path);
  for (const FormatEntry& format : kFormats) {
    if (format.extension != extension) continue;
    // The extension alone picks the one probe that runs; no other format is ever tried.
    if (format.probe == nullptr) return MT_NONE;
    return format.probe(path, state) ? format.type : MT_NONE;
  }
  return MT_NONE;
}

// ---------------------------------------------------------------------------------------------------------
// The directory list's stored form

namespace {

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

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool IsContinuation(unsigned char c, unsigned char low = 0x80, unsigned char high = 0xBF) {
  return c >= low && c <= high;
}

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

// The stored names of PATH_LIST_BYTES; a value that cannot be read gives none, so PATH_LIST still counts.
std::vector<std::string> StoredNameBytes(RegistryKey& registry) {
  std::vector<std::string> names;
  try {
    if (!registry.ValueExists(kPathListBytesValue)) return names;
    for (const std::string& encoded : ReadCommaText(registry.ReadString(kPathListBytesValue)))
      names.push_back(PercentDecoded(encoded));
  } catch (const RegistryError&) {
    names.clear();
  }
  return names;
}

}  // namespace

size_t Utf8SequenceLength(std::string_view text, size_t pos) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = at(pos);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the byte after the lead
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (length > text.size() - pos || !IsContinuation(at(pos + 1), low, high)) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (!IsContinuation(at(pos + i))) return 0;
  }
  return length;
}

bool IsUtf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = Utf8SequenceLength(text, pos);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

std::string WithReplacementCharacters(std::string_view text) {
  std::string out;
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = Utf8SequenceLength(text, pos);
    if (length == 0) {
      out += kReplacementCharacter;
      ++pos;
    } else {
      out += text.substr(pos, length);
      pos += length;
    }
  }
  return out;
}

void WritePathList(RegistryKey& registry, const std::vector<std::string>& PathList) {
  std::vector<std::string> shown, nameBytes;
  for (const std::string& path : PathList) {
    if (IsUtf8(path)) {
      shown.push_back(path);
    } else {
      shown.push_back(WithReplacementCharacters(path));
      nameBytes.push_back(PercentEncoded(path));
    }
  }
  registry.WriteString(kPathListValue, WriteCommaText(shown));
  // Written only where it has something to say or something old to clear.
  if (!nameBytes.empty() || registry.ValueExists(kPathListBytesValue))
    registry.WriteString(kPathListBytesValue, WriteCommaText(nameBytes));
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
      std::vector<std::string> paths = ReadCommaText(registry.ReadString(kPathListValue));
      RestoreNameBytes(paths, StoredNameBytes(registry));
      PathList = std::move(paths);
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

// ---------------------------------------------------------------------------------------------------------
// Reading files

namespace {

[[noreturn]] void ThrowFileError(const std::string& path, std::string_view what, int error) {
  std::string message = "Cannot ";
  message += what;
  message += " \"";
  message += path;
  message += "\": ";
  message += std::generic_category().message(error);
  throw FileError(message);
}

// A read-only descriptor that is closed on every way out, errors included.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path) : path_(path) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer that may never come; reads of a regular
    // file do not heed the flag.
    do {
      fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) ThrowFileError(path_, "open", errno);

    struct stat info {};
    if (::fstat(fd_, &info) != 0) Fail("read", errno);
    // Opening a directory read-only succeeds on Linux; reading it does not, so say so at once.
    if (S_ISDIR(info.st_mode)) Fail("read", EISDIR);
    // Only regular files hold models: a pipe would hold the reader, a device (a link to /dev/zero) would
    // never end. Both are refused before a byte is read.
    if (!S_ISREG(info.st_mode)) {
      ::close(fd_);
      fd_ = -1;
      throw FileError("Cannot read \"" + path_ + "\": not a regular file");
    }
    sizeHint_ = info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
  }
  ~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // The file's size: only a hint, the file may change while we read.
  size_t SizeHint() const { return sizeHint_; }

  // Appends up to `limit` more bytes to `out`, stopping early only at the end of the file.
  template <typename Bytes>
  void ReadInto(Bytes& out, size_t limit) {
    constexpr size_t kChunk = size_t{1} << 16;
    while (limit > 0) {
      // Reads fill the capacity already reserved before asking for more, so a file whose size was known
      // is read without moving the buffer.
      if (out.size() == out.capacity()) out.reserve(std::max(out.capacity() * 2, out.size() + kChunk));
      const size_t want = std::min(limit, out.capacity() - out.size());
      const size_t old = out.size();
      out.resize(old + want);
      const ssize_t got = ::read(fd_, out.data() + old, want);
      if (got < 0) {
        out.resize(old);
        if (errno == EINTR) continue;
        Fail("read", errno);
      }
      out.resize(old + static_cast<size_t>(got));
      if (got == 0) return;
      limit -= static_cast<size_t>(got);
    }
  }

 private:
  [[noreturn]] void Fail(std::string_view what, int error) {
    ::close(fd_);
    fd_ = -1;
    ThrowFileError(path_, what, error);
  }

  std::string path_;
  int fd_ = -1;
  size_t sizeHint_ = 0;
};

}  // namespace

LargeVector<char> ReadWholeFile(const std::string& path) {
  ReadOnlyFile file(path);
  LargeVector<char> bytes;
  // One extra byte lets the final read see the end of the file without growing the buffer.
  bytes.reserve(file.SizeHint() + 1);
  file.ReadInto(bytes, std::numeric_limits<size_t>::max());
  return bytes;
}

std::vector<char> ReadFileStart(const std::string& path, size_t count) {
  ReadOnlyFile file(path);
  std::vector<char> bytes;
  bytes.reserve(std::min(count, file.SizeHint() + 1));
  file.ReadInto(bytes, count);
  return bytes;
}

void ReadFileBlocks(const std::string& path, size_t blockSize,
                    const std::function<bool(std::string_view)>& take) {
  ReadOnlyFile file(path);
  std::vector<char> block;
  block.reserve(blockSize);
  do {
    block.clear();
    file.ReadInto(block, blockSize);
  } while (!block.empty() && take(std::string_view(block.data(), block.size())) && block.size() == blockSize);
}

uint64_t FileSize(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) ThrowFileError(path, "examine", errno);
  if (S_ISDIR(info.st_mode)) ThrowFileError(path, "examine", EISDIR);
  return static_cast<uint64_t>(info.st_size);
}

// ---------------------------------------------------------------------------------------------------------
// ByteCursor: every check compares the request with what remains, which cannot overflow, never
// position + count with the size, which can.

bool ByteCursor::Skip(size_t count) {
  if (count > Remaining()) return false;
  pos_ += count;
  return true;
}

bool ByteCursor::Seek(size_t position) {
  if (position > data_.size()) return false;
  pos_ = position;
  return true;
}

bool ByteCursor::ReadBytes(size_t count, std::string_view& bytes) {
  if (count > Remaining()) return false;
  bytes = data_.substr(pos_, count);
  pos_ += count;
  return true;
}

namespace {

// Assembles bytes into an unsigned integer, the least significant byte first (LittleEndian) or last.
template <typename Unsigned>
Unsigned LittleEndian(std::string_view bytes) {
  Unsigned value = 0;
  for (size_t i = bytes.size(); i-- > 0;) {
    value = static_cast<Unsigned>((value << 8) | static_cast<unsigned char>(bytes[i]));
  }
  return value;
}

template <typename Unsigned>
Unsigned BigEndian(std::string_view bytes) {
  Unsigned value = 0;
  for (const char byte : bytes)
    value = static_cast<Unsigned>((value << 8) | static_cast<unsigned char>(byte));
  return value;
}

}  // namespace

bool ByteCursor::ReadU8(uint8_t& value) {
  std::string_view bytes;
  if (!ReadBytes(1, bytes)) return false;
  value = static_cast<uint8_t>(bytes[0]);
  return true;
}

bool ByteCursor::ReadU16LE(uint16_t& value) {
  std::string_view bytes;
  if (!ReadBytes(2, bytes)) return false;
  value = LittleEndian<uint16_t>(bytes);
  return true;
}

bool ByteCursor::ReadU32LE(uint32_t& value) {
  std::string_view bytes;
  if (!ReadBytes(4, bytes)) return false;
  value = LittleEndian<uint32_t>(bytes);
  return true;
}

bool ByteCursor::ReadF32LE(float& value) {
  uint32_t bits = 0;
  if (!ReadU32LE(bits)) return false;
  value = std::bit_cast<float>(bits);
  return true;
}

bool ByteCursor::ReadU16BE(uint16_t& value) {
  std::string_view bytes;
  if (!ReadBytes(2, bytes)) return false;
  value = BigEndian<uint16_t>(bytes);
  return true;
}

bool ByteCursor::ReadU32BE(uint32_t& value) {
  std::string_view bytes;
  if (!ReadBytes(4, bytes)) return false;
  value = BigEndian<uint32_t>(bytes);
  return true;
}

bool ByteCursor::ReadF32BE(float& value) {
  uint32_t bits = 0;
  if (!ReadU32BE(bits)) return false;
  value = std::bit_cast<float>(bits);
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// LineReader

namespace {
constexpr char kEndOfText = 26;  // Ctrl-Z: text files end here even when bytes follow
}

std::string_view TextBeforeEnd(std::string_view text) {
  const void* stop = text.empty() ? nullptr : std::memchr(text.data(), kEndOfText, text.size());
  return stop == nullptr ? text
                         : text.substr(0, static_cast<size_t>(static_cast<const char*>(stop) - text.data()));
}

LineReader::LineReader(std::string_view text) : text_(TextBeforeEnd(text)) {
  holdsCarriageReturns_ = !text_.empty() && std::memchr(text_.data(), '\r', text_.size()) != nullptr;
}

bool LineReader::Next(std::string_view& line) {
  if (pos_ >= text_.size()) return false;

  const char* start = text_.data() + pos_;
  const size_t left = text_.size() - pos_;
  const auto* feed = static_cast<const char*>(std::memchr(start, '\n', left));
  const size_t length = feed != nullptr ? static_cast<size_t>(feed - start) : left;
  // Past the line feed; a line feed that ends the text therefore leaves nothing to read.
  pos_ += feed != nullptr ? length + 1 : length;
  ++lineNumber_;

  const auto* cr =
      holdsCarriageReturns_ ? static_cast<const char*>(std::memchr(start, '\r', length)) : nullptr;
  if (cr == nullptr) {
    line = std::string_view(start, length);
    readableEnd_ = text_.data() + text_.size();
    return true;
  }
  // Carriage returns are dropped wherever they stand, so only lines that hold one are copied.
  scratch_.assign(start, static_cast<size_t>(cr - start));
  for (const char* p = cr + 1; p < start + length; ++p) {
    if (*p != '\r') scratch_ += *p;
  }
  line = scratch_;
  readableEnd_ = scratch_.data() + scratch_.size();
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Text helpers

std::string_view Trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsTrimmed(text[begin])) ++begin;
  while (end > begin && IsTrimmed(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------------
// Numbers

namespace {

size_t SkipDigits(std::string_view text, size_t pos) {
  while (pos < text.size() && IsDigit(text[pos])) ++pos;
  return pos;
}

// What the syntax check learns about a decimal number on the way.
struct DecimalShape {
  bool valid = false;
  // The number's magnitude lies in [10^(order-1), 10^order) when its digits are not all zero. Enough to
  // tell an overflow from an underflow; clamped so that absurd exponents cannot overflow it.
  int64_t order = 0;
};

DecimalShape CheckDecimal(std::string_view text) {
  DecimalShape shape;
  size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;

  const size_t intStart = pos;
  pos = SkipDigits(text, pos);
  const size_t intEnd = pos;
  size_t fracStart = pos, fracEnd = pos;
  if (pos < text.size() && text[pos] == '.') {
    fracStart = pos + 1;
    fracEnd = pos = SkipDigits(text, fracStart);
  }
  // At least one digit, before or after the full stop.
  if (intEnd == intStart && fracEnd == fracStart) return shape;

  constexpr int64_t kExponentClamp = 1'000'000'000;
  int64_t exponent = 0;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    const size_t expStart = pos;
    for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
      exponent = std::min(exponent * 10 + (text[pos] - '0'), kExponentClamp);
    }
    if (pos == expStart) return shape;
    if (negative) exponent = -exponent;
  }
  if (pos != text.size()) return shape;
  shape.valid = true;

  // Place of the first significant digit, counted from the full stop: 1 for the units.
  int64_t place = 0;
  if (size_t firstInt = text.find_first_not_of('0', intStart); firstInt < intEnd) {
    place = static_cast<int64_t>(intEnd - firstInt);
  } else if (size_t firstFrac = text.find_first_not_of('0', fracStart); firstFrac < fracEnd) {
    place = -static_cast<int64_t>(firstFrac - fracStart);
  }
  shape.order = place + exponent;
  return shape;
}

}  // namespace

const char* ConvertShortDecimal(const char* first, const char* end, float& value) {
  // Powers of ten up to 10^10 are exact in a float (5^10 < 2^24).
  static constexpr float kPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f};
  static_assert(std::size(kPowersOfTen) == kShortDecimalDigits + 1);
  constexpr uint32_t kExactLimit = uint32_t{1} << 24;  // every integer up to it is exact in a float

  const char* p = first;
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  uint32_t mantissa = 0;
  size_t digits = 0, fractionDigits = 0;
  bool point = false;
  for (; p != end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit < 10) {
      if (++digits > kShortDecimalDigits) return nullptr;
      mantissa = mantissa * 10 + digit;
      fractionDigits += point ? 1 : 0;
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0 || mantissa > kExactLimit || (p != end && (*p == 'e' || *p == 'E'))) return nullptr;
  const float magnitude = static_cast<float>(mantissa) / kPowersOfTen[fractionDigits];
  value = negative ? -magnitude : magnitude;
  return p;
}

bool ParseFloat(std::string_view text, float& value) {
  const char* const textEnd = text.data() + text.size();
  if (float shortValue = 0;
      !text.empty() && ConvertShortDecimal(text.data(), textEnd, shortValue) == textEnd) {
    value = shortValue;
    return true;
  }

  const DecimalShape shape = CheckDecimal(text);
  if (!shape.valid) return false;

  // The conversion takes a minus sign but no plus sign; with the syntax already checked, skipping a plus
  // cannot let anything else through.
  const bool negative = text.front() == '-';
  const size_t start = text.front() == '+' ? 1 : 0;
  float result = 0;
  const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), result);
  if (error == std::errc::result_out_of_range) {
    // Out of range either way; the number's order of magnitude says which way.
    const float magnitude = shape.order > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
    result = negative ? -magnitude : magnitude;
  } else if (error != std::errc() || end != text.data() + text.size()) {
    return false;
  }
  value = result;
  return true;
}

bool ParseInteger(std::string_view text, ParsedInteger& number) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p != end && *p == '-';
  if (p != end && (*p == '-' || *p == '+')) ++p;
  if (p == end) return false;

  // The magnitude is kept modulo 2^64: 2^64 being a multiple of 2^16, its low 16 bits stay exact. Whether it
  // ever passed 2^64 - 1 is noted on the side; up to 19 digits it cannot, so only longer numbers pay for
  // the check.
  constexpr ptrdiff_t kDigitsThatFit = 19;
  const char* const checkedFrom = end - p > kDigitsThatFit ? p + kDigitsThatFit : end;
  uint64_t magnitude = 0;
  bool beyond64Bits = false;
  for (; p != end; ++p) {
    const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - unsigned{'0'};
    if (digit > 9) return false;
    if (p < checkedFrom) {
      magnitude = magnitude * 10 + digit;
      continue;
    }
    const bool multiplyOverflowed = __builtin_mul_overflow(magnitude, uint64_t{10}, &magnitude);
    const bool addOverflowed = __builtin_add_overflow(magnitude, uint64_t{digit}, &magnitude);
    beyond64Bits = beyond64Bits || multiplyOverflowed || addOverflowed;
  }

  constexpr uint64_t kSignBit = uint64_t{1} << 63;
  const uint64_t twosComplement = negative ? 0 - magnitude : magnitude;
  if (beyond64Bits || magnitude > kSignBit || (magnitude == kSignBit && !negative)) {
    number.value = negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  } else {
    number.value = static_cast<int64_t>(twosComplement);
  }
  number.low16 = Low16(static_cast<int64_t>(twosComplement));
  return true;
}

}  // namespace quorvi
