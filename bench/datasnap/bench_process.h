#pragma once
// The processes a benchmark run measures: starting and stopping the server program, and reading a process's
// resident memory and thread count from /proc.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brevant::bench {

struct ProcessFigures {
  std::int64_t rssKb = 0;
  std::int64_t anonKb = 0;  // RssAnon: the process's own memory, without the code and files it maps
  std::int64_t threads = 0;
};

// VmRSS, RssAnon and Threads of /proc/<pid>/status; raises std::runtime_error when the process is gone.
ProcessFigures readProcess(pid_t pid);

// A child process started with posix_spawn, its standard output and error appended to `logPath`. The
// destructor ends it with SIGTERM (SIGKILL after ten seconds) and reaps it.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::string& logPath);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // Ends it as above; returns the exit status (as waitpid reports it).
  int stop();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};

// Waits until 127.0.0.1:port accepts a TCP connection (raises std::runtime_error after `seconds`, or when
// `child` has ended meanwhile).
void waitForListener(std::uint16_t port, ChildProcess& child, double seconds = 30.0);

}  // namespace brevant::bench
