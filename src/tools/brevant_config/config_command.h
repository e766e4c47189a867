#pragma once
// brevant-config: the administrator's command for the accounts and, on machines without the business
// product, its database location. The logic is here, free of the platform, so that tests can drive it.

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "settings/registry.h"
#include "settings/secret_protector.h"

namespace brevant::tools {

struct ConfigConsole {
  std::ostream& out;
  std::ostream& err;
  // Reads one password line (without echo on a terminal); nothing when input ended.
  std::function<std::optional<std::string>(std::string_view prompt)> readSecret;
  bool interactive = false;      // ask twice when true
  std::string storeDescription;  // where the settings live, shown by "show"
};

// Exit codes: 0 done, 1 the settings could not be read or written, 2 bad use.
int runConfigCommand(const std::vector<std::string>& args, settings::Registry& registry,
                     settings::SecretProtector& protector, ConfigConsole& console);

}  // namespace brevant::tools
