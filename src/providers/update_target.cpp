/*
 * Builds, for a delta, the table its rows go to and one TargetColumn per delta field, in the
 * delta's order, so column i always matches delta.fields[i]. findUpdateTarget takes the table from
 * the delta's TABLE_NAME or the dataset's SQL. It asks the dataset to describe its statement and
 * pairs each delta field with a described column by case-insensitive name. Fields the statement
 * does not describe fall back to their ORIGIN. The inUpdate, inWhere and inKey predicates then
 * read the stored flags to choose columns for generated statements.
 */
#include "providers/update_target.h"

#include "firebird/connection.h"
#include "providers/entry_dataset.h"
#include "providers/field_binding.h"
#include "providers/sql_text.h"
#include "settings/ascii_case.h"

namespace brevant::providers {
namespace {

namespace dp = datapacket;

// Compared with a varying field's data size, terminator included: a plain string of width 8191
// gives 8192 and is tooWide, as is a Unicode one of width 8190.
constexpr std::int64_t kWhereSizeLimit = 8192;

// Each delta field name, with the described column it comes from.
struct Described {
  std::string fieldName;
  const firebird::Column* column;
};

// With no persistent fields every dynamic field is returned under its own name. Otherwise only
// persistent fields that match a dynamic field case-insensitively are returned, in the persistent
// order and spelling, and unmatched ones are dropped.
std::vector<Described> describedFields(const CatalogueEntry& entry, const std::vector<firebird::Column>& columns) {
  std::vector<Described> out;
  const std::vector<BoundField> dynamic = dynamicFields(columns);
  if (entry.fields.empty()) {
    for (const BoundField& f : dynamic) out.push_back({f.def.name, &columns[f.column]});
    return out;
  }
  for (const PersistentField& p : entry.fields) {
    for (const BoundField& f : dynamic) {
      if (settings::equalsIgnoringAsciiCase(f.def.name, p.name)) {
        out.push_back({std::string(p.name), &columns[f.column]});
        break;
      }
    }
  }
  return out;
}

std::string quotedName(const std::string& name, const std::string& quote) {
  // "A.B" names a table in a schema: each part quoted.
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = name.find('.', start);
    out += quoteIdentifier(name.substr(start, dot == std::string::npos ? std::string::npos : dot - start), quote);
    if (dot == std::string::npos) return out;
    out += '.';
    start = dot + 1;
  }
}

// An ORIGIN of "T.COL" gives "COL", the text after the last dot; a missing or empty ORIGIN falls
// back to the field's full name.
std::string originColumn(const dp::FieldDescriptor& field) {
  if (const dp::Property* origin = field.property("ORIGIN")) {
    if (const auto text = origin->asText(); text && !text->empty()) {
      const std::size_t dot = text->rfind('.');
      return dot == std::string::npos ? *text : text->substr(dot + 1);
    }
  }
  return field.fullName();
}

}  // namespace

bool UpdateTarget::inUpdate(std::size_t i) const {
  const TargetColumn& c = columns[i];
  return !c.name.empty() && (c.flags & dp::provider_flags::kInUpdate) != 0 &&
         (c.flags & dp::provider_flags::kHidden) == 0 && !c.readOnly && !c.serverCalc && !c.nested;
}

// Unlike inUpdate, a hidden or read-only column can still be compared here.
bool UpdateTarget::inWhere(std::size_t i) const {
  const TargetColumn& c = columns[i];
  return !c.name.empty() && (c.flags & dp::provider_flags::kInWhere) != 0 && !c.blob && !c.tooWide &&
         !c.serverCalc && !c.nested;
}

bool UpdateTarget::inKey(std::size_t i) const {
  return !columns[i].name.empty() && (columns[i].flags & dp::provider_flags::kInKey) != 0;
}

std::string UpdateTarget::quoted(std::size_t i) const { return quoteIdentifier(columns[i].name, quote); }

UpdateTarget findUpdateTarget(EntryDataset& dataset, const dp::Metadata& delta) {
  UpdateTarget target;
  const dp::Property* tableName = delta.property("TABLE_NAME");
  if (tableName && tableName->asText() && !tableName->asText()->empty()) {
    target.table = *tableName->asText();
  } else {
    target.table = firstTableName(dataset.sql());
  }
  // Identifiers are always quoted (every provider of the catalogue has poUseQuoteChar): a name from a
  // client's delta can never become SQL of its own.
  target.quote = dataset.connection().quoteChar();
  target.quotedTable = target.table.empty() ? std::string() : quotedName(target.table, target.quote);

  // Without a table nothing is described, so every delta field takes the ORIGIN fallback below.
  const std::vector<firebird::Column> columns = target.table.empty() ? std::vector<firebird::Column>{}
                                                                      : dataset.describeStatement();
  const std::vector<Described> described = describedFields(dataset.entry(), columns);
  for (const dp::FieldDescriptor& field : delta.fields) {
    TargetColumn column;
    const std::string name = field.fullName();
    column.flags = dp::provider_flags::kDefault;
    // A PROVFLAGS that is absent or not an integer leaves kDefault; a larger integer keeps only
    // its low eight bits.
    if (const dp::Property* flags = field.property("PROVFLAGS")) {
      column.flags = static_cast<std::uint8_t>(flags->asInteger().value_or(dp::provider_flags::kDefault));
    }
    column.readOnly = field.readOnly();
    column.serverCalc = field.property("SERVER_CALC") != nullptr;
    column.blob = field.typeWord().blob();
    column.nested = field.typeWord().nestedTable() || field.typeWord().pseudo();
    if (field.typeWord().varying() && !column.blob) {
      // The field's data size: characters plus a terminator (wide strings in two-byte units).
      const std::int64_t width = field.width().value_or(0);
      const bool wide = field.typeWord().code() == dp::TypeCode::Unicode;
      column.tooWide = (wide ? width + 2 : width + 1) >= kWhereSizeLimit;
    }
    const Described* match = nullptr;
    for (const Described& d : described) {
      if (settings::equalsIgnoringAsciiCase(d.fieldName, name)) {
        match = &d;
        break;
      }
    }
    if (match) {
      // A column of the target table keeps its real name; anything else is not written.
      if (match->column->relation == target.table && !match->column->field.empty()) {
        column.name = match->column->field;
      } else {
        column.foreign = true;
      }
    } else {
      column.name = originColumn(field);
    }
    target.columns.push_back(std::move(column));
  }
  return target;
}

}  // namespace brevant::providers
