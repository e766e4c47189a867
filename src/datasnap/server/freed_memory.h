#pragma once
// Giving back to the system the memory that a burst of connections leaves free in the heap.

namespace brevant::datasnap::server {

// Returns the free pages the C library's heap keeps (glibc keeps them in each arena its threads used, and a
// thousand sessions leave megabytes behind there); does nothing where the heap gives them back itself.
void releaseFreedMemory() noexcept;

// Makes the heap give large blocks (a message, a packet, a value of 128 KiB or more) back to the system as
// soon as they are freed. glibc otherwise raises its thresholds after the first such block and keeps the
// next ones at the top of the arena of the thread that freed them, where trimming never reaches: a server
// whose connections now and then take megabytes would keep a multiple of that per arena for good. Once, at
// the server's start.
void returnLargeBlocksWhenFreed() noexcept;

}  // namespace brevant::datasnap::server
