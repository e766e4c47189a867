// The headless program on Linux, run as a process: its status output, the signal paths, the exit question on a
// terminal, the autostart entry, the exit codes, and the helpers behind them.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "child_process.h"
#include "hosts/linux/desktop_autostart.h"
#include "hosts/linux/terminal_console.h"
#include "support/temp_dir.h"

namespace brevant::testing {
namespace {

using Input = ChildProcess::Input;

// Compared byte for byte with the program's standard error, so every character, including the
// space before the embedded line break and the final line feed, must stay exactly as the program
// writes it.
const std::string kMessage =
    "Brevant DataSnap: Não Foi possivel se conectar ao Banco de Dados, verifique a conexão \n verifique tambe "
    "Firebird Parado ou não instalado\n";
// The exit prompt as it is read back from the terminal side, so its line breaks arrive as \r\n. It
// ends on "[s/N] " with no line break, which lets waitForOutput match it while the program waits
// for the answer.
const std::string kQuestion =
    "Confirm: deseja realmente sair do Sistema?\r\n esta operação interrompe a conexão do Android com Firebird\r\n"
    "[s/N] ";

// Reads the whole file in binary. A file that does not exist gives an empty string, so the
// comparison that follows fails with a readable difference rather than an exception.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A user whose settings name a database at srv01.
class UserHome {
 public:
  // Writes the settings in the export format under the temporary config folder. These values reach
  // the status line as "Banco de Dados:srv01:/data/vendas.fdb", which is what the status test
  // looks for.
  UserHome() {
    std::filesystem::create_directories(dir_ / "BrevantDataSnap");
    std::ofstream(dir_ / "BrevantDataSnap" / "registry.reg")
        << "Windows Registry Editor Version 5.00\n\n"
           "[HKEY_CURRENT_USER\\Software\\Orbenza\\Database]\n"
           "\"Conexao\"=dword:00000001\n"
           "\"Servidor\"=\"srv01\"\n"
           "\"BancoDados\"=\"/data/vendas.fdb\"\n";
  }
  // Both XDG_CONFIG_HOME and HOME point at the temporary folder, so the program reads the settings
  // above and writes its autostart entry there. LC_ALL=C fixes the HH:MM:SS clock format that the
  // clock test matches.
  std::map<std::string, std::string> env() const {
    return {{"XDG_CONFIG_HOME", dir_.path().string()}, {"HOME", dir_.path().string()}, {"LC_ALL", "C"}};
  }
  // Lies under XDG_CONFIG_HOME/autostart, the same folder the env() above points the program at.
  std::filesystem::path autostartEntry() const { return dir_ / "autostart" / "BrevantDataSnap.desktop"; }

 private:
  TempDir dir_;
};

// Gives 0 when "listening on " never appears or its digits cannot be matched; callers ASSERT_NE
// against 0. For example, "listening on 40123" yields 40123.
std::uint16_t listeningPort(ChildProcess& child) {
  EXPECT_TRUE(child.waitForOutput("listening on "));
  // The lambda is invoked at once so that the match result can be a const.
  const std::smatch found = [&] {
    std::smatch m;
    std::regex_search(child.out(), m, std::regex("listening on ([0-9]+)"));
    return m;
  }();
  return found.empty() ? 0 : static_cast<std::uint16_t>(std::stoi(found[1]));
}

// SIGINT belongs with SIGTERM and SIGHUP here only because the program runs without a terminal:
// there is nothing to ask on, so it ends at once with code 0 and writes no entry.
TEST(HeadlessHost, ShowsTheStatusAndEndsOnTheSessionSignals) {
  struct Case {
    const char* what;
    int signal;
  };
  // Each signal gets a fresh home and a fresh process, so an entry or output left by one case
  // cannot satisfy the next.
  for (const Case& c : {Case{"SIGTERM", SIGTERM}, Case{"SIGHUP", SIGHUP}, Case{"SIGINT without a terminal", SIGINT}}) {
    SCOPED_TRACE(c.what);
    UserHome home;
    ChildProcess host(BREVANT_HARNESS, {"connected"}, home.env(), Input::Nothing);
    // The status block is checked through find, not equality, because other output such as the
    // "listening on" line may come before it.
    ASSERT_TRUE(host.waitForOutput("Porta:          211\n"));
    EXPECT_NE(host.out().find("DataSnap 1.0.5.30\nBanco de Dados:srv01:/data/vendas.fdb\nPorta:          211\n"),
              std::string::npos)
        << host.out();
    host.signal(c.signal);
    EXPECT_EQ(host.waitForExit(), 0);
    EXPECT_EQ(host.err(), "");
    EXPECT_FALSE(std::filesystem::exists(home.autostartEntry())) << "no autostart entry without the question";
  }
}

// On a terminal, SIGINT asks before ending. The yes answers below end the program with code 0 and
// write the autostart entry; every other answer keeps it running.
TEST(HeadlessHost, CtrlCOnATerminalAsksBeforeEnding) {
  struct Case {
    const char* what;
    std::string answer;
    bool ends;
  };
  // " Yes " shows that surrounding spaces and letter case do not matter. "sair" shows that a word
  // other than a yes word counts as no.
  const Case cases[] = {
      {"s", "s\n", true},        {"sim", "sim\n", true},  {"SIM", "SIM\n", true},   {"y", "y\n", true},
      {"Yes", " Yes \n", true},  {"n", "n\n", false},     {"empty", "\n", false},   {"other", "sair\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UserHome home;
    ChildProcess host(BREVANT_HARNESS, {"connected"}, home.env(), Input::Terminal);
    ASSERT_TRUE(host.waitForOutput("Porta:          211"));
    host.signal(SIGINT);
    ASSERT_TRUE(host.waitForOutput(kQuestion)) << host.out();
    host.type(c.answer);
    if (c.ends) {
      EXPECT_EQ(host.waitForExit(), 0);
      // BREVANT_HARNESS is a string literal macro pasted into the expected text. The Exec value is
      // therefore the harness's own path in double quotes.
      EXPECT_EQ(readFile(home.autostartEntry()), "[Desktop Entry]\nType=Application\nName=Brevant DataSnap\n"
                                                 "Comment=Servidor Brevant DataSnap\nExec=\"" BREVANT_HARNESS "\"\n"
                                                 "Terminal=false\n");
    } else {
      // Still running: the clock goes on after the echoed answer; asked again; then ended by the session's end.
      const std::string echoed = c.answer.substr(0, c.answer.size() - 1) + "\r\n";
      // The terminal echoes the answer with \r\n. For example, "sair\n" becomes "sair\r\n". The
      // "\r\033[K" that follows is the next clock tick, which proves the program went on after the
      // answer.
      ASSERT_TRUE(host.waitForOutput(kQuestion + echoed + "\r\033[K"));
      host.signal(SIGINT);
      // out() keeps everything read since the start, so two occurrences mean the prompt was shown
      // a second time.
      EXPECT_TRUE(host.waitForOutput(kQuestion, false, 2)) << "asked a second time";
      // SIGTERM ends the program without a question, even on a terminal.
      host.signal(SIGTERM);
      EXPECT_EQ(host.waitForExit(), 0);
      EXPECT_FALSE(std::filesystem::exists(home.autostartEntry()));
    }
  }
}

// A session end that arrives while the prompt is open takes precedence over the pending answer:
// the program exits with code 0 and no entry is written.
TEST(HeadlessHost, SessionEndWhileTheQuestionWaitsEndsWithoutTheEntry) {
  UserHome home;
  ChildProcess host(BREVANT_HARNESS, {"connected"}, home.env(), Input::Terminal);
  ASSERT_TRUE(host.waitForOutput("Porta:          211"));
  host.signal(SIGINT);
  ASSERT_TRUE(host.waitForOutput(kQuestion));
  host.signal(SIGTERM);
  EXPECT_EQ(host.waitForExit(), 0);
  EXPECT_FALSE(std::filesystem::exists(home.autostartEntry()));
}

// Each tick rewrites the clock in place with a carriage return and the erase-to-end-of-line
// sequence, so the line never scrolls.
TEST(HeadlessHost, TheClockRunsInPlaceOnATerminal) {
  UserHome home;
  ChildProcess host(BREVANT_HARNESS, {"connected"}, home.env(), Input::Terminal);
  ASSERT_TRUE(host.waitForOutput("Porta:          211"));
  // The next tick rewrites the clock line: carriage return, erase line, the time (C locale: HH:MM:SS).
  ASSERT_TRUE(host.waitForOutput("\r\033[K"));
  // The regex requires a time of the form HH:MM:SS immediately after the erase sequence.
  EXPECT_TRUE(std::regex_search(host.out(), std::regex("\r\033\\[K[0-9]{2}:[0-9]{2}:[0-9]{2}"))) << host.out();
  host.signal(SIGTERM);
  EXPECT_EQ(host.waitForExit(), 0);
}

// Even with an unreachable database the exit code is 0. The server still starts, as "listening on
// " shows, but the status lines are never printed.
TEST(HeadlessHost, UnreachableDatabaseReportsAndEndsWithZero) {
  UserHome home;
  ChildProcess host(BREVANT_HARNESS, {"unreachable"}, home.env(), Input::Nothing);
  EXPECT_EQ(host.waitForExit(), 0);
  // The error box, then the server started, then the message: two boxes in turn.
  EXPECT_EQ(host.err(), "Brevant DataSnap (error): Unable to complete network request to host \"nowhere\".\n" +
                            kMessage);
  EXPECT_NE(host.out().find("listening on "), std::string::npos);
  EXPECT_EQ(host.out().find("Banco de Dados:"), std::string::npos);
}

// The second instance is given the first instance's port, so its bind fails.
TEST(HeadlessHost, SecondInstanceFailsWithTheLastChanceReport) {
  UserHome home;
  ChildProcess first(BREVANT_HARNESS, {"connected"}, home.env(), Input::Nothing);
  const std::uint16_t port = listeningPort(first);
  ASSERT_NE(port, 0);
  ChildProcess second(BREVANT_HARNESS, {"connected", std::to_string(port)}, home.env(), Input::Nothing);
  EXPECT_EQ(second.waitForExit(), 1);
  // regex_match must cover all of standard error, so nothing else may be written there. Only the
  // 16 hex digits of the address are allowed to vary.
  EXPECT_TRUE(std::regex_match(second.err(),
                               std::regex("Application Error: Exception EIdCouldNotBindSocket in module "
                                          "linux_host_harness at [0-9A-F]{16}\\.\n"
                                          "Could not bind socket\\. Address and port are already in use\\.\n\n")))
      << second.err();
  EXPECT_EQ(second.out().find("Porta:"), std::string::npos) << "the status is never shown";
  first.signal(SIGTERM);
  EXPECT_EQ(first.waitForExit(), 0) << "the first instance was not affected";
}

// The port argument "0" lets the real port be read from "listening on". Each of the two
// connections produces one report line.
TEST(HeadlessHost, WorkerThreadReportsAreLinesThatNeverWait) {
  UserHome home;
  ChildProcess host(BREVANT_HARNESS, {"connected", "0", "report-on-connect"}, home.env(), Input::Nothing);
  const std::uint16_t port = listeningPort(host);
  ASSERT_NE(port, 0);
  for (int client = 0; client < 2; ++client) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    char byte = 0;
    // A read of 0 bytes means the server closed the connection in an orderly way, so the report
    // did not hold the worker up.
    EXPECT_EQ(::read(fd, &byte, 1), 0) << "the worker went on and closed the connection";
    ::close(fd);
  }
  // The expected text holds both lines in a row, so this waits until the report for each
  // connection has arrived on standard error.
  EXPECT_TRUE(host.waitForOutput("Brevant DataSnap (error): client library not found: libfbclient.so.2.\n"
                                 "Brevant DataSnap (error): client library not found: libfbclient.so.2.\n",
                                 true));
  host.signal(SIGTERM);
  EXPECT_EQ(host.waitForExit(), 0);
}

TEST(HeadlessHost, AutostartEntryFailureIsReportedAndTheProgramGoesOn) {
  UserHome home;
  // A folder where the entry's file should be makes the write fail.
  std::filesystem::create_directories(home.autostartEntry());
  ChildProcess host(BREVANT_HARNESS, {"connected"}, home.env(), Input::Terminal);
  ASSERT_TRUE(host.waitForOutput("Porta:          211"));
  host.signal(SIGINT);
  ASSERT_TRUE(host.waitForOutput(kQuestion));
  host.type("s\n");
  // The program must still be running after the failed write, so it is ended with SIGTERM and
  // still exits with code 0.
  ASSERT_TRUE(host.waitForOutput("Brevant DataSnap (error): Failed to write the autostart entry "));
  host.signal(SIGTERM);
  EXPECT_EQ(host.waitForExit(), 0);
}

TEST(DesktopAutostart, ExecQuotesThePath) {
  struct Case {
    std::string path, exec;
  };
  const Case cases[] = {
      {"/opt/brevant/brevant-datasnap", "\"/opt/brevant/brevant-datasnap\""},
      {"/home/ana/Meus Programas/brevant-datasnap", "\"/home/ana/Meus Programas/brevant-datasnap\""},
      {"/opt/$HOME/`id`/a\"b/c\\d", "\"/opt/\\\\$HOME/\\\\`id\\\\`/a\\\\\"b/c\\\\\\\\d\""},
      {"/opt/100%/x", "\"/opt/100%%/x\""},
      {"/opt/ação/x", "\"/opt/ação/x\""},
  };
  for (const Case& c : cases) EXPECT_EQ(hosts::desktopExecFor(c.path), c.exec) << c.path;
  EXPECT_THROW(hosts::desktopExecFor("/opt/a\nb"), std::invalid_argument);
}

// isYesAnswer trims blanks and ignores case, and accepts only a whole s, sim, y or yes; "ss",
// "sim!" and "yes please" are no. In withLineFeeds each lone \r and each \r\n becomes a single \n.
TEST(TerminalConsole, AnswersAndLineBreaks) {
  struct Answer {
    std::string text;
    bool yes;
  };
  const Answer answers[] = {{"s", true},   {"S", true},    {"sim", true},  {"Sim", true},  {"y", true},
                            {"YES", true}, {" yes\t", true}, {"n", false},  {"nao", false}, {"", false},
                            {"sim!", false}, {"ss", false}, {"yes please", false}};
  for (const Answer& a : answers) EXPECT_EQ(hosts::isYesAnswer(a.text), a.yes) << a.text;
  EXPECT_EQ(hosts::withLineFeeds("a\r b"), "a\n b");
  EXPECT_EQ(hosts::withLineFeeds("a\r\nb\r"), "a\nb\n");
}

}  // namespace
}  // namespace brevant::testing
