#include "datasnap/server/freed_memory.h"

namespace brevant::datasnap::server {

// The Windows heap decommits large free blocks on its own.
void releaseFreedMemory() noexcept {}

void returnLargeBlocksWhenFreed() noexcept {}

}  // namespace brevant::datasnap::server
