#pragma once

#include <string_view>

namespace brevant::settings {

// Compares two secrets in time that depends only on their lengths, not on where they differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace brevant::settings
