#pragma once
// The status window's icon in the notification area: the application icon with the title as its tooltip, its
// balloons, and the mouse messages it sends back to the window.

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace brevant::hosts {

class TrayIcon {
 public:
  // Mouse messages arrive at `window` as `callbackMessage` with the mouse message in lParam.
  TrayIcon(HWND window, UINT callbackMessage, HICON icon, const std::wstring& tooltip);
  ~TrayIcon();  // removes the icon
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  bool visible() const { return visible_; }
  void setVisible(bool visible);
  // A balloon without icon, with the platform's default time-out; shown when the icon is visible.
  void showBalloon(const std::wstring& title, const std::wstring& text);
  // The shell's taskbar was re-created: add a visible icon again.
  void taskbarCreated();

 private:
  NOTIFYICONDATAW data() const;

  HWND window_;
  UINT callbackMessage_;
  HICON icon_;
  std::wstring tooltip_;
  bool visible_ = false;
};

}  // namespace brevant::hosts
