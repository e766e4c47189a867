#pragma once
// Values between the database and data packets: a result column's value as the packet cell of its field
// (the field's type may differ from the column's where a persistent field is bound), and a packet cell
// (a delta's old or new value) as the value a generated statement binds.

#include "datapacket/field_types.h"
#include "datapacket/packet.h"
#include "firebird/value.h"

namespace brevant::providers {

// The cell of `field` for a column value. Strings longer than the field are cut to its size; an empty BLOB
// is sent as NULL, as the Delphi provider does. Wide fields take their text as UTF-8.
datapacket::Cell packetCell(const firebird::Value& value, const datapacket::FieldDef& field);

// The value a packet cell binds in SQL, by the cell's column type. Text columns (ANSI) keep their bytes;
// UTF-16 text becomes UTF-8. NULL and "not changed" cells give NULL.
firebird::Value statementValue(const datapacket::Cell& cell, const datapacket::FieldDescriptor& column);

// Moments between the two encodings.
datapacket::Date packetDate(firebird::Date date);
firebird::Date databaseDate(datapacket::Date date);

// The cell for a value read back from the database into a column described only by its packet descriptor
// (a row a client sent).
datapacket::Cell cellForColumn(const firebird::Value& value, const datapacket::FieldDescriptor& column);

}  // namespace brevant::providers
