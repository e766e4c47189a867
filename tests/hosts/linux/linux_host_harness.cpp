// The headless program with everything real but its status connection, whose outcome the first argument
// chooses, and the server stand-in on a port of the test's choosing (0: any free port). It prints the port it
// listens on, so that tests need no fixed port.
//   linux_host_harness connected|unreachable [port] [report-on-connect]
// With report-on-connect every accepted connection reports a failure from its worker thread, as a server
// module's failed creation does.

#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>

#include "app/exception_report.h"
#include "hosts/linux/linux_application.h"
#include "hosts/standin_server_container.h"

namespace {

class ScriptedStatusConnection final : public brevant::app::StatusConnection {
 public:
  explicit ScriptedStatusConnection(bool reachable) : reachable_(reachable) {}
  void open(const brevant::settings::ConnectionParams&) override {
    if (!reachable_) throw std::runtime_error("Unable to complete network request to host \"nowhere\".");
    connected_ = true;
  }
  bool connected() const override { return connected_; }
  void close() noexcept override { connected_ = false; }

 private:
  bool reachable_;
  bool connected_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "connected";
  const auto port = static_cast<std::uint16_t>(argc > 2 ? std::atoi(argv[2]) : 0);
  const bool reportOnConnect = argc > 3 && std::string(argv[3]) == "report-on-connect";
  ScriptedStatusConnection statusConnection(mode == "connected");
  return brevant::hosts::runLinuxHost(statusConnection, [=]() -> std::unique_ptr<brevant::app::ServerContainer> {
    std::function<void()> onConnection;
    if (reportOnConnect) {
      onConnection = [] {
        brevant::app::guarded([] { throw std::runtime_error("client library not found: libfbclient.so.2"); });
      };
    }
    auto container = std::make_unique<brevant::hosts::StandInServerContainer>(port, onConnection);
    std::cout << "listening on " << container->port() << std::endl;
    return container;
  });
}
