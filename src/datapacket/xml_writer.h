#pragma once
// Writes the model in the XML form a client asks for with the XML option of AS_GetRecords (attribute style,
// as TClientDataSet saves it): DATAPACKET Version="2.0", METADATA with FIELDS and PARAMS, ROWDATA with ROWs.
// NULL and "not changed" cells are left out of their ROW. ANSI text is taken as Windows-1252 when the UTF-8
// form is asked for.

#include <string>

#include "datapacket/packet.h"

namespace brevant::datapacket {

struct XmlWriteOptions {
  bool utf8 = false;  // the UTF-8 variant (encoding="UTF-8" and ANSI text converted)
};

// Throws DataPacketError for values the XML form has no text for (unfetched blobs, uninterpreted bytes,
// timestamps with a time zone).
std::string writeXmlPacket(const DataPacket& packet, const XmlWriteOptions& options = {});

// The XML fieldtype of a column ("i4", "string", "bin.hex", "nested" ...), empty when there is none.
std::string xmlFieldType(TypeWord type);

}  // namespace brevant::datapacket
