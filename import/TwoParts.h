// Work over a range split in two parts that run at once, where that pays.
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <cstddef>
#include <system_error>
#include <thread>

namespace quorvi {

// Runs `part(begin, end, which)` over [0, count): where `count` is at least `worthTwo` and the machine has
// two cores, as part 0 over the first half on this thread and part 1 over the second half on a thread of
// its own, at once; else as part 0 over the whole, on this thread. `part` must not throw.
template <typename Part>
void InTwoParts(size_t count, size_t worthTwo, Part&& part) {
  if (count >= worthTwo && std::thread::hardware_concurrency() >= 2) {
    const size_t half = count / 2;
    std::jthread helper;
    try {
      helper = std::jthread([&part, half, count] { part(half, count, size_t{1}); });
    } catch (const std::system_error&) {
      part(size_t{0}, count, size_t{0});  // no thread to be had
      return;
    }
    part(size_t{0}, half, size_t{0});
    return;
  }
  part(size_t{0}, count, size_t{0});
}

}  // namespace quorvi
