// Every binary packet Delphi wrote decodes, and writing the decoded model gives the same bytes back.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "datapacket/binary_reader.h"
#include "datapacket/binary_writer.h"
#include "datapacket/data_packet_error.h"
#include "fixture_files.h"

namespace brevant::datapacket {
namespace {

using testing::fixtureName;
using testing::fixturesWithExtension;
using testing::readFile;

// Every binary fixture must re-encode to exactly its original bytes, and reading it row by row
// must give the same metadata and rows as reading it whole.
TEST(BinaryFixtures, EveryPacketDecodesAndEncodesToTheSameBytes) {
  const auto files = fixturesWithExtension(".cds");
  ASSERT_EQ(files.size(), 30u);  // the research notes say 31; the folder holds 30
  for (const auto& path : files) {
    SCOPED_TRACE(fixtureName(path));
    const auto bytes = readFile(path);
    const DataPacket packet = readDataPacket(bytes);
    EXPECT_EQ(writeDataPacket(packet), bytes);

    // Row by row, the same rows in the same order, and none kept in the packet.
    std::vector<Row> handedOut;
    // The callback takes each row as an rvalue and moves it out, so the returned packet holds only
    // the metadata.
    const DataPacket head = readDataPacketRows(bytes, nullptr, [&](Row&& row) { handedOut.push_back(std::move(row)); });
    EXPECT_EQ(head.metadata, packet.metadata);
    EXPECT_TRUE(head.rows.empty());
    EXPECT_EQ(handedOut, packet.rows);
  }
}

// Rows are handed to the callback as they are decoded: this file holds 18 rows, the last one is
// damaged, so 17 arrive before DataPacketError is thrown.
TEST(BinaryFixtures, RowByRowReadingHandsOutTheRowsBeforeAFault) {
  auto bytes = readFile(testing::datapacketFixtures() / "embarcadero-radstudio10.4/Data/country.cds");
  bytes.resize(bytes.size() - 3);  // the last row is cut short
  std::size_t rows = 0;
  EXPECT_THROW(readDataPacketRows(bytes, nullptr, [&](Row&&) { ++rows; }), DataPacketError);
  EXPECT_EQ(rows, 17u);
}

}  // namespace
}  // namespace brevant::datapacket

namespace brevant::datapacket {
namespace {

// Reads and fully decodes a file below the fixture root; the prefixes below name its folders.
DataPacket fixture(const std::string& relative) {
  return readDataPacket(readFile(testing::datapacketFixtures() / relative));
}

const std::string kData = "embarcadero-radstudio10.4/Data/";
const std::string kDfm = "embarcadero-radstudio10.4/dfm-extracted/";
const std::string kIndex = "index-dfm-extracted/";

// Checks the first field's name, type word and width, the table-level properties, and the first of
// the 18 rows cell by cell, with whole-number floats compared exactly.
TEST(BinaryFixtures, CountryReadsAsTheWorkedExample) {
  const DataPacket country = fixture(kData + "country.cds");
  ASSERT_EQ(country.metadata.fields.size(), 5u);
  const FieldDescriptor& name = country.metadata.fields[0];
  EXPECT_EQ(name.name, "Name");
  EXPECT_EQ(name.type, 0x00490001u);
  EXPECT_EQ(name.width(), 24);
  EXPECT_EQ(country.metadata.fields[3].type, 0x00040008u);
  EXPECT_EQ(country.metadata.property("DEFAULT_ORDER")->asIntegers(), (std::vector<std::int64_t>{1}));
  EXPECT_EQ(country.metadata.property("PRIMARY_KEY")->asIntegers(), (std::vector<std::int64_t>{1}));
  EXPECT_EQ(country.metadata.property("LCID")->asInteger(), 2057);
  ASSERT_EQ(country.rows.size(), 18u);
  const Row expected = Row{}
                           .add(std::string("Argentina"))
                           .add(std::string("Buenos Aires"))
                           .add(std::string("South America"))
                           .add(2777815.0)
                           .add(32300003.0);
  EXPECT_EQ(country.rows[0], expected);
}

TEST(BinaryFixtures, TemporalAndBooleanValuesDecodeAsDelphiWroteThem) {
  const DataPacket events = fixture(kData + "events.cds");
  // Dates are compared through dateFromCivil so the test does not depend on the day numbering;
  // 36,000,000 ms is 10:00:00.
  EXPECT_EQ(std::get<Date>(events.rows[0].cells[3].value), dateFromCivil({1996, 6, 15}));
  EXPECT_EQ(std::get<Time>(events.rows[0].cells[4].value).milliseconds, 36'000'000);
  EXPECT_EQ(events.metadata.fields[6].subtype(), "Money");
  EXPECT_TRUE(events.metadata.fields[0].readOnly());

  const DataPacket customer = fixture(kData + "customer.cds");
  EXPECT_EQ(std::get<DateTime>(customer.rows[0].cells[12].value).milliseconds, 62927370303000.0);
  EXPECT_TRUE(customer.rows[1].cells[3].isNull());  // Unisco has no Addr2

  const DataPacket vendors = fixture(kData + "vendors.cds");
  EXPECT_EQ(vendors.metadata.fields[10].type, 0x00030002u);
  // Counting the true cells of the boolean column and requiring both some and not all shows that
  // both values decode.
  std::size_t yes = 0;
  for (const Row& row : vendors.rows) {
    if (row.cells[10].hasValue() && std::get<bool>(row.cells[10].value)) ++yes;
  }
  EXPECT_GT(yes, 0u);
  EXPECT_LT(yes, vendors.rows.size());

  const DataPacket orders = fixture(kData + "orders.cds");
  EXPECT_TRUE(orders.metadata.fields[1].required());
}

TEST(BinaryFixtures, NestedDatasetColumnsFormTheirOwnLevel) {
  const DataPacket rep = fixture(kIndex + "dsRep-nested.cds");
  ASSERT_EQ(rep.metadata.fields.size(), 12u);
  // The five children of DayRep count as columns of their own, so 12 top-level fields give 12 + 5
  // = 17.
  EXPECT_EQ(rep.metadata.totalColumnCount(), 17u);
  const FieldDescriptor& dayRep = rep.metadata.fields[11];
  EXPECT_EQ(dayRep.name, "DayRep");
  EXPECT_EQ(dayRep.type, 0x050E0005u);
  ASSERT_EQ(dayRep.children.size(), 5u);
  EXPECT_EQ(dayRep.children[3].name, "ClearTask");
  EXPECT_EQ(dayRep.children[3].type, 0x00030002u);
  EXPECT_TRUE(dayRep.childProperties.empty());
  EXPECT_TRUE(rep.metadata.properties.empty());
}

TEST(BinaryFixtures, RowOfUnassignedFieldsIsAllNotChanged) {
  const DataPacket pessoa = fixture(kIndex + "cdsPessoa-notchanged-row.cds");
  EXPECT_EQ(pessoa.metadata.fields[0].type, 0x004A0002u);  // WIDTH 510: 2-byte prefix
  EXPECT_EQ(pessoa.metadata.fields[0].width(), 510);
  EXPECT_EQ(pessoa.metadata.fields[3].type, 0x004A0001u);
  ASSERT_EQ(pessoa.rows.size(), 1u);
  // A row whose fields were never assigned decodes with every cell marked not changed.
  for (const Cell& cell : pessoa.rows[0].cells) EXPECT_TRUE(cell.isNotChanged());
}

TEST(BinaryFixtures, SqlTimestampColumnsMakeAVersion2Packet) {
  const auto bytes = readFile(testing::datapacketFixtures() / (kDfm + "ServerContainerForm.EventLog.cds"));
  // For this fixture the byte at offset 4 of the file reads 2.
  EXPECT_EQ(bytes[4], 2);
  const DataPacket log = readDataPacket(bytes);
  EXPECT_EQ(log.metadata.fields[1].type, 0x00110010u);
  EXPECT_EQ(log.metadata.fields[1].subtype(), "Formatted");
}

// The change log is a flat integer list read in triples: 215 triples give 645 values.
TEST(BinaryFixtures, ChangeLogFileKeepsEveryRecordVersion) {
  const DataPacket products = fixture("embarcadero-radstudio10.4/Products.cds");
  std::set<int> statuses;
  for (const Row& row : products.rows) statuses.insert(row.status);
  EXPECT_EQ(statuses, (std::set<int>{4, 5, 12, 13, 14}));
  const auto log = products.metadata.property("CHANGE_LOG")->asIntegers();
  ASSERT_TRUE(log.has_value());
  EXPECT_EQ(log->size(), 215u * 3);
  // Every logged action is set in the status of the record version it names.
  for (std::size_t i = 0; i < log->size(); i += 3) {
    // The first member of a triple is a 1-based record number, checked against the row count
    // before indexing; the third is a bit mask that must overlap that record's status.
    const auto record = static_cast<std::size_t>((*log)[i]);
    ASSERT_GE(record, 1u);
    ASSERT_LE(record, products.rows.size());
    EXPECT_NE(products.rows[record - 1].status & (*log)[i + 2], 0) << "triple " << i / 3;
  }
}

// asInteger reads the property by its own type word, so both widths decode, giving 1033 for the
// newer file, and both files still produce equal rows.
TEST(BinaryFixtures, PropertiesAreReadByTheirOwnTypeWord) {
  // The newer writer stores LCID in two bytes, the older one in four.
  const DataPacket newer = fixture(kDfm + "OneOfEachForm.ClientDataSet1.cds");
  EXPECT_EQ(newer.metadata.property("LCID")->type, 0x00010002u);
  EXPECT_EQ(newer.metadata.property("LCID")->asInteger(), 1033);
  EXPECT_EQ(newer.metadata.fields[0].attributes, 0x0010);  // kept as read
  const DataPacket older = fixture(kData + "animals.cds");
  EXPECT_EQ(older.metadata.property("LCID")->type, 0x00010004u);
  EXPECT_EQ(older.metadata.fields[4].subtype(), "TypedBinary");
  EXPECT_EQ(older.metadata.fields[4].property("SUBTYPE")->data.back(), 0);  // the length counts a NUL
  // Same animals in both.
  EXPECT_EQ(newer.rows, older.rows);
}

}  // namespace
}  // namespace brevant::datapacket
