#pragma once
// A Firebird server of the test's own, started with scripts/firebird-test-server.sh under a root and port
// nobody else uses, so that the test may kill it (SIGKILL, as a crash would) and start it again without
// disturbing the server the other tests share. Its databases live in a folder outside the script's root,
// which the script clears at every start.
//
// The script leaves the server running under runuser, whose parent has gone; the test process makes itself
// the subreaper of its descendants so that it can collect runuser once the server has died, instead of a
// zombie that the script would still take for a running server. Every wait is bounded.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace brevant::testing {

class PrivateFirebirdServer {
 public:
  // BREVANT_FAULT_FB_ROOT and BREVANT_FAULT_FB_PORT choose the root and the port; by default a fresh folder
  // and a free port of the moment.
  PrivateFirebirdServer(std::string script, std::uint16_t freePort)
      : script_(std::move(script)),
        root_(fromEnvironment("BREVANT_FAULT_FB_ROOT", (home_ / "firebird").string())),
        port_(static_cast<std::uint16_t>(std::stoi(fromEnvironment("BREVANT_FAULT_FB_PORT", std::to_string(freePort))))) {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::filesystem::permissions(home_.path(), std::filesystem::perms::all & ~std::filesystem::perms::group_write &
                                                   ~std::filesystem::perms::others_write);
    std::filesystem::create_directories(dataDir());
    std::filesystem::permissions(dataDir(), std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
  }
  ~PrivateFirebirdServer() { stop(); }
  PrivateFirebirdServer(const PrivateFirebirdServer&) = delete;
  PrivateFirebirdServer& operator=(const PrivateFirebirdServer&) = delete;

  // Why this machine cannot run it, or "" when it can.
  static std::string missingPrerequisite() {
    if (::geteuid() != 0) return "the private Firebird server runs as user firebird, which needs root";
    if (std::system("command -v isql-fb >/dev/null 2>&1") != 0) return "isql-fb is missing";
    if (!std::filesystem::exists("/usr/sbin/firebird")) return "/usr/sbin/firebird is missing";
    return "";
  }

  // "" when it listens; the script's complaint otherwise.
  std::string start() {
    const std::filesystem::path log = home_ / "script.log";
    const std::string command = "BREVANT_TEST_FB_ROOT='" + root_ + "' BREVANT_TEST_FB_PORT=" + std::to_string(port_) +
                                " BREVANT_TEST_FB_PASSWORD='" + password() + "' bash '" + script_ + "' start >'" +
                                log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream output(log);
    std::stringstream text;
    text << output.rdbuf();
    return status == 0 ? "" : "firebird-test-server.sh start failed: " + text.str();
  }

  // SIGKILL to the server process itself (not to runuser above it), then runuser is collected.
  bool kill() {
    const pid_t runuser = scriptPid();
    if (runuser <= 0) return false;
    const std::vector<pid_t> servers = childrenOf(runuser);
    if (servers.empty()) return false;
    for (const pid_t server : servers) ::kill(server, SIGKILL);
    return reap(runuser, std::chrono::seconds(10));
  }

  // The orderly stop: SIGTERM, which runuser hands on; a server that does not end in ten seconds is killed.
  void stop() {
    const pid_t runuser = scriptPid();
    if (runuser > 0) {
      ::kill(runuser, SIGTERM);
      if (!reap(runuser, std::chrono::seconds(10))) {
        for (const pid_t server : childrenOf(runuser)) ::kill(server, SIGKILL);
        ::kill(runuser, SIGKILL);
        reap(runuser, std::chrono::seconds(5));
      }
    }
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(root_) / "server.pid", ignored);
  }

  std::string host() const { return "localhost/" + std::to_string(port_); }
  std::uint16_t port() const { return port_; }
  std::filesystem::path dataDir() const { return home_ / "data"; }
  static std::string user() { return "SYSDBA"; }
  static std::string password() { return "masterkey"; }

 private:
  static std::string fromEnvironment(const char* name, std::string fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
  }

  pid_t scriptPid() const {
    std::ifstream file(std::filesystem::path(root_) / "server.pid");
    pid_t pid = 0;
    file >> pid;
    return pid;
  }

  static std::vector<pid_t> childrenOf(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> children;
    for (pid_t child = 0; file >> child;) children.push_back(child);
    return children;
  }

  // Collects `pid` (a descendant handed to this process as subreaper); true once it has ended.
  static bool reap(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      int status = 0;
      const pid_t result = ::waitpid(pid, &status, WNOHANG);
      if (result == pid) return true;
      if (result < 0) return ::kill(pid, 0) != 0;  // not ours to collect: gone when it cannot be signalled
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::string script_;
  TempDir home_;
  std::string root_;
  std::uint16_t port_;
};

}  // namespace brevant::testing
