/*
 * Loads the client library on POSIX with dlopen, resolving all symbols at once and keeping them
 * out of the global namespace, and reports dlerror's text on failure.
 */
#include <dlfcn.h>

#include "firebird/detail/dynamic_library.h"

namespace brevant::firebird::detail {

const char* clientLibraryFileName() { return "libfbclient.so.2"; }

LoadedLibrary loadLibrary(const std::string& fileName) {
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
