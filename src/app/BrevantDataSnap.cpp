#include "app/BrevantDataSnap.h"

#include <cstdlib>
#include <exception>

#include "app/exception_report.h"

namespace brevant::app {
namespace {

// An address inside the start-up code, for the last-chance report (a C++ failure does not carry the address
// it was raised at).
[[gnu::noinline]] const void* startupCodeAddress() {
  return __builtin_extract_return_addr(__builtin_return_address(0));
}

std::string outerMessage(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "Unknown failure";
  }
}

// The two long-lived objects of the process and the order in which they go.
class Program {
 public:
  Program(Application& application, HostParts& parts) : application_(application), parts_(parts) {}

  void createStatusWindow() {
    window_ = application_.createStatusWindow();
    dataSnap_ = std::make_unique<TDataSnap>(TDataSnap::Parts{*window_, parts_.registry, parts_.databaseAccount,
                                                             parts_.statusConnection, parts_.autostart});
    application_.attach(*dataSnap_, [this] { endSession(); });
    dataSnap_->create();
  }

  void createServerContainer() { container_ = parts_.createServerContainer(); }

  TDataSnap& mainForm() { return *dataSnap_; }

  // The newer object goes first: the server stops (clients disconnected, their workers ended) before the
  // status window's timer stops, its connection closes and its tray icon leaves.
  void shutDown() noexcept {
    container_.reset();
    destroyStatusWindow();
    finalize();
  }

  void finalize() noexcept {
    if (parts_.finalization) guarded(parts_.finalization);
  }

  void destroyStatusWindow() noexcept {
    if (dataSnap_) application_.detach();
    if (window_) parts_.statusConnection.close();
    window_.reset();
    dataSnap_.reset();
  }

 private:
  // The user's session ends: no question, no autostart entry; shut down at once and leave.
  [[noreturn]] void endSession() {
    if (window_) window_->terminate();
    shutDown();
    application_.exitProcess(kExitOrderly);
    std::abort();  // exitProcess does not return
  }

  Application& application_;
  HostParts& parts_;
  std::unique_ptr<StatusWindowShell> window_;
  std::unique_ptr<TDataSnap> dataSnap_;
  std::unique_ptr<ServerContainer> container_;
};

}  // namespace

void showMainForm(TDataSnap& mainForm, WindowState startState) {
  if (startState == WindowState::Minimized) {
    mainForm.onMinimize();
  } else if (startState == WindowState::Maximized) {
    mainForm.shell().setWindowState(WindowState::Maximized);
  }
  mainForm.show();
}

int BrevantDataSnap(Application& application, HostParts parts) {
  Program program(application, parts);
  try {
    application.initialize();
    application.setMainFormOnTaskBar(true);
    application.setTitle(kTitle);
    application.applyStyle(kStyleName);
    program.createStatusWindow();
    program.createServerContainer();
  } catch (...) {
    // Nothing in the program handles a failed start-up: the last-chance report, then the exit.
    const std::exception_ptr failure = std::current_exception();
    application.showLastChanceReport(lastChanceReportText(failureClassName(failure), application.moduleName(),
                                                          startupCodeAddress(), outerMessage(failure)));
    program.destroyStatusWindow();
    program.finalize();
    return kExitStartupFailed;
  }

  showMainForm(program.mainForm(), application.startupShowState());
  application.runMessageLoop();
  program.shutDown();
  return kExitOrderly;
}

}  // namespace brevant::app
