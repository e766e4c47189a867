// ui_probe.exe: looks at and acts on the windows of other programs on the same desktop, for the end-to-end
// tests of the Windows program under Wine. Output is UTF-8, one fact per line; "\r" and "\n" inside texts are
// written as the two characters \r and \n.
//
//   ui_probe wait <caption> [<text in a child>] [seconds]   waits for a visible top-level window; exit 1 if none
//   ui_probe gone <caption> [seconds]                       waits until no such visible window is left
//   ui_probe dump <caption>                                 the window and its child windows
//   ui_probe click <caption> <button text> [<text in a child>]  clicks a button of the window
//   ui_probe post <caption> <message> <wparam> <lparam>     posts a message (numbers, decimal or 0x...)
//   ui_probe send <caption> <message> <wparam> <lparam>     sends one and prints the result
//   ui_probe list                                           every visible top-level window
//   ui_probe run <show command> <program> [arguments...]     starts a program with that show command (the
//                                                           STARTUPINFO one, as a shortcut does), waits for it
//                                                           and exits with its exit code

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                       nullptr);
  std::string result(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr, nullptr);
  return result;
}

std::string escaped(const std::wstring& text) {
  std::string result;
  for (char c : utf8(text)) {
    if (c == '\r') {
      result += "\\r";
    } else if (c == '\n') {
      result += "\\n";
    } else {
      result += c;
    }
  }
  return result;
}

void print(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::wstring textOf(HWND window) {
  wchar_t buffer[4096] = {};
  DWORD_PTR length = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000, &length);
  return std::wstring(buffer, wcsnlen(buffer, 4096));
}

std::wstring classOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

std::vector<HWND> topLevelWindows() {
  std::vector<HWND> windows;
  EnumWindows(
      [](HWND window, LPARAM found) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  return windows;
}

std::vector<HWND> children(HWND parent) {
  std::vector<HWND> windows;
  EnumChildWindows(
      parent,
      [](HWND window, LPARAM found) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  return windows;
}

// A visible top-level window with that caption (and a child holding `childText`, when given).
HWND findWindow(const std::wstring& caption, const std::wstring& childText = {}) {
  for (HWND window : topLevelWindows()) {
    if (!IsWindowVisible(window) || textOf(window) != caption) continue;
    if (childText.empty()) return window;
    for (HWND child : children(window))
      if (textOf(child).find(childText) != std::wstring::npos) return window;
  }
  return nullptr;
}

// The status window stays findable while it is hidden in the tray.
HWND findAnyWindow(const std::wstring& caption) {
  if (HWND visible = findWindow(caption)) return visible;
  for (HWND window : topLevelWindows())
    if (textOf(window) == caption && classOf(window) != L"IME") return window;
  return nullptr;
}

UINT_PTR number(const wchar_t* text) { return static_cast<UINT_PTR>(std::wcstoull(text, nullptr, 0)); }

void dump(HWND window) {
  RECT frame, client;
  GetWindowRect(window, &frame);
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  print("window class=" + utf8(classOf(window)) + " visible=" + std::to_string(IsWindowVisible(window) ? 1 : 0) +
        " iconic=" + std::to_string(IsIconic(window) ? 1 : 0) + " enabled=" +
        std::to_string(IsWindowEnabled(window) ? 1 : 0) + " client=" + std::to_string(client.right) + "x" +
        std::to_string(client.bottom) + " origin=" + std::to_string(origin.x) + "," + std::to_string(origin.y) +
        " frame=" + std::to_string(frame.right - frame.left) + "x" + std::to_string(frame.bottom - frame.top) +
        " style=" + std::to_string(GetWindowLongW(window, GWL_STYLE)));
  print("caption=" + escaped(textOf(window)));
  for (HWND child : children(window)) {
    RECT place;
    GetWindowRect(child, &place);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
    print("child id=" + std::to_string(GetDlgCtrlID(child)) + " class=" + utf8(classOf(child)) +
          " visible=" + std::to_string(IsWindowVisible(child) ? 1 : 0) + " place=" + std::to_string(place.left) +
          "," + std::to_string(place.top) + "," + std::to_string(place.right - place.left) + "x" +
          std::to_string(place.bottom - place.top) + " style=" + std::to_string(GetWindowLongW(child, GWL_STYLE)) +
          " text=" + escaped(textOf(child)));
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // lines end in "\n" alone
  if (argc < 2) return 2;
  const std::wstring command = argv[1];
  const auto seconds = [&](int index, int fallback) { return argc > index ? _wtoi(argv[index]) : fallback; };

  if (command == L"list") {
    for (HWND window : topLevelWindows())
      if (IsWindowVisible(window))
        print(utf8(classOf(window)) + " | " + escaped(textOf(window)));
    return 0;
  }
  if (argc < 3) return 2;
  if (command == L"run" && argc > 3) {
    std::wstring line = L"\"" + std::wstring(argv[3]) + L"\"";
    for (int i = 4; i < argc; ++i) line += L" " + std::wstring(argv[i]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(number(argv[2]));
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
      return 2;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 2;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
  }
  const std::wstring caption = argv[2];

  if (command == L"wait") {
    const std::wstring childText = argc > 3 ? argv[3] : L"";
    const DWORD limit = GetTickCount() + static_cast<DWORD>(seconds(4, 30)) * 1000;
    while (GetTickCount() < limit) {
      if (findWindow(caption, childText)) return 0;
      Sleep(100);
    }
    print("no window \"" + utf8(caption) + "\"");
    return 1;
  }
  if (command == L"gone") {
    const DWORD limit = GetTickCount() + static_cast<DWORD>(seconds(3, 30)) * 1000;
    while (GetTickCount() < limit) {
      if (!findWindow(caption)) return 0;
      Sleep(100);
    }
    return 1;
  }

  HWND window = command == L"click" && argc > 4 ? findWindow(caption, argv[4]) : findAnyWindow(caption);
  if (!window) {
    print("no window \"" + utf8(caption) + "\"");
    return 1;
  }
  if (command == L"dump") {
    dump(window);
    return 0;
  }
  if (command == L"click" && argc > 3) {
    for (HWND child : children(window)) {
      if (classOf(child) == L"Button" && textOf(child) == argv[3]) {
        PostMessageW(child, BM_CLICK, 0, 0);
        return 0;
      }
    }
    print("no button \"" + utf8(argv[3]) + "\"");
    return 1;
  }
  if ((command == L"post" || command == L"send") && argc > 5) {
    const UINT message = static_cast<UINT>(number(argv[3]));
    const WPARAM wParam = number(argv[4]);
    const LPARAM lParam = static_cast<LPARAM>(number(argv[5]));
    if (command == L"post") return PostMessageW(window, message, wParam, lParam) ? 0 : 1;
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, 30000, &result);
    print("result=" + std::to_string(result));
    return 0;
  }
  return 2;
}
