#include "ObjStatementCount.h"

#include <cstring>

#include "ObjSyntax.h"

namespace quorvi::obj {

namespace {

// 16 bytes, compared and counted all at once.
using ByteLanes = unsigned char __attribute__((vector_size(16)));

ByteLanes LoadLanes(const unsigned char* bytes) {
  ByteLanes lanes;
  std::memcpy(&lanes, bytes, sizeof lanes);
  return lanes;
}

// Whether the byte at `bytes`, and at each of the 15 after it, is a line feed followed by a vertex
// (resp. face) keyword and a separator: 0xFF in the lane where it is, 0 elsewhere.
struct StatementLanes {
  ByteLanes vertices;
  ByteLanes faces;
};

StatementLanes StatementsAt(const unsigned char* bytes) {
  const ByteLanes feed = LoadLanes(bytes);
  const ByteLanes keyword = LoadLanes(bytes + 1) | 0x20;  // bit 5 makes 'V' 'v' and 'F' 'f', nothing else
  const ByteLanes separator = LoadLanes(bytes + 2);
  const ByteLanes start =
      reinterpret_cast<ByteLanes>((feed == '\n') & ((separator == ' ') | (separator == '\t')));
  return {start & reinterpret_cast<ByteLanes>(keyword == 'v'),
          start & reinterpret_cast<ByteLanes>(keyword == 'f')};
}

size_t SumLanes(ByteLanes lanes) {
  size_t sum = 0;
  for (size_t i = 0; i < sizeof lanes; ++i) sum += lanes[i];
  return sum;
}

}  // namespace

StatementCount CountStatements(std::string_view text) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  StatementCount count;
  const auto countLine = [&](std::string_view line) {
    const Statement kind = KindOf(line);
    count.vertices += kind == Statement::Vertex;
    count.faces += kind == Statement::Face;
  };
  countLine(text);
  // A line feed at byte i starts a statement when bytes i + 1 and i + 2 exist; lanes of 16 such bytes are
  // counted in 8-bit counters, 255 lanes at a time.
  const size_t feeds = text.size() < 2 ? 0 : text.size() - 2;
  constexpr size_t kLanes = sizeof(ByteLanes);
  constexpr size_t kRounds = 255;
  size_t i = 0;
  while (i + kLanes <= feeds) {
    ByteLanes vertices{}, faces{};
    for (size_t round = 0; round < kRounds && i + kLanes <= feeds; ++round, i += kLanes) {
      const StatementLanes found = StatementsAt(bytes + i);
      vertices -= found.vertices;  // 0xFF is -1
      faces -= found.faces;
    }
    count.vertices += SumLanes(vertices);
    count.faces += SumLanes(faces);
  }
  for (; i < feeds; ++i) {
    if (bytes[i] == '\n') countLine(text.substr(i + 1, 2));
  }
  return count;
}

}  // namespace quorvi::obj
