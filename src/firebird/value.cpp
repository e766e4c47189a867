/*
 * Converts the value types. Dates move between Firebird's day count and calendar parts through
 * std::chrono, times are built from parts, and exact decimals are built from scaled integers or
 * text and printed back as text.
 */
#include "firebird/value.h"

#include <chrono>

namespace brevant::firebird {
namespace {

constexpr std::int32_t kUnixEpoch = 40587;  // 1970-01-01 in Firebird's day count

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<Date> Date::fromCivil(int year, unsigned month, unsigned day) {
  // Any combination is accepted into year_month_day, and ok() then rejects a day that does not
  // exist, such as 31 April.
  const std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
  if (!ymd.ok()) return std::nullopt;
  const std::chrono::sys_days sinceUnixEpoch{ymd};
  // sys_days counts from the Unix epoch, and adding kUnixEpoch shifts to Firebird's count, so day
  // 1 after the Unix epoch becomes 40588.
  return Date{static_cast<std::int32_t>(sinceUnixEpoch.time_since_epoch().count()) + kUnixEpoch};
}

CivilDate Date::civil() const {
  // This is the reverse shift, with no range check, so any stored day count maps to some proleptic
  // Gregorian date.
  const std::chrono::sys_days day{std::chrono::days{days - kUnixEpoch}};
  const std::chrono::year_month_day ymd{day};
  return CivilDate{static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day())};
}

std::optional<Time> Time::fromParts(unsigned hours, unsigned minutes, unsigned seconds, unsigned fractions) {
  if (hours > 23 || minutes > 59 || seconds > 59 || fractions >= kFractionsPerSecond) return std::nullopt;
  // Example: 13:05:07 gives ((13*60+5)*60+7)*10000 = 471070000; the largest result, 863999999,
  // fits in 32 bits.
  return Time{((hours * 60 + minutes) * 60 + seconds) * kFractionsPerSecond + fractions};
}

Bcd Bcd::fromScaledInteger(std::int64_t unscaled, unsigned scale) {
  Bcd result;
  // The magnitude as unsigned, which holds the most negative value too.
  const std::uint64_t magnitude =
      unscaled < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(unscaled) : static_cast<std::uint64_t>(unscaled);
  result.digits = std::to_string(magnitude);
  // Zero is never marked negative, so the defaulted operator== can compare the fields directly.
  result.negative = magnitude != 0 && unscaled < 0;
  result.scale = static_cast<std::uint8_t>(scale);
  return result;
}

std::optional<Bcd> Bcd::parse(std::string_view text) {
  Bcd result;
  std::size_t at = 0;
  // At most one leading sign is read, and it is consumed before the digit loop.
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) result.negative = text[at++] == '-';
  std::string digits;
  std::size_t decimals = 0;
  bool sawPoint = false;
  bool sawDigit = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (isDigit(c)) {
      digits += c;
      sawDigit = true;
      if (sawPoint) ++decimals;
    } else if (c == '.' && !sawPoint) {
      sawPoint = true;
    } else {
      return std::nullopt;
    }
  }
  // A lone sign or a lone point has no digit and is rejected, and so is a text with more decimals
  // than the uint8 scale can hold.
  if (!sawDigit || decimals > 255) return std::nullopt;
  const std::size_t firstSignificant = digits.find_first_not_of('0');
  // Leading zeros are dropped, but zeros after the point stay, since they carry the scale;
  // "-007.50" gives digits 750, scale 2, negative.
  result.digits = firstSignificant == std::string::npos ? "0" : digits.substr(firstSignificant);
  // This makes "-0.00" parse to a zero that is not negative.
  if (result.digits == "0") result.negative = false;
  result.scale = static_cast<std::uint8_t>(decimals);
  return result;
}

std::string Bcd::toString() const {
  std::string padded = digits;
  // Left-padding keeps at least one digit before the point: digits 5 with scale 2 become 005 and
  // print as 0.05.
  if (padded.size() <= scale) padded.insert(0, scale + 1 - padded.size(), '0');
  std::string text = negative ? "-" : "";
  text += padded.substr(0, padded.size() - scale);
  if (scale > 0) {
    text += '.';
    text += padded.substr(padded.size() - scale);
  }
  return text;
}

}  // namespace brevant::firebird
