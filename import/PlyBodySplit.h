// Where a large PLY body is split to be read on two threads: a guess at the row that starts near the
// body's middle, and the byte it starts at. The guess need not be right; the reader of the first half
// checks it on reaching that row, and reads on by itself when it was wrong.
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "PlyHeader.h"

namespace quorvi::ply {

// A row of the body: row `row` of element `element`, in the header's order.
struct RowPlace {
  size_t element = 0;
  uint64_t row = 0;
};

// The row guessed to start at byte `position` of the file.
struct BodySplit {
  size_t position = 0;
  RowPlace place;
};

// A text body's split: the first line that starts past the body's middle, taken to be the row whose
// number is the count of lines before it, as when every row is a line of its own. nullopt when the lines
// before it are more than the rows.
std::optional<BodySplit> GuessTextSplit(std::string_view data, const Header& header);

// A binary body's split: the middle row of element `element` (where binary bodies spend their time,
// the faces: the fixed rows of vertices are read many times faster), each element's rows before it taken
// to be as long as its first. nullopt when the rows so measured end past the body.
std::optional<BodySplit> GuessBinarySplit(std::string_view data, const Header& header, size_t element);

}  // namespace quorvi::ply
