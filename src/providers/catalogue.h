#pragma once
// The fixed catalogue of a server methods module: thirteen providers, each publishing one dataset, with the
// dataset's statement (exactly as it holds it: every blank and CR LF belongs to the text), its declared
// parameters, its persistent fields and the provider's options. Declared once; every session builds its own
// providers from it.

#include <cstdint>
#include <span>
#include <string_view>

#include "datapacket/field_types.h"

namespace brevant::providers {

using datapacket::FieldType;

// TDataSetProvider.Options bits (ordinal = bit) that the catalogue uses.
namespace provider_options {
inline constexpr std::uint32_t kAllowCommandText = 1u << 13;
inline constexpr std::uint32_t kUseQuoteChar = 1u << 15;
inline constexpr std::uint32_t kDefault = kUseQuoteChar;
inline constexpr std::uint32_t kBoth = kAllowCommandText | kUseQuoteChar;
}  // namespace provider_options

// Delphi's TParamType.
enum class ParamType : std::int32_t { Unknown = 0, Input = 1, Output = 2, InputOutput = 3, Result = 4 };

struct DeclaredParam {
  std::string_view name;
  FieldType type = FieldType::Unknown;
  ParamType paramType = ParamType::Input;
  std::int32_t size = 0;
  std::int32_t precision = 0;
  std::int32_t scale = 0;
};

// A field declared on the dataset: only these reach the client, in this order.
struct PersistentField {
  std::string_view component;  // the TField component's name
  std::string_view name;       // FieldName, matched to the result's columns without regard to case
  FieldType type = FieldType::Unknown;
  std::int32_t size = 0;       // strings: characters
  bool required = false;
};

enum class DatasetKind : std::uint8_t { Query, StoredProc };

struct CatalogueEntry {
  std::string_view provider;
  std::string_view dataset;
  DatasetKind kind = DatasetKind::Query;
  std::string_view statement;  // SQL text, or the procedure's name for a stored procedure
  bool hasConnection = true;   // false: the dataset was given no connection
  std::span<const DeclaredParam> params;
  std::span<const PersistentField> fields;
  std::uint32_t options = provider_options::kDefault;

  bool allowsCommandText() const { return (options & provider_options::kAllowCommandText) != 0; }
  bool usesQuoteChar() const { return (options & provider_options::kUseQuoteChar) != 0; }
};

// The thirteen entries in the order of the module's form.
std::span<const CatalogueEntry> catalogueEntries();

}  // namespace brevant::providers
