/*
 * Works out a dataset's key fields and default order for the data packet. readUniqueIndexes
 * queries the Firebird system tables for a table's active unique indexes and primary key, building
 * one TableIndex per constraint or index name. findDatasetKeys matches those indexes to the bound
 * fields by name and reads the ORDER BY of the SQL. applyDatasetKeys then flags key fields and
 * appends the DEFAULT_ORDER, PRIMARY_KEY, UNIQUE_KEY and LCID properties, so it takes the result
 * of findDatasetKeys for the same fields.
 */
#include "providers/dataset_keys.h"

#include <optional>

#include "firebird/dataset.h"
#include "providers/sql_text.h"
#include "settings/ascii_case.h"

namespace brevant::providers {
namespace {

namespace dp = datapacket;

// A constraint's name is used when there is one, otherwise the index's own name; ordering by that
// name, then by field position, keeps each index's rows together with its columns in key order,
// which readUniqueIndexes relies on.
constexpr const char* kIndexQuery =
    "select coalesce(rc.rdb$constraint_name, i.rdb$index_name), rc.rdb$constraint_type, s.rdb$field_name"
    " from rdb$indices i"
    " join rdb$index_segments s on s.rdb$index_name = i.rdb$index_name"
    " left join rdb$relation_constraints rc on rc.rdb$index_name = i.rdb$index_name"
    " where i.rdb$relation_name = ? and (i.rdb$unique_flag = 1 or rc.rdb$constraint_type = 'PRIMARY KEY')"
    " and coalesce(i.rdb$index_inactive, 0) = 0"
    " order by 1, s.rdb$field_position";

// OR-ed into a 1-based field number for a descending item; for example, field 2 descending is
// written as 0x8002.
constexpr std::uint32_t kDescending = 0x8000;

std::string text(const firebird::Value& value) {
  const auto* s = std::get_if<std::string>(&value);
  if (!s) return {};
  std::string out = *s;
  // System-table CHAR columns come back blank-padded, so trailing blanks are cut. For an all-blank
  // value find_last_not_of gives npos, npos + 1 wraps to 0, and the whole string is erased.
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

std::optional<std::size_t> fieldNamed(const std::vector<BoundField>& fields, const std::string& name) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (settings::equalsIgnoringAsciiCase(fields[i].def.name, name)) return i;
  }
  return std::nullopt;
}

// The positions of an index's columns among the fields, when all of them are there.
std::optional<std::vector<std::size_t>> positions(const std::vector<BoundField>& fields, const TableIndex& index) {
  std::vector<std::size_t> found;
  for (const std::string& column : index.columns) {
    const auto at = fieldNamed(fields, column);
    if (!at) return std::nullopt;
    found.push_back(*at);
  }
  return found;
}

// Turns 0-based field positions into the 1-based numbers the packet attributes use; for example
// {0, 2} becomes {1, 3}.
std::vector<std::uint32_t> numbered(const std::vector<std::size_t>& positionsOf) {
  std::vector<std::uint32_t> out;
  for (const std::size_t p : positionsOf) out.push_back(static_cast<std::uint32_t>(p + 1));
  return out;
}

std::vector<std::uint32_t> orderFromSql(const std::vector<BoundField>& fields, const std::string& sql) {
  std::vector<std::uint32_t> order;
  for (const OrderItem& item : orderByItems(sql)) {
    std::size_t at = 0;
    if (item.position > 0) {
      // A position past the field count or a name that matches no field drops the whole order, not
      // just that item, which lets findDatasetKeys fall back to the primary key.
      if (static_cast<std::size_t>(item.position) > fields.size()) return {};
      at = static_cast<std::size_t>(item.position) - 1;
    } else if (const auto named = fieldNamed(fields, item.name)) {
      at = *named;
    } else {
      return {};
    }
    order.push_back(static_cast<std::uint32_t>(at + 1) | (item.descending ? kDescending : 0));
  }
  return order;
}

// An array of 4-byte integers, as the provider writes its key and order attributes.
dp::Property integerArray(std::string name, const std::vector<std::uint32_t>& values) {
  dp::Property p;
  p.name = std::move(name);
  p.type = dp::makeTypeWord(dp::TypeCode::Int, 4, dp::type_bits::kArray);
  for (const std::uint32_t v : values) {
    // Each value is written low byte first; for example 3 becomes 03 00 00 00.
    for (int shift = 0; shift < 32; shift += 8) p.data.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  return p;
}

}  // namespace

std::vector<TableIndex> readUniqueIndexes(firebird::Connection& connection, const std::string& table) {
  firebird::Dataset query(connection);
  query.setCommandText(kIndexQuery);
  const firebird::Value key[] = {table};
  query.open(key);
  std::vector<TableIndex> indexes;
  for (const firebird::Row& row : query.fetchAll()) {
    const std::string name = text(row.at(0));
    // Rows arrive sorted by name, so a new TableIndex starts each time the name changes.
    if (indexes.empty() || indexes.back().name != name) {
      indexes.push_back(TableIndex{name, text(row.at(1)) == "PRIMARY KEY", {}});
    }
    indexes.back().columns.push_back(text(row.at(2)));
  }
  query.close();
  return indexes;
}

DatasetKeys findDatasetKeys(const std::vector<BoundField>& fields, bool persistent, const std::string& sql,
                            const std::vector<TableIndex>& indexes) {
  DatasetKeys keys;
  // With persistent fields no key or unique sets are reported. Otherwise the first index, in name
  // order, whose columns are all among the fields becomes the key, and later matching indexes
  // become unique keys.
  if (!persistent) {
    bool keyFound = false;
    for (const TableIndex& index : indexes) {
      const auto at = positions(fields, index);
      if (!at) continue;
      if (!keyFound) {
        keys.key = *at;
        keyFound = true;
      } else {
        keys.unique.push_back(*at);
      }
    }
  }
  keys.defaultOrder = orderFromSql(fields, sql);
  // When the SQL yields no usable order, the primary key's columns are used, but only if every one
  // of them is among the fields.
  if (keys.defaultOrder.empty()) {
    for (const TableIndex& index : indexes) {
      if (!index.primary) continue;
      if (const auto at = positions(fields, index)) keys.defaultOrder = numbered(*at);
    }
  }
  return keys;
}

void applyDatasetKeys(std::vector<BoundField>& fields, const DatasetKeys& keys, std::vector<dp::Property>& properties) {
  // Positions outside the fields make .at throw before any property is appended.
  for (const std::size_t at : keys.key) fields.at(at).def.providerFlags |= dp::provider_flags::kInKey;
  if (!keys.defaultOrder.empty()) properties.push_back(integerArray("DEFAULT_ORDER", keys.defaultOrder));
  if (!keys.key.empty()) properties.push_back(integerArray("PRIMARY_KEY", numbered(keys.key)));
  for (const auto& unique : keys.unique) properties.push_back(integerArray("UNIQUE_KEY", numbered(unique)));
  // LCID is appended on every call, after any key properties.
  properties.push_back(dp::Property::int32("LCID", 0));
}

}  // namespace brevant::providers
