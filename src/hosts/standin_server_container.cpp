/*
 * Binds an IPv4 listener on every address and, where possible, an IPv6-only one on the same port.
 * One thread runs the io_context, whose accept handlers queue the next accept themselves. Each
 * accepted socket gets its own worker thread, which runs onConnection and then closes the socket.
 * The destructor stops the io_context and joins its thread, then closes the acceptors. Under the
 * mutex it sets stopping and takes the worker list, so no worker can be added after the swap, and
 * every worker taken is joined.
 */
#include "hosts/standin_server_container.h"

#include <asio.hpp>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brevant::hosts {

using asio::ip::tcp;

struct StandInServerContainer::Core {
  asio::io_context io;
  std::vector<tcp::acceptor> acceptors;
  std::function<void()> onConnection;
  std::uint16_t port = 0;
  std::thread listener;
  std::mutex mutex;
  std::vector<std::thread> workers;
  bool stopping = false;

  void bindAndListen(const tcp::endpoint& endpoint, bool optional) {
    tcp::acceptor acceptor(io);
    asio::error_code error;
    acceptor.open(endpoint.protocol(), error);
    if (error && optional) return;  // no IPv6 on this machine
    // IPv6-only, so the IPv6 listener does not also claim IPv4 on the port that the first listener
    // holds.
    if (!error && endpoint.protocol() == tcp::v6()) acceptor.set_option(asio::ip::v6_only(true), error);
#ifndef _WIN32
    // On Windows this option would let a second listener share the port; elsewhere it only skips TIME_WAIT.
    if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
#endif
    if (!error) acceptor.bind(endpoint, error);
    if (error == asio::error::address_in_use)
      throw EIdCouldNotBindSocket("Could not bind socket. Address and port are already in use.");
    if (error && optional) return;  // IPv6 present but not usable here
    if (error) throw EIdCouldNotBindSocket("Could not bind socket: " + error.message());
    acceptor.listen(15, error);
    if (error) throw EIdCouldNotBindSocket("Could not listen: " + error.message());
    // With port 0 the system picks a free port; the IPv4 listener's choice is stored, and the
    // constructor binds the IPv6 listener to that same number.
    port = acceptor.local_endpoint().port();
    acceptors.push_back(std::move(acceptor));
  }

  void accept(tcp::acceptor& acceptor) {
    acceptor.async_accept([this, &acceptor](const asio::error_code& error, tcp::socket socket) {
      // Aborted means the acceptor was stopped; after any other result, an error included, the
      // next accept is queued.
      if (error == asio::error::operation_aborted) return;
      if (!error) serve(std::move(socket));
      accept(acceptor);
    });
  }

  void serve(tcp::socket socket) {
    const std::lock_guard lock(mutex);
    // Once the destructor has set stopping, the socket is dropped unserved, so the worker list it
    // took is complete.
    if (stopping) return;
    workers.emplace_back([this, connection = std::make_shared<tcp::socket>(std::move(socket))] {
      if (onConnection) onConnection();
      asio::error_code ignored;
      connection->shutdown(tcp::socket::shutdown_both, ignored);
      connection->close(ignored);
    });
  }
};

StandInServerContainer::StandInServerContainer(std::uint16_t port, std::function<void()> onConnection)
    : core_(std::make_unique<Core>()) {
  core_->onConnection = std::move(onConnection);
  core_->bindAndListen(tcp::endpoint(asio::ip::address_v4::any(), port), false);
  core_->bindAndListen(tcp::endpoint(asio::ip::address_v6::any(), core_->port), true);
  for (tcp::acceptor& acceptor : core_->acceptors) core_->accept(acceptor);
  core_->listener = std::thread([core = core_.get()] { core->io.run(); });
}

StandInServerContainer::~StandInServerContainer() {
  core_->io.stop();
  core_->listener.join();
  for (tcp::acceptor& acceptor : core_->acceptors) {
    asio::error_code ignored;
    acceptor.close(ignored);
  }
  std::vector<std::thread> workers;
  {
    const std::lock_guard lock(core_->mutex);
    core_->stopping = true;
    workers.swap(core_->workers);
  }
  for (std::thread& worker : workers) worker.join();
}

std::uint16_t StandInServerContainer::port() const { return core_->port; }

}  // namespace brevant::hosts
