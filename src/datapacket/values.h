#pragma once
// The typed values a data packet carries, one kind per column type, held exactly as the packet stores them
// (so decoding and encoding again gives the same bytes), plus calendar and decimal conversions.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brevant::datapacket {

using Bytes = std::vector<std::uint8_t>;

// DATE: day number, 0001-01-01 (proleptic Gregorian) being day 1.
struct Date {
  std::int32_t day = 0;
  bool operator==(const Date&) const = default;
};

// TIME: milliseconds since midnight.
struct Time {
  std::int32_t milliseconds = 0;
  bool operator==(const Time&) const = default;
};

// TIMESTAMP (Delphi ftDateTime): day number * 86 400 000 + milliseconds of the day, as a double.
struct DateTime {
  double milliseconds = 0;
  bool operator==(const DateTime&) const = default;
};

// SQL timestamp (Delphi ftTimeStamp), the 16-byte record; fraction is in milliseconds.
struct SqlTimeStamp {
  std::int16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t day = 0;
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  std::uint32_t fraction = 0;
  bool operator==(const SqlTimeStamp&) const = default;
};

struct SqlTimeStampOffset {
  SqlTimeStamp timeStamp;
  std::int16_t timeZoneHour = 0;
  std::int16_t timeZoneMinute = 0;
  bool operator==(const SqlTimeStampOffset&) const = default;
};

inline constexpr std::int64_t kMillisecondsPerDay = 86'400'000;

struct CivilDate {
  std::int32_t year = 1;
  std::uint32_t month = 1;
  std::uint32_t day = 1;
  bool operator==(const CivilDate&) const = default;
};

Date dateFromCivil(const CivilDate& date);
CivilDate civilFromDate(Date date);
DateTime makeDateTime(Date date, Time time);

// The date and the time of day of a DateTime, rounded to the millisecond. Throws DataPacketError when the day
// number does not fit Date (or the value is not a number).
struct DateAndTime {
  Date date;
  Time time;
};
DateAndTime splitDateTime(DateTime value);

// BCD / FMTBcd: the first 18 bytes of Delphi's TBcd. Byte 0: precision (number of digits); byte 1: 0x80 for
// negative, low 6 bits the number of decimal places; bytes 2..17: the digits, two per byte, high nibble first.
class Bcd {
 public:
  static constexpr std::size_t kSize = 18;
  static constexpr unsigned kMaxDigits = 32;

  Bcd() = default;
  explicit Bcd(const std::array<std::uint8_t, kSize>& bytes) : bytes_(bytes) {}

  // unscaled / 10^scale, e.g. (-1250, 2) is -12.50. Throws DataPacketError when scale > 32.
  static Bcd fromScaled(std::int64_t unscaled, unsigned scale);
  // Plain decimal text: optional sign, digits, optional '.' and digits ("-12.50", "0.5", "7").
  // Throws DataPacketError on anything else or more than 32 significant digits.
  static Bcd parse(std::string_view text);

  unsigned precision() const { return bytes_[0]; }
  unsigned scale() const { return bytes_[1] & 0x3Fu; }
  bool negative() const { return (bytes_[1] & 0x80u) != 0; }
  // Precision and scale within bounds and every digit nibble 0..9.
  bool valid() const;

  // "-12.50": leading zeros dropped, every decimal place kept. Throws DataPacketError when not valid().
  std::string toString() const;
  // The value times 10^scale as an integer, when it fits and no non-zero digit is lost.
  std::optional<std::int64_t> toScaled(unsigned scale) const;

  const std::array<std::uint8_t, kSize>& bytes() const { return bytes_; }
  bool operator==(const Bcd&) const = default;

 private:
  unsigned digit(unsigned index) const;
  std::array<std::uint8_t, kSize> bytes_{};
};

}  // namespace brevant::datapacket
