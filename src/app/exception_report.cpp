/*
 * Keeps one process-wide report handler behind a mutex and builds report texts from exception
 * pointers. The handler is created on first use as a standard-error writer. reportException takes
 * a shared copy of the current handler, so a replacement installed during a report does not cut
 * that report short. innermostMessage follows nested failures down to the last one, and
 * withFullStop finishes the text. failureClassName and lastChanceReportText serve the start-up
 * report, using the C++ ABI's demangler and current-exception type.
 */
#include "app/exception_report.h"

#include <cxxabi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <typeinfo>

namespace brevant::app {
namespace {

class StandardErrorHandler final : public ExceptionHandler {
 public:
  void showException(const std::string& text) override {
    // The function-local mutex serialises every report written through this handler, so reports
    // from several threads do not interleave on standard error.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    std::cerr << text << std::endl;
  }
};

std::mutex handlerMutex;
std::shared_ptr<ExceptionHandler> currentHandler;

std::shared_ptr<ExceptionHandler> handler() {
  const std::lock_guard lock(handlerMutex);
  // The default is created here, so a nullptr given to setExceptionHandler falls back to standard
  // error at the next report.
  if (!currentHandler) currentHandler = std::make_shared<StandardErrorHandler>();
  return currentHandler;
}

std::string demangled(const char* name) {
  int status = 0;
  // On failure (non-zero status or no buffer) the raw type name is kept; the buffer comes from
  // malloc, so it is released with std::free, which also accepts nullptr.
  char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string result = status == 0 && readable ? readable : name;
  std::free(readable);
  return result;
}

// "ns::inner::Name" -> "Name"; qualifiers inside template arguments stay.
std::string withoutNamespaces(const std::string& name) {
  int depth = 0;
  std::size_t start = 0;
  // Example: for "a::B<c::D>", depth rises at '<' so the "::" inside c::D is skipped; start stays
  // at 3 after "a::", giving "B<c::D>".
  for (std::size_t i = 0; i + 1 < name.size(); ++i) {
    if (name[i] == '<') ++depth;
    if (name[i] == '>') --depth;
    if (depth == 0 && name[i] == ':' && name[i + 1] == ':') start = i + 2;
  }
  return name.substr(start);
}

}  // namespace

void setExceptionHandler(std::shared_ptr<ExceptionHandler> newHandler) {
  const std::lock_guard lock(handlerMutex);
  currentHandler = std::move(newHandler);
}

void reportException(std::exception_ptr failure) noexcept {
  try {
    handler()->showException(reportText(failure));
  } catch (...) {
    // The report itself failed (no memory, a broken handler): standard error is all that is left.
    std::fputs("Brevant DataSnap: a failure could not be reported\n", stderr);
  }
}

std::string innermostMessage(std::exception_ptr failure) {
  if (!failure) return {};
  try {
    std::rethrow_exception(failure);
  } catch (const std::nested_exception& nested) {
    // Recurses while the nesting holds an inner failure; one with none falls back to its own
    // what() when it is also a std::exception.
    if (nested.nested_ptr()) return innermostMessage(nested.nested_ptr());
    if (const auto* outer = dynamic_cast<const std::exception*>(&nested)) return outer->what();
    return "Unknown failure";
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "Unknown failure";
  }
}

std::string withFullStop(std::string_view message) {
  std::string text(message);
  // Any byte of a multi-byte UTF-8 sequence is at 0x80 or above, so a non-ASCII character counts as above '.'.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) text += '.';
  return text;
}

std::string reportText(std::exception_ptr failure) { return withFullStop(innermostMessage(failure)); }

std::string lastChanceReportText(std::string_view className, std::string_view moduleName, const void* address,
                                 std::string_view message) {
  char hex[17];
  // Seventeen bytes hold 16 digits and the terminator; zero padding keeps the width at 16 for any
  // pointer value.
  std::snprintf(hex, sizeof hex, "%016llX",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
  std::string text = "Exception ";
  text += className;
  text += " in module ";
  text += moduleName;
  text += " at ";
  text += hex;
  text += ".\r\n";
  text += message;
  if (!message.empty() && message.back() != '.') text += '.';
  text += "\r\n";
  return text;
}

std::string failureClassName(std::exception_ptr failure) {
  if (!failure) return {};
  try {
    std::rethrow_exception(failure);
  } catch (...) {
    // Rethrowing makes the failure the current exception, which lets its type_info be read; a null
    // type gives "Exception".
    const std::type_info* type = abi::__cxa_current_exception_type();
    return type ? withoutNamespaces(demangled(type->name())) : std::string("Exception");
  }
}

}  // namespace brevant::app
