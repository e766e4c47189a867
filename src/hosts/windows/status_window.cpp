#include "hosts/windows/status_window.h"

#include <stdexcept>
#include <vector>

#include "hosts/windows/light_style.h"
#include "hosts/windows/resource_ids.h"
#include "hosts/windows/styled_box.h"
#include "hosts/windows/win_text.h"

namespace brevant::hosts {
namespace {

constexpr wchar_t kWindowClass[] = L"TDataSnap";
constexpr wchar_t kCheckBoxClass[] = L"TRzCheckBox";
constexpr UINT_PTR kClockTimer = 1;
// A child asks its parent to paint the background under it: wParam the DC, lParam the child.
constexpr UINT kPaintBackground = WM_APP + 2;

constexpr int kClientWidth = 882;
constexpr int kClientHeight = 463;
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;

// Places at 96 dpi: left, top, width, height in client pixels.
struct Place {
  int id;
  int left, top, width, height;
};
constexpr Place kLabels[] = {
    {kLabel1, 689, 127, 185, 65},
    {kLabel6, 104, 210, 313, 33},
    {kRzLabel2, 544, 8, 330, 85},            // top of Panel1, full width
    {kRzVersionInfoStatus1, 799, 93, 75, 28},  // right edge of Panel1, below RzLabel2
    {kLabel3, 29, 324, 504, 13},             // rows of RzPanel1, inside its borders
    {kLabel5, 29, 337, 504, 13},
    {kLabel2, 29, 350, 504, 14},
    {kLabel4, 29, 364, 504, 14},
};
constexpr Place kImage1{0, 8, 17, 514, 361};
constexpr Place kImage4{0, 543, 288, 322, 153};
constexpr Place kPanel1{0, 544, 8, 330, 113};
constexpr Place kRzPanel1{0, 25, 320, 512, 121};
constexpr Place kCheckBoxPlace{kRzCheckBox1, 727, 223, 138, 18};

const std::vector<std::wstring> kTahoma{L"Tahoma", L"Segoe UI", L"DejaVu Sans"};

FontChoice fontFor(int id) {
  switch (id) {
    case kLabel1: return {{L"Agency FB", L"Bahnschrift SemiCondensed", L"Arial Narrow", L"DejaVu Sans Condensed",
                           L"Tahoma"},
                          29, true};
    case kLabel6: return {kTahoma, 27, false};
    case kRzLabel2: return {kTahoma, 64, true};
    case kRzVersionInfoStatus1: return {kTahoma, 11, false};
    case kLabel3:
    case kLabel5: return {{L"Courier", L"Courier New", L"DejaVu Sans Mono"}, 13, false};
    case kLabel2:
    case kLabel4: return {{L"Courier New", L"Liberation Mono", L"DejaVu Sans Mono", L"Courier"}, 11, true};
    case kRzCheckBox1: return {kTahoma, 13, false};
    default: return {kTahoma, 11, false};
  }
}

int controlId(app::Control control) {
  switch (control) {
    case app::Control::Clock: return kLabel1;
    case app::Control::Database: return kLabel2;
    case app::Control::Port: return kLabel4;
    case app::Control::Banner: return kLabel6;
    case app::Control::Version: return kRzVersionInfoStatus1;
  }
  return 0;
}

void fill(HDC dc, const RECT& area, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &area, brush);
  DeleteObject(brush);
}

// One pixel wide frame, `topLeft` above and left, `bottomRight` below and right; the rectangle shrinks by it.
void frame(HDC dc, RECT& area, COLORREF topLeft, COLORREF bottomRight) {
  fill(dc, RECT{area.left, area.top, area.right, area.top + 1}, topLeft);
  fill(dc, RECT{area.left, area.top, area.left + 1, area.bottom}, topLeft);
  fill(dc, RECT{area.left, area.bottom - 1, area.right, area.bottom}, bottomRight);
  fill(dc, RECT{area.right - 1, area.top, area.right, area.bottom}, bottomRight);
  InflateRect(&area, -1, -1);
}

std::wstring windowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring modulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// --- The check box: ticks and unticks, takes the focus, and does nothing else. ---------------------------

struct CheckBoxState {
  bool checked = false;
  bool pressed = false;
  HFONT font = nullptr;
};

LRESULT CALLBACK checkBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<CheckBoxState*>(GetWindowLongPtrW(box, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE:
      SetWindowLongPtrW(box, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new CheckBoxState));
      break;
    case WM_NCDESTROY:
      delete state;
      SetWindowLongPtrW(box, GWLP_USERDATA, 0);
      break;
    case WM_SETFONT:
      state->font = reinterpret_cast<HFONT>(wParam);
      InvalidateRect(box, nullptr, FALSE);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_BUTTON;
    case WM_LBUTTONDOWN:
      SetFocus(box);
      SetCapture(box);
      state->pressed = true;
      return 0;
    case WM_LBUTTONUP:
      if (state->pressed) {
        ReleaseCapture();
        state->pressed = false;
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        RECT area;
        GetClientRect(box, &area);
        if (PtInRect(&area, at)) {
          state->checked = !state->checked;
          InvalidateRect(box, nullptr, FALSE);
        }
      }
      return 0;
    case WM_KEYUP:
      if (wParam == VK_SPACE) {
        state->checked = !state->checked;
        InvalidateRect(box, nullptr, FALSE);
      }
      return 0;
    case BM_GETCHECK:
      return state->checked ? BST_CHECKED : BST_UNCHECKED;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(box, nullptr, FALSE);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC target = BeginPaint(box, &paint);
      RECT area;
      GetClientRect(box, &area);
      HDC dc = CreateCompatibleDC(target);
      HBITMAP bitmap = CreateCompatibleBitmap(target, area.right, area.bottom);
      HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
      SendMessageW(GetParent(box), kPaintBackground, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(box));
      const UINT dpi = GetDpiForWindow(box);
      const int size = MulDiv(13, static_cast<int>(dpi), 96);
      RECT square{0, (area.bottom - size) / 2, size, (area.bottom - size) / 2 + size};
      const bool focused = GetFocus() == box;
      const bool focusCues = (SendMessageW(box, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) == 0;
      // The highlight colour (the system's info-text colour) marks the box that has the focus.
      RECT inner = square;
      frame(dc, inner, focused ? GetSysColor(COLOR_INFOTEXT) : style::kEdgeDarker,
            focused ? GetSysColor(COLOR_INFOTEXT) : style::kEdgeDarker);
      fill(dc, inner, RGB(0xFF, 0xFF, 0xFF));
      if (state->checked) {
        HPEN pen = CreatePen(PS_SOLID, MulDiv(2, static_cast<int>(dpi), 96), style::kAccentDark);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        const POINT tick[] = {{square.left + size / 4, square.top + size / 2},
                              {square.left + size / 2 - 1, square.top + size * 3 / 4},
                              {square.left + size * 3 / 4 + 1, square.top + size / 4}};
        Polyline(dc, tick, 3);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
      }
      HGDIOBJ oldFont = SelectObject(dc, state->font);
      SetBkMode(dc, TRANSPARENT);
      RECT text{size + MulDiv(4, static_cast<int>(dpi), 96), 0, area.right, area.bottom};
      const std::wstring caption = windowText(box);
      // Yellow text with a faint dark shadow, so that it reads on the light window.
      RECT shadow = text;
      OffsetRect(&shadow, 1, 1);
      SetTextColor(dc, style::kEdgeDarker);
      DrawTextW(dc, caption.c_str(), -1, &shadow, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      SetTextColor(dc, RGB(0xFF, 0xFF, 0x00));
      DrawTextW(dc, caption.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      if (focused && focusCues) {
        RECT bounds = text;
        DrawTextW(dc, caption.c_str(), -1, &bounds, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_CALCRECT);
        OffsetRect(&bounds, 0, (area.bottom - (bounds.bottom - bounds.top)) / 2 - bounds.top);
        InflateRect(&bounds, 1, 0);
        DrawFocusRect(dc, &bounds);
      }
      SelectObject(dc, oldFont);
      BitBlt(target, 0, 0, area.right, area.bottom, dc, 0, 0, SRCCOPY);
      SelectObject(dc, oldBitmap);
      DeleteObject(bitmap);
      DeleteDC(dc);
      EndPaint(box, &paint);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(box, message, wParam, lParam);
}

void registerClasses(HINSTANCE instance, HICON icon, WNDPROC windowProc) {
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXW window{};
  window.cbSize = sizeof window;
  window.style = CS_DBLCLKS;
  window.lpfnWndProc = windowProc;
  window.hInstance = instance;
  window.hIcon = icon;
  window.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&window)) throw std::runtime_error("Error creating window class");
  WNDCLASSEXW box{};
  box.cbSize = sizeof box;
  box.lpfnWndProc = checkBoxProc;
  box.hInstance = instance;
  box.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  box.lpszClassName = kCheckBoxClass;
  if (!RegisterClassExW(&box)) throw std::runtime_error("Error creating window class");
  registered = true;
}

}  // namespace

// --- The window ---------------------------------------------------------------------------------------

StatusWindow::StatusWindow(const std::wstring& title)
    : title_(title), servers_(BREVANT_ID_SERVERS_PNG), logo_(BREVANT_ID_LOGO_PNG) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  registerClasses(instance, LoadIconW(instance, L"MAINICON"), windowProc);
  window_ = CreateWindowExW(kExStyle, kWindowClass, L"DataSnap", kStyle, CW_USEDEFAULT, CW_USEDEFAULT, kClientWidth,
                            kClientHeight, nullptr, nullptr, instance, this);
  if (!window_) throw std::runtime_error("Error creating window");
  taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");

  for (const Place& label : kLabels) {
    CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, 0, 0, 0, 0, window_,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(label.id)), instance, nullptr);
  }
  CreateWindowExW(0, kCheckBoxClass, L"Iniciar com Windows", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 0, 0, window_,
                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kRzCheckBox1)), instance, nullptr);
  SetWindowTextW(child(kRzLabel2), L"DataSnap");
  applyDpi(GetDpiForWindow(window_));

  const int small = GetSystemMetrics(SM_CXSMICON);
  trayIcon_ = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, small, small, 0));
  tray_ = std::make_unique<TrayIcon>(window_, kTrayMessage, trayIcon_, title_);
  SetTimer(window_, kClockTimer, 1000, nullptr);
}

StatusWindow::~StatusWindow() {
  KillTimer(window_, kClockTimer);
  tray_.reset();  // the icon leaves the notification area
  form_ = nullptr;
  DestroyWindow(window_);
  if (background_) DeleteObject(background_);
  if (bigIcon_) DestroyIcon(bigIcon_);
  if (smallIcon_) DestroyIcon(smallIcon_);
  if (trayIcon_) DestroyIcon(trayIcon_);
}

void StatusWindow::attach(app::TDataSnap* form, std::function<void()> endSession) {
  form_ = form;
  endSession_ = std::move(endSession);
}

RECT StatusWindow::scaledRect(int left, int top, int width, int height) const {
  return RECT{scaled(left), scaled(top), scaled(left + width), scaled(top + height)};
}

void StatusWindow::applyDpi(UINT dpi) {
  dpi_ = dpi;
  fonts_.clear();
  for (const Place& label : kLabels) {
    fonts_.emplace(label.id, Font(fontFor(label.id), dpi_));
    const RECT place = scaledRect(label.left, label.top, label.width, label.height);
    SetWindowPos(child(label.id), nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  fonts_.emplace(kRzCheckBox1, Font(fontFor(kRzCheckBox1), dpi_));
  windowFont_ = Font(FontChoice{kTahoma, 11, false}, dpi_);
  SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(windowFont_.get()), FALSE);
  const RECT box = scaledRect(kCheckBoxPlace.left, kCheckBoxPlace.top, kCheckBoxPlace.width, kCheckBoxPlace.height);
  SetWindowPos(child(kRzCheckBox1), nullptr, box.left, box.top, box.right - box.left, box.bottom - box.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageW(child(kRzCheckBox1), WM_SETFONT, reinterpret_cast<WPARAM>(fonts_.at(kRzCheckBox1).get()), TRUE);

  // The designed client size holds at every DPI.
  RECT frameRect{0, 0, scaled(kClientWidth), scaled(kClientHeight)};
  AdjustWindowRectExForDpi(&frameRect, kStyle, FALSE, kExStyle, dpi_);
  SetWindowPos(window_, nullptr, 0, 0, frameRect.right - frameRect.left, frameRect.bottom - frameRect.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  // The window's icons at this DPI; the old ones go once the window holds the new ones.
  HINSTANCE instance = GetModuleHandleW(nullptr);
  const int big = GetSystemMetricsForDpi(SM_CXICON, dpi_), small = GetSystemMetricsForDpi(SM_CXSMICON, dpi_);
  HICON bigIcon = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, big, big, 0));
  HICON smallIcon = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, small, small, 0));
  SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
  SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
  if (bigIcon_) DestroyIcon(bigIcon_);
  if (smallIcon_) DestroyIcon(smallIcon_);
  bigIcon_ = bigIcon;
  smallIcon_ = smallIcon;
  renderBackground();
  InvalidateRect(window_, nullptr, TRUE);
}

// Everything that lies below the labels: the window colour, both pictures, the panels and their borders.
void StatusWindow::renderBackground() {
  const int width = scaled(kClientWidth), height = scaled(kClientHeight);
  HDC screen = GetDC(window_);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, bitmap);

  fill(dc, RECT{0, 0, width, height}, style::kWindow);
  servers_.drawFitted(dc, scaledRect(kImage1.left, kImage1.top, kImage1.width, kImage1.height));
  logo_.drawFitted(dc, scaledRect(kImage4.left, kImage4.top, kImage4.width, kImage4.height));
  fill(dc, scaledRect(kPanel1.left, kPanel1.top, kPanel1.width, kPanel1.height), style::kPanel);

  // RzPanel1: transparent, outer border lowered, inner border bump.
  RECT panel = scaledRect(kRzPanel1.left, kRzPanel1.top, kRzPanel1.width, kRzPanel1.height);
  frame(dc, panel, style::kEdgeDark, style::kEdgeLight);
  frame(dc, panel, style::kEdgeLight, style::kEdgeDark);
  frame(dc, panel, style::kEdgeDark, style::kEdgeLight);

  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(window_, screen);
  if (background_) DeleteObject(background_);
  background_ = bitmap;
}

void StatusWindow::drawLabel(const DRAWITEMSTRUCT& item) {
  const int id = static_cast<int>(item.CtlID);
  if (fonts_.count(id) == 0 || !background_) return;
  const RECT area = item.rcItem;
  const int width = area.right - area.left, height = area.bottom - area.top;
  HDC dc = CreateCompatibleDC(item.hDC);
  HBITMAP bitmap = CreateCompatibleBitmap(item.hDC, width, height);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  SendMessageW(window_, kPaintBackground, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(item.hwndItem));

  const std::wstring text = windowText(item.hwndItem);
  HGDIOBJ oldFont = SelectObject(dc, fonts_.at(id).get());
  SetBkMode(dc, TRANSPARENT);
  RECT box{0, 0, width, height};
  const UINT plain = DT_NOPREFIX | DT_SINGLELINE;
  switch (id) {
    case kLabel1:
      SetTextColor(dc, style::kText);
      DrawTextW(dc, text.c_str(), -1, &box, plain | DT_RIGHT | DT_TOP);
      break;
    case kLabel6:  // opaque black, red centred text
      fill(dc, box, RGB(0, 0, 0));
      SetTextColor(dc, RGB(0xFF, 0, 0));
      DrawTextW(dc, text.c_str(), -1, &box, plain | DT_CENTER | DT_TOP);
      break;
    case kRzLabel2: {
      // Outer border button-up, inner border bump; raised white text, centred.
      RECT edge = box;
      frame(dc, edge, style::kEdgeLight, style::kEdgeDarker);
      frame(dc, edge, style::kEdgeLight, style::kEdgeDarker);
      frame(dc, edge, style::kEdgeLight, style::kEdgeDarker);
      frame(dc, edge, style::kEdgeDarker, style::kEdgeLight);
      RECT lit = box, shadow = box;
      OffsetRect(&lit, -1, -1);
      OffsetRect(&shadow, 2, 2);
      SetTextColor(dc, RGB(0x16, 0x35, 0x30));
      DrawTextW(dc, text.c_str(), -1, &shadow, plain | DT_CENTER | DT_VCENTER);
      SetTextColor(dc, RGB(0x9F, 0xD8, 0xC8));
      DrawTextW(dc, text.c_str(), -1, &lit, plain | DT_CENTER | DT_VCENTER);
      SetTextColor(dc, RGB(0xFF, 0xFF, 0xFF));
      DrawTextW(dc, text.c_str(), -1, &box, plain | DT_CENTER | DT_VCENTER);
      break;
    }
    case kRzVersionInfoStatus1:
      SetTextColor(dc, style::kHighlightText);
      box.right -= scaled(4);
      DrawTextW(dc, text.c_str(), -1, &box, plain | DT_RIGHT | DT_VCENTER);
      break;
    default:  // the rows of RzPanel1: black, left-aligned
      SetTextColor(dc, RGB(0, 0, 0));
      DrawTextW(dc, text.c_str(), -1, &box, plain | DT_LEFT | DT_TOP);
      break;
  }
  SelectObject(dc, oldFont);
  BitBlt(item.hDC, area.left, area.top, width, height, dc, 0, 0, SRCCOPY);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

void StatusWindow::showPopupMenu() {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, kAbrir1, L"Abrir");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, kSair1, L"Sair");
  POINT at;
  GetCursorPos(&at);
  SetForegroundWindow(window_);
  TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y, 0, window_, nullptr);
  PostMessageW(window_, WM_NULL, 0, 0);
  DestroyMenu(menu);
}

LRESULT CALLBACK StatusWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<StatusWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<StatusWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  return self->handle(message, wParam, lParam);
}

LRESULT StatusWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window_, &paint);
      if (!background_) {
        EndPaint(window_, &paint);
        return 0;
      }
      HDC source = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(source, background_);
      BitBlt(dc, paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right - paint.rcPaint.left,
             paint.rcPaint.bottom - paint.rcPaint.top, source, paint.rcPaint.left, paint.rcPaint.top, SRCCOPY);
      SelectObject(source, old);
      DeleteDC(source);
      EndPaint(window_, &paint);
      return 0;
    }
    case kPaintBackground: {
      if (!background_) return 0;
      HWND control = reinterpret_cast<HWND>(lParam);
      RECT place;
      GetWindowRect(control, &place);
      MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&place), 2);
      HDC source = CreateCompatibleDC(reinterpret_cast<HDC>(wParam));
      HGDIOBJ old = SelectObject(source, background_);
      BitBlt(reinterpret_cast<HDC>(wParam), 0, 0, place.right - place.left, place.bottom - place.top, source,
             place.left, place.top, SRCCOPY);
      SelectObject(source, old);
      DeleteDC(source);
      return 0;
    }
    case WM_DRAWITEM:
      drawLabel(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_DPICHANGED: {
      applyDpi(HIWORD(wParam));
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SETFOCUS:
      SetFocus(child(kRzCheckBox1));  // the only control that takes the focus
      return 0;
    case WM_TIMER:
      if (wParam == kClockTimer && form_) form_->onTimer();
      return 0;
    case WM_SIZE:
      if (IsWindowVisible(window_)) {
        state_ = wParam == SIZE_MINIMIZED   ? app::WindowState::Minimized
                 : wParam == SIZE_MAXIMIZED ? app::WindowState::Maximized
                                            : app::WindowState::Normal;
      }
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_MINIMIZE) {
        // The application's minimise event comes after the window has been minimised.
        DefWindowProcW(window_, message, wParam, lParam);
        if (form_) form_->onMinimize();
        return 0;
      }
      break;
    case WM_CLOSE:
      if (form_) form_->onCloseRequest();
      return 0;
    case WM_ACTIVATEAPP:
      if (wParam && form_) form_->onActivate();
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == 0 && form_) {
        if (LOWORD(wParam) == kAbrir1) form_->onMenuAbrir();
        if (LOWORD(wParam) == kSair1) form_->onMenuSair();
      }
      return 0;
    case kTrayMessage:
      switch (LOWORD(lParam)) {
        case WM_RBUTTONUP:
          showPopupMenu();
          break;
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
          if (form_) form_->onTrayDoubleClick();
          break;
        default:
          break;
      }
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;  // the session may end; nobody is asked
    case WM_ENDSESSION:
      if (wParam && endSession_) endSession_();  // does not return
      return 0;
    default:
      if (message == taskbarCreated_ && taskbarCreated_ != 0) {
        if (tray_) tray_->taskbarCreated();
        return 0;
      }
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

// --- What the status window asks of the platform ---------------------------------------------------------

void StatusWindow::setText(app::Control control, std::string_view text) {
  SetWindowTextW(child(controlId(control)), wide(text).c_str());
}

void StatusWindow::setVisible(app::Control control, bool visible) {
  ShowWindow(child(controlId(control)), visible ? SW_SHOWNA : SW_HIDE);
}

bool StatusWindow::windowVisible() const { return IsWindowVisible(window_) != FALSE; }

void StatusWindow::showWindow() {
  if (IsWindowVisible(window_)) return;
  switch (state_) {
    case app::WindowState::Minimized: ShowWindow(window_, SW_SHOWMINNOACTIVE); break;
    case app::WindowState::Maximized: ShowWindow(window_, SW_SHOWMAXIMIZED); break;
    case app::WindowState::Normal: ShowWindow(window_, SW_SHOWNORMAL); break;
  }
}

void StatusWindow::hideWindow() { ShowWindow(window_, SW_HIDE); }

void StatusWindow::setWindowState(app::WindowState state) {
  state_ = state;
  if (!IsWindowVisible(window_)) return;  // the next showing takes it
  switch (state) {
    case app::WindowState::Minimized: ShowWindow(window_, SW_MINIMIZE); break;
    case app::WindowState::Maximized: ShowWindow(window_, SW_MAXIMIZE); break;
    case app::WindowState::Normal:
      if (IsIconic(window_) || IsZoomed(window_)) ShowWindow(window_, SW_RESTORE);
      break;
  }
}

void StatusWindow::bringToFront() {
  HWND popup = GetLastActivePopup(window_);
  if (IsWindowVisible(popup) && IsWindowEnabled(popup)) SetForegroundWindow(popup);
}

void StatusWindow::setTrayIconVisible(bool visible) { tray_->setVisible(visible); }

void StatusWindow::showBalloon(std::string_view title, std::string_view text) {
  tray_->showBalloon(wide(title), wide(text));
}

void StatusWindow::showMessage(std::string_view text) {
  showStyledBox(BoxContent{windowVisible() ? window_ : nullptr, title_, wide(text), BoxIcon::None, {L"OK"}, 0, 0});
}

bool StatusWindow::confirm(std::string_view question) {
  return showStyledBox(BoxContent{windowVisible() ? window_ : nullptr, L"Confirm", wide(question), BoxIcon::Question,
                               {L"&Yes", L"&No"}, 0, 1}) == 0;
}

void StatusWindow::terminate() { PostQuitMessage(0); }

std::string StatusWindow::timeOfDay() {
  wchar_t text[64] = {};
  // No format: the user's long time format from the regional settings.
  if (GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, nullptr, nullptr, text, 64) == 0) return {};
  return narrow(text);
}

std::optional<std::string> StatusWindow::fileVersion(std::string_view fileName) {
  // A bare name is looked up as a library would be, the program's own folder first.
  const std::wstring name = fileName.empty() ? modulePath() : wide(fileName);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(name.c_str(), &ignored);
  if (size == 0) return std::nullopt;
  std::vector<std::uint8_t> info(size);
  if (!GetFileVersionInfoW(name.c_str(), 0, size, info.data())) return std::nullopt;
  struct Translation {
    WORD language, codePage;
  };
  Translation* translations = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length) ||
      length < sizeof(Translation))
    return std::nullopt;
  wchar_t path[64];
  swprintf(path, 64, L"\\StringFileInfo\\%04x%04x\\FileVersion", translations[0].language,
           translations[0].codePage);
  wchar_t* value = nullptr;
  if (!VerQueryValueW(info.data(), path, reinterpret_cast<void**>(&value), &length) || length == 0)
    return std::nullopt;
  return narrow(std::wstring(value, wcsnlen(value, length)));
}

std::string StatusWindow::programPath() { return narrow(modulePath()); }

}  // namespace brevant::hosts
