/*
 * Maps each FieldType enumerator to its own spelling as text.
 */
#include "firebird/field_type.h"

namespace brevant::firebird {

std::string_view fieldTypeName(FieldType type) {
  // Every enumerator has a case, so a new enumerator needs a case here or it skips the switch.
  switch (type) {
    case FieldType::ftUnknown: return "ftUnknown";
    case FieldType::ftString: return "ftString";
    case FieldType::ftSmallint: return "ftSmallint";
    case FieldType::ftInteger: return "ftInteger";
    case FieldType::ftBoolean: return "ftBoolean";
    case FieldType::ftFloat: return "ftFloat";
    case FieldType::ftDate: return "ftDate";
    case FieldType::ftTime: return "ftTime";
    case FieldType::ftBlob: return "ftBlob";
    case FieldType::ftMemo: return "ftMemo";
    case FieldType::ftFixedChar: return "ftFixedChar";
    case FieldType::ftWideString: return "ftWideString";
    case FieldType::ftLargeint: return "ftLargeint";
    case FieldType::ftTimeStamp: return "ftTimeStamp";
    case FieldType::ftFMTBcd: return "ftFMTBcd";
    case FieldType::ftFixedWideChar: return "ftFixedWideChar";
    case FieldType::ftWideMemo: return "ftWideMemo";
    case FieldType::ftSingle: return "ftSingle";
  }
  // Reached only for a value outside the enumerators, such as a byte cast to FieldType, which is
  // named ftUnknown.
  return "ftUnknown";
}

}  // namespace brevant::firebird
