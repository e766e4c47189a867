#pragma once
// How failures that nobody catches are shown to the user.
//
// The application's default exception handler: a failure that escapes an event handler, a creation handler
// or a message handling (on the user-interface thread or on a worker thread) is reported through the
// process-wide handler and the program goes on with its next step. The host installs a handler that shows a
// box captioned with the program's title; until it does (tools, tests, the server on its own), the message
// goes to standard error. The handler may block the reporting thread until the user has seen the report,
// and only that thread.
//
// The text shown is the failure's message (the innermost one when failures are nested), followed by a full
// stop unless it already ends in a character at or below '.' in code order ('.', '!', ')', '\'', blanks,
// control characters and the like), or is empty.
//
// The last-chance report is what the process shows when a failure escapes start-up itself.

#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace brevant::app {

// Shows one report. Called from any thread, possibly from several at once.
class ExceptionHandler {
 public:
  virtual ~ExceptionHandler() = default;
  // `text` is complete: innermost message with the full-stop rule applied (UTF-8).
  virtual void showException(const std::string& text) = 0;
};

// Installs the process-wide handler; nullptr restores the default (standard error). Thread-safe; a report
// in progress finishes with the handler it started with.
void setExceptionHandler(std::shared_ptr<ExceptionHandler> handler);

// Reports `failure` through the current handler. Never throws.
void reportException(std::exception_ptr failure) noexcept;

// Runs `step`; a failure escaping it is reported and the caller goes on. True when the step completed.
template <typename Step>
bool guarded(Step&& step) noexcept {
  try {
    step();
    return true;
  } catch (...) {
    reportException(std::current_exception());
    return false;
  }
}

// The message of the innermost failure of a nesting (std::nested_exception), as the report shows it before
// the full-stop rule.
std::string innermostMessage(std::exception_ptr failure);

// `message` with the full-stop rule applied (UTF-8: any non-ASCII last character counts as above '.').
std::string withFullStop(std::string_view message);

// The text of the report: innermostMessage + withFullStop.
std::string reportText(std::exception_ptr failure);

// The last-chance report: "Exception <class> in module <module> at <address>.\r\n<message><dot>\r\n", where
// <dot> is "." unless the message is empty or ends in one, and <address> is 16 upper-case hexadecimal digits.
std::string lastChanceReportText(std::string_view className, std::string_view moduleName, const void* address,
                                 std::string_view message);

// The class name a last-chance report gives for `failure`: its type's name without namespaces.
std::string failureClassName(std::exception_ptr failure);

}  // namespace brevant::app
