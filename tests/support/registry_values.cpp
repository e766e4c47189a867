/*
 * Builds raw RegistryValue objects for planting test data, with multi-byte data laid out
 * little-endian. dwordValue and stringValue both go through rawValue, and utf16Value writes each
 * UTF-16 unit as two bytes without adding a terminator.
 */
#include "settings/registry_reader.h"
#include "support/registry_under_test.h"

namespace brevant::testing {

settings::RegistryValue dwordValue(std::uint32_t bits) {
  // Lowest byte first: 0x12345678 becomes the bytes 78 56 34 12.
  return rawValue(settings::RegistryType::DWord,
                  {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                   static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)});
}

settings::RegistryValue stringValue(std::string_view utf8) {
  return rawValue(settings::RegistryType::String, settings::registryStringData(utf8));
}

settings::RegistryValue rawValue(settings::RegistryType type, std::vector<std::uint8_t> data) {
  return settings::RegistryValue{static_cast<std::uint32_t>(type), std::move(data)};
}

settings::RegistryValue utf16Value(settings::RegistryType type, std::u16string_view units) {
  std::vector<std::uint8_t> data;
  // Low byte then high byte for each unit, so u'\xD800' becomes 00 D8.
  for (char16_t unit : units) {
    data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    data.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return rawValue(type, std::move(data));
}

}  // namespace brevant::testing
