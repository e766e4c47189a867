// brevant-config as an administrator runs it: the real program on the real per-user store.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "support/temp_dir.h"

#ifndef BREVANT_CONFIG_EXECUTABLE
#error "BREVANT_CONFIG_EXECUTABLE must name the program under test"
#endif

namespace brevant::testing {
namespace {

// The exit code, or -1 when the process did not exit normally, and everything it wrote, with
// stdout and stderr merged.
struct Result {
  int status;
  std::string output;
};

class BrevantConfigCli : public ::testing::Test {
 protected:
  // Runs the program through the shell with XDG_CONFIG_HOME pointed at the temporary directory, so
  // it uses a private per-user store. The input is written to a file and redirected to stdin, and
  // stderr is merged into the captured output. args is inserted unquoted, so the shell splits it
  // into words.
  Result run(const std::string& args, const std::string& input = "") {
    const auto inputFile = home / "input";
    std::ofstream(inputFile) << input;
    const std::string command = "XDG_CONFIG_HOME='" + home.path().string() + "' '" BREVANT_CONFIG_EXECUTABLE "' " +
                                args + " < '" + inputFile.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
  }

  // The store file the program writes under the config home; if the file is absent this returns an
  // empty string.
  std::string store() {
    std::ifstream in(home / "BrevantDataSnap" / "registry.reg", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  TempDir home;
};

TEST_F(BrevantConfigCli, RoundTripsAccountsAndLocationWithoutClearTextPasswords) {
  ASSERT_EQ(run("set-server-account admin", "Segredo-Único-42\n").status, 0);
  ASSERT_EQ(run("set-database-account APPUSER", "Banco-Senha-77\n").status, 0);
  ASSERT_EQ(run("set-database-location --remote srv01 /dados/vendas.fdb").status, 0);

  // show must report what the three commands stored.
  const Result shown = run("show");
  EXPECT_EQ(shown.status, 0);
  EXPECT_NE(shown.output.find("Database location: srv01:/dados/vendas.fdb"), std::string::npos) << shown.output;
  EXPECT_NE(shown.output.find("Database user:     APPUSER"), std::string::npos) << shown.output;
  EXPECT_NE(shown.output.find("Server account:    admin"), std::string::npos) << shown.output;

  const std::string text = store();
  EXPECT_NE(text.find("\"Servidor\"=\"srv01\""), std::string::npos) << text;
  // Neither password may appear in the store file or in show's output. Searching for a prefix
  // catches a password stored or printed whole.
  for (const char* secret : {"Segredo", "Banco-Senha"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << text;
    EXPECT_EQ(shown.output.find(secret), std::string::npos);
  }
}

// Usage errors exit with 2: no command at all, no password on input, and a remote location without
// its path; --help exits with 0.
TEST_F(BrevantConfigCli, BadUseExitsWithTwo) {
  EXPECT_EQ(run("").status, 2);
  EXPECT_EQ(run("set-server-account admin", "").status, 2);
  EXPECT_EQ(run("set-database-location --remote only-host").status, 2);
  EXPECT_EQ(run("--help").status, 0);
}

}  // namespace
}  // namespace brevant::testing
