#pragma once
// Delta packets: what a client sends to AS_ApplyUpdates. Reading one gives the changes in delta order
// (inserts, deletes, and modifications as an old-values row followed by a new-values row); building one is
// what a client does with its change log, for tests and for the diagnostic client.

#include <cstdint>
#include <vector>

#include "datapacket/packet.h"

namespace brevant::datapacket {

enum class ChangeKind : std::uint8_t { Insert, Delete, Modify };

struct Change {
  ChangeKind kind = ChangeKind::Insert;
  // 1-based row of the delta that names this change in an error packet (for a modification, its new-values row).
  std::uint32_t recordNumber = 0;
  const Row* original = nullptr;  // Delete and Modify: the old values (blobs are NULL there)
  const Row* current = nullptr;   // Insert: the values; Modify: the new values, unchanged fields "not changed"

  // Whether the change sets this field: it carries a value or NULL, not the "not changed" flag.
  bool sets(std::size_t field) const;
  // The field's value after the change (a modification's unchanged fields give the old value).
  const Cell& newValue(std::size_t field) const;
};

// Throws DataPacketError unless the packet is a delta (DATASET_DELTA) whose rows follow the delta pattern.
// The changes point into `delta`, which must outlive them.
std::vector<Change> readChanges(const DataPacket& delta);

bool isDelta(const Metadata& metadata);

// The columns a client's delta carries for a packet it received: the same columns, their WIDTH, DECIMALS,
// SUBTYPE, TYPENAME and round-trip properties; at the dataset level LCID and round-trip properties, then
// DATASET_DELTA = 1.
Metadata deltaMetadata(const Metadata& packetMetadata);

class DeltaBuilder {
 public:
  explicit DeltaBuilder(const Metadata& packetMetadata);

  // Empty blobs are sent as NULL.
  void insert(const Row& values);
  // Blobs are left out (NULL).
  void remove(const Row& original);
  // Two rows: the old values (blobs NULL), then the new ones where equal fields are "not changed". Nothing is
  // added when no field changed.
  void modify(const Row& original, const Row& changed);

  const DataPacket& packet() const { return packet_; }

 private:
  Row checked(const Row& row, std::uint8_t status) const;
  DataPacket packet_;
};

}  // namespace brevant::datapacket
