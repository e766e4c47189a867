#include "datasnap/server/tcp_transport.h"

#include <asio.hpp>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "datasnap/net/socket_socket.h"
#include "datasnap/server/ds_server.h"
#include "datasnap/server/freed_memory.h"
#include "datasnap/server/worker_pool.h"

namespace brevant::datasnap::server {

using asio::ip::tcp;

struct DSTCPServerTransport::Core {
  asio::io_context io;
  std::vector<tcp::acceptor> acceptors;
  std::vector<std::thread> listeners;
  std::unique_ptr<WorkerPool> pool;
  ServerEnvironment environment;
  std::uint16_t port = 0;
  bool ipv6 = false;

  mutable std::mutex mutex;
  std::set<std::shared_ptr<SocketChannel>> connections;
  bool accepting = false;

  void bindAndListen(const tcp::endpoint& endpoint, bool optional, int backlog) {
    tcp::acceptor acceptor(io);
    asio::error_code error;
    acceptor.open(endpoint.protocol(), error);
    if (error && optional) return;  // no IPv6 on this machine
    if (!error && endpoint.protocol() == tcp::v6()) acceptor.set_option(asio::ip::v6_only(true), error);
#ifndef _WIN32
    // Elsewhere this only skips TIME_WAIT; on Windows it would let a second listener share the port.
    if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
#endif
    if (!error) acceptor.bind(endpoint, error);
    if (error == asio::error::address_in_use) {
      throw EIdCouldNotBindSocket("Could not bind socket. Address and port are already in use.");
    }
    if (error && optional) return;  // IPv6 present but without a usable address
    if (error) throw EIdCouldNotBindSocket("Could not bind socket. " + error.message());
    acceptor.listen(backlog, error);
    if (error) throw EIdCouldNotBindSocket("Could not bind socket. " + error.message());
    asio::error_code ignored;
    acceptor.set_option(tcp::no_delay(true), ignored);  // the accepted sockets inherit it where the system allows
    port = acceptor.local_endpoint().port();
    if (endpoint.protocol() == tcp::v6()) ipv6 = true;
    acceptors.push_back(std::move(acceptor));
  }

  // A connection being accepted: the io_context of its own, which its worker thread runs, and the socket
  // made on it that the connection is accepted into. The socket always goes first (members end in reverse
  // order): on Windows, destroying a socket, even an unopened or moved-from one, locks its service, which
  // lives in the context. (Accepting into a socket that asio makes and hands to the handler would leave such
  // a socket in asio's hands until after the handler, when the connection may be over and its context freed.)
  struct Incoming {
    Incoming() : context(std::make_shared<asio::io_context>(1)), socket(*context) {}
    std::shared_ptr<asio::io_context> context;
    tcp::socket socket;
  };

  void accept(tcp::acceptor& acceptor) {
    try {
      auto incoming = std::make_shared<Incoming>();
      acceptor.async_accept(incoming->socket, [this, &acceptor, incoming](const asio::error_code& error) mutable {
        if (error == asio::error::operation_aborted) return;
        if (error) {
          incoming.reset();  // gives back the context's descriptors before the next try
          acceptLater(acceptor);
          return;
        }
        serve(incoming->context, std::move(incoming->socket));
        accept(acceptor);
      });
    } catch (const std::system_error&) {
      acceptLater(acceptor);  // no descriptors left for the connection's own io_context
    }
  }

  // Out of file descriptors or memory: the connection stays in the backlog. Tries again a little later
  // instead of spinning on the same failure.
  void acceptLater(tcp::acceptor& acceptor) {
    auto retry = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(100));
    retry->async_wait([this, &acceptor, retry](const asio::error_code& waited) {
      if (!waited && acceptor.is_open()) accept(acceptor);
    });
  }

  void serve(std::shared_ptr<asio::io_context> context, tcp::socket socket) {
    asio::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto channel = std::make_shared<SocketChannel>(
        std::make_unique<SocketChannel::Socket>(std::move(context), std::move(socket)));
    {
      const std::lock_guard lock(mutex);
      if (!accepting) return;
      connections.insert(channel);
    }
    const bool handed = pool->run([this, channel] {
      {
        Session session(u"tcp/ip", channel->remoteAddress(), channel->remotePort());
        ConnectionHandler handler(environment, session, *channel);
        handler.serve();
      }  // the session's instances are freed here, on the connection's own thread
      const std::lock_guard lock(mutex);
      connections.erase(channel);
    });
    if (!handed) {
      const std::lock_guard lock(mutex);
      connections.erase(channel);
    }
  }
};

DSTCPServerTransport::DSTCPServerTransport() : core_(std::make_unique<Core>()) {}

DSTCPServerTransport::~DSTCPServerTransport() { stop(); }

void DSTCPServerTransport::setServer(DSServer& server) { server.addTransport(*this); }

void DSTCPServerTransport::open() {
  stop();
  core_ = std::make_unique<Core>();
  try {
    core_->bindAndListen(tcp::endpoint(asio::ip::address_v4::any(), Port), false, ListenBacklog);
    core_->bindAndListen(tcp::endpoint(asio::ip::address_v6::any(), core_->port), true, ListenBacklog);
  } catch (...) {
    core_->acceptors.clear();  // closes what was bound already
    throw;
  }
  returnLargeBlocksWhenFreed();
  core_->pool = std::make_unique<WorkerPool>(PoolSize, MaxThreads);
  core_->pool->start();
}

void DSTCPServerTransport::startAccepting(const PublishedMethods& methods) {
  ServerEnvironment& environment = core_->environment;
  environment.methods = &methods;
  environment.authentication = AuthenticationManager;
  const std::size_t buffer = static_cast<std::size_t>(std::max(BufferKBSize, 4)) * 1024;
  environment.limits.bufferBytes = buffer;
  environment.limits.rowBudget = buffer - 2048;
  {
    const std::lock_guard lock(core_->mutex);
    core_->accepting = true;
  }
  for (tcp::acceptor& acceptor : core_->acceptors) core_->accept(acceptor);
  for (std::size_t i = 0; i < core_->acceptors.size(); ++i) {
    core_->listeners.emplace_back([core = core_.get()] { core->io.run(); });
  }
}

void DSTCPServerTransport::stop() {
  if (!core_) return;
  Core& core = *core_;
  // No new connections: the listeners end, the listening sockets close.
  {
    const std::lock_guard lock(core.mutex);
    core.accepting = false;
  }
  core.io.stop();
  for (std::thread& listener : core.listeners) listener.join();
  core.listeners.clear();
  for (tcp::acceptor& acceptor : core.acceptors) {
    asio::error_code ignored;
    acceptor.close(ignored);
  }
  core.acceptors.clear();
  // Every connection ends: its worker's next read or write fails once the running call, if any, is done.
  {
    const std::lock_guard lock(core.mutex);
    for (const auto& channel : core.connections) channel->shutdown();
  }
  if (core.pool) core.pool->stop();
}

std::uint16_t DSTCPServerTransport::boundPort() const { return core_->port; }

bool DSTCPServerTransport::listensOnIPv6() const { return core_->ipv6; }

std::size_t DSTCPServerTransport::workerThreads() const { return core_->pool ? core_->pool->threadCount() : 0; }

std::size_t DSTCPServerTransport::idleWorkers() const { return core_->pool ? core_->pool->idleCount() : 0; }

std::size_t DSTCPServerTransport::openConnections() const {
  const std::lock_guard lock(core_->mutex);
  return core_->connections.size();
}

}  // namespace brevant::datasnap::server
