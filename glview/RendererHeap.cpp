/*
 * Makes malloc pad heap growth and keep that much when trimming.
 */
#include "RendererHeap.h"

#include <malloc.h>

namespace renderer_heap {

void KeepHeadroom() {
  mallopt(M_TOP_PAD, static_cast<int>(kHeadroomBytes));
}

}  // namespace renderer_heap
