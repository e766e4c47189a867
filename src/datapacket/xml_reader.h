#pragma once
// Reads an XML data packet in the attribute style TClientDataSet writes (the form the XML writer produces)
// into the model. A Delphi reader takes any packet without the binary signature as XML, so a client may send
// one; it is treated as hostile input like the binary form. The element-per-field style is not supported.

#include <cstdint>
#include <span>
#include <string_view>

#include "datapacket/binary_reader.h"
#include "datapacket/packet.h"

namespace brevant::datapacket {

// Type words follow what the binary writer produces for the same column or property: strings get a 1-byte
// length prefix below WIDTH 255, bin.hex with a SUBTYPE is a blob, WIDTH/DECIMALS/LCID are 4-byte integers.
// An attribute missing from a ROW is NULL, except in the new-values row of a modification (RowState 8), where
// it means "not changed".
DataPacket readXmlPacket(std::string_view text, const Metadata* earlierMetadata = nullptr,
                         const ReadLimits& limits = {});

// The binary form when the bytes carry its signature, else the XML form.
DataPacket readAnyDataPacket(std::span<const std::uint8_t> bytes, const Metadata* earlierMetadata = nullptr,
                             const ReadLimits& limits = {});

}  // namespace brevant::datapacket
