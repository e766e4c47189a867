/*
 * Runs one catalogue entry as either a Firebird query or a stored procedure, chosen once in the
 * constructor from the entry's kind. Exactly one of query_ and procedure_ is set, and every method
 * branches on query_. The statement is kept twice, as trimmed UTF-16 commandText_ and as ANSI
 * sql_, and a statement change rebuilds params_ from its markers. open and execute collect the
 * input values from params_ and give the query effectiveSql; open then binds fields and builds the
 * packet metadata. uniqueIndexes caches one table's indexes across opens.
 */
#include "providers/entry_dataset.h"

#include "firebird/connection.h"
#include "firebird/connection_options.h"
#include "firebird/errors.h"
#include "firebird/sql_params.h"
#include "firebird/stored_proc.h"
#include "providers/ansi_text.h"
#include "providers/provider_errors.h"
#include "providers/sql_text.h"

namespace brevant::providers {
namespace {

// Each byte becomes the UTF-16 code unit of the same number without decoding, so only ASCII text
// comes through unchanged.
std::u16string widened(std::string_view ascii) {
  std::u16string out;
  for (const char c : ascii) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}

// The parameter list of a new statement: one parameter per marker, input, keeping the value and type of a
// parameter of the same name in the old list.
std::vector<ClientParam> paramsForMarkers(const std::vector<std::string>& markers, const std::vector<ClientParam>& old) {
  std::vector<ClientParam> params;
  for (const std::string& marker : markers) {
    ClientParam p;
    p.name = ansiToUtf16(marker);
    // Names are compared exactly, and the first old parameter of the name wins. A marker used
    // twice gets two parameters, both copying that value.
    for (const ClientParam& previous : old) {
      if (previous.name == p.name) {
        p.value = previous.value;
        p.dataType = previous.dataType;
        break;
      }
    }
    // Always input, even when the old parameter of that name was an output; its parameter type is
    // not carried over.
    p.paramType = static_cast<std::int32_t>(ParamType::Input);
    params.push_back(std::move(p));
  }
  return params;
}

}  // namespace

EntryDataset::EntryDataset(const CatalogueEntry& entry, firebird::Connection& connection)
    : entry_(entry), connection_(connection) {
  // A stored procedure takes its parameters only from the declared list; its statement is never
  // scanned for markers.
  if (entry_.kind == DatasetKind::StoredProc) {
    procedure_ = std::make_unique<firebird::StoredProc>(connection_, std::string(entry_.statement));
    params_ = declaredParams(entry_.params);
    return;
  }
  query_ = std::make_unique<firebird::Dataset>(connection_);
  commandText_ = widened(entry_.statement);
  sql_ = std::string(entry_.statement);
  // Declared parameters take precedence; markers are read only when the entry declares none.
  params_ = entry_.params.empty() ? paramsForMarkers(firebird::parseSqlParams(sql_).names, {})
                                  : declaredParams(entry_.params);
}

EntryDataset::~EntryDataset() = default;

bool EntryDataset::setCommandText(std::u16string_view text) {
  // Compared before trimming, so a text that differs only by surrounding spaces counts as a new
  // statement and is refused while open.
  if (text == commandText_) return false;
  if (active()) raiseDatabaseError(error_text::kOpenDataset, name());
  commandText_ = trimCommandText(text);
  sql_ = utf16ToAnsi(commandText_);
  // Without a connection the markers are not read.
  if (entry_.hasConnection && !commandText_.empty()) {
    // The current list is passed as `old`, so parameters keeping their names keep their values and
    // types.
    params_ = paramsForMarkers(firebird::parseSqlParams(sql_).names, params_);
  }
  return true;
}

void EntryDataset::takeOutputs(const firebird::Row& outputs) {
  std::size_t next = 0;
  const bool unicode = unicodeConnection();
  for (ClientParam& param : params_) {
    if (!isOutputParam(param)) continue;
    // When the outputs run out, the remaining output parameters keep their earlier values.
    if (next >= outputs.size()) break;
    param.value = variantValue(outputs[next++], unicode);
  }
}

bool EntryDataset::active() const { return query_ ? query_->active() : procedure_->active(); }

bool EntryDataset::unicodeConnection() const {
  return firebird::readConnectionOptions(connection_.params()).unicodeCharSet();
}

void EntryDataset::requireConnection() const {
  if (!entry_.hasConnection) raiseDatabaseError(error_text::kConnectionRequired);
}

std::string EntryDataset::effectiveSql() const {
  // A WHERE clause is added only when parameters exist and the statement has no markers of its
  // own; only input parameters contribute names.
  if (params_.empty() || !firebird::parseSqlParams(sql_).names.empty()) return sql_;
  std::vector<std::string> names;
  for (const ClientParam& p : params_) {
    if (isInputParam(p)) names.push_back(utf16ToAnsi(p.name));
  }
  return withParamWhereClause(sql_, names, connection_.quoteChar());
}

std::vector<firebird::Value> EntryDataset::inputValues() const {
  // With no parameters the connection options are not read at all.
  const bool unicode = params_.empty() ? false : unicodeConnection();
  std::vector<firebird::Value> values;
  for (const ClientParam& p : params_) {
    if (isInputParam(p)) values.push_back(databaseValue(p, unicode));
  }
  return values;
}

void EntryDataset::open() {
  if (active()) return;
  if (query_ && commandText_.empty()) raiseDatabaseError(error_text::kMissingQuery);
  requireConnection();
  const std::vector<firebird::Value> values = inputValues();
  if (query_) {
    query_->setCommandText(effectiveSql());
    query_->open(values);
  } else {
    procedure_->open(values);
  }
  // If binding fails, for example on a persistent field that is not in the result, the dataset is
  // closed before the error propagates, so it is never left open without fields.
  try {
    bindFields(query_ ? query_->columns() : procedure_->columns());
  } catch (...) {
    close();
    throw;
  }
}

void EntryDataset::bindFields(const std::vector<firebird::Column>& columns) {
  const bool persistent = !entry_.fields.empty();
  fields_ = persistent ? persistentFields(name(), entry_.fields, columns) : dynamicFields(columns);
  std::vector<TableIndex> indexes;
  // Only a query over one table gets indexes; multi-table queries and stored procedures get none,
  // so they end up with no key.
  if (query_ && !isMultiTableQuery(sql_)) {
    const std::string table = firstTableName(sql_);
    if (!table.empty()) indexes = uniqueIndexes(table);
  }
  // Reset so that properties and field descriptions from an earlier open do not accumulate.
  metadata_ = {};
  if (query_) {
    applyDatasetKeys(fields_, findDatasetKeys(fields_, persistent, sql_, indexes), metadata_.properties);
  } else {
    // A stored procedure gets no key properties, only LCID.
    metadata_.properties.push_back(datapacket::Property::int32("LCID", 0));
  }
  for (const BoundField& field : fields_) metadata_.fields.push_back(datapacket::describeField(field.def));
}

std::vector<TableIndex> EntryDataset::uniqueIndexes(const std::string& table) {
  // The cache holds one table and compares names exactly; switching between two tables reads the
  // indexes again each time.
  if (!indexesRead_ || indexesTable_ != table) {
    indexes_ = readUniqueIndexes(connection_, table);
    indexesTable_ = table;
    indexesRead_ = true;
  }
  return indexes_;
}

std::vector<firebird::Row> EntryDataset::fetch(std::size_t maxRows) {
  return query_ ? query_->fetch(maxRows) : procedure_->fetch(maxRows);
}

void EntryDataset::close() {
  if (query_) {
    query_->close();
  } else {
    procedure_->close();
  }
}

firebird::Dataset::ExecResult EntryDataset::execute() {
  requireConnection();
  // The connection check comes first, so a dataset without a connection reports that error even
  // while open.
  if (active()) raiseDatabaseError(error_text::kOpenDataset, name());
  if (query_ && commandText_.empty()) raiseDatabaseError(error_text::kNoStatement, name());
  const std::vector<firebird::Value> values = inputValues();
  if (query_) {
    query_->setCommandText(effectiveSql());
    return query_->execute(values);
  }
  return procedure_->execute(values);
}

std::vector<firebird::Column> EntryDataset::describeStatement() {
  // Returns before any database call in these cases.
  if (!query_ || commandText_.empty() || !entry_.hasConnection) return {};
  try {
    // A separate Dataset is only prepared, never run, so the held query_ and its open state are
    // untouched.
    firebird::Dataset described(connection_);
    described.setCommandText(effectiveSql());
    described.prepare();
    return described.columns();
  } catch (const firebird::Error&) {
    return {};
  }
}

}  // namespace brevant::providers
