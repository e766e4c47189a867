/*
 * Loads the Firebird client library once per process and hands out its master interface, which
 * every other client call starts from. master() publishes the loaded interface through an atomic
 * with a second check under the mutex, so concurrent first calls load the library only once.
 * checkClientLibrary loads a named file without storing it. shutdownClientLibrary does nothing if
 * no interface was ever loaded.
 */
#include "firebird/detail/client.h"

#include <atomic>
#include <mutex>

#include "firebird/client_library.h"
#include "firebird/detail/dynamic_library.h"
#include "firebird/errors.h"

namespace brevant::firebird {
namespace {

using GetMasterInterface = Firebird::IMaster* (*)();

constexpr unsigned kShutdownTimeoutMs = 10000;

std::mutex loadMutex;
std::atomic<Firebird::IMaster*> loadedMaster{nullptr};

Firebird::IMaster* loadMaster(const std::string& fileName) {
  const detail::LoadedLibrary library = detail::loadLibrary(fileName);
  if (!library.handle) {
    std::string message = "client library not found: " + fileName;
    if (!library.failure.empty()) message += " (" + library.failure + ")";
    throw ClientLibraryError(message);
  }
  // Without this entry point the file is rejected as not a Firebird 3 client.
  void* entry = detail::findSymbol(library.handle, "fb_get_master_interface");
  if (!entry) throw ClientLibraryError("not a Firebird 3 client library: " + fileName);
  Firebird::IMaster* master = reinterpret_cast<GetMasterInterface>(entry)();
  if (!master) throw ClientLibraryError("not a Firebird 3 client library: " + fileName);
  return master;
}

}  // namespace

std::string_view clientLibraryName() { return detail::clientLibraryFileName(); }

void loadClientLibrary() { detail::master(); }

void checkClientLibrary(const std::string& fileName) { loadMaster(fileName); }

void shutdownClientLibrary() {
  Firebird::IMaster* master = loadedMaster.load();
  if (!master) return;
  Firebird::IStatus* status = master->getStatus();
  Firebird::CheckStatusWrapper wrapper(status);
  Firebird::IProvider* dispatcher = master->getDispatcher();
  // The wrapper does not throw, so shutdown errors are ignored and the status is still disposed.
  dispatcher->shutdown(&wrapper, kShutdownTimeoutMs, fb_shutrsn_app_stopped);
  dispatcher->release();
  status->dispose();
}

namespace detail {

Firebird::IMaster* master() {
  if (Firebird::IMaster* loaded = loadedMaster.load()) return loaded;
  const std::lock_guard lock(loadMutex);
  // Checked again under the lock, because another thread may have finished loading while this one
  // waited.
  if (Firebird::IMaster* loaded = loadedMaster.load()) return loaded;
  Firebird::IMaster* fresh = loadMaster(clientLibraryFileName());
  loadedMaster.store(fresh);
  return fresh;
}

Firebird::IUtil* util() { return master()->getUtilInterface(); }

}  // namespace detail
}  // namespace brevant::firebird
