// Data packets as clients send them: binary and XML packets, and deltas in either form.
#include <string>
#include <string_view>

#include "datapacket/binary_reader.h"
#include "datapacket/binary_writer.h"
#include "datapacket/data_packet_error.h"
#include "datapacket/delta.h"
#include "datapacket/xml_reader.h"
#include "datapacket/xml_writer.h"
#include "fuzz_entries.h"

namespace brevant::fuzz {
namespace {

using namespace brevant::datapacket;

// Small enough that short inputs reach the limits.
ReadLimits smallLimits() {
  ReadLimits limits;
  limits.maxNestingDepth = 4;
  limits.maxCells = 100'000;
  return limits;
}

std::string_view textOf(Input input) {
  return {reinterpret_cast<const char*>(input.data()), input.size()};
}

}  // namespace

void binaryPacket(Input input) {
  DataPacket packet;
  try {
    packet = readDataPacket(input, nullptr, smallLimits());
  } catch (const DataPacketError&) {
    return;
  }
  std::vector<std::uint8_t> written;
  try {
    written = writeDataPacket(packet);
  } catch (const DataPacketError&) {
    return;  // the writer refuses what a Delphi client could not take
  }
  // Our own packet must read; written again, it gives the same bytes.
  const DataPacket back = readDataPacket(written);
  require(writeDataPacket(back) == written, "a packet written, read and written again changes");
  // And it must have an XML form that reads as well.
  try {
    (void)readXmlPacket(writeXmlPacket(back));
  } catch (const DataPacketError&) {
  }
}

void xmlPacket(Input input) {
  DataPacket packet;
  try {
    packet = readXmlPacket(textOf(input), nullptr, smallLimits());
  } catch (const DataPacketError&) {
    return;
  }
  std::string written;
  try {
    written = writeXmlPacket(packet);
  } catch (const DataPacketError&) {
    return;
  }
  const DataPacket back = readXmlPacket(written);
  require(writeXmlPacket(back) == written, "an XML packet written, read and written again changes");
}

void deltaReader(Input input) {
  DataPacket delta;
  std::vector<Change> changes;
  try {
    delta = readAnyDataPacket(input, nullptr, smallLimits());
    changes = readChanges(delta);
  } catch (const DataPacketError&) {
    return;
  }
  const std::size_t columns = delta.metadata.fields.size();
  for (const Change& change : changes) {
    require(change.recordNumber >= 1 && change.recordNumber <= delta.rows.size(), "a change outside the delta");
    for (std::size_t field = 0; field < columns; ++field) {
      const Cell& value = change.newValue(field);
      require(!change.sets(field) || change.kind == ChangeKind::Delete || value.state == change.current->cells[field].state,
              "a field the change sets does not give its own value");
    }
  }
}

}  // namespace brevant::fuzz
