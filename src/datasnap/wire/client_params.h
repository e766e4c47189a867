#pragma once
// The parameter lists that TClientDataSet sends with AS_GetRecords and AS_Execute (and gets back): an
// OleVariant array of variants, one element per parameter, each itself an array of seven variants
// [Name (oleStr), Value, DataType (TFieldType ordinal), ParamType (0 unknown, 1 input, 2 output,
// 3 input/output, 4 result), Size, Precision, NumericScale]. No parameters at all travel as Null.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "datasnap/wire/ole_variant.h"
#include "datasnap/wire/wire_error.h"

namespace brevant::datasnap {

struct ClientParam {
  std::u16string name;
  Variant value;
  std::int32_t dataType = 0;
  std::int32_t paramType = 1;
  std::int32_t size = 0;
  std::int32_t precision = 0;
  std::int32_t numericScale = 0;

  friend bool operator==(const ClientParam&, const ClientParam&) = default;
};

Variant packClientParams(std::span<const ClientParam> params);
// Null and Unassigned give no parameters. Entries shorter than seven elements keep the defaults for the
// missing ones; an entry without at least a name and a value fails.
Expected<std::vector<ClientParam>> unpackClientParams(const Variant& packed);

}  // namespace brevant::datasnap
