// Packets from the network are hostile: every damaged or lying input ends in DataPacketError, never in a
// crash, another exception or an allocation the input does not pay for.

#include <gtest/gtest.h>

#include "datapacket/binary_reader.h"
#include "datapacket/binary_writer.h"
#include "datapacket/byte_order.h"
#include "datapacket/data_packet_error.h"
#include "datapacket/field_types.h"
#include "datapacket/xml_reader.h"
#include "datapacket/xml_writer.h"
#include "fixture_files.h"

namespace brevant::datapacket {
namespace {

using Packet = std::vector<std::uint8_t>;

// A missing fixture throws std::runtime_error from readFile, which fails the test instead of
// counting as a refusal.
Packet fixture(const std::string& relative) { return testing::readFile(testing::datapacketFixtures() / relative); }

FieldDescriptor column(std::string name, FieldType type, std::int32_t size = 0) {
  FieldDef s;
  s.name = std::move(name);
  s.type = type;
  s.size = size;
  return describeField(s);
}

// The type word records how many columns lie below via totalColumnCount, with the pseudo and
// embedded bits set. The descriptor has no attributes and empty property lists.
FieldDescriptor nested(std::string name, std::vector<FieldDescriptor> children) {
  const auto below = static_cast<std::uint32_t>(Metadata{children, {}}.totalColumnCount());
  return FieldDescriptor{std::move(name),
                         makeTypeWord(TypeCode::EmbeddedTable, below, type_bits::kPseudo | type_bits::kEmbedded),
                         0,
                         {},
                         std::move(children),
                         {}};
}

// A small packet of our own with a string, a blob and nested rows.
Packet ownPacket() {
  // Four columns: an integer, a 10-character wide string, a blob and a nested table of one
  // Smallint column. These cover length prefixes, blob lengths and nested row counts.
  Metadata m{{column("ID", FieldType::Integer), column("NOME", FieldType::WideString, 10),
              column("FOTO", FieldType::Blob, 1), nested("ITENS", {column("N", FieldType::Smallint)})},
             {Property::int32("LCID", 1046)}};
  Row child;
  child.add(std::int64_t{7});
  Row row;
  // Both top rows are the same: ID 1, a 4-character wide string, 3 blob bytes and two nested rows.
  row.add(std::int64_t{1}).add(std::u16string(u"Jos\u00e9")).add(Bytes{1, 2, 3}).add(NestedRows{{child, child}, true});
  return writeDataPacket(DataPacket{m, true, {row, row}});
}

// Decoding must end in a packet or in DataPacketError; anything else fails the test.
bool decodes(const Packet& bytes, const ReadLimits& limits = {}) {
  // Only DataPacketError is caught, so any other exception escapes and fails the test.
  try {
    readDataPacket(bytes, nullptr, limits);
    return true;
  } catch (const DataPacketError&) {
    return false;
  }
}

// Kept small because the truncation and damage tests decode once per byte position.
std::vector<Packet> smallPackets() {
  return {fixture("embarcadero-radstudio10.4/Data/country.cds"), fixture("index-dfm-extracted/dsRep-nested.cds"),
          fixture("index-dfm-extracted/cdsPessoa-notchanged-row.cds"),
          fixture("embarcadero-radstudio10.4/dfm-extracted/ServerContainerForm.EventLog.cds"), ownPacket()};
}

// Every proper prefix of a packet that decodes, from zero bytes up to one short of the full size,
// must be refused.
TEST(HostileInput, EveryTruncationIsRefused) {
  for (const Packet& full : smallPackets()) {
    ASSERT_TRUE(decodes(full));
    for (std::size_t length = 0; length < full.size(); ++length) {
      EXPECT_FALSE(decodes(Packet(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length)))) << length;
    }
  }
}

// Each byte is set to five values in turn. A damaged packet may still decode; only a crash or
// another exception fails. At least one refusal shows that damage is detected.
TEST(HostileInput, EveryDamagedByteDecodesOrIsRefused) {
  std::size_t refused = 0;
  for (const Packet& full : smallPackets()) {
    for (std::size_t at = 0; at < full.size(); ++at) {
      for (const std::uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
        Packet damaged = full;
        damaged[at] = value;
        if (!decodes(damaged)) ++refused;
      }
    }
  }
  EXPECT_GT(refused, 0u);
}

// Header fields patched to absurd values, with what the reader must say about them.
TEST(HostileInput, LyingCountsAndLengthsAreRefused) {
  const Packet country = fixture("embarcadero-radstudio10.4/Data/country.cds");
  const Packet own = ownPacket();
  // Writes value little-endian into size bytes starting at offset at.
  const auto patched = [](Packet p, std::size_t at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) p[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    return p;
  };
  // Offsets in the own packet: after the header, ID (2+4+2+2), NOME...; find the first row's blob length.
  const DataPacket ownDecoded = readDataPacket(own);
  // The 16-bit value at header offset 22 is where the first row starts, the same field the "data
  // offset" case patches.
  const std::size_t firstRow = loadU16(std::span(own).subspan(22));
  // Traced from the first row: status 1, flags 1, ID 4, NOME's length prefix 1, four UTF-16
  // characters 8, which puts the blob length at firstRow + 15.
  const std::size_t blobLength = firstRow + 1 + 1 + 4 + 1 + 8;  // status, flags, ID, prefix, "José" in UTF-16
  // Past the 4-byte blob length and the 3 blob bytes lies the nested row count.
  const std::size_t nestedCount = blobLength + 4 + 3;
  // These checks stop the test if the layout moves, before wrong bytes get patched.
  ASSERT_EQ(loadU32(std::span(own).subspan(blobLength)), 3u);
  ASSERT_EQ(loadU32(std::span(own).subspan(nestedCount)), 2u);

  const struct {
    const char* what;
    Packet bytes;
  } cases[] = {
      {"signature", patched(country, 0, 0x12345678, 4)},
      {"version 4", patched(country, 4, 4, 2)},
      {"header size below 24", patched(country, 8, 20, 4)},
      {"header size past the end", patched(country, 8, 0x7FFFFFFF, 4)},
      {"row count", patched(country, 14, 0xFFFFFFFF, 4)},
      {"column count", patched(country, 12, 0xFFFF, 2)},
      {"fewer columns than described", patched(country, 12, 4, 2)},
      {"XML body", patched(country, 18, 0x8003, 4)},
      {"data offset", patched(country, 22, 199, 2)},
      {"blob length", patched(own, blobLength, 0x7FFFFFFF, 4)},
      {"nested row count", patched(own, nestedCount, 0x7FFFFFFF, 4)},
      {"odd wide string", patched(own, blobLength - 9, 7, 1)},
      {"trailing bytes",
       [&] {
         // A valid packet followed by one extra byte must be refused, not read with the byte
         // ignored.
         Packet p = country;
         p.push_back(0);
         return p;
       }()},
  };
  // Each refusal is reported under its case name.
  for (const auto& c : cases) EXPECT_FALSE(decodes(c.bytes)) << c.what;
  // The unpatched packet decoded to its two rows, so each refusal comes from the patch alone.
  EXPECT_EQ(ownDecoded.rows.size(), 2u);
}

// The count of a property array is patched to 2, one more than present, and to values whose arrays
// would need far more memory than the packet holds.
TEST(HostileInput, PropertyArraysCannotClaimMoreThanThereIs) {
  Metadata m{{column("ID", FieldType::Integer)},
             {Property::unsignedArray("PRIMARY_KEY", std::vector<std::uint32_t>{1}, 4)}};
  Packet bytes = writeDataPacket(DataPacket{m, true, {}});
  // The element count follows the property's name and type word at the very end of the metadata.
  const std::size_t count = bytes.size() - 4 - 4;
  ASSERT_EQ(loadU32(std::span(bytes).subspan(count)), 1u);
  for (const std::uint32_t lie : {2u, 0x40000000u, 0xFFFFFFFFu}) {
    Packet p = bytes;
    patchU32(p, count, lie);
    EXPECT_FALSE(decodes(p)) << lie;
  }
}

TEST(HostileInput, NestingAndCellCountsHaveLimits) {
  // Nine nested levels below the top: one more than allowed by default.
  FieldDescriptor level = column("N", FieldType::Integer);
  // Each pass wraps the previous level, from L0 to L8, giving nine nested levels above N.
  for (int i = 0; i < 9; ++i) level = nested(std::string(1, 'L').append(std::to_string(i)), {level});
  const Packet deep = writeDataPacket(DataPacket{Metadata{{level}, {}}, true, {}});
  EXPECT_FALSE(decodes(deep));
  ReadLimits deeper;
  deeper.maxNestingDepth = 9;
  EXPECT_TRUE(decodes(deep, deeper));

  // 100 columns of NULLs cost 26 bytes a row; the cell limit stops them early.
  Metadata wide;
  for (int i = 0; i < 100; ++i)
    wide.fields.push_back(column(std::string(1, 'C').append(std::to_string(i)), FieldType::Integer));
  DataPacket many{wide, true, {}};
  Row nulls;
  for (int i = 0; i < 100; ++i) nulls.addNull();
  // 1000 rows of 100 cells make 100,000 cells: refused under a 50,000 limit, accepted under the
  // default.
  many.rows.assign(1000, nulls);
  const Packet bytes = writeDataPacket(many);
  ReadLimits small;
  small.maxCells = 50'000;
  EXPECT_FALSE(decodes(bytes, small));
  EXPECT_TRUE(decodes(bytes));
}

// Each type word patched into the column must be refused with a message that quotes the column
// name 'ODD'.
TEST(HostileInput, UnsupportedColumnTypesAreRefusedByName) {
  for (const std::uint32_t type :
       {makeTypeWord(TypeCode::Adt, 1, type_bits::kPseudo), makeTypeWord(TypeCode::Int, 3),
        makeTypeWord(TypeCode::ZString, 3, type_bits::kVarying), makeTypeWord(TypeCode::Int, 4, type_bits::kArray)}) {
    Packet bytes = writeDataPacket(DataPacket{Metadata{{column("ODD", FieldType::Integer)}, {}}, true, {}});
    // After the header come the name's length byte and the three bytes of "ODD", then the column's
    // type word.
    patchU32(bytes, kHeaderSize + 1 + 3, type);
    try {
      readDataPacket(bytes);
      ADD_FAILURE() << std::hex << type;
    } catch (const DataPacketError& e) {
      EXPECT_NE(std::string(e.what()).find("'ODD'"), std::string::npos) << e.what();
    }
  }
}

// The XML form of decodes: only DataPacketError counts as a refusal.
bool xmlDecodes(std::string_view text, const ReadLimits& limits = {}) {
  try {
    readXmlPacket(text, nullptr, limits);
    return true;
  } catch (const DataPacketError&) {
    return false;
  }
}

// As for binary, every prefix must be refused. A damaged character may still decode, but nothing
// else may be thrown.
TEST(HostileInput, XmlTruncationsAndDamageAreRefused) {
  const Packet delta = fixture("index-dfm-extracted/country-insert-delta.xml");
  const std::string own = writeXmlPacket(readDataPacket(ownPacket()));
  for (const std::string& full : {std::string(delta.begin(), delta.end()), own}) {
    ASSERT_TRUE(xmlDecodes(full));
    for (std::size_t length = 0; length < full.size(); ++length) {
      EXPECT_FALSE(xmlDecodes(std::string_view(full).substr(0, length))) << length;
    }
    for (std::size_t at = 0; at < full.size(); ++at) {
      for (const char c : {'<', '>', '"', '/', '&', '\0', 'x'}) {
        std::string damaged = full;
        damaged[at] = c;
        xmlDecodes(damaged);  // either outcome; no other exception, no crash
      }
    }
  }
}

// Twenty nested FIELD levels exceed the default depth. The row checks cover an unknown attribute,
// a non-numeric value, a child element, an unknown RowState, an unclosed ROW and stray text. A
// FIELD without attrname and a blob fieldtype are refused too.
TEST(HostileInput, XmlNestingAndUnknownFieldsAreRefused) {
  std::string deep = R"(<DATAPACKET Version="2.0"><METADATA><FIELDS>)";
  for (int i = 0; i < 20; ++i) deep += R"(<FIELD attrname="L" fieldtype="nested"><FIELDS>)";
  deep += R"(<FIELD attrname="N" fieldtype="i4"/>)";
  for (int i = 0; i < 20; ++i) deep += "</FIELDS><PARAMS/></FIELD>";
  deep += "</FIELDS><PARAMS/></METADATA><ROWDATA></ROWDATA></DATAPACKET>";
  EXPECT_FALSE(xmlDecodes(deep));

  const std::string head =
      R"(<DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="N" fieldtype="i2"/></FIELDS>)"
      R"(<PARAMS/></METADATA><ROWDATA>)";
  EXPECT_TRUE(xmlDecodes(head + R"(<ROW N="7"/></ROWDATA></DATAPACKET>)"));
  for (const char* rows : {R"(<ROW X="7"/>)", R"(<ROW N="7x"/>)", R"(<ROW N="7"><N/></ROW>)",
                           R"(<ROW RowState="999"/>)", R"(<ROW N="7"/><ROW N="8">)", "text"}) {
    EXPECT_FALSE(xmlDecodes(head + rows + "</ROWDATA></DATAPACKET>")) << rows;
  }
  EXPECT_FALSE(xmlDecodes(R"(<DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD tagname="N" fieldtype="i2"/>)"));
  EXPECT_FALSE(xmlDecodes(R"(<DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="N" fieldtype="blob"/>)"));
}

// Dates and date-times must start with exactly eight digits. A sign or a leading space is refused.
TEST(HostileInput, XmlDatesAreEightDigitsWithoutASign) {
  // A signed year read here would be written back in nine characters that no reader takes.
  const std::string head =
      R"(<DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="D" fieldtype="date"/>)"
      R"(<FIELD attrname="T" fieldtype="dateTime"/></FIELDS><PARAMS/></METADATA><ROWDATA>)";
  EXPECT_TRUE(xmlDecodes(head + R"(<ROW D="19881228" T="19890417T10:00:00000"/></ROWDATA></DATAPACKET>)"));
  for (const char* row : {R"(<ROW D="-9890417"/>)", R"(<ROW T="-9890417"/>)", R"(<ROW D="+9890417"/>)",
                          R"(<ROW D=" 9890417"/>)"}) {
    EXPECT_FALSE(xmlDecodes(head + row + "</ROWDATA></DATAPACKET>")) << row;
  }
}

// readAnyDataPacket picks the binary or XML reader from the leading bytes, and both fixtures of
// the same data give equal rows. A two-byte input and an empty one are refused.
TEST(HostileInput, AnyFormDispatchesOnTheSignature) {
  const Packet binary = fixture("embarcadero-radstudio10.4/Data/country.cds");
  const Packet xmlBytes = fixture("embarcadero-radstudio10.4/Data/country.xml");
  EXPECT_EQ(readAnyDataPacket(binary).rows, readAnyDataPacket(xmlBytes).rows);
  EXPECT_THROW(readAnyDataPacket(Packet{0x96, 0x19}), DataPacketError);
  EXPECT_THROW(readAnyDataPacket(Packet{}), DataPacketError);
}

}  // namespace
}  // namespace brevant::datapacket
