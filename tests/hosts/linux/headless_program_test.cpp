// brevant-datasnap itself: its status connection over the Firebird client (an embedded database), the server
// on port 211, and the exit codes of the unreachable database and of a taken port.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "child_process.h"
#include "support/temp_dir.h"

namespace brevant::testing {
namespace {

using Input = ChildProcess::Input;

// Only the tail of standard error is compared with this text, because the client's error before it
// varies with the Firebird client.
const std::string kMessage =
    "Brevant DataSnap: Não Foi possivel se conectar ao Banco de Dados, verifique a conexão \n verifique tambe "
    "Firebird Parado ou não instalado\n";

// The temporary folder doubles as the config home. Without a call to databaseSettings there is no
// settings file at all, which is the missing-settings case.
class ProgramHome {
 public:
  // The business product's settings as regedit writes them.
  void databaseSettings(int conexao, const std::string& servidor, const std::string& bancoDados) {
    std::filesystem::create_directories(dir_ / "BrevantDataSnap");
    // Seven zeros are written before the value, so it fills the eight hex digits only for values 0
    // to 9. For example, 1 gives dword:00000001.
    std::ofstream(dir_ / "BrevantDataSnap" / "registry.reg")
        << "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Orbenza\\Database]\n"
        << "\"Conexao\"=dword:0000000" << conexao << "\n\"Servidor\"=\"" << servidor << "\"\n\"BancoDados\"=\""
        << bancoDados << "\"\n";
  }
  // FIREBIRD_LOCK is set to the same folder that the isql-fb command uses, so the embedded client
  // keeps its lock files inside the temporary folder.
  std::map<std::string, std::string> env() const {
    return {{"XDG_CONFIG_HOME", dir_.path().string()},
            {"HOME", dir_.path().string()},
            {"LC_ALL", "C"},
            {"FIREBIRD_LOCK", (dir_ / "lock").string()}};
  }
  // Builds paths inside the temporary folder.
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

 private:
  TempDir dir_;
};

// Holds a port the way another program would.
class PortHolder {
 public:
  // Binds every address and listens, so the program's bind of the same port fails. bound_ stays
  // false when either bind or listen fails.
  explicit PortHolder(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // As servers do: connections of earlier tests still in TIME_WAIT on the port must not stop the bind.
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 1) == 0;
  }
  ~PortHolder() { ::close(fd_); }
  bool bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

// True only when a loopback connect succeeds. The socket is closed right away.
bool listening(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// The database is created with isql-fb through a pipe, and a non-zero pclose status stops the
// test. With Conexao 0 and an empty server, the status line shows only the file path.
TEST(HeadlessProgram, ServesWithAWorkingDatabaseAndEndsOnSigterm) {
  ProgramHome home;
  std::filesystem::create_directories(home / "lock");
  const std::string database = (home / "status.fdb").string();
  {
    const std::string command = "FIREBIRD_LOCK='" + (home / "lock").string() + "' isql-fb -q -user SYSDBA >/dev/null";
    FILE* isql = ::popen(command.c_str(), "w");
    ASSERT_NE(isql, nullptr) << "isql-fb is needed (scripts/install-deps.sh)";
    std::fprintf(isql, "create database '%s';\nquit;\n", database.c_str());
    ASSERT_EQ(::pclose(isql), 0) << "could not create an embedded database with isql-fb";
  }
  home.databaseSettings(0, "", database);
  ChildProcess program(BREVANT_PROGRAM, {}, home.env(), Input::Nothing);
  ASSERT_TRUE(program.waitForOutput("Porta:          211\n")) << program.err();
  EXPECT_EQ(program.out(), "DataSnap 1.0.5.30\nBanco de Dados:" + database + "\nPorta:          211\n");
  // The server is checked again after the exit, where the connect must be refused.
  EXPECT_TRUE(listening(211));
  program.signal(SIGTERM);
  EXPECT_EQ(program.waitForExit(), 0);
  EXPECT_EQ(program.err(), "");
  EXPECT_FALSE(listening(211)) << "the server stopped with the program";
}

TEST(HeadlessProgram, UnreachableDatabaseReportsTheClientErrorThenTheMessage) {
  ProgramHome home;
  home.databaseSettings(1, "127.0.0.1/1", "/nowhere/vendas.fdb");
  ChildProcess program(BREVANT_PROGRAM, {}, home.env(), Input::Nothing);
  EXPECT_EQ(program.waitForExit(), 0);
  const std::string& err = program.err();
  // An rfind at position 0 that returns 0 means standard error starts with that prefix.
  EXPECT_EQ(err.rfind("Brevant DataSnap (error): ", 0), 0u) << err;
  EXPECT_NE(err.find("Unable to complete network request to host \"127.0.0.1\""), std::string::npos) << err;
  ASSERT_GE(err.size(), kMessage.size());
  EXPECT_EQ(err.substr(err.size() - kMessage.size()), kMessage);
}

// Without a settings file, reading the first value, Conexao, fails; the exit code is still 0.
TEST(HeadlessProgram, MissingSettingsReportTheRegistryError) {
  ProgramHome home;
  ChildProcess program(BREVANT_PROGRAM, {}, home.env(), Input::Nothing);
  EXPECT_EQ(program.waitForExit(), 0);
  EXPECT_EQ(program.err(), "Brevant DataSnap (error): Failed to get data for 'Conexao'\n" + kMessage);
}

TEST(HeadlessProgram, TakenPortEndsStartUpWithExitCodeOne) {
  // The port is taken before the program starts. The program's bind then fails at start-up, giving
  // exit code 1 and no status output.
  PortHolder holder(211);
  ASSERT_TRUE(holder.bound()) << "port 211 is in use by something else";
  ProgramHome home;
  home.databaseSettings(1, "127.0.0.1/1", "/nowhere/vendas.fdb");
  ChildProcess program(BREVANT_PROGRAM, {}, home.env(), Input::Nothing);
  EXPECT_EQ(program.waitForExit(), 1);
  // The $ anchors the report at the very end of standard error.
  EXPECT_TRUE(std::regex_search(program.err(),
                                std::regex("Application Error: Exception EIdCouldNotBindSocket in module "
                                           "brevant-datasnap at [0-9A-F]{16}\\.\n"
                                           "Could not bind socket\\. Address and port are already in use\\.\n\n$")))
      << program.err();
  EXPECT_EQ(program.out(), "") << "the status window is never shown";
}

}  // namespace
}  // namespace brevant::testing
