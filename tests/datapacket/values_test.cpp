// Calendar and decimal conversions the packet values rely on.

#include "datapacket/values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "datapacket/data_packet_error.h"

namespace brevant::datapacket {
namespace {

// Day 1 is 0001-01-01, so 1899-12-30 is day 693594. Each case is checked in both directions,
// including the leap day 2000-02-29.
TEST(CalendarDays, MatchTheDayNumbersDelphiWrites) {
  struct Case {
    CivilDate civil;
    std::int32_t day;
  };
  const Case cases[] = {
      {{1, 1, 1}, 1},          {{1899, 12, 30}, 693594},  // Delphi's TDateTime zero
      {{1996, 6, 15}, 728825},                            // events.cds
      {{2000, 2, 29}, 730179}, {{2024, 12, 31}, 739251}, {{9999, 12, 31}, 3652059},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day);
    EXPECT_EQ(dateFromCivil(c.civil).day, c.day);
    EXPECT_EQ(civilFromDate(Date{c.day}), c.civil);
  }
}

TEST(CalendarDays, DateTimeSplitsIntoDayAndMilliseconds) {
  // customer.cds: 62927370303000 is 1995-02-02 01:05:03.
  const DateAndTime parts = splitDateTime(DateTime{62927370303000.0});
  EXPECT_EQ(civilFromDate(parts.date), (CivilDate{1995, 2, 2}));
  EXPECT_EQ(parts.time.milliseconds, (1 * 3600 + 5 * 60 + 3) * 1000);
  EXPECT_EQ(makeDateTime(parts.date, parts.time).milliseconds, 62927370303000.0);
}

TEST(CalendarDays, DateTimesBeyondTheCalendarAreRefused) {
  // A client's packet may carry any double; only day numbers that fit Date split.
  for (const double milliseconds : {std::nan(""), std::numeric_limits<double>::infinity(), -1e300, 8.77e29,
                                    86400000.0 * 2147483648.0}) {
    EXPECT_THROW(splitDateTime(DateTime{milliseconds}), DataPacketError) << milliseconds;
  }
  EXPECT_EQ(splitDateTime(DateTime{86400000.0 * 2147483647.0}).date.day, 2147483647);
}

// Precision counts every digit, including a lone 0 before the point. For example, "0.05" has
// precision 3 and "-12.50" has precision 4.
TEST(BcdValues, KeepEveryDigitAndTheScale) {
  struct Case {
    std::int64_t unscaled;
    unsigned scale;
    const char* text;
    unsigned precision;
  };
  const Case cases[] = {
      {-1250, 2, "-12.50", 4},
      {5, 2, "0.05", 3},
      {0, 2, "0.00", 3},
      {7, 0, "7", 1},
      {123456789012345678, 4, "12345678901234.5678", 18},
      {std::numeric_limits<std::int64_t>::min(), 0, "-9223372036854775808", 19},
      {std::numeric_limits<std::int64_t>::max(), 18, "9.223372036854775807", 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Bcd fromInteger = Bcd::fromScaled(c.unscaled, c.scale);
    EXPECT_EQ(fromInteger, Bcd::parse(c.text));
    EXPECT_EQ(fromInteger.toString(), c.text);
    EXPECT_EQ(fromInteger.precision(), c.precision);
    EXPECT_EQ(fromInteger.scale(), c.scale);
    // Scaling back to the value's own scale must return the original integer unchanged.
    EXPECT_EQ(fromInteger.toScaled(c.scale), c.unscaled);
  }
}

TEST(BcdValues, LayoutIsPrecisionSignScaleThenPackedDigits) {
  const Bcd value = Bcd::parse("-12.50");
  const auto& b = value.bytes();
  EXPECT_EQ(b[0], 4);     // digits
  // The sign bit 0x80 plus 2 places gives 0x82. The following bytes hold two digits each: 1 2,
  // then 5 0.
  EXPECT_EQ(b[1], 0x82);  // negative, two places
  EXPECT_EQ(b[2], 0x12);
  EXPECT_EQ(b[3], 0x50);
  // Every byte after the digits, up to kSize, is zero.
  for (std::size_t i = 4; i < Bcd::kSize; ++i) EXPECT_EQ(b[i], 0);
}

TEST(BcdValues, ScalingChecksWhatWouldBeLost) {
  const Bcd value = Bcd::parse("12.345");
  // Raising the scale appends zeros: 12.345 at scale 5 becomes 1234500. Lowering the scale works
  // only when the dropped digits are zero, as "12.300" at scale 1 becomes 123.
  EXPECT_EQ(value.toScaled(3), 12345);
  EXPECT_EQ(value.toScaled(5), 1234500);
  EXPECT_EQ(value.toScaled(2), std::nullopt);  // would drop the 5
  EXPECT_EQ(Bcd::parse("12.300").toScaled(1), 123);
  // Both values exceed int64 once scaled, so neither can be returned.
  EXPECT_EQ(Bcd::parse("9223372036854775808").toScaled(0), std::nullopt);
  EXPECT_EQ(Bcd::parse("922337203685477580.8").toScaled(2), std::nullopt);
  // A negative zero prints without its sign, and leading zeros are stripped.
  EXPECT_EQ(Bcd::parse("-0").toString(), "0");
  EXPECT_EQ(Bcd::parse("007.10").toString(), "7.10");
}

TEST(BcdValues, RefusesWhatIsNotADecimalOrTooLong) {
  for (const char* text : {"", "-", ".", "1e5", "1,5", "12a", " 1", "123456789012345678901234567890123"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(Bcd::parse(text), DataPacketError);
  }
  // 32 digits is the longest accepted value; the 33-digit string above is refused, as is a scale
  // of 33.
  EXPECT_NO_THROW(Bcd::parse("12345678901234567890123456789012"));
  EXPECT_NO_THROW(Bcd::parse(".5"));
  EXPECT_THROW(Bcd::fromScaled(1, 33), DataPacketError);
}

TEST(BcdValues, InvalidBytesFromAPacketAreRecognised) {
  std::array<std::uint8_t, Bcd::kSize> bytes{};
  bytes[0] = 2;
  // Nibble A is not a decimal digit, so the value is invalid, toString throws and toScaled gives
  // nullopt.
  bytes[2] = 0x1A;  // nibble A is no digit
  EXPECT_FALSE(Bcd(bytes).valid());
  EXPECT_THROW(Bcd(bytes).toString(), DataPacketError);
  EXPECT_EQ(Bcd(bytes).toScaled(0), std::nullopt);
  bytes[2] = 0x12;
  // A scale of 3 with only 2 digits is invalid.
  bytes[1] = 3;  // more places than digits
  EXPECT_FALSE(Bcd(bytes).valid());
  // A precision of 33 exceeds the 32-digit limit.
  bytes[0] = 33;
  bytes[1] = 0;
  EXPECT_FALSE(Bcd(bytes).valid());
}

}  // namespace
}  // namespace brevant::datapacket
