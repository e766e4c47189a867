#pragma once
// Parameter lists and table descriptions as they appear in messages:
//   parameters: [count, [dataType, subType, direction, precision, scale, "name", childPosition, size, flags], ...]
//               (a literal value follows the flags when flag 0x200 is set; older peers stop after size)
//   table:      [{"fields":[commandHandle, updatable, rowHandle, bcdFormat, valueTypeFlags]},
//                {"columns":[count, [name, dataType, subType, precision, scale, size, flags, direction], ...]}]

#include <span>
#include <vector>

#include "datasnap/wire/dbx_types.h"
#include "datasnap/wire/json_value.h"
#include "datasnap/wire/json_writer.h"
#include "datasnap/wire/wire_error.h"

namespace brevant::datasnap {

void writeParameterList(JsonWriter& w, std::span<const ParameterInfo> parameters);
Expected<std::vector<ParameterInfo>> parseParameterList(const JsonValue& list);

// Writes {"table":[...]} (the object, with its key).
void writeTableObject(JsonWriter& w, const TableHeader& table);
// Reads the array under a "table" key.
Expected<TableHeader> parseTableArray(const JsonValue& table);

// Small readers shared by the message parsers: each fails with MalformedMessage (SkipMessage).
Expected<std::int64_t> requireInteger(const JsonValue& v, const char* what);
Expected<std::int32_t> requireInt32(const JsonValue& v, const char* what);
Expected<bool> requireBoolean(const JsonValue& v, const char* what);
Expected<std::u16string> requireString(const JsonValue& v, const char* what);
Expected<const JsonArray*> requireArray(const JsonValue& v, const char* what);
WireError malformed(std::string detail);

}  // namespace brevant::datasnap
