// Checks that any load must pass, whatever the file: how many vertices its bytes can account for, and
// whether two loads drove their sinks alike.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "RecordingSink.h"
#include "Utils.h"

namespace quorvi {

// Every vertex a reader sends comes from something it read (a face's index, a polygon's index, a vertex
// line, a group pair), so a sink that receives more than MostVerticesJustified has been fed from nothing.
// Lines are counted as the readers count them: carriage returns end no line.
inline size_t LineCount(std::string_view bytes) {
  return static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
}

inline size_t MostVerticesJustified(ModelType type, std::string_view bytes) {
  switch (type) {
    case MT_3DS:
      // Three per 8-byte face. A face list cut short by the end of the file keeps the count its header
      // gave, and the faces it could not read are drawn as zeros: at most one such list per load.
      return 3 * (bytes.size() / 8 + 65535);
    case MT_LWO:
      return bytes.size() / 2;  // one per 16-bit point index
    case MT_ASC:
      return 3 * LineCount(bytes);  // three per face line
    case MT_DXF:
      // A 3D face sends its four corners, and the pair that started it is applied again after each code
      // line that is no number: at most four per line.
      return 4 * LineCount(bytes);
    case MT_T3D:
      return LineCount(bytes);  // one per vertex line
    case MT_OBJ:
      return (bytes.size() + 1) / 2;  // one per reference, each a digit and a separator at least
    default:
      return 0;
  }
}

// The same calls with the same arguments, bit for bit: infinite coordinates give NaN after centring, and
// NaN equals nothing, itself included.
inline bool SameCalls(const RecordingSink& a, const RecordingSink& b) {
  const auto bits = [](const Vec3& v) {
    return std::array<uint32_t, 3>{std::bit_cast<uint32_t>(v.x), std::bit_cast<uint32_t>(v.y),
                                   std::bit_cast<uint32_t>(v.z)};
  };
  return std::equal(a.Calls().begin(), a.Calls().end(), b.Calls().begin(), b.Calls().end(),
                    [&](const RecordingSink::Call& x, const RecordingSink::Call& y) {
                      return x.kind == y.kind && x.list == y.list && x.primitive == y.primitive &&
                             bits(x.point) == bits(y.point);
                    });
}

}  // namespace quorvi
