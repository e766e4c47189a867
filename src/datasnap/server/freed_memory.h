#pragma once
// Giving back to the system the memory that a burst of connections leaves free in the heap.

namespace brevant::datasnap::server {

// Returns the free pages the C library's heap keeps (glibc keeps them in each arena its threads used, and a
// thousand sessions leave megabytes behind there); does nothing where the heap gives them back itself.
void releaseFreedMemory() noexcept;

}  // namespace brevant::datasnap::server
