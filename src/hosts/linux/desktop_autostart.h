#pragma once
// The autostart entry of the headless program: an XDG desktop entry,
// ${XDG_CONFIG_HOME:-~/.config}/autostart/BrevantDataSnap.desktop, that desktop sessions start at logon.

#include <filesystem>
#include <string>
#include <string_view>

#include "app/autostart.h"

namespace brevant::hosts {

class DesktopAutostart final : public app::AutostartEntry {
 public:
  // Writes the entry atomically (a temporary file renamed over the old one). Raises std::runtime_error naming
  // the file when it cannot be written.
  void write(const std::string& programPath) override;

  static std::filesystem::path entryPath();
};

// The entry's text for `programPath`.
std::string desktopEntryFor(std::string_view programPath);

// The Exec value that starts `programPath` with no arguments: the path quoted by the desktop entry rules
// (", `, $ and \ escaped inside the quotes, then \ doubled and % doubled for the value itself), so that
// blanks and shell characters in the path start nothing else. Raises std::invalid_argument for a path with
// control characters, which no entry can express.
std::string desktopExecFor(std::string_view programPath);

}  // namespace brevant::hosts
