// The OBJ statement syntax that every part of the OBJ reader shares: the statements it reads, told by
// their keywords, and the separators between fields.
#pragma once

#include <string_view>

namespace quorvi::obj {

enum class Statement { Vertex, Face, Group, Other };

// Exporters separate fields with runs of blanks and tabs alike, the keyword from its fields too.
inline bool IsFieldSeparator(char c) {
  return c == ' ' || c == '\t';
}

// A statement is a keyword of one letter, in either case, in the first column, then a separator.
inline Statement KindOf(std::string_view line) {
  if (line.size() < 2 || !IsFieldSeparator(line[1])) return Statement::Other;
  switch (line[0]) {
    case 'v':
    case 'V':
      return Statement::Vertex;
    case 'f':
    case 'F':
      return Statement::Face;
    case 'g':
    case 'G':
      return Statement::Group;
    default:
      return Statement::Other;
  }
}

}  // namespace quorvi::obj
