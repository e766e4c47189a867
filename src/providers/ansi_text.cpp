/*
 * Converts between Windows-1252 bytes and UTF-16 by hand. Bytes below 0x80 and from 0xA0 up stand
 * for the code point of the same value; only 0x80..0x9F go through a 32-entry table. Encoding runs
 * the same mapping backwards, searching that table, and writes '?' for any unit it cannot place.
 */
#include "providers/ansi_text.h"

#include <array>

#include "settings/text_encoding.h"

namespace brevant::providers {
namespace {

// 0x80..0x9F; the five bytes Windows-1252 leaves undefined map to the C1 controls of the same value.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D,
    0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A,
    0x0153, 0x009D, 0x017E, 0x0178};

char16_t decode(unsigned char byte) {
  // Example: byte 0xE9 is outside the table's range and becomes U+00E9 unchanged.
  return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80u] : static_cast<char16_t>(byte);
}

char encode(char16_t unit) {
  // Units from 0x80 to 0x9F do not pass here; they reach the table search, which matches only the
  // C1 controls the table keeps.
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<char>(unit);
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == unit) return static_cast<char>(0x80 + i);
  }
  // Example: U+4E2D lies in neither direct range and is not in the table, so it is written as '?'.
  return '?';
}

}  // namespace

std::string utf16ToAnsi(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    // A surrogate pair is one character outside the code page.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // A whole pair becomes a single '?'; a lone surrogate is not caught here and still becomes
      // one '?' through encode.
      ++i;
      out += '?';
      continue;
    }
    out += encode(unit);
  }
  return out;
}

std::u16string ansiToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  // Every byte yields exactly one UTF-16 unit, so the result has the same length as the input.
  for (const char c : bytes) out += decode(static_cast<unsigned char>(c));
  return out;
}

std::string ansiToUtf8(std::string_view bytes) { return settings::utf16ToUtf8(ansiToUtf16(bytes)); }

}  // namespace brevant::providers
