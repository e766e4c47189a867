/*
 * Looks names up by a linear scan, so the first match wins and later lines with the same name are
 * never read or changed.
 */
#include "settings/connection_params.h"

#include "settings/ascii_case.h"

namespace brevant::settings {

// The name is the text before the first '=': in "a=b=c" it is "a" and the value is "b=c".
std::optional<std::size_t> ConnectionParams::indexOfName(std::string_view name) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const std::string_view line = lines_[i];
    const std::size_t separator = line.find('=');
    if (separator != std::string_view::npos && equalsIgnoringAsciiCase(line.substr(0, separator), name)) return i;
  }
  return std::nullopt;
}

std::string ConnectionParams::value(std::string_view name) const {
  const auto index = indexOfName(name);
  if (!index) return {};
  const std::string& line = lines_[*index];
  return line.substr(line.find('=') + 1);
}

void ConnectionParams::setValue(std::string_view name, std::string_view value) {
  const auto index = indexOfName(name);
  if (value.empty()) {
    // Erasing shifts the later lines up and keeps them in their order.
    if (index) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*index));
    return;
  }
  std::string line = std::string(name) + "=" + std::string(value);
  if (index) {
    lines_[*index] = std::move(line);
  } else {
    lines_.push_back(std::move(line));
  }
}

}  // namespace brevant::settings
