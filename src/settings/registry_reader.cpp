/*
 * Implements the typed reads and writes over any RegistryKey. Integers travel as four
 * little-endian bytes of REG_DWORD, and strings as UTF-16LE with a trailing NUL built by
 * registryStringData. Failed reads raise ERegistryException through two helpers that produce the
 * platform's two messages.
 */
#include "settings/registry_reader.h"

#include <algorithm>
#include <cstring>

#include "settings/text_encoding.h"

namespace brevant::settings {
namespace {

[[noreturn]] void failedToGetData(std::string_view name) {
  throw ERegistryException("Failed to get data for '" + std::string(name) + "'");
}

[[noreturn]] void invalidDataType(std::string_view name) {
  throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
}

RegistryValue stringValue(RegistryType type, std::string_view utf8) {
  return RegistryValue{static_cast<std::uint32_t>(type), registryStringData(utf8)};
}

}  // namespace

std::int32_t readInteger(const RegistryKey* key, std::string_view name) {
  const auto value = key ? key->value(name) : std::nullopt;
  // The size test comes before the type test, so an eight-byte REG_QWORD raises the "Failed to get
  // data" message rather than the type message.
  if (!value || value->data.size() > sizeof(std::int32_t)) failedToGetData(name);
  if (value->kind() != RegistryType::DWord) invalidDataType(name);
  // A REG_DWORD shorter than four bytes fills only the low bytes of the buffer.
  std::uint32_t bits = 0;
  // Bytes are assembled little-endian, so {0x2A, 0x01} gives 0x012A = 298, and an empty REG_DWORD
  // reads as 0.
  for (std::size_t k = 0; k < value->data.size(); ++k) bits |= std::uint32_t{value->data[k]} << (8 * k);
  std::int32_t result;
  // memcpy reinterprets the bits as two's complement, so 0xFFFFFFFF reads as -1.
  std::memcpy(&result, &bits, sizeof result);
  return result;
}

std::string readString(const RegistryKey* key, std::string_view name) {
  const auto value = key ? key->value(name) : std::nullopt;
  // Empty data returns "" before the type is checked, so an empty value of any type reads as an
  // empty string.
  if (!value || value->data.empty()) return {};
  if (value->kind() != RegistryType::String && value->kind() != RegistryType::ExpandString)
    invalidDataType(name);
  std::u16string text = utf16leBytesToString(value->data);
  text.erase(std::find(text.begin(), text.end(), u'\0'), text.end());
  return utf16ToUtf8(text);
}

void writeInteger(RegistryKey& key, std::string_view name, std::int32_t value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  RegistryValue stored{static_cast<std::uint32_t>(RegistryType::DWord), {}};
  // Always four bytes, low byte first: -1 is stored as FF FF FF FF.
  for (int k = 0; k < 4; ++k) stored.data.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
  key.setValue(name, stored);
}

void writeString(RegistryKey& key, std::string_view name, std::string_view utf8) {
  key.setValue(name, stringValue(RegistryType::String, utf8));
}

void writeExpandString(RegistryKey& key, std::string_view name, std::string_view utf8) {
  key.setValue(name, stringValue(RegistryType::ExpandString, utf8));
}

std::vector<std::uint8_t> registryStringData(std::string_view utf8) {
  const std::u16string text = utf8ToUtf16(utf8);
  std::vector<std::uint8_t> data;
  data.reserve(2 * text.size() + 2);
  for (char16_t unit : text) {
    data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    data.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  // The two zero bytes are the UTF-16 terminator; "é" becomes E9 00 00 00.
  data.push_back(0);
  data.push_back(0);
  return data;
}

}  // namespace brevant::settings
