#pragma once

#include <filesystem>

namespace brevant::platform {

// ${XDG_CONFIG_HOME:-$HOME/.config}/BrevantDataSnap: the program's per-user folder for its store files.
std::filesystem::path userConfigDir();

}  // namespace brevant::platform
