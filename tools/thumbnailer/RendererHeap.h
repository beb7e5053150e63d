// Heap tuning for processes that draw large models through a software OpenGL renderer.
#pragma once

#include <cstddef>

namespace renderer_heap {

// Mesa's software renderer takes its binning and vertex memory from the heap for every large draw and
// gives it back after it; with the C library's defaults the heap's top is returned to the system each
// time and faulted in again, page by page, for the next draw. A standing headroom at the heap's top keeps
// that memory for reuse: on a model of 13M vertices this saves about a third of a thumbnail's time, for
// at most this much memory held after a draw.
inline constexpr long kHeadroomBytes = 64L << 20;
// Even once, faulting that memory in 4 KiB pages costs a large model's thumbnail a tenth of its time on a
// virtual machine. The heap is therefore grown by this much address space up front and marked for
// transparent huge pages: memory is still only taken where the renderer touches it, 2 MiB at a time.
inline constexpr size_t kHugePageHeapBytes = size_t{512} << 20;

// Call once at start, before the first OpenGL context.
void KeepHeadroom();

}  // namespace renderer_heap
