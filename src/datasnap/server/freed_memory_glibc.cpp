#include <malloc.h>

#include "datasnap/server/freed_memory.h"

namespace brevant::datasnap::server {

void releaseFreedMemory() noexcept { malloc_trim(0); }

void returnLargeBlocksWhenFreed() noexcept {
  // glibc's own starting values, fixed: that also ends their growth. (Higher fixed values, such as 1 MiB,
  // leave the blocks of a few hundred KiB that sessions use in the arenas, and more of them stays after the
  // sessions end.)
  mallopt(M_MMAP_THRESHOLD, 128 << 10);
  mallopt(M_TRIM_THRESHOLD, 256 << 10);
}

}  // namespace brevant::datasnap::server
