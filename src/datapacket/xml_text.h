#pragma once
// Text forms of values in the XML data packet (numbers, dates, times, base64, escaped strings) and the
// conversions both the XML writer and the XML reader need.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "datapacket/values.h"

namespace brevant::datapacket::xml {

// Attribute-value escaping: < > & " ' CR LF TAB and backslash become entities; other bytes stay as they are.
void appendEscaped(std::string& out, std::string_view text);
// UTF-16 text: ASCII as is (escaped as above), every unit from 0x80 up as &#NNN; (at least three digits).
void appendEscapedWide(std::string& out, std::u16string_view text);

// Where the raw text of an attribute value comes from: ANSI (Windows-1252) or UTF-8 document bytes.
enum class DocumentEncoding { Ansi, Utf8 };
// Entity-decoded ANSI bytes; &#N; above 255 and characters outside Windows-1252 become '?'.
std::string decodeAnsi(std::string_view raw, DocumentEncoding encoding);
// Entity-decoded UTF-16; &#N; stands for one UTF-16 unit.
std::u16string decodeWide(std::string_view raw, DocumentEncoding encoding);

// Windows-1252 <-> UTF-8 (the code page of the Delphi clients' ANSI text).
std::string windows1252ToUtf8(std::string_view ansi);
std::string utf8ToWindows1252(std::string_view utf8);

// Up to `significantDigits` digits, no trailing zeros, exponent form only for very large or small values
// ("19.68503937007874", "8.5", "0").
std::string formatDouble(double value, int significantDigits);
std::optional<double> parseDouble(std::string_view text);

std::string formatDate(Date date);           // YYYYMMDD
std::string formatTime(Time time);           // HH:MM:SSSSS (milliseconds within the minute)
std::string formatDateTime(DateTime value);  // YYYYMMDD, plus THH:MM:SSSSS when the time is not midnight
std::string formatSqlTimeStamp(const SqlTimeStamp& value);
std::optional<Date> parseDate(std::string_view text);
std::optional<Time> parseTime(std::string_view text);
std::optional<DateTime> parseDateTime(std::string_view text);
std::optional<SqlTimeStamp> parseSqlTimeStamp(std::string_view text);

std::string base64Encode(std::span<const std::uint8_t> bytes);
std::optional<Bytes> base64Decode(std::string_view text);

// The name a column's values go under in ROW elements: space ( ) # * ! $ % ? become '_'; a name with bytes
// above 127 becomes "xF" and the column's 1-based position in its level.
std::string attributeName(std::string_view fieldName, std::size_t position);

}  // namespace brevant::datapacket::xml
