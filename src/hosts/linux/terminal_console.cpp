/*
 * Writes the terminal interface under one mutex, so that lines from several threads do not
 * interleave. The clock is drawn on the current line and marked as shown. Each status line, box or
 * question first erases it, so its text starts on a clean line. The free functions turn carriage
 * returns into line feeds and judge the answer to the exit question.
 */
#include "hosts/linux/terminal_console.h"

#include <unistd.h>

#include <iostream>

#include "settings/ascii_case.h"

namespace brevant::hosts {

TerminalConsole::TerminalConsole() : stdoutTerminal_(::isatty(STDOUT_FILENO) == 1) {}

void TerminalConsole::clearClockLine() {
  if (!clockShown_) return;
  std::cout << "\r\033[K" << std::flush;
  clockShown_ = false;
}

void TerminalConsole::statusLine(std::string_view text) {
  const std::lock_guard lock(mutex_);
  clearClockLine();
  std::cout << text << std::endl;
}

void TerminalConsole::clock(std::string_view text) {
  if (!stdoutTerminal_) return;
  const std::lock_guard lock(mutex_);
  // \r returns to column 0 and ESC[K erases to the end of the line, so each clock text replaces
  // the last one.
  std::cout << "\r\033[K" << text << std::flush;
  clockShown_ = true;
}

void TerminalConsole::box(std::string_view caption, std::string_view text) {
  const std::lock_guard lock(mutex_);
  clearClockLine();
  std::cerr << caption << ": " << withLineFeeds(text) << std::endl;
}

void TerminalConsole::question(std::string_view caption, std::string_view text) {
  const std::lock_guard lock(mutex_);
  clearClockLine();
  std::cerr << caption << ": " << withLineFeeds(text) << "\n[s/N] " << std::flush;
}

void TerminalConsole::endQuestion() {
  const std::lock_guard lock(mutex_);
  std::cerr << std::endl;
}

std::string withLineFeeds(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      result += text[i];
    } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
      result += '\n';
    }
  }
  return result;
}

bool isYesAnswer(std::string_view answer) {
  constexpr std::string_view blanks = " \t\r\n";
  const std::size_t first = answer.find_first_not_of(blanks);
  if (first == std::string_view::npos) return false;
  answer = answer.substr(first, answer.find_last_not_of(blanks) - first + 1);
  for (std::string_view yes : {"s", "sim", "y", "yes"})
    if (settings::equalsIgnoringAsciiCase(answer, yes)) return true;
  return false;
}

}  // namespace brevant::hosts
