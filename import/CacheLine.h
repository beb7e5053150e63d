// The bytes the caches share between cores at a time: what two threads' data keep apart so that the
// writes of one do not take the other's line away.
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <cstddef>

namespace quorvi {

inline constexpr size_t kCacheLine = 64;

}  // namespace quorvi
