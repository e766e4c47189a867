#pragma once
// The main program, BrevantDataSnap: start-up in a fixed order, the message loop, and shutdown in the reverse
// order. The platform's main/WinMain only builds the parts and calls BrevantDataSnap().
//
// Start-up: initialise the application object, main form on the taskbar, title, style; create the status
// window (its FormCreate opens the status connection; a failure there is reported and start-up goes on);
// create the server container (port 211 listens from here on); run the message loop, whose first act shows
// the main window. Shutdown: the server container first, then the status window.
//
// Exit codes: 0 for every orderly end (confirmed exit, database unreachable at a showing, end of the user's
// session); 1 when a failure escapes start-up (the last-chance report names it).

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/Principal.h"
#include "app/autostart.h"
#include "app/server_container.h"
#include "app/status_connection.h"
#include "app/status_window_shell.h"
#include "settings/account_settings.h"
#include "settings/registry.h"

namespace brevant::app {

inline constexpr std::string_view kStyleName = "Emerald Light Slate";

enum ExitCode : int { kExitOrderly = 0, kExitStartupFailed = 1 };

// The platform's application object.
class Application {
 public:
  virtual ~Application() = default;

  virtual void initialize() = 0;
  virtual void setMainFormOnTaskBar(bool on) = 0;
  virtual void setTitle(std::string_view title) = 0;
  // Applies the named style; reports a failure itself and goes on in the default look.
  virtual void applyStyle(std::string_view styleName) = 0;

  // The status window's platform side, created hidden: its clock timer runs from here on. Raises when the
  // window cannot be created.
  virtual std::unique_ptr<StatusWindowShell> createStatusWindow() = 0;
  // From here on the platform forwards the window's and the application's events to `mainForm`. When the
  // user's session ends, the platform calls `endSession` from within that message's handling; it does not
  // return.
  virtual void attach(TDataSnap& mainForm, std::function<void()> endSession) = 0;
  // No more events are forwarded.
  virtual void detach() = 0;

  // The state the show command of the process start asks for.
  virtual WindowState startupShowState() = 0;
  // Dispatches messages until a terminate request has been taken.
  virtual void runMessageLoop() = 0;

  // The program file's bare name, for the last-chance report.
  virtual std::string moduleName() = 0;
  // Shows the last-chance report ("Application Error") and returns when it has been seen.
  virtual void showLastChanceReport(std::string_view text) = 0;
  // Ends the process at once with `code` (the end-of-session path, after the shutdown has run).
  [[noreturn]] virtual void exitProcess(int code) = 0;
};

// What the program is built from besides the application object.
struct HostParts {
  settings::Registry& registry;
  std::function<settings::Account()> databaseAccount;
  StatusConnection& statusConnection;
  AutostartEntry& autostart;
  ServerContainerFactory createServerContainer;
  // Runs last in every shutdown, after both objects are gone (the database client's own clean-up).
  std::function<void()> finalization = [] {};
};

// Runs the program from start-up to shutdown and returns its exit code.
int BrevantDataSnap(Application& application, HostParts parts);

// The first showing of the main form, as the show command of the process start asks: started minimised, the
// application is minimised first (balloon included) and the window is then shown minimised; started
// maximised, it is shown maximised.
void showMainForm(TDataSnap& mainForm, WindowState startState);

}  // namespace brevant::app
