#pragma once
// The autostart entry a confirmed exit writes, so that the program starts again with the user's logon.
//  - Windows: HKCU\SOFTWARE\MICROSOFT\WINDOWS\CURRENTVERSION\RUN, string value "BrevantDataSnap" holding the
//    program's full path in double quotes (unquoted, a path with blanks such as C:\Program Files\... would let
//    Windows start C:\Program.exe instead).
//  - Linux: an XDG autostart desktop entry (hosts/linux).

#include <string>
#include <string_view>

#include "settings/registry.h"

namespace brevant::app {

class AutostartEntry {
 public:
  virtual ~AutostartEntry() = default;
  // Writes (or overwrites) the entry that starts `programPath`. Raises on failure.
  virtual void write(const std::string& programPath) = 0;
};

inline constexpr std::string_view kRunKey = "\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\RUN";
inline constexpr std::string_view kRunValueName = "BrevantDataSnap";

// The Run key entry, through the registry interface. A key that cannot be opened or created, or a value that
// cannot be set, raises ERegistryException "Failed to set data for 'BrevantDataSnap'".
class RunKeyAutostart final : public AutostartEntry {
 public:
  explicit RunKeyAutostart(settings::Registry& registry) : registry_(registry) {}
  void write(const std::string& programPath) override;

 private:
  settings::Registry& registry_;
};

// What the Run value holds for `programPath`: the path in double quotes.
std::string runCommandFor(std::string_view programPath);

}  // namespace brevant::app
