/*
 * Implements brevant-config. CLI11 parses one subcommand into local variables, and
 * runConfigCommand then either calls AccountSettings for the two accounts or writes the database
 * settings key itself. Usage mistakes, whether found by the parser or by the checks here, exit
 * with 2, and errors of the store exit with 1; messages go to the console's error stream. After a
 * location is written, the same report as "show" is printed from a fresh read of the registry.
 */
#include "tools/brevant_config/config_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>

#include "app/DatabaseSettings.h"
#include "settings/account_settings.h"
#include "settings/connection_params.h"
#include "settings/registry_reader.h"

namespace brevant::tools {
namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kBadUse = 2;

// Marks a usage mistake so runConfigCommand can answer it with exit code 2 instead of 1.
class BadUse : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

void checkUserName(const std::string& name) {
  if (name.empty()) throw BadUse("The user name must not be empty");
  // Any byte below 0x20 is refused, which covers tabs and line breaks; bytes of multibyte UTF-8
  // characters are all 0x80 or above and pass.
  if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
    throw BadUse("The user name must not contain control characters");
}

std::string askPassword(ConfigConsole& console) {
  auto password = console.readSecret("Password: ");
  // Nothing means standard input ended before a line was read.
  if (!password) throw BadUse("No password given: write it on standard input");
  if (password->empty()) throw BadUse("The password must not be empty");
  // Only a terminal session asks twice; piped input is taken as given.
  if (console.interactive) {
    const auto again = console.readSecret("Repeat the password: ");
    if (!again || *again != *password) throw BadUse("The two passwords differ; nothing was changed");
  }
  return *password;
}

void showSettings(settings::Registry& registry, settings::SecretProtector& protector, ConfigConsole& console) {
  settings::ConnectionParams params;
  std::string location;
  // A failure to read the location is shown in its place, so the account lines are still printed.
  try {
    app::ApplyDatabaseLocation(registry, params);
    location = params.indexOfName("Database") ? params.value("Database") : "(none: BancoDados is empty)";
  } catch (const settings::ERegistryException& error) {
    location = std::string("error: ") + error.what();
  }
  const settings::AccountSettings accounts(registry, protector);
  const auto serverUser = accounts.serverUserName();
  if (!console.storeDescription.empty()) console.out << "Settings store:    " << console.storeDescription << '\n';
  console.out << "Database location: " << location << '\n'
              << "Database user:     " << accounts.databaseUserName() << '\n'
              << "Server account:    " << (serverUser ? *serverUser : "none (every client is refused)") << '\n';
}

void setDatabaseLocation(settings::Registry& registry, std::optional<std::string> local,
                         const std::vector<std::string>& remote) {
  // The key is created when absent, so a first location can be written to a store that has no such
  // key yet.
  const auto key = registry.openOrCreateKey(app::kDatabaseSettingsKey);
  if (!key) throw settings::ERegistryException("Cannot open or create the database settings key");
  if (local) {
    // Conexao 0 selects a local file and 1 a remote server; in the local case Servidor is left as
    // it was.
    settings::writeInteger(*key, "Conexao", 0);
    settings::writeString(*key, "BancoDados", *local);
  } else {
    settings::writeInteger(*key, "Conexao", 1);
    // The parser accepts --remote only with exactly two values, so at(0) is the host and at(1) the
    // path on it.
    settings::writeString(*key, "Servidor", remote.at(0));
    settings::writeString(*key, "BancoDados", remote.at(1));
  }
}

}  // namespace

int runConfigCommand(const std::vector<std::string>& args, settings::Registry& registry,
                     settings::SecretProtector& protector, ConfigConsole& console) {
  CLI::App cli("Sets up the accounts and the database location of Brevant DataSnap.", "brevant-config");
  cli.require_subcommand(1);

  std::string serverUser;
  auto* setServer = cli.add_subcommand("set-server-account",
                                       "Set the account that clients must present (password from standard input)");
  setServer->add_option("USER", serverUser, "user name")->required();

  std::string databaseUser;
  auto* setDatabase = cli.add_subcommand(
      "set-database-account", "Set the Firebird account the server connects with (password from standard input)");
  setDatabase->add_option("USER", databaseUser, "user name")->required();

  auto* clearServer = cli.add_subcommand("clear-server-account", "Remove the server account: every client is refused");

  std::optional<std::string> localPath;
  std::vector<std::string> remote;
  auto* setLocation = cli.add_subcommand(
      "set-database-location", "Write the database location into the business product's settings key");
  auto* localOption = setLocation->add_option("--local", localPath, "database file on this machine")->type_name("PATH");
  auto* remoteOption =
      setLocation->add_option("--remote", remote, "Firebird server and database path on it")->expected(2)->type_name("HOST PATH");
  // Together with require_option(1), exactly one of --local and --remote must be given.
  localOption->excludes(remoteOption);
  setLocation->require_option(1);

  auto* show = cli.add_subcommand("show", "Show the database location, the user names and whether a server account exists");

  // CLI11's vector overload of parse expects the arguments in reverse order, last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    cli.parse(reversed);
  } catch (const CLI::ParseError& error) {
    const int code = cli.exit(error, console.out, console.err);
    // cli.exit returns 0 for --help, which counts as success; any other parse error is bad use.
    return code == 0 ? kDone : kBadUse;
  }

  try {
    settings::AccountSettings accounts(registry, protector);
    if (setServer->parsed()) {
      checkUserName(serverUser);
      accounts.setServerAccount(serverUser, askPassword(console));
      console.out << "Server account set for user " << serverUser << ".\n";
    } else if (setDatabase->parsed()) {
      checkUserName(databaseUser);
      accounts.setDatabaseAccount(databaseUser, askPassword(console));
      console.out << "Database account set for user " << databaseUser << ".\n";
    } else if (clearServer->parsed()) {
      accounts.clearServerAccount();
      console.out << "Server account removed: every client is refused until one is set.\n";
    } else if (setLocation->parsed()) {
      // --local "" passes the parser and is refused here as bad use.
      if (localPath && localPath->empty()) throw BadUse("The database path must not be empty");
      setDatabaseLocation(registry, localPath, remote);
      showSettings(registry, protector, console);
    } else if (show->parsed()) {
      showSettings(registry, protector, console);
    }
    return kDone;
  } catch (const BadUse& error) {
    console.err << "brevant-config: " << error.what() << '\n';
    return kBadUse;
  } catch (const std::exception& error) {
    console.err << "brevant-config: " << error.what() << '\n';
    return kFailed;
  }
}

}  // namespace brevant::tools
