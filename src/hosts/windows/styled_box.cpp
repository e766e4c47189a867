#include "hosts/windows/styled_box.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>

#include "hosts/windows/light_style.h"

namespace brevant::hosts {
namespace {

struct BoxState {
  const BoxContent* content = nullptr;
  HFONT font = nullptr;
  HBRUSH background = nullptr;
};

int scaled(int value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), 96); }

HFONT messageFont(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  }
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

HICON boxIcon(BoxIcon icon, UINT dpi) {
  const int size = GetSystemMetricsForDpi(SM_CXICON, dpi);
  const auto* id = icon == BoxIcon::Error ? IDI_ERROR : IDI_QUESTION;
  return static_cast<HICON>(LoadImageW(nullptr, id, IMAGE_ICON, size, size, LR_SHARED));
}

SIZE textExtent(HWND dialog, HFONT font, const std::wstring& text, int maxWidth) {
  HDC dc = GetDC(dialog);
  HGDIOBJ previous = SelectObject(dc, font);
  RECT bounds{0, 0, maxWidth, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &bounds,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(dc, previous);
  ReleaseDC(dialog, dc);
  return SIZE{bounds.right - bounds.left, bounds.bottom - bounds.top};
}

void layOut(HWND dialog, BoxState& state) {
  const BoxContent& content = *state.content;
  const UINT dpi = GetDpiForWindow(dialog);
  state.font = messageFont(dpi);
  const int margin = scaled(16, dpi), gap = scaled(12, dpi);
  const int iconSize = content.icon == BoxIcon::None ? 0 : GetSystemMetricsForDpi(SM_CXICON, dpi);

  HMONITOR monitor = MonitorFromWindow(content.owner, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO screen{};
  screen.cbSize = sizeof screen;
  GetMonitorInfoW(monitor, &screen);
  const int screenWidth = screen.rcMonitor.right - screen.rcMonitor.left;
  const SIZE text = textExtent(dialog, state.font, content.text, std::min(scaled(520, dpi), screenWidth * 3 / 4));

  // Buttons: as wide as the widest caption needs, at least the usual 75 pixels.
  int buttonWidth = scaled(75, dpi);
  for (const std::wstring& caption : content.buttons)
    buttonWidth = std::max<int>(buttonWidth, textExtent(dialog, state.font, caption, 1000).cx + scaled(24, dpi));
  const int buttonHeight = scaled(25, dpi), buttonGap = scaled(8, dpi);
  const int buttons = static_cast<int>(content.buttons.size());
  const int rowWidth = buttons * buttonWidth + (buttons - 1) * buttonGap;

  const int textLeft = margin + (iconSize ? iconSize + gap : 0);
  const int bodyHeight = std::max<int>(iconSize, text.cy);
  const int clientWidth = std::max<int>(textLeft + text.cx + margin, rowWidth + 2 * margin);
  const int buttonTop = margin + bodyHeight + scaled(18, dpi);
  const int clientHeight = buttonTop + buttonHeight + margin;

  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (iconSize) {
    HWND icon = CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD | WS_VISIBLE | SS_ICON, margin, margin, iconSize,
                                iconSize, dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBoxIconId)), instance,
                                nullptr);
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(boxIcon(content.icon, dpi)), 0);
  }
  const int textTop = margin + (bodyHeight - text.cy) / 2;
  HWND label = CreateWindowExW(0, L"STATIC", content.text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                               textLeft, textTop, text.cx, text.cy, dialog,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBoxTextId)), instance, nullptr);
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), FALSE);

  int left = (clientWidth - rowWidth) / 2;
  HWND focus = nullptr;
  for (int i = 0; i < buttons; ++i) {
    const bool isDefault = i == content.defaultButton;
    HWND button = CreateWindowExW(
        0, L"BUTTON", content.buttons[static_cast<std::size_t>(i)].c_str(),
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), left, buttonTop,
        buttonWidth, buttonHeight, dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBoxFirstButtonId + i)),
        instance, nullptr);
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), FALSE);
    if (isDefault) focus = button;
    left += buttonWidth + buttonGap;
  }

  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE));
  RECT frame{0, 0, clientWidth, clientHeight};
  AdjustWindowRectExForDpi(&frame, style, FALSE, exStyle, dpi);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  const RECT& area = screen.rcMonitor;
  SetWindowPos(dialog, nullptr, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(kBoxFirstButtonId + content.defaultButton), 0);
  if (focus) SetFocus(focus);
}

// Flat buttons in the style's colours; the default and the focused button carry the accent.
LRESULT drawButton(const NMCUSTOMDRAW& draw) {
  if (draw.dwDrawStage != CDDS_PREPAINT) return CDRF_DODEFAULT;
  HWND button = draw.hdr.hwndFrom;
  const bool pressed = (draw.uItemState & CDIS_SELECTED) != 0;
  const bool hot = (draw.uItemState & CDIS_HOT) != 0;
  const bool focused = (draw.uItemState & CDIS_FOCUS) != 0;
  const bool isDefault = (GetWindowLongPtrW(button, GWL_STYLE) & BS_DEFPUSHBUTTON) != 0;
  const UINT dpi = GetDpiForWindow(button);
  HDC dc = draw.hdc;
  RECT box = draw.rc;

  HBRUSH face = CreateSolidBrush(pressed ? style::kAccent : hot ? style::kButtonHot : style::kButtonFace);
  HPEN border = CreatePen(PS_SOLID, MulDiv(isDefault || focused ? 2 : 1, static_cast<int>(dpi), 96),
                          isDefault || focused ? style::kAccent : style::kButtonBorder);
  HGDIOBJ oldBrush = SelectObject(dc, face);
  HGDIOBJ oldPen = SelectObject(dc, border);
  const int round = MulDiv(6, static_cast<int>(dpi), 96);
  RoundRect(dc, box.left, box.top, box.right, box.bottom, round, round);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(border);
  DeleteObject(face);

  wchar_t caption[64] = {};
  GetWindowTextW(button, caption, 64);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, pressed ? style::kHighlightText : style::kButtonText);
  const bool cues = (SendMessageW(button, WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL) == 0;
  DrawTextW(dc, caption, -1, &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER | (cues ? 0 : DT_HIDEPREFIX));
  return CDRF_SKIPDEFAULT;
}

INT_PTR CALLBACK boxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<BoxState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      state = reinterpret_cast<BoxState*>(lParam);
      SetWindowTextW(dialog, state->content->caption.c_str());
      layOut(dialog, *state);
      return FALSE;  // focus set by layOut
    case WM_CTLCOLORDLG:
      return reinterpret_cast<INT_PTR>(state->background);
    case WM_CTLCOLORSTATIC:
      SetTextColor(reinterpret_cast<HDC>(wParam), style::kText);
      SetBkColor(reinterpret_cast<HDC>(wParam), style::kWindow);
      return reinterpret_cast<INT_PTR>(state->background);
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->code == NM_CUSTOMDRAW && header->idFrom >= static_cast<UINT_PTR>(kBoxFirstButtonId)) {
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, drawButton(*reinterpret_cast<const NMCUSTOMDRAW*>(lParam)));
        return TRUE;
      }
      return FALSE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int count = static_cast<int>(state->content->buttons.size());
      if (id >= kBoxFirstButtonId && id < kBoxFirstButtonId + count) {
        EndDialog(dialog, id - kBoxFirstButtonId);
      } else if (id == IDCANCEL) {
        EndDialog(dialog, state->content->escapeButton);
      } else if (id == IDOK) {
        EndDialog(dialog, state->content->defaultButton);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

int showStyledBox(const BoxContent& content) {
  // An empty dialog template: the box lays out its own controls in pixels when it starts.
  alignas(4) std::uint8_t templ[64] = {};
  auto* header = reinterpret_cast<DLGTEMPLATE*>(templ);
  header->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFOREGROUND;
  header->dwExtendedStyle = WS_EX_DLGMODALFRAME | (content.owner ? 0 : WS_EX_TOPMOST);
  header->cx = 100;
  header->cy = 50;
  // Menu, class and title follow as empty strings (zeros already).

  BoxState state;
  state.content = &content;
  state.background = CreateSolidBrush(style::kWindow);
  const INT_PTR chosen = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), header, content.owner, boxProc,
                                                 reinterpret_cast<LPARAM>(&state));
  DeleteObject(state.background);
  if (state.font) DeleteObject(state.font);
  return chosen < 0 ? content.escapeButton : static_cast<int>(chosen);
}

}  // namespace brevant::hosts
