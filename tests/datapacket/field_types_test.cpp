// Column descriptors made from Delphi field types, as TDataSetProvider writes them.

#include "datapacket/field_types.h"

#include <gtest/gtest.h>

#include "datapacket/binary_reader.h"
#include "datapacket/binary_writer.h"
#include "datapacket/data_packet_error.h"

namespace brevant::datapacket {
namespace {

// The name is a single "F", well under the 31-byte cut, so no FIELDNAME property appears.
// Precision and scale matter only for the BCD cases.
FieldDef def(FieldType type, std::int32_t size = 0, std::int32_t precision = 0, std::int32_t scale = 0) {
  FieldDef s;
  s.name = std::string(1, 'F');
  s.type = type;
  s.size = size;
  s.precision = precision;
  s.scale = scale;
  return s;
}

// Each case gives the expected type word and the expected WIDTH, DECIMALS and SUBTYPE. An empty
// optional means that property must be absent.
TEST(FieldTypes, ColumnsMatchTheProvidersTypeMapping) {
  struct Case {
    FieldDef def;
    std::uint32_t type;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> decimals;
    std::optional<std::string> subtype;
  };
  // The fixedChar flag on a String or WideString adds the FixedChar subtype, while
  // FieldType::FixedChar gives the same type word with no subtype.
  FieldDef fixedChar = def(FieldType::String, 9);
  fixedChar.fixedChar = true;
  FieldDef fixedWide = def(FieldType::WideString, 10);
  fixedWide.fixedChar = true;
  // String keeps its size as width, and its type word changes between 254 and 255. WideString
  // width is twice the size, so 127 gives 254 and 128 gives 256, past the change. FmtBcd of
  // precision 0 gets width 32, and scale 0 writes no DECIMALS. Graphic of size 0 writes no WIDTH.
  const Case cases[] = {
      {def(FieldType::String, 250), 0x00490001, 250, {}, {}},
      {def(FieldType::String, 254), 0x00490001, 254, {}, {}},
      {def(FieldType::String, 255), 0x00490002, 255, {}, {}},
      {fixedChar, 0x00490001, 9, {}, "FixedChar"},
      {def(FieldType::FixedChar, 9), 0x00490001, 9, {}, {}},
      {def(FieldType::WideString, 20), 0x004A0001, 40, {}, {}},
      {def(FieldType::WideString, 127), 0x004A0001, 254, {}, {}},  // the prefix grows at 255 bytes
      {def(FieldType::WideString, 128), 0x004A0002, 256, {}, {}},
      {fixedWide, 0x004A0001, 20, {}, "FixedChar"},
      {def(FieldType::Guid, 38), 0x00490001, 38, {}, "Guid"},
      {def(FieldType::Smallint), 0x00010002, {}, {}, {}},
      {def(FieldType::Integer), 0x00010004, {}, {}, {}},
      {def(FieldType::Largeint), 0x00010008, {}, {}, {}},
      {def(FieldType::AutoInc), 0x00010004, {}, {}, "Autoinc"},
      {def(FieldType::Word), 0x00010002, {}, {}, {}},
      {def(FieldType::LongWord), 0x00020004, {}, {}, {}},
      {def(FieldType::Shortint), 0x00010001, {}, {}, {}},
      {def(FieldType::Byte), 0x00020001, {}, {}, {}},
      {def(FieldType::Boolean), 0x00030002, {}, {}, {}},
      {def(FieldType::Float), 0x00040008, {}, {}, {}},
      {def(FieldType::Currency), 0x00040008, {}, {}, "Money"},
      {def(FieldType::Single), 0x001B0004, {}, {}, {}},
      {def(FieldType::FmtBcd, 0, 4, 2), 0x00120004, 4, 2, {}},
      {def(FieldType::FmtBcd, 0, 9, 2), 0x00120006, 9, 2, {}},
      {def(FieldType::FmtBcd, 0, 15, 2), 0x0012000A, 15, 2, {}},
      {def(FieldType::FmtBcd, 0, 18, 0), 0x0012000C, 18, {}, {}},
      {def(FieldType::FmtBcd, 0, 0, 0), 0x00120012, 32, {}, {}},
      {def(FieldType::Bcd, 0, 18, 4), 0x0005000C, 18, 4, {}},
      {def(FieldType::Date), 0x00060004, {}, {}, {}},
      {def(FieldType::Time), 0x00070004, {}, {}, {}},
      {def(FieldType::DateTime), 0x00080008, {}, {}, {}},
      {def(FieldType::TimeStamp), 0x00110010, {}, {}, {}},
      {def(FieldType::Blob, 1), 0x004B0004, 1, {}, "Binary"},
      {def(FieldType::Memo, 1), 0x004B0004, 1, {}, "Text"},
      {def(FieldType::WideMemo, 1), 0x004B0004, 1, {}, "WideText"},
      {def(FieldType::Graphic, 0), 0x004B0004, {}, {}, "Graphics"},
      {def(FieldType::TypedBinary, 1), 0x004B0004, 1, {}, "TypedBinary"},
      {def(FieldType::FmtMemo, 1), 0x004B0004, 1, {}, "Formatted"},
      {def(FieldType::FixedBytes, 16), 0x000B0010, {}, {}, {}},
      {def(FieldType::VarBytes, 16), 0x004B0001, 16, {}, "Binary"},
  };
  // The two traces name the failing case by its type number and size.
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.def.type));
    SCOPED_TRACE(c.def.size);
    const FieldDescriptor f = describeField(c.def);
    EXPECT_EQ(f.type, c.type);
    EXPECT_EQ(f.width(), c.width);
    const Property* decimals = f.property("DECIMALS");
    // A missing DECIMALS becomes nullopt so it compares against an empty expectation.
    EXPECT_EQ(decimals ? decimals->asInteger() : std::nullopt, c.decimals);
    EXPECT_EQ(f.subtype(), c.subtype);
    // Whenever WIDTH is written, its type word is the 4-byte signed integer type.
    if (const Property* width = f.property("WIDTH")) {
      EXPECT_EQ(width->type, 0x00010004u);  // a Delphi Integer
    }
    if (const Property* subtype = f.property("SUBTYPE")) {
      EXPECT_EQ(subtype->type, 0x00490002u);
      // SUBTYPE text is stored with a trailing zero byte.
      EXPECT_EQ(subtype->data.back(), 0);
    }
  }
}

// required and readOnly map to attribute bits, and default flags write no properties at all.
// Non-default flags write PROVFLAGS first, then ORIGIN if set. kHidden gives both the hidden and
// read-only attributes.
TEST(FieldTypes, AttributesAndProviderProperties) {
  FieldDef s = def(FieldType::Integer);
  s.required = true;
  s.readOnly = true;
  EXPECT_EQ(describeField(s).attributes, field_attributes::kRequired | field_attributes::kReadOnly);
  EXPECT_TRUE(describeField(s).properties.empty());  // default provider flags write no PROVFLAGS

  FieldDef autoInc = def(FieldType::AutoInc);
  autoInc.required = true;
  // An AutoInc column drops the required mark even when the FieldDef sets it.
  EXPECT_EQ(describeField(autoInc).attributes, 0);  // never required

  FieldDef key = def(FieldType::Integer);
  key.providerFlags = provider_flags::kInUpdate | provider_flags::kInWhere | provider_flags::kInKey;
  key.origin = "CLIENTES.CODIGO";
  const FieldDescriptor f = describeField(key);
  ASSERT_EQ(f.properties.size(), 2u);
  EXPECT_EQ(f.properties[0].name, "PROVFLAGS");
  EXPECT_EQ(f.properties[0].type, 0x80010001u);  // one byte, copied into deltas
  EXPECT_EQ(f.properties[0].asInteger(), 7);
  EXPECT_EQ(f.properties[1].name, "ORIGIN");
  EXPECT_TRUE(f.properties[1].roundTrip());
  EXPECT_EQ(f.properties[1].asText(), "CLIENTES.CODIGO");

  FieldDef hidden = def(FieldType::Integer);
  hidden.providerFlags = provider_flags::kHidden | provider_flags::kDefault;
  EXPECT_EQ(describeField(hidden).attributes, field_attributes::kHidden | field_attributes::kReadOnly);
}

// A name over 31 bytes is cut to 31 in the descriptor, and the full name goes into a round-trip
// FIELDNAME property placed first. fullName() and fieldIndex() both work from that full name.
TEST(FieldTypes, LongNamesAreCutInTheDescriptorAndKeptInFieldname) {
  FieldDef s = def(FieldType::String, 10);
  s.name = "DATA_DE_ULTIMA_ALTERACAO_DO_CADASTRO";  // 36 bytes
  const FieldDescriptor f = describeField(s);
  EXPECT_EQ(f.name, s.name.substr(0, 31));
  EXPECT_EQ(f.properties.front().name, "FIELDNAME");
  EXPECT_TRUE(f.properties.front().roundTrip());
  EXPECT_EQ(f.fullName(), s.name);
  const Metadata m{{f}, {}};
  EXPECT_EQ(m.fieldIndex(s.name), 0u);
  // Such a column goes on the wire and comes back whole.
  EXPECT_EQ(readDataPacket(writeDataPacket(DataPacket{m, true, {}})).metadata, m);

  // Exactly 31 bytes needs no cut, so only the String's WIDTH property remains.
  s.name = std::string(31, 'A');
  EXPECT_TRUE(describeField(s).properties.size() == 1);  // WIDTH only
}

// Types with no packet column are refused, as are a String of size 0 and FmtBcd precision 33, one
// above the 32 that precision 0 gets.
TEST(FieldTypes, TypesAPacketCannotCarryAreRefused) {
  for (const FieldType t : {FieldType::Unknown, FieldType::Adt, FieldType::Array, FieldType::DataSet,
                            FieldType::Reference, FieldType::Variant, FieldType::Interface, FieldType::Cursor}) {
    EXPECT_THROW(describeField(def(t)), DataPacketError) << static_cast<int>(t);
  }
  EXPECT_THROW(describeField(def(FieldType::String, 0)), DataPacketError);
  EXPECT_THROW(describeField(def(FieldType::FmtBcd, 0, 33, 2)), DataPacketError);
}

}  // namespace
}  // namespace brevant::datapacket
