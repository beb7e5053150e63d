// What the model readers and the browser share: format codes and detection, the loaded-model state,
// bounds, centring and scaling, face normals, the directory list's stored form, the list sink the
// readers compile into, and the byte and text cursors every reader parses with.
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "LargeBuffer.h"

namespace quorvi {

// ---------------------------------------------------------------------------------------------------------
// Format codes

using ModelType = uint16_t;
inline constexpr ModelType MT_NONE = 0;
inline constexpr ModelType MT_3DS = 1;
inline constexpr ModelType MT_DXF = 2;
inline constexpr ModelType MT_ASC = 3;
inline constexpr ModelType MT_LWO = 4;
inline constexpr ModelType MT_T3D = 5;
inline constexpr ModelType MT_OBJ = 6;

// "3DS", "DXF", "ASC", "LWO", "T3D", "OBJ" for codes 1 to 6, "" otherwise.
std::string_view ModelTypeName(ModelType type);

// ---------------------------------------------------------------------------------------------------------
// Points and the list sink

struct Vec3 {
  float x = 0, y = 0, z = 0;
  friend bool operator==(const Vec3&, const Vec3&) = default;
};

enum class Primitive { Triangles, Polygon };

// What a reader compiles its meshes into. The browser keeps them as OpenGL geometry, list by list; the
// tools and tests implement it by counting or recording.
struct ListSink {
  virtual ~ListSink() = default;
  virtual void DeleteLists() = 0;          // remove lists 1 to 65534
  virtual void NewList(int32_t list) = 0;  // start compiling list `list`
  virtual void Begin(Primitive primitive) = 0;
  virtual void Normal(Vec3 normal) = 0;
  virtual void Vertex(Vec3 vertex) = 0;
  virtual void End() = 0;
  virtual void EndList() = 0;
  // A polygon with one normal: the same as Begin(Polygon), Normal(normal), a Vertex for each corner and
  // End(), and a failure after the Begin ends the polygon before it goes on. Sinks that can take a polygon
  // whole save the calls.
  virtual void Polygon(Vec3 normal, std::span<const Vec3> corners) {
    Begin(Primitive::Polygon);
    try {
      Normal(normal);
      for (const Vec3& corner : corners) Vertex(corner);
    } catch (...) {
      End();
      throw;
    }
    End();
  }
  // A triangle of a triangle run (between Begin(Triangles) and End) with one normal: the same as
  // Normal(normal) and a Vertex for each corner.
  virtual void Triangle(Vec3 normal, const std::array<Vec3, 3>& corners) {
    Normal(normal);
    for (const Vec3& corner : corners) Vertex(corner);
  }
};

// ---------------------------------------------------------------------------------------------------------
// The loaded-model state: filled by the readers, read by the preview.

struct Bounds {
  float MinX = 0, MaxX = 0, MinY = 0, MaxY = 0, MinZ = 0, MaxZ = 0;
};

struct ModelState {
  std::vector<std::string> MeshNames;  // entry k-1 names list k
  int32_t MeshCount = 0;
  int32_t VertexCount = 0;
  int32_t PolygonCount = 0;
  bool LoadFailed = false;
  std::string LoadError;  // why the load failed: the first failure's reason; empty while none
  Bounds ModelBounds;
  Vec3 ModelCenter;
  float ModelExtent = 0;
  float ModelScale = 0;
};

// Bounds sentinel: not infinite, so coordinates beyond it on the far side leave it in place.
inline constexpr float kBoundsSentinel = 1099511627776.0f;  // 2^40
// The largest half-span of a model is scaled to this many units.
inline constexpr float kModelHalfSpan = 999.0f;
// Length of the normals the readers compile.
inline constexpr float kNormalLength = 0.005f;

// Marks the load failed. The first reason given is the one kept, so a reader's later failures (and the
// caller's) never hide the cause.
void RecordLoadFailure(ModelState& state, std::string_view reason);
// The same for an exception that ended a load: running out of memory is named as such.
void RecordLoadFailure(ModelState& state, const std::exception& error);

void ResetModelBounds(ModelState& state);
// b when a >= b, else a: ties give b, NaN in either gives a. Written as comparisons rather than std::min,
// std::max, fmin or fmax: the tie and NaN outcomes matter (a NaN coordinate must leave a minimum alone but
// take over a maximum), and those functions decide them differently.
inline float MinSingle(float a, float b) {
  return a >= b ? b : a;
}
// a when a > b, else b: ties give b, NaN in either gives b.
inline float MaxSingle(float a, float b) {
  return a > b ? a : b;
}
// Widens ModelBounds by one counted vertex (bound first, coordinate second). Inline, as the readers call
// it for every vertex of a model.
inline void WidenModelBounds(ModelState& state, Vec3 p) {
  Bounds& b = state.ModelBounds;
  b.MinX = MinSingle(b.MinX, p.x);
  b.MaxX = MaxSingle(b.MaxX, p.x);
  b.MinY = MinSingle(b.MinY, p.y);
  b.MaxY = MaxSingle(b.MaxY, p.y);
  b.MinZ = MinSingle(b.MinZ, p.z);
  b.MaxZ = MaxSingle(b.MaxZ, p.z);
}
void FinishModelBounds(ModelState& state);
// (c + ModelCenter.c) * ModelScale per axis: what is compiled and what normals are computed from.
inline Vec3 TransformVertex(const ModelState& state, Vec3 p) {
  const Vec3& c = state.ModelCenter;
  const float s = state.ModelScale;
  return {(p.x + c.x) * s, (p.y + c.y) * s, (p.z + c.z) * s};
}
// (p1 - p0) x (p2 - p0) in a fixed operation order, each component stored as a 32-bit float, then
// scaled to `length` unless its length is 0 or NaN.
Vec3 ComputeFaceNormal(Vec3 p0, Vec3 p1, Vec3 p2, float length);
// ComputeFaceNormal of each triangle's corners into `normals`, which holds as many: the same values,
// computed two at a time where the machine has two-lane double arithmetic.
void ComputeFaceNormals(std::span<const std::array<Vec3, 3>> triangles, float length,
                        std::span<Vec3> normals);

// ---------------------------------------------------------------------------------------------------------
// Detection

// The extension of `path` in upper case (letters a-z only), or "" when there is none.
std::string ExtensionOf(std::string_view path);
// The format of the file at `path`: the extension picks one probe, the probe decides. 0 otherwise.
ModelType DetectModelType(const std::string& path, ModelState& state);

// ---------------------------------------------------------------------------------------------------------
// Settings store and the directory list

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
// The length of the well-formed UTF-8 sequence at text[pos], or 0 when none starts there: no overlong
// forms, no surrogates, nothing above U+10FFFF.
size_t Utf8SequenceLength(std::string_view text, size_t pos);
bool IsUtf8(std::string_view text);
// `text` with U+FFFD in place of each byte that is not part of a UTF-8 sequence.
std::string WithReplacementCharacters(std::string_view text);
// Fills PathList from PATH_LIST; writes an empty PATH_LIST when it is missing. Errors end it silently.
void LoadPathList(RegistryKey& registry, std::vector<std::string>& PathList);
// Writes PathList into the open key as PATH_LIST, and PATH_LIST_BYTES where needed. RegistryError on failure.
void WritePathList(RegistryKey& registry, const std::vector<std::string>& PathList);

// ---------------------------------------------------------------------------------------------------------
// Reading files

// An error opening or reading a model file: it leaves the load entry for the caller to catch.
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Every read below opens the file without waiting (a FIFO would wait for a writer) and refuses anything
// but a regular file before reading a byte (a pipe or a device such as /dev/zero would never end).

// The whole file at `path`, in memory that is not zero-filled first; FileError when it cannot be opened
// or read.
LargeVector<char> ReadWholeFile(const std::string& path);
// Up to `count` bytes from the start of the file; FileError when it cannot be opened or read.
std::vector<char> ReadFileStart(const std::string& path, size_t count);
// Hands the file to `take` in blocks of `blockSize` bytes (the last one shorter) until `take` returns
// false or the file ends; FileError when it cannot be opened or read.
void ReadFileBlocks(const std::string& path, size_t blockSize,
                    const std::function<bool(std::string_view)>& take);
// The size in bytes of the file at `path`, without reading it; FileError when it cannot be examined or
// is a directory.
uint64_t FileSize(const std::string& path);

// A read position over bytes in memory that can never pass their end.
class ByteCursor {
 public:
  explicit ByteCursor(std::string_view data) : data_(data) {}
  size_t Position() const { return pos_; }
  size_t Remaining() const { return data_.size() - pos_; }
  size_t Size() const { return data_.size(); }
  bool AtEnd() const { return pos_ == data_.size(); }
  // Each Read/Skip returns false, and moves nothing, when fewer than the bytes it needs remain.
  bool Skip(size_t count);
  bool Seek(size_t position);
  bool ReadU8(uint8_t& value);
  bool ReadU16LE(uint16_t& value);
  bool ReadU32LE(uint32_t& value);
  bool ReadF32LE(float& value);
  bool ReadU16BE(uint16_t& value);
  bool ReadU32BE(uint32_t& value);
  bool ReadF32BE(float& value);
  bool ReadBytes(size_t count, std::string_view& bytes);

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

// The text up to its end-of-text character (Ctrl-Z), where text files end even when bytes follow.
std::string_view TextBeforeEnd(std::string_view text);

// Lines of a text file in memory. A line ends at LF; CR bytes are dropped wherever they stand; lines
// have no length limit; a final LF does not start another line; the text ends at its last byte or at
// its first Ctrl-Z.
class LineReader {
 public:
  explicit LineReader(std::string_view text);
  // The next line, valid until the following call; false at the end of the text.
  bool Next(std::string_view& line);
  // Number of lines returned so far.
  size_t LineNumber() const { return lineNumber_; }
  // How far bytes may be read from the last line's start: to the text's end, of which the line is a
  // part, or to the line's own end when it was copied (it held carriage returns).
  const char* ReadableEnd() const { return readableEnd_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  size_t lineNumber_ = 0;
  bool holdsCarriageReturns_ = false;  // when not, no line needs to be searched for one
  const char* readableEnd_ = nullptr;
  std::string scratch_;
};

// Removes leading and trailing characters of code 0 to 32.
std::string_view Trim(std::string_view text);
// Converts a to z (resp. A to Z) only.
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);

// A decimal number: optional sign, then digits with an optional fraction or a full stop and digits,
// then an optional exponent (E or e, optional sign, digits). Nothing else, no blanks. Rounded to a
// 32-bit float; magnitudes beyond the float range give infinity, below it zero.
bool ParseFloat(std::string_view text, float& value);
// The plain decimal at `first` ("-12.5", "0.296502", "7", ".5", "5."): an optional minus sign, then digits
// with at most one full stop among or after them, at most kShortDecimalDigits digits in all and no exponent
// after them. Such a number is the quotient of two floats that hold their values exactly, which IEEE
// division rounds exactly as a full decimal conversion does, many times faster. The end of the number; or
// nullptr when the text is no such number, and a full conversion must decide.
inline constexpr size_t kShortDecimalDigits = 9;
const char* ConvertShortDecimal(const char* first, const char* end, float& value);
// The digits at `p`, read eight bytes at a time, when at least eight bytes are left before `end` and fewer
// than eight digits start them: their count (0 for none) and, through `value`, what they are worth. -1
// otherwise, and a byte at a time must decide.
// A byte is a digit exactly when its high half is 3 and adding 6 keeps it so; a carry out of a byte of 0xFA
// and more can spoil only the bytes after it, after the first byte that is not a digit.
inline int ReadShortDigits(const char* p, const char* end, uint32_t& value) {
  if constexpr (std::endian::native != std::endian::little) return -1;
  if (end - p < 8) return -1;
  uint64_t bytes = 0;
  std::memcpy(&bytes, p, sizeof bytes);
  constexpr uint64_t kHighHalves = 0xF0F0F0F0F0F0F0F0u;
  const uint64_t notDigits =
      ((bytes & kHighHalves) | (((bytes + 0x0606060606060606u) & kHighHalves) >> 4)) ^ 0x3333333333333333u;
  if (notDigits == 0) return -1;
  const int count = std::countr_zero(notDigits) / 8;
  if (count == 0) return 0;
  // The digits' values, the first one lowest, moved up so that zero digits lead; then pairs, fours and
  // eights of digits are combined by multiplication.
  uint64_t digits = (bytes - 0x3030303030303030u) << (8 * (8 - count));
  digits = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FFu;
  digits = (digits * 100 + (digits >> 16)) & 0x0000FFFF0000FFFFu;
  digits = digits * 10000 + (digits >> 32);
  value = static_cast<uint32_t>(digits);
  return count;
}

// The low 16 bits of an integer, as an unsigned number.
inline uint16_t Low16(int64_t value) {
  return static_cast<uint16_t>(static_cast<uint64_t>(value) & 0xFFFFu);
}

// A decimal integer as the readers need it: an index or a count of any size names nothing past what a file
// can hold, so its value is clamped to 64 bits; a 16-bit field keeps the low 16 bits of the number as
// written, which stay exact however many digits it has.
struct ParsedInteger {
  int64_t value = 0;   // the number, or INT64_MIN or INT64_MAX beyond them
  uint16_t low16 = 0;  // the number's low 16 bits as an unsigned number (two's complement when negative)
};
// A decimal integer: an optional sign, then one or more digits, as many as there are. Nothing else, no
// blanks.
bool ParseInteger(std::string_view text, ParsedInteger& number);

}  // namespace quorvi
