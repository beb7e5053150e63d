// The PLY header: text lines, each a keyword and its fields separated by blanks, ending with LF or CR LF.
#include "PlyHeader.h"

#include <array>
#include <limits>

#include "Numbers.h"
#include "Text.h"

namespace quorvi::ply {

namespace {

constexpr std::string_view kMagic = "ply";
constexpr std::string_view kVersion = "1.0";

struct TypeName {
  std::string_view name;
  Scalar type;
};
// Each type goes by two names: the short one and the one that gives its width.
constexpr std::array<TypeName, 16> kTypeNames = {{
    {"char", Scalar::Int8},
    {"int8", Scalar::Int8},
    {"uchar", Scalar::UInt8},
    {"uint8", Scalar::UInt8},
    {"short", Scalar::Int16},
    {"int16", Scalar::Int16},
    {"ushort", Scalar::UInt16},
    {"uint16", Scalar::UInt16},
    {"int", Scalar::Int32},
    {"int32", Scalar::Int32},
    {"uint", Scalar::UInt32},
    {"uint32", Scalar::UInt32},
    {"float", Scalar::Float32},
    {"float32", Scalar::Float32},
    {"double", Scalar::Float64},
    {"float64", Scalar::Float64},
}};

std::optional<Scalar> TypeNamed(std::string_view name) {
  for (const TypeName& entry : kTypeNames) {
    if (entry.name == name) return entry.type;
  }
  return std::nullopt;
}

// The fields of a line, split at blanks (and any other byte of code 32 or below).
std::vector<std::string_view> FieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && IsTrimmed(line[pos])) ++pos;
    const size_t start = pos;
    while (pos < line.size() && !IsTrimmed(line[pos])) ++pos;
    if (pos > start) fields.push_back(line.substr(start, pos - start));
  }
  return fields;
}

// The header's lines one after another: each without its LF and a CR before it.
class HeaderLines {
 public:
  explicit HeaderLines(std::string_view data) : data_(data) {}
  // False when no LF ends a line before the data does.
  bool Next(std::string_view& line) {
    const size_t feed = data_.find('\n', pos_);
    if (feed == std::string_view::npos) return false;
    line = data_.substr(pos_, feed - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = feed + 1;
    ++number_;
    return true;
  }
  size_t Number() const { return number_; }
  size_t Position() const { return pos_; }

 private:
  std::string_view data_;
  size_t pos_ = 0;
  size_t number_ = 0;
};

using Fields = std::vector<std::string_view>;

// Each reader of a header line gives the reason it cannot take the line, or an empty one.
std::string ReadFormat(const Fields& fields, Header& header) {
  if (fields.size() != 3) return "a format line needs an encoding and a version";
  if (fields[1] == "ascii") {
    header.Body = Encoding::Ascii;
  } else if (fields[1] == "binary_little_endian") {
    header.Body = Encoding::BinaryLittleEndian;
  } else if (fields[1] == "binary_big_endian") {
    header.Body = Encoding::BinaryBigEndian;
  } else {
    return "unknown encoding \"" + std::string(fields[1]) + "\"";
  }
  if (fields[2] != kVersion) return "unknown version \"" + std::string(fields[2]) + "\"";
  return {};
}

std::string ReadElement(const Fields& fields, size_t line, Header& header) {
  if (fields.size() != 3) return "an element line needs a name and a count";
  ParsedInteger count;
  if (!ParseInteger(fields[2], count) || count.value < 0) return "an element count must be a whole number";
  // A count past 2^63 is clamped there: no file holds that many rows either way.
  header.Elements.push_back({std::string(fields[1]), static_cast<uint64_t>(count.value), {}, line});
  return {};
}

std::string ReadProperty(const Fields& fields, Header& header) {
  if (header.Elements.empty()) return "a property before any element";
  Property property;
  if (fields.size() >= 2 && fields[1] == "list") {
    if (fields.size() != 5) return "a list property needs a count type, an item type and a name";
    const std::optional<Scalar> countType = TypeNamed(fields[2]);
    const std::optional<Scalar> itemType = TypeNamed(fields[3]);
    if (!countType || !itemType) return "unknown type in a list property";
    if (!IsInteger(*countType)) return "a list's count must be of an integer type";
    property = {std::string(fields[4]), *itemType, true, *countType};
  } else {
    if (fields.size() != 3) return "a property line needs a type and a name";
    const std::optional<Scalar> type = TypeNamed(fields[1]);
    if (!type) return "unknown type \"" + std::string(fields[1]) + "\"";
    property = {std::string(fields[2]), *type, false, Scalar::UInt8};
  }
  header.Elements.back().Properties.push_back(std::move(property));
  return {};
}

}  // namespace

std::optional<size_t> Element::FixedRowSize() const {
  size_t size = 0;
  for (const Property& property : Properties) {
    if (property.IsList) return std::nullopt;
    size += SizeOf(property.Type);
  }
  return size;
}

size_t Element::LeastRowSize(Encoding encoding) const {
  if (encoding == Encoding::Ascii) return Properties.size();
  size_t size = 0;
  for (const Property& property : Properties)
    size += SizeOf(property.IsList ? property.CountType : property.Type);
  return size;
}

std::string HeaderFault::Describe() const {
  return Reason + " in header line " + std::to_string(Line);
}

bool OpensHeader(std::string_view start) {
  HeaderLines lines(start);
  std::string_view line;
  if (!lines.Next(line) || line != kMagic) return false;
  // The catalogue probes every file of a folder: the lines are looked at in place, not split.
  constexpr std::string_view kFormat = "format";
  while (lines.Next(line)) {
    line = Trim(line);
    if (line.starts_with(kFormat) && (line.size() == kFormat.size() || IsTrimmed(line[kFormat.size()])))
      return true;
  }
  return false;
}

HeaderRead ReadHeader(std::string_view data) {
  HeaderRead read;
  Header& header = read.header;
  HeaderLines lines(data);
  std::string_view line;
  bool formatRead = false;
  const auto fail = [&](std::string reason) {
    read.fault = HeaderFault{std::move(reason), lines.Number()};
    return read;
  };
  if (!lines.Next(line) || line != kMagic) return fail("the file does not begin with \"ply\"");
  while (lines.Next(line)) {
    const Fields fields = FieldsOf(line);
    // Comments and object facts are skipped, and so is any other line no keyword starts: some exporters
    // write a line of their own without "comment" before it.
    if (fields.empty() || fields[0] == "comment" || fields[0] == "obj_info") continue;
    std::string fault;
    if (fields[0] == "format") {
      fault = formatRead ? "a second format line" : ReadFormat(fields, header);
      formatRead = true;
    } else if (fields[0] == "element") {
      fault = ReadElement(fields, lines.Number(), header);
    } else if (fields[0] == "property") {
      fault = ReadProperty(fields, header);
    } else if (fields[0] == "end_header") {
      if (!formatRead) return fail("no format line before \"end_header\"");
      header.BodyStart = lines.Position();
      return read;
    }
    if (!fault.empty()) return fail(std::move(fault));
  }
  read.fault = HeaderFault{"the header has no \"end_header\" line", lines.Number() + 1};
  return read;
}

}  // namespace quorvi::ply
