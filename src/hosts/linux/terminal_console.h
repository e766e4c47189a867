#pragma once
// The headless program's user interface: the status on standard output (the clock refreshed in place when
// standard output is a terminal), message boxes as lines on standard error, and the exit question asked on
// the terminal. Safe to use from several threads (worker threads report failures through it).

#include <mutex>
#include <string>
#include <string_view>

namespace brevant::hosts {

class TerminalConsole {
 public:
  TerminalConsole();

  bool stdoutIsTerminal() const { return stdoutTerminal_; }

  void statusLine(std::string_view text);
  // On a terminal, rewrites the clock line in place; elsewhere prints nothing (a log needs no clock).
  void clock(std::string_view text);
  // One box: "<caption>: <text>", each carriage return of the text starting a new line. Never blocks.
  void box(std::string_view caption, std::string_view text);
  // The question of a confirmation box, with the answers it takes.
  void question(std::string_view caption, std::string_view text);
  // A line break after an answer that was not typed (an interrupted question).
  void endQuestion();

 private:
  void clearClockLine();  // with the mutex held

  std::mutex mutex_;
  bool stdoutTerminal_;
  bool clockShown_ = false;
};

// Carriage returns (alone or before a line feed) as line feeds.
std::string withLineFeeds(std::string_view text);

// True for "s", "sim", "y" or "yes" in any letter case, surrounding blanks ignored; anything else is no.
bool isYesAnswer(std::string_view answer);

}  // namespace brevant::hosts
