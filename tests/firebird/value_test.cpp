// Dates, times and exact decimals in Firebird's encoding and their conversions.

#include <gtest/gtest.h>

#include <limits>

#include "firebird/value.h"

namespace brevant::firebird {
namespace {

// Each pair is checked both ways: fromCivil must give the day count, and civil() on that count
// must give the date back. Day 0 is 1858-11-17, so 2000-01-01 is day 51544. delphiDays counts from
// 1899-12-30, which is day 15018, so the same date gives 51544 − 15018 = 36526.
TEST(DateTest, ConvertsBetweenCalendarAndFirebirdDays) {
  struct Case {
    CivilDate civil;
    std::int32_t days;
  };
  const Case cases[] = {
      {{1858, 11, 17}, 0},       {{1899, 12, 30}, 15018},   {{1970, 1, 1}, 40587},  {{2000, 1, 1}, 51544},
      {{2024, 2, 29}, 60369},    {{1, 1, 1}, -678575},      {{9999, 12, 31}, 2973483},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    const auto date = Date::fromCivil(c.civil.year, c.civil.month, c.civil.day);
    ASSERT_TRUE(date);
    EXPECT_EQ(date->days, c.days);
    EXPECT_EQ(Date{c.days}.civil(), c.civil);
  }
  EXPECT_EQ(Date::fromCivil(2000, 1, 1)->delphiDays(), 36526);  // TDateTime of 2000-01-01
  EXPECT_EQ(Date::fromDelphiDays(36526), Date::fromCivil(2000, 1, 1));
}

// fromCivil returns an empty result instead of rolling over: 29 February of a non-leap year, month
// 13, 31 April and day 0 are all refused.
TEST(DateTest, RejectsDaysThatDoNotExist) {
  EXPECT_FALSE(Date::fromCivil(2023, 2, 29));
  EXPECT_FALSE(Date::fromCivil(2024, 13, 1));
  EXPECT_FALSE(Date::fromCivil(2024, 4, 31));
  EXPECT_FALSE(Date::fromCivil(2024, 1, 0));
}

// fractions counts ten-thousandths of a second since midnight. 23:59:58 is 86398 seconds, times
// 10000 gives 863980000, and adding 1234 gives 863981234. Each part is range-checked, the last one
// against 10000.
TEST(TimeTest, ConvertsBetweenPartsAndFractions) {
  const auto time = Time::fromParts(23, 59, 58, 1234);
  ASSERT_TRUE(time);
  EXPECT_EQ(time->fractions, 863981234u);
  EXPECT_EQ(time->hours(), 23u);
  EXPECT_EQ(time->minutes(), 59u);
  EXPECT_EQ(time->seconds(), 58u);
  EXPECT_EQ(time->subSecond(), 1234u);
  EXPECT_EQ(Time::fromParts(0, 0, 0)->fractions, 0u);
  EXPECT_FALSE(Time::fromParts(24, 0, 0));
  EXPECT_FALSE(Time::fromParts(0, 60, 0));
  EXPECT_FALSE(Time::fromParts(0, 0, 60));
  EXPECT_FALSE(Time::fromParts(0, 0, 0, 10000));
}

// toString places the point scale digits from the right and pads with zeros, so −5 at scale 2 is
// -0.05. Parsing that text must give an equal Bcd. The int64 minimum is included because its
// magnitude has no positive int64.
TEST(BcdTest, WritesScaledIntegersExactly) {
  struct Case {
    std::int64_t unscaled;
    unsigned scale;
    const char* text;
  };
  const Case cases[] = {
      {12345, 2, "123.45"},
      {-5, 2, "-0.05"},
      {0, 2, "0.00"},
      {7, 0, "7"},
      {999999999999999999, 2, "9999999999999999.99"},
      {std::numeric_limits<std::int64_t>::min(), 0, "-9223372036854775808"},
      {std::numeric_limits<std::int64_t>::min(), 4, "-922337203685477.5808"},
      {std::numeric_limits<std::int64_t>::max(), 18, "9.223372036854775807"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Bcd bcd = Bcd::fromScaledInteger(c.unscaled, c.scale);
    EXPECT_EQ(bcd.toString(), c.text);
    EXPECT_EQ(Bcd::parse(c.text), bcd);
  }
}

TEST(BcdTest, ParsesPlainDecimalText) {
  struct Case {
    const char* text;
    std::optional<Bcd> expected;
  };
  const Case cases[] = {
      {"-12.50", Bcd{true, "1250", 2}},
      {"+3", Bcd{false, "3", 0}},
      {".5", Bcd{false, "5", 1}},
      {"7.", Bcd{false, "7", 0}},
      {"-0.00", Bcd{false, "0", 2}},
      {"00012.3400", Bcd{false, "123400", 4}},
      {"12345678901234567890123456789012.5", Bcd{false, "123456789012345678901234567890125", 1}},
      {"", std::nullopt},
      {"-", std::nullopt},
      {".", std::nullopt},
      {"1e5", std::nullopt},
      {" 1", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1,5", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Bcd::parse(c.text), c.expected);
  }
  EXPECT_EQ(Bcd::parse("-0.05")->toString(), "-0.05");
  EXPECT_EQ(Bcd::parse(".5")->toString(), "0.5");
}

}  // namespace
}  // namespace brevant::firebird
