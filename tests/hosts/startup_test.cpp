// The start-up and shutdown order of BrevantDataSnap and its exit codes, through a fake application object.

#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "app/BrevantDataSnap.h"
#include "app/DatabaseSettings.h"
#include "fakes.h"
#include "settings/registry_reader.h"
#include "support/memory_registry.h"

namespace brevant::testing {
namespace {

using app::WindowState;

// Named as the socket layer names the failure, so that the report shows that name.
class EIdCouldNotBindSocket : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown by FakeApplication::exitProcess so that a [[noreturn]] exit unwinds back into the test
// instead of ending the test binary; the end-of-session test catches it and checks its code.
struct ProcessExit {
  int code;
};

// Every call is appended to the shared EventLog, so each test compares the order of calls as a
// list of strings. The public fields script a run: showState answers startupShowState, windowFails
// makes createStatusWindow throw, duringLoop runs inside the message loop, and mainForm, shell and
// endSession keep what the program under test handed over so that duringLoop can drive the form.
class FakeApplication final : public app::Application {
 public:
  explicit FakeApplication(EventLog& log) : log_(log) {}

  WindowState showState = WindowState::Normal;
  bool windowFails = false;
  // By default the loop body does nothing, so the loop ends at once and run() returns after "loop
  // ended".
  std::function<void(FakeApplication&)> duringLoop = [](FakeApplication&) {};
  app::TDataSnap* mainForm = nullptr;
  // Not owning: the unique_ptr returned by createStatusWindow goes to the caller, and this pointer
  // stays usable only while the caller keeps that shell alive, as it does during the loop.
  FakeShell* shell = nullptr;
  std::function<void()> endSession;

  void initialize() override { log_.push_back("initialize"); }
  // A call with false logs "?", which never matches an expected log.
  void setMainFormOnTaskBar(bool on) override { log_.push_back(on ? "main form on taskbar" : "?"); }
  void setTitle(std::string_view title) override { log_.push_back("title " + std::string(title)); }
  void applyStyle(std::string_view name) override { log_.push_back("style " + std::string(name)); }
  std::unique_ptr<app::StatusWindowShell> createStatusWindow() override {
    // The throw comes before the log entry, so the "window cannot be created" case sees no "window
    // created" and, later, no "detached".
    if (windowFails) throw std::runtime_error("Error creating window class");
    log_.push_back("window created");
    auto created = std::make_unique<FakeShell>(log_);
    shell = created.get();
    return created;
  }
  void attach(app::TDataSnap& form, std::function<void()> onEndSession) override {
    mainForm = &form;
    // Kept so that a test can call the end-of-session handler from inside the loop.
    endSession = std::move(onEndSession);
    log_.push_back("attached");
  }
  void detach() override {
    mainForm = nullptr;
    log_.push_back("detached");
  }
  WindowState startupShowState() override { return showState; }
  void runMessageLoop() override {
    log_.push_back("loop");
    duringLoop(*this);
    log_.push_back("loop ended");
  }
  std::string moduleName() override { return "BrevantDataSnap.exe"; }
  void showLastChanceReport(std::string_view text) override { log_.push_back("last chance " + std::string(text)); }
  // The exit code is logged before the throw, so "exit 0" is the last milestone of an
  // end-of-session run.
  [[noreturn]] void exitProcess(int code) override {
    log_.push_back("exit " + std::to_string(code));
    throw ProcessExit{code};
  }

 private:
  EventLog& log_;
};

// Logs its own construction and destruction, so the tests can place the server's lifetime among
// the other steps, between "attached" and "detached".
class FakeServerContainer final : public app::ServerContainer {
 public:
  explicit FakeServerContainer(EventLog& log) : log_(log) { log_.push_back("server started"); }
  ~FakeServerContainer() override { log_.push_back("server stopped"); }

 private:
  EventLog& log_;
};

// log is declared before every fake that holds a reference to it, so it is constructed before them
// and destroyed after them.
class StartupTest : public ::testing::Test {
 protected:
  StartupTest() {
    // Servidor and BancoDados are what the expected logs show as "open srv01:C:\\DATA\\SALES.FDB".
    const auto key = registry.openOrCreateKey(app::kDatabaseSettingsKey);
    settings::writeInteger(*key, "Conexao", 1);
    settings::writeString(*key, "Servidor", "srv01");
    settings::writeString(*key, "BancoDados", "C:\\DATA\\SALES.FDB");
  }

  // The host parts are built anew on each call, so a test can run several cases in a loop after
  // clearing the log; the last callback logs "finalization", the final entry of every run that
  // returns.
  int run() {
    return app::BrevantDataSnap(
        application, app::HostParts{registry, [] { return settings::Account{"sysdba", "quiltbark"}; }, connection,
                                    autostart,
                                    [this]() -> std::unique_ptr<app::ServerContainer> {
                                      // The class name matters: the last-chance pattern expects
                                      // "Exception EIdCouldNotBindSocket".
                                      if (bindFailure) throw EIdCouldNotBindSocket(*bindFailure);
                                      return std::make_unique<FakeServerContainer>(log);
                                    },
                                    [this] { log.push_back("finalization"); }});
  }

  // The log without the entries of the labels and the tray, which the window's own tests cover.
  EventLog milestones() const {
    EventLog kept;
    for (const std::string& entry : log) {
      // rfind(prefix, 0) == 0 tests whether the entry starts with the prefix.
      if (entry.rfind("text ", 0) == 0 || entry.rfind("hide ", 0) == 0 || entry == "tray shown") continue;
      kept.push_back(entry);
    }
    return kept;
  }

  EventLog log;
  MemoryRegistry registry;
  FakeStatusConnection connection{log};
  FakeAutostart autostart{log};
  FakeApplication application{log};
  std::optional<std::string> bindFailure;
  InstalledReports reports{&log};
};

// The message entry the expected logs show whenever the database cannot be opened, followed by
// "terminate".
const std::string kUnreachable =
    "message Não Foi possivel se conectar ao Banco de Dados, verifique a conexão \r verifique tambe Firebird Parado "
    "ou não instalado";

TEST_F(StartupTest, StartsInOrderAndShutsDownInReverse) {
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(milestones(), (EventLog{"initialize", "main form on taskbar", "title Brevant DataSnap",
                                    "style Emerald Light Slate", "window created", "attached",
                                    "open srv01:C:\\DATA\\SALES.FDB", "server started", "window shown normal", "loop",
                                    "loop ended", "server stopped", "detached", "connection closed",
                                    "window destroyed", "finalization"}));
}

// Only the slice from "server started" through "loop" is compared, so the cases differ only in how
// the window is shown.
TEST_F(StartupTest, ShowCommandOfTheProcessStart) {
  struct Case {
    const char* what;
    WindowState state;
    bool databaseUp;
    EventLog fromLoopOn;  // milestones from the server's start to the loop
  };
  const std::string balloonUp = "balloon [Servidor Iniciado ] Servidor Brevant DataSnap Iniciado com sucesso";
  const std::string balloonDown = "balloon [Servidor não Iniciado ] Problemas com a conexão com Banco de Dados";
  const Case cases[] = {
      {"normal", WindowState::Normal, true, {"server started", "window shown normal", "loop"}},
      {"minimised: balloon first, then shown minimised", WindowState::Minimized, true,
       {"server started", "window hidden", "state minimized", balloonUp, "window shown minimized", "loop"}},
      {"minimised without a database: balloon, then the message", WindowState::Minimized, false,
       {"server started", "window hidden", "state minimized", balloonDown, kUnreachable, "terminate",
        "window shown minimized", "loop"}},
      {"maximised", WindowState::Maximized, true, {"server started", "state maximized", "window shown maximized", "loop"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    application.showState = c.state;
    // Only the down case sets a failure on the fake connection; its expected slice then holds
    // balloonDown, kUnreachable and "terminate".
    connection.failure = c.databaseUp ? std::nullopt : std::optional<std::string>("unreachable");
    EXPECT_EQ(run(), 0);
    EventLog kept = milestones();
    const auto from = std::find(kept.begin(), kept.end(), "server started");
    const auto to = std::find(kept.begin(), kept.end(), "loop");
    // Both entries must be found before the range is built; an end iterator would make to + 1
    // invalid.
    ASSERT_TRUE(from != kept.end() && to != kept.end());
    // to + 1 includes "loop" itself, e.g. the normal case gives the three entries "server
    // started", "window shown normal", "loop".
    EXPECT_EQ(EventLog(from, to + 1), c.fromLoopOn);
  }
}

// A failed open is shown in an error box and start-up goes on: the server still starts, and the
// unreachable message and "terminate" come before the window is shown.
TEST_F(StartupTest, FailedFormCreateIsReportedAndTheServerStillStarts) {
  connection.failure = "Unable to complete network request to host \"srv01\"";
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(milestones(),
            (EventLog{"initialize", "main form on taskbar", "title Brevant DataSnap", "style Emerald Light Slate",
                      "window created", "attached", "open srv01:C:\\DATA\\SALES.FDB",
                      "error box Unable to complete network request to host \"srv01\"", "server started",
                      kUnreachable, "terminate", "window shown normal", "loop", "loop ended", "server stopped",
                      "detached", "connection closed", "window destroyed", "finalization"}));
}

TEST_F(StartupTest, FailureEscapingStartUpEndsWithTheLastChanceReport) {
  struct Case {
    const char* what;
    bool windowFails;
    std::optional<std::string> bindFailure;
    std::string reportPattern;
    EventLog after;  // milestones after the report
  };
  // The third case sets no bind failure; its window is never created, so only "finalization"
  // follows the report.
  const Case cases[] = {
      {"port taken", false, "Could not bind socket. Address and port are already in use.",
       "Exception EIdCouldNotBindSocket in module BrevantDataSnap.exe at [0-9A-F]{16}.\r\n"
       "Could not bind socket. Address and port are already in use.\r\n",
       {"detached", "connection closed", "window destroyed", "finalization"}},
      {"message without a full stop gets one", false, "Permission denied",
       "Exception EIdCouldNotBindSocket in module BrevantDataSnap.exe at [0-9A-F]{16}.\r\nPermission denied.\r\n",
       {"detached", "connection closed", "window destroyed", "finalization"}},
      {"window cannot be created", true, std::nullopt,
       "Exception runtime_error in module BrevantDataSnap.exe at [0-9A-F]{16}.\r\nError creating window class.\r\n",
       {"finalization"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    application.windowFails = c.windowFails;
    bindFailure = c.bindFailure;
    // Every case here must end with exit code 1.
    EXPECT_EQ(run(), 1);
    const EventLog kept = milestones();
    const auto report = std::find_if(kept.begin(), kept.end(),
                                     [](const std::string& e) { return e.rfind("last chance ", 0) == 0; });
    ASSERT_NE(report, kept.end());
    // substr(12) strips the 12 characters of "last chance "; [0-9A-F]{16} accepts any 16
    // upper-case hex digits in place of the address.
    EXPECT_TRUE(std::regex_match(report->substr(12), std::regex(c.reportPattern))) << report->substr(12);
    // An exact comparison of what follows the report, so the teardown steps must come after the
    // box, not before it.
    EXPECT_EQ(EventLog(report + 1, kept.end()), c.after) << "the window goes after the box";
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "loop"), 0);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "server started"), 0);
    EXPECT_EQ(std::count_if(kept.begin(), kept.end(),
                            [](const std::string& e) { return e.rfind("window shown", 0) == 0; }),
              0)
        << "the status window is never shown";
  }
}

TEST_F(StartupTest, ConfirmedExitEndsWithZeroAfterTwoTerminateRequests) {
  // With confirmAnswer true the confirmation question is answered yes, and onMenuSair then goes on
  // to the autostart step and the two terminate requests.
  application.duringLoop = [](FakeApplication& app) {
    app.shell->confirmAnswer = true;
    app.mainForm->onMenuSair();
  };
  EXPECT_EQ(run(), 0);
  const EventLog kept = milestones();
  // The comparison runs from "loop" to the end of the log, so the steps of start-up are not
  // checked again here.
  const auto sair = std::find(kept.begin(), kept.end(), "loop");
  EXPECT_EQ(EventLog(sair, kept.end()),
            (EventLog{"loop",
                      "confirm deseja realmente sair do Sistema?\r esta operação interrompe a conexão do Android com "
                      "Firebird",
                      "autostart C:\\Program Files\\Brevant\\BrevantDataSnap.exe", "terminate", "terminate",
                      "loop ended", "server stopped", "detached", "connection closed", "window destroyed",
                      "finalization"}));
}

// The end of the session calls exitProcess instead of returning, so run() never comes back; FAIL()
// flags a run that does.
TEST_F(StartupTest, EndOfSessionShutsDownAtOnceWithoutTheQuestion) {
  struct Case {
    const char* what;
    std::function<void(FakeApplication&)> before;
  };
  const Case cases[] = {
      {"window shown", [](FakeApplication&) {}},
      {"in the tray", [](FakeApplication& app) { app.mainForm->onMinimize(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    // c is captured by reference; this is sound because the lambda runs only inside this
    // iteration's run().
    application.duringLoop = [&c, this](FakeApplication& app) {
      c.before(app);
      log.push_back("session ends");
      app.endSession();
    };
    try {
      run();
      FAIL() << "the end of the session returned";
    } catch (const ProcessExit& exit) {
      EXPECT_EQ(exit.code, 0);
    }
    const EventLog kept = milestones();
    const auto ends = std::find(kept.begin(), kept.end(), "session ends");
    // No confirmation entry may appear between "session ends" and "terminate", in either case.
    EXPECT_EQ(EventLog(ends, kept.end()), (EventLog{"session ends", "terminate", "server stopped", "detached",
                                                    "connection closed", "window destroyed", "finalization",
                                                    "exit 0"}));
  }
}

}  // namespace
}  // namespace brevant::testing
