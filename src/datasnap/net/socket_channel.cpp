/*
 * Opens client-side TCP connections as SocketChannels and closes them. connect resolves the host,
 * tries its addresses, turns on no-delay and hands the socket and a fresh io_context to a Socket,
 * which keeps both alive together. The destructor shuts down and closes with every error ignored.
 * The remote-endpoint queries return an empty address or port 0 when the endpoint cannot be read,
 * for example after the socket has closed.
 */
#include "datasnap/net/socket_channel.h"

#include <system_error>

#include "datasnap/net/socket_socket.h"

namespace brevant::datasnap {

using asio::ip::tcp;

std::unique_ptr<SocketChannel> SocketChannel::connect(const std::string& host, std::uint16_t port) {
  // A concurrency hint of one: only the thread that owns the channel runs this context. It is
  // shared because Socket keeps it alive for as long as the socket lives.
  auto context = std::make_shared<asio::io_context>(1);
  tcp::resolver resolver(*context);
  asio::error_code error;
  const auto endpoints = resolver.resolve(host, std::to_string(port), error);
  if (error) throw std::system_error(error, "cannot resolve " + host);
  tcp::socket socket(*context);
  // Tries each resolved endpoint in turn until one accepts. The error reported is the last
  // attempt's.
  asio::connect(socket, endpoints, error);
  if (error) throw std::system_error(error, "cannot connect to " + host + ":" + std::to_string(port));
  socket.set_option(tcp::no_delay(true), error);
  return std::make_unique<SocketChannel>(std::make_unique<Socket>(std::move(context), std::move(socket)));
}

SocketChannel::SocketChannel(std::unique_ptr<Socket> socket) : socket_(std::move(socket)) {}

// Shutdown comes before close so the peer sees an orderly end. Errors are ignored because the
// stream may already have ended or been aborted.
SocketChannel::~SocketChannel() {
  asio::error_code ignored;
  socket_->socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket_->socket.close(ignored);
}

std::string SocketChannel::remoteAddress() const {
  asio::error_code error;
  const tcp::endpoint endpoint = socket_->socket.remote_endpoint(error);
  return error ? std::string() : endpoint.address().to_string();
}

std::uint16_t SocketChannel::remotePort() const {
  asio::error_code error;
  const tcp::endpoint endpoint = socket_->socket.remote_endpoint(error);
  return error ? 0 : endpoint.port();
}

}  // namespace brevant::datasnap
