#pragma once
// Writes the model as a binary data packet, byte for byte the way the Delphi provider lays it out: header
// (version 2 as soon as a column type needs it), column descriptors with their properties, dataset properties,
// rows. Anything a Delphi client could not take (a name too long for the descriptor, a value that does not
// fit its column) throws DataPacketError instead of being cut.

#include <cstdint>
#include <vector>

#include "datapacket/packet.h"

namespace brevant::datapacket {

// Builds a packet row by row, for callers that fetch rows one at a time.
class PacketWriter {
 public:
  // includeMetadata = false starts a "next packet" reply: rows only, read with the columns sent before.
  PacketWriter(Metadata metadata, bool includeMetadata);

  void appendRow(const Row& row);
  std::uint32_t rowCount() const { return rows_; }
  std::size_t byteSize() const { return out_.size(); }
  const Metadata& metadata() const { return metadata_; }

  // The finished packet; the writer must not be used afterwards.
  std::vector<std::uint8_t> finish();

 private:
  Metadata metadata_;
  std::vector<std::uint8_t> out_;
  std::uint32_t rows_ = 0;
};

std::vector<std::uint8_t> writeDataPacket(const DataPacket& packet);

}  // namespace brevant::datapacket
