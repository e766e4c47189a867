#pragma once
// The transport's worker threads. A number of threads is created at start and waits for work; each job (one
// client connection, served for its whole life) goes to an idle thread, or to a new thread when none is idle.
// A thread whose job has ended waits for the next one while fewer than the pool size are idle, and ends
// otherwise. There is no upper limit unless one is given. Threads that end hand the heap's free memory back to
// the system (freed_memory.h) when the pool is back to its size, and every 64 ends on the way there; each
// joins the threads that ended before it, so that no more than one ended thread keeps its stack.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace brevant::datasnap::server {

class WorkerPool {
 public:
  // maxThreads 0: no limit.
  explicit WorkerPool(std::size_t poolSize = 10, std::size_t maxThreads = 0);
  ~WorkerPool();  // stop()
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Creates the pool's threads.
  void start();
  // Hands `job` to a thread. False once stopping, or when the limit is reached with no thread idle.
  bool run(std::function<void()> job);
  // Idle threads end, busy ones when their job has ended; returns when all have ended.
  void stop();

  std::size_t threadCount() const;
  std::size_t idleCount() const;

 private:
  void spawn(std::function<void()> first);
  void loop(std::size_t id, std::function<void()> job);
  void reapFinished(std::unique_lock<std::mutex>& lock);

  const std::size_t poolSize_;
  const std::size_t maxThreads_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::map<std::size_t, std::thread> threads_;
  std::vector<std::size_t> finished_;
  std::size_t nextId_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
  static constexpr std::size_t kEndsPerRelease = 64;
  std::size_t endedSinceRelease_ = 0;
};

}  // namespace brevant::datasnap::server
