#pragma once
// The text format of regedit's export files ("Windows Registry Editor Version 5.00"), used as the registry
// store where there is no Windows registry, so that an administrator can paste what regedit exported.
//
// Read: UTF-8 (with or without a byte-order mark) or UTF-16LE with its byte-order mark, as regedit writes it.
// Written: UTF-8. Value types and bytes survive a round trip exactly.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/registry.h"

namespace brevant::settings {

struct RegFileKey {
  std::string path;  // as written between the brackets, e.g. "HKEY_CURRENT_USER\Software\Orbenza\Database"
  std::vector<std::pair<std::string, RegistryValue>> values;  // in file order; "" is the default value ("@")

  const RegistryValue* find(std::string_view name) const;
  void set(std::string_view name, RegistryValue value);
  void erase(std::string_view name);
};

struct RegFile {
  std::vector<RegFileKey> keys;  // in file order

  RegFileKey* find(std::string_view path);
  const RegFileKey* find(std::string_view path) const;
  RegFileKey& findOrAdd(std::string_view path);
};

// A file that does not follow the format; line() is 1-based.
class RegFileSyntaxError : public std::runtime_error {
 public:
  RegFileSyntaxError(std::size_t line, const std::string& what) : std::runtime_error(what), line_(line) {}
  std::size_t line() const { return line_; }

 private:
  std::size_t line_;
};

RegFile parseRegFile(std::span<const std::uint8_t> bytes);
std::string formatRegFile(const RegFile& file);

// Case-insensitive comparison of key paths and value names (ASCII letters fold; others compare exactly).
bool registryNamesEqual(std::string_view a, std::string_view b);

}  // namespace brevant::settings
