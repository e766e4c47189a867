#include "datasnap/net/socket_channel.h"

#include <system_error>

#include "datasnap/net/socket_socket.h"

namespace brevant::datasnap {

using asio::ip::tcp;

std::unique_ptr<SocketChannel> SocketChannel::connect(const std::string& host, std::uint16_t port) {
  auto context = std::make_unique<asio::io_context>(1);
  tcp::resolver resolver(*context);
  asio::error_code error;
  const auto endpoints = resolver.resolve(host, std::to_string(port), error);
  if (error) throw std::system_error(error, "cannot resolve " + host);
  tcp::socket socket(*context);
  asio::connect(socket, endpoints, error);
  if (error) throw std::system_error(error, "cannot connect to " + host + ":" + std::to_string(port));
  socket.set_option(tcp::no_delay(true), error);
  return std::make_unique<SocketChannel>(std::make_unique<Socket>(std::move(context), std::move(socket)));
}

SocketChannel::SocketChannel(std::unique_ptr<Socket> socket) : socket_(std::move(socket)) {}

SocketChannel::~SocketChannel() {
  asio::error_code ignored;
  socket_->socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket_->socket.close(ignored);
}

std::size_t SocketChannel::readSome(std::span<std::uint8_t> buffer) {
  if (socket_->ended || buffer.empty()) return 0;
  asio::error_code error = asio::error::operation_aborted;
  std::size_t received = 0;
  socket_->socket.async_read_some(asio::buffer(buffer.data(), buffer.size()),
                                  [&](const asio::error_code& e, std::size_t n) {
                                    error = e;
                                    received = n;
                                  });
  socket_->context->restart();
  socket_->context->run();
  return error ? 0 : received;
}

bool SocketChannel::writeAll(std::span<const std::uint8_t> bytes) {
  if (socket_->ended) return false;
  asio::error_code error = asio::error::operation_aborted;
  asio::async_write(socket_->socket, asio::buffer(bytes.data(), bytes.size()),
                    [&](const asio::error_code& e, std::size_t) { error = e; });
  socket_->context->restart();
  socket_->context->run();
  return !error;
}

void SocketChannel::shutdown() noexcept {
  socket_->ended = true;
  try {
    // Runs on the owner's thread, inside its next (or current) wait, which it ends.
    asio::post(*socket_->context, [socket = socket_.get()] {
      asio::error_code ignored;
      socket->socket.cancel(ignored);
      socket->socket.shutdown(tcp::socket::shutdown_both, ignored);
    });
  } catch (...) {
    // Out of memory for the handler: the owner still sees `ended` before its next read or write.
  }
}

void SocketChannel::abort() noexcept {
  socket_->ended = true;
  asio::error_code ignored;
  socket_->socket.set_option(asio::socket_base::linger(true, 0), ignored);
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
