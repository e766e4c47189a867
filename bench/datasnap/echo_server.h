#pragma once
// The yardstick for the calls figure: a minimal server on the same loopback with the same thread-per-
// connection model as ours (one thread per connection, blocking reads), which reads exactly the bytes of one
// call request and answers with the bytes our server answers that call with.

#include <cstdint>

#include "bench_socket.h"

namespace brevant::bench {

// Listens on 127.0.0.1:port and serves until the process is ended.
[[noreturn]] void runEchoServer(std::uint16_t port, std::size_t requestSize, const Bytes& reply);

}  // namespace brevant::bench
