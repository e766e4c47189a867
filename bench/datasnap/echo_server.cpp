/*
 * Accepts loopback connections forever and gives each one a detached thread. The thread reads
 * fixed-size requests and answers each with the same reply bytes until the peer closes.
 */
#include "echo_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace brevant::bench {

void runEchoServer(std::uint16_t port, std::size_t requestSize, const Bytes& reply) {
  const int listener = listenLoopback(port, 15);  // our transport's backlog
  for (;;) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    setNoDelay(fd);
    std::thread([fd, requestSize, &reply] {
      Bytes request(requestSize);
      while (receiveExactly(fd, request) && sendAll(fd, reply)) {
      }
      ::close(fd);
    }).detach();
  }
}

}  // namespace brevant::bench
