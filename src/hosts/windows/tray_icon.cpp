/*
 * Keeps one notification-area icon, named by the window and the fixed id 1, in step with a visible
 * flag. Each shell call starts from a fresh NOTIFYICONDATAW built by data(), so adding, removing,
 * balloons and re-adding all name the same icon.
 */
#include "hosts/windows/tray_icon.h"

#include <shellapi.h>

namespace brevant::hosts {
namespace {

// Copies at most N - 1 characters and always terminates, so a long text is cut rather than
// overrunning the array; e.g. a 200-character tooltip into szTip[128] keeps 127.
template <std::size_t N>
void copyText(wchar_t (&target)[N], const std::wstring& text) {
  const std::size_t length = text.copy(target, N - 1);
  target[length] = L'\0';
}

}  // namespace

TrayIcon::TrayIcon(HWND window, UINT callbackMessage, HICON icon, const std::wstring& tooltip)
    : window_(window), callbackMessage_(callbackMessage), icon_(icon), tooltip_(tooltip) {}

TrayIcon::~TrayIcon() { setVisible(false); }

NOTIFYICONDATAW TrayIcon::data() const {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = 1;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = callbackMessage_;
  data.hIcon = icon_;
  copyText(data.szTip, tooltip_);  // at most 127 characters
  return data;
}

void TrayIcon::setVisible(bool visible) {
  // Skipping an unchanged state means NIM_ADD is not sent twice, and the destructor may call this
  // even if the icon was never shown.
  if (visible == visible_) return;
  NOTIFYICONDATAW icon = data();
  Shell_NotifyIconW(visible ? NIM_ADD : NIM_DELETE, &icon);
  visible_ = visible;
}

void TrayIcon::showBalloon(const std::wstring& title, const std::wstring& text) {
  if (!visible_) return;
  NOTIFYICONDATAW icon = data();
  icon.uFlags |= NIF_INFO;
  copyText(icon.szInfo, text);
  copyText(icon.szInfoTitle, title);
  icon.uTimeout = 10000;
  icon.dwInfoFlags = NIIF_NONE;
  Shell_NotifyIconW(NIM_MODIFY, &icon);
}

// Leaves visible_ as it is, because the shell lost the icon while this object still counts it as
// shown.
void TrayIcon::taskbarCreated() {
  if (!visible_) return;
  NOTIFYICONDATAW icon = data();
  Shell_NotifyIconW(NIM_ADD, &icon);
}

}  // namespace brevant::hosts
