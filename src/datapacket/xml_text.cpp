/*
 * Converts values to and from the attribute text of the XML data packet: escaping and entity
 * decoding, Windows-1252 against UTF-8 and UTF-16, double formatting with decimal ties-to-even
 * rounding, fixed-width date and time text, base64, and attribute names. The helpers in the
 * anonymous namespace are shared. cp1252ToUnit, unitToCp1252 and nextUtf8 serve both the entity
 * decoders and the plain converters, decodeEntity serves decodeAnsi and decodeWide, and padded
 * underlies every date and time form. parseCivil checks a date by round-tripping it through
 * dateFromCivil and civilFromDate. No state is kept between calls.
 */
#include "datapacket/xml_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "settings/text_encoding.h"

namespace brevant::datapacket::xml {
namespace {

// Windows-1252 0x80..0x9F; the five unassigned bytes map to the C1 control of the same value.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes outside 0x80..0x9F become the UTF-16 unit of the same value, since Windows-1252 agrees
// with Latin-1 there; for example 0xE9 gives U+00E9.
char16_t cp1252ToUnit(std::uint8_t b) { return (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : char16_t{b}; }

// Inverse of cp1252ToUnit: code points below 0x80 and from 0xA0 to 0xFF pass through unchanged,
// the others are looked up linearly in the 32-entry table.
char unitToCp1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp < 0x100)) return static_cast<char>(cp);
  for (unsigned i = 0; i < 32; ++i) {
    if (kCp1252High[i] == cp) return static_cast<char>(0x80 + i);
  }
  // Anything the table does not hold, including every code point above U+FFFF, is written as '?'.
  return '?';
}

// Only the characters listed here become entities; for any other byte the result is nullptr and
// the caller copies the byte raw. CR, LF and TAB go out as numeric references because an XML
// parser normalizes literal whitespace inside attribute values to spaces.
const char* entityFor(char c) {
  switch (c) {
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '&':
      return "&amp;";
    case '"':
      return "&quot;";
    case '\'':
      return "&apos;";
    case '\r':
      return "&#013;";
    case '\n':
      return "&#010;";
    case '\t':
      return "&#009;";
    case '\\':
      return "&#092;";
    default:
      return nullptr;
  }
}

// Decodes the entity starting at raw[i] == '&'; returns the code and advances i, or nullopt (i unchanged).
std::optional<char32_t> decodeEntity(std::string_view raw, std::size_t& i) {
  const std::size_t end = raw.find(';', i);
  // The ';' must come within 12 characters of the '&', so a stray '&' followed much later by a ';'
  // is taken literally. The longest numeric form, "&#x10FFFF;", has end - i == 9.
  if (end == std::string_view::npos || end - i > 12) return std::nullopt;
  // The name excludes both the '&' and the ';', so "&amp;" yields "amp".
  const std::string_view name = raw.substr(i + 1, end - i - 1);
  std::optional<char32_t> code;
  if (name == "lt") code = U'<';
  if (name == "gt") code = U'>';
  if (name == "amp") code = U'&';
  if (name == "quot") code = U'"';
  if (name == "apos") code = U'\'';
  // Requiring at least two characters keeps "&#;" from being read; "&#x;" still gets here but
  // fails the non-empty digit check below.
  if (name.size() > 1 && name[0] == '#') {
    const bool hexForm = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hexForm ? 2 : 1);
    std::uint32_t v = 0;
    // from_chars accepts no sign and no "0x" prefix, and it reports out-of-range values as an
    // error rather than wrapping them.
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, hexForm ? 16 : 10);
    // Every digit must be consumed and the value must lie within Unicode's range: "&#65;" and
    // "&#x41;" both give 'A', while "&#65a;" fails because ptr stops at 'a'.
    if (ec == std::errc{} && ptr == digits.data() + digits.size() && !digits.empty() && v <= 0x10FFFF) code = v;
  }
  // i moves only on success, so on failure the caller sees the '&' still at i and copies it as an
  // ordinary byte.
  if (code) i = end + 1;
  return code;
}

// Next code point of a UTF-8 document (ill-formed bytes become U+FFFD), advancing i.
char32_t nextUtf8(std::string_view raw, std::size_t& i) {
  // The sequence length comes from the lead byte alone: 0xF0 and up gives 4, 0xE0 and up gives 3,
  // 0xC0 and up gives 2, and anything lower is taken as a single byte.
  std::size_t len = 1;
  const auto lead = static_cast<unsigned char>(raw[i]);
  if (lead >= 0xC0) len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  // The slice is clipped at the end of the input, so a truncated final sequence is still handed
  // over, and i advances by the same clipped length.
  const std::u16string units = settings::utf8ToUtf16(raw.substr(i, std::min(len, raw.size() - i)));
  i += std::min(len, raw.size() - i);
  if (units.empty()) return 0xFFFD;
  // Two units form a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  if (units.size() == 2) return 0x10000 + ((char32_t{units[0]} - 0xD800) << 10) + (char32_t{units[1]} - 0xDC00);
  return units[0];
}

// Inverse of the pairing in nextUtf8: 0x1F600 - 0x10000 = 0xF600, and 0xF600 >> 10 = 0x3D gives
// D83D while 0xF600 & 0x3FF = 0x200 gives DE00.
void appendUnit(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// The magnitude is zero-padded and the sign goes in front of the padding, so (-5, 4) gives
// "-0005". Longer values are never cut: (123, 2) gives "123".
std::string padded(std::int64_t value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  while (static_cast<int>(digits.size()) < width) digits.insert(digits.begin(), '0');
  if (value < 0) digits.insert(digits.begin(), '-');
  return digits;
}

// Accepts only text that is consumed whole, so empty text, trailing characters and out-of-range
// values all give nullopt; for example "07" gives 7.
template <class T>
std::optional<T> parseNumber(std::string_view text) {
  T v{};
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

// For example (9, 5, 3500) gives "09:05:03500", with the last field holding milliseconds within
// the minute.
std::string timeText(std::int64_t hour, std::int64_t minute, std::int64_t millisInMinute) {
  std::string text = padded(hour, 2);
  text += ':';
  text += padded(minute, 2);
  text += ':';
  text += padded(millisInMinute, 5);
  return text;
}

struct ParsedTime {
  std::uint32_t hour, minute, millis;
};
// The layout is fixed at 11 characters, "HH:MM:SSSSS", so "23:59:59999" is the largest time
// accepted.
std::optional<ParsedTime> parseTimeParts(std::string_view text) {
  if (text.size() != 11 || text[2] != ':' || text[5] != ':') return std::nullopt;
  const auto h = parseNumber<std::uint32_t>(text.substr(0, 2));
  const auto m = parseNumber<std::uint32_t>(text.substr(3, 2));
  const auto ms = parseNumber<std::uint32_t>(text.substr(6, 5));
  if (!h || !m || !ms || *h > 23 || *m > 59 || *ms > 59999) return std::nullopt;
  return ParsedTime{*h, *m, *ms};
}

std::optional<CivilDate> parseCivil(std::string_view text) {
  // Eight digits: a sign in the year would not survive being written again.
  if (text.size() != 8 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  // Four digits give years 0 through 9999 only; the month and day ranges are checked first so the
  // round trip below sees plausible values.
  const auto y = parseNumber<std::int32_t>(text.substr(0, 4));
  const auto m = parseNumber<std::uint32_t>(text.substr(4, 2));
  const auto d = parseNumber<std::uint32_t>(text.substr(6, 2));
  if (!y || !m || !d || *m < 1 || *m > 12 || *d < 1 || *d > 31) return std::nullopt;
  const CivilDate date{*y, *m, *d};
  if (civilFromDate(dateFromCivil(date)) != date) return std::nullopt;  // 31 February and the like
  return date;
}

// A 6-bit value indexes this alphabet when encoding, and find() maps a character back to its value
// when decoding.
constexpr std::string_view kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

// Works byte by byte and copies non-ASCII bytes unchanged, so the result keeps whatever encoding
// the input text had.
void appendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    if (const char* entity = entityFor(c)) {
      out += entity;
    } else {
      out.push_back(c);
    }
  }
}

// Each unit from 0x80 up becomes a decimal reference of its own value: U+00E9 gives "&#233;". A
// surrogate pair becomes two references, which decodeWide turns back into the same two units.
void appendEscapedWide(std::string& out, std::u16string_view text) {
  for (const char16_t unit : text) {
    if (unit >= 0x80) {
      out += "&#";
      out += padded(unit, 3);
      out += ';';
    } else if (const char* entity = entityFor(static_cast<char>(unit))) {
      out += entity;
    } else {
      out.push_back(static_cast<char>(unit));
    }
  }
}

// In a UTF-8 document each multibyte sequence becomes one byte; for example C3 A9 decodes to
// U+00E9 and is written as 0xE9. In an ANSI document the bytes are copied unchanged.
std::string decodeAnsi(std::string_view raw, DocumentEncoding encoding) {
  std::string out;
  for (std::size_t i = 0; i < raw.size();) {
    if (raw[i] == '&') {
      if (const auto code = decodeEntity(raw, i)) {
        // A numeric reference below 256 becomes that byte value directly, without going through
        // the code-page table: "&#233;" gives 0xE9.
        out.push_back(*code < 0x100 ? static_cast<char>(*code) : '?');
        // decodeEntity has already moved i past the ';', so the byte-copy step is skipped.
        continue;
      }
    }
    // ASCII bytes take the plain copy path in both encodings.
    if (encoding == DocumentEncoding::Utf8 && static_cast<unsigned char>(raw[i]) >= 0x80) {
      out.push_back(unitToCp1252(nextUtf8(raw, i)));
    } else {
      out.push_back(raw[i++]);
    }
  }
  return out;
}

// A reference becomes its code point as UTF-16, for example "&#x1F600;" gives D83D DE00. UTF-8
// text is decoded one code point at a time, and ANSI bytes are mapped through the code-page table.
std::u16string decodeWide(std::string_view raw, DocumentEncoding encoding) {
  std::u16string out;
  for (std::size_t i = 0; i < raw.size();) {
    if (raw[i] == '&') {
      if (const auto code = decodeEntity(raw, i)) {
        appendUnit(out, *code);
        continue;
      }
    }
    if (encoding == DocumentEncoding::Utf8) {
      appendUnit(out, nextUtf8(raw, i));
    } else {
      out.push_back(cp1252ToUnit(static_cast<std::uint8_t>(raw[i++])));
    }
  }
  return out;
}

std::string windows1252ToUtf8(std::string_view ansi) {
  std::u16string units;
  for (const char c : ansi) units.push_back(cp1252ToUnit(static_cast<std::uint8_t>(c)));
  return settings::utf16ToUtf8(units);
}

// Every code point becomes exactly one byte, and code points outside Windows-1252 become '?'.
std::string utf8ToWindows1252(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) out.push_back(unitToCp1252(nextUtf8(utf8, i)));
  return out;
}

std::string formatDouble(double value, int significantDigits) {
  char buf[64];
  // Zero, NaN, infinities and digit counts outside 1..17 skip the rounding below and use
  // shortest-general formatting at 16 digits; if even that fails, the result is "0".
  if (!std::isfinite(value) || value == 0 || significantDigits < 1 || significantDigits > 17) {
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 16);
    return ec == std::errc{} ? std::string(buf, ptr) : std::string("0");
  }
  // The Delphi writer goes through an 18-digit decimal first and rounds that to the digits it prints, ties to
  // even; rounding the exact binary value instead differs in the last digit now and then (859.57 in parts.xml).
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 17);
  // The text holds 18 significant digits: one before the point and 17 after it.
  const std::string_view text(buf, static_cast<std::size_t>(end - buf));
  const bool negative = text.front() == '-';
  const std::size_t e = text.find('e');
  std::string digits;
  // Takes the mantissa digits only, dropping the sign and the decimal point.
  for (const char c : text.substr(0, e)) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  // stoi accepts the "+02" or "-05" that follows the 'e'.
  int exponent = std::stoi(std::string(text.substr(e + 1)));
  const auto keep = static_cast<std::size_t>(significantDigits);
  // rest holds the dropped digits; with 17 digits kept it is a single digit, and half is then "5".
  const std::string rest = digits.substr(keep);
  digits.resize(keep);
  // half has the same length as rest, so comparing the two strings compares the numbers they
  // spell.
  std::string half(rest.size(), '0');
  half[0] = '5';
  const int cmp = rest.compare(half);
  // The value rounds up when the dropped part is above half, or exactly half and the kept last
  // digit is odd. With 4 digits kept, 123450000000000000 stays 1234, while 123550000000000000
  // becomes 1236.
  if (cmp > 0 || (cmp == 0 && (digits.back() - '0') % 2 == 1)) {
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++exponent;
    } else {
      ++digits[i - 1];
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  // As in printf's %g, the exponent form is used below 1e-4 or at significantDigits and above;
  // 0.00001 gives "1e-05", with the exponent padded to two digits.
  if (exponent < -4 || exponent >= significantDigits) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += exponent < 0 ? "e-" : "e+";
    out += padded(exponent < 0 ? -exponent : exponent, 2);
  } else if (exponent < 0) {
    // Exponents from -4 to -1 get "0." and then -exponent - 1 zeros: digits 123 with exponent -2
    // give "0.0123".
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  } else {
    // There are exponent + 1 integer digits: digits 85 with exponent 0 give "8.5", and digits 12
    // with exponent 3 are padded to "1200".
    const auto integerDigits = static_cast<std::size_t>(exponent + 1);
    if (digits.size() <= integerDigits) {
      out += digits + std::string(integerDigits - digits.size(), '0');
    } else {
      out.append(digits, 0, integerDigits);
      out += '.';
      out.append(digits, integerDigits);
    }
  }
  return out;
}

std::optional<double> parseDouble(std::string_view text) {
  // A leading '+' is removed because from_chars does not accept one; the rest must parse whole.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  return parseNumber<double>(text);
}

std::string formatDate(Date date) {
  const CivilDate c = civilFromDate(date);
  // The year is padded to four digits, so a negative year gets a '-' and a wider year keeps all
  // its digits.
  return padded(c.year, 4) + padded(c.month, 2) + padded(c.day, 2);
}

std::string formatTime(Time time) {
  const std::int64_t ms = time.milliseconds;
  // For example 45,296,789 ms gives hour 12, minute 754 % 60 = 34 and 56,789 ms within the minute,
  // so "12:34:56789".
  return timeText(ms / 3'600'000, (ms / 60'000) % 60, ms % 60'000);
}

std::string formatDateTime(DateTime value) {
  const DateAndTime parts = splitDateTime(value);
  std::string text = formatDate(parts.date);
  // At midnight only YYYYMMDD is written; parseDateTime accepts both forms.
  if (parts.time.milliseconds != 0) {
    text += 'T';
    text += formatTime(parts.time);
  }
  return text;
}

std::string formatSqlTimeStamp(const SqlTimeStamp& v) {
  std::string text = padded(v.year, 4) + padded(v.month, 2) + padded(v.day, 2);
  // fraction is added as milliseconds: second 7 with fraction 250 gives 7250, written as "07250".
  // The time part is omitted only when hour, minute and these milliseconds are all zero.
  const std::int64_t millis = std::int64_t{v.second} * 1000 + v.fraction;
  if (v.hour != 0 || v.minute != 0 || millis != 0) {
    text += 'T';
    text += timeText(v.hour, v.minute, millis);
  }
  return text;
}

std::optional<Date> parseDate(std::string_view text) {
  const auto civil = parseCivil(text);
  if (!civil) return std::nullopt;
  return dateFromCivil(*civil);
}

std::optional<Time> parseTime(std::string_view text) {
  const auto t = parseTimeParts(text);
  if (!t) return std::nullopt;
  // The largest sum, 23 h 59 min 59,999 ms, is 86,399,999 and fits in 32 bits.
  return Time{static_cast<std::int32_t>(t->hour * 3'600'000 + t->minute * 60'000 + t->millis)};
}

std::optional<DateTime> parseDateTime(std::string_view text) {
  // Text shorter than 8 characters gives a short substring, which parseCivil rejects.
  const auto date = parseDate(text.substr(0, 8));
  if (!date) return std::nullopt;
  Time time;
  // Without a 'T' part the time keeps its default-constructed value.
  if (text.size() > 8) {
    if (text[8] != 'T') return std::nullopt;
    const auto t = parseTime(text.substr(9));
    if (!t) return std::nullopt;
    time = *t;
  }
  return makeDateTime(*date, time);
}

std::optional<SqlTimeStamp> parseSqlTimeStamp(std::string_view text) {
  const auto civil = parseCivil(text.substr(0, 8));
  if (!civil || civil->year < -32768 || civil->year > 32767) return std::nullopt;
  SqlTimeStamp ts;
  ts.year = static_cast<std::int16_t>(civil->year);
  ts.month = static_cast<std::uint16_t>(civil->month);
  ts.day = static_cast<std::uint16_t>(civil->day);
  if (text.size() > 8) {
    if (text[8] != 'T') return std::nullopt;
    const auto t = parseTimeParts(text.substr(9));
    if (!t) return std::nullopt;
    ts.hour = static_cast<std::uint16_t>(t->hour);
    ts.minute = static_cast<std::uint16_t>(t->minute);
    // Reverses formatSqlTimeStamp: 7250 gives second 7 and fraction 250.
    ts.second = static_cast<std::uint16_t>(t->millis / 1000);
    ts.fraction = t->millis % 1000;
  }
  return ts;
}

// Each group of three bytes becomes four characters, and a short last group is filled out with
// '='. One byte 0x4D gives chunk 0x4D0000, then indexes 19 and 16, so "TQ==".
std::string base64Encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t chunk = std::uint32_t{bytes[i]} << 16;
    if (n > 1) chunk |= std::uint32_t{bytes[i + 1]} << 8;
    if (n > 2) chunk |= bytes[i + 2];
    out.push_back(kBase64[(chunk >> 18) & 63]);
    out.push_back(kBase64[(chunk >> 12) & 63]);
    out.push_back(n > 1 ? kBase64[(chunk >> 6) & 63] : '=');
    out.push_back(n > 2 ? kBase64[chunk & 63] : '=');
  }
  return out;
}

// Six bits are added per character and a byte is emitted once 8 are pending. Whitespace is
// skipped, and any data character after an '=' is rejected. "TQ==" gives 12 bits, one byte 0x4D,
// and 4 bits left over.
std::optional<Bytes> base64Decode(std::string_view text) {
  Bytes out;
  std::uint32_t chunk = 0;
  int bits = 0;
  std::size_t padding = 0;
  for (const char c : text) {
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    const std::size_t v = kBase64.find(c);
    if (v == std::string_view::npos || padding != 0) return std::nullopt;
    chunk = (chunk << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(chunk >> bits));
    }
  }
  // Leftover bits are 6 only after a lone character in the last group, which cannot form a byte;
  // the '=' count is not checked against the length, so "TQ" decodes like "TQ==".
  if (padding > 2 || bits >= 6) return std::nullopt;
  return out;
}

std::string attributeName(std::string_view fieldName, std::size_t position) {
  std::string name;
  for (const char c : fieldName) {
    // Any byte above 127 replaces the whole name: "Größe" at position 3 gives "xF3".
    if (static_cast<unsigned char>(c) >= 0x80) return std::string("xF").append(std::to_string(position));
    // Each listed character becomes '_', so "Qty #" gives "Qty__".
    name.push_back(std::string_view(" ()#*!$%?").find(c) != std::string_view::npos ? '_' : c);
  }
  return name;
}

}  // namespace brevant::datapacket::xml
