#pragma once
// Values exchanged with Firebird: parameter values going in, column values coming out.
//  - Text is kept as the raw bytes of its character set (with the default connection character set NONE,
//    the bytes stored in the column, e.g. WIN1252); BLOBs are kept as bytes.
//  - NUMERIC and DECIMAL values are exact decimals (Bcd), never rounded through a double.
//  - Dates and times keep Firebird's own encoding, with conversions to calendar parts.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brevant::firebird {

struct Null {
  friend bool operator==(Null, Null) = default;
};

struct CivilDate {
  int year = 1;
  unsigned month = 1;
  unsigned day = 1;
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// A calendar date: days since 17 November 1858, as Firebird stores it.
struct Date {
  std::int32_t days = 0;

  // Empty for a day that does not exist (30 February, month 13, ...).
  static std::optional<Date> fromCivil(int year, unsigned month, unsigned day);
  CivilDate civil() const;
  // Days since 30 December 1899, the day 0 of Delphi's TDateTime.
  std::int32_t delphiDays() const { return days - kDelphiEpoch; }
  static Date fromDelphiDays(std::int32_t delphiDays) { return Date{delphiDays + kDelphiEpoch}; }

  friend auto operator<=>(const Date&, const Date&) = default;

  static constexpr std::int32_t kDelphiEpoch = 15018;  // 1899-12-30 in Firebird's day count
};

// A time of day in ten-thousandths of a second since midnight, as Firebird stores it.
struct Time {
  std::uint32_t fractions = 0;

  static constexpr std::uint32_t kFractionsPerSecond = 10000;
  // Empty when a part is out of range.
  static std::optional<Time> fromParts(unsigned hours, unsigned minutes, unsigned seconds, unsigned fractions = 0);
  unsigned hours() const { return fractions / (3600 * kFractionsPerSecond); }
  unsigned minutes() const { return fractions / (60 * kFractionsPerSecond) % 60; }
  unsigned seconds() const { return fractions / kFractionsPerSecond % 60; }
  unsigned subSecond() const { return fractions % kFractionsPerSecond; }

  friend auto operator<=>(const Time&, const Time&) = default;
};

struct TimeStamp {
  Date date;
  Time time;
  friend auto operator<=>(const TimeStamp&, const TimeStamp&) = default;
};

// An exact decimal number: `digits` × 10^-scale, with a sign.
// `digits` holds decimal digits without leading zeros ("0" for zero); zero is never negative.
struct Bcd {
  bool negative = false;
  std::string digits = "0";
  std::uint8_t scale = 0;

  static Bcd fromScaledInteger(std::int64_t unscaled, unsigned scale);
  // "-12.50", "+3", ".5", "7." ...; empty for anything else (no exponents, no blanks) or more than 255
  // decimals.
  static std::optional<Bcd> parse(std::string_view text);
  // Plain notation with exactly `scale` decimals: "-12.50", "0.05", "3".
  std::string toString() const;

  friend bool operator==(const Bcd&, const Bcd&) = default;
};

struct Blob {
  std::string bytes;
  friend bool operator==(const Blob&, const Blob&) = default;
};

// The text alternative (std::string) holds CHAR/VARCHAR values; Blob holds BLOB values of every sub-type.
using Value = std::variant<Null, bool, std::int16_t, std::int32_t, std::int64_t, float, double, Bcd, Date, Time,
                           TimeStamp, std::string, Blob>;
using Row = std::vector<Value>;

inline bool isNull(const Value& value) { return std::holds_alternative<Null>(value); }

}  // namespace brevant::firebird
