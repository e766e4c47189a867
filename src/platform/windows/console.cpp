/*
 * Windows console helpers: arguments are taken from the UTF-16 command line instead of the narrow
 * argv, and secret lines are read with echo turned off, with the previous console mode put back
 * afterwards. When standard input is not a console, reading falls back to std::cin.
 */
#include "platform/console.h"

#include <windows.h>
#include <shellapi.h>

#include <iostream>

#include "settings/text_encoding.h"

namespace brevant::platform {
namespace {

// Reads a line typed at the console as UTF-16, whatever the console's code page.
std::optional<std::string> readConsoleLine(HANDLE input) {
  std::u16string line;
  wchar_t unit = 0;
  DWORD read = 0;
  // Reads one UTF-16 unit per call, so a surrogate pair arrives as two units that stay side by
  // side in line; the loop stops on a failed read or a read of zero units.
  while (ReadConsoleW(input, &unit, 1, &read, nullptr) && read == 1) {
    if (unit == L'\n') return settings::utf16ToUtf8(line);
    if (unit != L'\r') line.push_back(static_cast<char16_t>(unit));
  }
  // Input that ends before a newline still returns what was typed; only an empty line at end of
  // input gives nullopt.
  if (line.empty()) return std::nullopt;
  return settings::utf16ToUtf8(line);
}

}  // namespace

void useUtf8Console() { SetConsoleOutputCP(CP_UTF8); }

// Both parameters are ignored; index 0 of the parsed words is the program name and is skipped.
std::vector<std::string> commandLineArguments(int, char**) {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) {
    const std::wstring_view word(words[i]);
    args.push_back(settings::utf16ToUtf8(std::u16string(word.begin(), word.end())));
  }
  LocalFree(words);
  return args;
}

bool stdinIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

std::optional<std::string> readSecretLine(std::string_view prompt) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD saved = 0;
  if (GetConsoleMode(input, &saved)) {
    std::cerr << prompt << std::flush;
    // Echo can only be switched off while line input is on, so ENABLE_LINE_INPUT is forced
    // alongside clearing ENABLE_ECHO_INPUT.
    SetConsoleMode(input, (saved | ENABLE_LINE_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    auto line = readConsoleLine(input);
    SetConsoleMode(input, saved);
    // The Enter key was not echoed, so a newline is written to move off the prompt line.
    std::cerr << '\n';
    return line;
  }
  std::string line;
  // No prompt is shown on this path; a final line without a newline is still returned, and a
  // trailing CR from CR LF input is stripped.
  if (!std::getline(std::cin, line) && line.empty()) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace brevant::platform
