#pragma once
// The bounds a connection keeps to, whatever its client sends. Going over one fails the request with an
// error reply when the stream is still in step, and ends the connection when it is not (message_reader.h).
//
//   one message (raw blocks included) ........................ 16 MiB        (reader: ends the connection)
//   one raw block in a data array ............................. 16 MiB        (reader: fails the request)
//   one JSON string (a name, a property) ...................... 65536 UTF-16 units
//   nesting depth of a message ................................ 32            (ends the connection)
//   one input value put together from more_blob pieces ........ 64 MiB
//   all such pieces of one call together ...................... 64 MiB
//   open commands (handles) of one connection ................. 4096
//   kept results of a connection's commands, for more_blob ..... 256 MiB

#include <cstddef>

#include "datasnap/wire/blob_transfer.h"
#include "datasnap/wire/message_reader.h"

namespace brevant::datasnap::server {

struct ServerLimits {
  ReaderLimits reader;
  std::size_t maxIncomingValue = 64u << 20;
  std::size_t maxIncomingPerCall = 64u << 20;
  std::size_t maxCommands = 4096;
  std::size_t maxHeldBackBytes = 256u << 20;
  // The transport's BufferKBSize (32): the read buffer, and the room a row gives its values inline.
  std::size_t bufferBytes = 32 * 1024;
  std::size_t rowBudget = kDefaultRowBudget;
};

}  // namespace brevant::datasnap::server
