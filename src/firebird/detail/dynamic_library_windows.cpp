/*
 * Loads the client library on Windows by its UTF-8 name and reports GetLastError's code when
 * loading fails.
 */
#include <windows.h>

#include "firebird/detail/dynamic_library.h"
#include "settings/text_encoding.h"

namespace brevant::firebird::detail {

const char* clientLibraryFileName() { return "fbclient.dll"; }

LoadedLibrary loadLibrary(const std::string& fileName) {
  LoadedLibrary result;
  const std::u16string wide = settings::utf8ToUtf16(fileName);
  // The element-wise copy works because wchar_t holds one UTF-16 unit on Windows.
  std::wstring name(wide.begin(), wide.end());
  result.handle = LoadLibraryW(name.c_str());
  if (!result.handle) result.failure = "error " + std::to_string(GetLastError());
  return result;
}

void* findSymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace brevant::firebird::detail
