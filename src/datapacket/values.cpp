/*
 * Converts between the packet's Date, Time and DateTime values and calendar dates, and implements
 * the Bcd packed-decimal type. Day numbers go through a Gregorian day count relative to
 * 1970-01-01, shifted so that Date day 1 is 0001-01-01. parse writes a Bcd as a digit count in the
 * first byte, the fraction length plus a 0x80 sign bit in the second, and the digits two per byte
 * from the third. fromScaled builds its value through parse, and toString and toScaled read the
 * value back with digit after checking valid.
 */
#include "datapacket/values.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "datapacket/data_packet_error.h"

namespace brevant::datapacket {
namespace {

// Days from 0000-03-01 style civil conversion (H. Hinnant's algorithm), shifted so 0001-01-01 is day 1.
constexpr std::int64_t kDaysFrom1970To0001 = 719162;  // 0001-01-01 .. 1970-01-01

std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counting years from March puts the leap day at the end of the year, so January and February
  // belong to the previous year here.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The result is the day count from 1970-01-01, negative for earlier dates.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of daysFromCivil: takes a day count from 1970-01-01 and returns the year, month and day.
CivilDate civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return CivilDate{static_cast<std::int32_t>(y + (m <= 2)), m, d};
}

}  // namespace

Date dateFromCivil(const CivilDate& date) {
  // For 0001-01-01, daysFromCivil gives -kDaysFrom1970To0001, so the sum is 1 and Date day 1 is
  // that date.
  const std::int64_t days = daysFromCivil(date.year, date.month, date.day) + kDaysFrom1970To0001 + 1;
  return Date{static_cast<std::int32_t>(days)};
}

// Undoes the shift: Date{1} becomes day -kDaysFrom1970To0001, which is 0001-01-01.
CivilDate civilFromDate(Date date) { return civilFromDays(std::int64_t{date.day} - 1 - kDaysFrom1970To0001); }

DateTime makeDateTime(Date date, Time time) {
  // The product is formed in 64 bits before it is converted to double, so large day numbers cannot
  // overflow int32.
  return DateTime{static_cast<double>(std::int64_t{date.day} * kMillisecondsPerDay + time.milliseconds)};
}

DateAndTime splitDateTime(DateTime value) {
  // Rounds to whole milliseconds, then takes the floor of the day so that the time of day is not
  // negative: -1 ms gives day -1 and kMillisecondsPerDay - 1 ms.
  const double total = std::round(value.milliseconds);
  const double days = std::floor(total / static_cast<double>(kMillisecondsPerDay));
  // A packet may hold any double here; only day numbers that fit Date have a date.
  if (!(days >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
        days <= static_cast<double>(std::numeric_limits<std::int32_t>::max()))) {
    // The negated test also rejects NaN, since every comparison with NaN is false.
    throw DataPacketError("a date and time of " + std::to_string(value.milliseconds) +
                          " milliseconds is beyond the calendar");
  }
  const double rest = total - days * static_cast<double>(kMillisecondsPerDay);
  return DateAndTime{Date{static_cast<std::int32_t>(days)}, Time{static_cast<std::int32_t>(rest)}};
}

// ---- Bcd ----

unsigned Bcd::digit(unsigned index) const {
  // Digit i sits in byte 2 + i/2, with even indexes in the high nibble: index 3 is the low nibble
  // of byte 3.
  const std::uint8_t b = bytes_[2 + index / 2];
  return (index % 2 == 0) ? (b >> 4) : (b & 0x0Fu);
}

bool Bcd::valid() const {
  // Only the first precision() nibbles are checked, and any of them above 9 makes the value
  // invalid.
  if (precision() > kMaxDigits || scale() > precision()) return false;
  for (unsigned i = 0; i < precision(); ++i) {
    if (digit(i) > 9) return false;
  }
  return true;
}

Bcd Bcd::fromScaled(std::int64_t unscaled, unsigned scale) {
  if (scale > kMaxDigits) throw DataPacketError("BCD scale " + std::to_string(scale) + " is above 32");
  const bool negative = unscaled < 0;
  // Magnitude as unsigned so that INT64_MIN works.
  std::uint64_t magnitude =
      negative ? static_cast<std::uint64_t>(-(unscaled + 1)) + 1 : static_cast<std::uint64_t>(unscaled);
  std::string digits;  // least significant first
  while (magnitude != 0) {
    digits.push_back(static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  }
  // At least one integer digit, and all the decimal places.
  while (digits.size() < scale + 1) digits.push_back('0');
  std::reverse(digits.begin(), digits.end());
  std::string text;
  if (negative) text.push_back('-');
  text.append(digits, 0, digits.size() - scale);
  if (scale != 0) {
    text.push_back('.');
    text.append(digits, digits.size() - scale, scale);
  }
  // For example, 12345 at scale 2 becomes the text "123.45", which is then parsed. More than
  // kMaxDigits digits throws inside parse.
  return parse(text);
}

Bcd Bcd::parse(std::string_view text) {
  const std::string original(text);
  // Every format error quotes the whole input, sign included.
  auto fail = [&original]() -> DataPacketError { return DataPacketError("not a decimal number: '" + original + "'"); };
  bool negative = false;
  // Accepts one optional leading '-' or '+'.
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const std::size_t point = text.find('.');
  std::string_view integer = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  // A lone sign or a lone "." has no digits and fails, while ".5" and "5." are accepted.
  if (integer.empty() && fraction.empty()) throw fail();
  for (const std::string_view part : {integer, fraction}) {
    for (const char c : part) {
      // A second '.' ends up in the fraction and fails here.
      if (c < '0' || c > '9') throw fail();
    }
  }
  while (integer.size() > 1 && integer.front() == '0') integer.remove_prefix(1);
  // Leading zeros are dropped down to one, while trailing fraction zeros are kept: "007.10" gives
  // the digits "710", precision 3 and scale 2. ".5" gives "05", precision 2 and scale 1.
  std::string digits(integer.empty() ? "0" : integer);
  digits += fraction;
  if (digits.size() > kMaxDigits) throw DataPacketError("decimal number has more than 32 digits: '" + original + "'");

  std::array<std::uint8_t, kSize> bytes{};
  bytes[0] = static_cast<std::uint8_t>(digits.size());
  bool allZero = true;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const auto d = static_cast<std::uint8_t>(digits[i] - '0');
    allZero = allZero && d == 0;
    // The bytes start zeroed, so each digit can be ORed into its nibble.
    bytes[2 + i / 2] |= static_cast<std::uint8_t>(i % 2 == 0 ? d << 4 : d);
  }
  // Negative zero is stored without the sign bit, so "-0.0" and "0.0" produce the same bytes.
  bytes[1] = static_cast<std::uint8_t>(fraction.size() | ((negative && !allZero) ? 0x80u : 0u));
  return Bcd(bytes);
}

std::string Bcd::toString() const {
  // An invalid value throws instead of printing.
  if (!valid()) throw DataPacketError("invalid BCD value");
  const unsigned integerDigits = precision() - scale();
  bool zero = true;
  for (unsigned i = 0; i < precision(); ++i) zero = zero && digit(i) == 0;
  std::string out;
  if (negative() && !zero) out.push_back('-');
  bool leading = true;
  for (unsigned i = 0; i < integerDigits; ++i) {
    // Leading integer zeros are skipped, but the last integer digit is always written: digits
    // 0,1,2,3 at scale 1 print "12.3".
    if (leading && digit(i) == 0 && i + 1 < integerDigits) continue;
    leading = false;
    out.push_back(static_cast<char>('0' + digit(i)));
  }
  // With no integer digits a "0" is supplied: digits 0,0,5 at scale 3 print "0.005".
  if (integerDigits == 0) out.push_back('0');
  if (scale() != 0) {
    out.push_back('.');
    for (unsigned i = integerDigits; i < precision(); ++i) out.push_back(static_cast<char>('0' + digit(i)));
  }
  return out;
}

std::optional<std::int64_t> Bcd::toScaled(unsigned targetScale) const {
  if (!valid()) return std::nullopt;
  // Digits of the value times 10^targetScale; digits dropped on the right must be zero.
  const unsigned integerDigits = precision() - scale();
  // For example, 12.30 (precision 4, scale 2) at targetScale 1 keeps 3 digits; the dropped 0 is
  // allowed, giving 123. The value 12.34 gives nullopt instead.
  const unsigned kept = integerDigits + std::min(scale(), targetScale);
  for (unsigned i = kept; i < precision(); ++i) {
    if (digit(i) != 0) return std::nullopt;
  }
  constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
  std::uint64_t magnitude = 0;
  auto push = [&magnitude](unsigned d) {
    // This test allows magnitude * 10 + d to reach 2^63, one above INT64_MAX, so that INT64_MIN
    // can still be produced.
    if (magnitude > (kLimit - d) / 10) return false;
    magnitude = magnitude * 10 + d;
    return true;
  };
  for (unsigned i = 0; i < kept; ++i) {
    if (!push(digit(i))) return std::nullopt;
  }
  // A larger targetScale appends zeros: 12.30 at targetScale 3 gives 12300.
  for (unsigned i = scale(); i < targetScale; ++i) {
    if (!push(0)) return std::nullopt;
  }
  if (negative())
    return magnitude == kLimit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
  // 2^63 fits only as a negative value.
  if (magnitude == kLimit) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

}  // namespace brevant::datapacket
