#include <dirent.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "firebird/detail/dynamic_library.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BREVANT_LEAK_CHECK_AT_EXIT 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define BREVANT_LEAK_CHECK_AT_EXIT 1
#endif

namespace brevant::firebird::detail {
namespace {

#ifdef BREVANT_LEAK_CHECK_AT_EXIT
// The client library keeps a thread parked for the life of the process and releases it from its own exit
// handler without waiting for it. LeakSanitizer's check at exit, which comes next, suspends and scans every
// thread, and a thread that is ending under that scan makes it crash ("Tracer caught signal 11"). Exit
// handlers run in the reverse order of their registration, so one registered before the library is loaded
// runs after the library's own and before the check: it waits, for a bounded time, for the process to be
// down to its one thread.
int threadCount() {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return 1;
  int count = 0;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(tasks);
  return count;
}

void waitForEndingThreads() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (threadCount() > 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
#endif

void orderExitHandlers() {
#ifdef BREVANT_LEAK_CHECK_AT_EXIT
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit(waitForEndingThreads); });
#endif
}

}  // namespace

const char* clientLibraryFileName() { return "libfbclient.so.2"; }

LoadedLibrary loadLibrary(const std::string& fileName) {
  orderExitHandlers();
  LoadedLibrary result;
  result.handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!result.handle) {
    const char* reason = dlerror();
    result.failure = reason ? reason : "";
  }
  return result;
}

void* findSymbol(void* library, const char* name) { return dlsym(library, name); }

}  // namespace brevant::firebird::detail
