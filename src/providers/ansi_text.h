#pragma once
// Text in the server's ANSI code page, Windows-1252: what SQL text, string parameters and the text columns
// of the database (stored as WIN1252, read without a connection character set) travel in. Client text
// arrives as UTF-16; characters the code page lacks become "?", as Windows converts them.

#include <string>
#include <string_view>

namespace brevant::providers {

std::string utf16ToAnsi(std::u16string_view text);
std::u16string ansiToUtf16(std::string_view bytes);
std::string ansiToUtf8(std::string_view bytes);

}  // namespace brevant::providers
