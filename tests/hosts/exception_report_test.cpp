// The default exception handler's text (innermost message, full-stop rule), its process-wide handler, and the
// last-chance report.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "app/exception_report.h"
#include "fakes.h"

namespace brevant::testing {
namespace {

// The cases fix which endings suppress the added period: full stop, exclamation mark, single
// quote, closing parenthesis, comma, blank, line break, and empty text. Every other ending gets
// one, including a question mark, a slash and a non-ASCII letter.
TEST(ExceptionReport, FullStopRule) {
  struct Case {
    std::string message, shown;
  };
  const Case cases[] = {
      {"Record not found or changed by another user", "Record not found or changed by another user."},
      {"Update affected more than 1 record.", "Update affected more than 1 record."},
      {"No value for parameter 'X'", "No value for parameter 'X'"},
      {"Field 'X' not found", "Field 'X' not found."},
      {"Is this right?", "Is this right?."},
      {"Stop!", "Stop!"},
      {"(see above)", "(see above)"},
      {"a, b,", "a, b,"},
      {"trailing blank ", "trailing blank "},
      {"line\n", "line\n"},
      {"code 42", "code 42."},
      {"path /", "path /."},
      {"ends in ç", "ends in ç."},
      {"conexão", "conexão."},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(app::withFullStop(c.message), c.shown) << c.message;
}

// reportText descends through the nested exceptions to the innermost one and shows only its
// message. Here the I/O error is wrapped twice, yet only its text appears. A thrown value that is
// not a std::exception yields the fixed text Unknown failure.
TEST(ExceptionReport, ShowsTheInnermostMessage) {
  struct Case {
    const char* what;
    std::function<void()> raise;
    std::string text;
  };
  const Case cases[] = {
      {"plain", [] { throw std::runtime_error("Field 'ID' not found"); }, "Field 'ID' not found."},
      {"ends in a quote: no full stop", [] { throw std::runtime_error("Failed to get data for 'Conexao'"); },
       "Failed to get data for 'Conexao'"},
      {"nested twice",
       [] {
         try {
           try {
             throw std::runtime_error("I/O error during \"open\" operation");
           } catch (...) {
             std::throw_with_nested(std::runtime_error("module creation failed"));
           }
         } catch (...) {
           std::throw_with_nested(std::logic_error("request failed"));
         }
       },
       "I/O error during \"open\" operation."},
      {"not a std::exception", [] { throw 42; }, "Unknown failure."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.raise();
    } catch (...) {
      EXPECT_EQ(app::reportText(std::current_exception()), c.text);
    }
  }
}

// guarded returns false when the callable throws and true when it returns normally. The report
// goes to the handler that InstalledReports installs for the test's duration.
TEST(ExceptionReport, GuardedReportsThroughTheInstalledHandlerAndGoesOn) {
  InstalledReports reports;
  EXPECT_FALSE(app::guarded([] { throw std::runtime_error("Could not bind socket"); }));
  EXPECT_TRUE(app::guarded([] {}));
  EXPECT_EQ(reports.texts(), std::vector<std::string>{"Could not bind socket."});
}

// With no handler installed, the text goes to standard error, full stop added and followed by a
// newline.
TEST(ExceptionReport, WithoutAHostTheReportGoesToStandardError) {
  app::setExceptionHandler(nullptr);
  ::testing::internal::CaptureStderr();
  app::guarded([] { throw std::runtime_error("client library not found: fbclient.dll"); });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "client library not found: fbclient.dll.\n");
}

// A handler whose box stays open until the test dismisses it.
class HeldReports final : public app::ExceptionHandler {
 public:
  // The text is recorded and waiters are woken before blocking, so the test sees the report while
  // the reporting thread is still held. The wait releases the mutex, so other threads can report
  // and be recorded meanwhile.
  void showException(const std::string& text) override {
    std::unique_lock lock(mutex_);
    shown_.push_back(text);
    changed_.notify_all();
    changed_.wait(lock, [this] { return dismissed_; });
  }
  // It waits for a count rather than a flag, so the test can wait for the first report and then
  // the second in turn.
  void waitUntilShown(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return shown_.size() >= count; });
  }
  // dismissed_ is never reset, so after this every held call and every later call returns at once.
  void dismiss() {
    const std::lock_guard lock(mutex_);
    dismissed_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> shown_;
  bool dismissed_ = false;
};

// Both workers stay blocked inside the held handler while the main thread installs a collecting
// handler and reports through it. This shows a blocked box holds only its own thread. The
// shared_ptr keeps the first handler alive after it is replaced, and the joins come only after
// dismiss, which lets the workers return.
TEST(ExceptionReport, ABoxOnAWorkerThreadHoldsOnlyThatThread) {
  auto held = std::make_shared<HeldReports>();
  app::setExceptionHandler(held);
  std::atomic<bool> workerWentOn = false;
  std::thread worker([&] {
    app::guarded([] { throw std::runtime_error("client library not found: fbclient.dll"); });
    workerWentOn = true;
  });
  held->waitUntilShown(1);
  EXPECT_FALSE(workerWentOn);
  // Meanwhile a second worker reports, and the main thread installs and uses another handler.
  std::thread second([] { app::guarded([] { throw std::runtime_error("second"); }); });
  held->waitUntilShown(2);
  {
    InstalledReports mainThread;
    app::guarded([] { throw std::runtime_error("on the main thread"); });
    EXPECT_EQ(mainThread.texts(), std::vector<std::string>{"on the main thread."});
  }
  EXPECT_FALSE(workerWentOn);
  held->dismiss();
  worker.join();
  second.join();
  EXPECT_TRUE(workerWentOn);
  app::setExceptionHandler(nullptr);
}

// The address is printed as sixteen upper-case hex digits with leading zeros, and lines end in
// CRLF. A full stop is added unless the message is empty or already ends in one, so Stop! becomes
// Stop!. here, unlike withFullStop.
TEST(ExceptionReport, LastChanceReportText) {
  struct Case {
    std::string className, module;
    std::uintptr_t address;
    std::string message, text;
  };
  const Case cases[] = {
      {"EIdCouldNotBindSocket", "BrevantDataSnap.exe", 0x4A2F10, "Could not bind socket. Address and port are already in use.",
       "Exception EIdCouldNotBindSocket in module BrevantDataSnap.exe at 00000000004A2F10.\r\n"
       "Could not bind socket. Address and port are already in use.\r\n"},
      {"ERegistryException", "brevant-datasnap", 0xABCDEF0123456789, "Failed to get data for 'Conexao'",
       "Exception ERegistryException in module brevant-datasnap at ABCDEF0123456789.\r\n"
       "Failed to get data for 'Conexao'.\r\n"},
      {"Exception", "x.exe", 0, "Stop!", "Exception Exception in module x.exe at 0000000000000000.\r\nStop!.\r\n"},
      {"Exception", "x.exe", 0, "", "Exception Exception in module x.exe at 0000000000000000.\r\n\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::lastChanceReportText(c.className, c.module, reinterpret_cast<const void*>(c.address), c.message),
              c.text);
  }
}

namespace inner {
// Declared inside a nested namespace, so the next test can show that the namespace qualifiers are
// stripped from the name.
struct EOutOfResources : std::runtime_error {
  using std::runtime_error::runtime_error;
};
}  // namespace inner

// A thrown int gives int, so names come from the dynamic type of any thrown value, not only from
// exceptions.
TEST(ExceptionReport, ClassNameWithoutNamespaces) {
  struct Case {
    std::exception_ptr failure;
    std::string name;
  };
  const Case cases[] = {
      {std::make_exception_ptr(inner::EOutOfResources("x")), "EOutOfResources"},
      {std::make_exception_ptr(std::runtime_error("x")), "runtime_error"},
      {std::make_exception_ptr(42), "int"},
  };
  for (const Case& c : cases) EXPECT_EQ(app::failureClassName(c.failure), c.name);
}

}  // namespace
}  // namespace brevant::testing
