#pragma once
// Letter-case-insensitive comparison for names that the platform compares that way (registry key and value
// names, connection parameter names). ASCII letters fold; every other byte compares exactly.

#include <algorithm>
#include <string_view>

namespace brevant::settings {

constexpr char foldAsciiCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return foldAsciiCase(x) == foldAsciiCase(y); });
}

}  // namespace brevant::settings
