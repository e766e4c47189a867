#pragma once
// The fields a dataset delivers, made from its result columns the way a dbExpress dataset makes them:
//  - dynamic fields: one per column the packet can carry, named as the database reports it (a repeated name
//    gets "_1", "_2", ...), with its type, size, precision, NOT NULL and read-only marks;
//  - persistent fields: exactly the declared ones, each bound to the column of its name (without regard to
//    case) and checked for a compatible type; other columns are not delivered.

#include <span>
#include <string_view>
#include <vector>

#include "datapacket/field_types.h"
#include "firebird/column.h"
#include "providers/catalogue.h"

namespace brevant::providers {

struct BoundField {
  datapacket::FieldDef def;
  std::size_t column = 0;  // index of the result column it takes its values from
};

std::vector<BoundField> dynamicFields(const std::vector<firebird::Column>& columns);

// Raises ProviderError (EDatabaseError) "<dataset>: Field '<name>' not found" or "<dataset>: Type mismatch
// for field '<name>', expecting: <type> actual: <type>", the type names as Delphi XE2 words them.
std::vector<BoundField> persistentFields(std::string_view dataset, std::span<const PersistentField> declared,
                                         const std::vector<firebird::Column>& columns);

// Delphi XE2's name of a field type in binding errors ("Integer", "SQLTimeStamp", "FMTBcdField", ...).
std::string_view fieldTypeName(FieldType type);

}  // namespace brevant::providers
