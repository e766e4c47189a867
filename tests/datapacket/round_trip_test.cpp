// Packets we write read back unchanged, in the binary and in the XML form, for every value type.

#include <gtest/gtest.h>

#include "datapacket/binary_reader.h"
#include "datapacket/binary_writer.h"
#include "datapacket/data_packet_error.h"
#include "datapacket/field_types.h"
#include "datapacket/xml_reader.h"
#include "datapacket/xml_writer.h"
#include "packet_compare.h"

namespace brevant::datapacket {
namespace {

// Builds an embedded-table column. The size part of its type word is the column count reported by
// a Metadata made of the children alone. The column carries its own LCID property, which the XML
// form writes as a PARAMS element inside the nested FIELD.
FieldDescriptor nestedColumn(std::string name, std::vector<FieldDescriptor> children) {
  const auto below = static_cast<std::uint32_t>(Metadata{children, {}}.totalColumnCount());
  FieldDescriptor f{std::move(name),
                    makeTypeWord(TypeCode::EmbeddedTable, below, type_bits::kPseudo | type_bits::kEmbedded),
                    0,
                    {},
                    std::move(children),
                    {Property::int32("LCID", 1046)}};
  return f;
}

// Size, precision and scale default to 0 and are passed only where the type uses them. For
// example, TOTAL is 15 digits with 2 places, which the XML form writes as WIDTH="15" DECIMALS="2".
FieldDef def(std::string name, FieldType type, std::int32_t size = 0, std::int32_t precision = 0,
             std::int32_t scale = 0) {
  FieldDef s;
  s.name = std::move(name);
  s.type = type;
  s.size = size;
  s.precision = precision;
  s.scale = scale;
  return s;
}

// Takes the definition by value and returns the changed copy, so it wraps a def() call inline. The
// XML form shows the flag as required="true".
FieldDef required(FieldDef s) {
  s.required = true;
  return s;
}

// Wraps def() the same way as required(). The XML form shows this flag as SUBTYPE="FixedChar".
FieldDef fixedChar(FieldDef s) {
  s.fixedChar = true;
  return s;
}

// One column of every value type the packets carry, plus a nested dataset.
Metadata everyType() {
  Metadata m;
  // The order here fixes the cell indices the tests use: 0 SMALL, 3 BYTE1, 4 UBYTE, 16 NOME, 19
  // NOME_UNI, 21 OBS, 23 FOTO, 24 HASH, 25 CHAVE. These 26 columns plus ITENS make the 27 cells of
  // nullRow(27).
  const FieldDef defs[] = {
      def("SMALL", FieldType::Smallint),
      required(def("INTEIRO", FieldType::Integer)),
      def("GRANDE", FieldType::Largeint),
      def("BYTE1", FieldType::Shortint),
      def("UBYTE", FieldType::Byte),
      def("LONGWORD", FieldType::LongWord),
      def("ATIVO", FieldType::Boolean),
      def("PRECO", FieldType::Float),
      def("VALOR_MONEY", FieldType::Currency),
      def("TAXA", FieldType::Single),
      def("TOTAL", FieldType::FmtBcd, 0, 15, 2),
      def("SALDO", FieldType::Bcd, 0, 18, 4),
      def("DATA", FieldType::Date),
      def("HORA", FieldType::Time),
      def("MOMENTO", FieldType::DateTime),
      def("CRIADO_EM", FieldType::TimeStamp),
      def("NOME", FieldType::String, 60),
      fixedChar(def("CODIGO", FieldType::String, 10)),
      def("DESCRICAO_LONGA", FieldType::String, 300),
      def("NOME_UNI", FieldType::WideString, 40),
      def("TEXTO_UNI_LONGO", FieldType::WideString, 200),
      def("OBS", FieldType::Memo, 1),
      def("OBS_UNI", FieldType::WideMemo, 1),
      def("FOTO", FieldType::Blob, 1),
      def("HASH", FieldType::FixedBytes, 4),
      def("CHAVE", FieldType::VarBytes, 16),
  };
  // The nested column is appended after the loop, so ITENS is always the last column, index 26.
  for (const FieldDef& def : defs) m.fields.push_back(describeField(def));
  m.fields.push_back(nestedColumn("ITENS", {describeField(def("ITEM", FieldType::Integer)),
                                            describeField(def("QTD", FieldType::FmtBcd, 0, 9, 3))}));
  // The two arrays are built with different last arguments, 4 and 2. The XML form does not show
  // this difference: it writes each array as space-separated numbers, DEFAULT_ORDER="1 2" and
  // PRIMARY_KEY="2".
  m.properties = {Property::unsignedArray("DEFAULT_ORDER", std::vector<std::uint32_t>{1, 2}, 4),
                  Property::unsignedArray("PRIMARY_KEY", std::vector<std::uint32_t>{2}, 2),
                  Property::int32("LCID", 1046)};
  return m;
}

// Copies each char as one byte, so a non-ASCII char such as \xE7 stays a single raw byte in the
// memo.
Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes utf16le(std::u16string_view s) {
  Bytes out;
  for (const char16_t c : s) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return out;
}

// The cells follow everyType's column order. The nested value holds two detail rows; the second
// has a null QTD, which the XML form leaves out of that ROWITENS element.
Row fullRow() {
  Row items;
  // Parsed with three places to match QTD's scale of 3, so the XML form writes QTD="2.500".
  items.add(std::int64_t{1}).add(Bcd::parse("2.500"));
  Row items2;
  items2.add(std::int64_t{2}).addNull();
  Row row;
  // The values sit at type edges: -32768 and 2147483647 are the 16- and 32-bit limits, and
  // 4'000'000'000 is beyond int32 but fits LongWord. Traced through the XML form:
  // fromScaled(-123456789012345, 2) becomes -1234567890123.45, Time 86399999 becomes 23:59:59999,
  // and 3903000 ms becomes 01:05:03000. The string holds every character XML must escape, the
  // padded "AB" fills CODIGO's 10 characters, and the emoji is written as the surrogate pair
  // &#55357;&#56832;.
  row.add(std::int64_t{-32768})
      .add(std::int64_t{2147483647})
      .add(std::int64_t{-9'000'000'000'000'000'000})
      .add(std::int64_t{-128})
      .add(std::uint64_t{255})
      .add(std::uint64_t{4'000'000'000})
      .add(true)
      .add(19.68503937007874)
      .add(1234.5)
      .add(3.25f)
      .add(Bcd::fromScaled(-123456789012345, 2))
      .add(Bcd::parse("12345678901234.5678"))
      .add(dateFromCivil({2024, 2, 29}))
      .add(Time{(23 * 3600 + 59 * 60 + 59) * 1000 + 999})
      .add(makeDateTime(dateFromCivil({1995, 2, 2}), Time{3'903'000}))
      .add(SqlTimeStamp{2025, 5, 20, 13, 45, 7, 250})
      .add(std::string("Cafe\xE9 <&> \"aspas\" 'x' \\ \t\r\nfim"))
      .add(std::string("AB        "))
      .add(std::string(300, 'x'))
      .add(std::u16string(u"Ol\u00e1 \u20ac \u6f22 \U0001F600"))
      .add(std::u16string(200, u'\u00e7'))
      .add(bytesOf("linha 1\r\nlinha 2\xE7"))
      .add(utf16le(u"mem\u00f3ria \u20ac"))
      .add(Bytes{0, 1, 2, 0xFF, 0x80, 0x7F})
      .add(Bytes{0xDE, 0xAD, 0xBE, 0xEF})
      .add(Bytes{1, 2, 3})
      .add(NestedRows{{items, items2}, true});
  return row;
}

// Gives one null cell per column. Pass 27 to match everyType().
Row nullRow(std::size_t columns) {
  Row row;
  for (std::size_t i = 0; i < columns; ++i) row.addNull();
  return row;
}

TEST(OwnPackets, EveryValueTypeSurvivesTheBinaryForm) {
  DataPacket packet{everyType(), true, {fullRow(), nullRow(27)}};
  Row notChanged = nullRow(27);
  // Marks cells 0, 2, … 26 as not changed. Odd cells keep their null, and cell 26 is overwritten
  // next.
  for (std::size_t i = 0; i < notChanged.cells.size(); i += 2) notChanged.cells[i] = Cell::notChanged();
  notChanged.cells[26] = Cell::of(NestedRows{{}, false});  // details not fetched
  // A not-fetched blob must carry kDelayedBit. The same value without that bit is refused in
  // WriterRefusesWhatAClientCouldNotTake.
  notChanged.cells[23] = Cell::of(BlobNotFetched{kDelayedBit | 1});
  packet.rows.push_back(notChanged);

  const auto bytes = writeDataPacket(packet);
  // The byte at offset 4 holds the format version.
  EXPECT_EQ(bytes[4], 2) << "FMTBcd, SQL timestamp and nested columns need version 2";
  const DataPacket back = readDataPacket(bytes);
  EXPECT_EQ(back, packet);
  // Writing the read-back packet again gives identical bytes, so reading keeps everything the
  // writer uses.
  EXPECT_EQ(writeDataPacket(back), bytes);
}

TEST(OwnPackets, EveryValueTypeSurvivesTheXmlForm) {
  const DataPacket packet{everyType(), true, {fullRow(), nullRow(27)}};
  for (const bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "ANSI");
    const std::string text = writeXmlPacket(packet, XmlWriteOptions{utf8});
    const DataPacket back = readXmlPacket(text);
    // Values are compared first so that a failure lists each differing cell, not just an unequal
    // packet.
    const auto differences = testing::compareValues(packet, back);
    EXPECT_TRUE(differences.empty()) << testing::describe(differences);
    EXPECT_EQ(back.rows, packet.rows);
    // Writing the read-back packet again must reproduce the text exactly, in both encodings.
    EXPECT_EQ(writeXmlPacket(back, XmlWriteOptions{utf8}), text);
  }
}

// NOME_UNI has WIDTH="80" because a WideString of 40 characters takes 80 bytes.
TEST(OwnPackets, XmlTextFollowsTheDelphiForms) {
  const std::string text = writeXmlPacket(DataPacket{everyType(), true, {fullRow()}});
  for (const char* expected :
       {R"(<?xml version="1.0" standalone="yes"?>  <DATAPACKET Version="2.0"><METADATA><FIELDS>)",
        R"(<FIELD attrname="INTEIRO" fieldtype="i4" required="true"/>)",
        R"(<FIELD attrname="TOTAL" fieldtype="fixedFMT" WIDTH="15" DECIMALS="2"/>)",
        R"(<FIELD attrname="CODIGO" fieldtype="string" WIDTH="10" SUBTYPE="FixedChar"/>)",
        R"(<FIELD attrname="NOME_UNI" fieldtype="string.uni" WIDTH="80"/>)",
        R"(<FIELD attrname="HASH" fieldtype="bin.hex" WIDTH="4"/>)",
        R"(<FIELD attrname="ITENS" fieldtype="nested"><FIELDS><FIELD attrname="ITEM" fieldtype="i4"/>)",
        R"(<PARAMS LCID="1046"/></FIELD></FIELDS><PARAMS DEFAULT_ORDER="1 2" PRIMARY_KEY="2" LCID="1046"/>)",
        R"( PRECO="19.68503937007874" )", R"( TAXA="3.25" )", R"( TOTAL="-1234567890123.45" )",
        R"( DATA="20240229" HORA="23:59:59999" MOMENTO="19950202T01:05:03000" CRIADO_EM="20250520T13:45:07250" )",
        R"( NOME="Cafe)"
        "\xE9"
        R"( &lt;&amp;&gt; &quot;aspas&quot; &apos;x&apos; &#092; &#009;&#013;&#010;fim")",
        R"( NOME_UNI="Ol&#225; &#8364; &#28450; &#55357;&#56832;")",
        R"( OBS="linha 1&#013;&#010;linha 2)"
        "\xE7"
        R"(")",
        R"( FOTO="AAEC/4B/")",
        R"(><ITENS><ROWITENS ITEM="1" QTD="2.500"/><ROWITENS ITEM="2"/></ITENS></ROW></ROWDATA></DATAPACKET>)"}) {
    // Each fragment only has to appear somewhere in the text; their order is not checked.
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  }
}

TEST(OwnPackets, Utf8FormConvertsAnsiTextOnly) {
  const std::string text = writeXmlPacket(DataPacket{everyType(), true, {fullRow()}}, XmlWriteOptions{true});
  // The UTF-8 form changes the declaration, turns the ANSI 0xE9 into C3 A9, and keeps wide strings
  // as numeric entities.
  EXPECT_EQ(text.rfind(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)", 0), 0u);
  EXPECT_NE(text.find(" NOME=\"Cafe\xC3\xA9 "), std::string::npos);
  EXPECT_NE(text.find(R"( NOME_UNI="Ol&#225; &#8364;)"), std::string::npos);
}

TEST(OwnPackets, ContinuationPacketsCarryRowsOnly) {
  const Metadata columns = everyType();
  const auto bytes = writeDataPacket(DataPacket{columns, false, {fullRow()}});
  // In this header, byte 18 and byte 22 are read at fixed offsets: 2 marks a packet without
  // metadata, and 24 puts the rows right after the 24-byte header.
  EXPECT_EQ(bytes[18], 2);   // properties: offset valid, no metadata
  EXPECT_EQ(bytes[22], 24);  // rows right after the header
  // Without metadata in the packet or passed in, the reader cannot decode the rows and throws.
  EXPECT_THROW(readDataPacket(bytes), DataPacketError);
  const DataPacket back = readDataPacket(bytes, &columns);
  EXPECT_FALSE(back.includesMetadata);
  EXPECT_EQ(back.rows.at(0), fullRow());

  const std::string text = writeXmlPacket(DataPacket{columns, false, {fullRow()}});
  EXPECT_EQ(text.find("METADATA"), std::string::npos);
  EXPECT_EQ(readXmlPacket(text, &columns).rows.at(0), fullRow());
}

TEST(OwnPackets, StreamedRowsGiveTheSamePacket) {
  const DataPacket packet{everyType(), true, {fullRow(), nullRow(27), fullRow()}};
  PacketWriter writer(packet.metadata, true);
  for (const Row& row : packet.rows) writer.appendRow(row);
  // A refused row leaves what was written untouched.
  Row wrong = fullRow();
  // 40000 is above the SMALLINT maximum of 32767, so appendRow must throw.
  wrong.cells[0] = Cell::of(std::int64_t{40000});
  const std::size_t before = writer.byteSize();
  EXPECT_THROW(writer.appendRow(wrong), DataPacketError);
  // The size and the row count of 3 stay as they were, so finish() still matches writeDataPacket
  // of the three good rows.
  EXPECT_EQ(writer.byteSize(), before);
  EXPECT_EQ(writer.rowCount(), 3u);
  EXPECT_EQ(writer.finish(), writeDataPacket(packet));
}

TEST(OwnPackets, WriterRefusesWhatAClientCouldNotTake) {
  const Metadata columns = everyType();
  // Builds a packet with a single all-null row except for one cell, so each case tests exactly one
  // value.
  auto with = [&](std::size_t column, Value value) {
    Row row = nullRow(27);
    row.cells[column] = Cell::of(std::move(value));
    return DataPacket{columns, true, {row}};
  };
  const DataPacket refused[] = {
      with(0, std::int64_t{32768}),        // SMALLINT range
      with(3, std::int64_t{128}),          // 1-byte range
      with(4, std::uint64_t{256}),         // unsigned byte range
      with(0, 1.5),                        // wrong kind
      with(16, std::string(61, 'a')),      // wider than WIDTH 60
      with(19, std::u16string(41, u'a')),  // 82 bytes for WIDTH 80
      with(24, Bytes{1, 2, 3}),            // fixed 4 bytes
      with(25, Bytes(17, 0)),              // VarBytes wider than 16
      with(21, BlobNotFetched{5}),         // no "not fetched" bit
      with(26, std::int64_t{1}),           // nested column without rows
  };
  for (const DataPacket& packet : refused) EXPECT_THROW(writeDataPacket(packet), DataPacketError);

  DataPacket longName{columns, true, {}};
  // A 32-character column name must be refused.
  longName.metadata.fields[0].name = std::string(32, 'N');
  EXPECT_THROW(writeDataPacket(longName), DataPacketError);
  DataPacket shortRow{columns, true, {Row{}.addNull()}};
  // A row with one cell against 27 columns is refused, not padded.
  EXPECT_THROW(writeDataPacket(shortRow), DataPacketError);
}

}  // namespace
}  // namespace brevant::datapacket
