#pragma once
// The status window on Windows: a fixed-size window of 882 x 463 client pixels at 96 dpi, scaled to the DPI
// of its monitor, with the servers picture, the clock, the logo, the name and file version, the panel naming
// the database and port, the "Iniciar com Windows" check box, and the tray icon with its menu. The labels are
// child windows that hold their texts (screen readers and tests read them); the window paints them in the
// program's light style.

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/Principal.h"
#include "app/status_window_shell.h"
#include "hosts/windows/fonts.h"
#include "hosts/windows/picture.h"
#include "hosts/windows/tray_icon.h"

namespace brevant::hosts {

// Identifiers of the window's child controls.
enum ControlId : int {
  kLabel1 = 101,  // the clock
  kLabel2 = 102,  // the database
  kLabel3 = 103,
  kLabel4 = 104,  // the port
  kLabel5 = 105,
  kLabel6 = 106,  // the banner, never shown
  kRzLabel2 = 107,
  kRzVersionInfoStatus1 = 108,
  kRzCheckBox1 = 109,
};

// Commands of the tray icon's menu.
enum MenuCommand : int { kAbrir1 = 1001, kSair1 = 1002 };

// The message the tray icon sends its mouse messages with.
inline constexpr UINT kTrayMessage = WM_APP + 1;

class StatusWindow final : public app::StatusWindowShell {
 public:
  // Creates the window hidden, with its tray icon (hidden until asked for) and its clock timer running.
  // `title` is the tray icon's tooltip and the plain box's caption. Raises std::runtime_error when the window
  // cannot be created.
  explicit StatusWindow(const std::wstring& title);
  ~StatusWindow() override;
  StatusWindow(const StatusWindow&) = delete;
  StatusWindow& operator=(const StatusWindow&) = delete;

  HWND handle() const { return window_; }
  // From here on the window's events go to `form`; `endSession` runs when the user's session ends.
  void attach(app::TDataSnap* form, std::function<void()> endSession);

  void setText(app::Control control, std::string_view text) override;
  void setVisible(app::Control control, bool visible) override;
  bool windowVisible() const override;
  void showWindow() override;
  void hideWindow() override;
  void setWindowState(app::WindowState state) override;
  void bringToFront() override;
  void setTrayIconVisible(bool visible) override;
  void showBalloon(std::string_view title, std::string_view text) override;
  void showMessage(std::string_view text) override;
  bool confirm(std::string_view question) override;
  void terminate() override;
  std::string timeOfDay() override;
  std::optional<std::string> fileVersion(std::string_view fileName) override;
  std::string programPath() override;

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

  int scaled(int value) const { return MulDiv(value, static_cast<int>(dpi_), 96); }
  RECT scaledRect(int left, int top, int width, int height) const;
  void applyDpi(UINT dpi);
  void renderBackground();
  void drawLabel(const DRAWITEMSTRUCT& item);
  void showPopupMenu();
  HWND child(int id) const { return GetDlgItem(window_, id); }

  std::wstring title_;
  HWND window_ = nullptr;
  UINT dpi_ = 96;
  app::TDataSnap* form_ = nullptr;
  std::function<void()> endSession_;
  app::WindowState state_ = app::WindowState::Normal;
  UINT taskbarCreated_ = 0;
  HICON bigIcon_ = nullptr, smallIcon_ = nullptr, trayIcon_ = nullptr;
  std::unique_ptr<TrayIcon> tray_;
  Picture servers_, logo_;
  std::map<int, Font> fonts_;  // by control id
  Font windowFont_;
  HBITMAP background_ = nullptr;  // everything below the labels, at the current size
};

}  // namespace brevant::hosts
