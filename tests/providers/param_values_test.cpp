// Parameter values between what a client sends and what the database is given, and Delphi's rule for when
// a client's parameter list counts as a change.

#include <gtest/gtest.h>

#include "../firebird/value_printers.h"
#include "providers/date_text.h"
#include "providers/param_values.h"
#include "providers/provider_operations.h"

namespace brevant::providers {
namespace {

using datasnap::Variant;

// Builds a client parameter named P whose data type is the FieldType stored as its integer value.
ClientParam param(FieldType type, Variant value) {
  ClientParam p;
  p.name = u"P";
  p.dataType = static_cast<std::int32_t>(type);
  p.value = std::move(value);
  return p;
}

// Date::fromCivil and Time::fromParts both return values that are dereferenced; the milliseconds
// are passed as ms * 10, so 500 ms becomes 5000.
firebird::TimeStamp stamp(int y, unsigned mo, unsigned d, unsigned h = 0, unsigned mi = 0, unsigned s = 0,
                          unsigned ms = 0) {
  return {*firebird::Date::fromCivil(y, mo, d), *firebird::Time::fromParts(h, mi, s, ms * 10)};
}

// Null and unassigned values both become a database null. Currency 125000 becomes 12.5000, four
// decimal places. An OLE date keeps only its day for a Date parameter, so 45000.75 gives
// 2023-03-15. Dates in text are read day first, as 05/03/2024 gives 5 March. Text is converted to
// the ANSI code page, and a character outside it becomes "?".
TEST(ParamValuesTest, ConvertsClientValuesToTheParameterType) {
  struct Case {
    const char* what;
    ClientParam param;
    firebird::Value expected;
  };
  const Case cases[] = {
      {"null", param(FieldType::Integer, Variant::null()), firebird::Null{}},
      {"unassigned", param(FieldType::Date, Variant()), firebird::Null{}},
      {"integer", param(FieldType::Integer, Variant::integer(42)), std::int32_t{42}},
      {"integer from text", param(FieldType::Integer, Variant::oleStr(u"-7")), std::int32_t{-7}},
      {"integer from a double", param(FieldType::Integer, Variant::real(2.0)), std::int32_t{2}},
      {"largeint", param(FieldType::Largeint, Variant::int64(1LL << 40)), std::int64_t{1LL << 40}},
      {"float", param(FieldType::Float, Variant::real(1.5)), 1.5},
      {"float from Brazilian text", param(FieldType::Float, Variant::oleStr(u"1,25")), 1.25},
      {"FMTBcd from text", param(FieldType::FmtBcd, Variant::oleStr(u"12.50")), *firebird::Bcd::parse("12.50")},
      {"FMTBcd from currency", param(FieldType::FmtBcd, Variant::currency(125000)), *firebird::Bcd::parse("12.5000")},
      {"date from an OLE date", param(FieldType::Date, Variant::date(45000.75)), stamp(2023, 3, 15).date},
      {"timestamp from an OLE date", param(FieldType::TimeStamp, Variant::date(45000.5)), stamp(2023, 3, 15, 12)},
      {"timestamp before 1899", param(FieldType::TimeStamp, Variant::date(-1.25)), stamp(1899, 12, 29, 6)},
      {"timestamp from ISO text", param(FieldType::TimeStamp, Variant::oleStr(u"2024-02-29 23:59:58.5")),
       stamp(2024, 2, 29, 23, 59, 58, 500)},
      {"timestamp as a Brazilian client formats it", param(FieldType::TimeStamp, Variant::oleStr(u"05/03/2024 14:30:15")),
       stamp(2024, 3, 5, 14, 30, 15)},
      {"date from Brazilian text", param(FieldType::Date, Variant::oleStr(u"31/12/2023")), stamp(2023, 12, 31).date},
      {"text in the ANSI code page", param(FieldType::String, Variant::oleStr(u"Jo\u00e3o \u20ac")),
       std::string("Jo\xe3o \x80")},
      {"text a code page lacks", param(FieldType::WideString, Variant::oleStr(u"\u4e2d")), std::string("?")},
      {"text from a number", param(FieldType::String, Variant::integer(12)), std::string("12")},
      {"boolean", param(FieldType::Boolean, Variant::boolean(true)), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(databaseValue(c.param, false), c.expected);
  }
}

// An impossible date, a word, trailing letters and an exponent form all fail with EConvertError
// rather than a partial value.
TEST(ParamValuesTest, UnreadableValuesFailWithConvertErrors) {
  const ClientParam bad[] = {
      param(FieldType::TimeStamp, Variant::oleStr(u"31/02/2024")),
      param(FieldType::Date, Variant::oleStr(u"yesterday")),
      param(FieldType::Integer, Variant::oleStr(u"12a")),
      param(FieldType::FmtBcd, Variant::oleStr(u"1e5")),
  };
  for (const ClientParam& p : bad) {
    SCOPED_TRACE(std::to_string(p.dataType));
    try {
      databaseValue(p, false);
      ADD_FAILURE() << "converted";
    } catch (const ProviderError& error) {
      EXPECT_EQ(error.className(), "EConvertError");
    }
  }
  // A parameter of unknown type cannot be converted and fails with a message naming it.
  try {
    databaseValue(param(FieldType::Unknown, Variant::integer(1)), false);
    ADD_FAILURE() << "converted";
  } catch (const ProviderError& error) {
    EXPECT_EQ(std::string(error.what()), "No value for parameter 'P'");
  }
}

TEST(ParamValuesTest, OleDatesRoundTripToTheMillisecond) {
  for (const double ole : {0.0, 45000.999988425926, -693593.0, 2958465.5, -1.75}) {
    SCOPED_TRACE(ole);
    // A tolerance of 1e-8 of a day is under a millisecond.
    EXPECT_NEAR(oleDateOf(timeStampFromOleDate(ole)), ole, 1e-8);
  }
  // Rounding up to midnight moves to the next day.
  EXPECT_EQ(timeStampFromOleDate(1.99999999999), stamp(1900, 1, 1));
}

// A parameter without a type takes one from its value: a date gives DateTime, text gives
// WideString, and a null leaves the type at 0.
TEST(ParamValuesTest, AValueGivenToAnUntypedParameterTypesIt) {
  ClientParam untyped;
  untyped.name = u"X";
  untyped.value = Variant::date(45000.0);
  EXPECT_EQ(typedParams({untyped}).at(0).dataType, static_cast<std::int32_t>(FieldType::DateTime));
  untyped.value = Variant::oleStr(u"a");
  EXPECT_EQ(typedParams({untyped}).at(0).dataType, static_cast<std::int32_t>(FieldType::WideString));
  untyped.value = Variant::null();
  EXPECT_EQ(typedParams({untyped}).at(0).dataType, 0);
}

// Names compare with case, and the value's variant type counts too: smallInt 1 differs from
// integer 1. Size is ignored. Lists of different lengths differ, and two empty lists are the same.
TEST(ParamValuesTest, ParameterListsDifferByNameTypeDirectionAndValue) {
  const std::vector<ClientParam> base = {param(FieldType::Integer, Variant::integer(1))};
  auto changed = [&](auto change) {
    std::vector<ClientParam> other = base;
    change(other[0]);
    return !sameParams(base, other);
  };
  EXPECT_TRUE(sameParams(base, base));
  EXPECT_TRUE(changed([](ClientParam& p) { p.name = u"p"; }));
  EXPECT_TRUE(changed([](ClientParam& p) { p.dataType = 2; }));
  EXPECT_TRUE(changed([](ClientParam& p) { p.paramType = 2; }));
  EXPECT_TRUE(changed([](ClientParam& p) { p.value = Variant::integer(2); }));
  EXPECT_TRUE(changed([](ClientParam& p) { p.value = Variant::smallInt(1); }));
  EXPECT_TRUE(changed([](ClientParam& p) { p.value = Variant::null(); }));
  EXPECT_FALSE(changed([](ClientParam& p) { p.size = 9; }));
  EXPECT_FALSE(sameParams(base, {}));
  EXPECT_TRUE(sameParams({}, {}));
}

}  // namespace
}  // namespace brevant::providers
