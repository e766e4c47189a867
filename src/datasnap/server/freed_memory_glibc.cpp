#include <malloc.h>

#include "datasnap/server/freed_memory.h"

namespace brevant::datasnap::server {

void releaseFreedMemory() noexcept { malloc_trim(0); }

}  // namespace brevant::datasnap::server
