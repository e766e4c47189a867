#pragma once
// The registry back ends that the shared registry tests run against. Each platform's test program lists
// its own (the store file on Linux, the real registry on Windows) beside the in-memory double.

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "settings/registry.h"

namespace brevant::testing {

struct RegistryUnderTest {
  std::string name;
  // A registry in which no key used by the tests exists yet.
  std::function<std::unique_ptr<settings::Registry>()> make;
  // Whether `path` exists in a registry made by `make`.
  std::function<bool(settings::Registry&, std::string_view path)> hasKey;

  friend void PrintTo(const RegistryUnderTest& backEnd, std::ostream* out) { *out << backEnd.name; }
};

// Defined by each test program.
std::vector<RegistryUnderTest> registryBackEnds();

// Raw value builders for planting test data.
settings::RegistryValue dwordValue(std::uint32_t bits);
settings::RegistryValue stringValue(std::string_view utf8);  // REG_SZ with terminator
settings::RegistryValue rawValue(settings::RegistryType type, std::vector<std::uint8_t> data);
settings::RegistryValue utf16Value(settings::RegistryType type, std::u16string_view units);  // no terminator added

}  // namespace brevant::testing

namespace brevant::settings {

// Readable test failures: "REG_4[01 00 00 00]".
inline void PrintTo(const RegistryValue& value, std::ostream* out) {
  static const char digits[] = "0123456789abcdef";
  *out << "REG_" << value.type << "[";
  for (std::size_t k = 0; k < value.data.size(); ++k)
    *out << (k ? " " : "") << digits[value.data[k] >> 4] << digits[value.data[k] & 15];
  *out << "]";
}

}  // namespace brevant::settings
