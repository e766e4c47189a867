#pragma once
// STAND-IN for the DataSnap server container, for the test harnesses of the host shells: it binds the
// port as the real transport does (IPv4 and, where the machine has it, IPv6, on every local address, backlog
// 15), accepts connections on a worker thread each and closes them. It speaks no protocol.
//
// Creating it raises EIdCouldNotBindSocket "Could not bind socket. Address and port are already in use." when
// the port is taken; destroying it stops listening, closes the connections and waits for their workers.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

#include "app/server_container.h"

namespace brevant::hosts {

class EIdCouldNotBindSocket : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class StandInServerContainer final : public app::ServerContainer {
 public:
  // `onConnection` runs on the worker thread of every accepted connection before it is closed (tests use it
  // to act as a module's creation).
  explicit StandInServerContainer(std::uint16_t port, std::function<void()> onConnection = {});
  ~StandInServerContainer() override;

  std::uint16_t port() const;

 private:
  struct Core;
  std::unique_ptr<Core> core_;
};

}  // namespace brevant::hosts
