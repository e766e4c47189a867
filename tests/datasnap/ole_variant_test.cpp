/*
 * Tests the conversion between Variant values and their byte streams, through variantToStream and
 * variantFromStream, and the packing of ClientDataSet parameter lists into a Variant. A table with
 * one value per kind is checked against its hex form in both directions, through both the copying
 * and the moving overloads. By-reference forms are only read. Malformed streams must each fail
 * with their expected kind and SkipMessage recovery. Element limits are checked only for arrays of
 * variants, and a top-level null has no stream at all.
 */
#include "datasnap/wire/ole_variant.h"

#include <gtest/gtest.h>

#include "datasnap/wire/client_params.h"
#include "wire_test_support.h"

namespace brevant::datasnap {
namespace {

using testing::fromHex;

// Builds a one-dimensional array with bounds 0 to size-1; an empty list gives a high bound of -1.
VariantArray vector(VarType elementType, std::vector<Variant> elements) {
  VariantArray a;
  a.elementType = elementType;
  a.bounds = {ArrayBound{0, static_cast<std::int32_t>(elements.size()) - 1}};
  a.elements = std::move(elements);
  return a;
}

// One value and its expected stream, written as space-separated hex.
struct VariantCase {
  const char* what;
  Variant value;
  const char* hex;
};

TEST(OleVariant, EveryKindBothWays) {
  // Bounds 1..2 over 8 packed bytes, that is two 4-byte integers kept as raw bytes, not as Variant
  // elements.
  VariantArray packedIntegers;
  packedIntegers.elementType = VarType::Integer;
  packedIntegers.bounds = {ArrayBound{1, 2}};
  packedIntegers.packed = {1, 0, 0, 0, 0xfe, 0xff, 0xff, 0xff};

  VariantArray bytesFromOne;  // not a data packet: the 03 form has no room for the low bound
  bytesFromOne.elementType = VarType::Byte;
  bytesFromOne.bounds = {ArrayBound{1, 2}};
  bytesFromOne.packed = {0xaa, 0xbb};

  VariantArray matrix;  // 2 x 2 words, last index fastest
  matrix.elementType = VarType::Word;
  matrix.bounds = {ArrayBound{0, 1}, ArrayBound{0, 1}};
  matrix.packed = {1, 0, 2, 0, 3, 0, 4, 0};

  // Arrays whose element type is Variant or OleStr carry their elements one by one. Arrays of
  // fixed-size types carry packed bytes instead.
  const VariantCase cases[] = {
      {"unassigned", Variant::empty(), "02 00 00 00 00"},
      {"smallint", Variant::smallInt(-2), "02 02 00 00 00 fe ff"},
      {"integer", Variant::integer(5), "02 03 00 00 00 05 00 00 00"},
      {"single", Variant::single(1.5f), "02 04 00 00 00 00 00 c0 3f"},
      {"double", Variant::real(-2.5), "02 05 00 00 00 00 00 00 00 00 00 04 c0"},
      {"currency 12.5", Variant::currency(125000), "02 06 00 00 00 48 e8 01 00 00 00 00 00"},
      {"date 2024-01-31", Variant::date(45322.0), "02 07 00 00 00 00 00 00 00 40 21 e6 40"},
      {"oleStr with accents and beyond Latin-1", Variant::oleStr(u"\u00e7\u20ac\U0001F600"),
       "02 08 00 00 00 04 00 00 00 e7 00 ac 20 3d d8 00 de"},
      {"empty oleStr", Variant::oleStr(u""), "02 08 00 00 00 00 00 00 00"},
      {"error", Variant::error(-2147352572), "02 0a 00 00 00 04 00 02 80"},
      {"true", Variant::boolean(true), "02 0b 00 00 00 ff ff"},
      {"false", Variant::boolean(false), "02 0b 00 00 00 00 00"},
      {"shortint", Variant::shortInt(-1), "02 10 00 00 00 ff"},
      {"byte", Variant::byte(200), "02 11 00 00 00 c8"},
      {"word", Variant::word(65535), "02 12 00 00 00 ff ff"},
      {"longword", Variant::longWord(4000000000u), "02 13 00 00 00 00 28 6b ee"},
      {"int64", Variant::int64(-1), "02 14 00 00 00 ff ff ff ff ff ff ff ff"},
      {"data packet", Variant::byteArray({0x96, 0x19, 0xe0, 0xbd}), "03 04 00 00 00 00 00 00 00 96 19 e0 bd"},
      {"empty data packet", Variant::byteArray({}), "03 00 00 00 00 00 00 00 00"},
      {"bytes from 1", Variant::array(bytesFromOne),
       "02 11 20 00 00 01 00 00 00 01 00 00 00 02 00 00 00 02 00 00 00 aa bb"},
      {"packed integers from 1", Variant::array(packedIntegers),
       "02 03 20 00 00 01 00 00 00 01 00 00 00 02 00 00 00 08 00 00 00 01 00 00 00 fe ff ff ff"},
      {"two dimensions", Variant::array(matrix),
       "02 12 20 00 00 02 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 01 00 00 00 08 00 00 00 01 00 02 00 03 00 04 00"},
      {"array of variants with a null", Variant::array(vector(VarType::Variant, {Variant::integer(1), Variant::null()})),
       "02 0c 20 00 00 01 00 00 00 00 00 00 00 01 00 00 00 03 00 00 00 01 00 00 00 01 00 00 00"},
      {"array of strings", Variant::array(vector(VarType::OleStr, {Variant::oleStr(u"a")})),
       "02 08 20 00 00 01 00 00 00 00 00 00 00 00 00 00 00 08 00 00 00 01 00 00 00 61 00"},
  };
  for (const VariantCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes expected = fromHex(c.hex);
    // Both ways, from values and streams kept (copied) and from ones given up (moved).
    const auto stream = variantToStream(c.value);
    ASSERT_TRUE(stream.has_value());
    // Comparing hex text makes a mismatch print readable bytes.
    EXPECT_EQ(testing::toHex(*stream), testing::toHex(expected));
    // The temporary Variant selects the rvalue overload, so the moving path is checked against the
    // same bytes.
    const auto movedStream = variantToStream(Variant(c.value));
    ASSERT_TRUE(movedStream.has_value());
    EXPECT_EQ(*movedStream, expected);
    const auto back = variantFromStream(expected);
    ASSERT_TRUE(back.ok()) << back.error().detail;
    EXPECT_EQ(*back, c.value);
    // Bytes(expected) is a temporary, so the moving overload of variantFromStream is exercised
    // too.
    const auto movedBack = variantFromStream(Bytes(expected));
    ASSERT_TRUE(movedBack.ok()) << movedBack.error().detail;
    EXPECT_EQ(*movedBack, c.value);
  }
}

// A top-level null produces no stream (nullopt), so the caller has to send it as a null field
// instead.
TEST(OleVariant, NullIsANullFieldNotAStream) {
  EXPECT_FALSE(variantToStream(Variant::null()).has_value());
  // Nested, it is a VType of its own.
  const auto back = variantFromStream(fromHex("02 01 00 00 00"));
  ASSERT_TRUE(back.ok());
  EXPECT_TRUE(back->isNull());
}

TEST(OleVariant, ByReferenceForms) {
  // The two by-reference layouts, named nested and flagged here, both read as the plain
  // Variant::integer(7).
  const auto nested = variantFromStream(fromHex("02 00 40 00 00 03 00 00 00 07 00 00 00"));
  ASSERT_TRUE(nested.ok()) << nested.error().detail;
  EXPECT_EQ(*nested, Variant::integer(7));
  const auto flagged = variantFromStream(fromHex("02 03 40 00 00 07 00 00 00"));
  ASSERT_TRUE(flagged.ok()) << flagged.error().detail;
  EXPECT_EQ(*flagged, Variant::integer(7));
}

TEST(OleVariant, HostileStreamsFailWithoutHugeAllocations) {
  struct Case {
    const char* what;
    const char* hex;
    WireErrorKind kind;
  };
  // The cases cover cuts, extra bytes, size fields that disagree with the stream, unsupported
  // types, bad bounds and by-reference chains that never end. The test name requires these to fail
  // without allocating for the sizes they declare.
  const Case cases[] = {
      {"empty", "", WireErrorKind::MalformedVariant},
      {"the never-sent empty form", "01", WireErrorKind::MalformedVariant},
      {"unknown stream kind", "07 00", WireErrorKind::MalformedVariant},
      {"dispatch", "02 09 00 00 00 00 00 00 00", WireErrorKind::UnsupportedVariantType},
      {"unknown interface", "02 0d 00 00 00", WireErrorKind::UnsupportedVariantType},
      {"type beyond 16 bits", "02 03 00 01 00 00 00 00 00", WireErrorKind::UnsupportedVariantType},
      {"cut inside a value", "02 03 00 00 00 01 00", WireErrorKind::MalformedVariant},
      {"string longer than the stream", "02 08 00 00 00 ff ff ff 7f 61 00", WireErrorKind::MalformedVariant},
      {"bytes after the variant", "02 00 00 00 00 00", WireErrorKind::MalformedVariant},
      {"byte array size mismatch", "03 05 00 00 00 00 00 00 00 01 02", WireErrorKind::MalformedVariant},
      {"byte array size absurd", "03 ff ff ff ff ff ff ff ff 01", WireErrorKind::MalformedVariant},
      {"array of 2^31 x 2^31 elements", "02 0c 20 00 00 02 00 00 00 00 00 00 80 00 00 00 80 ff ff ff 7f ff ff ff 7f",
       WireErrorKind::ValueTooLarge},
      {"array of many variants in a few bytes", "02 0c 20 00 00 01 00 00 00 00 00 00 00 ff ff 0f 00 00 00 00 00",
       WireErrorKind::MalformedVariant},
      {"packed byte count that does not match", "02 03 20 00 00 01 00 00 00 00 00 00 00 01 00 00 00 04 00 00 00 01 00 00 00",
       WireErrorKind::MalformedVariant},
      {"zero dimensions", "02 03 20 00 00 00 00 00 00", WireErrorKind::MalformedVariant},
      {"high bound below low bound", "02 03 20 00 00 01 00 00 00 05 00 00 00 01 00 00 00 00 00 00 00",
       WireErrorKind::MalformedVariant},
      {"array of dispatch", "02 09 20 00 00 01 00 00 00 00 00 00 00 00 00 00 00", WireErrorKind::UnsupportedVariantType},
      {"by-reference nesting without end", "02 00 40 00 00 00 40 00 00 00 40 00 00 00 40 00 00 00 40 00 00 00 40 00 00"
                                           " 00 40 00 00 00 40 00 00 00 40 00 00 00 40 00 00 00 40 00 00 00 40 00 00"
                                           " 00 40 00 00 00 40 00 00 00 40 00 00 00 40 00 00 00 40 00 00 00 40 00 00",
       WireErrorKind::MalformedVariant},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes stream = fromHex(c.hex);
    // The braced list evaluates both overloads, so the copying and moving readers must fail in the
    // same way.
    for (const auto& result : {variantFromStream(stream), variantFromStream(Bytes(stream))}) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().kind, c.kind) << result.error().detail;
      EXPECT_EQ(result.error().recovery, Recovery::SkipMessage);
    }
  }
}

TEST(OleVariant, OnlyArraysOfVariantsCountTowardsTheElementLimit) {
  // Packed elements are bytes already in the stream: a byte array from 1 as large as a big data packet reads.
  VariantArray big;
  big.elementType = VarType::Byte;
  // 3 << 20 is 3,145,728 byte elements; they must round trip whole even though the count is far
  // above the variant-element limits tested below.
  big.bounds = {ArrayBound{1, 3 << 20}};
  big.packed.assign(3u << 20, 0x5a);
  const auto stream = variantToStream(Variant::array(big));
  ASSERT_TRUE(stream);
  const auto back = variantFromStream(*stream);
  ASSERT_TRUE(back.ok()) << back.error().detail;
  EXPECT_EQ(back->asArray().packed.size(), 3u << 20);

  const Bytes threeVariants = fromHex("02 0c 20 00 00 01 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  // The same three-variant stream is accepted when the second VariantLimits field is 3 and refused
  // with ValueTooLarge when it is 2.
  EXPECT_TRUE(variantFromStream(threeVariants, VariantLimits{16, 3}).ok());
  const auto refused = variantFromStream(threeVariants, VariantLimits{16, 2});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, WireErrorKind::ValueTooLarge);
}

TEST(OleVariant, ClientDataSetParameterLists) {
  const std::vector<ClientParam> params = {
      {u"CODIGO", Variant::oleStr(u"1"), 1, 1, 0, 0, 0},
      {u"DATA", Variant::date(45322.0), 9, 1, 0, 0, 0},
      {u"VALOR", Variant::null(), 6, 3, 8, 10, 2},
  };
  // Three parameters, one of them with a null value, pack into one Variant that must survive a
  // stream round trip and unpack to an equal list.
  const Variant packed = packClientParams(params);
  const auto stream = variantToStream(packed);
  ASSERT_TRUE(stream.has_value());
  // The name, then the value "1" as an oleStr, as real TClientDataSet traffic shows them.
  const Bytes expected = testing::concat({fromHex("43 00 4f 00 44 00 49 00 47 00 4f 00"),
                                          fromHex("08 00 00 00 01 00 00 00 31 00")});
  EXPECT_NE(std::search(stream->begin(), stream->end(), expected.begin(), expected.end()), stream->end());

  const auto back = variantFromStream(*stream);
  ASSERT_TRUE(back.ok()) << back.error().detail;
  const auto unpacked = unpackClientParams(*back);
  ASSERT_TRUE(unpacked.ok()) << unpacked.error().detail;
  EXPECT_EQ(*unpacked, params);

  // An empty list packs to null. Null and empty both unpack to an empty list, while a plain
  // integer or an array whose element is not a parameter entry is refused.
  EXPECT_TRUE(packClientParams({}).isNull());
  EXPECT_TRUE(unpackClientParams(Variant::null())->empty());
  EXPECT_TRUE(unpackClientParams(Variant::empty())->empty());
  EXPECT_FALSE(unpackClientParams(Variant::integer(1)).ok());
  EXPECT_FALSE(unpackClientParams(Variant::array(vector(VarType::Variant, {Variant::integer(1)}))).ok());
}

}  // namespace
}  // namespace brevant::datasnap
