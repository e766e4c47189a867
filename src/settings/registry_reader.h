#pragma once
// Typed reads and writes of registry values, with the reading rules every caller relies on:
//  - an integer is fetched into four bytes: an absent value, a key that is not open or data longer than four
//    bytes raise "Failed to get data for '<name>'"; data of any type but REG_DWORD then raises
//    "Invalid data type for '<name>'";
//  - a string that is absent or empty reads as ""; otherwise it must be REG_SZ or REG_EXPAND_SZ (taken as
//    stored, nothing expanded) or "Invalid data type for '<name>'" is raised; the text ends at the first NUL.

#include <cstdint>
#include <string>
#include <string_view>

#include "settings/registry.h"

namespace brevant::settings {

// `key` may be null: a key that could not be opened reads like one without the value.
std::int32_t readInteger(const RegistryKey* key, std::string_view name);
std::string readString(const RegistryKey* key, std::string_view name);  // UTF-8

void writeInteger(RegistryKey& key, std::string_view name, std::int32_t value);
void writeString(RegistryKey& key, std::string_view name, std::string_view utf8);
void writeExpandString(RegistryKey& key, std::string_view name, std::string_view utf8);

// The bytes Windows stores for a REG_SZ / REG_EXPAND_SZ holding `utf8`: UTF-16LE with a terminating NUL.
std::vector<std::uint8_t> registryStringData(std::string_view utf8);

}  // namespace brevant::settings
