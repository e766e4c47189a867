#pragma once
// UTF-8 <-> UTF-16 conversions. Ill-formed input never fails: each bad sequence becomes U+FFFD.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace brevant::settings {

std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

// Little-endian byte order, as the registry and regedit's export files keep UTF-16.
std::u16string utf16leBytesToString(std::span<const std::uint8_t> bytes);  // an odd last byte is dropped
std::string utf16leBytesToUtf8(std::span<const std::uint8_t> bytes);

}  // namespace brevant::settings
