#pragma once
// The logical field types that columns and parameters take, named and numbered as Delphi's TFieldType
// members, so that data packets and parameter lists can carry them unchanged.

#include <cstdint>
#include <string_view>

namespace brevant::firebird {

enum class FieldType : std::uint8_t {
  ftUnknown = 0,
  ftString = 1,
  ftSmallint = 2,
  ftInteger = 3,
  ftBoolean = 5,
  ftFloat = 6,
  ftDate = 9,
  ftTime = 10,
  ftBlob = 15,
  ftMemo = 16,
  ftFixedChar = 23,
  ftWideString = 24,
  ftLargeint = 25,
  ftTimeStamp = 36,
  ftFMTBcd = 37,
  ftFixedWideChar = 38,
  ftWideMemo = 39,
  ftSingle = 51,
};

// "ftString", "ftFMTBcd", ...
std::string_view fieldTypeName(FieldType type);

}  // namespace brevant::firebird
