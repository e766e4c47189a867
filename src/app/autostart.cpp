/*
 * Builds and stores the autostart Run value through the injected registry. runCommandFor wraps the
 * path in double quotes, and write opens or creates the key, then reports a missing key and a
 * refused write as the same failure.
 */
#include "app/autostart.h"

#include <memory>

#include "settings/registry_reader.h"

namespace brevant::app {

std::string runCommandFor(std::string_view programPath) {
  std::string command = "\"";
  command += programPath;
  command += '"';
  return command;
}

void RunKeyAutostart::write(const std::string& programPath) {
  const std::string failure = "Failed to set data for '" + std::string(kRunValueName) + "'";
  // The key handle is released when this handler's step ends, whatever happens.
  const std::unique_ptr<settings::RegistryKey> key = registry_.openOrCreateKey(kRunKey);
  if (!key) throw settings::ERegistryException(failure);
  try {
    settings::writeString(*key, kRunValueName, runCommandFor(programPath));
  } catch (const settings::ERegistryException&) {
    // The registry's own message is replaced, so callers see the one fixed text whichever step
    // failed.
    throw settings::ERegistryException(failure);
  }
}

}  // namespace brevant::app
