// The status window's handlers (TDataSnap) through a fake shell: one table per handler.

#include <gtest/gtest.h>

#include <functional>

#include "app/DatabaseSettings.h"
#include "app/Principal.h"
#include "fakes.h"
#include "settings/registry_reader.h"
#include "settings/secret_protector.h"
#include "support/memory_registry.h"

namespace brevant::testing {
namespace {

using app::CloseAction;
using app::Control;
using app::TDataSnap;
using app::WindowState;

const std::string kUnreachable =
    "message Não Foi possivel se conectar ao Banco de Dados, verifique a conexão \r verifique tambe Firebird Parado "
    "ou não instalado";
const std::string kQuestion =
    "confirm deseja realmente sair do Sistema?\r esta operação interrompe a conexão do Android com Firebird";
const std::string kBalloonStarted = "balloon [Servidor Iniciado ] Servidor Brevant DataSnap Iniciado com sucesso";
const std::string kBalloonNotStarted = "balloon [Servidor não Iniciado ] Problemas com a conexão com Banco de Dados";

struct Orbenza {
  std::optional<std::int32_t> conexao;
  std::string servidor, bancoDados;
};

class StatusWindowTest : public ::testing::Test {
 protected:
  void plant(const Orbenza& settings) {
    const auto key = registry.openOrCreateKey(app::kDatabaseSettingsKey);
    if (settings.conexao) settings::writeInteger(*key, "Conexao", *settings.conexao);
    settings::writeString(*key, "Servidor", settings.servidor);
    settings::writeString(*key, "BancoDados", settings.bancoDados);
  }

  TDataSnap& form() {
    if (!form_) {
      form_ = std::make_unique<TDataSnap>(TDataSnap::Parts{shell, registry, [this] { return account(); }, connection,
                                                           autostart});
    }
    return *form_;
  }

  // A window that was created with a working connection and shown, as after a normal start.
  TDataSnap& startedForm() {
    plant({1, "srv01", "C:\\DATA\\SALES.FDB"});
    form().create();
    form().show();
    log.clear();
    return form();
  }

  EventLog log;
  MemoryRegistry registry;
  FakeShell shell{log};
  FakeStatusConnection connection{log};
  FakeAutostart autostart{log};
  std::function<settings::Account()> account = [] { return settings::Account{"sysdba", "quiltbark"}; };
  InstalledReports reports{&log};

 private:
  std::unique_ptr<TDataSnap> form_;
};

TEST_F(StatusWindowTest, LoadingTheComponentsPreparesAHiddenWindow) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> versions;
    std::string versionShown;
  };
  const Case cases[] = {
      {"version information readable", {{"", "1.0.5.30"}}, "1.0.5.30"},
      {"no version information", {}, "Value Not Available"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EventLog caseLog;
    FakeShell caseShell(caseLog);
    caseShell.versions = c.versions;
    TDataSnap loaded({caseShell, registry, account, connection, autostart});
    EXPECT_EQ(caseShell.texts[Control::Banner], "SERVIDOR NÃO INICIADO");
    EXPECT_FALSE(caseShell.visible[Control::Banner]);
    EXPECT_TRUE(caseShell.trayIcon) << "the tray icon is there before the first showing";
    EXPECT_FALSE(caseShell.window);
    EXPECT_EQ(caseShell.texts[Control::Version], c.versionShown);
    EXPECT_EQ(caseShell.texts.count(Control::Clock), 0u) << "the clock is empty until the first tick";
  }
}

TEST_F(StatusWindowTest, FormCreateSetsUpAndOpensTheStatusConnection) {
  struct Case {
    const char* what;
    std::optional<Orbenza> settings;
    std::function<settings::Account()> account;
    std::optional<std::string> openFailure;
    std::vector<std::string> openedWith;  // empty: no attempt
    std::vector<std::string> reports;
    bool connected;
  };
  const auto defaults = [] { return settings::Account{"sysdba", "quiltbark"}; };
  const auto template14 = [](std::string database, std::string user, std::string password) {
    return std::vector<std::string>{"DriverName=Firebird",  "DataBase=" + database,     "RoleName=RoleName",
                                    "User_Name=" + user,    "Password=" + password,     "ServerCharSet=",
                                    "SQLDialect=3",         "ErrorResourceFile=",       "LocaleCode=0000",
                                    "BlobSize=-1",          "CommitRetain=False",       "WaitOnLocks=True",
                                    "IsolationLevel=ReadCommitted", "Trim Char=False"};
  };
  const Case cases[] = {
      {"remote form, default account", Orbenza{1, "srv01", "C:\\DATA\\SALES.FDB"}, defaults, std::nullopt,
       template14("srv01:C:\\DATA\\SALES.FDB", "sysdba", "quiltbark"), {}, true},
      {"local form, configured account", Orbenza{0, "ignored", "/srv/vendas.fdb"},
       [] { return settings::Account{"ORBENZA", "s3cret"}; }, std::nullopt,
       template14("/srv/vendas.fdb", "ORBENZA", "s3cret"), {}, true},
      {"key absent: registry error, no attempt", std::nullopt, defaults, std::nullopt, {},
       {"Failed to get data for 'Conexao'"}, false},
      {"Conexao missing: registry error, no attempt", Orbenza{std::nullopt, "srv01", "/db.fdb"}, defaults,
       std::nullopt, {}, {"Failed to get data for 'Conexao'"}, false},
      {"unreachable server: the client's own text", Orbenza{1, "nowhere", "/db.fdb"}, defaults,
       std::string("Unable to complete network request to host \"nowhere\".\n-Failed to locate host machine."),
       template14("nowhere:/db.fdb", "sysdba", "quiltbark"),
       {"Unable to complete network request to host \"nowhere\".\n-Failed to locate host machine."}, false},
      {"client library missing", Orbenza{0, "", "/db.fdb"}, defaults,
       std::string("client library not found: fbclient.dll (The specified module could not be found)"),
       template14("/db.fdb", "sysdba", "quiltbark"),
       {"client library not found: fbclient.dll (The specified module could not be found)"}, false},
      {"sealed password unreadable: no attempt", Orbenza{1, "srv01", "/db.fdb"},
       []() -> settings::Account { throw settings::SecretError("The stored password cannot be opened"); },
       std::nullopt, {}, {"The stored password cannot be opened."}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EventLog caseLog;
    MemoryRegistry caseRegistry;
    if (c.settings) {
      const auto key = caseRegistry.openOrCreateKey(app::kDatabaseSettingsKey);
      if (c.settings->conexao) settings::writeInteger(*key, "Conexao", *c.settings->conexao);
      settings::writeString(*key, "Servidor", c.settings->servidor);
      settings::writeString(*key, "BancoDados", c.settings->bancoDados);
    }
    FakeShell caseShell(caseLog);
    FakeStatusConnection caseConnection(caseLog);
    caseConnection.failure = c.openFailure;
    InstalledReports caseReports;
    TDataSnap created({caseShell, caseRegistry, c.account, caseConnection, autostart});
    created.create();  // as the window's creation runs it: a failure is reported and creation goes on
    if (c.openedWith.empty()) {
      EXPECT_TRUE(caseConnection.opened.empty());
    } else {
      ASSERT_EQ(caseConnection.opened.size(), 1u);
      EXPECT_EQ(caseConnection.opened[0].lines(), c.openedWith);
    }
    EXPECT_EQ(caseReports.texts(), c.reports);
    EXPECT_EQ(created.connected(), c.connected);
    EXPECT_FALSE(caseShell.window) << "creation never shows the window";
    EXPECT_EQ(caseShell.terminateRequests, 0);
    EXPECT_EQ(caseRegistry.openHandles, 0) << "registry access is released within the handler";
  }
}

TEST_F(StatusWindowTest, FormShowFillsTheLabelsOrEndsTheProgram) {
  struct Case {
    const char* what;
    Orbenza settings;
    std::optional<std::string> openFailure;
    std::vector<std::string> shown;  // the log of the first showing
  };
  const std::string version = "text RzVersionInfoStatus1=1.0.5.30";
  const Case cases[] = {
      {"remote form", {1, "srv01", "C:\\DATA\\SALES.FDB"}, std::nullopt,
       {version, "text Label2=Banco de Dados:srv01:C:\\DATA\\SALES.FDB", "text Label4=Porta:          211",
        "hide Label6", "window shown normal"}},
      {"local form", {0, "", "/srv/vendas.fdb"}, std::nullopt,
       {version, "text Label2=Banco de Dados:/srv/vendas.fdb", "text Label4=Porta:          211", "hide Label6",
        "window shown normal"}},
      {"remote form with both values empty", {1, "", ""}, std::nullopt,
       {version, "text Label2=Banco de Dados::", "text Label4=Porta:          211", "hide Label6",
        "window shown normal"}},
      {"status connection closed", {1, "nowhere", "/db.fdb"}, std::string("Unable to complete network request"),
       {version, kUnreachable, "terminate", "window shown normal"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EventLog caseLog;
    MemoryRegistry caseRegistry;
    {
      const auto key = caseRegistry.openOrCreateKey(app::kDatabaseSettingsKey);
      settings::writeInteger(*key, "Conexao", *c.settings.conexao);
      settings::writeString(*key, "Servidor", c.settings.servidor);
      settings::writeString(*key, "BancoDados", c.settings.bancoDados);
    }
    FakeShell caseShell(caseLog);
    FakeStatusConnection caseConnection(caseLog);
    caseConnection.failure = c.openFailure;
    InstalledReports caseReports;
    TDataSnap shown({caseShell, caseRegistry, account, caseConnection, autostart});
    shown.create();
    caseLog.clear();
    shown.show();
    EXPECT_EQ(caseLog, c.shown);
  }
}

TEST_F(StatusWindowTest, ShowingReadsTheConnectionNotTheRegistry) {
  TDataSnap& dataSnap = startedForm();
  plant({0, "", "/elsewhere.fdb"});
  dataSnap.onMinimize();
  dataSnap.onTrayDoubleClick();
  EXPECT_EQ(shell.texts[Control::Database], "Banco de Dados:srv01:C:\\DATA\\SALES.FDB");
}

TEST_F(StatusWindowTest, VersionDisplayFollowsTheProgramFile) {
  struct Case {
    const char* what;
    std::string path;
    std::map<std::string, std::string> versions;
    std::string shown;
  };
  const Case cases[] = {
      {"own file, Windows path", "C:\\Program Files\\Brevant\\BrevantDataSnap.exe",
       {{"", "1.0.5.30"}, {"BrevantDataSnap.exe", "1.0.5.30"}}, "1.0.5.30"},
      {"own file, POSIX path", "/opt/brevant/brevant-datasnap", {{"", "1.0.5.30"}, {"brevant-datasnap", "1.0.5.30"}},
       "1.0.5.30"},
      {"version information unreadable by name", "C:\\x\\BrevantDataSnap.exe", {{"", "1.0.5.30"}},
       "Value Not Available"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EventLog caseLog;
    FakeShell caseShell(caseLog);
    caseShell.path = c.path;
    caseShell.versions = c.versions;
    FakeStatusConnection caseConnection(caseLog);
    caseConnection.isConnected = true;
    TDataSnap shown({caseShell, registry, account, caseConnection, autostart});
    shown.show();
    EXPECT_EQ(caseShell.texts[Control::Version], c.shown);
  }
}

TEST_F(StatusWindowTest, Timer1TimerWritesTheTimeOfDay) {
  struct Case {
    const char* what;
    bool windowShown;
    std::string time;
  };
  const Case cases[] = {{"window shown", true, "14:05:09"}, {"in the tray", false, "2:05:09 PM"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shell.window = c.windowShown;
    shell.time = c.time;
    form().onTimer();
    EXPECT_EQ(shell.texts[Control::Clock], c.time);
  }
}

TEST_F(StatusWindowTest, RestoreFromTrayOrMenu) {
  struct Case {
    const char* what;
    std::function<void(TDataSnap&)> act;
    std::function<void(TDataSnap&)> before;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> fromTray = {"tray hidden",
                                             "text Label2=Banco de Dados:srv01:C:\\DATA\\SALES.FDB",
                                             "text Label4=Porta:          211",
                                             "hide Label6",
                                             "window shown minimized",
                                             "state normal",
                                             "front"};
  const std::vector<std::string> whileShown = {"tray hidden", "window shown normal", "state normal", "front"};
  const auto toTray = [](TDataSnap& f) { f.onMinimize(); };
  const auto nothing = [](TDataSnap&) {};
  const Case cases[] = {
      {"double-click from the tray", [](TDataSnap& f) { f.onTrayDoubleClick(); }, toTray, fromTray},
      {"Abrir from the tray", [](TDataSnap& f) { f.onMenuAbrir(); }, toTray, fromTray},
      {"double-click while shown: no FormShow", [](TDataSnap& f) { f.onTrayDoubleClick(); }, nothing, whileShown},
      {"Abrir while shown: no FormShow", [](TDataSnap& f) { f.onMenuAbrir(); }, nothing, whileShown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EventLog caseLog;
    FakeShell caseShell(caseLog);
    FakeStatusConnection caseConnection(caseLog);
    MemoryRegistry caseRegistry;
    {
      const auto key = caseRegistry.openOrCreateKey(app::kDatabaseSettingsKey);
      settings::writeInteger(*key, "Conexao", 1);
      settings::writeString(*key, "Servidor", "srv01");
      settings::writeString(*key, "BancoDados", "C:\\DATA\\SALES.FDB");
    }
    TDataSnap restored({caseShell, caseRegistry, account, caseConnection, autostart});
    restored.create();
    restored.show();
    c.before(restored);
    caseLog.clear();
    c.act(restored);
    EXPECT_EQ(caseLog, c.expected);
    EXPECT_TRUE(caseShell.window);
    EXPECT_FALSE(caseShell.trayIcon);
    EXPECT_EQ(caseShell.state, WindowState::Normal);
  }
}

TEST_F(StatusWindowTest, MinimiseMovesToTheTrayWithABalloon) {
  struct Case {
    const char* what;
    bool connected;
    bool trayShownBefore;
    std::string balloon;
  };
  const Case cases[] = {
      {"connected, icon already there", true, true, kBalloonStarted},
      {"connected, icon hidden after a restore", true, false, kBalloonStarted},
      {"not connected", false, true, kBalloonNotStarted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EventLog caseLog;
    FakeShell caseShell(caseLog);
    FakeStatusConnection caseConnection(caseLog);
    caseConnection.isConnected = c.connected;
    TDataSnap minimised({caseShell, registry, account, caseConnection, autostart});
    caseShell.window = true;
    caseShell.trayIcon = c.trayShownBefore;
    caseLog.clear();
    minimised.onMinimize();
    EXPECT_EQ(caseLog, (EventLog{"window hidden", "state minimized", "tray shown", c.balloon}));
    EXPECT_EQ(caseShell.terminateRequests, 0);
  }
}

TEST_F(StatusWindowTest, EachMinimiseTellsTheStateOfThatMoment) {
  TDataSnap& dataSnap = startedForm();
  dataSnap.onMinimize();
  dataSnap.onTrayDoubleClick();
  connection.isConnected = false;  // the connection went away meanwhile
  log.clear();
  dataSnap.onMinimize();
  EXPECT_EQ(log.back(), kBalloonNotStarted);
}

TEST_F(StatusWindowTest, CloseAsksAndOnYesWritesTheAutostartEntryAndEnds) {
  struct Case {
    const char* what;
    std::function<void(TDataSnap&)> request;
    bool inTray;
    bool answer;
    bool autostartFails;
    std::vector<std::string> expected;
    std::vector<std::string> reports;
  };
  const auto sair = [](TDataSnap& f) { f.onMenuSair(); };
  const auto closeButton = [](TDataSnap& f) { f.onCloseRequest(); };
  const std::string written = "autostart C:\\Program Files\\Brevant\\BrevantDataSnap.exe";
  const Case cases[] = {
      {"Sair answered No", sair, false, false, false, {kQuestion}, {}},
      {"close button answered No", closeButton, false, false, false, {kQuestion}, {}},
      {"Sair from the tray answered No", sair, true, false, false, {kQuestion}, {}},
      {"Sair answered Yes: terminate requested twice", sair, false, true, false,
       {kQuestion, written, "terminate", "terminate"}, {}},
      {"close button answered Yes", closeButton, false, true, false, {kQuestion, written, "terminate", "terminate"},
       {}},
      {"Sair from the tray answered Yes", sair, true, true, false, {kQuestion, written, "terminate", "terminate"}, {}},
      {"Yes, but the Run key cannot be written", sair, false, true, true, {kQuestion},
       {"Failed to set data for 'BrevantDataSnap'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EventLog caseLog;
    FakeShell caseShell(caseLog);
    FakeStatusConnection caseConnection(caseLog);
    caseConnection.isConnected = true;
    FakeAutostart caseAutostart(caseLog);
    caseAutostart.fail = c.autostartFails;
    InstalledReports caseReports;
    TDataSnap closing({caseShell, registry, account, caseConnection, caseAutostart});
    closing.show();
    if (c.inTray) closing.onMinimize();
    const bool windowBefore = caseShell.window;
    const bool trayBefore = caseShell.trayIcon;
    caseShell.confirmAnswer = c.answer;
    caseLog.clear();
    c.request(closing);
    EXPECT_EQ(caseLog, c.expected);
    EXPECT_EQ(caseReports.texts(), c.reports);
    EXPECT_EQ(caseShell.window, windowBefore) << "the window stays as it was";
    EXPECT_EQ(caseShell.trayIcon, trayBefore) << "the tray icon stays as it was";
  }
}

TEST_F(StatusWindowTest, FormCloseSetsTheCloseAction) {
  struct Case {
    bool answer;
    CloseAction expected;
  };
  for (const Case& c : {Case{false, CloseAction::None}, Case{true, CloseAction::Hide}}) {
    SCOPED_TRACE(c.answer);
    shell.confirmAnswer = c.answer;
    CloseAction action = CloseAction::Hide;
    form().FormClose(action);
    EXPECT_EQ(action, c.expected);
  }
}

TEST_F(StatusWindowTest, ActivateDoesNothing) {
  TDataSnap& dataSnap = startedForm();
  dataSnap.onActivate();
  EXPECT_TRUE(log.empty());
}

TEST_F(StatusWindowTest, FailuresInHandlersAreReportedAndTheProgramGoesOn) {
  struct Case {
    const char* what;
    std::optional<std::string> timeFailure, pathFailure;
    std::function<void(TDataSnap&)> act;
    std::string report;
    bool windowShown;
  };
  const Case cases[] = {
      {"clock", "no time today", std::nullopt, [](TDataSnap& f) { f.onTimer(); }, "no time today.", false},
      {"showing: the window still appears", std::nullopt, "path lost (really)", [](TDataSnap& f) { f.show(); },
       "path lost (really)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EventLog caseLog;
    FakeShell caseShell(caseLog);
    caseShell.timeFailure = c.timeFailure;
    caseShell.pathFailure = c.pathFailure;
    FakeStatusConnection caseConnection(caseLog);
    caseConnection.isConnected = true;
    TDataSnap failing({caseShell, registry, account, caseConnection, autostart});
    InstalledReports caseReports;
    c.act(failing);
    EXPECT_EQ(caseReports.texts(), std::vector<std::string>{c.report});
    EXPECT_EQ(caseShell.window, c.windowShown);
  }
}

}  // namespace
}  // namespace brevant::testing
