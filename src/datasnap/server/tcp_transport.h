#pragma once
// DSTCPServerTransport: the TCP side of the server. It listens on one port on every local address, IPv4 and,
// where the machine has it, IPv6 (backlog 15, no-delay on the listening and the accepted sockets, no
// keep-alive), accepts on one listener thread per listening socket, and hands each connection to a worker
// thread of its pool for the connection's whole life: a session, the connection's requests one after
// another, then the session's close (which frees its server-class instances) on that same thread.
//
// Stopping stops listening, ends every connection (a call that is running finishes first; its reply then
// finds the connection gone), and returns when every worker thread has ended.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "datasnap/server/authentication.h"
#include "datasnap/server/connection_handler.h"

namespace brevant::datasnap::server {

class DSServer;

// The socket layer's failure to bind: "Could not bind socket. Address and port are already in use." for a
// port that another socket holds.
class EIdCouldNotBindSocket : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DSTCPServerTransport {
 public:
  DSTCPServerTransport();
  ~DSTCPServerTransport();  // stop()
  DSTCPServerTransport(const DSTCPServerTransport&) = delete;
  DSTCPServerTransport& operator=(const DSTCPServerTransport&) = delete;

  // Settings, read when the server starts.
  std::uint16_t Port = 211;  // 0: any free port (tests)
  int ListenBacklog = 15;
  std::size_t PoolSize = 10;
  std::size_t MaxThreads = 0;  // no limit
  int BufferKBSize = 32;
  std::vector<std::string> Filters;  // none: messages travel unfiltered
  DSAuthenticationManager* AuthenticationManager = nullptr;

  // Registers the transport with `server`, which starts and stops it.
  void setServer(DSServer& server);

  // The server's start, in its two steps: bind the sockets and make the workers ready (raises
  // EIdCouldNotBindSocket; nothing stays bound then), and, once the method table exists, accept.
  void open();
  void startAccepting(const PublishedMethods& methods);
  void stop();

  std::uint16_t boundPort() const;
  bool listensOnIPv6() const;
  std::size_t workerThreads() const;
  std::size_t idleWorkers() const;
  std::size_t openConnections() const;

 private:
  struct Core;
  std::unique_ptr<Core> core_;
};

}  // namespace brevant::datasnap::server
