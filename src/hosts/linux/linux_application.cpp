/*
 * Runs the headless program on Linux around one event loop. LinuxApplication blocks SIGINT,
 * SIGTERM and SIGHUP and reads them from a signalfd, and runMessageLoop polls that descriptor with
 * a timeout that ends at the next one-second tick, when the attached form's onTimer runs.
 * TerminalStatusWindow keeps the database, port and version texts until showWindow prints them,
 * and sends its confirm and terminate calls back to the application. Every line goes through the
 * console that the application owns. runLinuxHost builds the user store, the account settings, the
 * autostart entry and the application, and hands them to BrevantDataSnap.
 */
#include "hosts/linux/linux_application.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <system_error>

#include "app/exception_report.h"
#include "hosts/linux/desktop_autostart.h"
#include "hosts/linux/terminal_console.h"
#include "platform/console.h"
#include "platform/user_store.h"
#include "settings/account_settings.h"

namespace brevant::hosts {
namespace {

using app::Control;
using Clock = std::chrono::steady_clock;

// A terminal on standard input that this process may read: a background job would be stopped by reading it.
bool interactiveTerminal() {
  // tcgetpgrp gives the terminal's foreground process group, and only a match with this process's
  // group counts, so a job started in the background is treated as having no terminal.
  return platform::stdinIsTerminal() && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
}

// The executable's path from the /proc link; when the link cannot be read, the fixed program name
// is returned, so moduleName and fileVersion still get a name.
std::string ownPath() {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string("brevant-datasnap") : path.string();
}

// Failures reported on any thread become lines on standard error.
class ConsoleExceptionHandler final : public app::ExceptionHandler {
 public:
  explicit ConsoleExceptionHandler(TerminalConsole& console) : console_(console) {}
  void showException(const std::string& text) override { console_.box(std::string(app::kTitle) + " (error)", text); }

 private:
  TerminalConsole& console_;
};

class LinuxApplication;

class TerminalStatusWindow final : public app::StatusWindowShell {
 public:
  TerminalStatusWindow(LinuxApplication& application, TerminalConsole& console)
      : application_(application), console_(console) {}

  void setText(Control control, std::string_view text) override;
  void setVisible(Control, bool) override {}  // the banner is never shown

  bool windowVisible() const override { return visible_; }
  void showWindow() override;
  void hideWindow() override { visible_ = false; }
  void setWindowState(app::WindowState) override {}
  void bringToFront() override {}

  // No notification area without a desktop.
  void setTrayIconVisible(bool) override {}
  void showBalloon(std::string_view, std::string_view) override {}

  void showMessage(std::string_view text) override { console_.box(app::kTitle, text); }
  bool confirm(std::string_view question) override;
  void terminate() override;

  std::string timeOfDay() override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    // strftime returns 0 when the text does not fit the 64 bytes, and the clock is then empty; %X
    // follows the LC_TIME locale set in initialize.
    return std::strftime(text, sizeof text, "%X", &local) ? text : "";
  }
  std::optional<std::string> fileVersion(std::string_view fileName) override {
    // An empty name or this program's own file name gets the compiled-in version; any other file
    // gets none.
    if (fileName.empty() || fileName == app::bareFileName(ownPath())) return std::string(BREVANT_FILE_VERSION);
    return std::nullopt;
  }
  std::string programPath() override { return ownPath(); }

 private:
  LinuxApplication& application_;
  TerminalConsole& console_;
  bool visible_ = false;
  std::string version_, database_, port_;
};

class LinuxApplication final : public app::Application {
 public:
  LinuxApplication() = default;
  ~LinuxApplication() override {
    if (signals_ >= 0) ::close(signals_);
  }

  void initialize() override {
    // Signals are taken one at a time in the message loop; threads started later inherit the mask.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    // The mask must be set before signalfd and before other threads start; otherwise these signals
    // could take their default action in some thread and never reach the loop.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    signals_ = ::signalfd(-1, &set, SFD_CLOEXEC);
    if (signals_ < 0) throw std::system_error(errno, std::generic_category(), "signalfd");
    ::signal(SIGPIPE, SIG_IGN);
    std::setlocale(LC_TIME, "");  // the clock in the user's own time format
    app::setExceptionHandler(std::make_shared<ConsoleExceptionHandler>(console_));
  }
  void setMainFormOnTaskBar(bool) override {}
  void setTitle(std::string_view) override {}
  void applyStyle(std::string_view) override {}

  std::unique_ptr<app::StatusWindowShell> createStatusWindow() override {
    nextTick_ = Clock::now() + std::chrono::seconds(1);
    return std::make_unique<TerminalStatusWindow>(*this, console_);
  }
  void attach(app::TDataSnap& mainForm, std::function<void()> endSession) override {
    mainForm_ = &mainForm;
    endSession_ = std::move(endSession);
  }
  void detach() override { mainForm_ = nullptr; }

  app::WindowState startupShowState() override { return app::WindowState::Normal; }

  void runMessageLoop() override {
    while (!terminated_) {
      // Milliseconds left until the next tick; a tick that is already due gives a negative wait,
      // which becomes 0, so poll returns at once.
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextTick_ - Clock::now()).count();
      pollfd watched{signals_, POLLIN, 0};
      const int ready = ::poll(&watched, 1, static_cast<int>(std::max<long long>(wait, 0)));
      if (ready < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
      if (ready > 0) {
        handleSignal(readSignal());
      } else if (Clock::now() >= nextTick_) {
        // Not earlier than now: a tick handled 3.5 s late sets nextTick_ to now, so one more tick
        // follows at once and the one-second pace resumes, instead of three catch-up ticks in a
        // row.
        nextTick_ = std::max(nextTick_ + std::chrono::seconds(1), Clock::now());
        if (mainForm_) mainForm_->onTimer();
      }
    }
  }

  std::string moduleName() override { return app::bareFileName(ownPath()); }
  void showLastChanceReport(std::string_view text) override { console_.box("Application Error", text); }
  [[noreturn]] void exitProcess(int code) override {
    std::cout.flush();
    std::exit(code);
  }

  // The status window's requests.
  void terminate() { terminated_ = true; }

  // The exit question, on the terminal. A SIGTERM or SIGHUP while it waits ends the session at once.
  bool ask(std::string_view question) {
    // Without a foreground terminal no one can answer, so the close request is refused.
    if (!interactiveTerminal()) return false;
    console_.question("Confirm", question);
    std::string answer;
    for (;;) {
      // Both the signal descriptor and standard input are watched, so a termination signal is not
      // held back while the question waits for a line.
      pollfd watched[2] = {{signals_, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
      if (::poll(watched, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (watched[0].revents & POLLIN) {
        const int received = readSignal();
        if (received == SIGINT) {  // a second Ctrl+C withdraws the request
          console_.endQuestion();
          return false;
        }
        endSession();
      }
      if (watched[1].revents & (POLLIN | POLLHUP | POLLERR)) {
        char c = 0;
        // One byte per wakeup, so poll can see signals between bytes; the answer ends at the line
        // feed.
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        // End of input or a read error answers no, after a line break on standard error.
        if (n <= 0) {
          console_.endQuestion();
          return false;
        }
        if (c == '\n') return isYesAnswer(answer);
        answer += c;
      }
    }
  }

 private:
  // signalfd delivers whole signalfd_siginfo records; a short or failed read yields 0.
  int readSignal() {
    signalfd_siginfo info{};
    if (::read(signals_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return 0;
    return static_cast<int>(info.ssi_signo);
  }

  void handleSignal(int received) {
    // Ctrl+C at a foreground terminal asks the form to close, which leads to the exit question;
    // otherwise SIGINT, SIGTERM and SIGHUP end the session, and 0 does nothing.
    if (received == SIGINT && interactiveTerminal()) {
      if (mainForm_) mainForm_->onCloseRequest();
    } else if (received == SIGINT || received == SIGTERM || received == SIGHUP) {
      endSession();
    }
  }

  // Runs the host's end-of-session callback, then exits with the orderly code; it never returns to
  // the loop.
  [[noreturn]] void endSession() {
    if (endSession_) endSession_();
    exitProcess(app::kExitOrderly);
  }

  TerminalConsole console_;
  int signals_ = -1;
  bool terminated_ = false;
  app::TDataSnap* mainForm_ = nullptr;
  std::function<void()> endSession_;
  Clock::time_point nextTick_ = Clock::now();
};

// Only the clock prints, and only while the window is shown; the other texts wait for showWindow,
// and the banner is ignored.
void TerminalStatusWindow::setText(Control control, std::string_view text) {
  switch (control) {
    case Control::Clock:
      if (visible_) console_.clock(text);
      break;
    case Control::Database: database_ = text; break;
    case Control::Port: port_ = text; break;
    case Control::Version: version_ = text; break;
    case Control::Banner: break;
  }
}

// Prints the status once per showing: a repeated call while shown prints nothing, and hideWindow
// followed by showWindow prints it again.
void TerminalStatusWindow::showWindow() {
  if (visible_) return;
  visible_ = true;
  console_.statusLine("DataSnap " + version_);
  if (!database_.empty()) console_.statusLine(database_);
  if (!port_.empty()) console_.statusLine(port_);
}

bool TerminalStatusWindow::confirm(std::string_view question) { return application_.ask(question); }

void TerminalStatusWindow::terminate() { application_.terminate(); }

}  // namespace

// The account lambda captures `accounts` by reference, so the store, the protector and the
// settings are locals that stay alive for the whole call to BrevantDataSnap.
int runLinuxHost(app::StatusConnection& statusConnection, app::ServerContainerFactory createServerContainer,
                 std::function<void()> finalization) {
  const auto registry = platform::makeUserRegistry();
  const auto protector = platform::makeUserSecretProtector();
  const settings::AccountSettings accounts(*registry, *protector);
  DesktopAutostart autostart;
  LinuxApplication application;
  return app::BrevantDataSnap(application, app::HostParts{*registry,
                                                          [&accounts] { return accounts.databaseAccount(); },
                                                          statusConnection, autostart,
                                                          std::move(createServerContainer),
                                                          std::move(finalization)});
}

}  // namespace brevant::hosts
