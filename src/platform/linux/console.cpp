/*
 * Linux console helpers. Arguments are passed on as they are, and a secret is read with terminal
 * echo turned off around a single getline.
 */
#include "platform/console.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace brevant::platform {

void useUtf8Console() {}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  // Skips argv[0]; when argc is 1 the range is empty.
  return std::vector<std::string>(argv + 1, argv + argc);
}

bool stdinIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

std::optional<std::string> readSecretLine(std::string_view prompt) {
  const bool terminal = stdinIsTerminal();
  termios saved{};
  if (terminal) {
    std::cerr << prompt << std::flush;
    ::tcgetattr(STDIN_FILENO, &saved);
    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
  }
  std::string line;
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::cerr << '\n';
  }
  // A last line without a newline still counts: getline then fails but keeps the text, so only a
  // failed read with no text gives nothing.
  if (!got && line.empty()) return std::nullopt;
  // Drops the carriage return left by input that uses Windows line ends.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace brevant::platform
