/*
 * Starts the measured program as a child process with posix_spawn, watches and ends it, and reads
 * the memory and thread counts of any process from /proc. ChildProcess keeps pid_, reaped_ and
 * status_ together. running() polls with WNOHANG, and once the child has been reaped it answers
 * from reaped_ without waiting again. stop() returns the status stored by that reaping.
 * waitForListener ties a child to its port: it polls a loopback connect until the port answers,
 * and gives up early when running() reports that the child has ended.
 */
#include "bench_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "bench_socket.h"

extern char** environ;

namespace brevant::bench {

ProcessFigures readProcess(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  if (!status) throw std::runtime_error("process " + std::to_string(pid) + " is gone");
  ProcessFigures figures;
  std::string line;
  while (std::getline(status, line)) {
    // The value follows the label after whitespace and ends in " kB". std::stoll skips the leading
    // whitespace and stops at the space before the unit, so "VmRSS:     1234 kB" gives 1234. A
    // label missing from the file leaves its field at 0.
    if (line.rfind("VmRSS:", 0) == 0) figures.rssKb = std::stoll(line.substr(6));
    if (line.rfind("RssAnon:", 0) == 0) figures.anonKb = std::stoll(line.substr(8));
    if (line.rfind("Threads:", 0) == 0) figures.threads = std::stoll(line.substr(8));
  }
  return figures;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& logPath) {
  std::vector<char*> args;
  // posix_spawn takes mutable char pointers; they point into the caller's strings, which outlive
  // the spawn call.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in order. Input comes from /dev/null, descriptor 1 becomes the log, opened for
  // append so runs accumulate, and only then is 2 duplicated from it, so both streams share the
  // log.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // posix_spawn, unlike posix_spawnp, takes args[0] as a path and does not search PATH.
  const int failed = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start " + argv.at(0));
}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::running() {
  if (reaped_) return false;
  // Reaping stores the exit status in status_, which stop() returns from then on.
  if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

int ChildProcess::stop() {
  if (!running()) return status_;
  kill(pid_, SIGTERM);
  // Up to 1000 polls of 10 ms each, ten seconds in all, for SIGTERM to take effect.
  for (int i = 0; i < 1000 && running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (running()) {
    kill(pid_, SIGKILL);
    // After SIGKILL the wait blocks, so the child is always reaped before stop() returns.
    waitpid(pid_, &status_, 0);
    reaped_ = true;
  }
  return status_;
}

void waitForListener(std::uint16_t port, ChildProcess& child, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!child.running()) throw std::runtime_error("the program ended before it listened (see its log)");
    const int fd = tryConnectLoopback(port);
    if (fd >= 0) {
      ::close(fd);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("nothing listens on port " + std::to_string(port));
}

}  // namespace brevant::bench
