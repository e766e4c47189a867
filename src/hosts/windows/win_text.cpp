/*
 * Converts between UTF-8 and Win32 wide strings through the settings encoders, copying code units
 * because wchar_t and char16_t are distinct types.
 */
#include "hosts/windows/win_text.h"

#include "settings/text_encoding.h"

namespace brevant::hosts {

std::wstring wide(std::string_view utf8) {
  const std::u16string text = settings::utf8ToUtf16(utf8);
  return std::wstring(text.begin(), text.end());
}

std::string narrow(std::wstring_view utf16) {
  return settings::utf16ToUtf8(std::u16string(utf16.begin(), utf16.end()));
}

}  // namespace brevant::hosts
