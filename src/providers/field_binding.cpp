/*
 * Builds the fields a dataset delivers from its result columns. dynamicFields turns each column of
 * known type into a field and renames repeated names, ignoring ASCII case. persistentFields first
 * builds those dynamic fields, then looks up each declared field among them by name and requires
 * both types to fall in the same Base group. fieldTypeName gives the type words used in those
 * mismatch messages.
 */
#include "providers/field_binding.h"

#include <string>

#include "providers/provider_errors.h"
#include "settings/ascii_case.h"

namespace brevant::providers {
namespace {

// The base types within which a persistent field binds to a column of another type.
enum class Base { None, String, WideString, Integer, LargeInt, LongWord, Float, Single, Extended, Bcd, FmtBcd,
                  DateTime, TimeStamp, Blob, Boolean, Other };

// Types in one group bind to each other: a Smallint column fits an Integer field, but Largeint and
// LongWord are groups of their own. Every type without a case shares Other, so such types all
// count as compatible with one another.
Base baseOf(FieldType type) {
  switch (type) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::Guid: return Base::String;
    case FieldType::WideString:
    case FieldType::FixedWideChar: return Base::WideString;
    case FieldType::Smallint:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::AutoInc:
    case FieldType::Shortint:
    case FieldType::Byte: return Base::Integer;
    case FieldType::Largeint: return Base::LargeInt;
    case FieldType::LongWord: return Base::LongWord;
    case FieldType::Float:
    case FieldType::Currency: return Base::Float;
    case FieldType::Single: return Base::Single;
    case FieldType::Extended: return Base::Extended;
    case FieldType::Bcd: return Base::Bcd;
    case FieldType::FmtBcd: return Base::FmtBcd;
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime: return Base::DateTime;
    case FieldType::TimeStamp: return Base::TimeStamp;
    case FieldType::Blob:
    case FieldType::Memo:
    case FieldType::Graphic:
    case FieldType::FmtMemo:
    case FieldType::ParadoxOle:
    case FieldType::DBaseOle:
    case FieldType::TypedBinary:
    case FieldType::OraBlob:
    case FieldType::OraClob:
    case FieldType::WideMemo: return Base::Blob;
    case FieldType::Boolean: return Base::Boolean;
    case FieldType::Unknown: return Base::None;
    default: return Base::Other;
  }
}

std::string nameWithSuffix(const std::string& name, int suffix) { return name + "_" + std::to_string(suffix); }

// Case is ignored over ASCII letters only, so "ID" and "id" clash.
bool nameTaken(const std::vector<BoundField>& fields, const std::string& name) {
  for (const BoundField& f : fields) {
    if (settings::equalsIgnoringAsciiCase(f.def.name, name)) return true;
  }
  return false;
}

}  // namespace

std::string_view fieldTypeName(FieldType type) {
  // Indexed by the enumeration's numeric value, so the order of these words must follow
  // FieldType's numbering.
  static constexpr std::string_view kNames[] = {
      "Unknown",     "String",    "SmallInt",     "Integer",    "Word",         "Boolean",  "Float",
      "Currency",    "BCD",       "Date",         "Time",       "DateTime",     "Bytes",    "VarBytes",
      "AutoInc",     "Blob",      "Memo",         "Graphic",    "FmtMemo",      "ParadoxOle", "DBaseOle",
      "TypedBinary", "Cursor",    "FixedChar",    "WideString", "LargeInt",     "ADT",      "Array",
      "Reference",   "DataSet",   "HugeBlob",     "HugeClob",   "Variant",      "Interface", "Dispatch",
      "Guid",        "SQLTimeStamp", "FMTBcdField", "FixedWideChar", "WideMemo", "SQLTimeStamp", "String",
      "LongWord",    "ShortInt",  "Byte",         "Extended",   "Connection",   "Params",   "Stream",
      "SQLTimeStampOffset", "Object", "Single"};
  const auto index = static_cast<std::size_t>(type);
  // A value past the table's end is named "Unknown".
  return index < std::size(kNames) ? kNames[index] : "Unknown";
}

std::vector<BoundField> dynamicFields(const std::vector<firebird::Column>& columns) {
  std::vector<BoundField> fields;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const firebird::Column& column = columns[i];
    // The column's numeric type is read directly as a FieldType, so both enumerations must share
    // their numbering.
    const auto type = static_cast<FieldType>(static_cast<std::int32_t>(column.type));
    if (type == FieldType::Unknown) continue;  // no field is made for a column of no known type
    BoundField field;
    // The column index is kept even when earlier columns were skipped, so field positions and
    // column indices can differ.
    field.column = i;
    field.def.name = column.name;
    // The suffix always goes on the column's own name: columns "ID", "ID", "id" become ID, ID_1
    // and id_2, because "id_1" already clashes with ID_1.
    for (int suffix = 1; nameTaken(fields, field.def.name); ++suffix) field.def.name = nameWithSuffix(column.name, suffix);
    field.def.type = type;
    field.def.size = column.size;
    field.def.precision = column.precision;
    field.def.scale = column.scale;
    field.def.required = column.required;
    field.def.readOnly = column.readOnly;
    field.def.fixedChar = column.fixedChar;
    fields.push_back(std::move(field));
  }
  return fields;
}

std::vector<BoundField> persistentFields(std::string_view dataset, std::span<const PersistentField> declared,
                                         const std::vector<firebird::Column>& columns) {
  // Matching against the renamed dynamic fields means a declared field "ID_1" binds to the second
  // column named ID.
  const std::vector<BoundField> available = dynamicFields(columns);
  std::vector<BoundField> fields;
  for (const PersistentField& p : declared) {
    const std::string name(p.name);
    const BoundField* match = nullptr;
    for (const BoundField& candidate : available) {
      if (settings::equalsIgnoringAsciiCase(candidate.def.name, name)) {
        match = &candidate;
        break;
      }
    }
    if (!match) raiseDatabaseError("Field '" + name + "' not found", dataset);
    // Only the Base groups are compared, so a declared type may differ from the column's within a
    // group.
    if (baseOf(p.type) != baseOf(match->def.type)) {
      raiseDatabaseError("Type mismatch for field '" + name + "', expecting: " + std::string(fieldTypeName(p.type)) +
                             " actual: " + std::string(fieldTypeName(match->def.type)),
                         dataset);
    }
    // The declared name's spelling, type, size and NOT NULL mark are used. Precision, scale and
    // the read-only and fixed-char marks stay at their defaults rather than the column's.
    BoundField field;
    field.column = match->column;
    field.def.name = name;
    field.def.type = p.type;
    field.def.size = p.size;
    field.def.required = p.required;
    fields.push_back(std::move(field));
  }
  return fields;
}

}  // namespace brevant::providers
