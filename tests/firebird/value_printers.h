/*
 * Gives gtest PrintTo overloads for the value types in their own namespace, where
 * argument-dependent lookup finds them, so failed comparisons print dates, times, decimals and
 * BLOB sizes readably.
 */
#pragma once
// Readable values in test failure messages.

#include <ostream>

#include "firebird/value.h"

namespace brevant::firebird {

inline void PrintTo(const Null&, std::ostream* out) { *out << "NULL"; }
inline void PrintTo(const Bcd& value, std::ostream* out) { *out << "Bcd(" << value.toString() << ")"; }
inline void PrintTo(const Date& value, std::ostream* out) {
  const CivilDate civil = value.civil();
  *out << "Date(" << civil.year << "-" << civil.month << "-" << civil.day << ")";
}
// Parts are printed without zero padding, so 13:05:30 with sub-second 1234 shows as
// Time(13:5:30.1234).
inline void PrintTo(const Time& value, std::ostream* out) {
  *out << "Time(" << value.hours() << ":" << value.minutes() << ":" << value.seconds() << "." << value.subSecond()
       << ")";
}
inline void PrintTo(const TimeStamp& value, std::ostream* out) {
  PrintTo(value.date, out);
  *out << " ";
  PrintTo(value.time, out);
}
inline void PrintTo(const Blob& value, std::ostream* out) { *out << "Blob(" << value.bytes.size() << " bytes)"; }

}  // namespace brevant::firebird
