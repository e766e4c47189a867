/*
 * Tests the row codec from both ends: RowWriter turns typed field values into row bytes, and
 * decodeRow reads them back against a list of DbxType, one per field in order. Each value kind is
 * written and decoded, odd forms a peer may send are accepted, and broken rows fail with an error
 * kind and SkipMessage recovery. The writer keeps a per-row byte budget: a value too large is cut
 * to inlineLimit bytes inline, the rest is held back as an OutgoingBlob to be drained chunk by
 * chunk, and decodeRow marks that field incomplete.
 */
#include "datasnap/wire/row_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "wire_test_support.h"

namespace brevant::datasnap {
namespace {

using testing::fromHex;

// One value with its type and expected encoding; the same case drives the write and the decode.
struct FieldCase {
  const char* what;
  DbxType type;
  FieldValue value;
  const char* hex;
};

TEST(RowCodec, EveryFieldKindBothWays) {
  // Integers take as many bytes as the value needs, so 255 and 256 differ in length; strings keep
  // one byte per character until a character at or above U+00FF appears, then switch to UTF-16; a
  // non-empty byte stream takes the big form even at five bytes.
  const FieldCase cases[] = {
      {"null of any type", DbxType::WideString, NullValue{}, "c0"},
      {"zero", DbxType::Int32, std::int64_t{0}, "60"},
      {"one", DbxType::Int32, std::int64_t{1}, "61 01"},
      {"minus one", DbxType::Int32, std::int64_t{-1}, "21 01"},
      {"255", DbxType::Int16, std::int64_t{255}, "61 ff"},
      {"256", DbxType::Int16, std::int64_t{256}, "62 01 00"},
      {"371 (captured)", DbxType::Int32, std::int64_t{371}, "62 01 73"},
      {"int32 max", DbxType::Int32, std::int64_t{2147483647}, "64 7f ff ff ff"},
      {"int32 min", DbxType::Int32, std::int64_t{-2147483648LL}, "24 80 00 00 00"},
      {"int64 max", DbxType::Int64, std::int64_t{INT64_MAX}, "68 7f ff ff ff ff ff ff ff"},
      {"int64 min", DbxType::Int64, std::int64_t{INT64_MIN}, "28 80 00 00 00 00 00 00 00"},
      {"size -1 (captured)", DbxType::Int64, std::int64_t{-1}, "21 01"},
      {"uint32 max", DbxType::UInt32, std::int64_t{4294967295LL}, "64 ff ff ff ff"},
      {"int8", DbxType::Int8, std::int64_t{-128}, "21 80"},
      {"table handle", DbxType::Table, std::int64_t{0}, "60"},
      {"true", DbxType::Boolean, true, "60"},
      {"false", DbxType::Boolean, false, "20"},
      {"double 1.0", DbxType::Double, 1.0, "62 3f f0"},
      {"double -2.5", DbxType::Double, -2.5, "22 c0 04"},
      {"double 0", DbxType::Double, 0.0, "60"},
      {"double 0.1", DbxType::Double, 0.1, "68 3f b9 99 99 99 99 99 9a"},
      {"single 1.0", DbxType::Single, 1.0, "62 3f 80"},
      {"single -0.5", DbxType::Single, -0.5, "21 bf"},
      {"empty string", DbxType::WideString, std::u16string(), "20"},
      {"abc", DbxType::WideString, std::u16string(u"abc"), "23 61 62 63"},
      {"accents stay Latin-1", DbxType::WideString, std::u16string(u"a\u00e7\u00e3o"), "24 61 e7 e3 6f"},
      {"euro switches to UTF-16", DbxType::WideString, std::u16string(u"a\u20ac"), "24 61 ff 20 ac"},
      {"y-diaeresis switches too", DbxType::WideString, std::u16string(u"\u00ffa"), "25 ff 00 ff 00 61"},
      {"non-BMP as a surrogate pair", DbxType::WideString, std::u16string(u"\U0001F600"), "25 ff d8 3d de 00"},
      {"ansi string", DbxType::AnsiString, std::u16string(u"Linux64"), "27 4c 69 6e 75 78 36 34"},
      {"bcd as text", DbxType::Bcd, std::u16string(u"12.50"), "25 31 32 2e 35 30"},
      {"currency as text", DbxType::Currency, std::u16string(u"-0.01"), "25 2d 30 2e 30 31"},
      {"empty stream", DbxType::BinaryBlob, Bytes{}, "20"},
      {"short stream still big", DbxType::BinaryBlob, Bytes{2, 0, 0, 0, 0}, "10 00 05 02 00 00 00 00"},
      {"variant stream", DbxType::Variant, Bytes{2, 3, 0, 0, 0, 5, 0, 0, 0}, "10 00 09 02 03 00 00 00 05 00 00 00"},
      {"date", DbxType::Date, DbxDate{2024, 1, 31}, "63 0f d0 3f"},
      {"time", DbxType::Time, TimeOfDay{45296789}, "64 02 b3 2c 95"},
      {"time stamp, whole seconds", DbxType::TimeStamp, DbxTimeStamp{1706702400000}, "27 66 01 8d 5f 63 ea 00"},
      {"time stamp with milliseconds", DbxType::DateTime, DbxTimeStamp{1706702400500},
       "2b 66 01 8d 5f 63 ea 00 1d cd 65 00"},
      {"time stamp before 1970", DbxType::TimeStamp, DbxTimeStamp{-1500}, "27 22 07 d0 1d cd 65 00"},
      {"json", DbxType::JsonValue, JsonText{R"({"a":1})"}, "40 00 00 00 07 7b 22 61 22 3a 31 7d"},
      {"callback", DbxType::Callback, CallbackPlaceholder{}, "02"},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.what);
    RowWriter writer;
    writer.write(c.type, c.value);
    // Both sides go through toHex so the spacing in the table does not matter and a mismatch
    // prints as hex.
    EXPECT_EQ(testing::toHex(writer.bytes()), testing::toHex(fromHex(c.hex)));
    const Bytes bytes = fromHex(c.hex);
    const DbxType types[] = {c.type};
    // Each case is decoded as a one-field row, and a complete value must not be marked incomplete.
    const auto decoded = decodeRow(bytes, types);
    ASSERT_TRUE(decoded.ok()) << decoded.error().detail;
    EXPECT_FALSE((*decoded)[0].incomplete);
    EXPECT_EQ((*decoded)[0].value, c.value);
  }
}

// Forty-two characters take the big form with a three-byte header, 3 + 42 = 45 bytes, while 31
// characters still fit the one-byte tiny header; the second write lands at offset 45 because the
// writer appends.
TEST(RowCodec, FortyTwoCharacterStringTakesTheBigForm) {
  RowWriter writer;
  writer.writeString(std::u16string(42, u'/'));
  EXPECT_EQ(writer.bytes().size(), 45u);
  EXPECT_EQ(testing::toHex(std::span(writer.bytes()).first(3)), "10 00 2a");
  writer.writeString(std::u16string(31, u'a'));
  EXPECT_EQ(writer.bytes()[45], 0x3f);  // 31 characters still fit the tiny form
}

TEST(RowCodec, RowsOfSeveralFieldsAndOddFormsReadFromPeers) {
  // The 13.1 capture's VerifyPlatform reply row.
  const Bytes row = testing::concat({fromHex("c0 27"), testing::bytesOf("Linux64"), fromHex("62 01 73 61 6a 10 00 2a"),
                                     testing::bytesOf("/home/usr/.PAServer/13.1-scratch/usr-host/"), fromHex("60")});
  // One type per field in field order; decodeRow reads the row against exactly this list.
  const DbxType types[] = {DbxType::WideString, DbxType::WideString, DbxType::Int32,
                           DbxType::Int32,      DbxType::WideString, DbxType::Boolean};
  const auto fields = decodeRow(row, types);
  ASSERT_TRUE(fields.ok()) << fields.error().detail;
  EXPECT_EQ((*fields)[4].value, FieldValue(std::u16string(u"/home/usr/.PAServer/13.1-scratch/usr-host/")));

  // Forms our writer never uses but a peer may: an old NUL-terminated string, "-0", a double padded less.
  const DbxType stringType[] = {DbxType::WideString};
  EXPECT_EQ((*decodeRow(fromHex("00 61 62 00"), stringType))[0].value, FieldValue(std::u16string(u"ab")));
  const DbxType intType[] = {DbxType::Int32};
  EXPECT_EQ((*decodeRow(fromHex("20"), intType))[0].value, FieldValue(std::int64_t{0}));
  const DbxType doubleType[] = {DbxType::Double};
  // An eight-byte double is read even though the writer drops its trailing zero bytes, as the 1.0
  // case above shows.
  EXPECT_EQ((*decodeRow(fromHex("68 3f f0 00 00 00 00 00 00"), doubleType))[0].value, FieldValue(1.0));
}

// Every bad row fails with SkipMessage. Lengths past the end, an odd byte count in UTF-16, an old
// string with no terminating zero, bytes after the last field and a row with no bytes for its one
// field are MalformedRow; a value whose size the type cannot hold is ValueOutOfRange; a form the
// type does not accept is TypeMismatch.
TEST(RowCodec, BadRowsFailWithoutReadingPastTheEnd) {
  struct Case {
    const char* what;
    const char* hex;
    DbxType type;
    WireErrorKind kind;
  };
  const Case cases[] = {
      {"int32 overflow", "65 01 00 00 00 00", DbxType::Int32, WireErrorKind::ValueOutOfRange},
      {"uint8 negative", "21 01", DbxType::UInt8, WireErrorKind::ValueOutOfRange},
      {"integer of 9 bytes", "69 01 00 00 00 00 00 00 00 00", DbxType::Int64, WireErrorKind::ValueOutOfRange},
      {"int64 beyond range", "68 80 00 00 00 00 00 00 00", DbxType::Int64, WireErrorKind::ValueOutOfRange},
      {"boolean with payload", "61 01", DbxType::Boolean, WireErrorKind::TypeMismatch},
      {"string for an integer", "10 00 01 41", DbxType::Int32, WireErrorKind::TypeMismatch},
      {"integer for a string", "02", DbxType::WideString, WireErrorKind::TypeMismatch},
      {"json without its header", "23 61 62 63", DbxType::JsonValue, WireErrorKind::TypeMismatch},
      {"callback that is not 02", "60", DbxType::Callback, WireErrorKind::TypeMismatch},
      {"unsupported type", "60", DbxType::Adt, WireErrorKind::TypeMismatch},
      {"double of 9 bytes", "69 00 00 00 00 00 00 00 00 00", DbxType::Double, WireErrorKind::ValueOutOfRange},
      {"tiny field cut short", "25 61 62", DbxType::WideString, WireErrorKind::MalformedRow},
      {"big field cut short", "10 ff ff 61", DbxType::BinaryBlob, WireErrorKind::MalformedRow},
      {"big header cut short", "10 00", DbxType::BinaryBlob, WireErrorKind::MalformedRow},
      {"json length beyond the row", "40 ff ff ff ff 7b", DbxType::JsonValue, WireErrorKind::MalformedRow},
      {"odd UTF-16 part", "24 61 ff 20 ac 00", DbxType::WideString, WireErrorKind::MalformedRow},
      {"unterminated old string", "00 61 62", DbxType::WideString, WireErrorKind::MalformedRow},
      {"unknown header", "01", DbxType::WideString, WireErrorKind::MalformedRow},
      {"time stamp with a 3-byte fraction", "25 60 01 02 03", DbxType::TimeStamp, WireErrorKind::MalformedRow},
      {"time stamp whose fraction passes the 64-bit range", "2d 68 7f ff ff ff ff ff ff ff ff ff ff ff",
       DbxType::TimeStamp, WireErrorKind::ValueOutOfRange},
      {"time stamp whose whole seconds do not fit", "29 28 80 00 00 00 00 00 00 00", DbxType::DateTime,
       WireErrorKind::ValueOutOfRange},
      {"bytes after the last field", "60 60", DbxType::Int32, WireErrorKind::MalformedRow},
      {"empty row", "", DbxType::Int32, WireErrorKind::MalformedRow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes bytes = fromHex(c.hex);
    const DbxType types[] = {c.type};
    const auto decoded = decodeRow(bytes, types);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error().kind, c.kind) << decoded.error().detail;
    EXPECT_EQ(decoded.error().recovery, Recovery::SkipMessage);
  }
}

// Refused writes throw invalid_argument and leave the row's bytes untouched, so the writer is
// still empty after three refusals.
TEST(RowCodec, WriterRefusesValuesThatDoNotSuitTheType) {
  RowWriter writer;
  EXPECT_THROW(writer.write(DbxType::Int32, std::u16string(u"1")), std::invalid_argument);
  EXPECT_THROW(writer.write(DbxType::Cursor, std::int64_t{1}), std::invalid_argument);
  EXPECT_THROW(writer.write(DbxType::TimeStamp, DbxTimeStamp{std::numeric_limits<std::int64_t>::min()}),
               std::invalid_argument);
  EXPECT_TRUE(writer.bytes().empty());
}

// The AS_GetRecords request row of a TClientDataSet Open (33 bytes) and its reply row.
TEST(RowCodec, ProviderRows) {
  // Eight fields in parameter order; the 16-character provider name takes a one-byte header, 17
  // bytes, and the other seven fields take 16, for 33 in all.
  RowWriter request;
  request.writeString(u"DataSetProvider1");
  request.writeInteger(-1);
  request.writeInteger(0);
  request.writeInteger(1);
  request.writeString(u"");
  request.writeNull();
  request.writeBytes(Bytes{2, 0, 0, 0, 0});
  request.writeNull();
  EXPECT_EQ(testing::toHex(request.bytes()),
            testing::toHex(testing::concat({fromHex("30"), testing::bytesOf("DataSetProvider1"),
                                            fromHex("21 01 60 61 01 20 c0 10 00 05 02 00 00 00 00 c0")})));
  EXPECT_EQ(request.bytes().size(), 33u);
}

// A data packet too large for the row: the inline part fills the row to its 30720-byte budget and the
// rest waits for more_blob.
TEST(RowCodec, LargeValueIsSplitAtTheRowBudget) {
  // The stream is the byte 3, the packet size as eight little-endian bytes, then 100000 patterned
  // bytes: 100009 bytes in all.
  Bytes stream{3};
  const std::size_t packetSize = 100000;
  for (int i = 0; i < 8; ++i) stream.push_back(static_cast<std::uint8_t>(packetSize >> (8 * i)));
  for (std::size_t i = 0; i < packetSize; ++i) stream.push_back(static_cast<std::uint8_t>(i % 251));

  RowWriter row;
  row.writeNull();
  row.writeNull();
  row.writeInteger(300);
  row.writeNull();
  row.writeNull();
  row.writeNull();
  row.writeBytes(Bytes{2, 0, 0, 0, 0});
  row.writeBytes(stream);
  // The seven earlier fields use the first 16 bytes and the last field's big header three more,
  // leaving inlineLimit(30720, 16) = 30701 inline bytes, which fills the row to exactly 30720.
  const Bytes& bytes = row.bytes();
  EXPECT_EQ(bytes.size(), 30720u);
  EXPECT_EQ(testing::toHex(std::span(bytes).first(19)),
            "c0 c0 62 01 2c c0 c0 c0 10 00 05 02 00 00 00 00 50 77 ed");
  // The rest, 100009 - 30701 = 69308 bytes, is held back for ordinal 7, the eighth field.
  ASSERT_EQ(row.heldBack().size(), 1u);
  EXPECT_EQ(row.heldBack()[0].ordinal, 7u);
  EXPECT_EQ(row.heldBack()[0].rest.remaining(), stream.size() - 30701);

  const DbxType types[] = {DbxType::WideString, DbxType::Int32,      DbxType::Int32,      DbxType::Int32,
                           DbxType::WideString, DbxType::BinaryBlob, DbxType::BinaryBlob, DbxType::Variant};
  // Decoding the cut row marks the last field incomplete and returns its inline bytes as
  // firstPart.
  const auto fields = decodeRow(bytes, types);
  ASSERT_TRUE(fields.ok()) << fields.error().detail;
  EXPECT_TRUE((*fields)[7].incomplete);
  EXPECT_EQ((*fields)[7].firstPart, Bytes(stream.begin(), stream.begin() + 30701));

  // A value handed over instead of copied makes the same row and the same rest.
  RowWriter moved;
  for (const auto& [type, value] : std::initializer_list<std::pair<DbxType, FieldValue>>{
           {DbxType::WideString, NullValue{}}, {DbxType::Int32, NullValue{}}, {DbxType::Int32, std::int64_t{300}},
           {DbxType::Int32, NullValue{}}, {DbxType::WideString, NullValue{}}, {DbxType::BinaryBlob, NullValue{}},
           {DbxType::BinaryBlob, Bytes{2, 0, 0, 0, 0}}}) {
    moved.write(type, FieldValue(value));
  }
  moved.write(DbxType::Variant, FieldValue(Bytes(stream)));
  EXPECT_EQ(moved.bytes(), bytes);
  ASSERT_EQ(moved.heldBack().size(), 1u);
  EXPECT_EQ(moved.heldBack()[0].ordinal, 7u);
  // Draining the held-back blob chunk by chunk until finished must rebuild exactly the bytes after
  // the inline part.
  Bytes rest;
  for (OutgoingBlob& blob = moved.heldBack()[0].rest; !blob.finished();) {
    const BlobChunk chunk = blob.nextChunk();
    rest.insert(rest.end(), chunk.bytes.begin(), chunk.bytes.end());
  }
  EXPECT_EQ(rest, Bytes(stream.begin() + 30701, stream.end()));
}

TEST(RowCodec, InlineRoomNeverBelowAKilobyteNorAboveTheBigFieldLimit) {
  // inlineLimit(budget, used) leaves room for the three-byte big header: 30720 - 0 - 3 = 30717 and
  // 30720 - 16 - 3 = 30701. When less is left it still gives 1024, and with a large budget it
  // stops at 65535, the most a big field's length can hold.
  EXPECT_EQ(inlineLimit(30720, 0), 30717u);
  EXPECT_EQ(inlineLimit(30720, 16), 30701u);
  EXPECT_EQ(inlineLimit(30720, 30000), 1024u);
  EXPECT_EQ(inlineLimit(30720, 40000), 1024u);
  EXPECT_EQ(inlineLimit(1u << 20, 0), 65535u);
}

}  // namespace
}  // namespace brevant::datasnap
