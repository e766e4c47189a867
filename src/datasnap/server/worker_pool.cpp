#include "datasnap/server/worker_pool.h"

#include "datasnap/server/freed_memory.h"

namespace brevant::datasnap::server {

WorkerPool::WorkerPool(std::size_t poolSize, std::size_t maxThreads) : poolSize_(poolSize), maxThreads_(maxThreads) {}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::start() {
  const std::lock_guard lock(mutex_);
  stopping_ = false;
  for (std::size_t i = threads_.size(); i < poolSize_; ++i) spawn(nullptr);
}

bool WorkerPool::run(std::function<void()> job) {
  std::unique_lock lock(mutex_);
  if (stopping_) return false;
  reapFinished(lock);
  if (stopping_) return false;
  if (idle_ > jobs_.size()) {
    jobs_.push_back(std::move(job));
    wake_.notify_one();
    return true;
  }
  if (maxThreads_ != 0 && threads_.size() >= maxThreads_) return false;
  spawn(std::move(job));
  return true;
}

void WorkerPool::stop() {
  std::map<std::size_t, std::thread> threads;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    threads.swap(threads_);
    finished_.clear();
  }
  for (auto& entry : threads) entry.second.join();
}

std::size_t WorkerPool::threadCount() const {
  const std::lock_guard lock(mutex_);
  return threads_.size() - finished_.size();
}

std::size_t WorkerPool::idleCount() const {
  const std::lock_guard lock(mutex_);
  return idle_;
}

// Under the lock.
void WorkerPool::spawn(std::function<void()> first) {
  const std::size_t id = nextId_++;
  threads_.emplace(id, std::thread([this, id, job = std::move(first)]() mutable { loop(id, std::move(job)); }));
}

void WorkerPool::loop(std::size_t id, std::function<void()> job) {
  std::unique_lock lock(mutex_, std::defer_lock);
  for (;;) {
    if (job) {
      try {
        job();
      } catch (...) {
        // A job reports its own failures; one that escapes must not take the process down.
      }
      job = nullptr;
    }
    lock.lock();
    if (stopping_ || idle_ >= poolSize_) break;
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (jobs_.empty()) break;
    job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
  }
  // Under the lock. When stopping, stop() has taken the thread objects and joins them itself.
  if (stopping_) return;
  // The threads that ended before this one are joined now rather than at the next connection: until then
  // each would keep its stack.
  reapFinished(lock);
  if (stopping_) return;
  finished_.push_back(id);
  // What the ended connections' threads allocated is free now but stays with the heap; hand it back once the
  // threads are back to the pool's size, and every so many ends on the way down.
  const bool release = threads_.size() - finished_.size() <= poolSize_ || ++endedSinceRelease_ >= kEndsPerRelease;
  if (!release) return;
  endedSinceRelease_ = 0;
  lock.unlock();
  releaseFreedMemory();
}

// Joins the threads that have ended; under the lock, which it lets go while joining.
void WorkerPool::reapFinished(std::unique_lock<std::mutex>& lock) {
  std::vector<std::thread> ended;
  for (const std::size_t id : finished_) {
    const auto it = threads_.find(id);
    if (it == threads_.end()) continue;
    ended.push_back(std::move(it->second));
    threads_.erase(it);
  }
  finished_.clear();
  if (ended.empty()) return;
  lock.unlock();
  for (std::thread& thread : ended) thread.join();
  lock.lock();
}

}  // namespace brevant::datasnap::server
