#pragma once
// The status window, TDataSnap (unit Principal): the program's only window and its main window. It names the
// database in use and the port, runs the clock, shows the file version, opens the status connection once
// while it is created, moves to the tray icon when minimised and asks before the program ends.
//
// The handlers keep the names of the window's events and throw what the layers below them throw; the
// platform reaches them through the entry points at the end of the class, which report an escaping failure
// through the default exception handler and go on, as the application object does for every message.

#include <functional>
#include <string>
#include <string_view>

#include "app/autostart.h"
#include "app/status_connection.h"
#include "app/status_window_shell.h"
#include "settings/account_settings.h"
#include "settings/connection_params.h"
#include "settings/registry.h"

namespace brevant::app {

inline constexpr std::string_view kTitle = "Brevant DataSnap";

enum class CloseAction { None, Hide, Free, Minimize };

class TDataSnap {
 public:
  struct Parts {
    StatusWindowShell& shell;
    settings::Registry& registry;                     // the user's registry (database location)
    std::function<settings::Account()> databaseAccount;
    StatusConnection& SQLConnection1;
    AutostartEntry& autostart;
  };

  // Loads the window's components: the status connection's template, the hidden banner, the tray icon (shown
  // from here on) and the version display for the running program. The window stays hidden.
  explicit TDataSnap(Parts parts);

  // Event handlers.
  void FormCreate();
  void FormShow();
  void Timer1Timer();
  void TrayIcon1DblClick();
  void Abrir1Click();
  void Sair1Click();
  void ApplicationEvents1Minimize();
  void ApplicationEvents1Activate();
  void FormClose(CloseAction& action);

  // What the platform does with a form.
  void Show();   // a showing runs FormShow (hidden -> shown) before the window appears
  void Close();  // asks FormClose; an accepted close of the main form is a terminate request

  // Entry points for the platform: the handler or operation under the default exception handler.
  void create() noexcept;  // FormCreate, once, after construction
  void show() noexcept;
  void onTimer() noexcept;
  void onTrayDoubleClick() noexcept;
  void onMenuAbrir() noexcept;
  void onMenuSair() noexcept;
  void onMinimize() noexcept;
  void onActivate() noexcept;
  void onCloseRequest() noexcept;

  // The status connection's parameter list and state, for the platform and for reading back.
  const settings::ConnectionParams& SQLConnection1Params() const { return params_; }
  bool connected() const { return parts_.SQLConnection1.connected(); }
  StatusWindowShell& shell() { return parts_.shell; }

 private:
  void restore();
  void refreshVersion(const std::string& fileName);

  Parts parts_;
  settings::ConnectionParams params_;
  std::string versionFilePath_;  // RzVersionInfo1's file path; "" is the running program
};

// The status connection's template as the window's components set it up.
settings::ConnectionParams statusConnectionTemplate();

// The last path component of a path with "\" or "/" separators.
std::string bareFileName(std::string_view path);

}  // namespace brevant::app
