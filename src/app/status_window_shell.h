#pragma once
// What the status window (TDataSnap, Principal.h) asks of the platform: its controls, the window itself, the
// tray icon, message boxes and the application's terminate request. The Win32 shell draws a real window; the
// Linux shell writes the same status to the terminal. The presenter holds all behaviour; a shell only does
// what it is told and forwards the platform's events to the presenter's entry points.

#include <optional>
#include <string>
#include <string_view>

namespace brevant::app {

// The window's controls that the program writes to.
enum class Control {
  Clock,     // Label1: the time of day
  Database,  // Label2: "Banco de Dados:<location>"
  Port,      // Label4: the port
  Banner,    // Label6: "SERVIDOR NÃO INICIADO" (hidden from creation on)
  Version,   // RzVersionInfoStatus1: the program's file version
};

enum class WindowState { Normal, Minimized, Maximized };

class StatusWindowShell {
 public:
  virtual ~StatusWindowShell() = default;

  // Controls.
  virtual void setText(Control control, std::string_view text) = 0;
  virtual void setVisible(Control control, bool visible) = 0;

  // The window. showWindow makes it visible in its current state; the presenter has run FormShow already when
  // that is a showing. setWindowState on a hidden window only records the state the next showing takes.
  virtual bool windowVisible() const = 0;
  virtual void showWindow() = 0;
  virtual void hideWindow() = 0;
  virtual void setWindowState(WindowState state) = 0;
  // The window's last active pop-up, or the window itself, becomes the foreground window if it is visible and
  // enabled.
  virtual void bringToFront() = 0;

  // Tray icon (tooltip: the title). A balloon has no icon and the platform's default time-out.
  virtual void setTrayIconVisible(bool visible) = 0;
  virtual void showBalloon(std::string_view title, std::string_view text) = 0;

  // Boxes, modal: the plain box captioned with the title (one OK button) and the "Confirm" box (question icon,
  // "&Yes" default, "&No"). confirm is true only for "&Yes"; closing the box answers no.
  virtual void showMessage(std::string_view text) = 0;
  virtual bool confirm(std::string_view question) = 0;

  // The application's terminate request: returns at once; the message loop ends after the current message.
  virtual void terminate() = 0;

  // The current local time of day in the user's long time format.
  virtual std::string timeOfDay() = 0;
  // The "FileVersion" string of the named program file ("" names the running program); nothing when the
  // version information cannot be read.
  virtual std::optional<std::string> fileVersion(std::string_view fileName) = 0;
  // The running program's full path.
  virtual std::string programPath() = 0;
};

}  // namespace brevant::app
