// status_window_harness.exe: the Windows program with everything real (window, tray icon, boxes, registry,
// message loop, end of session) except its status connection, whose outcome the first argument chooses, and
// the server stand-in, which listens on the port the second argument names.
//   status_window_harness connected|unreachable <port> [report-on-connect]
// With report-on-connect every accepted connection reports a failure from its worker thread, as a server
// module's failed creation does, and keeps the connection until the report has been seen.

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "app/exception_report.h"
#include "hosts/standin_server_container.h"
#include "hosts/windows/windows_application.h"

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

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  const std::wstring mode = count > 1 ? args[1] : L"connected";
  const auto port = static_cast<std::uint16_t>(count > 2 ? _wtoi(args[2]) : 0);
  const bool reportOnConnect = count > 3 && std::wstring(args[3]) == L"report-on-connect";
  LocalFree(args);

  ScriptedStatusConnection statusConnection(mode == L"connected");
  return brevant::hosts::runWindowsHost(
      statusConnection, [=]() -> std::unique_ptr<brevant::app::ServerContainer> {
        std::function<void()> onConnection;
        if (reportOnConnect) {
          onConnection = [] {
            brevant::app::guarded([] { throw std::runtime_error("client library not found: fbclient.dll"); });
          };
        }
        return std::make_unique<brevant::hosts::StandInServerContainer>(port, onConnection);
      });
}
