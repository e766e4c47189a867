// Deltas as a client builds them and as the provider reads them; the error packet that answers them.

#include "datapacket/delta.h"

#include <gtest/gtest.h>

#include "datapacket/binary_reader.h"
#include "datapacket/binary_writer.h"
#include "datapacket/data_packet_error.h"
#include "datapacket/error_packet.h"
#include "datapacket/field_types.h"
#include "datapacket/xml_reader.h"
#include "datapacket/xml_writer.h"

namespace brevant::datapacket {
namespace {

// Only Integer columns are marked required, so in clientes() CODIGO is the one required column.
// Provider flags default to kDefault unless a caller passes others.
FieldDef def(std::string name, FieldType type, std::int32_t size = 0, std::uint8_t flags = provider_flags::kDefault) {
  FieldDef s;
  s.name = std::move(name);
  s.type = type;
  s.size = size;
  s.providerFlags = flags;
  s.required = type == FieldType::Integer;
  return s;
}

// Columns of a packet as a provider sends them: a key, a name, a price, a memo, a photo.
Metadata clientes() {
  // CODIGO alone gets kInKey added to the default flags, and the delta test expects its PROVFLAGS
  // to read back as 7.
  Metadata m;
  m.fields = {describeField(def("CODIGO", FieldType::Integer, 0, provider_flags::kDefault | provider_flags::kInKey)),
              describeField(def("NOME", FieldType::String, 40)), describeField(def("PRECO", FieldType::Float)),
              describeField(def("OBS", FieldType::Memo, 1)), describeField(def("FOTO", FieldType::Blob, 1))};
  // Of these four dataset properties a delta keeps only LCID and DATASET_CONTEXT, in that order.
  // DEFAULT_ORDER and PRIMARY_KEY are left out.
  m.properties = {Property::unsignedArray("DEFAULT_ORDER", std::vector<std::uint32_t>{1}, 4),
                  Property::unsignedArray("PRIMARY_KEY", std::vector<std::uint32_t>{1}, 4), Property::int32("LCID", 0),
                  Property::text("DATASET_CONTEXT", "ctx", true)};
  return m;
}

// Copies the characters byte for byte, so an empty view gives empty Bytes.
Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Cells follow the column order of clientes(): CODIGO, NOME, PRECO, then OBS and FOTO as raw
// bytes.
Row cliente(std::int64_t code, std::string name, double price, std::string_view obs, std::string_view photo) {
  Row row;
  row.add(code).add(std::move(name)).add(price).add(bytes(obs)).add(bytes(photo));
  return row;
}

// deltaMetadata keeps all five columns with their width, subtype, required mark and PROVFLAGS. It
// keeps two of the four dataset properties and appends DATASET_DELTA last, which is what isDelta
// looks for.
TEST(Deltas, MetadataKeepsWhatDeltasCarry) {
  const Metadata delta = deltaMetadata(clientes());
  ASSERT_EQ(delta.fields.size(), 5u);
  EXPECT_EQ(delta.fields[0].property("PROVFLAGS")->asInteger(), 7);  // round-trip property
  EXPECT_EQ(delta.fields[1].width(), 40);
  EXPECT_EQ(delta.fields[3].subtype(), "Text");
  EXPECT_TRUE(delta.fields[0].required());
  ASSERT_EQ(delta.properties.size(), 3u);
  EXPECT_EQ(delta.properties[0].name, "LCID");
  EXPECT_EQ(delta.properties[1].name, "DATASET_CONTEXT");
  EXPECT_EQ(delta.properties[2].name, "DATASET_DELTA");
  EXPECT_EQ(delta.properties[2].type, 0x00020004u);
  EXPECT_TRUE(isDelta(delta));
  EXPECT_FALSE(isDelta(clientes()));
}

// The five builder calls give six rows: one insert, one delete, and an original row plus a
// new-values row for each of the two modifies that change something. The unchanged modify adds
// nothing.
TEST(Deltas, InsertDeleteAndModifyRowsFollowTheClientsLayout) {
  DeltaBuilder builder(clientes());
  builder.insert(cliente(10, "Novo", 1.5, "", "\x89PNG"));
  builder.remove(cliente(3, "Antigo", 2.0, "nota", "foto"));
  builder.modify(cliente(4, "Maria", 9.5, "nota", "foto"), cliente(4, "Maria Silva", 9.5, "nota", "foto nova"));
  Row toNull = cliente(5, "Jose", 1.0, "x", "");
  // Sets PRECO to NULL in the new values, so that change must travel as NULL, not as "not
  // changed".
  toNull.cells[2] = Cell::null();
  builder.modify(cliente(5, "Jose", 1.0, "x", ""), toNull);
  builder.modify(cliente(6, "Igual", 1.0, "x", "y"), cliente(6, "Igual", 1.0, "x", "y"));  // no change: dropped

  // Row layout: 0 insert, 1 delete, 2 and 3 Maria's original and new values, 4 and 5 Jose's
  // original and new values.
  const auto& rows = builder.packet().rows;
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].status, record_status::kInserted);
  EXPECT_TRUE(rows[0].cells[3].isNull());  // empty memo goes as NULL
  EXPECT_EQ(rows[1].status, record_status::kDeleted);
  EXPECT_TRUE(rows[1].cells[3].isNull());  // blobs left out of a delete
  EXPECT_TRUE(rows[1].cells[4].isNull());
  // The original-values row of a modify drops the blob as a delete does, while NOME and the other
  // plain cells stay.
  EXPECT_EQ(rows[2].status, record_status::kOriginal);
  EXPECT_TRUE(rows[2].cells[4].isNull());
  EXPECT_EQ(rows[3].status, record_status::kModified);
  // The new-values row carries only the changed cells, NOME and FOTO. Every other cell is "not
  // changed", even the key.
  EXPECT_EQ(rows[3], Row(Row{record_status::kModified, {}}
                             .addNotChanged()
                             .add(std::string("Maria Silva"))
                             .addNotChanged()
                             .addNotChanged()
                             .add(bytes("foto nova"))));
  // In Jose's new-values row the changed PRECO is NULL, and the untouched NOME stays "not
  // changed": the two states are kept apart.
  EXPECT_TRUE(rows[5].cells[2].isNull());  // changed to NULL
  EXPECT_TRUE(rows[5].cells[1].isNotChanged());

  // The same delta after the trip over the wire.
  const auto wire = writeDataPacket(builder.packet());
  // The binary writer and reader must keep NULL and "not changed" apart, or the rows would not
  // compare equal.
  EXPECT_EQ(readDataPacket(wire), builder.packet());
}

// readChanges gives one change per insert, per delete and per original/new-values pair.
// recordNumber counts delta rows from 1: insert row 1, modify rows 2 and 3 (reported as 3), delete
// row 4, insert row 5.
TEST(Deltas, ChangesComeOutInDeltaOrderWithTheirRecordNumbers) {
  DeltaBuilder builder(clientes());
  builder.insert(cliente(10, "Novo", 1.5, "obs", ""));
  builder.modify(cliente(4, "Maria", 9.5, "nota", ""), cliente(4, "Maria Silva", 9.5, "nota", ""));
  builder.remove(cliente(3, "Antigo", 2.0, "", ""));
  Row partial = cliente(11, "Sem preco", 0, "", "");
  partial.cells[2] = Cell::notChanged();  // never assigned: the database default applies
  builder.insert(partial);
  // The changes are read from the decoded packet, so their original pointers point into delta.rows
  // and stay usable only while delta lives.
  const DataPacket delta = readDataPacket(writeDataPacket(builder.packet()));

  const auto changes = readChanges(delta);
  ASSERT_EQ(changes.size(), 4u);
  EXPECT_EQ(changes[0].kind, ChangeKind::Insert);
  EXPECT_EQ(changes[0].recordNumber, 1u);
  // The empty photo went out as NULL, and a NULL counts as set. Only "not changed" cells are
  // unset, as sets(2) on the partial insert shows.
  EXPECT_TRUE(changes[0].sets(4));  // NULL photo is set
  EXPECT_EQ(changes[1].kind, ChangeKind::Modify);
  EXPECT_EQ(changes[1].recordNumber, 3u);  // the new-values row
  // For a modify, original points at the original-values row just before the new-values row.
  EXPECT_EQ(changes[1].original, &delta.rows[1]);
  EXPECT_FALSE(changes[1].sets(0));
  EXPECT_TRUE(changes[1].sets(1));
  EXPECT_EQ(std::get<std::int64_t>(changes[1].newValue(0).value), 4);  // unchanged key: the old value
  EXPECT_EQ(std::get<std::string>(changes[1].newValue(1).value), "Maria Silva");
  EXPECT_EQ(changes[2].kind, ChangeKind::Delete);
  EXPECT_EQ(changes[2].recordNumber, 4u);
  EXPECT_EQ(std::get<std::string>(changes[2].original->cells[1].value), "Antigo");
  EXPECT_EQ(changes[3].kind, ChangeKind::Insert);
  EXPECT_FALSE(changes[3].sets(2));
}

// readChanges refuses: an original row with no new-values row after it, one followed by an insert,
// a lone new-values row, status 0, a status with both insert and delete bits, and a packet whose
// metadata is not a delta. A row marked only kDetailsModified yields no change and no error.
TEST(Deltas, RowsOutOfPatternAreRefused) {
  const Metadata m = deltaMetadata(clientes());
  const Row values = cliente(1, "a", 1, "", "");
  // Builds a delta packet of identical rows that differ only in the given statuses, one row per
  // status.
  auto withStatuses = [&](std::initializer_list<std::uint8_t> statuses) {
    DataPacket p{m, true, {}};
    for (const std::uint8_t s : statuses) {
      Row r = values;
      r.status = s;
      p.rows.push_back(r);
    }
    return p;
  };
  EXPECT_THROW(readChanges(withStatuses({record_status::kOriginal})), DataPacketError);
  EXPECT_THROW(readChanges(withStatuses({record_status::kOriginal, record_status::kInserted})), DataPacketError);
  EXPECT_THROW(readChanges(withStatuses({record_status::kModified})), DataPacketError);
  EXPECT_THROW(readChanges(withStatuses({0})), DataPacketError);
  EXPECT_THROW(readChanges(withStatuses({record_status::kInserted | record_status::kDeleted})), DataPacketError);
  EXPECT_EQ(readChanges(withStatuses({record_status::kDetailsModified})).size(), 0u);
  EXPECT_THROW(readChanges(DataPacket{clientes(), true, {}}), DataPacketError);  // not a delta
}

// In XML the new-values row is written with RowState 8 and only its changed attribute. Reading it
// back gives the same rows, and the two changes are found again.
TEST(Deltas, XmlDeltasReadAsDeltasToo) {
  DeltaBuilder builder(clientes());
  builder.modify(cliente(4, "Maria", 9.5, "nota", ""), cliente(4, "Maria Silva", 9.5, "nota", ""));
  builder.insert(cliente(10, "Novo", 1.5, "obs", ""));
  const std::string text = writeXmlPacket(builder.packet());
  EXPECT_NE(text.find(R"(<ROW RowState="8" NOME="Maria Silva"/>)"), std::string::npos) << text;
  const DataPacket back = readXmlPacket(text);
  EXPECT_EQ(back.rows, builder.packet().rows);  // absent in the RowState 8 row: not changed; elsewhere NULL
  EXPECT_EQ(readChanges(back).size(), 2u);
}

// The error packet puts six error columns in front of the delta's five columns and keeps no
// dataset properties. ERROR_MESSAGE is 255 wide, and CODIGO loses its required mark but keeps
// PROVFLAGS.
TEST(ErrorPackets, LeadWithTheSixErrorColumns) {
  const Metadata delta = deltaMetadata(clientes());
  const Metadata errors = errorPacketMetadata(delta);
  ASSERT_EQ(errors.fields.size(), kErrorPacketLeadingColumns + 5);
  // The expected name and type word of each leading column, in order.
  const struct {
    const char* name;
    std::uint32_t type;
  } leading[] = {{"ERROR_RECORDNO", 0x00020004}, {"ERROR_RESPONSE", 0x00020004}, {"ERROR_MESSAGE", 0x00490002},
                 {"ERROR_CONTEXT", 0x00490001},  {"ERROR_CATEGORY", 0x00020004}, {"ERROR_CODE", 0x00020004}};
  for (std::size_t i = 0; i < kErrorPacketLeadingColumns; ++i) {
    EXPECT_EQ(errors.fields[i].name, leading[i].name);
    EXPECT_EQ(errors.fields[i].type, leading[i].type);
  }
  EXPECT_EQ(errors.fields[2].width(), 255);
  EXPECT_EQ(errors.fields[6].name, "CODIGO");
  EXPECT_EQ(errors.fields[6].attributes, 0);  // required mark cleared
  EXPECT_EQ(errors.fields[6].property("PROVFLAGS")->asInteger(), 7);
  EXPECT_TRUE(errors.properties.empty());
}

// One error row is written per distinct record number, and a later error replaces an earlier one.
// Record 5 appears twice here, so there are two rows and the second carries the "more than 1
// record" message. Each row has status 0.
TEST(ErrorPackets, CarryOneRowPerFailedRecord) {
  const Metadata delta = deltaMetadata(clientes());
  UpdateError conflict;
  conflict.recordNumber = 3;
  conflict.message = "Record not found or changed by another user";
  conflict.errorCode = -1;
  conflict.currentValues = {Cell::of(std::int64_t{4}), Cell::of(std::string("Maria S.")), Cell::null(),
                            Cell::of(bytes("x")), Cell::of(bytes("y"))};
  UpdateError tooMany;
  tooMany.recordNumber = 5;
  tooMany.response = ResolverResponse::Abort;
  tooMany.message = std::string(300, 'm');
  UpdateError again = tooMany;
  again.message = "Update affected more than 1 record.";
  // The order matters: again comes after tooMany, so its message is the one kept for record 5.
  const UpdateError list[] = {conflict, tooMany, again};

  const DataPacket packet = makeErrorPacket(delta, list);
  const DataPacket back = readDataPacket(writeDataPacket(packet));
  EXPECT_EQ(back, packet);
  ASSERT_EQ(back.rows.size(), 2u);  // record 5 once, with the later error
  const Row& first = back.rows[0];
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(std::get<std::uint64_t>(first.cells[0].value), 3u);
  // The response column stores the response plus 1: the default response gives 1 and Abort gives
  // 2.
  EXPECT_EQ(std::get<std::uint64_t>(first.cells[1].value), 1u);  // skip + 1
  EXPECT_EQ(std::get<std::string>(first.cells[2].value), "Record not found or changed by another user");
  EXPECT_EQ(std::get<std::string>(first.cells[3].value), "");
  EXPECT_EQ(std::get<std::uint64_t>(first.cells[4].value), 1u);
  // An error code of -1 comes back as the 32-bit unsigned value 0xFFFFFFFF.
  EXPECT_EQ(std::get<std::uint64_t>(first.cells[5].value), 0xFFFFFFFFu);
  // Current values fill the delta columns from index 6 on. CODIGO is index 6 and NOME index 7.
  EXPECT_EQ(std::get<std::string>(first.cells[7].value), "Maria S.");
  EXPECT_TRUE(first.cells[8].isNull());
  EXPECT_TRUE(first.cells[9].isNotChanged());  // blobs never carry current values
  EXPECT_TRUE(first.cells[10].isNotChanged());
  const Row& second = back.rows[1];
  EXPECT_EQ(std::get<std::uint64_t>(second.cells[1].value), 2u);  // abort + 1
  EXPECT_EQ(std::get<std::string>(second.cells[2].value), "Update affected more than 1 record.");
  for (std::size_t i = kErrorPacketLeadingColumns; i < second.cells.size(); ++i)
    EXPECT_TRUE(second.cells[i].isNotChanged());

  // A 300-character message is cut to 255, the width of ERROR_MESSAGE.
  const UpdateError longMessage[] = {tooMany};
  EXPECT_EQ(std::get<std::string>(makeErrorPacket(delta, longMessage).rows[0].cells[2].value).size(), 255u);
}

}  // namespace
}  // namespace brevant::datapacket
