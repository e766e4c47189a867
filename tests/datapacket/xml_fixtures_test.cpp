// The binary fixtures against their XML twins: value for value, and our XML writer against Delphi's output.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "datapacket/binary_reader.h"
#include "datapacket/xml_reader.h"
#include "datapacket/xml_text.h"
#include "datapacket/xml_writer.h"
#include "fixture_files.h"
#include "packet_compare.h"

namespace brevant::datapacket {
namespace {

using testing::compareValues;
using testing::datapacketFixtures;
using testing::describe;
using testing::Difference;
using testing::readFile;

std::filesystem::path dataDir() { return datapacketFixtures() / "embarcadero-radstudio10.4" / "Data"; }

std::string readText(const std::filesystem::path& path) {
  const auto bytes = readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// The twins whose XML was edited by hand or made by another writer; their differences are asserted below.
const std::set<std::string> kEditedTwins = {"biolife", "custoly"};

std::vector<std::string> twinNames() {
  std::vector<std::string> names;
  for (const auto& path : testing::fixturesWithExtension(".xml")) {
    if (path.parent_path() == dataDir()) names.push_back(path.stem().string());
  }
  return names;
}

TEST(XmlTwins, EveryTwinHoldsTheSameValuesAsItsBinary) {
  const auto names = twinNames();
  ASSERT_EQ(names.size(), 20u);
  for (const std::string& name : names) {
    if (kEditedTwins.count(name) != 0) continue;
    SCOPED_TRACE(name);
    const DataPacket binary = readDataPacket(readFile(dataDir() / (name + ".cds")));
    const DataPacket xmlTwin = readXmlPacket(readText(dataDir() / (name + ".xml")));
    EXPECT_GT(testing::countValues(binary), 0u);
    EXPECT_EQ(testing::countValues(binary), testing::countValues(xmlTwin));
    const auto differences = compareValues(binary, xmlTwin);
    EXPECT_TRUE(differences.empty()) << describe(differences);
  }
}

TEST(XmlTwins, OurXmlIsByteForByteWhatDelphiWrote) {
  for (const std::string& name : twinNames()) {
    if (kEditedTwins.count(name) != 0) continue;
    SCOPED_TRACE(name);
    const DataPacket binary = readDataPacket(readFile(dataDir() / (name + ".cds")));
    EXPECT_EQ(writeXmlPacket(binary), readText(dataDir() / (name + ".xml")));
  }
}

// Differs from its binary where its XML was edited: one Category value; seven memos with CR LF where the binary
// has LF and, beyond what the research notes say, blank lines of spaces added at their end; and seven
// Length_In values written with 15 instead of 16 digits (equal to 14 significant digits, which the notes'
// loose float comparison let pass).
TEST(XmlTwins, BiolifeDiffersOnlyWhereItsXmlWasEdited) {
  const DataPacket binary = readDataPacket(readFile(dataDir() / "biolife.cds"));
  const DataPacket xmlTwin = readXmlPacket(readText(dataDir() / "biolife.xml"));
  const auto differences = compareValues(binary, xmlTwin);

  std::size_t category = 0, notes = 0, lengths = 0;
  for (const Difference& d : differences) {
    SCOPED_TRACE(describe({d}));
    ASSERT_NE(d.row, Difference::kMetadata);
    const auto& b = binary.rows[d.row].cells;
    const auto& x = xmlTwin.rows[d.row].cells;
    if (d.field == "Category") {
      EXPECT_EQ(d.row, 0u);
      EXPECT_EQ(std::get<std::string>(b[1].value), "Triggerfish");
      EXPECT_EQ(std::get<std::string>(x[1].value), "Triggerfishy");
      ++category;
    } else if (d.field == "Notes") {
      const auto& memo = std::get<Bytes>(b[6].value);
      std::string withCrLf;
      for (const std::uint8_t c : memo)
        withCrLf += c == '\n' ? std::string("\r\n") : std::string(1, static_cast<char>(c));
      const auto& editedBytes = std::get<Bytes>(x[6].value);
      const std::string edited(editedBytes.begin(), editedBytes.end());
      ASSERT_GT(edited.size(), withCrLf.size());
      EXPECT_EQ(edited.substr(0, withCrLf.size()), withCrLf);
      EXPECT_EQ(edited.find_first_not_of("\r\n ", withCrLf.size()), std::string::npos);
      ++notes;
    } else if (d.field == "Length_In") {
      const double exact = std::get<double>(b[5].value);
      const double shorter = std::get<double>(x[5].value);
      EXPECT_NE(exact, shorter);
      EXPECT_NEAR(exact, shorter, std::abs(exact) * 1e-14);
      ++lengths;
    } else {
      ADD_FAILURE() << "unexpected difference";
    }
  }
  EXPECT_EQ(category, 1u);
  EXPECT_EQ(notes, 7u);
  EXPECT_EQ(lengths, 7u);
}

// The XML was not made from this binary: the field State/Prov is State_Prov there (no fieldname attribute,
// which a Delphi writer would add for a renamed field). Every value is the same.
TEST(XmlTwins, CustolyDiffersOnlyInTheNameOfStateProv) {
  const DataPacket binary = readDataPacket(readFile(dataDir() / "custoly.cds"));
  const DataPacket xmlTwin = readXmlPacket(readText(dataDir() / "custoly.xml"));
  const auto differences = compareValues(binary, xmlTwin);
  ASSERT_EQ(differences.size(), 1u) << describe(differences);
  EXPECT_EQ(differences[0].row, Difference::kMetadata);
  EXPECT_EQ(differences[0].first, "State/Prov");
  EXPECT_EQ(differences[0].second, "State_Prov");
  EXPECT_EQ(testing::countValues(binary), testing::countValues(xmlTwin));
}

// For the two edited twins, our XML read back still equals the binary.
TEST(XmlTwins, OurXmlOfTheEditedTwinsReadsBackAsTheBinary) {
  for (const std::string& name : kEditedTwins) {
    SCOPED_TRACE(name);
    const DataPacket binary = readDataPacket(readFile(dataDir() / (name + ".cds")));
    const auto differences = compareValues(binary, readXmlPacket(writeXmlPacket(binary)));
    EXPECT_TRUE(differences.empty()) << describe(differences);
  }
}

TEST(XmlTwins, TheDelphiXmlDeltaHasCountrysColumnsAndOneInsert) {
  const DataPacket country = readDataPacket(readFile(dataDir() / "country.cds"));
  const DataPacket delta =
      readXmlPacket(readText(datapacketFixtures() / "index-dfm-extracted" / "country-insert-delta.xml"));
  ASSERT_EQ(delta.metadata.fields.size(), country.metadata.fields.size());
  for (std::size_t i = 0; i < country.metadata.fields.size(); ++i) {
    EXPECT_EQ(delta.metadata.fields[i].name, country.metadata.fields[i].name);
    EXPECT_EQ(xmlFieldType(delta.metadata.fields[i].typeWord()), xmlFieldType(country.metadata.fields[i].typeWord()));
  }
  EXPECT_EQ(delta.metadata.property("LCID")->asInteger(), 2057);
  EXPECT_EQ(delta.metadata.property("DATASET_DELTA")->asInteger(), 1);
  ASSERT_EQ(delta.rows.size(), 1u);
  EXPECT_EQ(delta.rows[0].status, record_status::kInserted);
  // The inserted row is Argentina, the first row of the table itself.
  Row first = country.rows[0];
  first.status = record_status::kInserted;
  EXPECT_EQ(delta.rows[0], first);
}

}  // namespace
}  // namespace brevant::datapacket
