/*
 * Runs the status window: the constructor loads the connection template, hides the banner, shows
 * the tray icon and fills the version text, and then create() runs FormCreate. FormCreate applies
 * the account and the location to params_ and opens the status connection. That connection's state
 * then decides the rest: FormShow either fills the database and port captions or reports the
 * failure and terminates, and a minimise picks the balloon texts from it. Every platform entry
 * point runs its handler under guarded, so a thrown error is reported and the window goes on.
 */
#include "app/Principal.h"

#include "app/DatabaseSettings.h"
#include "app/exception_report.h"

namespace brevant::app {
namespace {

constexpr std::string_view kDatabaseCaption = "Banco de Dados:";
constexpr std::string_view kPortText = "Porta:          211";
constexpr std::string_view kBannerText = "SERVIDOR NÃO INICIADO";
constexpr std::string_view kVersionNotAvailable = "Value Not Available";
constexpr std::string_view kDatabaseUnreachable =
    "Não Foi possivel se conectar ao Banco de Dados, verifique a conexão \r verifique tambe Firebird Parado ou "
    "não instalado";
constexpr std::string_view kExitQuestion =
    "deseja realmente sair do Sistema?\r esta operação interrompe a conexão do Android com Firebird";
constexpr std::string_view kBalloonTitleStarted = "Servidor Iniciado ";
constexpr std::string_view kBalloonTextStarted = "Servidor Brevant DataSnap Iniciado com sucesso";
constexpr std::string_view kBalloonTitleNotStarted = "Servidor não Iniciado ";
constexpr std::string_view kBalloonTextNotStarted = "Problemas com a conexão com Banco de Dados";

}  // namespace

// Each entry is a "key=value" string; FormCreate overwrites the account entries and sets the
// location entry before the connection is opened.
settings::ConnectionParams statusConnectionTemplate() {
  return settings::ConnectionParams{
      "DriverName=Firebird",
      "Database=database.fdb",
      "RoleName=RoleName",
      "User_Name=" + std::string(settings::kDefaultDatabaseUserName),
      "Password=" + std::string(settings::kDefaultDatabasePassword),
      "ServerCharSet=",
      "SQLDialect=3",
      "ErrorResourceFile=",
      "LocaleCode=0000",
      "BlobSize=-1",
      "CommitRetain=False",
      "WaitOnLocks=True",
      "IsolationLevel=ReadCommitted",
      "Trim Char=False",
  };
}

// Both separator kinds count, whichever comes last: "C:\dir/app.exe" gives "app.exe", a path with
// no separator comes back whole, and a trailing separator gives "".
std::string bareFileName(std::string_view path) {
  const std::size_t slash = path.find_last_of("\\/");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// params_ is filled from the template before the body runs, and refreshVersion("") records "" as
// the version path, so the first FormShow always sees a different name and looks the version up
// again.
TDataSnap::TDataSnap(Parts parts) : parts_(std::move(parts)), params_(statusConnectionTemplate()) {
  StatusWindowShell& shell = parts_.shell;
  shell.setText(Control::Banner, kBannerText);
  shell.setVisible(Control::Banner, false);
  shell.setTrayIconVisible(true);
  refreshVersion("");
}

// The name is stored even when no version is found, so FormShow does not repeat a failed lookup
// for the same file.
void TDataSnap::refreshVersion(const std::string& fileName) {
  versionFilePath_ = fileName;
  const std::optional<std::string> version = parts_.shell.fileVersion(fileName);
  parts_.shell.setText(Control::Version, version ? *version : std::string(kVersionNotAvailable));
}

// --- Event handlers -------------------------------------------------------------------------------------

void TDataSnap::FormCreate() {
  // The order matters: the account, then the location, then open. A registry failure in
  // ApplyDatabaseLocation skips open, create() reports it, and the connection stays closed, so
  // FormShow takes its failure branch.
  ApplyDatabaseAccount(parts_.databaseAccount(), params_);
  ApplyDatabaseLocation(parts_.registry, params_);
  parts_.SQLConnection1.open(params_);
}

void TDataSnap::FormShow() {
  // The bare name resolves to the program's own file: its directory is searched first.
  const std::string fileName = bareFileName(parts_.shell.programPath());
  if (fileName != versionFilePath_) refreshVersion(fileName);

  // The connection is opened only in FormCreate and nothing here reopens it, so a failed open
  // means every showing reports the failure and terminates.
  if (parts_.SQLConnection1.connected()) {
    parts_.shell.setText(Control::Database, std::string(kDatabaseCaption) + params_.value("database"));
    parts_.shell.setText(Control::Port, kPortText);
    parts_.shell.setVisible(Control::Banner, false);
  } else {
    parts_.shell.showMessage(kDatabaseUnreachable);
    parts_.shell.terminate();
  }
}

void TDataSnap::Timer1Timer() { parts_.shell.setText(Control::Clock, parts_.shell.timeOfDay()); }

void TDataSnap::TrayIcon1DblClick() { restore(); }

void TDataSnap::Abrir1Click() { restore(); }

void TDataSnap::Sair1Click() { Close(); }

// The window is hidden before its state becomes minimised, and the balloon pair is chosen by the
// same connected() test that FormShow uses.
void TDataSnap::ApplicationEvents1Minimize() {
  StatusWindowShell& shell = parts_.shell;
  shell.hideWindow();
  shell.setWindowState(WindowState::Minimized);
  const bool started = parts_.SQLConnection1.connected();
  shell.setTrayIconVisible(true);
  shell.showBalloon(started ? kBalloonTitleStarted : kBalloonTitleNotStarted,
                    started ? kBalloonTextStarted : kBalloonTextNotStarted);
}

void TDataSnap::ApplicationEvents1Activate() {}

// Setting action to None cancels the close; the autostart entry is written only when the user
// confirms.
void TDataSnap::FormClose(CloseAction& action) {
  if (!parts_.shell.confirm(kExitQuestion)) {
    action = CloseAction::None;
    return;
  }
  parts_.autostart.write(parts_.shell.programPath());
  parts_.shell.terminate();
}

// --- What the platform does with a form -------------------------------------------------------------------

void TDataSnap::restore() {
  StatusWindowShell& shell = parts_.shell;
  // The tray icon is hidden only while the window is up; ApplicationEvents1Minimize shows it
  // again.
  shell.setTrayIconVisible(false);
  Show();
  shell.setWindowState(WindowState::Normal);
  shell.bringToFront();
}

void TDataSnap::Show() {
  // FormShow runs only on a hidden-to-shown change, under its own guard, so a failure in it is
  // reported and showWindow still runs.
  if (!parts_.shell.windowVisible()) guarded([this] { FormShow(); });
  parts_.shell.showWindow();
}

void TDataSnap::Close() {
  // The action starts as Hide so that only FormClose's None can stop the terminate below.
  CloseAction action = CloseAction::Hide;
  FormClose(action);
  // The main form is never just hidden: closing it ends the application.
  if (action != CloseAction::None) parts_.shell.terminate();
}

void TDataSnap::create() noexcept { guarded([this] { FormCreate(); }); }
void TDataSnap::show() noexcept { guarded([this] { Show(); }); }
void TDataSnap::onTimer() noexcept { guarded([this] { Timer1Timer(); }); }
void TDataSnap::onTrayDoubleClick() noexcept { guarded([this] { TrayIcon1DblClick(); }); }
void TDataSnap::onMenuAbrir() noexcept { guarded([this] { Abrir1Click(); }); }
void TDataSnap::onMenuSair() noexcept { guarded([this] { Sair1Click(); }); }
void TDataSnap::onMinimize() noexcept { guarded([this] { ApplicationEvents1Minimize(); }); }
void TDataSnap::onActivate() noexcept { guarded([this] { ApplicationEvents1Activate(); }); }
void TDataSnap::onCloseRequest() noexcept { guarded([this] { Close(); }); }

}  // namespace brevant::app
