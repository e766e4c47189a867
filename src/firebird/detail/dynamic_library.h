#pragma once
// Loading a shared library and finding a symbol in it; one implementation file per platform. Libraries stay
// loaded for the life of the process.

#include <string>

namespace brevant::firebird::detail {

// The client library's file name on this platform.
const char* clientLibraryFileName();

struct LoadedLibrary {
  void* handle = nullptr;  // null when loading failed
  std::string failure;     // the system's reason when it failed
};

LoadedLibrary loadLibrary(const std::string& fileName);
void* findSymbol(void* library, const char* name);

}  // namespace brevant::firebird::detail
