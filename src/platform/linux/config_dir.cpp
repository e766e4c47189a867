/*
 * Finds the per-user configuration folder. An absolute XDG_CONFIG_HOME wins, then HOME, then the
 * home folder from the password database.
 */
#include "platform/linux/config_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace brevant::platform {

std::filesystem::path userConfigDir() {
  // A relative or empty XDG_CONFIG_HOME is ignored, as the XDG spec requires; e.g. "conf" falls
  // back to HOME.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
    return std::filesystem::path(xdg) / "BrevantDataSnap";
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* entry = getpwuid(getuid());
    home = entry ? entry->pw_dir : nullptr;
  }
  if (!home || !*home) throw std::runtime_error("Cannot find the home folder of the current user");
  return std::filesystem::path(home) / ".config" / "BrevantDataSnap";
}

}  // namespace brevant::platform
