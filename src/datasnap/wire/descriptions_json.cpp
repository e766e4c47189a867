/*
 * Writes and reads the JSON forms of parameter lists and table headers. A parameter list is a
 * count followed by one tuple per parameter. A table is an array holding a "fields" object and a
 * "columns" object. The require helpers turn a JSON value of the wrong kind into a
 * MalformedMessage skip-message error naming the item. The parsers return the first such error, so
 * one bad element fails the whole list. The writers emit the positional shape the parsers read,
 * optional trailing elements included.
 */
#include "datasnap/wire/descriptions_json.h"

#include <limits>

namespace brevant::datasnap {

WireError malformed(std::string detail) { return skipMessageError(WireErrorKind::MalformedMessage, std::move(detail)); }

Expected<std::int64_t> requireInteger(const JsonValue& v, const char* what) {
  // Only values that toInt64 yields pass; any other value fails with the item's name.
  if (auto n = v.toInt64()) return *n;
  return malformed(std::string(what) + " is not an integer");
}

Expected<std::int32_t> requireInt32(const JsonValue& v, const char* what) {
  auto n = requireInteger(v, what);
  if (!n) return n.error();
  // Example: 3000000000 is an integer but fails here as out of range.
  if (*n < std::numeric_limits<std::int32_t>::min() || *n > std::numeric_limits<std::int32_t>::max()) {
    return malformed(std::string(what) + " is out of range");
  }
  return static_cast<std::int32_t>(*n);
}

Expected<bool> requireBoolean(const JsonValue& v, const char* what) {
  if (const bool* b = v.boolean()) return *b;
  return malformed(std::string(what) + " is not true or false");
}

Expected<std::u16string> requireString(const JsonValue& v, const char* what) {
  if (const std::u16string* s = v.string()) return *s;
  return malformed(std::string(what) + " is not a string");
}

Expected<const JsonArray*> requireArray(const JsonValue& v, const char* what) {
  if (const JsonArray* a = v.array()) return a;
  return malformed(std::string(what) + " is not an array");
}

void writeParameterList(JsonWriter& w, std::span<const ParameterInfo> parameters) {
  // The count comes first, so two parameters give [2, [...], [...]].
  w.beginArray().integer(static_cast<std::int64_t>(parameters.size()));
  for (const ParameterInfo& p : parameters) {
    w.beginArray()
        .integer(static_cast<std::int32_t>(p.dataType))
        .integer(p.subType)
        .integer(static_cast<std::int32_t>(p.direction))
        .integer(p.precision)
        .integer(p.scale)
        .string(std::u16string_view(p.name))
        .integer(p.childPosition)
        .integer(p.size)
        .integer(p.flags);
    // The literal is written only when both the flag and a value are present. With the flag but no
    // value, the tuple has nine elements and the parser leaves literal unset.
    if ((p.flags & dbx_parameter_flag::LiteralValue) && p.literal) w.value(*p.literal);
    w.endArray();
  }
  w.endArray();
}

Expected<std::vector<ParameterInfo>> parseParameterList(const JsonValue& list) {
  auto items = requireArray(list, "the parameter list");
  if (!items) return items.error();
  const JsonArray& a = **items;
  if (a.empty()) return malformed("the parameter list has no count");
  auto count = requireInteger(a[0], "the parameter count");
  if (!count) return count.error();
  // The count must equal the number of tuples after it. For example, [2, t1] fails. Subtracting 1
  // cannot wrap because an empty array was rejected above.
  if (*count < 0 || static_cast<std::uint64_t>(*count) != a.size() - 1) {
    return malformed("the parameter count does not match the parameters");
  }
  std::vector<ParameterInfo> parameters;
  for (std::size_t i = 1; i < a.size(); ++i) {
    auto tuple = requireArray(a[i], "a parameter");
    if (!tuple) return tuple.error();
    const JsonArray& t = **tuple;
    if (t.size() < 8) return malformed("a parameter with fewer than 8 elements");
    ParameterInfo p;
    // The slots follow tuple positions, and slot 5 (the name) is skipped. For an 8-element tuple
    // slot 8 stays 0, so flags default to 0.
    std::int32_t numbers[9] = {};
    const char* names[] = {"dataType", "subType", "direction", "precision", "scale", "", "childPosition", "size",
                           "flags"};
    // Position 9 is not read as an integer, because it is the literal.
    for (std::size_t k = 0; k < t.size() && k < 9; ++k) {
      if (k == 5) continue;
      auto n = requireInt32(t[k], names[k]);
      if (!n) return n.error();
      numbers[k] = *n;
    }
    auto name = requireString(t[5], "a parameter name");
    if (!name) return name.error();
    // Any int32 code is kept as it came, including codes DbxType and ParameterDirection do not
    // name.
    p.dataType = static_cast<DbxType>(numbers[0]);
    p.subType = numbers[1];
    p.direction = static_cast<ParameterDirection>(numbers[2]);
    p.precision = numbers[3];
    p.scale = numbers[4];
    p.name = std::move(*name);
    p.childPosition = numbers[6];
    p.size = numbers[7];
    p.flags = numbers[8];
    // A tenth element is taken as the literal only when the flag is set; without the flag it is
    // ignored.
    if ((p.flags & dbx_parameter_flag::LiteralValue) && t.size() > 9) p.literal = t[9];
    parameters.push_back(std::move(p));
  }
  return parameters;
}

void writeTableObject(JsonWriter& w, const TableHeader& table) {
  w.beginObject().key("table").beginArray();
  w.beginObject().key("fields").beginArray().integer(table.commandHandle).boolean(table.updatable);
  // The optional fields are positional, so each is written only after the one before it. A
  // bcdFormat without a rowHandle, or a valueTypeFlags without a bcdFormat, is not written.
  if (table.rowHandle) {
    w.integer(*table.rowHandle);
    if (table.bcdFormat) {
      w.integer(*table.bcdFormat);
      if (table.valueTypeFlags) w.boolean(*table.valueTypeFlags);
    }
  }
  w.endArray().endObject();
  // The columns array also starts with its count, which parseTableArray checks against the tuples
  // that follow.
  w.beginObject().key("columns").beginArray().integer(static_cast<std::int64_t>(table.columns.size()));
  for (const ColumnInfo& c : table.columns) {
    w.beginArray()
        .string(std::u16string_view(c.name))
        .integer(static_cast<std::int32_t>(c.dataType))
        .integer(c.subType)
        .integer(c.precision)
        .integer(c.scale)
        .integer(c.size)
        .integer(c.flags);
    // The eighth element is written only when a direction is known, so the tuple keeps the
    // seven-element form that older peers send.
    if (c.direction) w.integer(*c.direction);
    w.endArray();
  }
  w.endArray().endObject();
  w.endArray().endObject();
}

Expected<TableHeader> parseTableArray(const JsonValue& table) {
  auto parts = requireArray(table, "a table");
  if (!parts) return parts.error();
  const JsonArray& a = **parts;
  // Fields must be the first element and columns the second, not merely present somewhere.
  if (a.size() < 2) return malformed("a table without fields and columns");
  const JsonValue* fieldsValue = a[0].find("fields");
  const JsonValue* columnsValue = a[1].find("columns");
  if (!fieldsValue || !columnsValue) return malformed("a table without fields and columns");
  auto fields = requireArray(*fieldsValue, "a table's fields");
  if (!fields) return fields.error();
  const JsonArray& f = **fields;
  if (f.size() < 2) return malformed("a table's fields without command handle and updatable");
  TableHeader header;
  auto command = requireInteger(f[0], "a table's command handle");
  if (!command) return command.error();
  auto updatable = requireBoolean(f[1], "a table's updatable flag");
  if (!updatable) return updatable.error();
  header.commandHandle = *command;
  header.updatable = *updatable;
  // Each optional field is read only when the array reaches its position, so absent ones stay
  // unset in the header.
  if (f.size() > 2) {
    auto rowHandle = requireInteger(f[2], "a table's row handle");
    if (!rowHandle) return rowHandle.error();
    header.rowHandle = *rowHandle;
  }
  if (f.size() > 3) {
    auto bcd = requireInteger(f[3], "a table's BCD format");
    if (!bcd) return bcd.error();
    header.bcdFormat = *bcd;
  }
  if (f.size() > 4) {
    auto flags = requireBoolean(f[4], "a table's value-type flag");
    if (!flags) return flags.error();
    header.valueTypeFlags = *flags;
  }
  auto columns = requireArray(*columnsValue, "a table's columns");
  if (!columns) return columns.error();
  const JsonArray& c = **columns;
  if (c.empty()) return malformed("a table's columns without count");
  auto count = requireInteger(c[0], "a table's column count");
  if (!count) return count.error();
  // This is the same check as for parameter lists: the count must match the tuples after it
  // exactly.
  if (*count < 0 || static_cast<std::uint64_t>(*count) != c.size() - 1) {
    return malformed("a table's column count does not match its columns");
  }
  for (std::size_t i = 1; i < c.size(); ++i) {
    auto tuple = requireArray(c[i], "a column");
    if (!tuple) return tuple.error();
    const JsonArray& t = **tuple;
    if (t.size() < 7) return malformed("a column with fewer than 7 elements");
    ColumnInfo column;
    auto name = requireString(t[0], "a column name");
    if (!name) return name.error();
    column.name = std::move(*name);
    // Slot 0 stays unused because position 0 is the name, which keeps each slot index equal to its
    // tuple position.
    std::int32_t numbers[7] = {};
    for (std::size_t k = 1; k < 7; ++k) {
      auto n = requireInt32(t[k], "a column attribute");
      if (!n) return n.error();
      numbers[k] = *n;
    }
    column.dataType = static_cast<DbxType>(numbers[1]);
    column.subType = numbers[2];
    column.precision = numbers[3];
    column.scale = numbers[4];
    column.size = numbers[5];
    column.flags = numbers[6];
    // An eighth element is the direction; any elements after it are ignored.
    if (t.size() > 7) {
      auto direction = requireInt32(t[7], "a column direction");
      if (!direction) return direction.error();
      column.direction = *direction;
    }
    header.columns.push_back(std::move(column));
  }
  return header;
}

}  // namespace brevant::datasnap
