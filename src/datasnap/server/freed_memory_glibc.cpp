#include <malloc.h>

#include "datasnap/server/freed_memory.h"

namespace brevant::datasnap::server {

void releaseFreedMemory() noexcept { malloc_trim(0); }

void returnLargeBlocksWhenFreed() noexcept {
  // Fixed values also end the thresholds' growth.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
}

}  // namespace brevant::datasnap::server
