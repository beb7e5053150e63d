// The quick count of an OBJ text's vertex and face statements that sizes the reader's arrays before the
// parse. It looks at 16 bytes at a time and must give the count that looking at every line gives.
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvi::obj {

// The vertex and face statements of a text, counted by their keywords at the starts of lines.
struct StatementCount {
  size_t vertices = 0;
  size_t faces = 0;
};

StatementCount CountStatements(std::string_view text) noexcept;

}  // namespace quorvi::obj
