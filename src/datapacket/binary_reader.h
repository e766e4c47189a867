#pragma once
// Reads a binary data packet (the bytes of the OleVariant byte array) into the model. Hostile input is
// expected: every length is checked against the bytes that are there, nothing is allocated ahead of the
// data that backs it, and anything that does not add up throws DataPacketError.

#include <cstdint>
#include <functional>
#include <span>

#include "datapacket/packet.h"

namespace brevant::datapacket {

struct ReadLimits {
  std::size_t maxNestingDepth = 8;      // nested dataset levels below the top
  std::uint64_t maxCells = 16'000'000;  // cells of all rows of all levels together
};

inline constexpr std::uint32_t kPacketMagic = 0xBDE01996u;
inline constexpr std::uint32_t kOldPacketMagic = 0x0000ABCDu;
inline constexpr std::size_t kHeaderSize = 24;

// True when the bytes start with a binary packet signature (anything else is XML text to a Delphi reader).
bool hasBinaryPacketSignature(std::span<const std::uint8_t> bytes);

// A packet without metadata (a later "next packet" reply) is read with the columns of an earlier one.
DataPacket readDataPacket(std::span<const std::uint8_t> bytes, const Metadata* earlierMetadata = nullptr,
                          const ReadLimits& limits = {});

// The same, handing each top-level row to onRow as soon as it is read instead of keeping it: the packet
// comes back with its metadata and no rows, and a packet of many rows never stands as a model of all of
// them. A row that does not read throws, after the rows before it were handed out.
using RowHandler = std::function<void(Row&& row)>;
DataPacket readDataPacketRows(std::span<const std::uint8_t> bytes, const Metadata* earlierMetadata,
                              const RowHandler& onRow, const ReadLimits& limits = {});

}  // namespace brevant::datapacket
