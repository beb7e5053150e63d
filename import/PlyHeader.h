// The PLY reader's header: the encoding of the body and the elements it holds, each with its row count and
// its properties in the order a row holds them, read from the text lines between "ply" and "end_header".
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvi::ply {

enum class Encoding { Ascii, BinaryLittleEndian, BinaryBigEndian };

// The scalar types a property, a list's count or a list's items may have.
enum class Scalar : uint8_t { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };

// The bytes a scalar of type `type` takes in a binary body. Inline: the binary reader asks for every value.
inline size_t SizeOf(Scalar type) {
  switch (type) {
    case Scalar::Int8:
    case Scalar::UInt8:
      return 1;
    case Scalar::Int16:
    case Scalar::UInt16:
      return 2;
    case Scalar::Int32:
    case Scalar::UInt32:
    case Scalar::Float32:
      return 4;
    case Scalar::Float64:
      return 8;
  }
  return 0;
}

inline bool IsInteger(Scalar type) {
  return type != Scalar::Float32 && type != Scalar::Float64;
}

struct Property {
  std::string Name;
  Scalar Type = Scalar::Float32;  // of the value, or of a list's items
  bool IsList = false;
  Scalar CountType = Scalar::UInt8;  // of a list's count
};

struct Element {
  std::string Name;
  uint64_t Count = 0;
  std::vector<Property> Properties;
  size_t HeaderLine = 0;  // the line that declares it, from 1

  // The bytes every row takes in a binary body when it holds no list; nullopt when it holds one.
  std::optional<size_t> FixedRowSize() const;
  // The fewest bytes a row can take: in a binary body each value's size and each list's count; in a text
  // body a byte per value or list.
  size_t LeastRowSize(Encoding encoding) const;
};

struct Header {
  Encoding Body = Encoding::Ascii;
  std::vector<Element> Elements;  // in file order
  size_t BodyStart = 0;           // the byte after the line end of "end_header"
};

// Why a header cannot be read, and in which line (from 1).
struct HeaderFault {
  std::string Reason;
  size_t Line = 0;
  std::string Describe() const;
};

// Whether `start`, a file's first bytes, opens a PLY header: "ply" and a line end, then a format line
// among the lines `start` holds whole.
bool OpensHeader(std::string_view start);

// Reads the header at the start of `data`: the header, or why it cannot be read.
struct HeaderRead {
  Header header;
  std::optional<HeaderFault> fault;
};
HeaderRead ReadHeader(std::string_view data);

}  // namespace quorvi::ply
