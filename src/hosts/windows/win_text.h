#pragma once
// UTF-8 <-> UTF-16 for the Win32 API.

#include <string>
#include <string_view>

namespace brevant::hosts {

std::wstring wide(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

}  // namespace brevant::hosts
