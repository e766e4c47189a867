#pragma once
// A program run by a test: its environment, standard input from nowhere, a pipe or a terminal, its output
// collected, signals sent to it, and its exit awaited. The waits have generous limits that only keep a broken
// program from hanging the test run; nothing is measured.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace brevant::testing {

class ChildProcess {
 public:
  enum class Input { Nothing, Terminal };

  ChildProcess(const std::string& program, std::vector<std::string> args, const std::map<std::string, std::string>& env,
               Input input) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    if (input == Input::Terminal) {
      pid_ = ::forkpty(&terminal_, nullptr, nullptr, nullptr);
    } else {
      if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
      pid_ = ::fork();
    }
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      if (input == Input::Nothing) {
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        ::setsid();  // no controlling terminal
      }
      for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
      std::vector<char*> raw;
      for (std::string& arg : argv) raw.push_back(arg.data());
      raw.push_back(nullptr);
      ::execv(program.c_str(), raw.data());
      ::_exit(127);
    }
    if (input == Input::Nothing) {
      ::close(outPipe[1]);
      ::close(errPipe[1]);
      out_ = outPipe[0];
      err_ = errPipe[0];
    }
  }

  ~ChildProcess() {
    if (!exitCode_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    for (int fd : {out_, err_, terminal_})
      if (fd >= 0) ::close(fd);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Standard output (on a terminal: everything the program wrote to it).
  const std::string& out() {
    drain(0);
    return out_text_;
  }
  const std::string& err() {
    drain(0);
    return err_text_;
  }

  // Waits until standard output (or the terminal) holds `text` `times` times; false when the program ended
  // first.
  bool waitForOutput(const std::string& text, bool onStandardError = false, int times = 1) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      const bool last = std::chrono::steady_clock::now() > limit || ended();
      drain(last ? 0 : 100);
      if (count(onStandardError ? err_text_ : out_text_, text) >= times) return true;
      if (last) return false;
    }
  }

  void signal(int number) { ::kill(pid_, number); }
  pid_t pid() const { return pid_; }
  // True while it runs (it has not ended, and it has not been collected).
  bool running() { return !ended(); }

  void type(const std::string& text) {
    if (::write(terminal_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      throw std::runtime_error("write to the terminal");
  }

  // The exit code, or -signal when a signal ended it; nothing when it did not end within the limit.
  std::optional<int> waitForExit() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ended() && std::chrono::steady_clock::now() < limit) drain(100);
    drain(0);
    return exitCode_;
  }

 private:
  bool ended() {
    if (exitCode_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return true;
  }

  void drain(int waitMs) {
    std::vector<pollfd> watched;
    for (int fd : {out_, err_, terminal_})
      if (fd >= 0) watched.push_back({fd, POLLIN, 0});
    if (watched.empty()) return;
    if (::poll(watched.data(), watched.size(), waitMs) <= 0) return;
    for (const pollfd& p : watched) {
      if (!(p.revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
      if (n <= 0) continue;
      (p.fd == err_ ? err_text_ : out_text_).append(buffer, static_cast<std::size_t>(n));
    }
  }

  static int count(const std::string& seen, const std::string& text) {
    int found = 0;
    for (std::size_t at = seen.find(text); at != std::string::npos; at = seen.find(text, at + 1)) ++found;
    return found;
  }

  pid_t pid_ = -1;
  int out_ = -1, err_ = -1, terminal_ = -1;
  std::string out_text_, err_text_;
  std::optional<int> exitCode_;
};

}  // namespace brevant::testing
