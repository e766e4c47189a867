#pragma once
// The keys and default order a provider announces for a query's fields, as a dbExpress dataset finds them:
//  - for a query on one table, the table's unique indexes (primary key and unique constraints or indexes),
//    taken in name order; the first whose columns are all delivered is the key (its dynamic fields are
//    marked as key fields), the others are unique keys;
//  - the default order is the query's ORDER BY when every item names a delivered field, else the primary
//    key of a one-table query when its columns are all delivered.
// They become the packet's PROVFLAGS, PRIMARY_KEY, UNIQUE_KEY and DEFAULT_ORDER.

#include <string>
#include <vector>

#include "datapacket/packet.h"
#include "providers/field_binding.h"

namespace brevant::firebird {
class Connection;
}

namespace brevant::providers {

struct TableIndex {
  std::string name;  // the constraint's name when it has one, else the index's
  bool primary = false;
  std::vector<std::string> columns;
};

// Unique and primary-key indexes of a table or view (none for a view), sorted by name.
std::vector<TableIndex> readUniqueIndexes(firebird::Connection& connection, const std::string& table);

struct DatasetKeys {
  std::vector<std::size_t> key;                  // 0-based field positions
  std::vector<std::vector<std::size_t>> unique;  // further unique keys
  std::vector<std::uint32_t> defaultOrder;       // 1-based field numbers, 0x8000 for descending
};

// `indexes` are those of the query's single table (empty for other queries). Persistent fields keep the
// flags they were declared with, so they have no key.
DatasetKeys findDatasetKeys(const std::vector<BoundField>& fields, bool persistent, const std::string& sql,
                            const std::vector<TableIndex>& indexes);

// Marks the key fields and adds the dataset properties, in the order the provider writes them, with LCID 0
// (the connection's LocaleCode 0000) last.
void applyDatasetKeys(std::vector<BoundField>& fields, const DatasetKeys& keys, std::vector<datapacket::Property>& properties);

}  // namespace brevant::providers
