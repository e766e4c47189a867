/*
 * Converts moments between OLE day numbers, text a client sends, and Firebird timestamps. A small
 * Reader cursor walks the text one digit run or separator at a time. readTime and withOptionalTime
 * build on it, and parseDateTimeText tries the year-first form, then the day-first form, then a
 * bare time, each with a fresh Reader over the trimmed text. The OLE conversions split the double
 * into whole days and a fraction rounded to milliseconds, using the same millisecond count per day
 * in both directions.
 */
#include "providers/date_text.h"

#include <cmath>
#include <cstdint>

namespace brevant::providers {
namespace {

constexpr std::int64_t kMillisecondsPerDay = 86'400'000;

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // `min`..`max` digits; `length` tells how many there were.
  std::optional<unsigned> number(std::size_t min, std::size_t max, std::size_t* digits = nullptr) {
    std::size_t length = 0;
    unsigned value = 0;
    // Stops at `max` digits, at the end of the text or at a non-digit, so with max 2 the text
    // "123" yields 12 and leaves the '3' for the next read.
    while (length < max && at_ + length < text_.size() && text_[at_ + length] >= '0' && text_[at_ + length] <= '9') {
      value = value * 10 + static_cast<unsigned>(text_[at_ + length] - '0');
      ++length;
    }
    // On too few digits the cursor stays where it was, so the caller may still try other
    // characters at the same place.
    if (length < min) return std::nullopt;
    at_ += length;
    if (digits) *digits = length;
    return value;
  }
  bool skip(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool done() const { return at_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// "HH:MM[:SS[.ffff]]" up to the end of the text.
std::optional<firebird::Time> readTime(Reader& in) {
  const auto hours = in.number(1, 2);
  if (!hours || !in.skip(':')) return std::nullopt;
  const auto minutes = in.number(2, 2);
  if (!minutes) return std::nullopt;
  unsigned seconds = 0;
  unsigned fractions = 0;
  if (in.skip(':')) {
    const auto s = in.number(2, 2);
    if (!s) return std::nullopt;
    seconds = *s;
    if (in.skip('.') || in.skip(',')) {
      std::size_t digits = 0;
      const auto fraction = in.number(1, 4, &digits);  // down to Firebird's ten-thousandths
      if (!fraction) return std::nullopt;
      fractions = *fraction;
      // Pads the fraction to four digits: ".25" reads 25 from two digits and becomes 2500
      // ten-thousandths, a quarter second.
      for (; digits < 4; ++digits) fractions *= 10;
    }
  }
  // Any character left after the time rejects the whole text.
  if (!in.done()) return std::nullopt;
  return firebird::Time::fromParts(*hours, *minutes, seconds, fractions);
}

std::optional<firebird::TimeStamp> withOptionalTime(std::optional<firebird::Date> date, Reader& in) {
  if (!date) return std::nullopt;
  // A date with nothing after it becomes midnight of that day.
  if (in.done()) return firebird::TimeStamp{*date, {}};
  // Exactly one ' ' or 'T' must follow the date, and further spaces are then skipped, so
  // "2024-03-05   14:30" still parses.
  if (!in.skip(' ') && !in.skip('T')) return std::nullopt;
  while (in.skip(' ')) {
  }
  const auto time = readTime(in);
  if (!time) return std::nullopt;
  return firebird::TimeStamp{*date, *time};
}

}  // namespace

firebird::TimeStamp timeStampFromOleDate(double oleDate) {
  double whole = std::trunc(oleDate);
  // The fraction is taken unsigned, so -1.25 gives whole day -1 at 06:00, which matches the
  // header's rule for negative dates.
  auto milliseconds = static_cast<std::int64_t>(std::llround(std::fabs(oleDate - whole) * kMillisecondsPerDay));
  // Rounding can reach a full day (0.9999999999 rounds to 86,400,000 ms), so that case is carried
  // into the whole days as time 0.
  if (milliseconds >= kMillisecondsPerDay) {
    milliseconds -= kMillisecondsPerDay;
    whole += 1;
  }
  const auto date = firebird::Date::fromDelphiDays(static_cast<std::int32_t>(whole));
  // Firebird's Time counts ten-thousandths of a second, hence milliseconds times ten.
  return {date, firebird::Time{static_cast<std::uint32_t>(milliseconds * 10)}};
}

double oleDateOf(const firebird::TimeStamp& stamp) {
  const double days = stamp.date.delphiDays();
  const double fraction = static_cast<double>(stamp.time.fractions) / (static_cast<double>(kMillisecondsPerDay) * 10.0);
  // Mirrors timeStampFromOleDate: for a negative day the fraction is subtracted, so day -1 at
  // 06:00 gives -1.25 again.
  return days >= 0 ? days + fraction : days - fraction;
}

std::optional<firebird::TimeStamp> parseDateTimeText(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  {
    Reader in(text);
    // A year needs exactly four digits followed by '-'. Once that matches, any later failure
    // returns empty rather than trying the other forms. "05/03/2024" fails here at two digits and
    // falls through.
    const auto year = in.number(4, 4);
    if (year && in.skip('-')) {
      const auto month = in.number(1, 2);
      if (!month || !in.skip('-')) return std::nullopt;
      const auto day = in.number(1, 2);
      if (!day) return std::nullopt;
      return withOptionalTime(firebird::Date::fromCivil(static_cast<int>(*year), *month, *day), in);
    }
  }
  {
    Reader in(text);
    const auto day = in.number(1, 2);
    if (day && in.skip('/')) {
      const auto month = in.number(1, 2);
      if (!month || !in.skip('/')) return std::nullopt;
      const auto year = in.number(4, 4);
      if (!year) return std::nullopt;
      return withOptionalTime(firebird::Date::fromCivil(static_cast<int>(*year), *month, *day), in);
    }
  }
  Reader in(text);
  const auto time = readTime(in);
  if (!time) return std::nullopt;
  // A time alone is placed on Delphi day 0.
  return firebird::TimeStamp{firebird::Date::fromDelphiDays(0), *time};
}

}  // namespace brevant::providers
